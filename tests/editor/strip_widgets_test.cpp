// The label, the title button, the panel view, the box and the volume meter, drawn through
// the headless backend and driven by synthesized events.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "editor/QL_Box.h"
#include "editor/QL_Button_View.h"
#include "editor/QL_Label_View.h"
#include "editor/QL_Volume_Response_View.h"
#include "editor/QL_Zelkor_Panel_View.h"
#include "editor/drawing/QL_Drawing_Kit.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Shading.h"
#include "platform/log/SystemLog.h"
#include "platform/ui/Headless.h"
#include "platform/ui/Window.h"

namespace {

using gfx::Image;
using gfx::Pixel;
using gfx::Point;
using gfx::Rect;

// Rounds to the nearest 8-bit step, so 0.2199 becomes 56 (56.07 rounded). The tolerances passed
// along with a grey or colour count these steps, not fractions.
int level(double v) { return static_cast<int>(std::lround(v * 255.0)); }

// The tolerance covers the three colour channels only. Alpha has to be exactly 255, so a grey
// expectation also says that the pixel is completely covered. `where` names the probe in the
// failure text, because the reported line is the same for all callers.
void expect_grey(const Pixel& p, double grey, int tolerance, const std::string& where) {
  EXPECT_NEAR(p.r, level(grey), tolerance) << where;
  EXPECT_NEAR(p.g, level(grey), tolerance) << where;
  EXPECT_NEAR(p.b, level(grey), tolerance) << where;
  EXPECT_EQ(p.a, 255) << where;
}

// Takes the channels as fractions from 0 to 1 and, like expect_grey, demands an opaque pixel
// whatever the tolerance.
void expect_rgb(const Pixel& p, double r, double g, double b, int tolerance,
                const std::string& where) {
  EXPECT_NEAR(p.r, level(r), tolerance) << where;
  EXPECT_NEAR(p.g, level(g), tolerance) << where;
  EXPECT_NEAR(p.b, level(b), tolerance) << where;
  EXPECT_EQ(p.a, 255) << where;
}

// Counts the device pixels inside `area` (points, y up) that satisfy the test.
int count_pixels(const Image& image, const Rect& area, const std::function<bool(Pixel)>& test) {
  const double s = image.scale();
  const int x0 = static_cast<int>(std::floor(area.minX() * s));
  const int x1 = static_cast<int>(std::ceil(area.maxX() * s));
  // Pixel rows count down from the top while the area's y counts up, so maxY gives the first row
  // and minY the end row. For the area {0, 0, 200, 20} of a 40 point high view at scale 4, top is
  // 160 - 80 = 80 and bottom is 160, which is the lower half. Rounding goes outwards on all four
  // sides, so a pixel the area only partly covers is counted as well.
  const int top = image.pixelHeight() - static_cast<int>(std::ceil(area.maxY() * s));
  const int bottom = image.pixelHeight() - static_cast<int>(std::floor(area.minY() * s));
  int n = 0;
  // The bounds are clamped to the image, so an area reaching past its edge counts what exists
  // instead of reading pixels outside it.
  for (int py = std::max(top, 0); py < std::min(bottom, image.pixelHeight()); ++py)
    for (int px = std::max(x0, 0); px < std::min(x1, image.pixelWidth()); ++px)
      if (test(image.pixel(px, py))) ++n;
  return n;
}

// Both tests require a lead of more than 80 steps between channels. The greys of the caps, body
// and shine have equal channels and can match neither, however bright they are.
bool is_blue(Pixel p) { return p.b >= 120 && p.b > p.r + 80 && p.b > p.g + 80; }
bool is_yellow(Pixel p) { return p.r >= 120 && p.g >= 120 && p.b + 80 < p.r; }
// The level bar: blue at alpha 0.4 over the dark body panel.
bool is_bar(Pixel p) { return p.b > p.r + 60 && p.b > p.g + 60; }

// ---- the strip look, shared by the label and the button --------------------------------------

struct Strip_Widget {
  // Becomes the last part of the test's name, so it has to be unique in the list and hold only
  // characters GoogleTest accepts there.
  const char* name;
  // The tests hold the widget as a plain ui::View, and the callables below reach the class's own
  // setters. One test body can then serve both classes.
  std::function<std::shared_ptr<ui::View>(const Rect&)> make;
  // Colour and text travel as pointers so that a test can also pass null, which the widgets treat
  // as "keep what you have".
  std::function<void(ui::View&, const ui::Color*)> set_colour;
  std::function<void(ui::View&, const std::string*)> set_text;
  std::function<std::string(ui::View&)> text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Strip_Widget. Without it a failing case would be reported with a dump of the struct's bytes.
void PrintTo(const Strip_Widget& widget, std::ostream* os) { *os << widget.name; }

// Builds the table of callables for one widget class. The casts are to references, so a view of
// another class throws std::bad_cast and fails the test instead of being used as the wrong type. A
// further class fits in if it has the same constructor, set_colors_for_info, set_description and
// description.
template <class T>
Strip_Widget strip_widget(const char* name) {
  return {name, [](const Rect& frame) { return std::make_shared<T>(frame); },
          [](ui::View& v, const ui::Color* c) { dynamic_cast<T&>(v).set_colors_for_info(c); },
          [](ui::View& v, const std::string* s) { dynamic_cast<T&>(v).set_description(s); },
          [](ui::View& v) { return dynamic_cast<T&>(v).description(); }};
}

class Strip_Widget_Test : public ::testing::TestWithParam<Strip_Widget> {
 protected:
  void TearDown() override {
    // The failure counts are set through free functions and belong to no view. One left armed by a
    // test that stopped early would otherwise spoil the drawing of a later test.
    gfx::failNextFunctionCreations(0);
    gfx::failNextShadingCreations(0);
  }
};

std::string widget_name(const ::testing::TestParamInfo<Strip_Widget>& info) {
  return info.param.name;
}

// Runs each TEST_P of this suite once per widget, under names ending in /Label and /Button.
INSTANTIATE_TEST_SUITE_P(Widgets, Strip_Widget_Test,
                         ::testing::Values(strip_widget<QL_Label_View>("Label"),
                                           strip_widget<QL_Button_View>("Button")),
                         widget_name);

// Most strip tests render this frame at scale 4, where a pixel is 0.25 points wide and pixel
// centres lie at 0.125, 0.375 and so on. That is why the probes below use such odd coordinates.
const Rect strip_frame{0, 0, 200, 40};
// The text area between the caps, as drawn at the strip frame.
const Rect info_area{5, 0, 190, 40};

TEST_P(Strip_Widget_Test, RoundedCapsDarkInsideGreyOutside) {
  auto view = GetParam().make(strip_frame);
  const Image image = ui::renderView(*view, 4);
  // Corners of both caps fall outside their half ellipses.
  for (Point corner :
       {Point{0.125, 0.125}, Point{0.125, 39.875}, Point{199.875, 0.125}, Point{199.875, 39.875}}) {
    EXPECT_EQ(image.pixelAt(corner).a, 0) << "corner " << corner.x << ", " << corner.y;
  }
  // Below the shine band: the inner edge is black, the outer edge grey (t = 0.775).
  expect_grey(image.pixelAt({4.875, 12.625}), 0, 1, "left cap, inner edge");
  // The cap is 5 points wide and t runs outwards from the body: (5 - 1.125) / 5 = 0.775. On the
  // right the same value comes from (198.875 - 195) / 5, so both caps must show the same grey.
  expect_grey(image.pixelAt({1.125, 12.625}), 0.2199, 3, "left cap, outer edge");
  expect_grey(image.pixelAt({195.125, 12.625}), 0, 1, "right cap, inner edge");
  expect_grey(image.pixelAt({198.875, 12.625}), 0.2199, 3, "right cap, outer edge");
}

TEST_P(Strip_Widget_Test, BodyPanelBrightestInTheMiddleUnderAHardEdgedShine) {
  auto view = GetParam().make(strip_frame);
  const Image image = ui::renderView(*view, 4);
  // Column x = 20, clear of the text. Body grey 0.1 · tent(t); inside the band (y 14 to 26)
  // the shine's grey tent(t) is laid over it at alpha about 0.11 to 0.15.
  struct Row {
    double y, grey;
  };
  // Worked for y = 13.875: t = 13.875 / 40 = 0.3469, the tent gives 0.6938, and a tenth of that is
  // 0.0694, or level 18. A quarter point higher the shine lifts it to 0.1431, level 36. The step
  // of 18 levels is far beyond the tolerance of 3, so a softened or shifted band edge fails.
  const Row rows[] = {
      {0.125, 0.0006},   // bottom edge: black
      {13.875, 0.0694},  // just below the band
      {14.125, 0.1431},  // just inside: the step up
      {20.125, 0.2335},  // middle row, brightest
      {25.875, 0.1431},  // just inside the top of the band
      {26.125, 0.0694},  // just above: the step down
      {39.875, 0.0006},  // top edge: black
  };
  for (const Row& r : rows) {
    expect_grey(image.pixelAt({20.125, r.y}), r.grey, 3, "row y = " + std::to_string(r.y));
  }
}

TEST_P(Strip_Widget_Test, FreshWidgetShowsDashesInBlueFromTheTop) {
  auto view = GetParam().make(strip_frame);
  EXPECT_EQ(GetParam().text(*view), "---");
  const Image image = ui::renderView(*view, 4);
  EXPECT_GT(count_pixels(image, info_area, is_blue), 3);
  // The text hangs from the top edge of the text area.
  EXPECT_EQ(count_pixels(image, {0, 0, 200, 20}, is_blue), 0);
  EXPECT_EQ(count_pixels(image, {0, 0, 5, 40}, is_blue), 0) << "nothing on the left cap";
}

TEST_P(Strip_Widget_Test, ColourReplacesTheTextColourAndNullOnlyRedraws) {
  auto view = GetParam().make(strip_frame);
  // Rendering clears the redraw request. The assertion below makes sure of that, since otherwise
  // the later check could pass on a request left over from construction.
  ui::renderView(*view);
  ASSERT_FALSE(view->needsDisplay());

  const ui::Color yellow = ui::Color::yellowColor();
  GetParam().set_colour(*view, &yellow);
  EXPECT_TRUE(view->needsDisplay());
  Image image = ui::renderView(*view, 4);
  EXPECT_EQ(count_pixels(image, info_area, is_blue), 0);
  EXPECT_GT(count_pixels(image, info_area, is_yellow), 3);

  GetParam().set_colour(*view, nullptr);
  // A null colour still asks for a redraw although nothing changes, unlike a null description,
  // which leaves the view untouched.
  EXPECT_TRUE(view->needsDisplay());
  image = ui::renderView(*view, 4);
  EXPECT_GT(count_pixels(image, info_area, is_yellow), 3) << "null kept the colour";
}

TEST_P(Strip_Widget_Test, DescriptionReplacedAndNullIgnored) {
  auto view = GetParam().make(strip_frame);
  // The blue pixels of the initial dashes serve as the baseline for the last check, and this
  // render also clears the redraw request.
  const int dashes = count_pixels(ui::renderView(*view, 4), info_area, is_blue);
  ASSERT_FALSE(view->needsDisplay());

  GetParam().set_text(*view, nullptr);
  EXPECT_EQ(GetParam().text(*view), "---");
  EXPECT_FALSE(view->needsDisplay());

  const std::string text = "WWWWWWWW";
  GetParam().set_text(*view, &text);
  EXPECT_EQ(GetParam().text(*view), text);
  EXPECT_TRUE(view->needsDisplay());
  // Eight wide letters must cover more than twice the blue of three dashes, which shows that the
  // new text is really drawn and not merely stored.
  EXPECT_GT(count_pixels(ui::renderView(*view, 4), info_area, is_blue), 2 * dashes);
}

TEST_P(Strip_Widget_Test, FailedBodyPanelLeavesTheOtherElementsDrawn) {
  struct Failure {
    void (*arm)(int);
    const char* message;
  };
  const Failure failures[] = {{gfx::failNextFunctionCreations, ql_drawing::function_error},
                              {gfx::failNextShadingCreations, ql_drawing::shading_error}};
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.message);
    auto view = GetParam().make(strip_frame);
    zelkor::ScopedLogCapture log;
    // Arming comes after the view is made and directly before the render, so the single failure is
    // left for the first function or shading the drawing creates.
    f.arm(1);  // the body panel is drawn first
    const Image image = ui::renderView(*view, 4);
    // Compares the whole log, so a second message from any other element would fail too.
    EXPECT_EQ(log.messages(), std::vector<std::string>{f.message});
    // At y = 5.125 the point is below the shine band, which starts at 14, and clear of both caps.
    // The body panel is the one element that would paint here, so zero alpha proves it absent.
    EXPECT_EQ(image.pixelAt({20.125, 5.125}).a, 0) << "no body panel";
    expect_grey(image.pixelAt({1.125, 12.625}), 0.2199, 3, "caps still drawn");
    EXPECT_GT(count_pixels(image, info_area, is_blue), 3) << "text still drawn";
    EXPECT_GT(image.pixelAt({20.125, 20.125}).a, 0) << "shine still drawn";
  }
}

