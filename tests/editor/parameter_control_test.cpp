// The parameter control: its value model, the gestures, selection, the entry window it opens
// on a double-click, and what it draws. Events go through a headless window, as a user's would.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "editor/QL_Parameter_Control_View.h"
#include "editor/QL_Pop_Up_View.h"
#include "editor/QL_Pop_Up_Window.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Shading.h"
#include "platform/log/SystemLog.h"
#include "platform/ui/Headless.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace {

using gfx::Point;
using gfx::Rect;

// The owner's side of the two callbacks.
class Owner : public ui::Object {
 public:
  // The reference form of dynamic_cast throws std::bad_cast when the sender is anything but a
  // parameter control, so a callback that passes the wrong object can't slip by. The value is read
  // while the callback runs, so the list records what the control held at each report and not what
  // it holds at the end.
  void value_edited(ui::Object& sender) {
    auto& control = dynamic_cast<QL_Parameter_Control_View&>(sender);
    values.push_back(control.current_value());
    senders.push_back(&control);
  }
  void selected(ui::Object& sender) { selections.push_back(&sender); }

  // One entry per report, in order, with senders growing in step. Tests that clear values leave
  // senders alone, so the two match by index only when neither or both have been cleared.
  std::vector<double> values;
  // Kept for identity checks; the pointers own nothing, so the control must outlive any use beyond
  // comparing addresses.
  std::vector<const ui::Object*> senders;
  std::vector<const ui::Object*> selections;
};

// A window at (100, 200) holding the control at (30, 50) inside a group at (20, 10): the
// control's bottom-left corner is (50, 60) in the window.
class ControlTest : public ::testing::Test {
 protected:
  // Builds the tree from the outside in, because add_control puts the new control into the group
  // and so needs the group to exist. The frames add up to the window position: 20 + 30 = 50 across
  // and 10 + 50 = 60 up.
  void SetUp() override {
    window = std::make_shared<ui::Window>(Rect(100, 200, 400, 300), ui::titledWindowMask,
                                          ui::BackingStoreType::buffered, false);
    auto content = std::make_shared<ui::View>(Rect(0, 0, 400, 300));
    window->setContentView(content);
    group = std::make_shared<ui::View>(Rect(20, 10, 300, 200));
    content->addSubview(group);
    control = add_control(Rect(30, 50, 120, 30));
    window->makeKeyAndOrderFront();
  }

  // Windows closed by a test may still wait for their deferred release, so they are drained here
  // and don't reach into the next test. The failure count is global state as well: any failures a
  // test armed but didn't use up would otherwise hit the next test's drawing.
  void TearDown() override {
    ui::drainDeferredReleases();
    gfx::failNextFunctionCreations(0);
  }

  // The frame is in the group's coordinates. Each control made here reports to the same owner, so
  // a test with two controls has to tell them apart by the recorded sender.
  std::shared_ptr<QL_Parameter_Control_View> add_control(const Rect& frame) {
    auto c = std::make_shared<QL_Parameter_Control_View>(frame);
    c->set_callback(&Owner::value_edited, owner);
    c->set_selection_callback(&Owner::selected, owner);
    group->addSubview(c);
    return c;
  }

  // A point inside the control, in window coordinates.
  static Point inside(const QL_Parameter_Control_View& c) {
    // A null target view means window coordinates, which is what the event synthesizer is given in
    // these tests. For the fixture's 120 by 30 control the centre (60, 15) becomes (110, 75) in
    // the window.
    return c.convertPointToView(Point{c.bounds().midX(), c.bounds().midY()}, nullptr);
  }

  std::shared_ptr<ui::Window> window;
  std::shared_ptr<ui::View> group;
  std::shared_ptr<QL_Parameter_Control_View> control;
  // Created by the member initialiser, so it exists before SetUp binds the callbacks to it.
  std::shared_ptr<Owner> owner = std::make_shared<Owner>();
};

// ---- value model ------------------------------------------------------------------------------

