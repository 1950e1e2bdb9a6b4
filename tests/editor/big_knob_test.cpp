#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "editor/QL_Big_Knob_View.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Headless.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Records each value callback and the value the knob reported at that moment.
class Recorder : public ui::Object {
 public:
  void changed(ui::Object& sender) {
    ++calls;
    if (auto* knob = dynamic_cast<QL_Big_Knob_View*>(&sender)) last = knob->current_value();
  }
  int calls = 0;
  double last = std::numeric_limits<double>::quiet_NaN();
};

bool bluish(gfx::Pixel p) { return p.a > 200 && p.b > p.r + 80 && p.b > p.g + 80; }

// A knob in a window, placed away from the window's origin so that a missing conversion from
// window to view coordinates shows.
class KnobTest : public ::testing::Test {
 protected:
  static constexpr double kOffsetX = 30.0;
  static constexpr double kOffsetY = 20.0;

  void make_knob(double width, double height) {
    window_ = std::make_shared<ui::Window>(gfx::Rect{0, 0, 400, 400}, ui::borderlessWindowMask,
                                           ui::BackingStoreType::buffered, false);
    auto content = std::make_shared<ui::View>(gfx::Rect{0, 0, 400, 400});
    window_->setContentView(content);
    knob_ = std::make_shared<QL_Big_Knob_View>(gfx::Rect{kOffsetX, kOffsetY, width, height});
    content->addSubview(knob_);
    recorder_ = std::make_shared<Recorder>();
    knob_->set_callback(&Recorder::changed, recorder_);
    events_ = std::make_unique<ui::EventSynthesizer>(*window_);
  }
  void SetUp() override { make_knob(200, 200); }

  // The knob's centre in view coordinates: the middle of the bounds inset by 5.
  gfx::Point centre() const {
    const gfx::Rect b = knob_->bounds();
    return {b.midX(), b.midY()};
  }
  // A point at the angle (degrees, counter-clockwise from +x) and distance from the centre,
  // in window coordinates.
  gfx::Point at_angle(double degrees, double distance) const {
    const double a = degrees * kPi / 180.0;
    const gfx::Point c = centre();
    return {kOffsetX + c.x + distance * std::cos(a), kOffsetY + c.y + distance * std::sin(a)};
  }
  gfx::Point in_window(gfx::Point view_point) const {
    return {kOffsetX + view_point.x, kOffsetY + view_point.y};
  }
  // Where the indicator dot is drawn for the angle, in view coordinates.
  gfx::Point dot_at(double degrees) const {
    const double a = degrees * kPi / 180.0;
    const double radius = (knob_->bounds().width() - 10.0) / 2.0 - 12.0;
    const gfx::Point c = centre();
    return {c.x + radius * std::cos(a), c.y + radius * std::sin(a)};
  }

  std::shared_ptr<ui::Window> window_;
  std::shared_ptr<QL_Big_Knob_View> knob_;
  std::shared_ptr<Recorder> recorder_;
  std::unique_ptr<ui::EventSynthesizer> events_;
};

TEST_F(KnobTest, InitialStateIsLinearUnitRangeAtZero) {
  EXPECT_EQ(knob_->scale_type(), 0);
  EXPECT_EQ(knob_->current_value(), 0.0);
  EXPECT_FALSE(knob_->mouseDownCanMoveWindow());
  // Without a callback set, nothing is reported and nothing breaks.
  auto bare = std::make_shared<QL_Big_Knob_View>(gfx::Rect{0, 0, 100, 100});
  bare->scrollWheel(ui::Event::scrollEvent({50, 50}, 0.0, 100.0));
  EXPECT_NEAR(bare->current_value(), 0.1, 1e-12);
}

