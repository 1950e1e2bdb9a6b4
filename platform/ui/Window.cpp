/*
 * Connects a tree of views to a native window through a peer object, which is told of each change
 * to frame, visibility, level, title, parent or dirty state. Input arrives in sendEvent, which
 * picks a view by hit test, by the press in progress or by keyboard focus, and calls its handler.
 * Handlers and delegates may close windows or move views, so state is stored before they are
 * called and local shared pointers hold the objects in use. Views report back through viewLeaving,
 * which ends focus and presses, and viewNeedsDisplay, which gathers a dirty region until
 * takeDirtyRegion collects it.
 */
#include "platform/ui/Window.h"

#include <algorithm>
#include <utility>

#include "platform/graphics/Context.h"
#include "platform/ui/Backend.h"
#include "platform/ui/View.h"

namespace ui {

namespace {

// Does not own the window, so ~Window clears it to keep it from dangling.
Window* gKeyWindow = nullptr;
// Events dispatched inside others (a menu's own loop, say) must not release what the outer
// event still works with, so only the outermost dispatch drains the deferred releases.
int gEventDepth = 0;

// The result is empty for a null object and for one that no shared_ptr owns. Callers hold it only
// for its lifetime and never test it.
std::shared_ptr<Object> keepAlive(Object* object) {
  return object ? object->weak_from_this().lock() : nullptr;
}

// Searches depth first, a view before its subviews and subviews from back to front. A hidden view
// rules out its whole subtree.
View* firstAcceptingView(View& root) {
  if (root.isHidden()) return nullptr;
  if (root.acceptsFirstResponder()) return &root;
  for (const auto& sub : root.subviews()) {
    if (View* v = firstAcceptingView(*sub)) return v;
  }
  return nullptr;
}

// Hidden subtrees are skipped because View::displayIn returns before clearing their flags.
// Counting them would report pending drawing that no display pass could finish.
bool anyNeedsDisplay(const View& root) {
  if (root.isHidden()) return false;
  if (root.needsDisplay()) return true;
  return std::any_of(root.subviews().begin(), root.subviews().end(),
                     [](const std::shared_ptr<View>& v) { return anyNeedsDisplay(*v); });
}

}  // namespace

Window::Window(const Rect& contentRect, unsigned styleMask, BackingStoreType /*backing*/,
               bool /*defer*/)
    : frame_(contentRect), styleMask_(styleMask) {
  // The content view starts at (0, 0) wherever the window lies: a contentRect at (100, 50) sized
  // 300 by 200 gives it the frame (0, 0, 300, 200).
  contentView_ = std::make_shared<View>(Rect(Point{}, contentRect.size));
  contentView_->setWindow(this);
  // Last, so that the backend finds the window complete (as far as this class goes).
  peer_ = backend().createWindowPeer(*this);
}

Window::~Window() {
  if (gKeyWindow == this) gKeyWindow = nullptr;
  // Children may be owned elsewhere and outlive this window, so their raw parent pointers are cut
  // before the list is dropped.
  for (auto& child : children_) {
    child->parent_ = nullptr;
    child->placeInParent_ = WindowOrderingMode::out;
    if (child->peer_) child->peer_->parentChanged();
  }
  children_.clear();
  if (contentView_) {
    // The content view may live on (another window may take it): it must not keep a text
    // field focused or point back here.
    mouseView_ = nullptr;
    if (View* responder = std::exchange(firstResponder_, nullptr)) {
      responder->resignFirstResponder();
    }
    // The member is emptied and the window pointer cleared before the views are told, so window()
    // already answers null in viewDidMoveToWindow. Passing null as the old window skips
    // viewLeaving, whose work was done just above.
    std::shared_ptr<View> content = std::move(contentView_);
    content->setWindow(nullptr);
    View::windowChanged(*content, nullptr, nullptr);
  }
}

// ---- content ----

void Window::setContentView(const std::shared_ptr<View>& view) {
  if (view == contentView_) return;
  const std::shared_ptr<View> incoming = view;  // the caller's reference may be ours to drop
  // The old content goes first, then the new view leaves its superview or its other window. A view
  // thus never has two places at once.
  detachContentView();
  if (!incoming) return;
  if (incoming->superview()) incoming->removeFromSuperview();
  if (Window* other = incoming->window_) other->detachContentView();
  contentView_ = incoming;
  incoming->setWindow(this);
  // Sized before windowChanged, so that views learning of the move already see the final geometry.
  incoming->setFrame(Rect(Point{}, frame_.size));
  View::windowChanged(*incoming, nullptr, this);
}

void Window::detachContentView() {
  if (!contentView_) return;
  std::shared_ptr<View> old = std::move(contentView_);
  contentView_.reset();
  // Runs while the view still points at this window, so a responder that resigns can still reach
  // it through window().
  viewLeaving(*old);
  old->setWindow(nullptr);
  View::windowChanged(*old, nullptr, nullptr);
  dirtyAll_ = true;
  if (peer_) peer_->needsDisplay();
}

void Window::viewLeaving(View& root) {
  if (mouseView_ && mouseView_->isDescendantOf(root)) {
    mouseView_ = nullptr;
    movingWindow_ = false;
  }
  if (firstResponder_ && firstResponder_->isDescendantOf(root)) {
    // Cleared before the call, so code run by the resignation finds no responder here and cannot
    // make the view resign twice.
    View* responder = std::exchange(firstResponder_, nullptr);
    responder->resignFirstResponder();
  }
}

void Window::setFrame(const Rect& frame) {
  const Rect old = frame_;
  if (frame == old) return;
  // Stored before anyone is told, so a nested call with the same frame returns at once.
  frame_ = frame;
  if (frame.size != old.size && contentView_) {
    contentView_->setFrame(Rect(Point{}, frame.size));
  }
  if (peer_) peer_->frameChanged();
  const double dx = frame.origin.x - old.origin.x;
  const double dy = frame.origin.y - old.origin.y;
  // Children keep their offset from this window. A move from (100, 100) to (130, 90) gives dx 30
  // and dy -10, taking a child at (150, 120) to (180, 110). Their own children follow through the
  // same call; a pure resize moves none.
  if (dx != 0.0 || dy != 0.0) {
    const std::vector<std::shared_ptr<Window>> children = children_;
    for (const auto& child : children) {
      const Point o = child->frame_.origin;
      child->setFrameOrigin(Point{o.x + dx, o.y + dy});
    }
  }
}

void Window::setFrameOrigin(Point origin) { setFrame(Rect(origin, frame_.size)); }

Point Window::convertBaseToScreen(Point p) const {
  return Point{frame_.origin.x + p.x, frame_.origin.y + p.y};
}

Point Window::convertScreenToBase(Point p) const {
  return Point{p.x - frame_.origin.x, p.y - frame_.origin.y};
}

// ---- appearance ----

void Window::setBackgroundColor(const Color& color) {
  if (color == background_) return;
  background_ = color;
  dirtyAll_ = true;
  if (peer_) peer_->needsDisplay();
}

void Window::setOpaque(bool opaque) {
  if (opaque == opaque_) return;
  opaque_ = opaque;
  dirtyAll_ = true;
  if (peer_) peer_->needsDisplay();
}

void Window::setLevel(WindowLevel level) {
  if (level == level_) return;
  level_ = level;
  if (peer_) peer_->levelChanged();
}

void Window::setTitle(std::string title) {
  if (title == title_) return;
  title_ = std::move(title);
  if (peer_) peer_->titleChanged();
}

// ---- ordering, key status ----

void Window::makeKeyAndOrderFront() {
  orderFront();
  makeKeyWindow();
}

void Window::orderFront() {
  visible_ = true;
  if (peer_) peer_->visibilityChanged();
  // Children that went out with this window come back with it.
  const std::vector<std::shared_ptr<Window>> children = children_;
  for (const auto& child : children) {
    if (child->hiddenWithParent_) {
      child->hiddenWithParent_ = false;
      child->orderFront();
    }
  }
}

void Window::orderOut() {
  const auto keep = keepAlive(this);
  // A child on its own over nothing would be a stray window on the screen.
  const std::vector<std::shared_ptr<Window>> children = children_;
  for (const auto& child : children) {
    // Checked again for each child, since hiding an earlier one can run delegate code that hides
    // or detaches the others.
    if (child->visible_ && child->parent_ == this) {
      child->orderOut();
      // Set after the call because the child's own orderOut clears this flag.
      child->hiddenWithParent_ = true;
    }
  }
  hiddenWithParent_ = false;
  if (visible_) {
    visible_ = false;
    if (peer_) peer_->visibilityChanged();
  }
  resignKeyWindow();
}

void Window::makeKeyWindow() {
  if (gKeyWindow == this || !canBecomeKeyWindow()) return;
  const auto keep = keepAlive(this);
  Window* const previous = gKeyWindow;
  // Switched before the notifications, so isKeyWindow already gives the new answer inside both
  // delegates.
  gKeyWindow = this;
  if (previous) {
    const auto keepPrevious = keepAlive(previous);
    if (previous->peer_) previous->peer_->keyStatusChanged();
    if (auto d = previous->delegate()) d->windowDidResignKey(*previous);
  }
  // The previous window's delegate may have made yet another window key.
  if (gKeyWindow != this) return;
  // A window that already has a first responder keeps it when it becomes key again.
  if (!firstResponder_ && contentView_) {
    if (View* v = firstAcceptingView(*contentView_)) makeFirstResponder(v);
  }
  if (peer_) peer_->keyStatusChanged();
  if (auto d = delegate()) d->windowDidBecomeKey(*this);
}

void Window::resignKeyWindow() {
  if (gKeyWindow != this) return;
  const auto keep = keepAlive(this);
  gKeyWindow = nullptr;
  if (peer_) peer_->keyStatusChanged();
  if (auto d = delegate()) d->windowDidResignKey(*this);
}

bool Window::isKeyWindow() const { return gKeyWindow == this; }

bool Window::canBecomeKeyWindow() const { return (styleMask_ & titledWindowMask) != 0; }

Window* Window::keyWindow() { return gKeyWindow; }

void Window::close() {
  const auto keep = keepAlive(this);
  orderOut();
  if (parent_) parent_->removeChildWindow(*this);
  // Does nothing if orderOut already took the key status; it matters when a delegate called
  // meanwhile made this window key again.
  resignKeyWindow();
  if (auto d = delegate()) d->windowWillClose(*this);
}

void Window::addChildWindow(const std::shared_ptr<Window>& child, WindowOrderingMode place) {
  if (!child || place == WindowOrderingMode::out) return;
  // A window cannot be its own ancestor.
  for (const Window* w = this; w; w = w->parent_) {
    if (w == child.get()) return;
  }
  if (child->parent_ == this) {
    if (child->placeInParent_ != place) {
      child->placeInParent_ = place;
      if (child->peer_) child->peer_->parentChanged();
    }
    return;
  }
  const std::shared_ptr<Window> keep = child;
  // Must come before the fields below are set, because removal resets the child's parent, place
  // and hidden flag.
  if (child->parent_) child->parent_->removeChildWindow(*child);
  children_.push_back(child);
  child->parent_ = this;
  child->placeInParent_ = place;
  child->hiddenWithParent_ = false;
  if (child->peer_) child->peer_->parentChanged();
}

void Window::removeChildWindow(const Window& child) {
  auto it = std::find_if(children_.begin(), children_.end(),
                         [&child](const std::shared_ptr<Window>& w) { return w.get() == &child; });
  if (it == children_.end()) return;
  // The list may hold the last reference; the child is told before it can go.
  const std::shared_ptr<Window> detached = *it;
  children_.erase(it);
  detached->parent_ = nullptr;
  detached->placeInParent_ = WindowOrderingMode::out;
  detached->hiddenWithParent_ = false;
  if (detached->peer_) detached->peer_->parentChanged();
}

// ---- events ----

namespace {

// Counts nested dispatches by scope, so every return path in sendEvent is covered. An event sent
// from within a handler takes the depth from 1 to 2 and back; the drain waits until it reaches 0.
struct EventScope {
  EventScope() { ++gEventDepth; }
  ~EventScope() {
    if (--gEventDepth == 0) drainDeferredReleases();
  }
  EventScope(const EventScope&) = delete;
  EventScope& operator=(const EventScope&) = delete;
};

}  // namespace

void Window::sendEvent(const Event& incoming) {
  // A handler may close and release this very window (a pop-up committing its entry); the
  // window lives until the event is finished.
  const auto keep = keepAlive(this);
  // Declared after the window's guard and so destroyed before it: the drain runs while the window
  // is still held.
  const EventScope scope;
  Event event = incoming;
  if (!event.window_) event.window_ = this;
  const Point location = event.locationInWindow();

  switch (event.type()) {
    case EventType::leftMouseDown: {
      if (ignoresMouse_) return;
      // A click in a window brings the keyboard to it, as on the desktop.
      if (!isKeyWindow()) makeKeyWindow();
      mouseView_ = nullptr;
      movingWindow_ = false;
      // The content view has no superview, so window coordinates are what its hitTest expects.
      View* hit = contentView_ ? contentView_->hitTest(location) : nullptr;
      if (!hit) return;
      const auto keepView = keepAlive(hit);
      mouseView_ = hit;
      if (hit->acceptsFirstResponder()) makeFirstResponder(hit);
      if (mouseView_ != hit) return;  // it left the window on taking the focus
      movingWindow_ = movableByBackground_ && hit->mouseDownCanMoveWindow();
      hit->mouseDown(event);
      return;
    }
    case EventType::leftMouseDragged: {
      if (movingWindow_) {
        // The deltas are the pointer's movement on the screen, y positive downwards.
        setFrameOrigin(Point{frame_.origin.x + event.deltaX(), frame_.origin.y - event.deltaY()});
      }
      // Drags go to the view that took the press, even when the pointer has left it.
      if (View* v = mouseView_) {
        const auto keepView = keepAlive(v);
        v->mouseDragged(event);
      }
      return;
    }
    case EventType::leftMouseUp: {
      // The press is over before the handler runs, so whatever mouseUp starts finds no view
      // holding the mouse.
      View* v = std::exchange(mouseView_, nullptr);
      movingWindow_ = false;
      if (v) {
        const auto keepView = keepAlive(v);
        v->mouseUp(event);
      }
      return;
    }
    case EventType::mouseMoved: {
      if (ignoresMouse_ || !acceptsMouseMoved_ || !contentView_) return;
      if (View* hit = contentView_->hitTest(location)) {
        const auto keepView = keepAlive(hit);
        hit->mouseMoved(event);
      }
      return;
    }
    case EventType::scrollWheel: {
      if (ignoresMouse_ || !contentView_) return;
      if (View* hit = contentView_->hitTest(location)) {
        const auto keepView = keepAlive(hit);
        hit->scrollWheel(event);
      }
      return;
    }
    case EventType::keyDown:
    case EventType::keyUp: {
      View* v = firstResponder_;
      if (!v) return;
      const auto keepView = keepAlive(v);
      if (event.type() == EventType::keyDown) {
        v->keyDown(event);
      } else {
        v->keyUp(event);
      }
      return;
    }
  }
}

// Null just drops the focus. A view refused by the first check leaves the current responder in
// place; one refused after the old responder resigned leaves the focus given up.
bool Window::makeFirstResponder(View* view) {
  if (view == firstResponder_) return true;
  if (view && (!view->acceptsFirstResponder() || view->window() != this)) return false;
  const auto keepView = keepAlive(view);
  if (View* old = std::exchange(firstResponder_, nullptr)) {
    const auto keepOld = keepAlive(old);
    old->resignFirstResponder();
  }
  // The old responder's resignation may have moved the new one out of the window.
  if (view && view->window() != this) return false;
  firstResponder_ = view;
  if (view) view->becomeFirstResponder();
  return true;
}

// ---- drawing ----

void Window::display(gfx::Context& context) {
  if (contentView_) {
    // Holds the tree in case drawing code replaces the content view.
    const std::shared_ptr<View> content = contentView_;
    content->displayIn(context);
  }
}

bool Window::viewsNeedDisplay() const { return contentView_ && anyNeedsDisplay(*contentView_); }

void Window::viewNeedsDisplay(View& view) {
  if (&view == contentView_.get()) {
    dirtyAll_ = true;
  } else {
    // Areas merge into one bounding rectangle, which may cover clean space between them. With (10,
    // 10, 20, 20) pending, adding (50, 0, 10, 15) gives (10, 0, 50, 30).
    const Rect r = view.convertRectToView(view.bounds(), nullptr);
    if (dirtyRect_.isEmpty()) {
      dirtyRect_ = r;
    } else if (!r.isEmpty()) {
      const double x0 = std::min(dirtyRect_.minX(), r.minX());
      const double y0 = std::min(dirtyRect_.minY(), r.minY());
      const double x1 = std::max(dirtyRect_.maxX(), r.maxX());
      const double y1 = std::max(dirtyRect_.maxY(), r.maxY());
      dirtyRect_ = Rect(x0, y0, x1 - x0, y1 - y0);
    }
  }
  if (peer_) peer_->needsDisplay();
}

// Hands over the region and resets it, so requests made afterwards count towards the next pass. A
// full redraw overrides the gathered rectangle.
Window::DirtyRegion Window::takeDirtyRegion() {
  const DirtyRegion region{dirtyAll_, dirtyAll_ ? Rect(Point{}, frame_.size) : dirtyRect_};
  dirtyAll_ = false;
  dirtyRect_ = Rect();
  return region;
}

}  // namespace ui