TEST_P(Strip_Widget_Test, AwakeFromNibRequestsARedraw) {
  auto view = GetParam().make(strip_frame);
  ui::renderView(*view);
  ASSERT_FALSE(view->needsDisplay());
  view->awakeFromNib();
  EXPECT_TRUE(view->needsDisplay());
}

TEST(Window_Dragging_Test, OnlyThePanelLetsAPressMoveTheWindow) {
  const Rect frame{0, 0, 100, 20};
  EXPECT_FALSE(std::make_shared<QL_Label_View>(frame)->mouseDownCanMoveWindow());
  EXPECT_FALSE(std::make_shared<QL_Button_View>(frame)->mouseDownCanMoveWindow());
  EXPECT_TRUE(std::make_shared<QL_Zelkor_Panel_View>(frame)->mouseDownCanMoveWindow());
}

// ---- the button's callback -------------------------------------------------------------------

class Press_Counter : public ui::Object {
 public:
  void pressed(ui::Object& sender) {
    ++presses;
    // Kept as a bare address and only ever compared, so it does not prolong the life of the
    // sender.
    last_sender = &sender;
  }
  int presses = 0;
  ui::Object* last_sender = nullptr;
};

class Button_Callback_Test : public ::testing::Test {
 protected:
  Button_Callback_Test()
      : window(std::make_shared<ui::Window>(Rect{0, 0, 200, 60}, ui::borderlessWindowMask,
                                            ui::BackingStoreType::buffered, false)),
        button(std::make_shared<QL_Button_View>(Rect{10, 20, 120, 20})),
        events(*window) {
    // The content view starts at the window's origin and fills it, so the button's frame, x 10 to
    // 130 and y 20 to 40, is also its place in window coordinates, which the synthesized events
    // use.
    auto content = std::make_shared<ui::View>(Rect{0, 0, 200, 60});
    window->setContentView(content);
    content->addSubview(button);
  }