TEST_F(ControlTest, StartsAsDocumented) {
  EXPECT_EQ(control->current_value(), 0.0);
  EXPECT_EQ(control->minimum_value(), 0.0);
  EXPECT_EQ(control->maximum_value(), 1.0);
  EXPECT_EQ(control->default_value(), 0.0);
  EXPECT_EQ(control->scale_type(), 0);
  EXPECT_EQ(control->parameter_number(), 0);
  EXPECT_EQ(control->description(), "---");
  EXPECT_FALSE(control->is_selected());
  EXPECT_EQ(control->info_color(), ui::Color::blueColor());
  EXPECT_EQ(control->readout_color(), ui::Color::yellowColor());
  EXPECT_EQ(control->pop_up_window(), nullptr);
}

// One call of the range setter: value_before is the value held when the call comes, the next three
// are its arguments, and the expect_ fields are the state it must leave.
struct RangeCase {
  const char* name;
  double value_before;
  double minimum, maximum, default_value;
  double expect_minimum, expect_maximum, expect_default, expect_value;
};

TEST_F(ControlTest, SetValuesKeepsTheRangeOrderedAndClampsWithoutResetting) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // When the ends are inverted the maximum wins: for 5, 2, 3 the minimum drops to 2, the default 3
  // is clamped to 2, and the value 0 is raised to 2. A default that is not a number turns into the
  // minimum, here 0.25.
  const RangeCase cases[] = {
      {"inverted range collapses onto the maximum", 0.0, 5, 2, 3, 2, 2, 2, 2},
      {"value kept, not reset to the default", 0.7, 0, 10, 5, 0, 10, 5, 0.7},
      {"value above the new range", 0.7, -1, 0.5, 0, -1, 0.5, 0, 0.5},
      {"default above the range", 0.5, 0, 1, 3, 0, 1, 1, 0.5},
      {"default not a number", 0.5, 0.25, 1, nan, 0.25, 1, 0.25, 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Opens the range wide so that value_before is stored unclamped whatever the previous case
    // left behind; after the first case the range is 2 to 2 and would force 0.7 up to 2. It also
    // puts the scale type back to 0, so the 1 checked below must come from the second call.
    control->set_values_minimum(-1e9, 1e9, 0, 0);
    control->set_current_value(c.value_before);
    control->set_values_minimum(c.minimum, c.maximum, c.default_value, 1);
    EXPECT_EQ(control->minimum_value(), c.expect_minimum);
    EXPECT_EQ(control->maximum_value(), c.expect_maximum);
    EXPECT_EQ(control->default_value(), c.expect_default);
    EXPECT_EQ(control->current_value(), c.expect_value);
    EXPECT_EQ(control->scale_type(), 1);
  }
  EXPECT_TRUE(owner->values.empty()) << "setting the model is not a user edit";
}

// Both ends belong to the range and come back exactly, while -3.5 and 7.25 move to the nearer end.
// Not-a-number needs a rule of its own, because every ordered comparison with it is false and a
// clamp built on comparisons alone could let it through.
TEST_F(ControlTest, SetCurrentValueClampsAndNotANumberBecomesTheMinimum) {
  control->set_values_minimum(-3, 7, 0, 0);
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double in, out;
  } cases[] = {{2.5, 2.5}, {-3, -3}, {7, 7},     {-3.5, -3},
               {7.25, 7},  {inf, 7}, {-inf, -3}, {std::numeric_limits<double>::quiet_NaN(), -3}};
  for (const auto& c : cases) {
    control->set_current_value(c.in);
    EXPECT_EQ(control->current_value(), c.out) << "in " << c.in;
  }
  EXPECT_TRUE(owner->values.empty());
}

// The readout is a static function of the value, so no window or control is needed. Digits past
// the fourth are rounded: 1234.56789 ends in .5679 and 0.00004 shows as zero. The largest case
// takes 26 characters (21 digits, the point and four decimals), so a short fixed buffer would not
// hold it.
TEST(ParameterControlReadout, AlwaysFourDecimals) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{0.5, "0.5000"},
               {-12, "-12.0000"},
               {0, "0.0000"},
               {20000, "20000.0000"},
               {0.00004, "0.0000"},
               {1234.56789, "1234.5679"},
               {1e20, "100000000000000000000.0000"}};
  for (const auto& c : cases) {
    EXPECT_EQ(QL_Parameter_Control_View::readout_string(c.value), c.text);
  }
}

