// The widgets' drawing kit: the shading laws, the colour blocks, and each element's recipe
// (geometry, clipping, failure handling) drawn into images.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "editor/drawing/QL_Drawing_Kit.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Shading.h"
#include "platform/log/SystemLog.h"

namespace {

using namespace ql_drawing;
using gfx::Image;
using gfx::Pixel;

// One row of the law table. Law_Test calls the law directly with the block and t and compares the
// four outputs with the expected red, green, blue and alpha, so no drawing context or image is
// involved.
struct Law_Case {
  const char* what;
  Law law;
  // The length depends on the law: eight values for two colours with alpha, six for the menu cap,
  // whose colours have no alpha.
  std::vector<double> block;  // empty: the law reads none
  double t;
  std::array<double, 4> expected;
  // Applies to each of the four components alike; 0.0 demands the very same double.
  double tolerance;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's text when a row fails;
// without it the report would show the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const Law_Case& c) { return os << c.what; }

// The inner colour comes first and the outer one second, each as red, green, blue and alpha. The
// law returns the first at t = 0 and the second at t = 1.
const std::vector<double> grey_caps = {0, 0, 0, 1, 0.25, 0.25, 0.25, 1};
// The alphas differ (0.5 and 1) so that a law which blended them would give 0.75 in the middle,
// where the strip cap must give 1.
const std::vector<double> green_caps = {0.15, 0.75, 0.15, 0.5, 0, 0, 0, 1};
const std::vector<double> amber = {0.9, 0.62, 0.25, 1, 0.9, 0.62, 0.25, 1};
// The second colour is all zero on purpose. The panel-view laws take colour and alpha from the
// first four values, so a read from the second half would darken the result or lose the alpha of
// 0.4.
const std::vector<double> amber_translucent = {0.9, 0.62, 0.25, 0.4, 0, 0, 0, 0};
// Only the first alpha differs from 1, so the peak of 0.15 x 0.99 shows that the button law scales
// by the fourth value of the block.
const std::vector<double> button_shine = {1, 1, 1, 0.99, 1, 1, 1, 1};
// Two colours that differ in every component, so a blend that skips one shows.
const std::vector<double> two = {0.1, 0.2, 0.3, 0.4, 0.9, 0.8, 0.7, 0.6};
// Two colours of three components each, start then end. The end colour begins at index 3, not 4,
// and the law supplies the alpha of 1 itself.
const std::vector<double> menu_idle = {0.0125, 0.0125, 0.0425, 0.25, 0.25, 0.93};

// Leaves room for rounding in double arithmetic but not for a constant of another precision: the
// strip cap's mean is 0.12500000427856772, and a plain 0.125 would miss it by about 4e-9.
constexpr double exact = 1e-12;

// Values marked "single precision" differ from the double-precision formula by 1e-9 to 1e-7;
// the tolerance is far below that.
const Law_Case law_cases[] = {
    {"strip panel, bottom edge black", bg_panel_evaluate_strip, {}, 0.0, {0, 0, 0, 1}, exact},
    {"strip panel, top edge black", bg_panel_evaluate_strip, {}, 1.0, {0, 0, 0, 1}, exact},
    {"strip panel, middle", bg_panel_evaluate_strip, {}, 0.5, {0.1, 0.1, 0.1, 1}, exact},
    {"strip panel, quarter", bg_panel_evaluate_strip, {}, 0.25, {0.05, 0.05, 0.05, 1}, exact},

    {"editor panel, left edge",
     bg_panel_evaluate_editor_view,
     {},
     0.0,
     {0.35 * 0.2, 0.35 * 0.3, 0.35 * 0.8, 1},
     exact},
    {"editor panel, right edge",
     bg_panel_evaluate_editor_view,
     {},
     1.0,
     {0.35 * 0.2, 0.35 * 0.3, 0.35 * 0.8, 1},
     exact},
    {"editor panel, centre", bg_panel_evaluate_editor_view, {}, 0.5, {0.2, 0.3, 0.8, 1}, exact},

    {"panel-view panel, edge half bright",
     bg_panel_evaluate_panel_view,
     amber,
     0.0,
     {0.45, 0.31, 0.125, 1},
     exact},
    {"panel-view panel, centre",
     bg_panel_evaluate_panel_view,
     amber,
     0.5,
     {0.9, 0.62, 0.25, 1},
     exact},
    {"panel-view panel, alpha from the colour",
     bg_panel_evaluate_panel_view,
     amber_translucent,
     1.0,
     {0.45, 0.31, 0.125, 0.4},
     exact},

    {"editor sidebar, edge",
     bg_sidebars_evaluate_editor_view,
     {},
     0.0,
     {0.25 * 0.2, 0.25 * 0.3, 0.25 * 0.8, 1},
     exact},
    {"editor sidebar, far edge",
     bg_sidebars_evaluate_editor_view,
     {},
     1.0,
     {0.25 * 0.2, 0.25 * 0.3, 0.25 * 0.8, 1},
     1e-9},
    {"editor sidebar, middle (single precision)",
     bg_sidebars_evaluate_editor_view,
     {},
     0.5,
     {0.19999999344329178, 0.2999999901649376, 0.7999999737731671, 1},
     exact},

    {"panel-view sidebar, edge",
     bg_sidebars_evaluate_panel_view,
     amber,
     0.0,
     {0.225, 0.155, 0.0625, 1},
     exact},
    {"panel-view sidebar, middle (single precision)",
     bg_sidebars_evaluate_panel_view,
     amber,
     0.5,
     {0.899999970494813, 0.6199999796742044, 0.2499999918041147, 1},
     exact},
    {"panel-view sidebar, alpha from the colour",
     bg_sidebars_evaluate_panel_view,
     amber_translucent,
     0.0,
     {0.225, 0.155, 0.0625, 0.4},
     exact},

    {"strip cap, inner colour exactly",
     bg_sidebars_evaluate_strip,
     grey_caps,
     0.0,
     {0, 0, 0, 1},
     0.0},
    {"strip cap, outer colour",
     bg_sidebars_evaluate_strip,
     grey_caps,
     1.0,
     {0.25, 0.25, 0.25, 1},
     1e-12},
    {"strip cap, mean (single precision)",
     bg_sidebars_evaluate_strip,
     grey_caps,
     0.5,
     {0.12500000427856772, 0.12500000427856772, 0.12500000427856772, 1},
     exact},
    {"strip cap, green, opaque whatever the alpha",
     bg_sidebars_evaluate_strip,
     green_caps,
     0.5,
     {0.07499999743285936, 0.37499998716429683, 0.07499999743285936, 1},
     exact},

    {"shine, below the band", shine_overlay_evaluate, {}, 0.34, {0.68, 0.68, 0.68, 0}, exact},
    {"shine, lower bound inclusive",
     shine_overlay_evaluate,
     {},
     0.35,
     {0.7, 0.7, 0.7, 0.1125},
     exact},
    {"shine, peak", shine_overlay_evaluate, {}, 0.5, {1, 1, 1, 0.1499999999999996}, exact},
    // 3.333333, not 10/3: 10/3 would give 0.1125 exactly here.
    {"shine, upper bound inclusive",
     shine_overlay_evaluate,
     {},
     0.65,
     {0.7, 0.7, 0.7, 0.11250001499999847},
     exact},
    {"shine, above the band", shine_overlay_evaluate, {}, 0.66, {0.68, 0.68, 0.68, 0}, exact},
    {"button shine, peak alpha x 0.99",
     shine_overlay_evaluate_button,
     button_shine,
     0.5,
     {1, 1, 1, 0.1499999999999996 * 0.99},
     exact},
    {"button shine, below the band",
     shine_overlay_evaluate_button,
     button_shine,
     0.34,
     {0.68, 0.68, 0.68, 0},
     exact},
    {"graph shine, below the wide band",
     shine_overlay_evaluate_graph,
     {},
     0.14,
     {0.28, 0.28, 0.28, 0},
     exact},
    {"graph shine, band start is negative",
     shine_overlay_evaluate_graph,
     {},
     0.15,
     {0.3, 0.3, 0.3, -0.05416664333333404},
     exact},
    {"graph shine, fades in near 0.2",
     shine_overlay_evaluate_graph,
     {},
     0.2,
     {0.4, 0.4, 0.4, 1.4999999659037755e-08},
     exact},
    {"graph shine, peak",
     shine_overlay_evaluate_graph,
     {},
     0.5,
     {1, 1, 1, 0.1499999999999996},
     exact},
    {"graph shine, band end is negative",
     shine_overlay_evaluate_graph,
     {},
     0.85,
     {0.3, 0.3, 0.3, -0.05416660833333751},
     exact},

    {"knob face, ends are c0", body_panel_evaluate, two, 0.0, {0.1, 0.2, 0.3, 0.4}, exact},
    {"knob face, far end is c0", body_panel_evaluate, two, 1.0, {0.1, 0.2, 0.3, 0.4}, exact},
    {"knob face, middle is c1", body_panel_evaluate, two, 0.5, {0.9, 0.8, 0.7, 0.6}, exact},
    {"knob face, quarter is the mean", body_panel_evaluate, two, 0.25, {0.5, 0.5, 0.5, 0.5}, exact},

    {"knob shine, middle is c1", knob_shine_evaluate, two, 0.5, {0.9, 0.8, 0.7, 0.6}, exact},
    {"knob shine, extrapolates (single precision)",
     knob_shine_evaluate,
     two,
     0.75,
     {-0.23137083053588867, -0.04852812290191649, 0.13431458473205565, 0.31715729236602785},
     exact},
    {"knob shine, far end",
     knob_shine_evaluate,
     two,
     0.0,
     {-1.0027313232421875, -0.6270484924316406, -0.25136566162109364, 0.12431716918945324},
     exact},

    {"knob ring, rim is c0", two_color_span_evaluate_knob, two, 0.0, {0.1, 0.2, 0.3, 0.4}, exact},
    {"knob ring, first trough (single precision)",
     two_color_span_evaluate_knob,
     two,
     1.0 / 16.0,
     {0.8999999650308893, 0.7999999737731671, 0.6999999825154446, 0.5999999912577224},
     exact},
    {"knob ring, second crest",
     two_color_span_evaluate_knob,
     two,
     1.0 / 8.0,
     {0.1, 0.2, 0.3, 0.4},
     1e-12},

    {"menu cap, start",
     two_color_span_evaluate_menu,
     menu_idle,
     0.0,
     {0.0125, 0.0125, 0.0425, 1},
     exact},
    {"menu cap, linear below 0.15",
     two_color_span_evaluate_menu,
     menu_idle,
     0.14,
     {0.0125 * 0.86 + 0.25 * 0.14, 0.0125 * 0.86 + 0.25 * 0.14, 0.0425 * 0.86 + 0.93 * 0.14, 1},
     exact},
    {"menu cap, squared from 0.15 (steps back)",
     two_color_span_evaluate_menu,
     menu_idle,
     0.15,
     {0.0125 * (1 - 0.0225) + 0.25 * 0.0225, 0.0125 * (1 - 0.0225) + 0.25 * 0.0225,
      0.0425 * (1 - 0.0225) + 0.93 * 0.0225, 1},
     exact},
    {"menu cap, end", two_color_span_evaluate_menu, menu_idle, 1.0, {0.25, 0.25, 0.93, 1}, exact},
};

// Carries no state of its own; each row of law_cases becomes a separate test, so one wrong law
// does not hide the others.
class Law_Test : public ::testing::TestWithParam<Law_Case> {};

TEST_P(Law_Test, WritesTheFourOutputs) {
  const Law_Case& c = GetParam();
  // The parameter is const, so its vector yields only a const pointer. The copy gives the law a
  // writable one, and a law that wrote to its block could not alter the table.
  std::vector<double> block = c.block;
  // No row expects a value near -7 (the lowest is about -1.003), so an output that the law leaves
  // unwritten fails the comparison.
  double out[4] = {-7, -7, -7, -7};
  const double t = c.t;
  // An empty vector's data() may or may not be null, so null is passed explicitly for the laws
  // that read no block.
  c.law(block.empty() ? nullptr : block.data(), &t, out);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(out[i], c.expected[static_cast<std::size_t>(i)], c.tolerance) << "component " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Laws, Law_Test, ::testing::ValuesIn(law_cases));

// Complements the table, whose nearest points outside the band are a hundredth away: here the
// outer points lie only 1e-9 beyond the bounds, so a bound that is slightly off, or a soft fade,
// is noticed.
TEST(Shine_Law_Test, StepsAtTheBandEdges) {
  // The gloss has hard edges: 0 just outside the band, 0.75 of the peak just inside.
  const double eps = 1e-9;
  const std::array<double, 4> ts = {0.35 - eps, 0.35, 0.65, 0.65 + eps};
  const std::array<double, 4> alphas = {0.0, 0.1125, 0.1125, 0.0};
  for (std::size_t i = 0; i < ts.size(); ++i) {
    double out[4];
    shine_overlay_evaluate(nullptr, &ts[i], out);
    // The tolerance must be wider than in the table because the law gives about 0.112500015 at
    // 0.65, which is 1.5e-8 above the rounded figure used here.
    EXPECT_NEAR(out[3], alphas[i], 1e-6) << "t = " << ts[i];
  }
}

// ---- blocks and functions --------------------------------------------------------------------

class Kit_Test : public ::testing::Test {
 protected:
  // The failure counters belong to the graphics layer, not to the fixture. A test that stops at a
  // fatal assertion with a failure still armed would otherwise make the next test's first creation
  // fail.
  void TearDown() override {
    gfx::failNextFunctionCreations(0);
    gfx::failNextShadingCreations(0);
  }
  // GoogleTest builds a new fixture for each test, so a capture starts with each one. Tests that
  // loop over cases clear it themselves between cases.
  zelkor::ScopedLogCapture log;
  std::shared_ptr<const gfx::ColorSpace> rgb = gfx::ColorSpace::createDeviceRGB();
};

TEST_F(Kit_Test, TwoColorBlockHoldsBothColoursInOrder) {
  const double c0[4] = {0.1, 0.2, 0.3, 0.4};
  const double c1[4] = {0.5, 0.6, 0.7, 0.8};
  double* block = make_two_color_block(c0, c1);
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(block[i], c0[i]);
    // The second colour starts right after the first, at index 4, which is the layout the laws
    // read.
    EXPECT_EQ(block[4 + i], c1[i]);
  }
  // No function was made from this block, so it still belongs to the test. Where a block goes to
  // make_function, the tests leave the release to it.
  release_two_color_info(block);
  release_two_color_info(nullptr);  // ignored
}

TEST_F(Kit_Test, FunctionEvaluatesItsLawWithItsBlockAndClamps) {
  const double c0[4] = {0.1, 0.2, 0.3, 0.4};
  const double c1[4] = {0.9, 0.8, 0.7, 0.6};
  // The function takes over the block, so there is no release here; the block has to live as long
  // as the function, which reads it at each evaluation.
  auto function = make_function(body_panel_evaluate, make_two_color_block(c0, c1));
  ASSERT_TRUE(function);
  double out[4];
  function->evaluate(0.5, out);
  EXPECT_NEAR(out[0], 0.9, 1e-12);
  EXPECT_NEAR(out[3], 0.6, 1e-12);
  // The knob shine extrapolates below zero far from the middle; the function clamps.
  auto shine = make_function(knob_shine_evaluate, make_two_color_block(c0, c1));
  ASSERT_TRUE(shine);
  // The bare law gives about -1.003 for red at t = 0, which the function raises to exactly 0,
  // hence the comparison without tolerance. Alpha, about 0.124, is already in range and must pass
  // through unchanged.
  shine->evaluate(0.0, out);
  EXPECT_EQ(out[0], 0.0);
  EXPECT_NEAR(out[3], 0.12431716918945324, 1e-12);
}

// Refusal depends on the law as well as the pointer: a null block is an error for the laws that
// read one and normal for those that do not.
TEST_F(Kit_Test, MakeFunctionRefusesABlockLawWithoutItsBlock) {
  // A block that could not be allocated arrives as null; the law must never read it.
  EXPECT_FALSE(make_function(bg_sidebars_evaluate_strip, nullptr));
  EXPECT_FALSE(make_function(shine_overlay_evaluate_button, nullptr));
  EXPECT_FALSE(make_function(two_color_span_evaluate_menu, nullptr));
  EXPECT_FALSE(make_function(nullptr, nullptr));
  // These two laws carry their colours themselves, so null is their regular argument and a
  // function must result.
  EXPECT_TRUE(make_function(shine_overlay_evaluate, nullptr));
  EXPECT_TRUE(make_function(bg_panel_evaluate_strip, nullptr));
}

TEST_F(Kit_Test, MakeFunctionFreesTheBlockWhenCreationFails) {
  // Run under the sanitizers this leaks if the block is dropped.
  gfx::failNextFunctionCreations(1);
  const double c[4] = {0, 0, 0, 1};
  EXPECT_FALSE(make_function(bg_sidebars_evaluate_strip, make_two_color_block(c, c)));
  // The first failure used up the counter, so it has to be armed again for the second call.
  gfx::failNextFunctionCreations(1);
  const double rgb3[3] = {0, 0, 0};
  // This call takes two plain colours instead of a block, so any block it makes is out of the
  // test's reach and must be freed inside when creation fails.
  EXPECT_FALSE(create_radial_shader_function(rgb3, rgb3));
}

// Checks that the three-component colours reach the menu law, with its squared blend and its fixed
// alpha of 1.
TEST_F(Kit_Test, RadialShaderFunctionUsesTheMenuForm) {
  const double start[3] = {0.0125, 0.0125, 0.0425};
  const double end[3] = {0.25, 0.25, 0.93};
  auto function = create_radial_shader_function(start, end);
  ASSERT_TRUE(function);
  double out[4];
  // At t = 0.15 the squared form applies: the weight is 0.0225 and blue is about 0.0625. A linear
  // blend would give about 0.1756, so this point tells the two forms apart.
  function->evaluate(0.15, out);
  EXPECT_NEAR(out[2], 0.0425 * (1 - 0.0225) + 0.93 * 0.0225, 1e-12);
  EXPECT_EQ(out[3], 1.0);
  function->evaluate(1.0, out);
  EXPECT_NEAR(out[0], 0.25, 1e-12);
  EXPECT_NEAR(out[2], 0.93, 1e-12);
}

// The caps are cut from the two ends and the centre is what remains. With a cap of 15, the right
// cap starts at 10 + 100 - 15 = 95, and the centre starts at 25 with a width of 100 - 30 = 70.
TEST(Strip_Geometry_Test, CapsAndCentreFromTheBounds) {
  struct Case {
    double cap;
    Rect left, right, centre;
  };
  // The origin is not zero, so a formula that forgets the offset of the bounds gives wrong
  // positions.
  const Rect bounds{10, 20, 100, 30};
  const Case cases[] = {
      {5, {10, 20, 5, 30}, {105, 20, 5, 30}, {15, 20, 90, 30}},
      {15, {10, 20, 15, 30}, {95, 20, 15, 30}, {25, 20, 70, 30}},
  };
  for (const Case& c : cases) {
    const auto g = Strip_Geometry::from_bounds(bounds, c.cap);
    EXPECT_EQ(g.body, bounds);
    EXPECT_EQ(g.left, c.left) << "cap " << c.cap;
    EXPECT_EQ(g.right, c.right) << "cap " << c.cap;
    EXPECT_EQ(g.centre, c.centre) << "cap " << c.cap;
  }
}

// ---- drawn elements --------------------------------------------------------------------------

// Channel value 0..255 expected for a component in [0, 1].
int level(double v) { return static_cast<int>(std::lround(v * 255.0)); }

// The tolerance counts in steps of 0 to 255 and covers colour only. Alpha must be exactly 255, so
// this helper suits fully covered, opaque pixels and not the shine or antialiased edges.
void expect_rgb(const Pixel& p, double r, double g, double b, int tolerance, const char* where) {
  EXPECT_NEAR(p.r, level(r), tolerance) << where;
  EXPECT_NEAR(p.g, level(g), tolerance) << where;
  EXPECT_NEAR(p.b, level(b), tolerance) << where;
  EXPECT_EQ(p.a, 255) << where;
}

// Walks the device pixels rather than points, so it misses nothing at higher scales. It looks at
// alpha alone.
bool all_transparent(const Image& image) {
  for (int y = 0; y < image.pixelHeight(); ++y)
    for (int x = 0; x < image.pixelWidth(); ++x)
      if (image.pixel(x, y).a != 0) return false;
  return true;
}

TEST_F(Kit_Test, BodyPanelShadesFromTheBottomEdgeToTheTopInsideItsRect) {
  // The image is wider than the panel's rect, which leaves ten empty columns on each side to show
  // paint that escapes the clip.
  Image image(40, 40);
  gfx::Context ctx(image);
  ASSERT_TRUE(draw_body_panel(ctx, rgb, {10, 0, 20, 40}));
  // g = 0.1 · tent(t), t = y / 40 at the pixel centres.
  expect_rgb(image.pixelAt({20, 0.5}), 0.0025, 0.0025, 0.0025, 1, "bottom row");
  // Here t = 10.5 / 40 = 0.2625, the tent is twice that, 0.525, and the grey is 0.0525, or level
  // 13.
  expect_rgb(image.pixelAt({20, 10.5}), 0.0525, 0.0525, 0.0525, 2, "lower quarter");
  expect_rgb(image.pixelAt({20, 20.5}), 0.0975, 0.0975, 0.0975, 2, "middle row");
  expect_rgb(image.pixelAt({20, 39.5}), 0.0025, 0.0025, 0.0025, 1, "top row");
  // These are the centres of the first columns outside the rect, which runs from x = 10 to x = 30.
  EXPECT_EQ(image.pixelAt({9.5, 20.5}).a, 0) << "left of the rect";
  EXPECT_EQ(image.pixelAt({30.5, 20.5}).a, 0) << "right of the rect";
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(Kit_Test, AxialCapsAreRoundedEndsDarkInsideGreyOutside) {
  // Scale 4 for quarter-point pixels: the ellipse's edge passes well clear of those tested.
  struct Case {
    Side side;
    Rect cap;
    double inner_x, outer_x;  // pixel centres 0.125 and 3.875 points from the inner edge
    double outside_x;         // beside the cap, where the ellipse would reach but the rect not
  };
  // The left cap's inner edge is x = 5, so x = 4.875 gives t = 0.125 / 5 = 0.025 and x = 1.125
  // gives 3.875 / 5 = 0.775. The right cap's numbers are these mirrored about x = 10, so a shading
  // that runs the wrong way on one side fails.
  const Case cases[] = {
      {Side::left, {0, 0, 5, 40}, 4.875, 1.125, 5.125},
      {Side::right, {15, 0, 5, 40}, 15.125, 18.875, 14.875},
  };
  const double inner[4] = {0, 0, 0, 1};
  const double outer[4] = {0.25, 0.25, 0.25, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.side == Side::left ? "left cap" : "right cap");
    Image image(20, 40, 4);
    gfx::Context ctx(image);
    ASSERT_TRUE(draw_axial_end_cap(ctx, rgb, c.cap, c.side, inner, outer));
    // t = 0.025 at the inner edge (k² = 0.998: black); t = 0.775 at the outer one
    // (0.25 · (1 − cos²(0.775 π/2)) = 0.2199).
    expect_rgb(image.pixelAt({c.inner_x, 20.125}), 0, 0, 0, 1, "inner edge");
    expect_rgb(image.pixelAt({c.outer_x, 20.125}), 0.2199, 0.2199, 0.2199, 3, "outer edge");
    // The same grey as at mid-height: the colour depends on the distance from the inner edge
    // alone, while the ellipse only limits where it is painted.
    expect_rgb(image.pixelAt({c.outer_x, 12.625}), 0.2199, 0.2199, 0.2199, 3, "outer, low");
    const double corner_x = c.side == Side::left ? 0.125 : 19.875;
    EXPECT_EQ(image.pixelAt({corner_x, 0.125}).a, 0) << "bottom corner rounded off";
    EXPECT_EQ(image.pixelAt({corner_x, 39.875}).a, 0) << "top corner rounded off";
    EXPECT_EQ(image.pixelAt({c.outside_x, 20.125}).a, 0) << "clipped to the cap";
  }
}

TEST_F(Kit_Test, RadialCapsGlowTowardsTheirOuterTipInTheGivenColours) {
  struct Case {
    const char* what;
    Side side;
    Rect cap;
    double tip_x;  // a pixel centre 1.125 in from the outer edge, where t is about 0.986
    std::array<double, 3> start, end;
  };
  // Side and colours change together: blue must dominate on the left and red on the right, so
  // fixed colours or swapped components would fail one of the cases.
  const Case cases[] = {
      {"left, idle",
       Side::left,
       {0, 0, 15, 30},
       1.125,
       {0.0125, 0.0125, 0.0425},
       {0.25, 0.25, 0.93}},
      {"right, pressed",
       Side::right,
       {15, 0, 15, 30},
       28.875,
       {0.0425, 0.0125, 0.0125},
       {0.93, 0.25, 0.25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image image(30, 30, 4);
    gfx::Context ctx(image);
    ASSERT_TRUE(draw_radial_end_cap(ctx, rgb, c.cap, c.side, c.start.data(), c.end.data()));
    // With s about 0.972, the idle blue is 0.0425 x 0.028 + 0.93 x 0.972 = 0.905, level 231,
    // against 237 for the end colour itself. That gap is why the check below allows 8 levels.
    const Pixel tip = image.pixelAt({c.tip_x, 15.125});
    // s = t² ≈ 0.97 there: nearly the end colour.
    expect_rgb(tip, c.end[0], c.end[1], c.end[2], 8, "near the tip");
    const double corner_x = c.side == Side::left ? 0.125 : 29.875;
    EXPECT_EQ(image.pixelAt({corner_x, 0.125}).a, 0) << "bottom corner rounded off";
    EXPECT_EQ(image.pixelAt({corner_x, 29.875}).a, 0) << "top corner rounded off";
    // The centre of the first pixel column past the cap's inner edge at x = 15, at mid-height,
    // where an unclipped circle would spill over.
    const double beside_x = c.side == Side::left ? 15.125 : 14.875;
    EXPECT_EQ(image.pixelAt({beside_x, 15.125}).a, 0) << "clipped to the cap";
  }
}

TEST_F(Kit_Test, ShineIsAHardEdgedBandOverTheMiddleThirtyPercent) {
  Image image(10, 40);
  gfx::Context ctx(image);
  ASSERT_TRUE(draw_shine(ctx, rgb, {0, 0, 10, 40}, shine_overlay_evaluate));
  // The band runs from y = 14 to y = 26 (t = 0.35 to 0.65).
  struct Row {
    double y;
    double alpha;
  };
  // Neighbouring rows straddle each bound: y = 13.5 is t = 0.3375 and transparent, y = 14.5 is t =
  // 0.3625 with alpha 0.1185. At the top, 25.5 (0.6375) is still inside and 26.5 (0.6625) is
  // outside.
  const Row rows[] = {{0.5, 0},       {13.5, 0}, {14.5, 0.1185}, {20.5, 0.1497},
                      {25.5, 0.1185}, {26.5, 0}, {39.5, 0}};
  for (const Row& r : rows) {
    const Pixel p = image.pixelAt({5, r.y});
    EXPECT_NEAR(p.a, level(r.alpha), 2) << "row y = " << r.y;
  }
  // White-grey: at the peak the grey is nearly 1.
  EXPECT_GE(image.pixelAt({5, 20.5}).r, 240);
}

TEST_F(Kit_Test, EditorBackgroundPanelThenSidebarsTwentyWide) {
  Image image(200, 50);
  gfx::Context ctx(image);
  // Both laws hold their own colours, so both blocks are null. The sidebars are drawn after the
  // panel and replace it over x = 0 to 20 and 180 to 200.
  draw_2d_bg(ctx, rgb, {0, 0, 200, 50}, bg_panel_evaluate_editor_view, nullptr,
             bg_sidebars_evaluate_editor_view, nullptr);
  EXPECT_TRUE(log.messages().empty());
  // (0.2, 0.3, 0.8) · v at pixel centres: sidebar v = 0.25 + 0.75 (1 − |cos π t|) with
  // t = 0.025 or 0.975 at their edges and 0.525 10.5 units in; panel v = 0.35 + 0.65 tent.
  struct Column {
    double x, v;
    const char* where;
  };
  // Beside the left sidebar, x = 20.5 gives t = 0.1025 over the full width, a tent of 0.205 and v
  // = 0.35 + 0.65 x 0.205 = 0.48325. The sidebars measure t over their own 20 units, so x = 0.5
  // and x = 19.5 are equally dark.
  const Column columns[] = {
      {0.5, 0.25231, "left sidebar, outer edge"},
      {10.5, 0.94116, "left sidebar, middle"},
      {19.5, 0.25231, "left sidebar, inner edge"},
      {20.5, 0.48325, "panel beside the sidebar"},
      {100.5, 0.99675, "panel centre"},
      {180.5, 0.25231, "right sidebar, inner edge"},
      {189.5, 0.94116, "right sidebar, middle"},
      {199.5, 0.25231, "right sidebar, outer edge"},
  };
  for (const Column& c : columns) {
    for (double y : {0.5, 49.5}) {  // no clip: every height
      expect_rgb(image.pixelAt({c.x, y}), 0.2 * c.v, 0.3 * c.v, 0.8 * c.v, 2, c.where);
    }
  }
}

// ---- failures --------------------------------------------------------------------------------

struct Element {
  const char* name;
  // Gives elements with different parameters one signature, so the failure test can loop over
  // them. Lambdas without captures convert to this pointer; the result is true when the element
  // was drawn.
  bool (*draw)(gfx::Context&, const std::shared_ptr<const gfx::ColorSpace>&);
};

// Each element fits a 20 x 20 image. Colours and blocks are made inside the lambdas, so an entry
// can be drawn again and again.
const Element elements[] = {
    {"body panel",
     [](gfx::Context& c, const std::shared_ptr<const gfx::ColorSpace>& s) {
       return draw_body_panel(c, s, {0, 0, 20, 20});
     }},
    {"axial cap",
     [](gfx::Context& c, const std::shared_ptr<const gfx::ColorSpace>& s) {
       const double inner[4] = {0, 0, 0, 1}, outer[4] = {0.25, 0.25, 0.25, 1};
       return draw_axial_end_cap(c, s, {0, 0, 5, 20}, Side::left, inner, outer);
     }},
    {"radial cap",
     [](gfx::Context& c, const std::shared_ptr<const gfx::ColorSpace>& s) {
       const double start[3] = {0, 0, 0}, end[3] = {0.25, 0.25, 0.93};
       return draw_radial_end_cap(c, s, {5, 0, 15, 20}, Side::right, start, end);
     }},
    {"shine",
     [](gfx::Context& c, const std::shared_ptr<const gfx::ColorSpace>& s) {
       return draw_shine(c, s, {0, 0, 20, 20}, shine_overlay_evaluate);
     }},
    {"button shine",
     [](gfx::Context& c, const std::shared_ptr<const gfx::ColorSpace>& s) {
       // The block must be new on each call because draw_shine takes it over, and the failure test
       // draws each element twice for each kind of failure.
       const double c0[4] = {1, 1, 1, 0.99}, c1[4] = {1, 1, 1, 1};
       return draw_shine(c, s, {0, 0, 20, 20}, shine_overlay_evaluate_button,
                         make_two_color_block(c0, c1));
     }},
};

TEST_F(Kit_Test, EachElementSkipsItselfWithTheMessageOfTheFailedStep) {
  struct Failure {
    // Takes the number of coming creations that are to fail.
    void (*arm)(int);
    const char* message;
  };
  const Failure failures[] = {{gfx::failNextFunctionCreations, function_error},
                              {gfx::failNextShadingCreations, shading_error}};
  for (const Element& e : elements) {
    for (const Failure& f : failures) {
      SCOPED_TRACE(std::string(e.name) + ": " + f.message);
      log.clear();
      Image image(20, 20);
      gfx::Context ctx(image);
      // Armed just before the draw, and for one creation only, so the second draw below meets no
      // failure.
      f.arm(1);
      EXPECT_FALSE(e.draw(ctx, rgb));
      // The whole list is compared: one message for the failed step and none from a later step
      // that should not have been tried.
      EXPECT_EQ(log.messages(), std::vector<std::string>{f.message});
      EXPECT_TRUE(all_transparent(image)) << "nothing of the element is drawn";
      // The failure is not sticky, and the context's state was left balanced.
      log.clear();
      // Draws into the same context on purpose, since a clip or saved state left behind by the
      // failed attempt could only show there.
      EXPECT_TRUE(e.draw(ctx, rgb));
      EXPECT_TRUE(log.messages().empty());
      EXPECT_FALSE(all_transparent(image));
    }
  }
}

TEST_F(Kit_Test, ABlockThatCouldNotBeAllocatedSkipsTheElement) {
  Image image(20, 20);
  gfx::Context ctx(image);
  // The button law needs a block, so make_function refuses the null and the element reports the
  // same message as for a failed function creation.
  EXPECT_FALSE(draw_shine(ctx, rgb, {0, 0, 20, 20}, shine_overlay_evaluate_button, nullptr));
  EXPECT_EQ(log.messages(), std::vector<std::string>{function_error});
  EXPECT_TRUE(all_transparent(image));
}

// The function can still be created, since it does not involve the colour space; the shading is
// the step that fails, which is why its message is expected.
TEST_F(Kit_Test, NoColourSpaceMeansNoShading) {
  Image image(20, 20);
  gfx::Context ctx(image);
  EXPECT_FALSE(draw_body_panel(ctx, nullptr, {0, 0, 20, 20}));
  EXPECT_EQ(log.messages(), std::vector<std::string>{shading_error});
}

TEST_F(Kit_Test, BackgroundFailureEndsItAndKeepsWhatWasDrawn) {
  const double amber_colour[4] = {0.9, 0.62, 0.25, 1};
  struct Case {
    const char* what;
    // Does nothing in the third case, where the missing sidebar block is itself the failure.
    void (*arm)();
    bool block_for_sidebars;
    const char* message;
    bool panel_drawn;
  };
  const Case cases[] = {
      {"panel function", [] { gfx::failNextFunctionCreations(1); }, true, function_error, false},
      {"panel shading", [] { gfx::failNextShadingCreations(1); }, true, shading_error, false},
      {"sidebar block", [] {}, false, function_error, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    Image image(200, 20);
    gfx::Context ctx(image);
    c.arm();
    // Both blocks are handed over before anything is drawn. When the panel fails, the sidebars'
    // block is never used, yet the test does not release it: that is left to draw_2d_bg, and a
    // leak would show under the sanitizers.
    draw_2d_bg(ctx, rgb, {0, 0, 200, 20}, bg_panel_evaluate_panel_view,
               make_two_color_block(amber_colour, amber_colour), bg_sidebars_evaluate_panel_view,
               c.block_for_sidebars ? make_two_color_block(amber_colour, amber_colour) : nullptr);
    EXPECT_EQ(log.messages(), std::vector<std::string>{c.message});
    if (c.panel_drawn) {
      // The panel stays, and the sidebars never came: its half-bright edge shows at x = 0.5.
      expect_rgb(image.pixelAt({100.5, 10}), 0.9, 0.62, 0.25, 2, "panel centre");
      // At x = 0.5, t = 0.5 / 200 = 0.0025 and the tent is 0.005, so the panel's brightness is
      // 0.5025. A sidebar there would give about 0.25, half as bright, so the two cannot be
      // confused.
      const double s = (0.005 + 1) / 2;
      expect_rgb(image.pixelAt({0.5, 10}), 0.9 * s, 0.62 * s, 0.25 * s, 2, "panel edge");
    } else {
      // Only one failure was armed, so sidebars attempted after the failed panel would succeed and
      // leave paint here.
      EXPECT_TRUE(all_transparent(image));
    }
  }
}

}  // namespace
