/*
 * Draws a caption as layers on a strip that the constructor splits once into two end caps and a
 * centre. The setters only store the new text or colour and request a redraw; drawRect then paints
 * from the stored rectangles and attributes. The painting itself is left to the shared drawing
 * kit, with this class supplying rectangles and colours.
 */
#include "editor/QL_Label_View.h"

#include "editor/drawing/QL_Drawing_Kit.h"
#include "platform/ui/GraphicsContext.h"

namespace {

constexpr double cap_width = 5.0;
constexpr double cap_inner[4] = {0.0, 0.0, 0.0, 1.0};
constexpr double cap_outer[4] = {0.25, 0.25, 0.25, 1.0};

}  // namespace

QL_Label_View::QL_Label_View(const gfx::Rect& frame)
    : ui::View(frame), _info_color(ui::Color::blueColor()), _description("---") {
  const auto strip = ql_drawing::Strip_Geometry::from_bounds(bounds(), cap_width);
  _body_rect = strip.body;
  _left_rect = strip.left;
  _right_rect = strip.right;
  _info_rect = strip.centre;

  _info_string_attributes.font = ui::Font::systemFontOfSize(9.0);
  _info_string_attributes.foregroundColor = _info_color;
  // The default style is assigned first, because assigning it after the alignment would undo the
  // centring.
  _info_string_attributes.paragraphStyle = ui::ParagraphStyle::defaultParagraphStyle();
  _info_string_attributes.paragraphStyle.alignment = ui::TextAlignment::center;
}

void QL_Label_View::awakeFromNib() { setNeedsDisplay(true); }

void QL_Label_View::set_colors_for_info(const ui::Color* color) {
  if (color) {
    _info_color = *color;
    // The attributes hold the colour used for drawing, so updating _info_color alone would not
    // change the text.
    _info_string_attributes.foregroundColor = _info_color;
  }
  setNeedsDisplay(true);
}

void QL_Label_View::set_description(const std::string* description) {
  if (!description) return;
  _description = *description;
  setNeedsDisplay(true);
}

void QL_Label_View::drawRect(const gfx::Rect&) {
  gfx::Context* context = ui::GraphicsContext::currentContext();
  if (!context) return;
  do_body_panel(*context);
  do_right_end_cap(*context);
  do_left_end_cap(*context);
  // Drawn before the shine, so the gloss also covers the letters.
  ui::drawStringInRect(_description, _info_rect, _info_string_attributes);
  do_shine(*context);
}

void QL_Label_View::do_body_panel(gfx::Context& context) {
  // Fills just the centre, since the caps paint the ends; _body_rect is the rectangle the shine
  // covers.
  ql_drawing::draw_body_panel(context, get_RGB_color_space(), _info_rect);
}

void QL_Label_View::do_left_end_cap(gfx::Context& context) {
  // Both caps use the same pair of colours, black and dark grey, and differ only in rectangle and
  // side.
  ql_drawing::draw_axial_end_cap(context, get_RGB_color_space(), _left_rect, ql_drawing::Side::left,
                                 cap_inner, cap_outer);
}

void QL_Label_View::do_right_end_cap(gfx::Context& context) {
  ql_drawing::draw_axial_end_cap(context, get_RGB_color_space(), _right_rect,
                                 ql_drawing::Side::right, cap_inner, cap_outer);
}

void QL_Label_View::do_shine(gfx::Context& context) {
  ql_drawing::draw_shine(context, get_RGB_color_space(), _body_rect,
                         ql_drawing::shine_overlay_evaluate);
}

const std::shared_ptr<const gfx::ColorSpace>& QL_Label_View::get_RGB_color_space() {
  static const std::shared_ptr<const gfx::ColorSpace> space = gfx::ColorSpace::createDeviceRGB();
  return space;
}
