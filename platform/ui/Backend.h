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

/// The backend's half of one window. The window calls it when its state changes.
class WindowPeer {
 public:
  virtual ~WindowPeer() = default;
  virtual void frameChanged() {}
  virtual void visibilityChanged() {}
  virtual void keyStatusChanged() {}
  virtual void levelChanged() {}
  virtual void parentChanged() {}
  virtual void titleChanged() {}
  /// Some view of the window needs display: schedule a redraw.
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
/// Installs a backend (null: the headless one again) and returns the previous one.
std::unique_ptr<Backend> setBackend(std::unique_ptr<Backend> backend);

}  // namespace ui
