// Windows: a content view tree on a screen, child windows, key status, levels.
//
// Screen coordinates are unflipped: origin at the bottom-left of the screen, y up. A window's
// frame is its rectangle on the screen; its content view's frame is (0, 0, frame size).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/ui/Color.h"
#include "platform/ui/Event.h"
#include "platform/ui/Object.h"

namespace gfx {
class Context;
}

namespace ui {

using gfx::Point;
using gfx::Rect;
class View;
class Window;
class WindowPeer;

enum WindowStyleMask : unsigned {
  borderlessWindowMask = 0,
  titledWindowMask = 1u << 0,
  closableWindowMask = 1u << 1,
  miniaturizableWindowMask = 1u << 2,
  resizableWindowMask = 1u << 3,
};

enum class BackingStoreType { retained, nonretained, buffered };

/// Window levels, low to high: normal windows, floating panels, status windows.
enum class WindowLevel { normal = 0, floating = 3, status = 25 };

enum class WindowOrderingMode { below = -1, out = 0, above = 1 };

/// Receives a window's notifications. The window holds its delegate weakly.
class WindowDelegate {
 public:
  virtual ~WindowDelegate() = default;
  virtual void windowDidBecomeKey(Window&) {}
  virtual void windowDidResignKey(Window&) {}
  virtual void windowWillClose(Window&) {}
};

class Window : public Object {
 public:
  Window(const Rect& contentRect, unsigned styleMask, BackingStoreType backing, bool defer);
  ~Window() override;

  // ---- content ----
  const std::shared_ptr<View>& contentView() const { return contentView_; }
  /// Makes the view the content view, sized to the frame (null: none). The view leaves its
  /// superview or the window it was the content of; the old content view leaves this one.
  void setContentView(const std::shared_ptr<View>& view);
  Rect frame() const { return frame_; }
  /// Moves and resizes the window (the content view takes the new size); child windows move
  /// by the same offset as the origin.
  void setFrame(const Rect& frame);
  void setFrameOrigin(Point origin);
  unsigned styleMask() const { return styleMask_; }
  /// Converts a point in the window's coordinates to screen coordinates and back.
  Point convertBaseToScreen(Point p) const;
  Point convertScreenToBase(Point p) const;

  // ---- appearance ----
  /// The colour under the content view (drawn only while the window is opaque); the window
  /// is redrawn.
  void setBackgroundColor(const Color& color);
  const Color& backgroundColor() const { return background_; }
  void setOpaque(bool opaque);
  bool isOpaque() const { return opaque_; }
  void setHasShadow(bool shadow) { hasShadow_ = shadow; }
  bool hasShadow() const { return hasShadow_; }
  void setLevel(WindowLevel level);
  WindowLevel level() const { return level_; }
  void setTitle(std::string title);
  const std::string& title() const { return title_; }
  /// Whether a press on a view that answers mouseDownCanMoveWindow moves the window.
  void setMovableByWindowBackground(bool movable) { movableByBackground_ = movable; }
  bool isMovableByWindowBackground() const { return movableByBackground_; }

  // ---- ordering, key status ----
  void makeKeyAndOrderFront();
  /// Shows the window, and the child windows that were hidden along with it.
  void orderFront();
  /// Hides the window and its visible child windows (they stay attached and come back with
  /// it); the key window resigns.
  void orderOut();
  bool isVisible() const { return visible_; }
  /// Makes this the key window (the previous key window resigns, its delegate is told),
  /// unless it cannot become key. A window without a first responder gives the focus to its
  /// first view (in tree order) that accepts it.
  void makeKeyWindow();
  void resignKeyWindow();
  bool isKeyWindow() const;
  virtual bool canBecomeKeyWindow() const;
  static Window* keyWindow();
  /// Closes the window: hides it, detaches it from its parent, resigns key, tells the
  /// delegate (windowWillClose).
  void close();

  void setDelegate(const std::shared_ptr<WindowDelegate>& delegate) { delegate_ = delegate; }
  std::shared_ptr<WindowDelegate> delegate() const { return delegate_.lock(); }