TEST_F(KnobTest, IndicatorSitsAtTheValuesAngle) {
  struct Case {
    double value;
    double degrees;
  };
  const std::vector<Case> cases = {{0.0, 225.0}, {0.5, 90.0}, {1.0, -45.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    knob_->set_current_value(c.value);
    const gfx::Image image = ui::renderView(*knob_);
    EXPECT_TRUE(bluish(image.pixelAt(dot_at(c.degrees))));
    for (const Case& other : cases) {
      if (other.value != c.value) {
        EXPECT_FALSE(bluish(image.pixelAt(dot_at(other.degrees))));
      }
    }
  }
}

TEST_F(KnobTest, ClickSetsTheValueFromTheAngle) {
  struct Case {
    double degrees;
    double expected;
  };
  const Case cases[] = {
      {90.0, 0.5},         // straight up: the middle of the sweep
      {180.0, 1.0 / 6.0},  // left
      {0.0, 5.0 / 6.0},    // right
      {225.0, 0.0},        // the minimum's own angle
      {-45.0, 1.0},        // the maximum's own angle
      {-90.0, 1.0},        // straight below: the dead zone's right half
      {-90.5, 0.0},        // just left of straight below: the minimum
  };
  int calls = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    knob_->set_current_value(0.3);
    events_->click(at_angle(c.degrees, 50.0));
    ++calls;
    EXPECT_NEAR(knob_->current_value(), c.expected, 1e-6);
    EXPECT_EQ(recorder_->calls, calls);
    EXPECT_NEAR(recorder_->last, c.expected, 1e-6);
  }
}

TEST_F(KnobTest, ClickStraightBelowTheCentreGivesTheMaximum) {
  const gfx::Point c = centre();
  events_->click(in_window({c.x, c.y - 40.0}));
  EXPECT_EQ(knob_->current_value(), 1.0);
  events_->click(in_window({c.x - 1.0, c.y - 40.0}));
  EXPECT_EQ(knob_->current_value(), 0.0);
}

TEST_F(KnobTest, LogarithmicRangeHasTheGeometricMeanAtTheTop) {
  knob_->set_values_minimum(20.0, 20000.0, 1000.0, 1);
  knob_->set_current_value(std::sqrt(20.0 * 20000.0));
  EXPECT_EQ(knob_->scale_type(), 1);
  EXPECT_NEAR(knob_->current_value(), std::sqrt(20.0 * 20000.0), 1e-9);
  EXPECT_TRUE(bluish(ui::renderView(*knob_).pixelAt(dot_at(90.0))));

  // The value reported back is 10^u: the top is the geometric mean, the right 5/6 of the
  // decades up.
  events_->click(at_angle(90.0, 60.0));
  EXPECT_NEAR(recorder_->last, std::sqrt(20.0 * 20000.0), 1e-3);
  events_->click(at_angle(0.0, 60.0));
  EXPECT_NEAR(recorder_->last, std::pow(10.0, std::log10(20.0) + 2.5), 1e-2);
  EXPECT_NEAR(knob_->current_value(), recorder_->last, 1e-12);
}

TEST_F(KnobTest, SquareLawRangeWorksInTheSquareRoot) {
  knob_->set_values_minimum(0.0, 100.0, 25.0, 2);
  knob_->set_current_value(25.0);  // u = 5, the middle of [0, 10]
  EXPECT_TRUE(bluish(ui::renderView(*knob_).pixelAt(dot_at(90.0))));
  events_->click(at_angle(0.0, 60.0));  // u = 10 * 5/6
  EXPECT_NEAR(knob_->current_value(), (50.0 / 6.0) * (50.0 / 6.0), 1e-3);
}

TEST_F(KnobTest, ValueModelIsClampedOnLoadAndSet) {
  // A maximum below the minimum collapses the range onto the maximum.
  knob_->set_values_minimum(5.0, 2.0, 3.0, 0);
  knob_->set_current_value(4.0);
  EXPECT_EQ(knob_->current_value(), 2.0);
  knob_->scrollWheel(ui::Event::scrollEvent({0, 0}, 0.0, 500.0));
  EXPECT_EQ(knob_->current_value(), 2.0);
  // The indicator of a collapsed range still draws, at the minimum's angle.
  EXPECT_TRUE(bluish(ui::renderView(*knob_).pixelAt(dot_at(225.0))));

  // The default is clamped into the range: a double-click shows it.
  struct Case {
    double def;
    double expected;
  };
  const Case cases[] = {{-3.0, 0.0}, {7.0, 1.0}, {std::nan(""), 0.0}, {0.25, 0.25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.def);
    knob_->set_values_minimum(0.0, 1.0, c.def, 0);
    knob_->set_current_value(0.5);
    events_->doubleClick(in_window({2.0, 2.0}));  // corner: the first click leaves the value
    EXPECT_EQ(knob_->current_value(), c.expected);
  }

  knob_->set_values_minimum(0.0, 1.0, 0.0, 0);
  knob_->set_current_value(3.0);
  EXPECT_EQ(knob_->current_value(), 1.0);
  knob_->set_current_value(-3.0);
  EXPECT_EQ(knob_->current_value(), 0.0);
}

