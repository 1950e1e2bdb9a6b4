/*
 * Paints an amber background whose brightness varies only along x. drawRect builds a rectangle at
 * the origin with the size of the bounds, and do_2d_bg passes it to ql_drawing::draw_2d_bg with
 * one law and one colour block for the panel and another pair for the sidebars.
 */
#include "editor/QL_Zelkor_Panel_View.h"

#include "editor/drawing/QL_Drawing_Kit.h"
#include "platform/ui/GraphicsContext.h"

namespace {

// The amber of the panel; both laws read only the first colour of their block.
constexpr double amber[4] = {0.9, 0.62, 0.25, 1.0};

}  // namespace

QL_Zelkor_Panel_View::QL_Zelkor_Panel_View(const gfx::Rect& frame) : ui::View(frame) {}

void QL_Zelkor_Panel_View::awakeFromNib() { setNeedsDisplay(true); }

void QL_Zelkor_Panel_View::drawRect(const gfx::Rect&) {
  gfx::Context* context = ui::GraphicsContext::currentContext();
  if (!context) return;
  do_2d_bg(*context, {0.0, 0.0, bounds().width(), bounds().height()});
}

void QL_Zelkor_Panel_View::do_2d_bg(gfx::Context& context, const gfx::Rect& area) {
  // Each law gets a block of its own because draw_2d_bg takes both over and releases them
  // separately; sharing one would free it twice.
  ql_drawing::draw_2d_bg(
      context, get_RGB_color_space(), area, ql_drawing::bg_panel_evaluate_panel_view,
      ql_drawing::make_two_color_block(amber, amber), ql_drawing::bg_sidebars_evaluate_panel_view,
      ql_drawing::make_two_color_block(amber, amber));
}

const std::shared_ptr<const gfx::ColorSpace>& QL_Zelkor_Panel_View::get_RGB_color_space() {
  static const std::shared_ptr<const gfx::ColorSpace> space = gfx::ColorSpace::createDeviceRGB();
  return space;
}

const std::shared_ptr<const gfx::ColorSpace>& QL_Zelkor_Panel_View::get_grey_color_space() {
  static const std::shared_ptr<const gfx::ColorSpace> space = gfx::ColorSpace::createDeviceGray();
  return space;
}

const std::shared_ptr<const gfx::ColorSpace>& QL_Zelkor_Panel_View::get_CMYK_color_space() {
  static const std::shared_ptr<const gfx::ColorSpace> space = gfx::ColorSpace::createDeviceCMYK();
  return space;
}