  std::shared_ptr<ui::Window> window;
  std::shared_ptr<QL_Button_View> button;
  // Must stay declared after window: members are initialised in the order of declaration, and this
  // one is built from *window.
  ui::EventSynthesizer events;
  const Point on_button{60, 30};
};

TEST_F(Button_Callback_Test, EachMouseDownInvokesTheCallbackOnce) {
  auto counter = std::make_shared<Press_Counter>();
  button->set_callback(&Press_Counter::pressed, counter);

  events.mouseDown(on_button);
  EXPECT_EQ(counter->presses, 1);
  EXPECT_EQ(counter->last_sender, button.get());
  events.mouseUp(on_button);
  EXPECT_EQ(counter->presses, 1) << "mouse-up does nothing";

  events.doubleClick(on_button);
  // The count goes from 1 to 3 because the action fires on each mouse-down and a double-click
  // contains two.
  EXPECT_EQ(counter->presses, 3) << "a double-click is two presses";

  // The point (170, 50) is inside the window but past the button's right edge at 130 and its top
  // at 40.
  events.click({170, 50});
  EXPECT_EQ(counter->presses, 3) << "a click beside the button";
}

TEST_F(Button_Callback_Test, WithoutACallbackClicksAreIgnored) {
  auto counter = std::make_shared<Press_Counter>();
  events.click(on_button);  // nothing set: nothing happens

  // Between them these two calls supply both an action and a target. If a call stored the half it
  // was given, the pair would be complete after the second one and the click would count 1.
  button->set_callback(&Press_Counter::pressed, nullptr);
  button->set_callback(nullptr, counter);
  events.click(on_button);
  EXPECT_EQ(counter->presses, 0) << "a null action or target sets nothing";
}

