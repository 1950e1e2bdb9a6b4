// The layer's own controls: pop-up button, number formatter, text field, box.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "platform/ui/Box.h"
#include "platform/ui/Headless.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/ui/support.h"

namespace {

using ui::Key;
using ui::Point;
using ui::Rect;

// Action target that records how often it was called and by whom. The sender is kept as a bare
// pointer, which the tests compare by address.
class ActionCounter : public ui::Object {
 public:
  void fired(ui::Object& sender) {
    ++count;
    last = &sender;
  }
  int count = 0;
  ui::Object* last = nullptr;
};

// ---- pop-up button ----

TEST(PopUpButton, ItemsAndSelection) {
  ui::PopUpButton b(Rect(0, 0, 100, 20));
  EXPECT_EQ(b.indexOfSelectedItem(), -1);
  EXPECT_EQ(b.titleOfSelectedItem(), "");
  b.addItemWithTitle("one");
  b.addItemWithTitle("two");
  b.addItemWithTitle("three");
  EXPECT_EQ(b.numberOfItems(), 3);

  // The selection belongs to the item, not to the index: "two" is at 1 here and must be found at 2
  // once "zero" goes in before it.
  b.selectItemAtIndex(1);
  EXPECT_EQ(b.titleOfSelectedItem(), "two");
  b.insertItemWithTitle("zero", 0);  // the selection stays on "two"
  EXPECT_EQ(b.indexOfSelectedItem(), 2);
  b.insertItemWithTitle("last", 99);   // clamped to the end
  b.insertItemWithTitle("first", -5);  // clamped to the start
  EXPECT_EQ(b.itemTitles(),
            (std::vector<std::string>{"first", "zero", "one", "two", "three", "last"}));
  EXPECT_EQ(b.titleOfSelectedItem(), "two");

  b.removeItemAtIndex(0);  // before the selection: it follows its item
  EXPECT_EQ(b.titleOfSelectedItem(), "two");
  b.removeItemAtIndex(10);  // outside: nothing
  EXPECT_EQ(b.numberOfItems(), 5);
  // Removing the selected item selects no neighbour; the index goes back to -1.
  b.removeItemAtIndex(b.indexOfSelectedItem());
  EXPECT_EQ(b.indexOfSelectedItem(), -1);

  // Index 0 is selected first in each round so that the fall to -1 can be seen. An index outside
  // the list clears the selection here, whereas inserting clamps it and removing ignores it.
  for (int outside : {-1, 5, 100}) {
    b.selectItemAtIndex(0);
    b.selectItemAtIndex(outside);
    EXPECT_EQ(b.indexOfSelectedItem(), -1) << outside;
    EXPECT_EQ(b.itemTitleAtIndex(outside), "");
  }
  // Four items are left, so 3 is the last one; removing them all has to drop this selection too.
  b.selectItemAtIndex(3);
  b.removeAllItems();
  EXPECT_EQ(b.numberOfItems(), 0);
  EXPECT_EQ(b.indexOfSelectedItem(), -1);
}

// Fixture for a button nested in a group inside a window, each with its own offset, so a missed
// step in the conversion to screen coordinates shows in the numbers. The headless backend stands
// in for a real menu: the handler's return value is the index the user "chose".
class PopUpMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    headless = ui::headlessBackend();
    ASSERT_NE(headless, nullptr);
    window = ui_test::makeWindow(Rect(100, 200, 300, 200), "w");
    group = std::make_shared<ui::View>(Rect(20, 30, 200, 100));
    button = std::make_shared<ui::PopUpButton>(Rect(10, 10, 120, 20));
    window->contentView()->addSubview(group);
    group->addSubview(button);
    for (const char* t : {"Tremolo", "Vibrato", "Pan"}) button->addItemWithTitle(t);
    button->selectItemAtIndex(1);
    button->setTarget(&ActionCounter::fired, counter);
  }
  // The handler is set on the backend and not on the button, so it is taken off here to keep it
  // from outliving its test.
  void TearDown() override { headless->setMenuHandler(nullptr); }

  ui::HeadlessBackend* headless = nullptr;
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<ui::View> group;
  std::shared_ptr<ui::PopUpButton> button;
  std::shared_ptr<ActionCounter> counter = std::make_shared<ActionCounter>();
};

