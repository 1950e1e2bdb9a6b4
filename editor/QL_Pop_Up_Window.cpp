/*
 * Hands the base window fixed style, backing and defer values in place of the caller's, then makes
 * everything the content does not paint transparent.
 */
#include "editor/QL_Pop_Up_Window.h"

#include "platform/ui/Color.h"

QL_Pop_Up_Window::QL_Pop_Up_Window(const gfx::Rect& content_rect, unsigned /*style_mask*/,
                                   ui::BackingStoreType /*backing*/, bool /*defer*/)
    : ui::Window(content_rect, ui::borderlessWindowMask, ui::BackingStoreType::buffered, false) {
  setBackgroundColor(ui::Color::clearColor());
  setOpaque(false);
  setHasShadow(true);
}

QL_Pop_Up_Window::~QL_Pop_Up_Window() = default;
