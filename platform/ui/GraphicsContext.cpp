#include "platform/ui/GraphicsContext.h"

namespace ui {

namespace {
gfx::Context* gCurrent = nullptr;  // main thread only, like the rest of the view layer
}  // namespace

gfx::Context* GraphicsContext::currentContext() { return gCurrent; }

GraphicsContext::GraphicsContext(gfx::Context& context) : previous_(gCurrent) {
  gCurrent = &context;
}

GraphicsContext::~GraphicsContext() { gCurrent = previous_; }

}  // namespace ui
