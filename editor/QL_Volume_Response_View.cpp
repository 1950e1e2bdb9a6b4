/*
 * Draws a level meter by mapping decibels linearly to x coordinates across the graph frame. The
 * constructor takes the geometry from the bounds once; set_level and set_critical_level then store
 * decibels and request a redraw. drawRect turns those stored values into bar ends through
 * location_for_db, so it depends on the scale last given to set_db_minimum. The panel, caps and
 * gloss come from the ql_drawing helpers, with the bar painted after the caps and before the
 * gloss.
 */
#include "editor/QL_Volume_Response_View.h"

#include <algorithm>
#include <cmath>

#include "editor/drawing/QL_Drawing_Kit.h"
#include "platform/ui/GraphicsContext.h"

namespace {

constexpr double cap_width = 5.0;
// The caps fade from black at the seam to quarter grey at the outer end. The cap law reads only
// the first three components of each and writes an alpha of 1 itself.
constexpr double cap_inner[4] = {0.0, 0.0, 0.0, 1.0};
constexpr double cap_outer[4] = {0.25, 0.25, 0.25, 1.0};

// An x on the scale, limited to the graph's span. Anything beyond the span is cut off by the
// clip anyway; limiting it first keeps infinite levels (a level of +inf, or a scale whose ends
// meet) out of the geometry, and a location that is not a number shows as an empty bar.
double within_graph(float x, const gfx::Rect& graph) {
  // Has to come before the clamp, which would hand a NaN straight back because every comparison
  // with it is false.
  if (std::isnan(x)) return graph.minX();
  return std::clamp(static_cast<double>(x), graph.minX(), graph.maxX());
}

}  // namespace

QL_Volume_Response_View::QL_Volume_Response_View(const gfx::Rect& frame) : ui::View(frame) {
  const auto strip = ql_drawing::Strip_Geometry::from_bounds(bounds(), cap_width);
  const gfx::Rect b = bounds();
  _body_rect = strip.body;
  _body_panel_rect = strip.centre;
  // Insets of 5.5 at each side and 3 above and below: bounds of 111 by 20 leave a graph of 100 by
  // 14, starting half a unit inside each cap.
  _control_rect = {b.x() + 5.5, b.y() + 3.0, b.width() - 11.0, b.height() - 6.0};
  _left_rect = strip.left;
  _right_rect = strip.right;
  _graph_frame = _control_rect;

  _volume = 0.0;
  // Below the scale's minimum of -80, so within_graph pins the bar to the left edge and the meter
  // starts empty.
  _volume_db = -90.0;
  set_critical_level(-12.0f);
  // Needs _graph_frame, set above, because the scale is worked out from its width.
  set_db_minimum(-80.0f, 20.0f);
  const ui::Color black = ui::Color::colorWithDeviceRed(0.0, 0.0, 0.0, 1.0);
  set_text_color(&black);
}

void QL_Volume_Response_View::set_db_minimum(float minimum, float maximum) {
  _db_min = static_cast<double>(minimum);
  _db_max = static_cast<double>(maximum);
  // Units of x per decibel: a graph 100 wide over -80 to 20 gives 1. Equal ends divide by zero and
  // make this infinite, which within_graph absorbs when drawing.
  _db_scale = _graph_frame.width() / (_db_max - _db_min);
}

// Not limited to the graph: with a frame 100 wide at x 5.5 and the default scale, 0 dB lies at
// 85.5 and 30 dB at 115.5.
float QL_Volume_Response_View::location_for_db(float db) const {
  return static_cast<float>((static_cast<double>(db) - _db_min) * _db_scale + _graph_frame.x());
}

float QL_Volume_Response_View::db_for_location(float x) const {
  return static_cast<float>((static_cast<double>(x) - _graph_frame.x()) / _db_scale + _db_min);
}

