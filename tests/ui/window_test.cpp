// Windows: event routing, key status, child windows, moving by the background, deferred
// releases, and the hooks the backend's peer is told through.
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include "platform/ui/Backend.h"
#include "platform/ui/Headless.h"
#include "platform/ui/Object.h"
#include "platform/ui/View.h"
#include "tests/ui/support.h"

namespace {

using ui::Event;
using ui::EventType;
using ui::Key;
using ui::Point;
using ui::Rect;
using ui_test::makeWindow;
using ui_test::RecordingDelegate;
using ui_test::RecordingView;

// Drives ui::Window with synthesized events, hand-made events and plain calls, and checks what
// views, delegates, child windows and the backend's peer are told, and in what order. This fixture
// puts two recording views side by side in one window; KeyWindow pairs two windows with a logging
// delegate each. The later tests are about lifetime: a window and the objects handed to
// ui::releaseAtEndOfEvent must last until the outermost event is done. The key window and the
// backend are shared by the whole program, so a test must not leave its own behind.
class EventRouting : public ::testing::Test {
 protected:
  void SetUp() override {
    window = makeWindow(Rect(100, 100, 200, 200), "main");
    left = std::make_shared<RecordingView>(Rect(0, 0, 100, 200), "left");
    right = std::make_shared<RecordingView>(Rect(100, 0, 100, 200), "right");
    window->contentView()->addSubview(left);
    window->contentView()->addSubview(right);
  }