TEST_F(ControlTest, SettersIgnoreNull) {
  const std::string caption = "Split Frequency";
  control->set_description(&caption);
  // The casts choose between the two pointer overloads; a bare nullptr would be ambiguous. Both
  // overloads must keep the earlier caption.
  control->set_description(static_cast<const std::string*>(nullptr));
  control->set_description(static_cast<const char*>(nullptr));
  EXPECT_EQ(control->description(), "Split Frequency");
  control->set_description("Resonance");
  EXPECT_EQ(control->description(), "Resonance");

  const ui::Color red = ui::Color::colorWithDeviceRed(1, 0, 0, 1);
  // The two colours are independent: a null pointer leaves its own colour alone while the other is
  // still stored.
  control->set_colors_for_readout(&red, nullptr);
  EXPECT_EQ(control->readout_color(), red);
  EXPECT_EQ(control->info_color(), ui::Color::blueColor());
  control->set_colors_for_readout(nullptr, &red);
  EXPECT_EQ(control->readout_color(), red);
  EXPECT_EQ(control->info_color(), red);

  // A null action or target leaves the callback as it was.
  auto other = std::make_shared<Owner>();
  // Each call has one usable half. If either half were stored on its own, the scroll below would
  // reach the other owner or nobody instead of the first owner.
  control->set_callback(nullptr, other);
  control->set_callback(&Owner::value_edited, nullptr);
  ui::EventSynthesizer(*window).scroll(inside(*control), 0, 10);
  EXPECT_EQ(owner->values.size(), 1u);
  EXPECT_TRUE(other->values.empty());
}

// ---- gestures ---------------------------------------------------------------------------------

struct GestureCase {
  // Shown by the trace when a case fails, since the cases share one set of checks.
  const char* name;
  double minimum, maximum, start;
  int scale_type;
  // Chooses how the movement is delivered: one wheel event, or a press, one drag and a release.
  bool wheel;
  // The signs differ by gesture. A drag upward has a negative dy and raises the value, while a
  // wheel movement raises it with a positive dy; a positive dx raises it when dragging but lowers
  // it on the wheel.
  double dx, dy;
  double expected;
};

// The movement is added to the value's position on the scale, not to the value. A vertical drag
// moves 0.005 of the range per unit and the wheel 0.002, with a tenth of that sideways. Twenty
// units of drag are thus 0.1 of the range: 0.5 goes to 0.6, and over the three decades from 20 to
// 20000 that is 0.3 of a decade, taking 200 to about 399. In the square law, 50 wheel units take
// the root of 0.25 from 0.5 to 0.6, giving 0.36.
TEST_F(ControlTest, DragAndWheelMoveTheValueInTheScalesCoordinate) {
  const GestureCase cases[] = {
      {"drag up, linear", 0, 1, 0.5, 0, false, 0, -20, 0.6},
      {"drag right, linear, a tenth of the rate", 0, 1, 0.5, 0, false, 100, 0, 0.55},
      {"drag down lowers", 0, 1, 0.5, 0, false, 0, 20, 0.4},
      {"unknown scale type is linear", 0, 1, 0.5, 7, false, 0, -20, 0.6},
      {"drag up, logarithmic", 20, 20000, 200, 1, false, 0, -20,
       std::pow(10.0, std::log10(200.0) + 0.3)},
      {"wheel up, square law", 0, 1, 0.25, 2, true, 0, 50, 0.36},
      {"wheel up, linear", -10, 10, 0, 0, true, 0, 25, 1.0},
      {"wheel to the left lowers", 0, 1, 0.5, 0, true, 100, 0, 0.48},
      {"logarithmic from a zero minimum: up ends at the maximum", 0, 100, 10, 1, false, 0, -1, 100},
      {"logarithmic from a zero minimum: down ends at the minimum", 0, 100, 10, 1, false, 0, 1, 0},
  };
  // With a zero minimum the logarithmic scale has no finite lower end, since log10(0) is minus
  // infinity. One unit of movement is then already past any finite position, so the last two cases
  // end on 100 or 0 and not on something that isn't a number.
  ui::EventSynthesizer events(*window);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    owner->values.clear();
    // The range has to come before the start value, because the setter clamps to the range in
    // force: 200 set under the preceding 0 to 1 range would be stored as 1.
    control->set_values_minimum(c.minimum, c.maximum, c.minimum, c.scale_type);
    control->set_current_value(c.start);
    if (c.wheel) {
      events.scroll(inside(*control), c.dx, c.dy);
    } else {
      // The press and the release must not report an edit; the single entry demanded below belongs
      // to the drag alone. The release also ends the gesture before the next case begins.
      events.mouseDown(inside(*control));
      events.mouseDraggedBy(c.dx, c.dy);
      events.mouseUp(inside(*control));
    }
    // Going to the scale's coordinate and back through roots, logarithms and powers costs a few
    // rounding errors, so the result is compared with a tolerance. The reported value is compared
    // exactly below, as it must be the very value the control holds.
    EXPECT_NEAR(control->current_value(), c.expected, 1e-12);
    ASSERT_EQ(owner->values.size(), 1u);
    EXPECT_EQ(owner->values[0], control->current_value());
    EXPECT_EQ(owner->senders[0], control.get());
  }
}

