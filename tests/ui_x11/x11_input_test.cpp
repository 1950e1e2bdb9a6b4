// Pointer, wheel and keyboard input from the X server to the views.

#include <string>

#include "platform/ui/TextField.h"
#include "tests/ui_x11/X11TestSupport.h"

namespace zelkor_test {
namespace {

/// A 200 x 100 window: a red view on the left half, a blue one on the right.
class InputTest : public X11Test {
 protected:
  void SetUp() override {
    X11Test::SetUp();
    // An ASSERT in the base SetUp returns only from that function. Without this check the code
    // below would go on with a fixture that is not ready.
    if (HasFatalFailure()) return;
    window = makeWindow(Rect(200, 300, 200, 100));
    left = std::make_shared<RecordingView>(Rect(0, 0, 100, 100), 1, 0, 0);
    right = std::make_shared<RecordingView>(Rect(100, 0, 100, 100), 0, 0, 1);
    window->contentView()->addSubview(left);
    window->contentView()->addSubview(right);
    show(*window);
  }

  // The release is the last event of a click or drag, so once the view has it, the events before
  // it have been handled. The count covers everything since the view's events were last cleared.
  bool upsReached(const RecordingView& view, std::size_t count) {
    return pumpUntil([&] { return view.ofType(ui::EventType::leftMouseUp).size() >= count; });
  }