  std::shared_ptr<ui::Window> window;
  std::shared_ptr<RecordingView> left;
  std::shared_ptr<RecordingView> right;
};

TEST_F(EventRouting, DragsAndUpGoToTheViewThatTookTheDownEvenOutsideIt) {
  ui::EventSynthesizer input(*window);
  // The press lands in the left view, x from 0 to 100, and binds the drags and the release to it
  // wherever the pointer goes.
  input.mouseDown(Point{50, 50});
  input.mouseDragged(Point{150, 50});   // over the right view
  input.mouseDragged(Point{500, -30});  // outside the window
  input.mouseUp(Point{150, 60});
  EXPECT_EQ(left->names(), (std::vector<std::string>{"down", "dragged", "dragged", "up"}));
  EXPECT_TRUE(right->received.empty());
  for (const auto& r : left->received) EXPECT_EQ(r.event.window(), window.get());
  EXPECT_EQ(left->received.back().event.locationInWindow(), (Point{150, 60}));

  // With no press in progress, a stray drag or mouse-up reaches nobody.
  input.mouseDragged(Point{50, 50});
  input.mouseUp(Point{50, 50});
  EXPECT_EQ(left->received.size(), 4u);
}

TEST_F(EventRouting, ScrollGoesUnderThePointerAndKeysToTheFirstResponder) {
  ui::EventSynthesizer input(*window);
  // Nothing has been clicked yet: scrolling needs no focus, only a view under the pointer.
  input.scroll(Point{150, 20}, 0.0, 3.0);
  ASSERT_EQ(right->names(), std::vector<std::string>{"scroll"});
  EXPECT_EQ(right->received[0].event.deltaY(), 3.0);

  input.typeText("a");  // no first responder: dropped
  // The one event is the scroll from above.
  EXPECT_EQ(left->received.size() + right->received.size(), 1u);

  left->acceptsFocus = true;
  input.click(Point{20, 20});
  ASSERT_EQ(window->firstResponder(), left.get());
  // Clicking a view that does not take the focus leaves it where it was.
  input.click(Point{150, 20});
  EXPECT_EQ(window->firstResponder(), left.get());

  // Text is cut into characters, not bytes, so these three bytes make two key presses.
  input.typeText("h\xC3\xA9");  // two characters, the second two bytes long
  input.pressKey(Key::returnKey);
  std::vector<std::string> keys;
  // The clicks left their "down" and "up" in the same list, so the key presses are picked out by
  // name.
  for (const auto& r : left->received) {
    if (r.name == "key") keys.push_back(r.event.characters());
  }
  // The return key comes with no characters, so a view has to recognise it by its key.
  EXPECT_EQ(keys, (std::vector<std::string>{"h", "\xC3\xA9", ""}));
  EXPECT_EQ(left->received.back().name, "keyUp");
  EXPECT_EQ(left->received.back().event.key(), Key::returnKey);
}

TEST_F(EventRouting, ClickCountsAndSynthesizedDeltas) {
  ui::EventSynthesizer input(*window);
  input.doubleClick(Point{10, 10});
  ASSERT_EQ(left->names(), (std::vector<std::string>{"down", "up", "down", "up"}));
  EXPECT_EQ(left->received[0].event.clickCount(), 1);
  // The second press counts 2, and its release carries the same count.
  EXPECT_EQ(left->received[2].event.clickCount(), 2);
  EXPECT_EQ(left->received[3].event.clickCount(), 2);

  left->received.clear();
  input.mouseDown(Point{10, 50});
  // Deltas count y downward although locations count it upward: from 50 to 40 gives 50 - 40 = +10,
  // and from 10 to 15 across gives +5.
  input.mouseDragged(Point{15, 40});  // right 5 and DOWN 10 in the y-up window
  input.mouseDragged(Point{12, 44});  // left 3, up 4
  // Sends the deltas untouched and without a move, so the location stays at the last drag's (12,
  // 44). A view that reads deltas must not work them out from locations.
  input.mouseDraggedBy(7.0, -2.0);    // as given, the pointer stays put
  ASSERT_EQ(left->received.size(), 4u);
  EXPECT_EQ(left->received[1].event.deltaX(), 5.0);
  EXPECT_EQ(left->received[1].event.deltaY(), 10.0);
  EXPECT_EQ(left->received[2].event.deltaX(), -3.0);
  EXPECT_EQ(left->received[2].event.deltaY(), -4.0);
  EXPECT_EQ(left->received[3].event.deltaX(), 7.0);
  EXPECT_EQ(left->received[3].event.deltaY(), -2.0);
  EXPECT_EQ(left->received[3].event.locationInWindow(), (Point{12, 44}));
}

TEST_F(EventRouting, EventsWithoutAWindowAreStampedWithTheirs) {
  // The event is made without a window; sendEvent fills in its own before passing it on, so a
  // handler can ask the event for its window.
  window->sendEvent(Event::mouseEvent(EventType::leftMouseDown, Point{5, 5}, 1));
  ASSERT_EQ(left->received.size(), 1u);
  EXPECT_EQ(left->received[0].event.window(), window.get());
}

TEST_F(EventRouting, MouseMovedOnlyWhenTheWindowAcceptsIt) {
  // Dropped, as a window does not pass on plain pointer moves until it is told to accept them.
  window->sendEvent(Event::mouseEvent(EventType::mouseMoved, Point{150, 5}, 0));
  EXPECT_TRUE(right->received.empty());
  window->setAcceptsMouseMovedEvents(true);
  window->sendEvent(Event::mouseEvent(EventType::mouseMoved, Point{150, 5}, 0));
  EXPECT_EQ(right->names(), std::vector<std::string>{"moved"});
  // This shuts out clicks as well: the list checked below is the one from before, with nothing
  // added.
  window->setIgnoresMouseEvents(true);
  ui::EventSynthesizer(*window).click(Point{150, 5});
  EXPECT_EQ(right->names(), std::vector<std::string>{"moved"});
}

TEST_F(EventRouting, PressOnABackgroundViewMovesAMovableWindow) {
  auto panel = std::make_shared<RecordingView>(Rect(0, 0, 200, 200));
  panel->movesWindow = true;
  // Added last and as large as the window, so it lies in front of the left and right views and
  // takes the presses.
  window->contentView()->addSubview(panel);
  auto child = makeWindow(Rect(150, 120, 20, 20), "child", ui::borderlessWindowMask);
  window->addChildWindow(child, ui::WindowOrderingMode::above);
  ui::EventSynthesizer input(*window);

  input.mouseDown(Point{10, 10});
  input.mouseDragged(Point{20, 5});  // right 10, down 5
  input.mouseUp(Point{20, 5});
  EXPECT_EQ(window->frame().origin, (Point{100, 100})) << "not movable by its background";

  // Both conditions are needed: the window must allow it and the pressed view must answer yes.
  // Before this line only the view did.
  window->setMovableByWindowBackground(true);
  input.mouseDown(Point{10, 10});
  // The window follows each drag: (100, 100) goes to (110, 95) and then, up 20, to (110, 115). The
  // child moves by the same (10, 15) in all, from (150, 120) to (160, 135).
  input.mouseDragged(Point{20, 5});
  input.mouseDragged(Point{20, 25});  // up 20
  input.mouseUp(Point{20, 25});
  EXPECT_EQ(window->frame(), Rect(110, 115, 200, 200));
  EXPECT_EQ(child->frame().origin, (Point{160, 135}));
  // Moving the window does not swallow the events; the panel sees the same calls in both rounds.
  EXPECT_EQ(panel->names(), (std::vector<std::string>{"down", "dragged", "up", "down", "dragged",
                                                      "dragged", "up"}));

  // The view is asked at the press; a view that does not answer yes does not move it.
  input.mouseDown(Point{10, 10});
  // Too late to stop this drag, since the answer was taken at the press: the window still goes 20
  // to the right, from 110 to 130.
  panel->movesWindow = false;
  input.mouseDragged(Point{30, 10});
  input.mouseUp(Point{30, 10});
  EXPECT_EQ(window->frame().origin, (Point{130, 115}));
  panel->removeFromSuperview();
  input.mouseDown(Point{10, 10});  // on the left view, which does not move windows
  input.mouseDragged(Point{30, 10});
  input.mouseUp(Point{30, 10});
  EXPECT_EQ(window->frame().origin, (Point{130, 115}));
}

// ---- key window ----

class KeyWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    a = makeWindow(Rect(0, 0, 100, 100), "A");
    b = makeWindow(Rect(0, 0, 100, 100), "B");
    a->setDelegate(delegateA);
    b->setDelegate(delegateB);
  }
  // The delegates come before the windows because members are destroyed in reverse order: they
  // outlive both windows, and their logs can be read after a window is gone.
  std::shared_ptr<RecordingDelegate> delegateA = std::make_shared<RecordingDelegate>();
  std::shared_ptr<RecordingDelegate> delegateB = std::make_shared<RecordingDelegate>();
  std::shared_ptr<ui::Window> a;
  std::shared_ptr<ui::Window> b;
};

