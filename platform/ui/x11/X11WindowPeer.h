// The X11 backend's half of one ui::Window: its X window, its back buffer, its input context.
// Internal to the backend.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/graphics/Image.h"
#include "platform/ui/Backend.h"
#include "platform/ui/x11/X11State.h"

typedef struct _cairo_surface cairo_surface_t;

namespace ui::x11 {

class Peer final : public WindowPeer {
 public:
  Peer(State& state, ui::Window& window);
  ~Peer() override;
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  // ---- told by the window ----
  void frameChanged() override;
  void visibilityChanged() override;
  void keyStatusChanged() override;
  void levelChanged() override;
  void parentChanged() override;
  void titleChanged() override;
  void needsDisplay() override;

  ui::Window& window() const { return window_; }
  bool hasState(const State* state) const { return state_ && state_ == state; }
  /// The X window, made on first use (so that the window's opacity, style and parent are
  /// known by then). 0 once the backend is gone.
  XWindow ensureCreated();
  XWindow xWindow() const { return xwindow_; }
  bool isEmbedded() const { return embedded_; }
  XIC inputContext() const { return inputContext_; }
  void embedIn(XWindow parent);
  /// The backend is closing: free everything on the server, forget the connection.
  void detach();

  // ---- told by the event loop ----
  void serverMapped(bool mapped);
  void serverDestroyed();
  void exposed() { exposed_ = true; }
  bool isMapped() const { return mapped_; }
  /// The server moved or resized the window (a window manager, the host of an embedded
  /// window); `rootX`/`rootY` is its top-left corner on the screen.
  void serverGeometry(const XConfigureEvent& event);
  /// Where the window's top-left pixel is on the screen, as a pointer event tells it (the
  /// host of an embedded window may move it without telling us).
  void noteRootOffset(int rootX, int rootY, bool force = false);
  /// Draws the window if it needs it and copies the back buffer to the screen if it was
  /// drawn or exposed. Returns whether it drew.
  bool redrawIfNeeded();
  /// The scale changed: resize and redraw.
  void scaleChanged();
  int pixelWidth() const { return geometry_.width; }
  int pixelHeight() const { return geometry_.height; }

 private:
  XWindow create(XWindow parent);
  void destroyXWindow();
  void applyGeometry();
  void applyTitle();
  void applyLevel();
  void applyTransientFor();
  void applySizeHints();
  void setNetWmStateAbove(bool above);
  void copyToWindow();
  void updateShape();
  void takeFocusIfWanted();
  void restack();
  void followFrame(const PixelGeometry& actual);

  State* state_;
  ui::Window& window_;
  XWindow xwindow_ = 0;
  XWindow parent_ = 0;  // the foreign parent of an embedded window
  bool embedded_ = false;
  bool parentGone_ = false;  // the host destroyed an embedded window's parent
  bool overrideRedirect_ = false;
  bool argb_ = false;
  bool mapped_ = false;
  bool wantsFocus_ = false;
  bool dirty_ = true;
  // Only some views asked to be drawn again: their part of the back buffer is redrawn.
  bool partialPending_ = false;
  bool exposed_ = false;
  bool followingServer_ = false;  // frame changes that the server made
  bool shaped_ = false;
  PixelGeometry geometry_;                   // as last asked of the server, or reported by it
  int rootX_ = 0, rootY_ = 0;                // the top-left pixel on the screen
  unsigned long geometryRequestSerial_ = 0;  // of our last move or resize
  Visual* visual_ = nullptr;
  Colormap colormap_ = 0;
  XIC inputContext_ = nullptr;
  std::unique_ptr<gfx::Image> image_;
  // Where a part of the window is drawn before it goes into image_ (see redrawIfNeeded).
  std::unique_ptr<gfx::Image> scratch_;
  cairo_surface_t* surface_ = nullptr;
  std::vector<std::uint8_t> shapeBits_;
};

}  // namespace ui::x11
