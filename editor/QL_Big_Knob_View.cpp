/*
 * Turns mouse and wheel input into a value held in the transformed coordinate u, and draws a knob
 * whose dot sits at the matching angle. Loading takes two calls in order: set_values_minimum
 * stores the scale type and limits, then set_current_value converts and clamps against them.
 * Press, drag and wheel handlers change _value, run the callback, recompute the dot with
 * update_knob_location and request a redraw. drawRect only reads the stored dot position, so a
 * change of _value stays invisible until update_knob_location has run.
 */
#include "editor/QL_Big_Knob_View.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "editor/drawing/QL_Drawing_Kit.h"
#include "platform/ui/GraphicsContext.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Type 1 maps 1000 to 3, type 2 maps 9 to 3, and other types leave the value alone. from_u is the
// inverse, so the two switches must keep the same cases.
double to_u(double value, int scale_type) {
  switch (scale_type) {
    case 1:
      return std::log10(value);
    case 2:
      return std::sqrt(value);
    default:
      return value;
  }
}

double from_u(double u, int scale_type) {
  switch (scale_type) {
    case 1:
      return std::pow(10.0, u);
    case 2:
      return u * u;
    default:
      return u;
  }
}

// Clamps with a value that is not a number going to the minimum, as the default does when a
// value model is loaded.
double clamp_low_nan(double v, double lo, double hi) {
  // Each comparison with NaN is false, so the negated form catches it here; a plain v < lo would
  // let it through.
  if (!(v >= lo)) return lo;
  if (v > hi) return hi;
  return v;
}

}  // namespace

QL_Big_Knob_View::QL_Big_Knob_View(const gfx::Rect& frame) : ui::View(frame) {
  _control_rect = bounds();
  _knob_rect = _control_rect.insetBy(5.0, 5.0);
  // The hit area uses the full bounds, so presses up to 5 units outside the drawn disc still
  // count.
  _knob_hit_path = ui::BezierPath::bezierPathWithOvalInRect(_control_rect);
  _origin = {_knob_rect.midX(), _knob_rect.midY()};
  // The dot's track lies 12 inside the knob's edge: a frame 100 wide gives a knob 90 wide and a
  // radius of 45 - 12 = 33.
  _radius = _knob_rect.width() * 0.5 - 12.0;
  _theta_min = 5.0 * kPi / 4.0;
  _theta_max = -kPi / 4.0;
  // Negative, because the angle falls from 225 to -45 degrees as the value rises; the initial
  // range 0 to 1 gives -270 degrees per unit.
  _scale = (_theta_max - _theta_min) / (_maximum_value - _minimum_value);
  // A wheel movement of 1000 units crosses the whole range, whatever its size.
  _rotation_scale = (_maximum_value - _minimum_value) * 0.001;
  update_knob_location();
  setNeedsDisplay(true);
}

QL_Big_Knob_View::~QL_Big_Knob_View() = default;

void QL_Big_Knob_View::awakeFromNib() { setNeedsDisplay(true); }

void QL_Big_Knob_View::set_values_minimum(double minimum, double maximum, double default_value,
                                          int scale_type) {
  double def = default_value;
  double lo = minimum;
  if (maximum < lo) lo = maximum;
  double hi = maximum;
  if (lo > hi) hi = lo;
  def = clamp_low_nan(def, lo, hi);

  _scale_type = scale_type;
  _default_value = to_u(def, scale_type);
  _minimum_value = to_u(lo, scale_type);
  _maximum_value = to_u(hi, scale_type);

  // _value still holds a u of the previous range and scale here, so current_value() has no meaning
  // for the new parameter until set_current_value is called.
  _scale = (_theta_max - _theta_min) / (_maximum_value - _minimum_value);
  _rotation_scale = (_maximum_value - _minimum_value) * 0.001;
  setNeedsDisplay(true);
}

void QL_Big_Knob_View::set_current_value(double value) {
  // On the logarithmic scale zero becomes minus infinity and a negative value NaN; both end at the
  // minimum.
  _value = clamp_low_nan(to_u(value, _scale_type), _minimum_value, _maximum_value);
  update_knob_location();
  setNeedsDisplay(true);
}

double QL_Big_Knob_View::current_value() const { return from_u(_value, _scale_type); }

void QL_Big_Knob_View::set_callback(ui::Action action, const std::shared_ptr<ui::Object>& target) {
  if (!action || !target) return;
  _callback_host = target;
  _callback_selector = std::move(action);
}

void QL_Big_Knob_View::update_knob_location() {
  // With range 0 to 1, a value of 0.5 gives 225 - 135 = 90 degrees, the top of the knob.
  double theta = (_value - _minimum_value) * _scale + _theta_min;
  // A collapsed range makes the scale infinite; the dot then rests at the minimum's angle
  // rather than at a position that is not a number.
  if (!std::isfinite(theta)) theta = _theta_min;
  _x = _origin.x + _radius * std::cos(theta);
  _y = _origin.y + _radius * std::sin(theta);
}

// Inverts the mapping of update_knob_location; the distance from the centre plays no part. With
// range 0 to 1, a point straight left is at 180 degrees and gives (180 - 225) / -270 = 0.167. In
// the gap at the bottom, points left of the centre clamp to the minimum and the others to the
// maximum.
void QL_Big_Knob_View::set_value_from_point(gfx::Point p) {
  const double dx = p.x - _origin.x;
  const double dy = p.y - _origin.y;
  double theta = static_cast<double>(std::atan2(static_cast<float>(dy), static_cast<float>(dx)));
  // The lower-left quadrant continues the sweep past 180 degrees towards the minimum.
  if (dx < 0.0 && theta < 0.0) theta += 2.0 * kPi;
  const double u = (theta - _theta_min) / _scale + _minimum_value;
  _value = clamp_low_nan(u, _minimum_value, _maximum_value);
}