TEST_F(KeyWindow, OneKeyWindowAndTheDelegatesAreTold) {
  a->makeKeyAndOrderFront();
  EXPECT_TRUE(a->isKeyWindow());
  EXPECT_TRUE(a->isVisible());
  EXPECT_EQ(ui::Window::keyWindow(), a.get());
  a->makeKeyWindow();  // already key: nothing more
  EXPECT_EQ(delegateA->log, std::vector<std::string>{"become:A"});

  // Taking the key status makes the old key window resign, so a is told without being called
  // itself.
  b->makeKeyWindow();
  EXPECT_FALSE(a->isKeyWindow());
  EXPECT_EQ(ui::Window::keyWindow(), b.get());
  EXPECT_EQ(delegateA->log, (std::vector<std::string>{"become:A", "resign:A"}));
  EXPECT_EQ(delegateB->log, std::vector<std::string>{"become:B"});

  // Resigning leaves no key window at all; the status does not go back to a.
  b->resignKeyWindow();
  EXPECT_EQ(ui::Window::keyWindow(), nullptr);
  EXPECT_EQ(delegateB->log, (std::vector<std::string>{"become:B", "resign:B"}));

  b->makeKeyWindow();
  // The fixture holds the last reference, so this destroys b. The shared key window pointer has to
  // be cleared then, or it would point to a dead window.
  b.reset();  // a key window that goes away is no longer the key window
  EXPECT_EQ(ui::Window::keyWindow(), nullptr);
}

TEST_F(KeyWindow, BorderlessWindowsCannotBecomeKeyUnlessTheySaySo) {
  class Focusable : public ui::Window {
   public:
    using Window::Window;
    // The override is what counts, not the style: this window is as borderless as the plain one.
    bool canBecomeKeyWindow() const override { return true; }
  };
  a->makeKeyWindow();
  auto plain = makeWindow(Rect(0, 0, 10, 10), "plain", ui::borderlessWindowMask);
  EXPECT_FALSE(plain->canBecomeKeyWindow());
  // The two halves are independent: the window comes to the front although it is refused the key
  // status.
  plain->makeKeyAndOrderFront();
  EXPECT_TRUE(plain->isVisible());
  EXPECT_TRUE(a->isKeyWindow()) << "the key window stays where it was";

  auto focusable = std::make_shared<Focusable>(Rect(0, 0, 10, 10), ui::borderlessWindowMask,
                                               ui::BackingStoreType::buffered, false);
  focusable->makeKeyWindow();
  EXPECT_TRUE(focusable->isKeyWindow());
  // A single resignation, caused by the focusable window; the plain one's attempt left no trace.
  EXPECT_EQ(delegateA->log, (std::vector<std::string>{"become:A", "resign:A"}));
}

