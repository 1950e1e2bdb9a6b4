// Views: rectangles of a window that draw themselves and take events.
//
// A view's frame is its rectangle in its superview's coordinates; its bounds are its own
// coordinate system (origin (0, 0) unless moved, the frame's size). Both are unflipped.
// Subviews draw after their superview, in order; a later subview is in front of an earlier
// one and gets the events where they overlap.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/ui/Event.h"
#include "platform/ui/Object.h"

namespace gfx {
class Context;
}

namespace ui {

using gfx::Point;
using gfx::Rect;
using gfx::Size;
class Window;

class View : public Object {
 public:
  explicit View(const Rect& frame);
  ~View() override;

  // ---- geometry ----
  Rect frame() const { return frame_; }
  Rect bounds() const { return bounds_; }
  /// Moves and resizes the view in its superview; the bounds keep their origin and take the
  /// new size.
  virtual void setFrame(const Rect& frame);
  void setFrameOrigin(Point origin);
  void setBoundsOrigin(Point origin);

  // ---- the tree ----
  View* superview() const { return superview_; }
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  /// Adds the view as the frontmost subview; a view that is already a subview of this one
  /// is brought to the front, a view elsewhere is removed from its old superview first.
  void addSubview(const std::shared_ptr<View>& view);
  /// Takes the view out of its superview; its window forgets it (the focus and a press in
  /// progress inside the subtree end).
  void removeFromSuperview();
  /// The window the view is in (through its superviews), or null.
  Window* window() const;
  bool isHidden() const { return hidden_; }
  /// A hidden view and its subviews neither draw nor take events (hiding gives up the focus).
  void setHidden(bool hidden);
  bool isDescendantOf(const View& view) const;

  // ---- coordinates ----
  /// Converts a point from the coordinates of `view` (null: the window's) into this view's.
  Point convertPointFromView(Point p, const View* view) const;
  /// Converts a point from this view's coordinates into those of `view` (null: the window's).
  Point convertPointToView(Point p, const View* view) const;
  Rect convertRectToView(const Rect& r, const View* view) const;
  /// Converts a rectangle from the coordinates of `view` (null: the window's) into this view's.
  Rect convertRectFromView(const Rect& r, const View* view) const;
  /// The frontmost visible view under p (p in the SUPERVIEW's coordinates), this view or one
  /// of its descendants, or null.
  virtual View* hitTest(Point pointInSuperview);

  // ---- drawing ----
  bool needsDisplay() const { return needsDisplay_; }
  /// Marks the whole view for redrawing (and tells its window's backend).
  void setNeedsDisplay(bool flag);
  /// Draws the view's content into the current graphics context, in bounds coordinates. The
  /// view layer has clipped to the bounds already.
  virtual void drawRect(const Rect& dirtyRect);
  /// Whether the view paints every pixel of its bounds opaquely.
  virtual bool isOpaque() const { return false; }
  /// Draws this view and its subviews into the context, whose user space is this view's
  /// superview's coordinates (the window's for a content view), and clears needs-display.
  void displayIn(gfx::Context& context);

  // ---- events ----
  // Each handler passes the event on to the superview unless a subclass takes it, so an
  // event that the view under the pointer ignores reaches the views that contain it.
  virtual void mouseDown(const Event& event);
  virtual void mouseDragged(const Event& event);
  virtual void mouseUp(const Event& event);
  virtual void mouseMoved(const Event& event);
  virtual void scrollWheel(const Event& event);
  virtual void keyDown(const Event& event);
  virtual void keyUp(const Event& event);
  /// Whether a press on this view may move a window that moves by its background. The
  /// layer's default is false.
  virtual bool mouseDownCanMoveWindow() const { return false; }
  /// Whether the view takes key events when clicked (text fields do).
  virtual bool acceptsFirstResponder() const { return false; }
  virtual void becomeFirstResponder() {}
  virtual void resignFirstResponder() {}

  /// Called once when the view's interface file has been loaded and its outlets connected.
  virtual void awakeFromNib() {}

  /// Called when the view moved into a window (or out of one, window null).
  virtual void viewDidMoveToWindow() {}

 private:
  friend class Window;
  void setWindow(Window* window);
  /// The window of the tree's root, whichever view of the tree asks.
  Window* rootWindow() const;
  Point convertToBase(Point p) const;
  Point convertFromBase(Point p) const;
  /// Tells the subtree that it moved from window `from` to window `to`.
  static void windowChanged(View& root, Window* from, Window* to);

  Rect frame_;
  Rect bounds_;
  View* superview_ = nullptr;
  Window* window_ = nullptr;  // set on a content view; others ask their superview
  std::vector<std::shared_ptr<View>> subviews_;
  bool hidden_ = false;
  bool needsDisplay_ = true;
};

}  // namespace ui