void QL_Big_Knob_View::invoke_callback() {
  // The lock keeps the target alive during the call; once the target is gone, nothing happens.
  if (auto host = _callback_host.lock()) _callback_selector(*host, *this);
}

void QL_Big_Knob_View::mouseDown(const ui::Event& event) {
  if (event.clickCount() == 2) {
    // A double-click anywhere in the view restores the default, without the hit test, and does not
    // start a drag.
    _value = _default_value;
  } else {
    const gfx::Point p = convertPointFromView(event.locationInWindow(), nullptr);
    if (_knob_hit_path.containsPoint(p)) {
      _mouse_is_down = true;
      set_value_from_point(p);
    }
  }
  // Runs even when the press missed the knob. The dot is placed afterwards, so it also reflects a
  // value the target sets during the callback.
  invoke_callback();
  update_knob_location();
  setNeedsDisplay(true);
}

void QL_Big_Knob_View::mouseDragged(const ui::Event& event) {
  // Only a press that hit the knob starts a drag, but the drag may then leave the disc, as just
  // the angle matters.
  if (!_mouse_is_down) return;
  set_value_from_point(convertPointFromView(event.locationInWindow(), nullptr));
  invoke_callback();
  update_knob_location();
  setNeedsDisplay(true);
}

void QL_Big_Knob_View::mouseUp(const ui::Event& /*event*/) {
  _mouse_is_down = false;
  setNeedsDisplay(true);
}

void QL_Big_Knob_View::scrollWheel(const ui::Event& event) {
  // Steps in u, so on the logarithmic scale equal wheel movements multiply the plain value by
  // equal factors.
  const double u = _value + (event.deltaY() - event.deltaX()) * _rotation_scale;
  if (u < _minimum_value) {
    _value = _minimum_value;
  } else if (!(u <= _maximum_value)) {
    _value = _maximum_value;
  } else {
    _value = u;
  }
  invoke_callback();
  update_knob_location();
  setNeedsDisplay(true);
}

std::shared_ptr<const gfx::ColorSpace> QL_Big_Knob_View::get_RGB_color_space() {
  static const std::shared_ptr<const gfx::ColorSpace> space = gfx::ColorSpace::createDeviceRGB();
  return space;
}

void QL_Big_Knob_View::drawRect(const gfx::Rect& /*dirtyRect*/) {
  gfx::Context* ctx = ui::GraphicsContext::currentContext();
  if (ctx == nullptr) return;

  // One layer, so the shine blends over the finished disc and the shadow is cast once.
  ctx->beginTransparencyLayer();
  ctx->saveGState();
  ctx->setShadowWithColor({-2.0, -2.0}, 2.0, gfx::Color::deviceRGB(0.0, 0.0, 0.0, 0.666));
  do_knob(*ctx);

  ctx->beginPath();
  ctx->addEllipseInRect({_x - 5.0, _y - 5.0, 10.0, 10.0});
  ctx->setLineWidth(1.5);
  ctx->setRGBStrokeColor(0.05, 0.05, 0.25, 1.0);
  ctx->setRGBFillColor(0.25, 0.25, 0.95, 1.0);
  ctx->drawPath(gfx::PathDrawingMode::fillStroke);
  // Drops the shadow before the shine is drawn.
  ctx->restoreGState();

  do_shine(*ctx);
  ctx->endTransparencyLayer();
}

void QL_Big_Knob_View::do_knob(gfx::Context& context) {
  const auto space = get_RGB_color_space();
  const gfx::Rect k = _knob_rect;
  const gfx::Point c{k.midX(), k.midY()};

  // A colour block or function that cannot be made is logged by the recipe and skips only
  // that element.
  static constexpr double ring_dark[4] = {0.25, 0.25, 0.25, 1.0};
  static constexpr double ring_light[4] = {0.99, 0.99, 0.99, 1.0};
  ql_drawing::draw_radial(
      context, space,
      ql_drawing::make_function(ql_drawing::two_color_span_evaluate_knob,
                                ql_drawing::make_two_color_block(ring_dark, ring_light)),
      c, k.width() * 0.5, c, 0.0, &k, &k);

  static constexpr double face_rim[4] = {0.25, 0.25, 0.25, 1.0};
  static constexpr double face_middle[4] = {0.95, 0.95, 0.95, 1.0};
  // Inset by 4 on each side, which leaves a rim of the ring showing around the face.
  const gfx::Rect face{k.x() + 4.0, k.y() + 4.0, k.width() - 8.0, k.height() - 8.0};
  ql_drawing::draw_axial(context, space, ql_drawing::body_panel_evaluate,
                         ql_drawing::make_two_color_block(face_rim, face_middle),
                         {k.x() + 4.0, k.y() + 4.0}, {k.maxX() - 4.0, k.maxY() - 4.0}, nullptr,
                         &face);
}

void QL_Big_Knob_View::do_shine(gfx::Context& context) {
  const gfx::Rect k = _knob_rect;
  static constexpr double clear[4] = {0.99, 0.99, 0.99, 0.0};
  // Same colour as the clear end, so only the opacity changes along the diagonal.
  static constexpr double gloss[4] = {0.99, 0.99, 0.99, 0.3333};
  const gfx::Rect area{k.x() + 4.0, k.y(), k.width() - 8.0, k.height() - 4.0};
  ql_drawing::draw_axial(context, get_RGB_color_space(), ql_drawing::knob_shine_evaluate,
                         ql_drawing::make_two_color_block(clear, gloss), {k.x() + 4.0, k.y()},
                         {k.maxX() - 4.0, k.maxY() - 4.0}, nullptr, &area);
}