TEST_F(KeyWindow, AClickMakesAWindowKeyAndBecomingKeyFocusesItsFirstField) {
  auto field = std::make_shared<RecordingView>(Rect(0, 0, 50, 50));
  field->acceptsFocus = true;
  // Comes first but does not accept the focus, so the search for a first responder has to pass
  // over it to reach the field.
  b->contentView()->addSubview(std::make_shared<ui::View>(Rect(0, 0, 10, 10)));
  b->contentView()->addSubview(field);
  a->makeKeyWindow();
  b->makeKeyWindow();
  EXPECT_EQ(b->firstResponder(), field.get());

  // There is no view here that takes the focus, so the press alone makes the window key.
  ui::EventSynthesizer(*a).click(Point{80, 80});
  EXPECT_TRUE(a->isKeyWindow());
  EXPECT_EQ(delegateB->log, (std::vector<std::string>{"become:B", "resign:B"}));
}

TEST_F(KeyWindow, CloseHidesDetachesResignsAndTellsTheDelegate) {
  a->addChildWindow(b, ui::WindowOrderingMode::above);
  b->makeKeyAndOrderFront();
  b->close();
  EXPECT_FALSE(b->isVisible());
  EXPECT_FALSE(b->isKeyWindow());
  EXPECT_EQ(b->parentWindow(), nullptr);
  EXPECT_TRUE(a->childWindows().empty());
  // The closing notice comes last: when the delegate hears it, the window has already resigned the
  // key status.
  EXPECT_EQ(delegateB->log, (std::vector<std::string>{"become:B", "resign:B", "close:B"}));
}

// ---- child windows ----

TEST(ChildWindows, MoveWithTheirParentUntilDetached) {
  auto parent = makeWindow(Rect(100, 100, 300, 300), "parent");
  auto above = makeWindow(Rect(150, 150, 50, 50), "above", ui::borderlessWindowMask);
  auto below = makeWindow(Rect(120, 110, 50, 50), "below", ui::borderlessWindowMask);
  // Far from its parent on purpose: children are moved by the parent's change, not placed relative
  // to it.
  auto grandchild = makeWindow(Rect(0, 0, 5, 5), "grandchild", ui::borderlessWindowMask);
  parent->addChildWindow(above, ui::WindowOrderingMode::above);
  parent->addChildWindow(below, ui::WindowOrderingMode::below);
  above->addChildWindow(grandchild, ui::WindowOrderingMode::above);
  EXPECT_EQ(above->parentWindow(), parent.get());
  EXPECT_EQ(above->orderingInParent(), ui::WindowOrderingMode::above);
  EXPECT_EQ(below->orderingInParent(), ui::WindowOrderingMode::below);
  ASSERT_EQ(parent->childWindows().size(), 2u);

  // The change is passed down the whole chain: above goes from (150, 150) to (160, 130), and
  // grandchild, attached to above, from (0, 0) to (10, -20).
  parent->setFrameOrigin(Point{110, 80});  // +10, -20
  EXPECT_EQ(above->frame(), Rect(160, 130, 50, 50));
  EXPECT_EQ(below->frame(), Rect(130, 90, 50, 50));
  EXPECT_EQ(grandchild->frame(), Rect(10, -20, 5, 5));
  // A resize in place moves nobody.
  parent->setFrame(Rect(110, 80, 400, 400));
  EXPECT_EQ(above->frame(), Rect(160, 130, 50, 50));
  // The content view follows the new size in full, with nothing taken off for the title bar.
  EXPECT_EQ(parent->contentView()->frame(), Rect(0, 0, 400, 400));

  parent->removeChildWindow(*below);
  EXPECT_EQ(below->parentWindow(), nullptr);
  EXPECT_EQ(below->orderingInParent(), ui::WindowOrderingMode::out);
  // A move of (-110, -80): above goes from (160, 130) to (50, 50), while below, now detached,
  // stays.
  parent->setFrameOrigin(Point{0, 0});
  EXPECT_EQ(below->frame(), Rect(130, 90, 50, 50));
  EXPECT_EQ(above->frame(), Rect(50, 50, 50, 50));

  // Attaching to another parent detaches from the first; an ancestor cannot become a child.
  auto other = makeWindow(Rect(0, 0, 10, 10), "other");
  other->addChildWindow(above, ui::WindowOrderingMode::above);
  EXPECT_TRUE(parent->childWindows().empty());
  EXPECT_EQ(above->parentWindow(), other.get());
  // The chain is other, above, grandchild; putting other under grandchild would close it into a
  // ring, and passing on a move would not end. The call changes nothing.
  grandchild->addChildWindow(other, ui::WindowOrderingMode::above);
  EXPECT_EQ(other->parentWindow(), nullptr);
  // Refusing a window as its own child must not detach it on the way: it keeps the parent it had.
  above->addChildWindow(above, ui::WindowOrderingMode::above);
  EXPECT_EQ(above->parentWindow(), other.get());
}