TEST_F(Button_Callback_Test, NewTargetReplacesTheOldAndNullKeepsIt) {
  auto first = std::make_shared<Press_Counter>();
  auto second = std::make_shared<Press_Counter>();
  button->set_callback(&Press_Counter::pressed, first);
  button->set_callback(&Press_Counter::pressed, second);
  // The null comes last so that it has a stored target it could wrongly clear; the click must
  // still reach the second counter.
  button->set_callback(&Press_Counter::pressed, nullptr);
  events.click(on_button);
  EXPECT_EQ(first->presses, 0);
  EXPECT_EQ(second->presses, 1);
}

TEST_F(Button_Callback_Test, TargetIsNotKeptAliveByTheButton) {
  // The target is the view that owns the button; the button must not keep it alive.
  auto counter = std::make_shared<Press_Counter>();
  // Observes the counter without owning it. After the reset below, a shared pointer held by the
  // button would be the one thing left to keep it from expiring.
  std::weak_ptr<Press_Counter> watch = counter;
  button->set_callback(&Press_Counter::pressed, counter);
  counter.reset();
  EXPECT_TRUE(watch.expired());
  events.click(on_button);  // a gone target is simply not called
}

// ---- the panel view --------------------------------------------------------------------------

TEST(Panel_View_Test, AmberPanelWithDarkerSidebars) {
  auto panel = std::make_shared<QL_Zelkor_Panel_View>(Rect{0, 0, 200, 50});
  const Image image = ui::renderView(*panel);
  // Colour (0.9, 0.62, 0.25) times v: sidebars 0.25 + 0.75 (1 − |cos π t|), panel
  // (tent(t) + 1) / 2, at the pixel centres.
  struct Column {
    double x, v;
    const char* where;
  };
  // The panel's t runs over the full width, not just the part between the sidebars: at x = 20.5, t
  // = 20.5 / 200 = 0.1025, the tent is 0.205 and v = 1.205 / 2 = 0.6025. The sidebars are 20 wide
  // with a t of their own, so x = 0.5 gives t = 0.025 and v = 0.2523.
  const Column columns[] = {
      {0.5, 0.25231, "left sidebar, outer edge"},
      {10.5, 0.94116, "left sidebar, middle"},
      {19.5, 0.25231, "left sidebar, inner edge"},
      {20.5, 0.6025, "panel beside the sidebar"},
      {100.5, 0.9975, "panel centre"},
      {179.5, 0.6025, "panel, right"},
      {180.5, 0.25231, "right sidebar, inner edge"},
      {189.5, 0.94116, "right sidebar, middle"},
      {199.5, 0.25231, "right sidebar, outer edge"},
  };
  for (const Column& c : columns) {
    // The shading varies along x only, so the bottom, middle and top rows must all show the same
    // colour.
    for (double y : {0.5, 25.5, 49.5}) {
      expect_rgb(image.pixelAt({c.x, y}), 0.9 * c.v, 0.62 * c.v, 0.25 * c.v, 2, c.where);
    }
  }
}