  /// Attaches child so that it moves with this window and stays ordered above (or below) it.
  void addChildWindow(const std::shared_ptr<Window>& child, WindowOrderingMode place);
  void removeChildWindow(const Window& child);
  Window* parentWindow() const { return parent_; }
  /// Where this window is kept relative to its parent (above or below; out when it has none).
  WindowOrderingMode orderingInParent() const {
    return parent_ ? placeInParent_ : WindowOrderingMode::out;
  }
  const std::vector<std::shared_ptr<Window>>& childWindows() const { return children_; }

  void setAcceptsMouseMovedEvents(bool accepts) { acceptsMouseMoved_ = accepts; }
  bool acceptsMouseMovedEvents() const { return acceptsMouseMoved_; }
  void setIgnoresMouseEvents(bool ignores) { ignoresMouse_ = ignores; }
  bool ignoresMouseEvents() const { return ignoresMouse_; }

  // ---- events ----
  /// Dispatches an event to the view tree: a mouse-down goes to the frontmost view under the
  /// pointer (which becomes first responder if it accepts), drags and the mouse-up to the
  /// view that took the mouse-down, the scroll wheel to the view under the pointer, keys to
  /// the first responder. A mouse-down first makes the window key (if it can become key).
  /// The event's window is this one when it came without. The window stays alive until the
  /// event is handled, whatever the handlers release; the deferred releases are drained
  /// after the outermost event.
  void sendEvent(const Event& event);
  View* firstResponder() const { return firstResponder_; }
  /// Moves the keyboard focus (null: to no view): the old responder resigns, the new one
  /// becomes first responder. Refused (false) for a view that does not accept it or is not
  /// in this window.
  bool makeFirstResponder(View* view);

  // ---- drawing ----
  /// Draws the whole window (content view tree) into the context, whose user space is the
  /// window's coordinates.
  void display(gfx::Context& context);
  /// Whether any view of the window needs display.
  bool viewsNeedDisplay() const;
  /// Told by views that need display.
  void viewNeedsDisplay(View& view);
  /// What needs drawing since the last call, in window coordinates: the union of the bounds
  /// of the views that asked, or the whole window (`all`) after a change of the window itself
  /// or its content view. Backends redraw only that part of their back buffer.
  struct DirtyRegion {
    bool all = false;
    Rect rect;
  };
  DirtyRegion takeDirtyRegion();

  /// The backend's half of the window (created by the current backend).
  WindowPeer* peer() const { return peer_.get(); }

 private:
  friend class View;
  /// A subtree of the content view is leaving the window (or being hidden): the window drops
  /// every reference it keeps into it.
  void viewLeaving(View& root);
  void detachContentView();
  void orderOutKeepingChildren();

  Rect frame_;
  unsigned styleMask_;
  std::shared_ptr<View> contentView_;
  Color background_ = Color::colorWithDeviceWhite(0.9, 1.0);
  bool opaque_ = true;
  bool hasShadow_ = true;
  bool visible_ = false;
  bool movableByBackground_ = false;
  bool acceptsMouseMoved_ = false;
  bool ignoresMouse_ = false;
  WindowLevel level_ = WindowLevel::normal;
  std::string title_;
  std::weak_ptr<WindowDelegate> delegate_;
  Window* parent_ = nullptr;  // the parent holds its children, never the other way round
  WindowOrderingMode placeInParent_ = WindowOrderingMode::out;
  std::vector<std::shared_ptr<Window>> children_;
  // Both point into the content view's tree; viewLeaving clears them before a view leaves
  // it, so neither outlives its view.
  View* mouseView_ = nullptr;  // the view that took the current mouse-down
  View* firstResponder_ = nullptr;
  bool movingWindow_ = false;      // the current press drags the window by its background
  bool hiddenWithParent_ = false;  // ordered out with the parent, back when it comes back
  std::unique_ptr<WindowPeer> peer_;
  Rect dirtyRect_;
  bool dirtyAll_ = true;
};

}  // namespace ui