TEST_F(ControlTest, EveryDragReportsEvenWhenTheClampHoldsTheValue) {
  control->set_current_value(0.95);
  ui::EventSynthesizer events(*window);
  events.mouseDown(inside(*control));
  // The first step would take 0.95 to 1.05 and is clamped to 1.0; the other three change nothing.
  // Four reports are still expected, so a report can't be made to depend on the value having
  // changed.
  for (int i = 0; i < 4; ++i) events.mouseDraggedBy(0, -20);
  events.mouseUp(inside(*control));
  EXPECT_EQ(control->current_value(), 1.0);
  EXPECT_EQ(owner->values, (std::vector<double>{1.0, 1.0, 1.0, 1.0}));
}

TEST_F(ControlTest, ClickSelectsOnceAndReportsOnlyANewSelection) {
  ui::EventSynthesizer events(*window);
  events.click(inside(*control));
  EXPECT_TRUE(control->is_selected());
  ASSERT_EQ(owner->selections.size(), 1u);
  EXPECT_EQ(owner->selections[0], control.get());

  events.click(inside(*control));
  EXPECT_EQ(owner->selections.size(), 1u) << "a click on the selected control does nothing";

  // Selection set from code changes the state silently. An owner that reacts to the callback by
  // setting the selection of its controls would otherwise trigger further callbacks.
  control->set_selected(false);
  control->set_selected(true);
  EXPECT_EQ(owner->selections.size(), 1u) << "the owner's own selection is not reported";
  control->set_selected(false);
  // Being deselected from code makes the next click a new selection again, so the count rises to
  // 2.
  events.click(inside(*control));
  EXPECT_EQ(owner->selections.size(), 2u);
  EXPECT_TRUE(owner->values.empty());
}

TEST_F(ControlTest, DoubleClickWithoutAnEntryViewOnlySelects) {
  // This fixture gives the control no entry view, and that alone keeps the window from opening.
  // The double-click brings one selection report, not two, since the control is already selected
  // when the second press arrives.
  ui::EventSynthesizer(*window).doubleClick(inside(*control));
  EXPECT_TRUE(control->is_selected());
  EXPECT_EQ(owner->selections.size(), 1u);
  EXPECT_EQ(control->pop_up_window(), nullptr);
  EXPECT_TRUE(window->childWindows().empty());
  // The main window must keep the keyboard when there is nothing to type into.
  EXPECT_TRUE(window->isKeyWindow());
}

// ---- the entry window -------------------------------------------------------------------------

