// The graphics context of the drawing cycle.
#pragma once

#include "platform/graphics/Context.h"

namespace ui {

class GraphicsContext {
 public:
  /// The context the view being drawn draws into, or null outside the drawing cycle.
  static gfx::Context* currentContext();

  /// Makes context current for the lifetime of the object (the previous one comes back).
  explicit GraphicsContext(gfx::Context& context);
  ~GraphicsContext();
  GraphicsContext(const GraphicsContext&) = delete;
  GraphicsContext& operator=(const GraphicsContext&) = delete;

 private:
  gfx::Context* previous_;
};

}  // namespace ui
