/*
 * Builds rounded outlines and measures text for the controls, both while they draw and outside of
 * drawing.
 */
#include "platform/ui/Shapes.h"

#include <algorithm>

#include "platform/graphics/Image.h"

namespace ui::detail {

void addRoundedRect(gfx::Context& context, const gfx::Rect& rect, double radius) {
  // A radius of 4 in a 20 by 6 rectangle becomes 3, so opposite arcs never overlap.
  const double r = std::max(0.0, std::min(radius, std::min(rect.width(), rect.height()) * 0.5));
  if (r <= 0.0) {
    context.addRect(rect);
    return;
  }
  // Starting in the middle of an edge gives the first arc a straight line to be tangent to; each
  // call then names a corner and the one after it.
  context.moveToPoint(rect.midX(), rect.minY());
  context.addArcToPoint(rect.maxX(), rect.minY(), rect.maxX(), rect.maxY(), r);
  context.addArcToPoint(rect.maxX(), rect.maxY(), rect.minX(), rect.maxY(), r);
  context.addArcToPoint(rect.minX(), rect.maxY(), rect.minX(), rect.minY(), r);
  context.addArcToPoint(rect.minX(), rect.minY(), rect.maxX(), rect.minY(), r);
  context.closePath();
}

double lineHeight(const gfx::Context& context, const gfx::Font& font) {
  return context.measureText("Ag", font).height;
}

const gfx::Context& measuringContext() {
  // One for the process: text fields place the caret where a click lands, between draws.
  static gfx::Image image(1.0, 1.0);
  // Built on the image and declared after it, so at exit the context is destroyed first.
  static gfx::Context context(image);
  return context;
}

}  // namespace ui::detail