class EntryTest : public ControlTest {
 protected:
  // The base set-up must run first because the last step here hands the panel to the control it
  // creates.
  void SetUp() override {
    ControlTest::SetUp();
    pop_up = std::make_shared<QL_Pop_Up_View>(Rect(0, 0, 90, 40));
    field = std::make_shared<ui::TextField>(Rect(5, 10, 80, 20));
    // The control's range is enforced through the field's formatter. A field without one would
    // take no range, and the refusal test would have nothing to refuse with.
    field->setFormatter(ui::NumberFormatter{});
    pop_up->set_entry_field(field);
    control->set_pop_up_view(pop_up);
  }

  // Double-clicks the control and returns its entry window (null when none opened).
  std::shared_ptr<QL_Pop_Up_Window> open(QL_Parameter_Control_View& c) {
    // The click goes through the main window even when an entry window is already open. The result
    // can be null, so callers check it before use.
    ui::EventSynthesizer(*window).doubleClick(inside(c));
    return c.pop_up_window();
  }

  // Types into the entry field of the open window and presses Return.
  void enter(ui::Window& entry, const std::string& text) {
    // A failed ASSERT returns from this helper only and the calling test goes on; the macro also
    // requires the helper to return void.
    ASSERT_TRUE(entry.makeFirstResponder(field.get()));
    // Opening the window puts the control's current value into the field, so it is emptied first
    // to leave just the typed text.
    field->setStringValue("");
    // The keys go to the entry window, not to the main window that received the double-click.
    ui::EventSynthesizer keys(entry);
    keys.typeText(text);
    keys.pressKey(ui::Key::returnKey);
  }

  std::shared_ptr<QL_Pop_Up_View> pop_up;
  std::shared_ptr<ui::TextField> field;
};

TEST_F(EntryTest, DoubleClickOpensAKeyChildWindowAtTheControlsCorner) {
  // Neither 0.1 nor 0.7 is exact in binary, and their single and double precision forms differ.
  // That lets the formatter checks below tell a range that was rounded from one passed on
  // unchanged.
  control->set_values_minimum(0.1, 0.7, 0.2, 0);
  control->set_current_value(0.3);
  auto entry = open(*control);
  ASSERT_NE(entry, nullptr);

  ASSERT_EQ(window->childWindows().size(), 1u);
  EXPECT_EQ(window->childWindows()[0], entry);
  EXPECT_EQ(entry->parentWindow(), window.get());
  // The control's corner moved to the screen: (100 + 50, 200 + 60) = (150, 260). The window's size
  // is that of the panel, 90 by 40, not that of the control.
  const Point corner{window->frame().x() + 50, window->frame().y() + 60};
  EXPECT_EQ(entry->frame(), Rect(corner, pop_up->bounds().size));
  EXPECT_EQ(entry->contentView(), pop_up);
  EXPECT_EQ(entry->styleMask(), static_cast<unsigned>(ui::borderlessWindowMask));
  EXPECT_EQ(entry->level(), ui::WindowLevel::floating);
  EXPECT_FALSE(entry->isOpaque());
  EXPECT_TRUE(entry->hasShadow());
  EXPECT_EQ(entry->backgroundColor().alphaComponent(), 0.0);
  EXPECT_TRUE(entry->acceptsMouseMovedEvents());
  EXPECT_FALSE(entry->ignoresMouseEvents());
  EXPECT_TRUE(entry->isVisible());
  EXPECT_TRUE(entry->isKeyWindow());
  // The cast selects the control's delegate base, whose address may differ from that of the
  // control object itself.
  EXPECT_EQ(entry->delegate().get(), static_cast<ui::WindowDelegate*>(control.get()));

  // The range reaches the formatter rounded to single precision.
  const ui::NumberFormatter* formatter = field->formatter();
  ASSERT_NE(formatter, nullptr);
  EXPECT_EQ(formatter->minimum(), static_cast<double>(0.1f));
  EXPECT_EQ(formatter->maximum(), static_cast<double>(0.7f));
  // The value also passes through single precision, where 0.3 becomes about 0.300000012, well
  // inside the tolerance.
  EXPECT_NEAR(field->doubleValue(), 0.3, 1e-6);
  EXPECT_TRUE(owner->values.empty());
}