TEST(ChildWindows, GoOutAndComeBackWithTheirParent) {
  auto parent = makeWindow(Rect(0, 0, 100, 100), "parent");
  auto child = makeWindow(Rect(0, 0, 10, 10), "child", ui::borderlessWindowMask);
  auto hidden = makeWindow(Rect(0, 0, 10, 10), "hidden", ui::borderlessWindowMask);
  parent->addChildWindow(child, ui::WindowOrderingMode::above);
  parent->addChildWindow(hidden, ui::WindowOrderingMode::above);
  parent->orderFront();
  // Attaching a child does not show it, nor does showing the parent; this call is what sets it
  // apart from hidden.
  child->orderFront();
  // Takes the visible child along and remembers it, so that the next orderFront() can bring back
  // that child and not the other.
  parent->orderOut();
  EXPECT_FALSE(child->isVisible());
  parent->orderFront();
  EXPECT_TRUE(child->isVisible());
  EXPECT_FALSE(hidden->isVisible()) << "only what went out with the parent comes back";
}

TEST(ChildWindows, AParentThatGoesAwayLeavesItsChildrenWithoutAParent) {
  auto child = makeWindow(Rect(0, 0, 10, 10), "child", ui::borderlessWindowMask);
  {
    // The only reference, gone at the end of the block. The child lives on, so its pointer to the
    // parent has to be cleared by the parent's destruction.
    auto parent = makeWindow(Rect(0, 0, 100, 100), "parent");
    parent->addChildWindow(child, ui::WindowOrderingMode::above);
  }
  EXPECT_EQ(child->parentWindow(), nullptr);
}

// ---- deferred release ----

struct Tracked : ui::Object {};

// On a press, hands an object over for release, optionally runs a second event inside the first,
// then drops its window, noting after each step what is still alive.
class ReleasingView : public ui::View {
 public:
  using View::View;
  void mouseDown(const ui::Event&) override {
    auto object = std::make_shared<Tracked>();
    tracked = object;
    // The only strong reference is moved away, so from here on the object lives just as long as
    // the list of deferred releases holds it.
    ui::releaseAtEndOfEvent(std::move(object));
    aliveInHandler = !tracked.expired();
    if (nested) {
      // Sending an event to another window ends with a return from sendEvent while the outer
      // handler is still running. Only the outermost event may drain the list, or the object would
      // die here.
      nested->sendEvent(Event::mouseEvent(EventType::leftMouseDown, Point{1, 1}, 1));
      aliveAfterNestedEvent = !tracked.expired();
    }
    // The handler lets go of its own window, as a pop-up does when it commits.
    if (owner) {
      owner.reset();
      // A destroyed window clears this pointer in its views, so a value other than null shows that
      // sendEvent itself is keeping the window alive.
      windowKeptThroughTheEvent = window() != nullptr;
    }
  }
  std::weak_ptr<Tracked> tracked;
  bool aliveInHandler = false;
  bool aliveAfterNestedEvent = false;
  bool windowKeptThroughTheEvent = false;
  ui::Window* nested = nullptr;
  // While this is set, window and view own each other: the window through its content view, the
  // view through this pointer. The reset in mouseDown is what breaks the ring.
  std::shared_ptr<ui::Window> owner;
};

TEST(DeferredRelease, HappensAfterTheEventEvenWhenTheHandlerDropsItsWindow) {
  auto other = makeWindow(Rect(0, 0, 10, 10), "other");
  std::weak_ptr<ui::Window> watch;
  auto view = std::make_shared<ReleasingView>(Rect(0, 0, 50, 50));
  {
    auto window = makeWindow(Rect(0, 0, 50, 50), "w");
    window->contentView()->addSubview(view);
    view->nested = other.get();
    view->owner = window;
    watch = window;
  }
  // The shared pointer from lock() is gone by the end of this line, so the plain pointer adds
  // nothing to the window's lifetime.
  ui::Window* const window = watch.lock().get();  // only the view's reference keeps it
  ASSERT_NE(window, nullptr);
  // The window is destroyed before this returns, so the plain pointer must not be used below; the
  // weak pointer and the view are asked instead.
  window->sendEvent(Event::mouseEvent(EventType::leftMouseDown, Point{5, 5}, 1));
  EXPECT_TRUE(view->aliveInHandler);
  EXPECT_TRUE(view->aliveAfterNestedEvent) << "a nested event must not drain the outer one's";
  EXPECT_TRUE(view->windowKeptThroughTheEvent);
  EXPECT_TRUE(view->tracked.expired());
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(view->window(), nullptr);
}