TEST(Panel_View_Test, AwakeFromNibRequestsARedraw) {
  auto panel = std::make_shared<QL_Zelkor_Panel_View>(Rect{0, 0, 50, 50});
  ui::renderView(*panel);
  ASSERT_FALSE(panel->needsDisplay());
  panel->awakeFromNib();
  EXPECT_TRUE(panel->needsDisplay());
}

TEST(Panel_View_Test, ColourSpacesAreCachedPerKind) {
  EXPECT_EQ(QL_Zelkor_Panel_View::get_RGB_color_space(),
            QL_Zelkor_Panel_View::get_RGB_color_space());
  EXPECT_EQ(QL_Zelkor_Panel_View::get_RGB_color_space()->model(), gfx::ColorSpace::Model::rgb);
  EXPECT_EQ(QL_Zelkor_Panel_View::get_grey_color_space()->model(), gfx::ColorSpace::Model::grey);
  EXPECT_EQ(QL_Zelkor_Panel_View::get_CMYK_color_space()->model(), gfx::ColorSpace::Model::cmyk);
}

// ---- the box ---------------------------------------------------------------------------------

// The outline (black at alpha 0.25) lies over the white shadow, so an outline pixel is at
// most 0.75 white; a pixel outside it is the shadow alone (white) or nothing.
bool outline_pixel(Pixel p) { return p.a >= 60 && p.r <= 195; }
// Not the plain opposite of outline_pixel. A pixel with red between 196 and 219 and enough alpha
// satisfies neither test, so a blurred or half-covered edge fails whichever side it was expected
// on.
bool not_outline_pixel(Pixel p) { return p.a < 20 || p.r >= 220; }

TEST(Box_Test, OutlineRunsFromFourAndAHalfInsideTheBorder) {
  auto box = std::make_shared<QL_Box>(Rect{0, 0, 100, 50});
  EXPECT_FALSE(box->isOpaque());
  // At scale 4 the 1.5-wide outline centred on x = 4.5 covers the pixels from 3.75 to 5.25
  // exactly.
  const Image image = ui::renderView(*box, 4);
  struct Probe {
    Point p;
    bool on_outline;
    const char* where;
  };
  // The outline's centre line lies 4.5 inside each border, so the right edge covers 94.75 to 96.25
  // and the top edge 44.75 to 46.25. For the corner, the arc's centre is (14.5, 14.5): (7.375,
  // 7.375) is 10.08 away, within 10 ± 0.75, while (4.625, 4.625) is 13.97 away and stays outside.
  const Probe probes[] = {
      {{3.625, 25}, false, "left of the left edge"},
      {{3.875, 25}, true, "left edge, outer pixel"},
      {{5.125, 25}, true, "left edge, inner pixel"},
      {{5.375, 25}, false, "right of the left edge"},
      {{94.625, 25}, false, "left of the right edge"},
      {{94.875, 25}, true, "right edge, inner pixel"},
      {{96.125, 25}, true, "right edge, outer pixel"},
      {{96.375, 25}, false, "right of the right edge"},
      {{50, 3.625}, false, "below the bottom edge"},
      {{50, 3.875}, true, "bottom edge"},
      {{50, 5.125}, true, "bottom edge, inner pixel"},
      {{50, 5.375}, false, "above the bottom edge"},
      {{50, 44.625}, false, "below the top edge"},
      {{50, 44.875}, true, "top edge, inner pixel"},
      {{50, 46.125}, true, "top edge, outer pixel"},
      {{50, 46.375}, false, "above the top edge"},
      {{4.625, 4.625}, false, "the sharp corner is rounded off"},
      {{7.375, 7.375}, true, "the corner's arc, radius 10"},
      {{92.625, 42.625}, true, "the opposite corner's arc"},
  };
  for (const Probe& probe : probes) {
    const Pixel p = image.pixelAt(probe.p);
    if (probe.on_outline) {
      EXPECT_TRUE(outline_pixel(p)) << probe.where << ": r " << int{p.r} << " a " << int{p.a};
    } else {
      EXPECT_TRUE(not_outline_pixel(p)) << probe.where << ": r " << int{p.r} << " a " << int{p.a};
    }
  }
  EXPECT_EQ(image.pixelAt({50, 25}).a, 0) << "the inside is left clear";
}