TEST_F(EntryTest, ReturnCommitsReportsAndClosesTheWindow) {
  control->set_values_minimum(20, 20000, 1000, 1);
  control->set_current_value(1000);
  // A weak pointer, so that the test itself doesn't keep the window alive; the shared pointer
  // returned by open() is gone at the end of this statement.
  std::weak_ptr<ui::Window> entry = open(*control);
  ASSERT_FALSE(entry.expired());

  // The locked pointer is a temporary that holds the window until enter() has returned, and no
  // longer, so the expiry check below is meaningful. 440 is exact in single precision and can be
  // compared exactly.
  enter(*entry.lock(), "440");
  EXPECT_EQ(control->current_value(), 440.0);
  EXPECT_EQ(owner->values, std::vector<double>{440.0});
  EXPECT_EQ(control->pop_up_window(), nullptr);
  EXPECT_TRUE(window->childWindows().empty());
  EXPECT_TRUE(entry.expired()) << "the window is released once the Return key is handled";
  EXPECT_TRUE(window->isKeyWindow()) << "the keyboard goes back to the control's window";
}

TEST_F(EntryTest, CommittedValueIsSinglePrecisionAndClamped) {
  // 0.3 rounded to single precision lies just above 0.3, so the formatter lets an entry past
  // the true maximum through; the control must still hold its range.
  control->set_values_minimum(0, 0.3, 0, 0);
  auto entry = open(*control);
  ASSERT_NE(entry, nullptr);
  // Traced through: 0.30000001 is below the formatter's limit of about 0.300000012 and is
  // accepted, single precision rounds it up to that limit, and the control's own clamp brings it
  // down to 0.3.
  enter(*entry, "0.30000001");
  EXPECT_EQ(control->current_value(), 0.3);
  EXPECT_EQ(owner->values, std::vector<double>{0.3});

  control->set_values_minimum(0, 1, 0, 0);
  entry = open(*control);
  ASSERT_NE(entry, nullptr);
  enter(*entry, "0.1");
  // 0.1 lies well within the range, so no clamp applies and the rounding to about 0.1000000015
  // stays visible in the stored value.
  EXPECT_EQ(control->current_value(), static_cast<double>(0.1f));
}

TEST_F(EntryTest, EntryOutsideTheRangeIsRefusedAndKeepsTheWindowOpen) {
  control->set_values_minimum(0, 1, 0, 0);
  control->set_current_value(0.5);
  auto entry = open(*control);
  ASSERT_NE(entry, nullptr);
  // 5 is above the formatter's maximum of 1, so Return must not reach the commit. The same window
  // stays up and the field keeps an error message for the user.
  enter(*entry, "5");
  EXPECT_EQ(control->current_value(), 0.5);
  EXPECT_TRUE(owner->values.empty());
  EXPECT_EQ(control->pop_up_window(), entry);
  EXPECT_FALSE(field->errorMessage().empty());
}

TEST_F(EntryTest, LosingKeyStatusDismissesWithoutChange) {
  control->set_current_value(0.5);
  std::weak_ptr<ui::Window> entry = open(*control);
  ASSERT_FALSE(entry.expired());
  // Text that was put in the field but never committed with Return; dismissal has to discard it.
  field->setStringValue("0.9");

  // Giving the main window the key status takes it from the entry window, as a click elsewhere
  // would.
  window->makeKeyWindow();
  // The window is let go through a deferred release, so it has to be drained before the weak
  // pointer can show that the window is gone.
  ui::drainDeferredReleases();
  EXPECT_EQ(control->current_value(), 0.5);
  EXPECT_TRUE(owner->values.empty());
  EXPECT_EQ(control->pop_up_window(), nullptr);
  EXPECT_TRUE(window->childWindows().empty());
  EXPECT_TRUE(entry.expired());

  // The entry view is free again for the next opening.
  auto again = open(*control);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->contentView(), pop_up);
  EXPECT_TRUE(again->isKeyWindow());
}

