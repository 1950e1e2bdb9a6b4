#include "editor/QL_Box.h"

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
  draw_edge(*context, {b.x() + 4.5, b.y() + 4.5, b.width() - 9.0, b.height() - 9.0});
  context->endTransparencyLayer();
  context->restoreGState();
}

void QL_Box::draw_edge(gfx::Context& context, const gfx::Rect& rect) {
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
  if (oval_width == 0.0f || oval_height == 0.0f) {
    context.addRect(rect);
    return;
  }
  const double ow = static_cast<double>(oval_width);
  const double oh = static_cast<double>(oval_height);
  // Built in a space where one unit is the oval size, so every corner is an arc of radius
  // 0.5; the path keeps its device geometry when the state is restored.
  context.saveGState();
  context.translateCTM(rect.minX(), rect.minY());
  context.scaleCTM(ow, oh);
  const double fw = rect.width() / ow;
  const double fh = rect.height() / oh;
  context.moveToPoint(fw, fh / 2.0);
  context.addArcToPoint(fw, fh, fw / 2.0, fh, 0.5);
  context.addArcToPoint(0.0, fh, 0.0, fh / 2.0, 0.5);
  context.addArcToPoint(0.0, 0.0, fw / 2.0, 0.0, 0.5);
  context.addArcToPoint(fw, 0.0, fw, fh / 2.0, 0.5);
  context.closePath();
  context.restoreGState();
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