  // This reference outlasts TearDown, which clears windows_, so the window is destroyed with the
  // fixture, after the backend.
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<RecordingView> left, right;
};

TEST_F(InputTest, AClickReachesTheViewUnderThePointerAtItsPlace) {
  clickAt(*window, 150, 30);
  ASSERT_TRUE(upsReached(*right, 1));
  const auto downs = right->ofType(ui::EventType::leftMouseDown);
  ASSERT_EQ(downs.size(), 1u);
  // The centre of pixel (150, 30) in the window's y-up points.
  EXPECT_EQ(downs[0].locationInWindow(), (Point{150.5, 100 - 30 - 0.5}));
  EXPECT_EQ(downs[0].clickCount(), 1);
  EXPECT_EQ(downs[0].window(), window.get());
  EXPECT_EQ(right->ofType(ui::EventType::leftMouseUp)[0].locationInWindow(), (Point{150.5, 69.5}));
  EXPECT_TRUE(left->events.empty());
}

TEST_F(InputTest, QuickClicksInPlaceCountUpAndAClickElsewhereStartsAgain) {
  // The clicks are sent without waiting in between, so they follow each other quickly. The fourth
  // is off by (2, 3) pixels and still counts as 4; the fifth is 28 pixels further right and starts
  // again at 1.
  for (int i = 0; i < 3; ++i) clickAt(*window, 30, 50);
  clickAt(*window, 32, 53);  // within 4 pixels: still the same series
  clickAt(*window, 60, 50);  // far away: a new series
  ASSERT_TRUE(upsReached(*left, 5));
  std::vector<int> downCounts, upCounts;
  for (const auto& e : left->ofType(ui::EventType::leftMouseDown))
    downCounts.push_back(e.clickCount());
  for (const auto& e : left->ofType(ui::EventType::leftMouseUp)) upCounts.push_back(e.clickCount());
  EXPECT_EQ(downCounts, (std::vector<int>{1, 2, 3, 4, 1}));
  EXPECT_EQ(upCounts, downCounts) << "a release carries its press's count";
}

TEST_F(InputTest, DragsCarryDeltasDownPositiveAndEndAtThePressedView) {
  moveInto(*window, 50, 50);
  button(1, true);
  moveInto(*window, 60, 44);    // 10 right, 6 up
  moveInto(*window, 150, 80);   // over the right view: 90 right, 36 down
  moveInto(*window, 250, 120);  // off the window
  button(1, false);
  ASSERT_TRUE(upsReached(*left, 1));

  // Motion events can be merged, so only the sums are fixed: 10 + 90 + 100 = 200 across and -6 +
  // 36 + 40 = 70 down. The last place is outside the window, hence x beyond 200 and a negative y.
  double dx = 0, dy = 0;
  const auto drags = left->ofType(ui::EventType::leftMouseDragged);
  ASSERT_FALSE(drags.empty());
  for (const auto& e : drags) {
    dx += e.deltaX();
    dy += e.deltaY();
  }
  EXPECT_DOUBLE_EQ(dx, 200.0);
  EXPECT_DOUBLE_EQ(dy, 70.0);
  EXPECT_EQ(drags.back().locationInWindow(), (Point{250.5, 100 - 120 - 0.5}));
  EXPECT_EQ(left->ofType(ui::EventType::leftMouseUp)[0].locationInWindow(), (Point{250.5, -20.5}));
  EXPECT_TRUE(right->events.empty()) << "the press's view keeps the pointer until release";
}

TEST_F(InputTest, DragDeltasHaveTheSignsOfEachDirection) {
  struct Case {
    int toX, toY;
    double deltaX, deltaY;
  };
  // Deltas count down as positive although locations count up: a drag from row 50 to row 30 goes
  // up and gives -20.
  for (const Case c :
       {Case{70, 50, 20, 0}, Case{30, 50, -20, 0}, Case{50, 30, 0, -20}, Case{50, 70, 0, 20}}) {
    SCOPED_TRACE(testing::Message() << c.toX << ", " << c.toY);
    // Cleared so that upsReached waits for this case's release and the sums hold this drag alone.
    left->events.clear();
    moveInto(*window, 50, 50);
    button(1, true);
    moveInto(*window, c.toX, c.toY);
    button(1, false);
    ASSERT_TRUE(upsReached(*left, 1));
    double dx = 0, dy = 0;
    for (const auto& e : left->ofType(ui::EventType::leftMouseDragged)) {
      dx += e.deltaX();
      dy += e.deltaY();
    }
    EXPECT_DOUBLE_EQ(dx, c.deltaX);
    EXPECT_DOUBLE_EQ(dy, c.deltaY);
  }
}

TEST_F(InputTest, MovesWithoutAButtonReachOnlyAWindowThatAsksForThem) {
  for (const bool accepts : {false, true}) {
    SCOPED_TRACE(accepts);
    window->setAcceptsMouseMovedEvents(accepts);
    left->events.clear();
    right->events.clear();
    moveInto(*window, 20, 20);
    moveInto(*window, 40, 30);
    if (accepts) {
      // Runs of motion may arrive as one event: the last place is what counts.
      ASSERT_TRUE(pumpUntil([&] {
        const auto moves = left->ofType(ui::EventType::mouseMoved);
        return !moves.empty() && moves.back().locationInWindow() == Point{40.5, 69.5};
      }));
      EXPECT_TRUE(left->ofType(ui::EventType::leftMouseDragged).empty());
      continue;
    }
    clickAt(*window, 150, 50);  // a marker: everything before it has been handled
    // X delivers events in order, so with the marker's release the earlier moves are through. The
    // click's own move into the right view had no button down either, so that view is checked as
    // well.
    ASSERT_TRUE(upsReached(*right, 1));
    EXPECT_TRUE(left->ofType(ui::EventType::mouseMoved).empty());
    EXPECT_TRUE(right->ofType(ui::EventType::mouseMoved).empty());
  }
}

TEST_F(InputTest, WheelNotchesScrollTheViewUnderThePointer) {
  struct Case {
    unsigned button;
    double deltaX, deltaY;
  };
  // Up and left are positive; one notch is one unit.
  for (const Case c : {Case{4, 0, 1}, Case{5, 0, -1}, Case{6, 1, 0}, Case{7, -1, 0}}) {
    SCOPED_TRACE(c.button);
    right->events.clear();
    moveInto(*window, 120, 10);
    button(c.button, true);
    button(c.button, false);
    ASSERT_TRUE(pumpUntil([&] { return !right->ofType(ui::EventType::scrollWheel).empty(); }));
    // Lets the release arrive before the events are counted; otherwise a second scroll event could
    // come in after the check.
    settle();
    const auto scrolls = right->ofType(ui::EventType::scrollWheel);
    ASSERT_EQ(scrolls.size(), 1u) << "a notch is one press; its release scrolls nothing";
    EXPECT_EQ(scrolls[0].deltaX(), c.deltaX);
    EXPECT_EQ(scrolls[0].deltaY(), c.deltaY);
    EXPECT_EQ(scrolls[0].locationInWindow(), (Point{120.5, 89.5}));
    EXPECT_TRUE(right->ofType(ui::EventType::leftMouseDown).empty());
  }
  EXPECT_TRUE(left->events.empty());
}

class EditTarget : public ui::Object {
 public:
  void edited(ui::Object&) { ++count; }
  int count = 0;
};

/// Finds a key code that types nothing, maps it to the two key symbols for the test, and
/// puts it back afterwards.
class SpareKey {
 public:
  // The map holds perCode symbols per key code in a row: with lowest code 8 and 7 symbols each,
  // code 10 has entries 14 to 20. The search runs down from the highest code to the first whose
  // entries are all NoSymbol. If there is none, code_ stays 0, which is no key code, as X starts
  // at 8.
  explicit SpareKey(Display* dpy) : dpy_(dpy) {
    int minCode = 0, maxCode = 0;
    XDisplayKeycodes(dpy_, &minCode, &maxCode);
    int perCode = 0;
    KeySym* map =
        XGetKeyboardMapping(dpy_, static_cast<KeyCode>(minCode), maxCode - minCode + 1, &perCode);
    for (int code = maxCode; code >= minCode && !code_; --code) {
      bool unused = true;
      for (int i = 0; i < perCode; ++i) unused &= map[(code - minCode) * perCode + i] == NoSymbol;
      if (unused) code_ = static_cast<KeyCode>(code);
    }
    XFree(map);
  }
  // The mapping belongs to the server, not to this connection, so without this a later test would
  // still find the symbol. Nothing is undone if map was not called.
  ~SpareKey() {
    if (code_ && mapped_) {
      KeySym none[2] = {NoSymbol, NoSymbol};
      XChangeKeyboardMapping(dpy_, code_, 2, none, 1);
      XSync(dpy_, False);
    }
  }
  SpareKey(const SpareKey&) = delete;
  SpareKey& operator=(const SpareKey&) = delete;