TEST_F(EntryTest, OneEntryViewServesTheControlThatOpenedItLast) {
  // Lies 50 above the first control in the same group, which puts its corner at (50, 110) in the
  // window. Both controls are given the same panel.
  auto second = add_control(Rect(30, 100, 120, 30));
  second->set_pop_up_view(pop_up);
  second->set_values_minimum(-10, 10, 0, 0);

  // The first control's window is still open when the second is double-clicked: the new
  // window takes the key status, and the first is dismissed.
  auto first_entry = open(*control);
  ASSERT_NE(first_entry, nullptr);
  std::weak_ptr<ui::Window> first_weak = first_entry;
  // Drops the test's own reference; otherwise the first window would stay alive and the weak
  // pointer could not expire.
  first_entry.reset();
  auto second_entry = open(*second);
  ASSERT_NE(second_entry, nullptr);
  EXPECT_EQ(control->pop_up_window(), nullptr);
  EXPECT_TRUE(first_weak.expired());
  ASSERT_EQ(window->childWindows().size(), 1u);
  EXPECT_EQ(window->childWindows()[0], second_entry);
  EXPECT_EQ(second_entry->contentView(), pop_up);
  EXPECT_EQ(pop_up->window(), second_entry.get());
  EXPECT_EQ(second_entry->frame().origin,
            (Point{window->frame().x() + 50, window->frame().y() + 110}));
  const ui::NumberFormatter* formatter = field->formatter();
  ASSERT_NE(formatter, nullptr);
  // The shared formatter must now carry the second control's range. With the first control's range
  // of 0 to 1 still in place, the -2.5 typed below would be refused.
  EXPECT_EQ(formatter->minimum(), -10.0);

  enter(*second_entry, "-2.5");
  EXPECT_EQ(second->current_value(), -2.5);
  // The commit goes only to the control that opened the panel last; the first control keeps its
  // value and sends no report.
  EXPECT_EQ(control->current_value(), 0.0);
  ASSERT_EQ(owner->senders.size(), 1u);
  EXPECT_EQ(owner->senders[0], second.get());
  EXPECT_TRUE(window->childWindows().empty());
}

TEST_F(EntryTest, SecondDoubleClickReplacesTheOpenWindow) {
  // Held by a strong pointer on purpose: the old window can still be asked whether it is visible,
  // and its address can't be reused, so comparing it with the new window is reliable.
  auto first = open(*control);
  ASSERT_NE(first, nullptr);
  // A window that cannot be key would not take the focus from the entry; the replacement
  // must not depend on the focus moving.
  control->mouseDown(
      ui::Event::mouseEvent(ui::EventType::leftMouseDown, inside(*control), 2, window.get()));
  // The press was handed straight to the control and not sent through the synthesizer, so the test
  // drains the deferred releases itself.
  ui::drainDeferredReleases();
  auto second = control->pop_up_window();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  ASSERT_EQ(window->childWindows().size(), 1u);
  EXPECT_EQ(window->childWindows()[0], second);
  EXPECT_FALSE(first->isVisible());
}

TEST_F(EntryTest, WithoutAWindowNothingOpens) {
  auto loose = std::make_shared<QL_Parameter_Control_View>(Rect(0, 0, 120, 30));
  loose->set_pop_up_view(pop_up);
  // A click count of 2 and an entry view are both present, so the missing window is the one thing
  // that can stop the opening. Without it there is no parent to attach to and no screen position
  // to compute.
  loose->mouseDown(ui::Event::mouseEvent(ui::EventType::leftMouseDown, Point{5, 5}, 2));
  EXPECT_EQ(loose->pop_up_window(), nullptr);
}

// ---- drawing ----------------------------------------------------------------------------------

bool is_green(gfx::Pixel p) { return p.g > 100 && p.g > p.r + 60 && p.g > p.b + 60; }
// This test and the next two can't accept the same pixel: yellow needs blue below 110 and blue
// needs it above 150, while red needs green below 90 and yellow needs it above 150. The limits are
// loose enough for text pixels blended at the edges.
bool is_yellow(gfx::Pixel p) { return p.r > 150 && p.g > 150 && p.b < 110; }
bool is_blue(gfx::Pixel p) { return p.b > 150 && p.r < 90 && p.g < 90; }
bool is_red(gfx::Pixel p) { return p.r > 150 && p.g < 90 && p.b < 90; }