TEST_F(KnobTest, LoadingAndSettingDoNotCallBack) {
  knob_->set_values_minimum(0.0, 10.0, 1.0, 0);
  knob_->set_current_value(4.0);
  EXPECT_EQ(recorder_->calls, 0);
}

TEST_F(KnobTest, ScrollStepsByAThousandthOfTheRangePerUnit) {
  struct Case {
    const char* what;
    double start;
    double delta_x;
    double delta_y;
    double expected;
  };
  const Case cases[] = {
      {"up", 0.5, 0.0, 10.0, 0.51},
      {"horizontal scrolling turns the other way", 0.5, 10.0, 0.0, 0.49},
      {"both", 0.5, 4.0, 10.0, 0.506},
      {"clamped at the top", 0.995, 0.0, 10.0, 1.0},
      {"clamped at the bottom", 0.005, 0.0, -10.0, 0.0},
      {"not a number goes to the maximum", 0.5, 0.0, std::nan(""), 1.0},
  };
  int calls = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    knob_->set_current_value(c.start);
    events_->scroll(at_angle(90.0, 30.0), c.delta_x, c.delta_y);
    ++calls;
    EXPECT_NEAR(knob_->current_value(), c.expected, 1e-12);
    EXPECT_EQ(recorder_->calls, calls);
  }

  // The step follows the loaded range.
  knob_->set_values_minimum(-50.0, 50.0, 0.0, 0);
  knob_->set_current_value(0.0);
  events_->scroll(at_angle(90.0, 30.0), 0.0, 10.0);
  EXPECT_NEAR(knob_->current_value(), 1.0, 1e-12);
}

TEST_F(KnobTest, ClickOutsideTheEllipseKeepsTheValueButCallsBack) {
  knob_->set_current_value(0.3);
  events_->mouseDown(in_window({3.0, 197.0}));  // top-left corner of the view
  EXPECT_EQ(knob_->current_value(), 0.3);
  EXPECT_EQ(recorder_->calls, 1);
  EXPECT_EQ(recorder_->last, 0.3);
  // Not pressed: a drag from there does not turn the knob.
  events_->mouseDragged(at_angle(0.0, 50.0));
  EXPECT_EQ(knob_->current_value(), 0.3);
  EXPECT_EQ(recorder_->calls, 1);
  events_->mouseUp(at_angle(0.0, 50.0));
}

TEST_F(KnobTest, DoubleClickReturnsTheDefault) {
  knob_->set_values_minimum(0.0, 1.0, 0.25, 0);
  knob_->set_current_value(0.8);
  events_->doubleClick(at_angle(90.0, 40.0));
  EXPECT_EQ(knob_->current_value(), 0.25);
  EXPECT_EQ(recorder_->calls, 2);  // the first click's turn, then the default
  EXPECT_EQ(recorder_->last, 0.25);
  EXPECT_TRUE(bluish(ui::renderView(*knob_).pixelAt(dot_at(225.0 - 0.25 * 270.0))));
}

