/*
 * Turns two modulation numbers into a curve path and paints it between a panel and a gloss. Each
 * modulation setter has drawGraph sample the formula across the graph frame, mapping positions to
 * data and back through scales that the range setters cache. drawRect takes the stored path as it
 * is, with the colours held at that moment. A range changed later therefore leaves the curve as it
 * was until drawGraph runs again.
 */
#include "graph/QL_FM_Oscillator_Response_View.h"

#include <cmath>

#include "editor/drawing/QL_Drawing_Kit.h"
#include "platform/ui/GraphicsContext.h"

namespace {

// 2π as the single-precision value the x range is given in.
constexpr float kTwoPi = 6.2831854820251465f;

constexpr double kCapWidth = 5.0;
constexpr double kControlInset = 5.0;
constexpr double kCurveLineWidth = 2.0;
// The curve is sampled at 1 % steps of the graph frame's width: 101 points after the move.
constexpr double kStepFraction = 0.01;
// Goes with kStepFraction: 100 steps of 0.01 make one frame width, so changing one alone ends the
// curve short of the right edge or past it.
constexpr int kSteps = 100;

constexpr double kCapInner[4] = {0.0, 0.0, 0.0, 1.0};
constexpr double kCapOuter[4] = {0.25, 0.25, 0.25, 1.0};

bool finite_point(gfx::Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

QL_FM_Oscillator_Response_View::QL_FM_Oscillator_Response_View(const gfx::Rect& frame)
    : ui::View(frame) {
  const gfx::Rect b = bounds();
  const auto strip = ql_drawing::Strip_Geometry::from_bounds(b, kCapWidth);
  _body_rect = strip.body;
  _left_rect = strip.left;
  _right_rect = strip.right;
  _body_panel_rect = strip.centre;
  // The inset comes off the height only: a centre 100 high leaves a graph 90 high, starting at y +
  // 5.
  _control_rect =
      gfx::Rect(_body_panel_rect.x(), _body_panel_rect.y() + kControlInset,
                _body_panel_rect.width(), _body_panel_rect.height() - 2 * kControlInset);
  _graph_frame = _control_rect;

  _m = 0.0;
  _beta = 1.0;
  // The ranges must follow the assignment of _graph_frame, because both setters divide its width
  // or height into points per unit.
  set_x_minimum(0.0f, kTwoPi);
  set_y_minimum(-1.0f, 1.0f);
  const ui::Color black = ui::Color::colorWithDeviceRed(0.0, 0.0, 0.0, 1.0);
  set_text_color(&black);
}

QL_FM_Oscillator_Response_View::~QL_FM_Oscillator_Response_View() = default;

void QL_FM_Oscillator_Response_View::set_modulation_index(float index) {
  _m = static_cast<double>(index);
  drawGraph();
}

void QL_FM_Oscillator_Response_View::set_modulation_factor(float factor) {
  _beta = static_cast<double>(factor);
  drawGraph();
}

void QL_FM_Oscillator_Response_View::set_x_minimum(float minimum, float maximum) {
  _x_min = static_cast<double>(minimum);
  _x_max = static_cast<double>(maximum);
  _x_scale = _graph_frame.width() / (_x_max - _x_min);
}

void QL_FM_Oscillator_Response_View::set_y_minimum(float minimum, float maximum) {
  _y_min = static_cast<double>(minimum);
  _y_max = static_cast<double>(maximum);
  // A frame 90 high over −1 to 1 gives 45 points per unit. Equal ends divide by zero, and the
  // non-finite locations that follow make drawGraph drop the curve.
  _y_scale = _graph_frame.height() / (_y_max - _y_min);
}

float QL_FM_Oscillator_Response_View::x_for_location(float location) const {
  return static_cast<float>((static_cast<double>(location) - _graph_frame.x()) / _x_scale + _x_min);
}

float QL_FM_Oscillator_Response_View::location_for_x(float value) const {
  return static_cast<float>((static_cast<double>(value) - _x_min) * _x_scale + _graph_frame.x());
}

float QL_FM_Oscillator_Response_View::y_for_location(float location) const {
  return static_cast<float>((static_cast<double>(location) - _graph_frame.y()) / _y_scale + _y_min);
}

float QL_FM_Oscillator_Response_View::location_for_y(float value) const {
  return static_cast<float>((static_cast<double>(value) - _y_min) * _y_scale + _graph_frame.y());
}

float QL_FM_Oscillator_Response_View::response_for_value(float x) const {
  const double xd = static_cast<double>(x);
  const float inner = std::sin(static_cast<float>(_beta * xd));
  // The sum is formed in double and narrowed only for the outer sine. With m 2 and β 1, x = π/2
  // gives an inner sine of 1, then sin(3.571), about −0.416. With m 0 a finite β has no effect.
  return std::sin(static_cast<float>(xd + _m * static_cast<double>(inner)));
}

void QL_FM_Oscillator_Response_View::drawGraph() {
  if (!_curve_path) {
    _curve_path = std::make_unique<ui::BezierPath>();
  } else {
    _curve_path->removeAllPoints();
  }
  if (!_curve_color) _curve_color = ui::Color::colorWithDeviceRed(0.0, 0.0, 0.0, 0.3);
  _curve_path->setLineWidth(kCurveLineWidth);

  // Goes from a view location to data x, through the formula, and back to a view y. In a frame at
  // y 5, 90 high, over −1 to 1, a response of 0 lands at 50.
  const auto curve_y = [this](float p) {
    return static_cast<double>(location_for_y(response_for_value(x_for_location(p))));
  };
  const double x0 = _graph_frame.x();
  const double step = _graph_frame.width() * kStepFraction;

  // A range of zero width (or a non-finite m or β) puts points at infinity; such a curve is
  // left out rather than handed to the rasteriser.
  bool placeable = true;
  const gfx::Point start{x0, curve_y(static_cast<float>(x0))};
  placeable = placeable && finite_point(start);
  _curve_path->moveToPoint(start);
  // The sample position is a float advanced by repeated addition, as the curve has always
  // been drawn; the last sample lands on the frame's right edge up to that rounding.
  float p = static_cast<float>(x0);
  for (int k = 0; k <= kSteps; ++k) {
    const gfx::Point point{static_cast<double>(p), curve_y(p)};
    placeable = placeable && finite_point(point);
    _curve_path->lineToPoint(point);
    p = static_cast<float>(static_cast<double>(p) + step);
  }
  // One bad point drops the whole curve. The emptied path object stays, so curve_path() is not
  // null afterwards.
  if (!placeable) _curve_path->removeAllPoints();

  setNeedsDisplay(true);
}

void QL_FM_Oscillator_Response_View::set_curve_color(const ui::Color* curve,
                                                     const ui::Color* fill) {
  if (curve) _curve_color = *curve;
  if (fill) _fill_color = *fill;
}

void QL_FM_Oscillator_Response_View::set_text_color(const ui::Color* color) {
  if (color) _text_color = *color;
  draw_background();
  setNeedsDisplay(true);
}

void QL_FM_Oscillator_Response_View::drawRect(const gfx::Rect& /*dirtyRect*/) {
  gfx::Context* context = ui::GraphicsContext::currentContext();
  if (!context) return;

  do_body_panel(*context);
  do_right_end_cap(*context);
  do_left_end_cap(*context);

  context->saveGState();
  // Keeps the line inside the frame: at a peak on the range's limit, the outer half of the 2-wide
  // line is cut off. The state is restored before the shine, which must not be clipped to the
  // graph.
  context->clipToRect(_graph_frame);
  if (_curve_path) {
    if (_curve_color && _fill_color) {
      // Fill first, so that the line lies over the fill's edge and keeps its full width.
      _fill_color->setFill();
      _curve_path->fill();
      _curve_color->setStroke();
      _curve_path->stroke();
    } else {
      // drawGraph supplies a default line colour but no fill colour, so until set_curve_color
      // provides a fill, the curve is a translucent blue area without a line.
      ui::Color::colorWithDeviceRed(0.0, 0.0, 1.0, 0.4).set();
      _curve_path->fill();
    }
  }
  context->restoreGState();

  do_shine(*context);
}

void QL_FM_Oscillator_Response_View::do_body_panel(gfx::Context& context) {
  ql_drawing::draw_body_panel(context, get_RGB_color_space(), _body_panel_rect);
}

void QL_FM_Oscillator_Response_View::do_left_end_cap(gfx::Context& context) {
  ql_drawing::draw_axial_end_cap(context, get_RGB_color_space(), _left_rect, ql_drawing::Side::left,
                                 kCapInner, kCapOuter);
}

void QL_FM_Oscillator_Response_View::do_right_end_cap(gfx::Context& context) {
  ql_drawing::draw_axial_end_cap(context, get_RGB_color_space(), _right_rect,
                                 ql_drawing::Side::right, kCapInner, kCapOuter);
}

void QL_FM_Oscillator_Response_View::do_shine(gfx::Context& context) {
  ql_drawing::draw_shine(context, get_RGB_color_space(), _body_rect,
                         ql_drawing::shine_overlay_evaluate_graph);
}

std::shared_ptr<const gfx::ColorSpace> QL_FM_Oscillator_Response_View::get_RGB_color_space() {
  static const std::shared_ptr<const gfx::ColorSpace> space = gfx::ColorSpace::createDeviceRGB();
  return space;
}

void QL_FM_Oscillator_Response_View::draw_background() {}

void QL_FM_Oscillator_Response_View::awakeFromNib() {}