  KeyCode code() const { return code_; }
  // Needs a nonzero code(). The first symbol is typed without Shift, the second with it, and a
  // further call replaces both. XSync makes the server take the change before a key is sent.
  void map(KeySym lower, KeySym upper) {
    KeySym syms[2] = {lower, upper};
    XChangeKeyboardMapping(dpy_, code_, 2, syms, 1);
    XSync(dpy_, False);
    mapped_ = true;
  }

 private:
  Display* dpy_;
  KeyCode code_ = 0;
  bool mapped_ = false;
};

TEST_F(InputTest, TypedKeysReachTheFocusedTextField) {
  auto field = std::make_shared<ui::TextField>(Rect(10, 60, 150, 24));
  auto target = std::make_shared<EditTarget>();
  field->setTarget(&EditTarget::edited, target);
  window->contentView()->addSubview(field);
  // The field covers points 60 to 84, which are pixel rows 16 to 39, so row 28 hits it; it was
  // added last and lies over the coloured views.
  clickAt(*window, 50, 28);
  ASSERT_TRUE(pumpUntil([&] { return window->firstResponder() == field.get(); }));
  // Keys sent through XTest go to the window with the X input focus, which the server grants
  // separately; being first responder in the view layer does not show that it has arrived.
  ASSERT_TRUE(pumpUntil([&] {
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(dpy_, &focus, &revert);
    return focus == backend_->xWindowOf(*window);
  }));

  typeKeysym(XK_4);
  typeKeysym(XK_2);
  typeKeysym(XK_period);
  typeKeysym(XK_7);
  typeKeysym(XK_a, true);
  ASSERT_TRUE(pumpUntil([&] { return field->stringValue() == "42.7A"; })) << field->stringValue();
  typeKeysym(XK_BackSpace);
  typeKeysym(XK_Return);
  ASSERT_TRUE(pumpUntil([&] { return target->count == 1; }));
  EXPECT_EQ(field->stringValue(), "42.7");
}

TEST_F(InputTest, KeysOutsideAsciiArriveAsUtf8) {
  auto field = std::make_shared<ui::TextField>(Rect(10, 60, 150, 24));
  window->contentView()->addSubview(field);
  clickAt(*window, 50, 28);
  ASSERT_TRUE(pumpUntil([&] { return window->firstResponder() == field.get(); }));

  SpareKey spare(dpy_);
  if (!spare.code()) GTEST_SKIP() << "no spare key code to map";
  struct Case {
    KeySym keysym;
    const char* text;
  };
  std::string expected;
  // X forms the key symbol of a Unicode character as 0x01000000 plus its code point. The three
  // texts are two, three and two bytes long in UTF-8.
  for (const Case c : {Case{XK_eacute, "\u00e9"}, Case{XK_EuroSign, "\u20ac"},
                       Case{0x010003A9 /* U+03A9 */, "\u03a9"}}) {
    SCOPED_TRACE(c.text);
    spare.map(c.keysym, c.keysym);
    // The new mapping reaches the backend's connection as an event.
    ASSERT_TRUE(pumpUntil([&] { return XKeysymToKeycode(dpy_, c.keysym) == spare.code(); }));
    XTestFakeKeyEvent(dpy_, spare.code(), True, CurrentTime);
    XTestFakeKeyEvent(dpy_, spare.code(), False, CurrentTime);
    XFlush(dpy_);
    expected += c.text;
    ASSERT_TRUE(pumpUntil([&] { return field->stringValue() == expected; }))
        << field->stringValue();
  }
}

/// A view that takes the keyboard and records the keys.
class KeyView : public RecordingView {
 public:
  using RecordingView::RecordingView;
  bool acceptsFirstResponder() const override { return true; }
};

TEST_F(InputTest, EditingKeysArriveAsKeyCodesWithoutText) {
  auto keys = std::make_shared<KeyView>(Rect(0, 0, 100, 40), 0, 1, 0);
  left->addSubview(keys);
  // The new view covers the lowest 40 points of the left one, pixel rows 60 to 99, so row 90 hits
  // it, and the click makes it first responder.
  clickAt(*window, 20, 90);
  ASSERT_TRUE(upsReached(*keys, 1));
  ASSERT_EQ(window->firstResponder(), keys.get());
  struct Case {
    KeySym keysym;
    ui::Key key;
  };
  const Case cases[] = {
      {XK_Return, ui::Key::returnKey},    {XK_KP_Enter, ui::Key::enter},
      {XK_Escape, ui::Key::escape},       {XK_Tab, ui::Key::tab},
      {XK_BackSpace, ui::Key::backspace}, {XK_Delete, ui::Key::deleteForward},
      {XK_Left, ui::Key::left},           {XK_Right, ui::Key::right},
      {XK_Home, ui::Key::home},           {XK_End, ui::Key::end},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keysym);
    // typeKeysym asserts that a key code exists, so a key the keyboard lacks is passed over before
    // the call.
    if (!XKeysymToKeycode(dpy_, c.keysym)) continue;  // not on this keyboard
    keys->events.clear();
    typeKeysym(c.keysym);
    ASSERT_TRUE(pumpUntil([&] { return !keys->events.empty(); }));
    settle();
    ASSERT_EQ(keys->events.size(), 1u) << "Shift and the release send no key-down";
    EXPECT_EQ(keys->events[0].type(), ui::EventType::keyDown);
    EXPECT_EQ(keys->events[0].key(), c.key);
    EXPECT_EQ(keys->events[0].characters(), "");
  }

  keys->events.clear();
  typeKeysym(XK_b, true);
  ASSERT_TRUE(pumpUntil([&] { return !keys->events.empty(); }));
  // Pressing Shift records nothing, so the first event is the letter. The flags must equal the
  // Shift mask exactly; a further modifier bit would fail the test.
  EXPECT_EQ(keys->events[0].key(), ui::Key::character);
  EXPECT_EQ(keys->events[0].characters(), "B");
  EXPECT_EQ(keys->events[0].modifierFlags(), ui::shiftKeyMask);
}

}  // namespace
}  // namespace zelkor_test
