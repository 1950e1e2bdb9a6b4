#include "platform/ui/View.h"

#include <algorithm>

#include "platform/graphics/Context.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Window.h"

namespace ui {

View::View(const Rect& frame) : frame_(frame), bounds_(Point{}, frame.size) {}

View::~View() {
  // Subviews held elsewhere outlive this view; they must not point back at it.
  for (auto& sub : subviews_) sub->superview_ = nullptr;
}

// ---- geometry ----

void View::setFrame(const Rect& frame) {
  if (frame == frame_) return;
  frame_ = frame;
  bounds_.size = frame.size;
  // What lay under the old frame shows again, so the superview redraws too.
  if (superview_) superview_->setNeedsDisplay(true);
  setNeedsDisplay(true);
}

void View::setFrameOrigin(Point origin) { setFrame(Rect(origin, frame_.size)); }

void View::setBoundsOrigin(Point origin) {
  if (origin == bounds_.origin) return;
  bounds_.origin = origin;
  setNeedsDisplay(true);
}

// ---- the tree ----

void View::addSubview(const std::shared_ptr<View>& view) {
  if (!view || view.get() == this) return;
  // Adding an ancestor would make the tree a cycle.
  if (isDescendantOf(*view)) return;

  if (view->superview_ == this) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it != subviews_.end()) {
      std::rotate(it, it + 1, subviews_.end());
      setNeedsDisplay(true);
    }
    return;
  }

  // A content view leaves its window first (it keeps the window pointer itself; as a
  // subview it asks its superview). The view stays alive through `view`.
  if (Window* owner = view->window_) owner->setContentView(nullptr);
  Window* const from = view->window();
  if (view->superview_) {
    View* old = view->superview_;
    auto it = std::find(old->subviews_.begin(), old->subviews_.end(), view);
    if (it != old->subviews_.end()) old->subviews_.erase(it);
    view->superview_ = nullptr;
    old->setNeedsDisplay(true);
  }
  subviews_.push_back(view);
  view->superview_ = this;
  Window* const to = window();
  if (from != to) windowChanged(*view, from, to);
  view->setNeedsDisplay(true);
}

void View::removeFromSuperview() {
  View* old = superview_;
  if (!old) return;
  // The superview's list may hold the last reference.
  std::shared_ptr<View> keep;
  auto it = std::find_if(old->subviews_.begin(), old->subviews_.end(),
                         [this](const std::shared_ptr<View>& v) { return v.get() == this; });
  if (it != old->subviews_.end()) {
    keep = *it;
    old->subviews_.erase(it);
  }
  Window* const from = old->window();
  superview_ = nullptr;
  old->setNeedsDisplay(true);
  if (from) windowChanged(*this, from, nullptr);
}

Window* View::rootWindow() const {
  const View* v = this;
  while (v->superview_) v = v->superview_;
  return v->window_;
}

Window* View::window() const { return rootWindow(); }

void View::setWindow(Window* window) { window_ = window; }

void View::windowChanged(View& root, Window* from, Window* to) {
  if (from) from->viewLeaving(root);
  // Copies: a view may rearrange its subviews when it learns of the move.
  std::vector<std::shared_ptr<View>> pending(root.subviews_.rbegin(), root.subviews_.rend());
  root.viewDidMoveToWindow();
  while (!pending.empty()) {
    std::shared_ptr<View> v = std::move(pending.back());
    pending.pop_back();
    v->viewDidMoveToWindow();
    pending.insert(pending.end(), v->subviews_.rbegin(), v->subviews_.rend());
  }
  if (to) root.setNeedsDisplay(true);
}

void View::setHidden(bool hidden) {
  if (hidden == hidden_) return;
  hidden_ = hidden;
  if (hidden) {
    // A hidden view takes no events: it must not keep the mouse or the keyboard.
    if (Window* w = window()) w->viewLeaving(*this);
  }
  if (superview_) superview_->setNeedsDisplay(true);
  setNeedsDisplay(true);
}

bool View::isDescendantOf(const View& view) const {
  for (const View* v = this; v; v = v->superview_) {
    if (v == &view) return true;
  }
  return false;
}

// ---- coordinates ----

Point View::convertToBase(Point p) const {
  for (const View* v = this; v; v = v->superview_) {
    p.x += v->frame_.origin.x - v->bounds_.origin.x;
    p.y += v->frame_.origin.y - v->bounds_.origin.y;
  }
  return p;
}

Point View::convertFromBase(Point p) const {
  // Undo the chain from the root down: the same offsets, subtracted.
  for (const View* v = this; v; v = v->superview_) {
    p.x -= v->frame_.origin.x - v->bounds_.origin.x;
    p.y -= v->frame_.origin.y - v->bounds_.origin.y;
  }
  return p;
}

Point View::convertPointFromView(Point p, const View* view) const {
  const Point base = view ? view->convertToBase(p) : p;
  return convertFromBase(base);
}

Point View::convertPointToView(Point p, const View* view) const {
  const Point base = convertToBase(p);
  return view ? view->convertFromBase(base) : base;
}

Rect View::convertRectToView(const Rect& r, const View* view) const {
  return Rect(convertPointToView(r.origin, view), r.size);
}

Rect View::convertRectFromView(const Rect& r, const View* view) const {
  return Rect(convertPointFromView(r.origin, view), r.size);
}

View* View::hitTest(Point pointInSuperview) {
  if (hidden_ || !frame_.contains(pointInSuperview)) return nullptr;
  const Point local{pointInSuperview.x - frame_.origin.x + bounds_.origin.x,
                    pointInSuperview.y - frame_.origin.y + bounds_.origin.y};
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    if (View* hit = (*it)->hitTest(local)) return hit;
  }
  return this;
}

// ---- drawing ----

void View::setNeedsDisplay(bool flag) {
  needsDisplay_ = flag;
  if (!flag) return;
  if (Window* w = window()) w->viewNeedsDisplay(*this);
}

void View::drawRect(const Rect& /*dirtyRect*/) {}

void View::displayIn(gfx::Context& context) {
  if (hidden_) return;
  // Cleared first, so that a drawRect asking for another pass keeps the flag.
  needsDisplay_ = false;
  context.saveGState();
  context.translateCTM(frame_.origin.x - bounds_.origin.x, frame_.origin.y - bounds_.origin.y);
  context.clipToRect(bounds_);
  // Outside the part being redrawn: nothing of this view or its subviews would show.
  if (context.clipBoundingBox().isEmpty()) {
    context.restoreGState();
    return;
  }
  {
    GraphicsContext current(context);
    drawRect(bounds_);
    // A copy: drawing code must not be able to invalidate the iteration.
    const std::vector<std::shared_ptr<View>> subviews = subviews_;
    for (const auto& sub : subviews) sub->displayIn(context);
  }
  context.restoreGState();
}

// ---- events ----

void View::mouseDown(const Event& event) {
  if (superview_) superview_->mouseDown(event);
}
void View::mouseDragged(const Event& event) {
  if (superview_) superview_->mouseDragged(event);
}
void View::mouseUp(const Event& event) {
  if (superview_) superview_->mouseUp(event);
}
void View::mouseMoved(const Event& event) {
  if (superview_) superview_->mouseMoved(event);
}
void View::scrollWheel(const Event& event) {
  if (superview_) superview_->scrollWheel(event);
}
void View::keyDown(const Event& event) {
  if (superview_) superview_->keyDown(event);
}
void View::keyUp(const Event& event) {
  if (superview_) superview_->keyUp(event);
}

}  // namespace ui