TEST(Box_Test, WhiteShadowFallsToTheLeftAndDown) {
  auto box = std::make_shared<QL_Box>(Rect{0, 0, 100, 50});
  const Image image = ui::renderView(*box, 4);
  // Mirror pairs just outside the outline: the shadow shows on the left and bottom sides.
  const Pixel left = image.pixelAt({3.375, 25});
  const Pixel right = image.pixelAt({96.625, 25});
  const Pixel below = image.pixelAt({50, 3.375});
  const Pixel above = image.pixelAt({50, 46.625});
  // The paired points are equally far from the outline, 3.375 from opposite borders, so a shadow
  // without an offset would give equal alphas. The margin of 30 demands a clear shift.
  EXPECT_GT(int{left.a}, int{right.a} + 30);
  EXPECT_GT(int{below.a}, int{above.a} + 30);
  // High channel values tell the white shadow from the black outline, which alpha alone could not.
  EXPECT_GE(left.r, 220);
  EXPECT_GE(left.b, 220);
  EXPECT_GE(below.g, 220);
}

TEST(Box_Test, RoundedRectPathKeepsItsPlaceAfterTheTransformIsUndone) {
  struct Case {
    float oval;
    bool corner_filled;
  };
  // The argument is the oval's full width and height, so 20 means a corner radius of 10 and leaves
  // the corner pixel empty. An oval of 0 has to give a plain rectangle with filled corners.
  const Case cases[] = {{20.0f, false}, {0.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("oval " + std::to_string(c.oval));
    // The box itself is only 10 by 10, so the path has to come from the rectangle passed in and
    // not from the view's own bounds.
    auto box = std::make_shared<QL_Box>(Rect{0, 0, 10, 10});
    Image image(110, 60);
    gfx::Context ctx(image);
    ctx.beginPath();
    box->add_rounded_rect_to_path(ctx, {5, 5, 100, 50}, c.oval, c.oval);
    ctx.setRGBFillColor(1, 0, 0, 1);
    ctx.fillPath();
    EXPECT_EQ(image.pixelAt({5.5, 5.5}).a != 0, c.corner_filled);
    EXPECT_EQ(image.pixelAt({104.5, 54.5}).a != 0, c.corner_filled);
    EXPECT_EQ(image.pixelAt({5.5, 30}).a, 255) << "left edge";
    EXPECT_EQ(image.pixelAt({4.5, 30}).a, 0);
    EXPECT_EQ(image.pixelAt({104.5, 30}).a, 255) << "right edge";
    EXPECT_EQ(image.pixelAt({105.5, 30}).a, 0);
    EXPECT_EQ(image.pixelAt({55, 54.5}).a, 255) << "top edge";
    EXPECT_EQ(image.pixelAt({55, 55.5}).a, 0);
    // The transform is restored: a unit square lands where it is asked to.
    ctx.setRGBFillColor(0, 1, 0, 1);
    // A leftover translation would leave (0.5, 0.5) unpainted, and a leftover enlargement would
    // spread the square over (1.5, 1.5).
    ctx.fillRect({0, 0, 1, 1});
    EXPECT_EQ(image.pixelAt({0.5, 0.5}).g, 255);
    EXPECT_EQ(image.pixelAt({1.5, 1.5}).a, 0);
  }
}

// ---- the volume meter ------------------------------------------------------------------------

// Bounds 111 wide give a graph frame 100 wide from x = 5.5 (5.5 in from each side).
const Rect meter_frame{0, 0, 111, 26};

// The start and end have meaning only when present is true; otherwise they stay 0.
struct Bar {
  bool present;
  double start, end;  // points
};

// The level bar's extent along the row y = 4.75 (inside the graph frame, below the shine),
// from a render at scale 2.
Bar bar_of(QL_Volume_Response_View& view) {
  const Image image = ui::renderView(view, 2);
  Bar bar{false, 0, 0};
  for (int px = 0; px < image.pixelWidth(); ++px) {
    // Turns a column index into its pixel centre, and the 0.25 below is half a pixel at scale 2.
    // Column 11 has its centre at 5.75, which puts the bar's start at 5.5; column 170, centred on
    // 85.25, gives an end of 85.5. The result spans the first to the last matching pixel, so a gap
    // between them would not show.
    const double x = (px + 0.5) / 2.0;
    if (is_bar(image.pixelAt({x, 4.75}))) {
      if (!bar.present) bar.start = x - 0.25;
      bar.present = true;
      bar.end = x + 0.25;
    }
  }
  return bar;
}

TEST(Volume_View_Test, InitialState) {
  auto view = std::make_shared<QL_Volume_Response_View>(meter_frame);
  EXPECT_EQ(view->volume(), 0.0);
  // The starting value lies below the scale's minimum of -80, so a new meter draws no bar. It also
  // differs from what set_level(0) gives, which is the scale minimum itself.
  EXPECT_EQ(view->volume_db(), -90.0);
  EXPECT_EQ(view->db_minimum(), -80.0);
  EXPECT_EQ(view->db_maximum(), 20.0);
  EXPECT_EQ(view->critical_level_db(), -12.0);
  EXPECT_EQ(view->graph_frame(), (Rect{5.5, 3, 100, 20}));
  EXPECT_EQ(view->text_color(), ui::Color::colorWithDeviceRed(0, 0, 0, 1));
  EXPECT_FALSE(bar_of(*view).present);
}

TEST(Volume_View_Test, LevelSetsDecibelsAndTheBarLength) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    float level;
    double db;
    Bar bar;
  };
  // Decibels are 20 · log10(level), and on the default scale one decibel is one point, so x = 5.5
  // + (dB + 80): a level of 0.01 is -40 dB and ends at 45.5. Only the bar is limited to the graph,
  // the stored decibels are not: 1000 keeps its 60 dB and 1e-5 its -100 dB. Zero, negative and NaN
  // levels have no usable logarithm and take the scale minimum.
  const Case cases[] = {
      {"unity is 0 dB, 80 of 100", 1.0f, 0.0, {true, 5.5, 85.5}},
      {"10 is +20 dB, full", 10.0f, 20.0, {true, 5.5, 105.5}},
      {"-40 dB", 0.01f, -40.0, {true, 5.5, 45.5}},
      {"beyond the top is cut off", 1000.0f, 60.0, {true, 5.5, 105.5}},
      {"infinite is cut off too", inf, inf, {true, 5.5, 105.5}},
      {"zero is the scale minimum", 0.0f, -80.0, {false, 0, 0}},
      {"negative is the scale minimum", -1.0f, -80.0, {false, 0, 0}},
      {"not a number is the scale minimum", nan, -80.0, {false, 0, 0}},
      {"below the bottom is empty", 1e-5f, -100.0, {false, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto view = std::make_shared<QL_Volume_Response_View>(meter_frame);
    ui::renderView(*view);
    view->set_level(c.level);
    // Has to be checked before bar_of, whose render clears the request.
    EXPECT_TRUE(view->needsDisplay());
    // NaN compares unequal even to itself, so the equality check in the other branch could never
    // pass for it.
    if (std::isnan(c.level)) {
      EXPECT_TRUE(std::isnan(view->volume()));
    } else {
      EXPECT_EQ(view->volume(), static_cast<double>(c.level));
    }
    // The difference of two equal infinities is NaN, which EXPECT_NEAR would reject, so infinite
    // values are compared directly.
    if (std::isinf(c.db)) {
      EXPECT_EQ(view->volume_db(), c.db);
    } else {
      EXPECT_NEAR(view->volume_db(), c.db, 1e-5);
    }
    const Bar bar = bar_of(*view);
    EXPECT_EQ(bar.present, c.bar.present);
    if (c.bar.present && bar.present) {
      EXPECT_NEAR(bar.start, c.bar.start, 0.01);
      EXPECT_NEAR(bar.end, c.bar.end, 0.01);
    }
  }
}

TEST(Volume_View_Test, LocationAndDecibelsAreInverse) {
  auto view = std::make_shared<QL_Volume_Response_View>(meter_frame);
  struct Case {
    float db, x;
  };
  // With 100 dB over 100 points, -12 dB lies 68 points in: 5.5 + 68 = 73.5.
  const Case cases[] = {{-80, 5.5f}, {20, 105.5f}, {0, 85.5f}, {-30, 55.5f}, {-12, 73.5f}};
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(view->location_for_db(c.db), c.x) << c.db << " dB";
    EXPECT_FLOAT_EQ(view->db_for_location(c.x), c.db) << "x = " << c.x;
  }
  // The range goes beyond both ends of the scale on purpose: the mapping is linear and not
  // clamped, so -95 dB goes to x = -9.5 and comes back. Clamping here would break the round trip
  // even though the drawn bar is limited.
  for (float db = -95.0f; db <= 30.0f; db += 1.37f) {
    EXPECT_NEAR(view->db_for_location(view->location_for_db(db)), db, 1e-4) << db << " dB";
  }
  // A new scale moves the mapping; no redraw.
  ui::renderView(*view);
  // Sets both ends, the minimum first. The scale now spans 60 dB, so -30 dB is half way: 5.5 + 50
  // = 55.5.
  view->set_db_minimum(-60.0f, 0.0f);
  EXPECT_FALSE(view->needsDisplay());
  EXPECT_FLOAT_EQ(view->location_for_db(-30.0f), 55.5f);
  EXPECT_FLOAT_EQ(view->location_for_db(0.0f), 105.5f);
}

