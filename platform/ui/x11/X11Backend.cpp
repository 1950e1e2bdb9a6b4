/*
 * Connects the view layer to an X server: X events become view-layer events, and frames in y-up
 * points become pixel geometry counted from the top. One State per backend holds the connection,
 * the atoms, the scale, the list of peers and the memory of the last click, pointer position and
 * focus request. processPendingEvents drains the queue through State::handleEvent, which finds the
 * peer by its X window and calls either the peer or its Window, and then redraws. runUntil repeats
 * that and sleeps on the connection in between. Handlers may close windows or drop the last
 * reference to them, so windows are held during dispatch and peer lists are copied before they are
 * walked.
 */
#include "platform/ui/x11/X11Backend.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/log/SystemLog.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"
#include "platform/ui/x11/X11State.h"
#include "platform/ui/x11/X11WindowPeer.h"

namespace ui {

namespace x11 {

int runMenu(State& state, const MenuRequest& request);

// ---- error traps ----

ErrorTrap* ErrorTrap::innermost_ = nullptr;

// Traps form a stack through outer_, so they must be destroyed in the reverse order of their
// construction; each destructor puts back the handler and the innermost trap it found.
ErrorTrap::ErrorTrap(Display* display)
    : display_(display), outer_(innermost_), previousHandler_(nullptr) {
  // Errors of requests made before belong to whoever was trapping (or not) then.
  XSync(display_, False);
  previousHandler_ = XSetErrorHandler(&ErrorTrap::handler);
  innermost_ = this;
}

ErrorTrap::~ErrorTrap() {
  // X reports errors asynchronously. The round trip brings in those of the trapped requests while
  // this trap is still installed; otherwise they would reach the previous handler.
  XSync(display_, False);
  XSetErrorHandler(previousHandler_);
  innermost_ = outer_;
}

// The round trip delivers the errors of all requests made so far before error_ is read. Once set,
// error_ stays set for the life of the trap.
bool ErrorTrap::failed() {
  XSync(display_, False);
  return error_ != 0;
}

// Xlib has one error handler per process, so the trap is picked by display, from the innermost
// outwards. A later error on the same display overwrites the code of an earlier one.
int ErrorTrap::handler(Display* display, XErrorEvent* event) {
  for (ErrorTrap* trap = innermost_; trap; trap = trap->outer_) {
    if (trap->display_ == display) {
      trap->error_ = event->error_code;
      return 0;
    }
  }
  // Another connection of the process (a host's): its own handler decides.
  ErrorTrap* outermost = innermost_;
  while (outermost && outermost->outer_) outermost = outermost->outer_;
  // Only the outermost trap saved the handler from before any trapping. An inner trap saved this
  // very function, and calling that would recurse.
  auto* previous = outermost ? outermost->previousHandler_ : nullptr;
  return previous ? previous(display, event) : 0;
}

// ---- state ----

int State::screenWidthPixels() const { return XDisplayWidth(display, screen); }
int State::screenHeightPixels() const { return XDisplayHeight(display, screen); }

Peer* State::peerFor(XWindow window) const {
  auto it = byXWindow.find(window);
  return it == byXWindow.end() ? nullptr : it->second;
}

int State::pixelsFor(double points) const {
  // Zero, negative, infinite and NaN lengths all give 1, because X refuses a window without width
  // or height. The small subtraction absorbs floating-point noise: 100 points at scale 1.1
  // multiply to slightly more than 110 and must stay 110 pixels, not become 111. At scale 1.5, 101
  // points are 151.5 and round up to 152.
  if (!(points > 0.0) || !std::isfinite(points)) return 1;
  // As gfx::Image rounds, so that the window and its back buffer agree to the pixel.
  const double pixels = std::ceil(points * scale - 1e-6);
  return static_cast<int>(std::clamp(pixels, 1.0, 16384.0));
}

// The size comes first because y depends on the pixel height. On a screen 1000 pixels high at
// scale 2, a frame with y 100 and height 200 is 400 pixels high, and its top row is 1000 - 200 -
// 400 = 400.
PixelGeometry State::toPixels(const gfx::Rect& frame) const {
  PixelGeometry g;
  g.width = pixelsFor(frame.width());
  g.height = pixelsFor(frame.height());
  const auto clampToInt = [](double v) {
    return static_cast<int>(std::lround(std::clamp(v, -1.0e6, 1.0e6)));
  };
  g.x = clampToInt(frame.x() * scale);
  // X counts rows from the top of the screen; the view layer measures up from the bottom.
  g.y = screenHeightPixels() - clampToInt(frame.y() * scale) - g.height;
  return g;
}

// The inverse of toPixels: row 400 with height 400 on a 1000-pixel screen at scale 2 gives y (1000
// - 400 - 400) / 2 = 100. Sizes that were rounded up do not come back exactly: 101 points at scale
// 1.5 return as 152 / 1.5, about 101.33.
gfx::Rect State::toPoints(const PixelGeometry& g) const {
  return gfx::Rect(g.x / scale, (screenHeightPixels() - g.y - g.height) / scale, g.width / scale,
                   g.height / scale);
}

bool State::compositorRunning() const {
  // By convention a compositing manager owns this per-screen selection while it runs. The server
  // is asked on each call, so a compositor that starts or stops later is noticed.
  return XGetSelectionOwner(display, atoms.compositorSelection) != None;
}

// Stores the serial the next request will carry, so this must come just before that request.
// handleEvent compares it with the serial of a focus event by signed difference, which survives
// wraparound: with 120 stored, an event of serial 118 gives -2 and leaves key status alone, while
// 120 or later counts.
void State::noteFocusIntent() { focusRequestSerial = XNextRequest(display); }

void State::setInputFocus(XWindow window) {
  // An embedded window may be unviewable (its host's window is not mapped): the request
  // then fails, and must not end the host process.
  ErrorTrap errors(display);
  // Read after the trap is set up, whose XSync is itself a request; taken earlier, the serial
  // would not be that of XSetInputFocus.
  focusRequestSerial = XNextRequest(display);
  // CurrentTime: the keyboard goes where the user just clicked, or to a pop-up the program
  // just opened; an older event time could be refused after a window manager's change.
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  errors.failed();
}

namespace {

// Mod1 is taken as the alternate key and Mod4 as the command key. Other state bits, such as Caps
// Lock and the held buttons, are dropped.
unsigned modifiersFrom(unsigned state) {
  unsigned flags = 0;
  if (state & ShiftMask) flags |= shiftKeyMask;
  if (state & ControlMask) flags |= controlKeyMask;
  if (state & Mod1Mask) flags |= alternateKeyMask;
  if (state & Mod4Mask) flags |= commandKeyMask;
  return flags;
}

// Event locations are taken at the centre of the pixel, in the window's y-up points.
Point locationIn(const Peer& peer, double scale, int x, int y) {
  // In a peer 100 pixels high at scale 2, the top-left pixel (0, 0) gives the point (0.25, 49.75).
  return Point{(x + 0.5) / scale, (peer.pixelHeight() - y - 0.5) / scale};
}

// The caller holds the result while handlers run, since they may release the last other reference
// to the window. It is null for a window that no shared_ptr owns.
std::shared_ptr<Object> keepAlive(ui::Window& window) { return window.weak_from_this().lock(); }

constexpr unsigned long kDoubleClickMilliseconds = 400;
constexpr int kDoubleClickPixels = 4;

}  // namespace

// With input false, only exposure, mapping, geometry, close and focus events take effect; mouse
// and key events are dropped after the input method has seen them.
void State::handleEvent(XEvent& event, bool input) {
  // Input methods see every event first (compose sequences, pre-edit).
  if (XFilterEvent(&event, None)) return;
  // This event concerns the keyboard and not a window, so it has to be handled before the lookup
  // of the peer, which would discard it. Xlib then reloads its cached key tables.
  if (event.type == MappingNotify) {
    XRefreshKeyboardMapping(&event.xmapping);
    return;
  }
  Peer* peer = peerFor(event.xany.window);
  if (!peer) return;
  switch (event.type) {
    case Expose:
      peer->exposed();
      return;
    case MapNotify:
      // The event window is the one the report was sent to, the other the one it is about. They
      // differ when the report concerns a child window, which must not change this peer; the same
      // test guards the three cases below.
      if (event.xmap.window == event.xmap.event) peer->serverMapped(true);
      return;
    case UnmapNotify:
      if (event.xunmap.window == event.xunmap.event) peer->serverMapped(false);
      return;
    case DestroyNotify:
      if (event.xdestroywindow.window == event.xdestroywindow.event) peer->serverDestroyed();
      return;
    case ConfigureNotify:
      if (event.xconfigure.window == event.xconfigure.event) peer->serverGeometry(event.xconfigure);
      return;
    case ClientMessage: {
      const XClientMessageEvent& m = event.xclient;
      // The window manager's close button sends a message rather than destroying the window, so
      // the program closes it itself. Format 32 is what makes data.l the valid member of the
      // union.
      if (m.message_type == atoms.wmProtocols && m.format == 32 &&
          static_cast<Atom>(m.data.l[0]) == atoms.wmDeleteWindow) {
        ui::Window& window = peer->window();
        const auto keep = keepAlive(window);
        window.close();
      }
      return;
    }
    case FocusIn:
    case FocusOut: {
      const XFocusChangeEvent& f = event.xfocus;
      // A grab (our menus take the keyboard) moves no key status; nor does the keyboard
      // following the pointer over a window that never had the focus.
      if (f.mode == NotifyGrab || f.mode == NotifyUngrab) return;
      // NotifyInferior means that the focus moved between this window and one of its own child
      // windows, so key status stays as it is.
      if (f.detail == NotifyPointer || f.detail == NotifyPointerRoot ||
          f.detail == NotifyDetailNone || f.detail == NotifyInferior) {
        return;
      }
      // Done before the check of the serial, so that the input context follows the server's focus
      // even when the event is too old to change key status.
      if (XIC ic = peer->inputContext()) {
        if (event.type == FocusIn) {
          XSetICFocus(ic);
        } else {
          XUnsetICFocus(ic);
        }
      }
      // Sent before our latest focus request: the user's view of the keyboard has moved on.
      if (static_cast<long>(f.serial - focusRequestSerial) < 0) return;
      ui::Window& window = peer->window();
      const auto keep = keepAlive(window);
      if (event.type == FocusIn) {
        if (!window.isKeyWindow()) {
          // Marks the key change as coming from the server, and only while makeKeyWindow runs.
          focusFromServer = peer->xWindow();
          window.makeKeyWindow();
          focusFromServer = 0;
        }
      } else if (window.isKeyWindow()) {
        window.resignKeyWindow();
      }
      return;
    }
    default:
      break;
  }
  if (!input) return;

  switch (event.type) {
    case ButtonPress:
    case ButtonRelease: {
      const XButtonEvent& b = event.xbutton;
      ui::Window& window = peer->window();
      const auto keep = keepAlive(window);
      // Root minus window coordinates is the window's origin on the screen: a press at root (510,
      // 320) and window (10, 20) gives (500, 300).
      peer->noteRootOffset(b.x_root - b.x, b.y_root - b.y);
      const Point location = locationIn(*peer, scale, b.x, b.y);
      const unsigned modifiers = modifiersFrom(b.state);
      if (b.button == Button1) {
        if (event.type == ButtonPress) {
          // Server times are 32-bit milliseconds that wrap around. The mask keeps the difference
          // right where unsigned long has 64 bits: from 0xFFFFFF00 to 0x10 is 0x110, or 272 ms.
          const unsigned long elapsed = (b.time - lastPressTime) & 0xFFFFFFFFul;
          // Each press is compared with the one before it, not with the first of the series.
          // Presses at 0, 300 and 600 ms on one spot count 1, 2 and 3; another at 1100 ms comes
          // 500 ms later and starts again at 1.
          const bool again = lastPressWindow == b.window && clickCount > 0 &&
                             elapsed <= kDoubleClickMilliseconds &&
                             std::abs(b.x_root - lastPressRootX) <= kDoubleClickPixels &&
                             std::abs(b.y_root - lastPressRootY) <= kDoubleClickPixels;
          clickCount = again ? clickCount + 1 : 1;
          lastPressWindow = b.window;
          lastPressTime = b.time;
          lastPressRootX = b.x_root;
          lastPressRootY = b.y_root;
          // The next motion in this window measures its delta from the place of the press.
          pointerWindow = b.window;
          pointerX = b.x;
          pointerY = b.y;
          window.sendEvent(Event::mouseEvent(EventType::leftMouseDown, location, clickCount,
                                             &window, 0.0, 0.0, modifiers));
        } else {
          // A release can arrive before any press was recorded, when clickCount is still 0; it is
          // then reported as a single click.
          window.sendEvent(Event::mouseEvent(EventType::leftMouseUp, location,
                                             std::max(clickCount, 1), &window, 0.0, 0.0,
                                             modifiers));
        }
        return;
      }
      // A wheel notch sends a press and a release; counting both would scroll twice.
      if (event.type != ButtonPress) return;
      // Wheel notches come as presses of buttons 4 to 7 (up, down, left, right).
      double dx = 0.0, dy = 0.0;
      switch (b.button) {
        case 4:
          dy = X11Backend::kScrollDeltaPerNotch;
          break;
        case 5:
          dy = -X11Backend::kScrollDeltaPerNotch;
          break;
        case 6:
          dx = X11Backend::kScrollDeltaPerNotch;
          break;
        case 7:
          dx = -X11Backend::kScrollDeltaPerNotch;
          break;
        default:
          // Buttons 2 and 3 and those above 7 produce no event.
          return;
      }
      window.sendEvent(Event::scrollEvent(location, dx, dy, &window, modifiers));
      return;
    }
    case MotionNotify: {
      XMotionEvent m = event.xmotion;
      // Only the latest of a run of motions matters: the deltas add up the same.
      while (XEventsQueued(display, QueuedAlready) > 0) {
        XEvent next;
        XPeekEvent(display, &next);
        // The run ends at the first event of another kind, window or button state, which stays in
        // the queue. A release or press thus keeps its place after the motions that preceded it.
        if (next.type != MotionNotify || next.xmotion.window != m.window ||
            next.xmotion.state != m.state) {
          break;
        }
        XNextEvent(display, &next);
        m = next.xmotion;
      }
      ui::Window& window = peer->window();
      const auto keep = keepAlive(window);
      peer->noteRootOffset(m.x_root - m.x, m.y_root - m.y);
      double dx = 0.0, dy = 0.0;
      // The last position is in the coordinates of pointerWindow, so the first motion in a
      // different window has no usable delta and reports 0.
      if (pointerWindow == m.window) {
        // Drag deltas: right and DOWN are positive, as X counts.
        dx = (m.x - pointerX) / scale;
        dy = (m.y - pointerY) / scale;
      }
      // Updated even if no event is sent below, so that a window which starts accepting
      // mouse-moved events later does not get one large jump.
      pointerWindow = m.window;
      pointerX = m.x;
      pointerY = m.y;
      const Point location = locationIn(*peer, scale, m.x, m.y);
      const unsigned modifiers = modifiersFrom(m.state);
      if (m.state & Button1Mask) {
        window.sendEvent(Event::mouseEvent(EventType::leftMouseDragged, location,
                                           std::max(clickCount, 1), &window, dx, dy, modifiers));
      } else if (window.acceptsMouseMovedEvents()) {
        window.sendEvent(
            Event::mouseEvent(EventType::mouseMoved, location, 0, &window, dx, dy, modifiers));
      }
      return;
    }
    case KeyPress:
    case KeyRelease: {
      XKeyEvent& k = event.xkey;
      std::string text;
      KeySym keysym = NoSymbol;
      // Xutf8LookupString is defined for key presses only, so releases, and presses in a peer
      // without an input context, take the plain lookup below.
      if (event.type == KeyPress && peer->inputContext()) {
        char buffer[64];
        Status status = 0;
        int n =
            Xutf8LookupString(peer->inputContext(), &k, buffer, sizeof buffer, &keysym, &status);
        std::string longer;
        // On overflow n is the number of bytes needed and the buffer holds no usable text. A
        // composed text of 80 bytes, for instance, does not fit in 64 and is fetched by a second
        // call with a string of that size.
        if (status == XBufferOverflow && n > 0) {
          longer.resize(static_cast<std::size_t>(n));
          n = Xutf8LookupString(peer->inputContext(), &k, longer.data(), n, &keysym, &status);
          longer.resize(static_cast<std::size_t>(std::max(n, 0)));
        }
        if (status == XLookupChars || status == XLookupBoth) {
          text = longer.empty() ? std::string(buffer, static_cast<std::size_t>(std::max(n, 0)))
                                : longer;
        }
        // The lookup sets keysym only for these two statuses; with the others it must not be used.
        if (status != XLookupKeySym && status != XLookupBoth) keysym = NoSymbol;
      } else {
        char buffer[32];
        const int n = XLookupString(&k, buffer, sizeof buffer, &keysym, nullptr);
        text = utf8ForKeysym(keysym);
        // When the keysym has no text of its own, a single printable ASCII byte, 0x20 to 0x7E, is
        // taken from the lookup.
        if (text.empty() && n == 1 && buffer[0] >= 0x20 && buffer[0] < 0x7F) text = buffer[0];
      }
      // Pressing Shift or another modifier alone sends nothing; modifiers travel as flags on the
      // other events.
      if (keysym != NoSymbol && isModifierKeysym(keysym)) return;
      Key key = keyForKeysym(keysym);
      if (key != Key::none) {
        text.clear();  // as the view layer's keys carry them: no control characters
      } else {
        // Working byte by byte does not split UTF-8 characters, because the bytes of multibyte
        // sequences are 0x80 or above. The cast matters: with a signed char those bytes would be
        // negative and would be removed as control characters.
        text.erase(std::remove_if(text.begin(), text.end(),
                                  [](char c) {
                                    const auto u = static_cast<unsigned char>(c);
                                    return u < 0x20 || u == 0x7F;
                                  }),
                   text.end());
        if (text.empty()) return;
        key = Key::character;
      }
      ui::Window& window = peer->window();
      const auto keep = keepAlive(window);
      window.sendEvent(
          Event::keyEvent(event.type == KeyPress ? EventType::keyDown : EventType::keyUp, key, text,
                          &window, modifiersFrom(k.state)));
      return;
    }
    default:
      return;
  }
}

bool State::redrawWindows() {
  bool drew = false;
  // Drawing may make or close windows; each is looked up again before it is drawn.
  const std::vector<Peer*> snapshot = peers;
  for (Peer* peer : snapshot) {
    // A peer that has left the list may be destroyed, so its pointer is compared but not followed.
    // Peers added while drawing are not in the snapshot and wait for the next call.
    if (std::find(peers.begin(), peers.end(), peer) == peers.end()) continue;
    if (peer->redrawIfNeeded()) drew = true;
  }
  return drew;
}

}  // namespace x11

// ---- the backend ----

X11Backend::X11Backend(const char* displayName, double scaleFactor)
    : state_(std::make_unique<x11::State>()) {
  // The explicit checks throw before the connection is stored, since the destructor, which closes
  // it, does not run for a constructor that threw.
  if (!std::isfinite(scaleFactor) || scaleFactor < 0.5 || scaleFactor > 8.0) {
    throw std::invalid_argument("X11Backend: the scale factor must be from 0.5 to 8 (got " +
                                std::to_string(scaleFactor) + ")");
  }
  const bool named = displayName && *displayName;
  const char* env = std::getenv("DISPLAY");
  if (!named && (!env || !*env)) {
    throw X11Error("No X display to open: DISPLAY is not set.");
  }
  // Used for the error message only. XOpenDisplay reads DISPLAY itself when given null, which is
  // what a null or empty displayName leads to.
  const std::string name = named ? displayName : env;
  Display* display = XOpenDisplay(named ? displayName : nullptr);
  if (!display) throw X11Error("Cannot open the X display \"" + name + "\".");

  x11::State& s = *state_;
  s.display = display;
  s.screen = XDefaultScreen(display);
  s.root = XRootWindow(display, s.screen);
  s.scale = scaleFactor;

  // The selection name carries the screen number, "_NET_WM_CM_S0" for screen 0. The string must
  // live until the atoms are interned, because the array below points into it.
  const std::string compositor = "_NET_WM_CM_S" + std::to_string(s.screen);
  const char* names[] = {"ATOM",
                         "CARDINAL",
                         "WINDOW",
                         "STRING",
                         "UTF8_STRING",
                         "WM_NAME",
                         "WM_PROTOCOLS",
                         "WM_DELETE_WINDOW",
                         "WM_TRANSIENT_FOR",
                         "_NET_WM_NAME",
                         "_NET_WM_STATE",
                         "_NET_WM_STATE_ABOVE",
                         "_NET_WM_WINDOW_TYPE",
                         "_NET_WM_WINDOW_TYPE_NORMAL",
                         "_NET_WM_WINDOW_TYPE_DIALOG",
                         "_NET_WM_WINDOW_TYPE_UTILITY",
                         "_NET_WM_WINDOW_TYPE_POPUP_MENU",
                         compositor.c_str()};
  constexpr int count = static_cast<int>(sizeof names / sizeof names[0]);
  Atom atoms[count] = {};
  // One round trip for all of them.
  XInternAtoms(display, const_cast<char**>(names), count, False, atoms);
  x11::Atoms& a = s.atoms;
  // Runs parallel to the array of names, entry by entry. The assertion below catches a differing
  // count but not a differing order, so a new atom goes at the same position in both.
  Atom* slots[] = {&a.atom,
                   &a.cardinal,
                   &a.window,
                   &a.string,
                   &a.utf8String,
                   &a.wmName,
                   &a.wmProtocols,
                   &a.wmDeleteWindow,
                   &a.wmTransientFor,
                   &a.netWmName,
                   &a.netWmState,
                   &a.netWmStateAbove,
                   &a.netWmWindowType,
                   &a.netWmWindowTypeNormal,
                   &a.netWmWindowTypeDialog,
                   &a.netWmWindowTypeUtility,
                   &a.netWmWindowTypePopupMenu,
                   &a.compositorSelection};
  static_assert(sizeof slots / sizeof slots[0] == count);
  for (int i = 0; i < count; ++i) *slots[i] = atoms[i];

  int shapeEvent = 0, shapeError = 0;
  s.hasShape = XShapeQueryExtension(display, &shapeEvent, &shapeError) != 0;
  // The input method of the locale (no server unless the host asked for one): text in
  // UTF-8 from any keyboard layout, and compose sequences.
  if (XSupportsLocale()) s.inputMethod = XOpenIM(display, nullptr, nullptr, nullptr);
}

// The order matters: peers are detached while the connection is still open, then the input method
// is closed, and the display goes last. The peers belong to their windows, which may outlive the
// backend.
X11Backend::~X11Backend() {
  x11::State& s = *state_;
  const std::vector<x11::Peer*> peers = s.peers;
  for (x11::Peer* peer : peers) peer->detach();
  s.peers.clear();
  if (s.inputMethod) XCloseIM(s.inputMethod);
  XCloseDisplay(s.display);
}

// Null when the current backend is of another kind.
X11Backend* X11Backend::current() { return dynamic_cast<X11Backend*>(&backend()); }

std::unique_ptr<WindowPeer> X11Backend::createWindowPeer(Window& window) {
  return std::make_unique<x11::Peer>(*state_, window);
}

int X11Backend::runMenu(const MenuRequest& request) { return x11::runMenu(*state_, request); }

Rect X11Backend::mainScreenFrame() const {
  const x11::State& s = *state_;
  // 1920 by 1080 pixels at scale 2 make a frame of 960 by 540 points.
  return Rect(0.0, 0.0, s.screenWidthPixels() / s.scale, s.screenHeightPixels() / s.scale);
}

namespace {

// Null for a window without a peer, with a peer of another kind of backend, or with one that
// belongs to a different X11Backend. embedWindow turns that into an exception, xWindowOf into 0.
x11::Peer* peerOf(const x11::State& state, const Window& window) {
  auto* peer = dynamic_cast<x11::Peer*>(window.peer());
  return peer && peer->hasState(&state) ? peer : nullptr;
}

}  // namespace

void X11Backend::embedWindow(Window& window, unsigned long parentXWindow) {
  x11::Peer* peer = peerOf(*state_, window);
  if (!peer) {
    throw std::invalid_argument("X11Backend::embedWindow: the window was not made by this backend");
  }
  peer->embedIn(parentXWindow);
}

unsigned long X11Backend::xWindowOf(const Window& window) {
  x11::Peer* peer = peerOf(*state_, window);
  return peer ? peer->ensureCreated() : 0;
}

bool X11Backend::processPendingEvents() {
  x11::State& s = *state_;
  bool handled = false;
  while (XPending(s.display) > 0) {
    XEvent event;
    XNextEvent(s.display, &event);
    s.handleEvent(event, true);
    handled = true;
  }
  // Redrawing waits until the queue is empty, so a burst of events costs one pass over the
  // windows. The flush after it sends the drawing out, which might otherwise sit in Xlib's buffer
  // while the caller sleeps.
  if (s.redrawWindows()) handled = true;
  XFlush(s.display);
  return handled;
}

// Both functions may be empty. Without done, the loop ends only if waiting fails; without idle,
// there is no timer.
void X11Backend::runUntil(std::function<bool()> done, std::function<void()> idle,
                          double idleIntervalSeconds) {
  using Clock = std::chrono::steady_clock;
  // An interval that is infinite or NaN becomes one second; others are kept between a millisecond
  // and an hour.
  const double seconds =
      std::isfinite(idleIntervalSeconds) ? std::clamp(idleIntervalSeconds, 0.001, 3600.0) : 1.0;
  const auto interval =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  auto nextIdle = Clock::now() + interval;
  x11::State& s = *state_;
  for (;;) {
    processPendingEvents();
    if (done && done()) return;
    const auto now = Clock::now();
    if (idle && now >= nextIdle) {
      idle();
      // Counting from the due time keeps the average rate. With an interval of 100 ms, a call due
      // at 100 and made at 130 is followed by one at 200; made at 350, the next is at 450.
      nextIdle += interval;
      if (nextIdle <= now) nextIdle = now + interval;  // fell behind: no burst of calls
      continue;  // idle may have drawn, asked for display or read events
    }
    // Events that Xlib has already read no longer show on the socket, so poll would sleep although
    // there is work to do.
    if (XEventsQueued(s.display, QueuedAlready) > 0) continue;
    int timeoutMs = 250;  // `done` may watch something other than our events
    if (idle) {
      // Rounded up, since 0.4 ms left would otherwise become a timeout of 0 and spin until the
      // call is due. With 900 ms left, the wait is still cut to 250.
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(nextIdle - now).count();
      timeoutMs = static_cast<int>(std::clamp<long long>(wait, 0, timeoutMs));
    }
    pollfd fd{XConnectionNumber(s.display), POLLIN, 0};
    // A signal that interrupts the wait just starts another round; other failures end the loop,
    // which would otherwise spin.
    if (::poll(&fd, 1, timeoutMs) < 0 && errno != EINTR) {
      zelkor::systemLog("Zelkor UI: waiting for X events failed");
      return;
    }
  }
}

int X11Backend::connectionNumber() const { return XConnectionNumber(state_->display); }

Display* X11Backend::display() const { return state_->display; }

double X11Backend::scaleFactor() const { return state_->scale; }

void X11Backend::setScaleFactor(double scale) {
  if (!std::isfinite(scale) || scale < 0.5 || scale > 8.0) {
    throw std::invalid_argument("X11Backend: the scale factor must be from 0.5 to 8 (got " +
                                std::to_string(scale) + ")");
  }
  if (scale == state_->scale) return;
  // Stored before the peers are told, so that conversions they make through the state use the new
  // scale. A rejected value leaves the old scale in place.
  state_->scale = scale;
  const std::vector<x11::Peer*> peers = state_->peers;
  for (x11::Peer* peer : peers) peer->scaleChanged();
}

void X11Backend::setMenuObserver(std::function<void(const MenuTracking&)> observer) {
  state_->menuObserver = std::move(observer);
}

}  // namespace ui
