// What the parts of the X11 backend share: the connection, its atoms, the windows by X id,
// the pointer and focus bookkeeping. Internal to the backend; includes Xlib.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/ui/Event.h"
#include "platform/ui/x11/X11Backend.h"

// Xlib comes after the view layer's headers, whose names its macros (None, Bool, Status ...)
// would otherwise reach into; every file of the backend takes it from here.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/shape.h>
#include <cairo-xlib.h>
// clang-format on

namespace ui::x11 {

using XWindow = ::Window;
class Peer;

struct Atoms {
  Atom atom = 0, cardinal = 0, window = 0, string = 0, utf8String = 0;
  Atom wmName = 0, wmProtocols = 0, wmDeleteWindow = 0, wmTransientFor = 0;
  Atom netWmName = 0, netWmState = 0, netWmStateAbove = 0;
  Atom netWmWindowType = 0, netWmWindowTypeNormal = 0, netWmWindowTypeDialog = 0;
  Atom netWmWindowTypeUtility = 0, netWmWindowTypePopupMenu = 0;
  Atom compositorSelection = 0;  // _NET_WM_CM_Sn of our screen
};

/// A window's place and size in root-window pixels (y down).
struct PixelGeometry {
  int x = 0, y = 0, width = 1, height = 1;
  friend bool operator==(const PixelGeometry&, const PixelGeometry&) = default;
};

/// Catches the X errors of the requests made while it lives (they are reported
/// asynchronously, so it waits for the server before it reads or restores). Errors of other
/// connections go to the handler that was installed before.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;
  /// Waits for the server and tells whether any request since the trap was set failed.
  bool failed();

 private:
  Display* display_;
  ErrorTrap* outer_;
  int (*previousHandler_)(Display*, XErrorEvent*);
  int error_ = 0;
  static int handler(Display* display, XErrorEvent* event);
  static ErrorTrap* innermost_;
};

struct State {
  Display* display = nullptr;
  int screen = 0;
  XWindow root = 0;
  double scale = 1.0;
  Atoms atoms;
  bool hasShape = false;
  XIM inputMethod = nullptr;

  std::vector<Peer*> peers;                      // every live peer, made or not
  std::unordered_map<XWindow, Peer*> byXWindow;  // peers that have an X window

  // Keyboard focus: focus events generated before our latest request are stale.
  unsigned long focusRequestSerial = 0;
  XWindow focusFromServer = 0;  // the window the server is giving the keyboard to

  // Click counting.
  XWindow lastPressWindow = 0;
  Time lastPressTime = 0;
  int lastPressRootX = 0, lastPressRootY = 0;
  int clickCount = 0;
  // The pointer's last place in the window that had it, for drag deltas.
  XWindow pointerWindow = 0;
  int pointerX = 0, pointerY = 0;

  std::function<void(const X11Backend::MenuTracking&)> menuObserver;
  int menuDepth = 0;

  int screenWidthPixels() const;
  int screenHeightPixels() const;
  Peer* peerFor(XWindow window) const;
  /// Pixels for a frame in unflipped screen points, and back.
  PixelGeometry toPixels(const gfx::Rect& frame) const;
  gfx::Rect toPoints(const PixelGeometry& geometry) const;
  int pixelsFor(double points) const;
  /// Whether a compositing manager runs on our screen (windows may then have alpha).
  bool compositorRunning() const;

  /// Records that the keyboard is meant to move now, so that focus events that the server
  /// sent before are not taken for the user's doing.
  void noteFocusIntent();
  /// Gives the keyboard focus to the window (which must be mapped).
  void setInputFocus(XWindow window);

  /// Handles one event for the windows of the view layer. With `input` false, pointer and
  /// key events are dropped (a menu holds the pointer).
  void handleEvent(XEvent& event, bool input);
  /// Draws the windows that need it, and copies the ones exposed; whether any was drawn.
  bool redrawWindows();
};

/// The Unicode text a key symbol stands for ("" for function and modifier keys), for when
/// no input method is at hand.
std::string utf8ForKeysym(KeySym keysym);
/// The view layer's code for the keys a text field acts on; Key::none for the others.
ui::Key keyForKeysym(KeySym keysym);
/// Shift, Control, Caps Lock and the like: keys that make no key event of their own.
bool isModifierKeysym(KeySym keysym);
/// Appends the code point to the UTF-8 string.
void appendUtf8(std::string& out, unsigned long codePoint);

}  // namespace ui::x11
