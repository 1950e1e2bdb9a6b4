/*
 * Draws a bordered, optionally titled group and keeps its content view inside the margins.
 * Construction, a new frame and new margins all end in layoutContent, the one place that sizes the
 * content.
 */
#include "platform/ui/Box.h"

#include "platform/graphics/Context.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Shapes.h"
#include "platform/ui/Text.h"

namespace ui {

Box::Box(const Rect& frame) : View(frame), content_(std::make_shared<View>(Rect())) {
  layoutContent();
  addSubview(content_);
}

void Box::setContentViewMargins(Size margins) {
  margins_ = margins;
  layoutContent();
}

void Box::setFrame(const Rect& frame) {
  View::setFrame(frame);
  // Must follow the base call, since the layout is measured from the bounds.
  layoutContent();
}

void Box::layoutContent() {
  content_->setFrame(borderRect().insetBy(margins_.width, margins_.height));
}

void Box::drawRect(const Rect& /*dirtyRect*/) {
  gfx::Context* ctx = GraphicsContext::currentContext();
  if (!ctx) return;
  const Rect b = borderRect();
  ctx->saveGState();
  ctx->setStrokeColor(gfx::Color::deviceGray(0.6));
  ctx->setLineWidth(1.0);
  // Half a point in, the 1-wide line lies wholly inside the bounds instead of being half cut off.
  ctx->strokeRect(b.insetBy(0.5, 0.5));
  if (!title_.empty()) {
    const gfx::Font font = Font::systemFontOfSize(11.0).gfxFont();
    const double h = detail::lineHeight(*ctx, font);
    ctx->drawText(title_, Rect(b.minX() + 8.0, b.maxY() - h - 2.0, b.width() - 16.0, h), font,
                  gfx::Color::deviceGray(0.25), gfx::TextAlignment::left);
  }
  ctx->restoreGState();
}

}  // namespace ui