TEST(DeferredRelease, DrainingByHandReleasesAndTakesWhatDestructorsHandOver) {
  struct Chained : ui::Object {
    std::shared_ptr<ui::Object> next;
    // Runs while the list is being drained and adds to it. The draining has to go on until nothing
    // is left, or the second object would stay behind.
    ~Chained() override { ui::releaseAtEndOfEvent(std::move(next)); }
  };
  auto first = std::make_shared<Chained>();
  auto second = std::make_shared<Tracked>();
  std::weak_ptr<Tracked> watch = second;
  first->next = std::move(second);
  ui::releaseAtEndOfEvent(std::move(first));
  // No event is in progress to do it. This one call must free first and then the object that its
  // destructor handed over.
  ui::drainDeferredReleases();
  EXPECT_TRUE(watch.expired());
}

// ---- the backend's peer ----

struct PeerLog {
  std::vector<std::string> calls;
};

// All peers write to one log without naming their window, so the calls of a window and its child
// end up in one sequence.
class RecordingPeer : public ui::WindowPeer {
 public:
  explicit RecordingPeer(PeerLog& log) : log_(log) {}
  void frameChanged() override { log_.calls.push_back("frame"); }
  void visibilityChanged() override { log_.calls.push_back("visibility"); }
  void keyStatusChanged() override { log_.calls.push_back("key"); }
  void levelChanged() override { log_.calls.push_back("level"); }
  void parentChanged() override { log_.calls.push_back("parent"); }
  void titleChanged() override { log_.calls.push_back("title"); }
  void needsDisplay() override { log_.calls.push_back("display"); }

 private:
  PeerLog& log_;
};

// Headless in everything except the peers it creates, which report to the shared log.
class RecordingBackend : public ui::HeadlessBackend {
 public:
  explicit RecordingBackend(PeerLog& log) : log_(log) {}
  std::unique_ptr<ui::WindowPeer> createWindowPeer(ui::Window&) override {
    return std::make_unique<RecordingPeer>(log_);
  }

 private:
  PeerLog& log_;
};

TEST(WindowPeer, IsToldOfEveryChange) {
  // Declared first, as the backend and the peers hold references to it and must be gone before it
  // is.
  PeerLog log;
  // Has to be in place before the windows are made, since the backend creates their peers. The old
  // one is kept to be put back.
  auto previous = ui::setBackend(std::make_unique<RecordingBackend>(log));
  {
    auto window = makeWindow(Rect(0, 0, 100, 100), "");
    auto child = makeWindow(Rect(0, 0, 10, 10), "", ui::borderlessWindowMask);
    // Drops whatever making the windows and setting their titles logged.
    log.calls.clear();
    window->setTitle("t");
    window->setFrameOrigin(Point{5, 5});
    window->setFrameOrigin(Point{5, 5});  // unchanged: not told
    window->setLevel(ui::WindowLevel::floating);
    // The window is shown first and made key second, and the peer hears of both in that order.
    window->makeKeyAndOrderFront();
    // Gives one "parent" entry, although two windows take part.
    window->addChildWindow(child, ui::WindowOrderingMode::above);
    EXPECT_EQ(log.calls,
              (std::vector<std::string>{"title", "frame", "level", "visibility", "key", "parent"}));
    auto view = std::make_shared<ui::View>(Rect(0, 0, 10, 10));
    window->contentView()->addSubview(view);
    // Adding the view may have asked for display already, so the log is cleared to see the next
    // request alone.
    log.calls.clear();
    view->setNeedsDisplay(true);
    EXPECT_EQ(log.calls, std::vector<std::string>{"display"});
    EXPECT_TRUE(window->viewsNeedDisplay());
    log.calls.clear();
    // The child was never shown, so hiding gives one "visibility" entry. The log is read after the
    // block to take in the windows' destruction as well.
    window->close();
  }
  // The closed window hides and resigns; going away, it tells its child it has no parent.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"visibility", "key", "parent"}));
  // Done only once the windows are gone, so that no peer outlives the backend that made it.
  ui::setBackend(std::move(previous));
  EXPECT_NE(ui::headlessBackend(), nullptr);
}

}  // namespace
