// Pop-up menus: an override-redirect window over the pop-up button, holding the pointer and
// the keyboard until the user chooses or dismisses.
#include <cairo.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "platform/log/SystemLog.h"
#include "platform/ui/Window.h"
#include "platform/ui/x11/X11State.h"
#include "platform/ui/x11/X11WindowPeer.h"

namespace ui::x11 {

// Shows a pop-up menu and runs its own event loop until there is an answer: the index of the
// chosen item, or -1. The menu is first laid out, because the window's size and the hit testing
// both come from that geometry; then the window is mapped and the pointer and keyboard are
// grabbed. In the loop, events of the menu's window change the highlight or set the result, while
// those of other windows go to the shared state with input switched off. The loop ends when the
// result is no longer undecided, and the destructor gives back the grabs and the window.
int runMenu(State& state, const MenuRequest& request);

namespace {

// Layout, in points.
constexpr double kRowHeight = 20.0;
constexpr double kPadding = 4.0;     // above the first row and below the last
constexpr double kLeftInset = 22.0;  // room for the check mark of the selected item
constexpr double kRightInset = 16.0;
constexpr double kFontSize = 12.0;

// Differs from -1, which is already an answer (dismissed) and would end the loop.
constexpr int kUndecided = -3;
constexpr int kOutside = -2;    // itemAt: the point is off the menu
constexpr int kNoItem = -1;     // itemAt: on the menu, between or beside the rows
constexpr int kMovePixels = 4;  // the pointer moved from where the menu opened

class Menu {
 public:
  Menu(State& state, const MenuRequest& request) : s_(state), request_(request) {}
  ~Menu() { close(); }
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;

  int run();

 private:
  void layOut();
  bool open();
  void close();
  void draw();
  int itemAt(int x, int y) const;
  bool nextEvent(XEvent& event, int timeoutMs);
  void handle(XEvent& event);
  void setHighlight(int index);
  X11Backend::MenuTracking tracking(int pass) const;

  State& s_;
  // Held by reference, so the request must outlive the menu; it does, because the menu lives only
  // inside runMenu.
  const MenuRequest& request_;
  int count_ = 0;
  gfx::Font font_;
  Rect frame_;  // on the screen, in points
  PixelGeometry geometry_;
  XWindow window_ = 0;
  cairo_surface_t* surface_ = nullptr;
  bool pointerGrabbed_ = false;
  bool keyboardGrabbed_ = false;
  bool needsDraw_ = true;
  int highlighted_ = -1;
  int result_ = kUndecided;
  // The menu opened under a held button: the release of that press, in place, only ends
  // the press (a click leaves the menu open); after the pointer moved it chooses.
  bool openingPressHeld_ = false;
  // Never cleared again: coming back to the starting point does not turn a drag into a click.
  bool moved_ = false;
  bool pressedInMenu_ = false;
  int startRootX_ = 0, startRootY_ = 0;
};

void Menu::layOut() {
  count_ = static_cast<int>(request_.titles.size());
  font_ = gfx::Font{};
  font_.pointSize = kFontSize;
  double widest = 0.0;
  {
    // Text is measured on a throwaway image at the backend's scale, since the window does not
    // exist yet.
    gfx::Image scratch(1.0, 1.0, s_.scale);
    gfx::Context measure(scratch);
    for (const auto& title : request_.titles) {
      widest = std::max(widest, measure.measureText(title, font_).width);
    }
  }
  const Rect over = request_.frameOnScreen;
  // A frame 80 points wide with a widest title of 70.3 gives max(80, 71 + 22 + 16) = 109.
  const double width = std::max(over.width(), std::ceil(widest) + kLeftInset + kRightInset);
  const double height = count_ * kRowHeight + 2.0 * kPadding;
  double top = 0.0;
  const int selected = request_.selectedIndex;
  // Points grow upwards here. With item 2 selected and the frame's middle at 500, top is 500 + 4 +
  // 50 = 554, and the middle of row 2 lies 54 below it, back at 500.
  if (selected >= 0 && selected < count_) {
    // The selected item's row lies over the frame, its middle on the frame's middle.
    top = over.midY() + kPadding + (selected + 0.5) * kRowHeight;
  } else {
    top = over.minY();  // nothing selected: the menu hangs below the frame
  }
  double x = over.minX();
  double y = top - height;
  const double screenWidth = s_.screenWidthPixels() / s_.scale;
  const double screenHeight = s_.screenHeightPixels() / s_.scale;
  // The inner max keeps the upper bound from going below zero, which std::clamp does not allow; a
  // menu larger than the screen is put at 0. Near an edge the clamp wins over lining up the
  // selected row.
  x = std::clamp(x, 0.0, std::max(0.0, screenWidth - width));
  y = std::clamp(y, 0.0, std::max(0.0, screenHeight - height));
  frame_ = Rect(x, y, width, height);
  geometry_ = s_.toPixels(frame_);
}

// Takes pixels relative to the menu window, y down, and tests the pixel's centre. At scale 2, y =
// 47 gives 47.5 / 2 - 4 = 19.75, row 0, and y = 48 gives 20.25, row 1.
int Menu::itemAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= geometry_.width || y >= geometry_.height) return kOutside;
  const double fromTop = (y + 0.5) / s_.scale - kPadding;
  if (fromTop < 0.0) return kNoItem;
  const auto row = static_cast<int>(std::floor(fromTop / kRowHeight));
  return row < count_ ? row : kNoItem;
}