TEST_F(KnobTest, DragsFollowThePointerOnlyWhilePressed) {
  events_->mouseDown(at_angle(90.0, 40.0));
  EXPECT_NEAR(knob_->current_value(), 0.5, 1e-6);
  events_->mouseDragged(at_angle(180.0, 40.0));
  EXPECT_NEAR(knob_->current_value(), 1.0 / 6.0, 1e-6);
  // The angle counts, not the distance: the pointer may leave the knob.
  events_->mouseDragged(at_angle(0.0, 250.0));
  EXPECT_NEAR(knob_->current_value(), 5.0 / 6.0, 1e-6);
  EXPECT_EQ(recorder_->calls, 3);
  events_->mouseUp(at_angle(0.0, 250.0));

  // After the release a stray drag changes nothing.
  knob_->mouseDragged(ui::Event::mouseEvent(ui::EventType::leftMouseDragged, at_angle(180.0, 40.0),
                                            1, window_.get()));
  EXPECT_NEAR(knob_->current_value(), 5.0 / 6.0, 1e-6);
  EXPECT_EQ(recorder_->calls, 3);
}

TEST_F(KnobTest, CallbackTargetIsHeldWeakly) {
  recorder_.reset();
  events_->click(at_angle(90.0, 40.0));  // no target left: the click still turns the knob
  EXPECT_NEAR(knob_->current_value(), 0.5, 1e-6);

  // A null target or action leaves the old callback in place.
  auto kept = std::make_shared<Recorder>();
  knob_->set_callback(&Recorder::changed, kept);
  knob_->set_callback(&Recorder::changed, nullptr);
  knob_->set_callback(nullptr, std::make_shared<Recorder>());
  events_->click(at_angle(0.0, 40.0));
  EXPECT_EQ(kept->calls, 1);
}

TEST_F(KnobTest, NonSquareViewKeepsTheTrackCircular) {
  make_knob(160, 220);  // knob rectangle 150 x 210: the track radius is 150/2 - 12 = 63
  for (double v : {0.0, 0.25, 0.5, 0.75, 1.0}) {
    SCOPED_TRACE(v);
    knob_->set_current_value(v);
    const gfx::Image image = ui::renderView(*knob_);
    EXPECT_TRUE(bluish(image.pixelAt(dot_at(225.0 - v * 270.0))));
  }
  // The disc itself is an ellipse: it reaches higher than it is wide.
  const gfx::Image image = ui::renderView(*knob_);
  EXPECT_GT(image.pixelAt({80.0, 110.0 + 95.0}).a, 200);
  EXPECT_EQ(image.pixelAt({158.0, 110.0}).a, 0);
}

TEST_F(KnobTest, IndicatorCastsItsShadowBelowLeft) {
  // Each element of the disc is clipped to its own ellipse, and a shadow goes through the clip
  // with what casts it; so the dot, drawn unclipped over the face, is what shows a shadow.
  knob_->set_current_value(0.5);
  const gfx::Image with_dot = ui::renderView(*knob_);
  knob_->set_current_value(0.0);
  const gfx::Image without_dot = ui::renderView(*knob_);

  const gfx::Point dot = dot_at(90.0);
  const gfx::Point below_left{dot.x - 5.3, dot.y - 5.3};  // 7.5 from the dot's centre
  const gfx::Point above_right{dot.x + 5.3, dot.y + 5.3};
  const auto grey = [](gfx::Pixel p) { return (p.r + p.g + p.b) / 3; };
  EXPECT_LT(grey(with_dot.pixelAt(below_left)), grey(without_dot.pixelAt(below_left)) - 40);
  EXPECT_NEAR(grey(with_dot.pixelAt(above_right)), grey(without_dot.pixelAt(above_right)), 3);
}

TEST_F(KnobTest, NothingIsDrawnInTheCornersOutsideTheDisc) {
  knob_->set_current_value(0.5);
  const gfx::Image image = ui::renderView(*knob_);
  const gfx::Point corners[] = {{2, 2}, {2, 197}, {197, 197}, {197, 2}, {12, 12}, {188, 188}};
  for (const gfx::Point p : corners) {
    SCOPED_TRACE(p.x * 1000 + p.y);
    EXPECT_EQ(image.pixelAt(p).a, 0);
  }
  // The disc is opaque where it is drawn.
  EXPECT_EQ(image.pixelAt(centre()).a, 255);
  EXPECT_EQ(image.pixelAt({7.0, 100.0}).a, 255);  // the ring, inside the 4 wide rim band
}

}  // namespace
