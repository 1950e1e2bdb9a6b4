/*
 * Applies a colour value to the current drawing context as fill, stroke or both; where there is no
 * current context the calls do nothing.
 */
#include "platform/ui/Color.h"

#include "platform/ui/GraphicsContext.h"

namespace ui {

void Color::set() const {
  if (gfx::Context* ctx = GraphicsContext::currentContext()) {
    ctx->setFillColor(c_);
    ctx->setStrokeColor(c_);
  }
}

void Color::setFill() const {
  if (gfx::Context* ctx = GraphicsContext::currentContext()) ctx->setFillColor(c_);
}

void Color::setStroke() const {
  if (gfx::Context* ctx = GraphicsContext::currentContext()) ctx->setStrokeColor(c_);
}

}  // namespace ui
