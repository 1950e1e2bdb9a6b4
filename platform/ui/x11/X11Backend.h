// The X11 backend of the view layer: windows on an X display, events from the X server.
//
// All of it runs on the thread that made the backend (the main thread of the standalone
// editor, the host's GUI thread for the LV2 UI); the connection is never shared with
// another thread.
//
// One scale factor, chosen for the whole backend, turns the view layer's points into the
// server's pixels: window sizes and positions, the images windows are drawn into, and the
// locations and deltas of events all pass through it and nowhere else.
//
// Pointer locations are taken at the centre of the pixel under the pointer, so a point
// never falls on the edge between two views. One notch of a scroll wheel is a delta of
// `kScrollDeltaPerNotch` (1.0); no acceleration is applied.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui/Backend.h"

typedef struct _XDisplay Display;

namespace ui {

/// Thrown when the X display cannot be opened, naming the display that was tried.
class X11Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace x11 {
struct State;
}

class X11Backend : public Backend {
 public:
  /// The scroll delta one wheel notch gives (deltaY +1 per notch up, deltaX +1 per notch left).
  static constexpr double kScrollDeltaPerNotch = 1.0;

  /// Opens the display `displayName` (null or "": the one $DISPLAY names). Throws X11Error
  /// when there is no display to open. `scaleFactor` is as for setScaleFactor. Main thread.
  explicit X11Backend(const char* displayName = nullptr, double scaleFactor = 1.0);
  /// Destroys the windows of this backend still on the display (their ui::Window objects
  /// live on with dead peers) and closes the connection. Main thread.
  ~X11Backend() override;
  X11Backend(const X11Backend&) = delete;
  X11Backend& operator=(const X11Backend&) = delete;

  /// The X11 backend if it is the current backend, else null.
  static X11Backend* current();

  // ---- Backend ----
  std::unique_ptr<WindowPeer> createWindowPeer(Window& window) override;
  /// Opens a pop-up menu window over request.frameOnScreen with the selected item over the
  /// frame, takes the pointer and keyboard, and tracks them until an item is chosen
  /// (button release over it, or Return) or the menu is dismissed (Escape, a press outside);
  /// other windows keep redrawing meanwhile. A menu opened while button 1 is held chooses on
  /// the release after the pointer moved, and stays open after a release in place (a
  /// click). Main thread; returns -1 at once for an empty menu.
  int runMenu(const MenuRequest& request) override;
  /// The screen of the display, in points, unflipped (origin at the bottom-left).
  Rect mainScreenFrame() const override;

  // ---- embedding ----
  /// Puts the window's X window inside a foreign parent X window (the host's, for the LV2
  /// UI), at the parent's top-left corner, as a plain child without window-manager
  /// properties. The window's frame origin then follows the window's place on the screen.
  /// Main thread.
  void embedWindow(Window& window, unsigned long parentXWindow);
  /// The X window that shows `window` (made now if it was not yet), or 0 when the window's
  /// peer is not one of this backend's. Main thread.
  unsigned long xWindowOf(const Window& window);

  // ---- the event loop ----
  /// Handles every event queued on the connection without blocking, then redraws the
  /// windows that need it (each at most once). For a host's idle callback. Returns whether
  /// it handled an event or drew a window. Main thread.
  bool processPendingEvents();
  /// Handles events as they come (blocking in poll() on the connection) until `done`
  /// returns true, which is asked after every pass. `idle` (may be empty) is called about
  /// every `idleIntervalSeconds` (at least a millisecond) whether events come or not. Main
  /// thread.
  void runUntil(std::function<bool()> done, std::function<void()> idle, double idleIntervalSeconds);
  /// The file descriptor of the connection, to wait on in a foreign loop.
  int connectionNumber() const;
  Display* display() const;

  // ---- scale ----
  double scaleFactor() const;
  /// Device pixels per point for every window (1, 1.5, 2 ...). Values outside [0.5, 8] or
  /// not finite are refused (std::invalid_argument). Windows already shown are resized and
  /// redrawn. Main thread.
  void setScaleFactor(double scale);

  // ---- watching menus (tests, diagnostics) ----
  /// Where an open menu is, in the X server's root-window pixels (y down).
  struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
  };
  struct MenuTracking {
    unsigned long xWindow = 0;
    PixelRect frame;               // the menu window
    std::vector<PixelRect> items;  // each item's row
    int highlightedIndex = -1;
    int pass = 0;  // 0 when the menu has just opened, then 1, 2 ...
  };
  /// Called once the menu is shown and holds the pointer, then after every pass of its
  /// loop (which wakes at least every 10 ms while an observer is set). Main thread.
  void setMenuObserver(std::function<void(const MenuTracking&)> observer);

 private:
  std::unique_ptr<x11::State> state_;
};

}  // namespace ui