TEST(Volume_View_Test, RedrawRequests) {
  auto view = std::make_shared<QL_Volume_Response_View>(meter_frame);
  const ui::Color red = ui::Color::colorWithDeviceRed(1, 0, 0, 1);
  struct Case {
    const char* what;
    std::function<void(QL_Volume_Response_View&)> act;
    bool redraws;
  };
  // The cases act on one view in this order, and the checks after the loop depend on it: the null
  // text colour must follow the red one to show that it keeps it.
  const Case cases[] = {
      {"critical level", [](auto& v) { v.set_critical_level(-6.0f); }, true},
      {"text colour", [&](auto& v) { v.set_text_color(&red); }, true},
      {"null text colour", [](auto& v) { v.set_text_color(nullptr); }, true},
      {"drawGraph", [](auto& v) { v.drawGraph(); }, true},
      {"zone colours", [&](auto& v) { v.set_curve_color(&red, nullptr, nullptr); }, false},
      {"scale", [](auto& v) { v.set_db_minimum(-70.0f, 10.0f); }, false},
  };
  for (const Case& c : cases) {
    // Clears the request left by the previous case, so that each result belongs to its own action.
    ui::renderView(*view);
    ASSERT_FALSE(view->needsDisplay());
    c.act(*view);
    EXPECT_EQ(view->needsDisplay(), c.redraws) << c.what;
  }
  EXPECT_EQ(view->critical_level_db(), -6.0);
  EXPECT_EQ(view->text_color(), red) << "null kept the colour";
}

