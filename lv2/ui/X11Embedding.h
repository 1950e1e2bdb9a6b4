// What the LV2 UI tells the X server about its embedded window beyond what the view layer
// does: the fixed size hosts read from the window, and making sure the server has seen the
// window before the host looks at it. Kept apart so that Xlib's macros stay out of the rest of
// the UI. Every call runs on the UI thread, on the view layer's own connection.
#pragma once

typedef struct _XDisplay Display;

namespace zelkor_lv2 {

struct PixelSize {
  int width = 0;
  int height = 0;
};

/// The window's size in pixels as the server has it, or {0, 0} when the window is gone (the
/// host destroyed its parent). Errors are trapped: a window that vanished never ends the
/// host's process.
PixelSize window_pixel_size(Display* display, unsigned long window);

/// Declares the window's size as its minimum, maximum and base size (WM_NORMAL_HINTS).
/// Embedding hosts read these to size the socket they give the UI, and keep a window with
/// equal minimum and maximum at its size instead of stretching it over their allocation.
/// Then waits until the server has handled every request so far, so that a host that looks
/// at the window at once sees it whole. Errors are trapped as above.
void publish_fixed_size(Display* display, unsigned long window, PixelSize size);

/// Sends every request queued on the connection (the destruction of a window, say) now
/// rather than at the next idle call, which may never come.
void flush_requests(Display* display);

}  // namespace zelkor_lv2