TEST_F(PopUpMenu, PerformClickAsksTheBackendOverTheFrameOnScreen) {
  headless->setMenuHandler([](const ui::MenuRequest&) { return 2; });
  // The log may already hold requests, so the test counts from its present size.
  const std::size_t before = headless->menuRequests().size();
  // A frame in the group's coordinates: group at (20, 30) in a window at (100, 200).
  EXPECT_TRUE(button->performClickWithFrame(Rect(5, 6, 70, 20), group.get()));
  ASSERT_EQ(headless->menuRequests().size(), before + 1);
  const ui::MenuRequest& r = headless->menuRequests().back();
  // 100 + 20 + 5 = 125 and 200 + 30 + 6 = 236; the size passes through unchanged.
  EXPECT_EQ(r.frameOnScreen, Rect(125, 236, 70, 20));
  EXPECT_EQ(r.titles, (std::vector<std::string>{"Tremolo", "Vibrato", "Pan"}));
  // The request carries the selection from before the choice; the handler's 2 is applied after it
  // returns.
  EXPECT_EQ(r.selectedIndex, 1);
  EXPECT_EQ(r.window, window.get());
  EXPECT_EQ(button->indexOfSelectedItem(), 2);
  EXPECT_EQ(counter->count, 1);
  EXPECT_EQ(counter->last, button.get());

  // Null: the frame is in the window's coordinates.
  button->performClickWithFrame(Rect(1, 2, 3, 4), nullptr);
  EXPECT_EQ(headless->menuRequests().back().frameOnScreen, Rect(101, 202, 3, 4));
  EXPECT_EQ(counter->count, 2) << "choosing the selected item still sends the action";
}

TEST_F(PopUpMenu, DismissedOrNonsenseChoicesChangeNothing) {
  // -1 is a dismissed menu and 3 is one past the last of the three items. Both make the call
  // return false, with no action sent.
  for (int answer : {-1, 3, 42}) {
    headless->setMenuHandler([answer](const ui::MenuRequest&) { return answer; });
    EXPECT_FALSE(button->performClickWithFrame(button->frame(), group.get())) << answer;
    EXPECT_EQ(button->indexOfSelectedItem(), 1);
  }
  EXPECT_EQ(counter->count, 0);
}

TEST_F(PopUpMenu, AClickOnTheButtonOpensItsMenuOverItself) {
  headless->setMenuHandler([](const ui::MenuRequest&) { return 0; });
  // In window coordinates the button covers x from 30 to 150 and y from 40 to 60.
  ui::EventSynthesizer(*window).click(Point{40, 45});  // inside the button
  ASSERT_FALSE(headless->menuRequests().empty());
  // The button's frame (10, 10) in the group (20, 30), in the window at (100, 200).
  EXPECT_EQ(headless->menuRequests().back().frameOnScreen, Rect(130, 240, 120, 20));
  EXPECT_EQ(button->titleOfSelectedItem(), "Tremolo");
  EXPECT_EQ(counter->count, 1);
}

// ---- number formatter ----

