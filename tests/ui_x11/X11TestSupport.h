// A fixture for tests against a real X server (Xvfb): the X11 backend installed, windows
// made through it, the pointer and keyboard driven through XTest, pixels read back.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "platform/graphics/Context.h"
#include "platform/ui/Event.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/x11/X11Backend.h"

// Xlib after everything else: its macros (None, Bool, Status ...) would reach into GoogleTest
// and the view layer. The tests take every X header from here.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>
// clang-format on

namespace zelkor_test {

using gfx::Point;
using gfx::Rect;

/// A view that fills itself with one colour and records what reaches it.
class RecordingView : public ui::View {
 public:
  RecordingView(const Rect& frame, double r, double g, double b)
      : ui::View(frame), r_(r), g_(g), b_(b) {}

  void setColor(double r, double g, double b) {
    r_ = r;
    g_ = g;
    b_ = b;
    setNeedsDisplay(true);
  }
  void drawRect(const Rect&) override {
    ++draws;
    if (gfx::Context* c = ui::GraphicsContext::currentContext()) {
      c->setRGBFillColor(r_, g_, b_, 1.0);
      c->fillRect(bounds());
    }
  }
  void mouseDown(const ui::Event& e) override { events.push_back(e); }
  void mouseDragged(const ui::Event& e) override { events.push_back(e); }
  void mouseUp(const ui::Event& e) override { events.push_back(e); }
  void mouseMoved(const ui::Event& e) override { events.push_back(e); }
  void scrollWheel(const ui::Event& e) override { events.push_back(e); }
  void keyDown(const ui::Event& e) override { events.push_back(e); }

  std::vector<ui::Event> ofType(ui::EventType type) const {
    std::vector<ui::Event> out;
    for (const auto& e : events) {
      if (e.type() == type) out.push_back(e);
    }
    return out;
  }

  std::vector<ui::Event> events;
  int draws = 0;

 private:
  double r_, g_, b_;
};

struct Rgb {
  int r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "rgb(" << c.r << ", " << c.g << ", " << c.b << ")";
}

class X11Test : public ::testing::Test {
 public:
  /// The backend's scale factor for the test (fixtures override).
  virtual double scale() const { return 1.0; }

  void SetUp() override {
    auto backend = std::make_unique<ui::X11Backend>(nullptr, scale());
    backend_ = backend.get();
    previous_ = ui::setBackend(std::move(backend));
    dpy_ = backend_->display();
    int event = 0, error = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(dpy_, &event, &error, &major, &minor))
        << "the X server has no XTest extension";
    // Nothing held over from an earlier test.
    XTestFakeButtonEvent(dpy_, 1, False, CurrentTime);
    XSync(dpy_, False);
  }

  void TearDown() override {
    windows_.clear();
    ui::setBackend(std::move(previous_));  // destroys our backend
  }

  std::shared_ptr<ui::Window> makeWindow(const Rect& frame,
                                         unsigned style = ui::titledWindowMask |
                                                          ui::closableWindowMask) {
    auto w = std::make_shared<ui::Window>(frame, style, ui::BackingStoreType::buffered, false);
    windows_.push_back(w);
    return w;
  }

