// The backend of the view layer: what puts windows on a screen and runs menus.
//
// One backend is current per process (the headless one until another is installed). The X11
// backend puts windows on an X display; the headless backend keeps them in memory, draws
// them into images and takes synthesized events.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace ui {

using gfx::Point;
using gfx::Rect;
class Window;

/// The backend's half of one window. The window calls it after its state has changed, also
/// when the backend itself made the change (a window moved by the window manager and passed
/// on with setFrame is told frameChanged like any other). Each hook reads the new state from
/// the window. The peer is created at the end of the window's constructor and destroyed in
/// its destructor.
///
/// The backend hands input over with Window::sendEvent, locations in the window's coordinates.
/// Drag deltas are the pointer's movement on the screen (x right, y down): a window moved by
/// its background follows them, so deltas measured against the moving window would stall it.
/// Focus from the window system is passed on with makeKeyWindow and resignKeyWindow.
class WindowPeer {
 public:
  virtual ~WindowPeer() = default;
  /// The frame changed (moved and/or resized). Children moving with their parent are told
  /// through their own peers, after the parent's.
  virtual void frameChanged() {}
  /// orderFront (every call: also a request to raise) or orderOut (when it was visible).
  virtual void visibilityChanged() {}
  /// The window became or stopped being the key window.
  virtual void keyStatusChanged() {}
  virtual void levelChanged() {}
  /// The window was attached to a parent, detached, or its place (above, below) changed; see
  /// Window::parentWindow and Window::orderingInParent. Also when the parent is destroyed.
  virtual void parentChanged() {}
  virtual void titleChanged() {}
  /// Some view of the window needs display: schedule a redraw (Window::display draws it).
  virtual void needsDisplay() {}
};

/// A menu to run: item titles, the selected one, and where (screen coordinates).
struct MenuRequest {
  std::vector<std::string> titles;
  int selectedIndex = -1;
  Rect frameOnScreen;
  Window* window = nullptr;
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual std::unique_ptr<WindowPeer> createWindowPeer(Window& window) = 0;
  /// Runs the menu until it closes; returns the chosen index, or -1 when it was dismissed.
  virtual int runMenu(const MenuRequest& request) = 0;
  /// The main screen's frame (unflipped screen coordinates).
  virtual Rect mainScreenFrame() const = 0;
};

/// The current backend.
Backend& backend();
/// Installs a backend (null: the headless one again) and returns the previous one. Windows
/// keep the peers their backend made: swap backends while no window exists.
std::unique_ptr<Backend> setBackend(std::unique_ptr<Backend> backend);

}  // namespace ui