TEST(NumberFormatter, WritesAtMostTheFractionDigitsWithoutTrailingZeros) {
  ui::NumberFormatter f;
  // By default four fraction digits are kept, rounded, and then trailing zeros are cut: 0.99996
  // becomes 1.0000 and then "1". A negative value that rounds to zero must lose its sign as well.
  const std::pair<double, const char*> cases[] = {
      {0.5, "0.5"},
      {-12.0, "-12"},
      {1.0 / 3.0, "0.3333"},
      {16000.0, "16000"},
      {-0.00001, "0"},
      {0.99996, "1"},
      {1e-4, "0.0001"},
      {static_cast<double>(0.1f), "0.1"},  // widened single precision reads as typed
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(f.stringForValue(value), text) << value;
  f.setMaximumFractionDigits(1);
  EXPECT_EQ(f.stringForValue(2.26), "2.3");
  f.setMaximumFractionDigits(0);
  // Rounded to the nearest whole number, not cut off, which would give "-7".
  EXPECT_EQ(f.stringForValue(-7.6), "-8");
}

TEST(NumberFormatter, ReadsFiniteNumbersInRangeAndNamesTheProblemOtherwise) {
  ui::NumberFormatter f;
  f.setMinimum(40.0);
  f.setMaximum(16000.0);
  struct Case {
    const char* text;
    // Empty when the text is refused.
    std::optional<double> value;
    const char* error;
  };
  // Blanks around the number are ignored, but the rest must be a number to its last character, so
  // "12abc" is refused. Blank text and numbers out of range get the plain range message; other
  // text is quoted back.
  const Case cases[] = {
      {"440", 440.0, ""},
      {"  440.5\t", 440.5, ""},
      {"+40", 40.0, ""},
      {"4e3", 4000.0, ""},
      {"16000", 16000.0, ""},
      {"", std::nullopt, "Enter a number from 40 to 16000."},
      {"   ", std::nullopt, "Enter a number from 40 to 16000."},
      {"39.99", std::nullopt, "Enter a number from 40 to 16000."},
      {"20000", std::nullopt, "Enter a number from 40 to 16000."},
      {"abc", std::nullopt,
       "\u201C"
       "abc"
       "\u201D is not a number; enter a number from 40 to 16000."},
      {"12abc", std::nullopt,
       "\u201C"
       "12abc"
       "\u201D is not a number; enter a number from 40 to 16000."},
      {"1,5", std::nullopt,
       "\u201C"
       "1,5"
       "\u201D is not a number; enter a number from 40 to 16000."},
  };
  for (const auto& c : cases) {
    // Starts with old text so that a successful read has to clear it, not just leave it alone.
    std::string error = "stale";
    EXPECT_EQ(f.valueForString(c.text, &error), c.value) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  // The error pointer may be null. Some of these are forms a C number parser would take: 0x100 is
  // 256, inside the range, so it must be refused for its spelling. 1e400 is too large for a
  // double.
  for (const char* bad : {"inf", "-inf", "nan", "1e400", "0x100", "+-50", "--50", "50.0.0"}) {
    EXPECT_FALSE(f.valueForString(bad, nullptr)) << bad;
  }
}

TEST(NumberFormatter, MessagesForOpenRangesAndSinglePrecisionBounds) {
  ui::NumberFormatter f;
  std::string error;
  EXPECT_FALSE(f.valueForString("x", &error));
  EXPECT_EQ(error,
            "\u201C"
            "x"
            "\u201D is not a number; enter a number.");
  // Without bounds, a finite number of either sign is accepted.
  EXPECT_EQ(f.valueForString("-1e6", nullptr), -1e6);
  f.setMinimum(0.0);
  EXPECT_FALSE(f.valueForString("-1", &error));
  EXPECT_EQ(error, "Enter a number of at least 0.");
  // An empty optional takes the bound away, and the message then names just the one that is left.
  f.setMinimum(std::nullopt);
  f.setMaximum(1.0);
  EXPECT_FALSE(f.valueForString("2", &error));
  EXPECT_EQ(error, "Enter a number of at most 1.");

  // Bounds handed over in single precision: 0.1f is a little above 0.1 and 0.7f a little
  // below 0.7. The message says "from 0.1 to 0.7", so both typed ends must be accepted; the
  // value comes back inside the real bounds.
  f.setMinimum(static_cast<double>(0.1f));
  f.setMaximum(static_cast<double>(0.7f));
  // 0.1f is about 0.1000000015, so a typed 0.1 lies just under the minimum and comes back as the
  // minimum. In the same way 0.7 lies just over 0.7f, about 0.69999999, and comes back as the
  // maximum.
  EXPECT_EQ(f.valueForString("0.1", nullptr), static_cast<double>(0.1f));
  EXPECT_EQ(f.valueForString("0.7", nullptr), static_cast<double>(0.7f));
  // The leeway covers the single precision error and no more: 0.0999 and 0.7001 stay outside.
  EXPECT_FALSE(f.valueForString("0.0999", &error));
  EXPECT_EQ(error, "Enter a number from 0.1 to 0.7.");
  EXPECT_FALSE(f.valueForString("0.7001", nullptr));
}

// ---- text field ----

class FieldEditing : public ::testing::Test {
 protected:
  // The formatter goes in before the value, so the starting text "0.25" is written through it. The
  // range of 0 to 1 set here is what the error messages below quote.
  void SetUp() override {
    window = ui_test::makeWindow(Rect(0, 0, 200, 60), "w");
    field = std::make_shared<ui::TextField>(Rect(10, 10, 120, 40));
    ui::NumberFormatter f;
    f.setMinimum(0.0);
    f.setMaximum(1.0);
    field->setFormatter(f);
    field->setTarget(&ActionCounter::fired, counter);
    window->contentView()->addSubview(field);
    field->setFloatValue(0.25f);
    input.emplace(*window);
  }
  // The field covers x from 10 to 130 and y from 10 to 50, so this click lands in it and gives it
  // the focus.
  void focus() { input->click(Point{20, 20}); }

  std::shared_ptr<ui::Window> window;
  std::shared_ptr<ui::TextField> field;
  std::shared_ptr<ActionCounter> counter = std::make_shared<ActionCounter>();
  // Optional because the synthesizer needs the window, which does not exist until SetUp runs.
  // Declared last, it is destroyed before the window it refers to.
  std::optional<ui::EventSynthesizer> input;
};

TEST_F(FieldEditing, ShowsAndReadsValuesThroughTheFormatter) {
  EXPECT_EQ(field->stringValue(), "0.25");
  EXPECT_EQ(field->floatValue(), 0.25f);
  field->setFloatValue(0.1f);
  EXPECT_EQ(field->stringValue(), "0.1");
  EXPECT_EQ(field->floatValue(), 0.1f);
  // Text the formatter cannot read is still stored and shown; it reads as 0.
  field->setStringValue("nonsense");
  EXPECT_EQ(field->doubleValue(), 0.0);
  // Without a formatter a float is still written in its short form, and a double keeps enough
  // digits to read back exactly, not the formatter's four.
  ui::TextField plain(Rect(0, 0, 10, 10));
  plain.setFloatValue(0.1f);
  EXPECT_EQ(plain.stringValue(), "0.1");
  plain.setDoubleValue(1.0 / 3.0);
  EXPECT_EQ(plain.doubleValue(), 1.0 / 3.0);
}

TEST_F(FieldEditing, FocusSelectsAllSoTypingReplacesIt) {
  focus();
  ASSERT_EQ(window->firstResponder(), field.get());
  EXPECT_TRUE(field->isEditing());
  EXPECT_TRUE(field->isAllSelected());
  input->typeText("0.75");
  EXPECT_EQ(field->stringValue(), "0.75");
  // The caret counts from the start of the text, so 4 is just after the last character of "0.75".
  EXPECT_EQ(field->caret(), 4u);
  EXPECT_FALSE(field->isAllSelected());
}

TEST_F(FieldEditing, CaretKeysAndDeletion) {
  field->setStringValue("0.5");
  focus();
  struct Step {
    Key key;
    const char* type;  // typed after the key, if any
    const char* text;
    std::size_t caret;
  };
  // The steps build on each other, each starting from the text and caret the last one left. The
  // caret is a byte offset, so after "25" and a two-byte character it stands at 4, and one
  // backspace takes it to 2. Backspace at the start and forward delete at the end change nothing.
  const Step steps[] = {
      {Key::end, "", "0.5", 3},
      {Key::left, "", "0.5", 2},
      {Key::none, "2", "0.25", 3},
      {Key::home, "", "0.25", 0},
      {Key::deleteForward, "", ".25", 0},
      {Key::right, "", ".25", 1},
      {Key::backspace, "", "25", 0},
      {Key::backspace, "", "25", 0},
      {Key::end, "\xC3\xA9", "25\xC3\xA9", 4},  // a two-byte character
      {Key::backspace, "", "25", 2},            // removed whole
      {Key::deleteForward, "", "25", 2},
  };
  for (const auto& s : steps) {
    if (s.key != Key::none) input->pressKey(s.key);
    input->typeText(s.type);
    EXPECT_EQ(field->stringValue(), s.text);
    EXPECT_EQ(field->caret(), s.caret) << field->stringValue();
  }
  // Control characters are not text.
  window->sendEvent(ui::Event::keyEvent(ui::EventType::keyDown, Key::character, "\x01\n"));
  EXPECT_EQ(field->stringValue(), "25");
  // With everything selected, backspace clears it and left goes to the start.
  input->pressKey(Key::escape);
  EXPECT_TRUE(field->isAllSelected());
  input->pressKey(Key::left);
  EXPECT_EQ(field->caret(), 0u);
  // Left gave up the selection, so Escape is needed again to select everything before Backspace.
  input->pressKey(Key::escape);
  input->pressKey(Key::backspace);
  EXPECT_EQ(field->stringValue(), "");
}

TEST_F(FieldEditing, ReturnSendsTheActionOnlyForValidText) {
  focus();
  // Focusing selected the old text, so this replaces "0.25".
  input->typeText("abc");
  input->pressKey(Key::returnKey);
  EXPECT_EQ(counter->count, 0);
  EXPECT_EQ(field->errorMessage(),
            "\u201C"
            "abc"
            "\u201D is not a number; enter a number from 0 to 1.");
  EXPECT_TRUE(field->isEditing()) << "a refusal keeps editing";

  input->typeText("x");  // editing again clears the message
  EXPECT_EQ(field->errorMessage(), "");
  input->pressKey(Key::escape);  // back to the text before editing
  EXPECT_EQ(field->stringValue(), "0.25");

  // Escape left everything selected, so the 2 replaces the text. It is a number but above the
  // maximum, which gives the range message and not the quoted one.
  input->typeText("2");
  input->pressKey(Key::enter);
  EXPECT_EQ(field->errorMessage(), "Enter a number from 0 to 1.");
  // Ending the edit from code goes through the same check and reports the refusal by returning
  // false.
  EXPECT_FALSE(field->endEditing());
  EXPECT_EQ(counter->count, 0);

  // Refused text stays in the field, so the 2 has to be deleted before a new number is typed.
  input->pressKey(Key::backspace);
  input->typeText("0.5");
  input->pressKey(Key::returnKey);
  EXPECT_EQ(counter->count, 1);
  EXPECT_EQ(counter->last, field.get());
  EXPECT_EQ(field->errorMessage(), "");
  EXPECT_EQ(field->floatValue(), 0.5f);
  // After a commit, Escape goes back to the committed text, not the original.
  input->typeText("9");
  input->pressKey(Key::escape);
  EXPECT_EQ(field->stringValue(), "0.5");
}

TEST_F(FieldEditing, LosingTheFocusNeitherCommitsNorReverts) {
  focus();
  input->typeText("0.5");
  // Taking the focus away ends editing but runs no check and sends no action; the typed text stays
  // as it is. Code that needs a committed value has to wait for the action.
  window->makeFirstResponder(nullptr);
  EXPECT_FALSE(field->isEditing());
  EXPECT_EQ(field->stringValue(), "0.5");
  EXPECT_EQ(counter->count, 0);
}

TEST_F(FieldEditing, ASecondClickPlacesTheCaretAndADoubleClickSelectsAll) {
  // Setting the text directly skips the range check, so 123456 stands although the maximum is 1.
  field->setStringValue("123456");
  focus();
  EXPECT_TRUE(field->isAllSelected()) << "the focusing click keeps the selection";
  input->click(Point{12, 20});  // at the left edge of the field
  EXPECT_FALSE(field->isAllSelected());
  EXPECT_EQ(field->caret(), 0u);
  // The text ends well before this point, so the caret goes after the last of the six characters.
  input->click(Point{128, 20});  // at the right edge
  EXPECT_EQ(field->caret(), 6u);
  input->doubleClick(Point{60, 20});
  EXPECT_TRUE(field->isAllSelected());
}

// ---- an entry window opened over a control, as the editor's strips open theirs ----

class FocusableWindow : public ui::Window {
 public:
  using Window::Window;
  // Lets the borderless entry window become the key window, which it must be for its field to get
  // typed keys and for the later loss of key status to close it.
  bool canBecomeKeyWindow() const override { return true; }
};

// A view that opens a small text entry window over itself on a double click. Return with valid
// text stores the value and closes the window; losing key status closes it and drops the text. The
// content view and field are made once and reused, while each opening makes a new window.
class EntryOwner : public ui::View, public ui::WindowDelegate {
 public:
  explicit EntryOwner(const Rect& frame) : View(frame) {
    entryContent = std::make_shared<ui::View>(Rect(0, 0, 80, 40));
    field = std::make_shared<ui::TextField>(Rect(0, 0, 80, 40));
    field->setFormatter(ui::NumberFormatter{});
    entryContent->addSubview(field);
  }
  // Opens the entry on the second click of a double click, and does nothing while one is already
  // open.
  void mouseDown(const ui::Event& e) override {
    if (e.clickCount() != 2 || entry) return;
    field->formatter()->setMinimum(0.0);
    field->formatter()->setMaximum(10.0);
    field->setFloatValue(static_cast<float>(value));
    // Done here and not in the constructor, because shared_from_this() works only once a
    // shared_ptr owns the object. The owner must therefore be created with make_shared or the
    // like.
    field->setTarget(&EntryOwner::commit, shared_from_this());
    // This view's own origin, converted first to window coordinates, which is what the null view
    // means, and then to the screen.
    const Point origin = window()->convertBaseToScreen(convertPointToView(Point{}, nullptr));
    entry =
        std::make_shared<FocusableWindow>(Rect(origin, ui::Size{80, 40}), ui::borderlessWindowMask,
                                          ui::BackingStoreType::buffered, false);
    entry->setContentView(entryContent);
    entry->setDelegate(std::dynamic_pointer_cast<EntryOwner>(shared_from_this()));
    window()->addChildWindow(entry, ui::WindowOrderingMode::above);
    entry->makeKeyAndOrderFront();
  }
  // Reached through the field's action, so the text has already passed the formatter. It runs
  // inside the entry window's own key event, which is why close() must not destroy the window at
  // once.
  void commit(ui::Object&) {
    value = field->doubleValue();
    ++commits;
    close();
  }
  void windowDidResignKey(ui::Window& w) override {
    if (&w == entry.get()) close();
  }
  void close() {
    // Emptying the member first makes a nested call harmless: if hiding the window leads back
    // here, it finds no entry and returns.
    std::shared_ptr<ui::Window> closing = std::move(entry);
    entry.reset();
    if (!closing) return;
    // The delegate goes before the window is detached and hidden, so losing key status on the way
    // out does not call back into this object.
    closing->setDelegate(nullptr);
    if (ui::Window* parent = closing->parentWindow()) parent->removeChildWindow(*closing);
    closing->orderOut();
    // Has to come before the move below, which leaves closing empty.
    watch = closing;
    // Hands over this function's reference, so the window lives until the current event has been
    // handled.
    ui::releaseAtEndOfEvent(std::move(closing));
  }

  std::shared_ptr<ui::View> entryContent;
  std::shared_ptr<ui::TextField> field;
  std::shared_ptr<ui::Window> entry;
  // Does not keep the window alive; it lets a test see when the window is really gone.
  std::weak_ptr<ui::Window> watch;
  double value = 2.5;
  int commits = 0;
};

TEST(EntryWindow, OpensFocusedCommitsOnReturnAndClosesOnAClickElsewhere) {
  auto main = ui_test::makeWindow(Rect(100, 100, 300, 100), "main");
  auto owner = std::make_shared<EntryOwner>(Rect(50, 20, 100, 30));
  main->contentView()->addSubview(owner);
  main->makeKeyAndOrderFront();
  ui::EventSynthesizer input(*main);

  input.doubleClick(Point{60, 30});
  ASSERT_TRUE(owner->entry);
  // Valid only until Return closes the window below; after that the test goes through the owner.
  ui::Window& entry = *owner->entry;
  // The owner's origin (50, 20) in a window at (100, 100) gives (150, 120); the size is the
  // entry's own.
  EXPECT_EQ(entry.frame(), Rect(150, 120, 80, 40));
  EXPECT_TRUE(entry.isKeyWindow());
  EXPECT_EQ(entry.parentWindow(), main.get());
  EXPECT_EQ(entry.firstResponder(), owner->field.get());
  EXPECT_TRUE(owner->field->isAllSelected());
  EXPECT_EQ(owner->field->stringValue(), "2.5");

  // Return commits and closes the window in the middle of its own key event.
  ui::EventSynthesizer typing(entry);
  typing.typeText("7.25");
  typing.pressKey(Key::returnKey);
  EXPECT_EQ(owner->commits, 1);
  EXPECT_EQ(owner->value, 7.25);
  EXPECT_TRUE(owner->watch.expired()) << "released once the event was over";
  EXPECT_TRUE(main->childWindows().empty());
  EXPECT_FALSE(owner->field->isEditing());
  // The field outlives the window because the owner holds it, but it must be detached so that the
  // next opening can use it again.
  EXPECT_EQ(owner->field->window(), nullptr);

  // Opened again, refused text keeps it open; a click in the main window dismisses it.
  input.doubleClick(Point{60, 30});
  ASSERT_TRUE(owner->entry);
  ui::EventSynthesizer again(*owner->entry);
  // The field opens with 7.25 selected, so 12 replaces it and is over the maximum of 10.
  again.typeText("12");
  again.pressKey(Key::returnKey);
  EXPECT_EQ(owner->field->errorMessage(), "Enter a number from 0 to 10.");
  ASSERT_TRUE(owner->entry);
  // This point is outside the owner. The click makes the main window key, the entry resigns, and
  // windowDidResignKey closes it without a commit, so the value stays 7.25.
  input.click(Point{250, 80});
  EXPECT_FALSE(owner->entry);
  EXPECT_TRUE(owner->watch.expired());
  EXPECT_EQ(owner->commits, 1);
  EXPECT_EQ(owner->value, 7.25);
  EXPECT_TRUE(main->isKeyWindow());
}

// ---- box ----

TEST(Box, ContentViewFollowsTheMarginsAndTheFrame) {
  ui::Box box(Rect(10, 10, 100, 50));
  ASSERT_NE(box.contentView(), nullptr);
  EXPECT_EQ(box.contentView()->superview(), &box);
  // The border is in the box's own coordinates, so it starts at 0, 0 and not at the frame's 10,
  // 10.
  EXPECT_EQ(box.borderRect(), Rect(0, 0, 100, 50));
  // The default margin is 5 on each side: 100 - 2 * 5 = 90 and 50 - 2 * 5 = 40.
  EXPECT_EQ(box.contentView()->frame(), Rect(5, 5, 90, 40));
  box.setContentViewMargins(ui::Size{2, 3});
  EXPECT_EQ(box.contentView()->frame(), Rect(2, 3, 96, 44));
  // Resizing keeps the margins and lays the content out again: 60 - 2 * 2 = 56 and 30 - 2 * 3 =
  // 24.
  box.setFrame(Rect(0, 0, 60, 30));
  EXPECT_EQ(box.contentView()->frame(), Rect(2, 3, 56, 24));
}

}  // namespace