// Polls only when Xlib has nothing queued, since events it has already read no longer make the
// descriptor readable. The second XPending matters because poll may time out or wake without a
// complete event, and XNextEvent would then block.
bool Menu::nextEvent(XEvent& event, int timeoutMs) {
  if (XPending(s_.display) == 0) {
    pollfd fd{XConnectionNumber(s_.display), POLLIN, 0};
    ::poll(&fd, 1, timeoutMs);
    if (XPending(s_.display) == 0) return false;
  }
  XNextEvent(s_.display, &event);
  return true;
}

// On failure the window or a grab may be left behind; close(), run by the destructor, releases
// them.
bool Menu::open() {
  Display* dpy = s_.display;
  XSetWindowAttributes attributes{};
  // With no background the server does not paint the window before the first draw, which avoids a
  // flash.
  attributes.background_pixmap = None;
  attributes.border_pixel = 0;
  attributes.colormap = XDefaultColormap(dpy, s_.screen);
  // Keeps the window manager from placing or decorating the menu.
  attributes.override_redirect = True;
  attributes.save_under = True;
  // StructureNotifyMask brings the MapNotify awaited below, and later the unmap and destroy events
  // that end the menu.
  attributes.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask |
                          PointerMotionMask | KeyPressMask;
  window_ = XCreateWindow(
      dpy, s_.root, geometry_.x, geometry_.y, static_cast<unsigned>(geometry_.width),
      static_cast<unsigned>(geometry_.height), 0, XDefaultDepth(dpy, s_.screen), InputOutput,
      XDefaultVisual(dpy, s_.screen),
      CWBackPixmap | CWBorderPixel | CWColormap | CWOverrideRedirect | CWSaveUnder | CWEventMask,
      &attributes);
  Atom type = s_.atoms.netWmWindowTypePopupMenu;
  XChangeProperty(dpy, window_, s_.atoms.netWmWindowType, s_.atoms.atom, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&type), 1);
  if (request_.window) {
    if (auto* peer = dynamic_cast<Peer*>(request_.window->peer());
        peer && peer->hasState(&s_) && peer->xWindow()) {
      XSetTransientForHint(dpy, window_, peer->xWindow());
    }
  }
  surface_ = cairo_xlib_surface_create(dpy, window_, XDefaultVisual(dpy, s_.screen),
                                       geometry_.width, geometry_.height);
  XMapRaised(dpy, window_);

  // A window must be viewable before it can take the pointer.
  using Clock = std::chrono::steady_clock;
  // Bounds the wait, so a window that never gets mapped cannot hang the caller.
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  bool mapped = false;
  while (!mapped && Clock::now() < deadline) {
    XEvent event;
    if (!nextEvent(event, 50)) continue;
    if (event.xany.window == window_) {
      if (event.type == MapNotify) mapped = true;
      if (event.type == Expose) needsDraw_ = true;
    } else {
      s_.handleEvent(event, false);
    }
  }
  if (!mapped) {
    zelkor::systemLog("Zelkor UI: the menu window did not appear");
    return false;
  }
  // Another client may hold the pointer for a moment (a window manager finishing a move).
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (!pointerGrabbed_) {
      // With owner_events False, pointer events are reported relative to the menu window even when
      // the pointer is elsewhere. That is how itemAt comes to see points outside.
      pointerGrabbed_ =
          XGrabPointer(dpy, window_, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                       GrabModeAsync, GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
    }
    if (!keyboardGrabbed_) {
      keyboardGrabbed_ = XGrabKeyboard(dpy, window_, False, GrabModeAsync, GrabModeAsync,
                                       CurrentTime) == GrabSuccess;
    }
    if (pointerGrabbed_ && keyboardGrabbed_) break;
    ::poll(nullptr, 0, 10);
  }
  // Only the pointer is essential: without the keyboard grab the menu still opens and works with
  // the mouse.
  if (!pointerGrabbed_) {
    // Without the pointer a click outside could not dismiss the menu.
    zelkor::systemLog("Zelkor UI: cannot take the pointer for a menu");
    return false;
  }

  XWindow root = 0, child = 0;
  int rootX = 0, rootY = 0, x = 0, y = 0;
  unsigned mask = 0;
  // Asked after the grab, this tells whether button 1 is still held and gives the origin for the
  // movement test.
  XQueryPointer(dpy, window_, &root, &child, &rootX, &rootY, &x, &y, &mask);
  openingPressHeld_ = (mask & Button1Mask) != 0;
  startRootX_ = rootX;
  startRootY_ = rootY;
  const int under = itemAt(x, y);
  const int selected = request_.selectedIndex;
  // The row under the pointer wins over the selected item; with neither, nothing is highlighted.
  highlighted_ = under >= 0 ? under : (selected >= 0 && selected < count_ ? selected : -1);
  return true;
}