void QL_Volume_Response_View::set_level(float level) {
  _volume = static_cast<double>(level);
  // A level of 1 gives 0 dB and 0.1 gives -20 dB. The comparison is false for NaN as well, so only
  // positive levels reach the logarithm.
  _volume_db = level > 0.0f ? 20.0 * std::log10(static_cast<double>(level)) : _db_min;
  drawGraph();
}

void QL_Volume_Response_View::set_critical_level(float db) {
  _critical_level_db = static_cast<double>(db);
  drawGraph();
}

void QL_Volume_Response_View::set_text_color(const ui::Color* color) {
  if (color) _text_color = *color;
  draw_background();
  setNeedsDisplay(true);
}

void QL_Volume_Response_View::set_curve_color(const ui::Color* curve_color,
                                              const ui::Color* fill_color,
                                              const ui::Color* critical_fill_color) {
  if (curve_color) _curve_color = *curve_color;
  if (fill_color) _fill_color = *fill_color;
  if (critical_fill_color) _critical_fill_color = *critical_fill_color;
}

void QL_Volume_Response_View::drawGraph() { setNeedsDisplay(true); }

void QL_Volume_Response_View::drawRect(const gfx::Rect&) {
  gfx::Context* context = ui::GraphicsContext::currentContext();
  if (!context) return;
  do_body_panel(*context);
  do_right_end_cap(*context);
  do_left_end_cap(*context);

  const gfx::Rect& g = _graph_frame;
  context->saveGState();
  context->clipToRect(g);
  const double xv = within_graph(location_for_db(static_cast<float>(_volume_db)), g);
  // Until all three zone colours have been given, a single translucent blue bar shows the level
  // and the critical level is not drawn.
  if (!(_curve_color && _fill_color && _critical_fill_color)) {
    context->setRGBFillColor(0.0, 0.0, 1.0, 0.4);
    context->fillRect({g.x(), g.y(), xv - g.x(), g.height()});
  } else {
    // The zones: the level in the curve colour, then everything below the critical level in
    // the fill colour and everything above it in the critical colour.
    const double xc = within_graph(location_for_db(static_cast<float>(_critical_level_db)), g);
    context->setFillColor(_curve_color->gfxColor());
    context->fillRect({g.x(), g.y(), xv - g.x(), g.height()});
    context->setFillColor(_fill_color->gfxColor());
    // This zone and the next meet at xc and together span the frame; for a frame 100 wide at x
    // 5.5, the default -12 dB puts xc at 73.5.
    context->fillRect({g.x(), g.y(), xc - g.x(), g.height()});
    context->setFillColor(_critical_fill_color->gfxColor());
    context->fillRect({xc, g.y(), g.x() + g.width() - xc, g.height()});
  }
  // Drops the graph clip first, so the gloss can reach over the caps as well.
  context->restoreGState();
  do_shine(*context);
}

void QL_Volume_Response_View::do_body_panel(gfx::Context& context) {
  ql_drawing::draw_body_panel(context, get_RGB_color_space(), _body_panel_rect);
}

void QL_Volume_Response_View::do_left_end_cap(gfx::Context& context) {
  ql_drawing::draw_axial_end_cap(context, get_RGB_color_space(), _left_rect, ql_drawing::Side::left,
                                 cap_inner, cap_outer);
}

void QL_Volume_Response_View::do_right_end_cap(gfx::Context& context) {
  ql_drawing::draw_axial_end_cap(context, get_RGB_color_space(), _right_rect,
                                 ql_drawing::Side::right, cap_inner, cap_outer);
}

void QL_Volume_Response_View::do_shine(gfx::Context& context) {
  ql_drawing::draw_shine(context, get_RGB_color_space(), _body_rect,
                         ql_drawing::shine_overlay_evaluate);
}

const std::shared_ptr<const gfx::ColorSpace>& QL_Volume_Response_View::get_RGB_color_space() {
  static const std::shared_ptr<const gfx::ColorSpace> space = gfx::ColorSpace::createDeviceRGB();
  return space;
}
