// The borderless window that shows the entry panel beside a parameter control.
#pragma once

#include "platform/graphics/Geometry.h"
#include "platform/ui/View.h"  // Window.h relies on its declarations
#include "platform/ui/Window.h"

class QL_Pop_Up_Window : public ui::Window {
 public:
  /// Always a borderless, buffered window made at once, whatever style, backing and defer
  /// ask for; clear background, not opaque, with a shadow, so only the panel shows.
  QL_Pop_Up_Window(const gfx::Rect& content_rect, unsigned style_mask, ui::BackingStoreType backing,
                   bool defer);
  ~QL_Pop_Up_Window() override;

  /// A borderless window cannot take keyboard focus by default; the entry field needs it.
  bool canBecomeKeyWindow() const override { return true; }
};