void Menu::close() {
  if (!window_) return;
  Display* dpy = s_.display;
  if (pointerGrabbed_) XUngrabPointer(dpy, CurrentTime);
  if (keyboardGrabbed_) XUngrabKeyboard(dpy, CurrentTime);
  pointerGrabbed_ = keyboardGrabbed_ = false;
  // The surface draws on the window, so it goes first.
  if (surface_) cairo_surface_destroy(surface_);
  surface_ = nullptr;
  XDestroyWindow(dpy, window_);
  window_ = 0;
  // Sends the ungrab requests now; left in Xlib's buffer, they would keep the pointer held.
  XFlush(dpy);
}

void Menu::draw() {
  needsDraw_ = false;
  // The whole menu is composed off screen and copied in one paint, so no half-drawn state shows.
  gfx::Image image(frame_.width(), frame_.height(), s_.scale);
  {
    gfx::Context c(image);
    const double w = frame_.width(), h = frame_.height();
    c.setRGBFillColor(0.97, 0.97, 0.97, 1.0);
    c.fillRect(Rect(0.0, 0.0, w, h));
    c.setRGBStrokeColor(0.55, 0.55, 0.55, 1.0);
    c.setLineWidth(1.0);
    c.strokeRect(Rect(0.5, 0.5, w - 1.0, h - 1.0));
    const gfx::Color black = gfx::Color::deviceRGB(0.0, 0.0, 0.0);
    const gfx::Color white = gfx::Color::deviceRGB(1.0, 1.0, 1.0);
    for (int i = 0; i < count_; ++i) {
      // The context's y axis points up. Three rows make h = 68, so row 0 starts at 68 - 4 - 20 =
      // 44.
      const Rect row(0.0, h - kPadding - (i + 1) * kRowHeight, w, kRowHeight);
      const bool lit = i == highlighted_;
      if (lit) {
        c.setRGBFillColor(0.20, 0.42, 0.85, 1.0);
        c.fillRect(row.insetBy(1.0, 0.0));
      }
      const gfx::Color& ink = lit ? white : black;
      const std::string& title = request_.titles[static_cast<std::size_t>(i)];
      // An empty title is measured as a space to get a line's height.
      const double textHeight = c.measureText(title.empty() ? " " : title, font_).height;
      // Text runs down from the rectangle's top edge: that edge centres the line.
      const double top = row.maxY() - std::max(0.0, (kRowHeight - textHeight) * 0.5);
      if (i == request_.selectedIndex) {
        c.drawText("\u2713", Rect(6.0, row.minY(), kLeftInset - 6.0, top - row.minY()), font_, ink,
                   gfx::TextAlignment::left);
      }
      c.drawText(title, Rect(kLeftInset, row.minY(), w - kLeftInset - 2.0, top - row.minY()), font_,
                 ink, gfx::TextAlignment::left);
    }
  }
  cairo_surface_t* source = image.cairoSurface();
  cairo_surface_flush(source);
  cairo_t* cr = cairo_create(surface_);
  double sx = 1.0, sy = 1.0;
  cairo_surface_get_device_scale(source, &sx, &sy);
  // Matches the image's own device scale, so one image pixel lands on one window pixel.
  cairo_scale(cr, sx, sy);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, source, 0.0, 0.0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface_);
}

void Menu::setHighlight(int index) {
  if (index == highlighted_) return;
  highlighted_ = index;
  needsDraw_ = true;
}

