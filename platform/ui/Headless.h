// The headless backend: windows in memory, drawn into images, driven by synthesized events.
#pragma once

#include <functional>
#include <memory>

#include "platform/graphics/Image.h"
#include "platform/ui/Backend.h"
#include "platform/ui/Event.h"
#include "platform/ui/Object.h"

namespace ui {

class View;

class HeadlessBackend : public Backend {
 public:
  std::unique_ptr<WindowPeer> createWindowPeer(Window& window) override;
  int runMenu(const MenuRequest& request) override;
  Rect mainScreenFrame() const override { return screen_; }

  void setMainScreenFrame(const Rect& r) { screen_ = r; }
  /// Decides what each menu run returns (default: dismissed, -1), and records the request.
  void setMenuHandler(std::function<int(const MenuRequest&)> handler) {
    menuHandler_ = std::move(handler);
  }
  const std::vector<MenuRequest>& menuRequests() const { return menuRequests_; }

 private:
  Rect screen_{0, 0, 1920, 1080};
  std::function<int(const MenuRequest&)> menuHandler_;
  std::vector<MenuRequest> menuRequests_;
};

/// The headless backend if it is current, else null.
HeadlessBackend* headlessBackend();

/// Draws a window's view tree into a new image of the window's size at the scale, over the
/// window's background colour (transparent for a window that is not opaque).
gfx::Image renderWindow(Window& window, double scale = 1.0);
/// Draws one view (and its subviews) into a new image of its bounds' size at the scale, over
/// a transparent background; the view need not be in a window.
gfx::Image renderView(View& view, double scale = 1.0);

/// Synthesized input for a window, in the window's coordinates. Each goes through
/// Window::sendEvent. Drags carry the platform's deltas (y positive downwards) computed from
/// the previous pointer position.
class EventSynthesizer {
 public:
  /// Events for the window. When a key-down or a mouse-down makes the window go away (an
  /// entry window closing itself on Return), the events that follow are dropped.
  explicit EventSynthesizer(Window& window);
  void mouseDown(Point p, int clickCount = 1);
  void mouseDragged(Point p);
  /// A drag event with the deltas given (the location does not move).
  void mouseDraggedBy(double deltaX, double deltaY);
  void mouseUp(Point p);
  /// A click: down then up at p (clickCount 2 for the second click of a double-click).
  void click(Point p, int clickCount = 1);
  /// A double-click: a click with count 1, then one with count 2.
  void doubleClick(Point p);
  void scroll(Point p, double deltaX, double deltaY);
  /// A key-down and a key-up for each character (UTF-8 sequence) of the text.
  void typeText(const std::string& utf8);
  /// A key-down and a key-up of the key, producing no characters.
  void pressKey(Key key);

 private:
  void send(const Event& event);

  Window& window_;
  std::weak_ptr<Object> alive_;  // empty when the window is not held by a shared_ptr
  bool tracked_ = false;
  Point last_;
  int clickCount_ = 1;  // of the current press, carried by its drags and its mouse-up
};

}  // namespace ui