  /// Pumps the backend until the predicate holds; false after a generous timeout (a guard
  /// against a hang only: a loaded machine may take long to deliver the X events).
  bool pumpUntil(const std::function<bool()>& done, double seconds = 300.0) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(seconds));
    for (;;) {
      backend_->processPendingEvents();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd fd{backend_->connectionNumber(), POLLIN, 0};
      ::poll(&fd, 1, 10);
    }
  }

  /// Pumps until the server has answered everything asked so far and nothing is left.
  void settle() {
    for (int i = 0; i < 3; ++i) {
      XSync(dpy_, False);
      backend_->processPendingEvents();
    }
  }

  bool isViewable(unsigned long xwindow) {
    XWindowAttributes a{};
    return xwindow && XGetWindowAttributes(dpy_, xwindow, &a) && a.map_state == IsViewable;
  }

  /// Whether the window is one of the root window's children still (asking the window
  /// itself would be an error once it is gone).
  bool isTopLevel(unsigned long xwindow) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy_, XDefaultRootWindow(dpy_), &root, &parent, &children, &count)) {
      return false;
    }
    const bool found = std::find(children, children + count, xwindow) != children + count;
    if (children) XFree(children);
    return found;
  }

  /// The pixel on the screen at (x, y) from the top-left corner, whichever window shows it.
  Rgb screenPixel(int x, int y) { return pixelOf(XDefaultRootWindow(dpy_), x, y); }

  /// Orders the window front and waits until it is on the screen and drawn.
  void show(ui::Window& window, bool key = true) {
    if (key) {
      window.makeKeyAndOrderFront();
    } else {
      window.orderFront();
    }
    const unsigned long x = backend_->xWindowOf(window);
    ASSERT_TRUE(pumpUntil([&] { return isViewable(x); })) << "the window never appeared";
    settle();
  }

  /// The top-left pixel of the window on the screen.
  std::pair<int, int> rootOrigin(const ui::Window& window) {
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(dpy_, backend_->xWindowOf(window), XDefaultRootWindow(dpy_), 0, 0, &x, &y,
                          &child);
    return {x, y};
  }

  /// The pixel at (x, y) from the window's top-left corner, as the server has it.
  Rgb pixel(const ui::Window& window, int x, int y) {
    return pixelOf(backend_->xWindowOf(window), x, y);
  }
  Rgb pixelOf(unsigned long xwindow, int x, int y) {
    XImage* image = XGetImage(dpy_, xwindow, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return Rgb{-1, -1, -1};
    const unsigned long p = XGetPixel(image, 0, 0);
    const auto channel = [p](unsigned long mask) {
      int shift = 0;
      while (mask && !(mask & 1ul)) {
        mask >>= 1;
        ++shift;
      }
      return static_cast<int>((p >> shift) & mask);
    };
    Rgb c{channel(image->red_mask), channel(image->green_mask), channel(image->blue_mask)};
    XDestroyImage(image);
    return c;
  }

  // ---- XTest ----
  void moveTo(int rootX, int rootY) {
    XTestFakeMotionEvent(dpy_, XDefaultScreen(dpy_), rootX, rootY, CurrentTime);
    XFlush(dpy_);
  }
  void moveInto(const ui::Window& window, int x, int y) {
    const auto [ox, oy] = rootOrigin(window);
    moveTo(ox + x, oy + y);
  }
  void button(unsigned b, bool down) {
    XTestFakeButtonEvent(dpy_, b, down ? True : False, CurrentTime);
    XFlush(dpy_);
  }
  void clickAt(const ui::Window& window, int x, int y) {
    moveInto(window, x, y);
    button(1, true);
    button(1, false);
  }
  /// Presses and releases the key that types keysym (with Shift if asked).
  void typeKeysym(KeySym keysym, bool shift = false) {
    const KeyCode code = XKeysymToKeycode(dpy_, keysym);
    ASSERT_NE(code, 0) << "no key types keysym " << keysym;
    const KeyCode shiftCode = XKeysymToKeycode(dpy_, XK_Shift_L);
    if (shift) XTestFakeKeyEvent(dpy_, shiftCode, True, CurrentTime);
    XTestFakeKeyEvent(dpy_, code, True, CurrentTime);
    XTestFakeKeyEvent(dpy_, code, False, CurrentTime);
    if (shift) XTestFakeKeyEvent(dpy_, shiftCode, False, CurrentTime);
    XFlush(dpy_);
  }

  ui::X11Backend* backend_ = nullptr;
  Display* dpy_ = nullptr;
  std::vector<std::shared_ptr<ui::Window>> windows_;

 private:
  std::unique_ptr<ui::Backend> previous_;
};

/// A borderless window that takes the keyboard, as the editor's pop-up entry window does.
class KeyablePanel : public ui::Window {
 public:
  using ui::Window::Window;
  bool canBecomeKeyWindow() const override { return true; }
};

/// Counts a window's key notifications.
class KeyDelegate : public ui::WindowDelegate {
 public:
  void windowDidBecomeKey(ui::Window&) override { ++became; }
  void windowDidResignKey(ui::Window&) override { ++resigned; }
  void windowWillClose(ui::Window&) override { ++closed; }
  int became = 0, resigned = 0, closed = 0;
};

}  // namespace zelkor_test