void Menu::handle(XEvent& event) {
  switch (event.type) {
    case Expose:
      needsDraw_ = true;
      return;
    case UnmapNotify:
    case DestroyNotify:
      result_ = -1;
      return;
    case MotionNotify: {
      const XMotionEvent& m = event.xmotion;
      // More than 4 pixels on either axis counts as movement; exactly 4 is still in place.
      if (std::abs(m.x_root - startRootX_) > kMovePixels ||
          std::abs(m.y_root - startRootY_) > kMovePixels) {
        moved_ = true;
      }
      const int at = itemAt(m.x, m.y);
      setHighlight(at >= 0 ? at : -1);
      return;
    }
    case ButtonPress: {
      const XButtonEvent& b = event.xbutton;
      if (b.button > Button3) return;  // the wheel
      const int at = itemAt(b.x, b.y);
      if (at == kOutside) {
        result_ = -1;
        return;
      }
      pressedInMenu_ = true;
      // Only a row or kNoItem gets here, and kNoItem is -1, which clears the highlight.
      setHighlight(at);
      return;
    }
    case ButtonRelease: {
      const XButtonEvent& b = event.xbutton;
      if (b.button != Button1) return;
      const int at = itemAt(b.x, b.y);
      // Swallows the release of the press that opened the menu. If the pointer had been dragged to
      // row 2 first, the same release would set the result to 2.
      if (openingPressHeld_ && !moved_ && !pressedInMenu_) {
        openingPressHeld_ = false;
        return;
      }
      openingPressHeld_ = false;
      // A release on the padding matches neither case, so the menu stays open.
      if (at >= 0) {
        result_ = at;
      } else if (at == kOutside) {
        result_ = -1;
      }
      return;
    }
    case KeyPress: {
      KeySym keysym = NoSymbol;
      char buffer[8];
      XLookupString(&event.xkey, buffer, sizeof buffer, &keysym, nullptr);
      switch (keysym) {
        case XK_Escape:
          result_ = -1;
          return;
        case XK_Up:
        case XK_KP_Up:
          // Wraps around: with three items, Up from row 0 or from no highlight goes to row 2.
          setHighlight(highlighted_ <= 0 ? count_ - 1 : highlighted_ - 1);
          return;
        case XK_Down:
        case XK_KP_Down:
          setHighlight(highlighted_ < 0 || highlighted_ >= count_ - 1 ? 0 : highlighted_ + 1);
          return;
        case XK_Return:
        case XK_KP_Enter:
        case XK_space:
          if (highlighted_ >= 0) result_ = highlighted_;
          return;
        default:
          return;
      }
    }
    default:
      return;
  }
}

X11Backend::MenuTracking Menu::tracking(int pass) const {
  X11Backend::MenuTracking t;
  t.xWindow = window_;
  t.frame = {geometry_.x, geometry_.y, geometry_.width, geometry_.height};
  for (int i = 0; i < count_; ++i) {
    // Both edges are rounded, not the height, so neighbouring rows share an edge. At scale 1.11
    // the edges 4, 27 and 49 give heights 23 and 22.
    const int top = static_cast<int>(std::lround((kPadding + i * kRowHeight) * s_.scale));
    const int bottom = static_cast<int>(std::lround((kPadding + (i + 1) * kRowHeight) * s_.scale));
    t.items.push_back({geometry_.x, geometry_.y + top, geometry_.width, bottom - top});
  }
  t.highlightedIndex = highlighted_;
  t.pass = pass;
  return t;
}

int Menu::run() {
  layOut();
  if (!open()) return -1;
  draw();
  XFlush(s_.display);
  int pass = 0;
  if (s_.menuObserver) s_.menuObserver(tracking(pass));
  while (result_ == kUndecided) {
    XEvent event;
    const int timeoutMs = s_.menuObserver ? 10 : 250;
    bool have = nextEvent(event, timeoutMs);
    // Drains the queue before redrawing, so a burst of motion costs one draw. Once there is a
    // result, the remaining events stay queued for the caller's loop.
    while (have) {
      if (event.xany.window == window_) {
        handle(event);
      } else {
        // Other windows go on drawing; their input waits (the pointer is ours anyway).
        s_.handleEvent(event, false);
      }
      if (result_ != kUndecided || XPending(s_.display) == 0) break;
      XNextEvent(s_.display, &event);
    }
    if (result_ != kUndecided) break;
    s_.redrawWindows();
    if (needsDraw_) draw();
    if (s_.menuObserver) s_.menuObserver(tracking(++pass));
    XFlush(s_.display);
  }
  return result_;
}

}  // namespace

int runMenu(State& state, const MenuRequest& request) {
  // Handlers and the observer run inside the menu's loop and could ask for another menu; that
  // request gets -1.
  if (request.titles.empty() || state.menuDepth > 0) return -1;
  // Restores the count even when an exception leaves the function. Declared before the menu, it is
  // destroyed after it, so the count drops only once the menu is closed.
  struct Depth {
    int& depth;
    explicit Depth(int& d) : depth(d) { ++depth; }
    ~Depth() { --depth; }
    Depth(const Depth&) = delete;
    Depth& operator=(const Depth&) = delete;
  } depth(state.menuDepth);
  Menu menu(state, request);
  return menu.run();
}

}  // namespace ui::x11
