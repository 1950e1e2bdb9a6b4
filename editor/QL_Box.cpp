/*
 * Draws a faint rounded outline with a white shadow inside the platform box's border rectangle.
 * drawRect sets the shadow, opens a layer and has draw_edge stroke the path there. The colours are
 * shared by all boxes and created on first use.
 */
#include "editor/QL_Box.h"

#include "editor/drawing/QL_Drawing_Kit.h"

#include "platform/ui/GraphicsContext.h"

QL_Box::QL_Box(const gfx::Rect& frame) : ui::Box(frame) {}

void QL_Box::drawRect(const gfx::Rect&) {
  gfx::Context* context = ui::GraphicsContext::currentContext();
  if (!context) return;
  const gfx::Rect b = borderRect();
  context->saveGState();
  context->setShadowWithColor({-0.75, -1.5}, 1.5, get_shadow_color());
  // Drawn in a layer, the outline casts its shadow once, as a whole, when the layer ends.
  context->beginTransparencyLayer();
  // Insetting by 4.5 on each side turns a border rectangle of 100 by 60 into an outline of 91 by
  // 51.
  draw_edge(*context, {b.x() + 4.5, b.y() + 4.5, b.width() - 9.0, b.height() - 9.0});
  context->endTransparencyLayer();
  context->restoreGState();
}

void QL_Box::draw_edge(gfx::Context& context, const gfx::Rect& rect) {
  // The path's width and colour are restored on exit, so the caller's state, including its shadow,
  // is unchanged.
  context.saveGState();
  context.beginPath();
  add_rounded_rect_to_path(context, rect, 20.0f, 20.0f);
  context.setLineWidth(1.5);
  context.setStrokeColor(get_edge_color());
  context.strokePath();
  context.restoreGState();
}

void QL_Box::add_rounded_rect_to_path(gfx::Context& context, const gfx::Rect& rect,
                                      float oval_width, float oval_height) {
  ql_drawing::add_rounded_rect_to_path(context, rect, oval_width, oval_height);
}

const gfx::Color& QL_Box::get_edge_color() {
  static const gfx::Color color = gfx::Color::deviceRGB(0.0, 0.0, 0.0, 0.25);
  return color;
}

const gfx::Color& QL_Box::get_shadow_color() {
  static const gfx::Color color = gfx::Color::deviceRGB(1.0, 1.0, 1.0, 1.0);
  return color;
}

const std::shared_ptr<const gfx::ColorSpace>& QL_Box::get_RGB_color_space() {
  static const std::shared_ptr<const gfx::ColorSpace> space = gfx::ColorSpace::createDeviceRGB();
  return space;
}