// Counts the pixels of the image's lower (or upper) half that the test accepts.
int count_in_half(const gfx::Image& image, bool upper, bool (*test)(gfx::Pixel)) {
  int n = 0;
  // Halves are whole rows: an image 30 rows high splits into rows 0 to 14 and 15 to 29. With an
  // odd height the last row is left out of both halves.
  const int h = image.pixelHeight();
  const int first = upper ? 0 : h / 2;  // rows count from the top
  for (int y = first; y < first + h / 2; ++y) {
    for (int x = 0; x < image.pixelWidth(); ++x) n += test(image.pixel(x, y)) ? 1 : 0;
  }
  return n;
}

TEST_F(ControlTest, CapsAreGreenOnlyWhileSelected) {
  const double w = control->bounds().width();
  const double h = control->bounds().height();
  // Inside both caps' rounded ends, below the gloss band.
  const Point left{3.5, h * 0.25};
  // For the 120 by 30 control the two sample points are (3.5, 7.5) and (116.5, 7.5), mirror images
  // of each other.
  const Point right{w - 3.5, h * 0.25};

  gfx::Image idle = ui::renderView(*control);
  EXPECT_FALSE(is_green(idle.pixelAt(left)));
  EXPECT_FALSE(is_green(idle.pixelAt(right)));
  // Without this check the two above would also pass on a cap that was not drawn at all, as a
  // clear pixel isn't green either.
  EXPECT_EQ(idle.pixelAt(left).a, 255) << "the cap is painted";

  control->set_selected(true);
  gfx::Image selected = ui::renderView(*control);
  EXPECT_TRUE(is_green(selected.pixelAt(left)));
  EXPECT_TRUE(is_green(selected.pixelAt(right)));
  // The cap is rounded: its outer corner stays clear.
  EXPECT_EQ(selected.pixelAt(Point{0.5, 0.5}).a, 0);
  EXPECT_EQ(selected.pixelAt(Point{w - 0.5, h - 0.5}).a, 0);
  // The body between the caps is not tinted.
  EXPECT_FALSE(is_green(selected.pixelAt(Point{8, h * 0.25})));
}

TEST_F(ControlTest, ReadoutBelowAndCaptionAbove) {
  control->set_current_value(0.5);
  const std::string caption = "Rate";
  control->set_description(&caption);
  gfx::Image image = ui::renderView(*control);
  // Each text is checked twice: some pixels in its own half and none in the other, so swapped or
  // overlapping texts fail.
  EXPECT_GT(count_in_half(image, false, is_yellow), 0);
  EXPECT_EQ(count_in_half(image, true, is_yellow), 0);
  EXPECT_GT(count_in_half(image, true, is_blue), 0);
  EXPECT_EQ(count_in_half(image, false, is_blue), 0);

  const ui::Color red = ui::Color::colorWithDeviceRed(1, 0, 0, 1);
  control->set_colors_for_readout(&red, nullptr);
  // An image is a snapshot of one rendering, so the view has to be rendered again for the new
  // colour to show.
  image = ui::renderView(*control);
  EXPECT_GT(count_in_half(image, false, is_red), 0);
  EXPECT_EQ(count_in_half(image, false, is_yellow), 0);
  EXPECT_GT(count_in_half(image, true, is_blue), 0) << "a null colour leaves the caption";
}

TEST_F(ControlTest, TextIsDrawnWhenTheShadingsFail) {
  zelkor::ScopedLogCapture log;
  // Body panel, both caps and the shine.
  gfx::failNextFunctionCreations(4);
  // All four shading functions fail during this one rendering, and each failure logs one message.
  // The texts must be drawn regardless. If the number of shadings in an unselected control
  // changes, both the armed count and the expected count must follow.
  gfx::Image image = ui::renderView(*control);
  EXPECT_EQ(log.messages().size(), 4u);
  EXPECT_GT(count_in_half(image, false, is_yellow), 0);
  EXPECT_GT(count_in_half(image, true, is_blue), 0);
}

}  // namespace