TEST(Volume_View_Test, ZoneColoursReplaceTheBarOnlyWhenAllThreeAreSet) {
  const ui::Color curve = ui::Color::colorWithDeviceRed(1, 0, 0, 1);
  const ui::Color fill = ui::Color::colorWithDeviceRed(0, 1, 0, 1);
  const ui::Color critical = ui::Color::colorWithDeviceRed(1, 1, 0, 1);
  auto view = std::make_shared<QL_Volume_Response_View>(meter_frame);
  view->set_level(1.0f);
  view->set_curve_color(&curve, &fill, nullptr);
  EXPECT_TRUE(bar_of(*view).present) << "two of three: still the plain bar";

  // Null arguments keep the colours set earlier, so this call completes the set begun above
  // instead of clearing two of its members.
  view->set_curve_color(nullptr, nullptr, &critical);  // now all three
  const Image image = ui::renderView(*view, 2);
  // Opaque zones: the fill colour up to the critical level (-12 dB at x = 73.5), the
  // critical colour above it, and the level's own fill hidden under them.
  const Pixel below_critical = image.pixelAt({40, 4.75});
  // A level of 1.0 ends at x = 85.5, so this point lies beyond the level's own bar. The critical
  // zone is expected here all the same, since the zones do not stop at the level.
  const Pixel above_critical = image.pixelAt({90, 4.75});
  EXPECT_EQ(below_critical.r, 0);
  EXPECT_EQ(below_critical.g, 255);
  EXPECT_EQ(above_critical.r, 255);
  EXPECT_EQ(above_critical.g, 255);
  EXPECT_EQ(above_critical.b, 0);
  EXPECT_NE(image.pixelAt({5.25, 4.75}).g, 255) << "zones stay inside the graph frame";
}

TEST(Volume_View_Test, ScaleWithMeetingEndsStillDraws) {
  // A scale of zero span maps every level to an infinite or undefined x; the bar must come
  // out empty or full, never anything outside the graph.
  auto view = std::make_shared<QL_Volume_Response_View>(meter_frame);
  // Dividing by the zero span gives each kind of bad position in turn: level 1 is 0 dB and yields
  // 0 / 0, NaN; level 10 is +20 dB and yields plus infinity; level 0.1 is -20 dB and yields minus
  // infinity.
  view->set_db_minimum(0.0f, 0.0f);
  for (float level : {1.0f, 10.0f, 0.1f}) {
    view->set_level(level);
    const Image image = ui::renderView(*view, 2);
    // Pixel centre (1.25, 8.75): t = 0.75 across the cap.
    expect_grey(image.pixelAt({1.25, 8.75}), 0.2134, 4, "left cap unaffected");
    // Checks the strips beside the graph frame, 0 to 5.5 here and 105.5 to 111 below. What happens
    // inside the frame is left open, as empty and full are both accepted.
    EXPECT_EQ(count_pixels(image, {0, 0, 5.5, 26}, is_bar), 0);
    EXPECT_EQ(count_pixels(image, {105.5, 0, 5.5, 26}, is_bar), 0);
  }
}

TEST(Volume_View_Test, StripElementsAroundTheBar) {
  auto view = std::make_shared<QL_Volume_Response_View>(meter_frame);
  view->set_level(1.0f);
  const Image image = ui::renderView(*view, 4);
  EXPECT_EQ(image.pixelAt({0.125, 0.125}).a, 0) << "rounded left end";
  EXPECT_EQ(image.pixelAt({110.875, 25.875}).a, 0) << "rounded right end";
  // Between the body's bottom edge and the graph frame the panel shows, unbarred.
  const Pixel under_graph = image.pixelAt({40.125, 1.125});
  EXPECT_EQ(under_graph.a, 255);
  // Blue at alpha 0.4 adds about 102 steps on its own, so a value under 40 rules out the bar.
  EXPECT_LT(under_graph.b, 40);
  // The shine lies over the bar in the middle rows.
  EXPECT_GT(image.pixelAt({40.125, 13.125}).r, image.pixelAt({40.125, 4.875}).r + 20);
}

}  // namespace
