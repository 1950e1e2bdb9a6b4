// The oscillator response graph: its arithmetic, the curve it builds, and what it paints.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "graph/QL_FM_Oscillator_Response_View.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Shading.h"
#include "platform/log/SystemLog.h"
#include "platform/ui/Headless.h"

namespace {

using gfx::Path;
using gfx::Pixel;
using gfx::Point;
using gfx::Rect;

constexpr double kPi = std::numbers::pi;
constexpr float kTwoPiFloat = 6.2831854820251465f;

// A view whose graph frame is (5, 5, 100, 50): samples fall on whole points.
std::shared_ptr<QL_FM_Oscillator_Response_View> make_view(Rect frame = {0, 0, 110, 60}) {
  return std::make_shared<QL_FM_Oscillator_Response_View>(frame);
}

const std::vector<Path::Element>& elements(const QL_FM_Oscillator_Response_View& view) {
  return view.curve_path()->path().elements();
}

// The response the curve is meant to show, worked out in single precision step by step.
float single_precision_response(double m, double beta, float x) {
  const float inner = std::sin(static_cast<float>(beta * static_cast<double>(x)));
  return std::sin(static_cast<float>(static_cast<double>(x) + m * static_cast<double>(inner)));
}

bool is_red(Pixel p) { return p.r > 150 && p.g < 100 && p.b < 100 && p.a > 200; }
bool is_green(Pixel p) { return p.g > 150 && p.r < 100 && p.b < 100; }
bool is_dark(Pixel p) { return p.r < 90 && p.g < 90 && p.b < 90 && p.a > 200; }
// The translucent blue fill over the dark panel: blue clearly above the panel's grey.
bool is_blue_fill(Pixel p) { return p.b > 90 && p.b > p.r + 50 && p.b > p.g + 50; }

std::string describe(Pixel p) {
  return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) +
         ", " + std::to_string(p.a) + ")";
}

const ui::Color kRed = ui::Color::colorWithDeviceRed(1, 0, 0, 1);
const ui::Color kGreen = ui::Color::colorWithDeviceRed(0, 1, 0, 1);

// ---- construction ------------------------------------------------------------------------

TEST(FmOscillatorResponseView, GeometryComesFromTheBoundsAndStaysOnResize) {
  auto view = make_view({10, 20, 200, 40});
  EXPECT_EQ(view->body_rect(), Rect(0, 0, 200, 40));
  EXPECT_EQ(view->left_rect(), Rect(0, 0, 5, 40));
  EXPECT_EQ(view->right_rect(), Rect(195, 0, 5, 40));
  EXPECT_EQ(view->body_panel_rect(), Rect(5, 0, 190, 40));
  EXPECT_EQ(view->control_rect(), Rect(5, 5, 190, 30));
  EXPECT_EQ(view->graph_frame(), view->control_rect());

  view->setFrame({10, 20, 400, 80});
  EXPECT_EQ(view->graph_frame(), Rect(5, 5, 190, 30));
  EXPECT_DOUBLE_EQ(view->x_scale(), 190.0 / static_cast<double>(kTwoPiFloat));
}

TEST(FmOscillatorResponseView, DefaultsShowAPlainSineWithNoCurveYet) {
  auto view = make_view();
  EXPECT_EQ(view->modulation_index(), 0.0);
  EXPECT_EQ(view->modulation_factor(), 1.0);
  EXPECT_EQ(view->x_min(), 0.0);
  EXPECT_EQ(view->x_max(), 6.2831854820251465);
  EXPECT_EQ(view->y_min(), -1.0);
  EXPECT_EQ(view->y_max(), 1.0);
  EXPECT_DOUBLE_EQ(view->x_scale(), 100.0 / 6.2831854820251465);
  EXPECT_DOUBLE_EQ(view->y_scale(), 25.0);
  ASSERT_TRUE(view->text_color().has_value());
  EXPECT_EQ(*view->text_color(), ui::Color::colorWithDeviceRed(0, 0, 0, 1));
  EXPECT_FALSE(view->curve_color().has_value());
  EXPECT_FALSE(view->fill_color().has_value());
  EXPECT_EQ(view->curve_path(), nullptr);
}

TEST(FmOscillatorResponseView, ColourSettersIgnoreNullAndDoNotBuildTheCurve) {
  auto view = make_view();
  view->set_curve_color(&kGreen, nullptr);
  EXPECT_EQ(view->curve_color(), kGreen);
  EXPECT_FALSE(view->fill_color().has_value());
  view->set_curve_color(nullptr, &kRed);
  EXPECT_EQ(view->curve_color(), kGreen);
  EXPECT_EQ(view->fill_color(), kRed);
  EXPECT_EQ(view->curve_path(), nullptr);

  view->set_text_color(&kRed);
  EXPECT_EQ(view->text_color(), kRed);
  // A null text colour keeps the colour but still asks for a redraw.
  auto image = ui::renderView(*view);
  ASSERT_FALSE(view->needsDisplay());
  view->set_text_color(nullptr);
  EXPECT_EQ(view->text_color(), kRed);
  EXPECT_TRUE(view->needsDisplay());
}

TEST(FmOscillatorResponseView, DrawGraphTakesTranslucentBlackAsTheDefaultCurveColour) {
  auto view = make_view();
  view->drawGraph();
  EXPECT_EQ(view->curve_color(), ui::Color::colorWithDeviceRed(0, 0, 0, 0.3));
  EXPECT_DOUBLE_EQ(view->curve_path()->lineWidth(), 2.0);

  auto coloured = make_view();
  coloured->set_curve_color(&kGreen, nullptr);
  coloured->drawGraph();
  EXPECT_EQ(coloured->curve_color(), kGreen);
}

// ---- arithmetic --------------------------------------------------------------------------

TEST(FmOscillatorResponseView, ResponseIsTheSinglePrecisionFmSine) {
  struct Case {
    double m, beta;
  };
  const Case cases[] = {{0, 1}, {1, 1}, {3, 0.5}, {5, 2.5}, {10, 7}, {-2, 1.3}, {0.7, -3}};
  for (const auto& c : cases) {
    auto view = make_view();
    view->set_modulation_index(static_cast<float>(c.m));
    view->set_modulation_factor(static_cast<float>(c.beta));
    for (int i = 0; i <= 64; ++i) {
      const float x = static_cast<float>(i) * kTwoPiFloat / 64.0f;
      const float got = view->response_for_value(x);
      SCOPED_TRACE("m " + std::to_string(c.m) + " beta " + std::to_string(c.beta) + " x " +
                   std::to_string(x));
      // The view holds the single-precision arguments it was given.
      const double m = static_cast<double>(static_cast<float>(c.m));
      const double beta = static_cast<double>(static_cast<float>(c.beta));
      EXPECT_EQ(got, single_precision_response(m, beta, x));
      // Single-precision sines stay within a few float steps of the exact curve, scaled by
      // how far m·β stretches an error in x.
      const double exact =
          std::sin(static_cast<double>(x) + c.m * std::sin(c.beta * static_cast<double>(x)));
      EXPECT_NEAR(got, exact, 2e-6 * (1.0 + std::abs(c.m * c.beta)));
    }
  }
}

TEST(FmOscillatorResponseView, ZeroIndexGivesThePlainSineWhateverTheFactor) {
  for (const float beta : {0.0f, 0.5f, 1.0f, 3.7f, 10.0f, -4.0f}) {
    auto view = make_view();
    view->set_modulation_factor(beta);
    for (int i = 0; i <= 32; ++i) {
      const float x = static_cast<float>(i) * kTwoPiFloat / 32.0f;
      EXPECT_EQ(view->response_for_value(x), std::sin(x)) << "beta " << beta << " x " << x;
    }
  }
}

TEST(FmOscillatorResponseView, MappingFunctionsInvertEachOther) {
  auto view = make_view({0, 0, 210, 80});  // graph frame (5, 5, 200, 70)
  view->set_y_minimum(-1.1f, 1.1f);
  EXPECT_FLOAT_EQ(view->location_for_x(0.0f), 5.0f);
  EXPECT_FLOAT_EQ(view->location_for_x(kTwoPiFloat), 205.0f);
  EXPECT_FLOAT_EQ(view->location_for_y(-1.1f), 5.0f);
  EXPECT_FLOAT_EQ(view->location_for_y(1.1f), 75.0f);
  EXPECT_FLOAT_EQ(view->location_for_y(0.0f), 40.0f);
  EXPECT_FLOAT_EQ(view->x_for_location(105.0f), kTwoPiFloat / 2.0f);
  EXPECT_FLOAT_EQ(view->y_for_location(40.0f), 0.0f);

  for (const float v : {-1.1f, -0.37f, 0.0f, 0.5f, 1.0f, 3.14159f, 6.2f}) {
    EXPECT_NEAR(view->x_for_location(view->location_for_x(v)), v, 1e-6f);
    EXPECT_NEAR(view->y_for_location(view->location_for_y(v)), v, 1e-6f);
  }
  for (const float loc : {5.0f, 17.25f, 40.0f, 75.0f, 204.5f}) {
    EXPECT_NEAR(view->location_for_x(view->x_for_location(loc)), loc, 1e-4f);
    EXPECT_NEAR(view->location_for_y(view->y_for_location(loc)), loc, 1e-4f);
  }
}

// ---- the curve ---------------------------------------------------------------------------

TEST(FmOscillatorResponseView, FrameOfWidth100Gives102PointsOneApart) {
  auto view = make_view();
  view->set_modulation_index(2.0f);
  const auto& el = elements(*view);
  ASSERT_EQ(el.size(), 102u);
  EXPECT_EQ(el[0].op, Path::Op::move);
  EXPECT_EQ(el[0].points[0].x, 5.0);
  // The first line repeats the start point.
  EXPECT_EQ(el[1].points[0], el[0].points[0]);
  for (std::size_t i = 1; i < el.size(); ++i) {
    EXPECT_EQ(el[i].op, Path::Op::line) << i;
    EXPECT_EQ(el[i].points[0].x, 5.0 + static_cast<double>(i - 1)) << i;
  }
  EXPECT_EQ(el.back().points[0].x, view->graph_frame().maxX());
  // Redrawing reuses the path rather than appending to it.
  view->set_modulation_factor(3.0f);
  EXPECT_EQ(elements(*view).size(), 102u);
}

TEST(FmOscillatorResponseView, OddWidthStillEndsOnTheRightEdge) {
  auto view = make_view({0, 0, 147.3, 40});
  view->drawGraph();
  const auto& el = elements(*view);
  ASSERT_EQ(el.size(), 102u);
  EXPECT_NEAR(el.back().points[0].x, view->graph_frame().maxX(), 1e-4);
  for (std::size_t i = 2; i < el.size(); ++i) {
    EXPECT_NEAR(el[i].points[0].x - el[i - 1].points[0].x, 1.373, 1e-4) << i;
    // The sample position is carried in single precision from one step to the next.
    const double x = el[i].points[0].x;
    EXPECT_EQ(static_cast<double>(static_cast<float>(x)), x) << i;
  }
}

TEST(FmOscillatorResponseView, EveryPointLiesOnTheResponse) {
  auto view = make_view();
  view->set_modulation_index(3.0f);
  view->set_modulation_factor(0.5f);
  for (const auto& e : elements(*view)) {
    const float px = static_cast<float>(e.points[0].x);
    const float expected = view->location_for_y(view->response_for_value(view->x_for_location(px)));
    EXPECT_EQ(e.points[0].y, static_cast<double>(expected)) << "at x " << px;
  }
}

TEST(FmOscillatorResponseView, DefaultCurveIsOneSinePeriodTouchingTheTop) {
  auto view = make_view();
  view->drawGraph();
  const auto& el = elements(*view);
  const Rect g = view->graph_frame();
  EXPECT_NEAR(el.front().points[0].y, g.midY(), 1e-9);
  EXPECT_NEAR(el.back().points[0].y, g.midY(), 1e-4);
  // x = π/2 is a quarter of the way across: sample 25, touching the top edge.
  EXPECT_NEAR(el[1 + 25].points[0].y, g.maxY(), 1e-4);
  EXPECT_NEAR(el[1 + 75].points[0].y, g.minY(), 1e-4);
  // One period: above the middle in the first half, below it in the second.
  for (std::size_t k = 1; k < 50; ++k) EXPECT_GT(el[1 + k].points[0].y, g.midY()) << k;
  for (std::size_t k = 51; k < 100; ++k) EXPECT_LT(el[1 + k].points[0].y, g.midY()) << k;
}

TEST(FmOscillatorResponseView, CurveStartsAtZeroAndIntegerFactorsEndThere) {
  struct Case {
    float m, beta;
    bool ends_at_zero;
  };
  const Case cases[] = {{1, 1, true},      {3.5f, 2, true},  {10, 7, true},   {5, 3, true},
                        {1, 0.25f, false}, {5, 2.5f, false}, {3, 0.5f, false}};
  for (const auto& c : cases) {
    auto view = make_view();
    view->set_modulation_index(c.m);
    view->set_modulation_factor(c.beta);
    const auto& el = elements(*view);
    const double mid = view->graph_frame().midY();
    SCOPED_TRACE("m " + std::to_string(c.m) + " beta " + std::to_string(c.beta));
    EXPECT_NEAR(el.front().points[0].y, mid, 1e-9);
    const double expected_end =
        mid + 25.0 * std::sin(2 * kPi + static_cast<double>(c.m) *
                                            std::sin(2 * kPi * static_cast<double>(c.beta)));
    EXPECT_NEAR(el.back().points[0].y, expected_end, 0.01);
    if (c.ends_at_zero) {
      EXPECT_NEAR(el.back().points[0].y, mid, 0.01);
    }
  }
  // sin(2π + sin(π/2)) = sin(1): the closing chord of that fill slopes upwards.
  auto sloped = make_view();
  sloped->set_modulation_index(1.0f);
  sloped->set_modulation_factor(0.25f);
  EXPECT_NEAR(elements(*sloped).back().points[0].y, 30.0 + 25.0 * std::sin(1.0), 0.01);
}

TEST(FmOscillatorResponseView, EditorRangeKeepsTheCurveOffTheFrameEdges) {
  struct Case {
    float m, beta;
    // A jagged curve's sharp corners are stroked with miter joins that may overshoot its
    // points by several line widths; only smooth curves keep their paint off the edges.
    bool smooth;
  };
  const Case cases[] = {
      {0, 1, true}, {1, 1, true}, {3, 0.5f, true}, {5, 2.5f, false}, {10, 7, false}};
  for (const auto& [m, beta, smooth] : cases) {
    auto view = make_view();
    view->set_y_minimum(-1.1f, 1.1f);
    view->set_curve_color(&kGreen, &kRed);
    view->set_modulation_index(m);
    view->set_modulation_factor(beta);
    const Rect g = view->graph_frame();
    SCOPED_TRACE("m " + std::to_string(m) + " beta " + std::to_string(beta));
    // |response| <= 1 keeps every point 25 · (1 − 1/1.1) ≈ 2.3 points inside the frame.
    for (const auto& e : elements(*view)) {
      EXPECT_GT(e.points[0].y, g.minY() + 2.2);
      EXPECT_LT(e.points[0].y, g.maxY() - 2.2);
    }
    if (!smooth) continue;
    // Nothing of the curve or its fill reaches the frame's top or bottom row of pixels.
    const auto image = ui::renderView(*view, 2.0);
    for (double x = g.minX() + 0.25; x < g.maxX(); x += 0.5) {
      for (const double y : {g.minY() + 0.25, g.maxY() - 0.25}) {
        const Pixel p = image.pixelAt({x, y});
        EXPECT_TRUE(is_dark(p)) << "at (" << x << ", " << y << ") " << describe(p);
      }
    }
  }
}

// ---- what it paints ----------------------------------------------------------------------

TEST(FmOscillatorResponseView, PanelCapsAndShineWithoutACurve) {
  auto view = make_view({0, 0, 110, 100});
  const auto image = ui::renderView(*view, 2.0);
  // Rounded caps: the corners are left transparent.
  EXPECT_EQ(image.pixelAt({0.25, 0.25}).a, 0);
  EXPECT_EQ(image.pixelAt({109.75, 99.75}).a, 0);
  // The caps' outer edges are grey at mid-height, their inner edges black.
  const Pixel outer = image.pixelAt({0.25, 49.0});
  const Pixel inner = image.pixelAt({4.75, 49.0});
  EXPECT_GT(outer.r, inner.r + 25) << describe(outer) << " " << describe(inner);
  // The panel's grey rises to 0.1 at mid-height; the wide shine brightens it over the whole
  // band 0.2 < t < 0.8 and leaves the outer fifths alone.
  struct Probe {
    double t;
    int grey;
  };
  // grey = panel · (1 − alpha) + shine · alpha with the graph's shine law.
  const Probe probes[] = {{0.1, 5}, {0.3, 27}, {0.5, 60}, {0.7, 27}, {0.9, 5}};
  for (const auto& probe : probes) {
    const Pixel p = image.pixelAt({50.25, probe.t * 100.0});
    EXPECT_NEAR(p.r, probe.grey, 4) << "t " << probe.t << " " << describe(p);
    EXPECT_EQ(p.r, p.g);
    EXPECT_EQ(p.g, p.b);
    EXPECT_EQ(p.a, 255);
  }
}

TEST(FmOscillatorResponseView, DefaultCurveFillsBetweenTheSineAndTheMiddle) {
  auto view = make_view();
  view->set_curve_color(&kGreen, &kRed);
  view->drawGraph();
  const auto image = ui::renderView(*view, 2.0);
  // Column of x = π/6: the sine is at 0.5, the curve 12.5 points above the middle (30).
  const double x_sixth = 5.0 + 100.0 / 12.0;
  EXPECT_TRUE(is_red(image.pixelAt({x_sixth, 36.0}))) << describe(image.pixelAt({x_sixth, 36}));
  EXPECT_TRUE(is_dark(image.pixelAt({x_sixth, 48.0}))) << describe(image.pixelAt({x_sixth, 48}));
  EXPECT_TRUE(is_dark(image.pixelAt({x_sixth, 24.0}))) << describe(image.pixelAt({x_sixth, 24}));
  // Column of 3π/2: the trough touches the bottom; filled from the middle down.
  EXPECT_TRUE(is_red(image.pixelAt({80.25, 20.0}))) << describe(image.pixelAt({80.25, 20}));
  EXPECT_TRUE(is_dark(image.pixelAt({80.25, 40.0}))) << describe(image.pixelAt({80.25, 40}));
  // The stroke runs along the top of the hump at π/2.
  EXPECT_TRUE(is_green(image.pixelAt({30.25, 54.25}))) << describe(image.pixelAt({30.25, 54.25}));
}

TEST(FmOscillatorResponseView, ModulatedCurveIsPaintedWhereTheResponsePutsIt) {
  auto view = make_view();
  view->set_curve_color(&kGreen, &kRed);
  view->set_modulation_index(1.5f);
  view->set_modulation_factor(2.0f);  // whole periods: the closing chord is the middle line
  const auto image = ui::renderView(*view, 2.0);
  const Rect g = view->graph_frame();
  const auto curve_at = [&](double px) {
    return static_cast<double>(view->location_for_y(
        view->response_for_value(view->x_for_location(static_cast<float>(px)))));
  };
  int probed = 0;
  for (int k = 2; k <= 98; ++k) {
    const double px = g.minX() + k;
    const double c = curve_at(px);
    // Only where the curve is locally flat, so that no neighbouring segment's stroke reaches
    // the probes.
    bool flat = true;
    for (int j = -2; j <= 2; ++j) flat = flat && std::abs(curve_at(px + j) - c) <= 1.5;
    if (!flat) continue;
    const double away = c - g.midY();
    if (std::abs(away) < 8.0) continue;
    const double dir = away > 0 ? 1.0 : -1.0;
    const double beyond = c + 4.0 * dir;
    if (beyond <= g.minY() + 1 || beyond >= g.maxY() - 1) continue;
    ++probed;
    SCOPED_TRACE("column " + std::to_string(px) + " curve at " + std::to_string(c));
    const Pixel on = image.pixelAt({px + 0.25, c});
    const Pixel inside = image.pixelAt({px + 0.25, g.midY() + away / 2});
    const Pixel outside = image.pixelAt({px + 0.25, beyond});
    EXPECT_TRUE(is_green(on)) << describe(on);
    EXPECT_TRUE(is_red(inside)) << describe(inside);
    EXPECT_TRUE(is_dark(outside)) << describe(outside);
  }
  EXPECT_GE(probed, 6);
}

TEST(FmOscillatorResponseView, CurveColourAloneFallsBackToTranslucentBlueWithoutStroke) {
  auto view = make_view();
  view->set_curve_color(&kGreen, nullptr);
  view->drawGraph();
  const auto image = ui::renderView(*view, 2.0);
  const Pixel inside = image.pixelAt({30.25, 45.0});
  EXPECT_TRUE(is_blue_fill(inside)) << describe(inside);
  // Along the hump's top no green stroke appears; only the fill's edge.
  for (double y = 53.0; y <= 56.0; y += 0.5) {
    const Pixel p = image.pixelAt({30.25, y});
    EXPECT_LT(p.g, 80) << "at y " << y << " " << describe(p);
  }
  // Neither colour: the same fallback.
  auto plain = make_view();
  plain->drawGraph();
  EXPECT_TRUE(is_blue_fill(ui::renderView(*plain, 2.0).pixelAt({30.25, 45.0})));
}

TEST(FmOscillatorResponseView, FillColourAloneIsStrokedWithTheDefaultCurveColour) {
  auto view = make_view();
  view->set_curve_color(nullptr, &kRed);
  view->drawGraph();  // supplies the translucent black curve colour
  const auto image = ui::renderView(*view, 2.0);
  EXPECT_TRUE(is_red(image.pixelAt({30.25, 45.0})));
  // The translucent black stroke darkens the fill's edge at the top of the hump.
  const Pixel edge = image.pixelAt({30.25, 54.25});
  EXPECT_LT(edge.r, image.pixelAt({30.25, 45.0}).r - 30) << describe(edge);
}

TEST(FmOscillatorResponseView, CurveIsClippedToTheGraphFrame) {
  auto view = make_view();
  view->set_curve_color(&kGreen, &kRed);
  view->drawGraph();  // the default range lets the stroke overhang the top and bottom
  const auto image = ui::renderView(*view, 2.0);
  const Rect g = view->graph_frame();
  for (double x = g.minX() + 0.25; x < g.maxX(); x += 0.5) {
    for (const double y : {g.minY() - 0.25, g.maxY() + 0.25}) {
      const Pixel p = image.pixelAt({x, y});
      EXPECT_FALSE(is_red(p) || is_green(p)) << "at (" << x << ", " << y << ") " << describe(p);
    }
  }
}

TEST(FmOscillatorResponseView, AFailedShadingIsLoggedAndTheCurveStillDrawn) {
  auto view = make_view();
  view->set_curve_color(&kGreen, &kRed);
  view->drawGraph();
  zelkor::ScopedLogCapture log;
  gfx::failNextFunctionCreations(1);
  const auto image = ui::renderView(*view, 2.0);
  gfx::failNextFunctionCreations(0);
  ASSERT_EQ(log.messages().size(), 1u);
  EXPECT_EQ(log.messages()[0], "Error: couldn't create function for shading.");
  EXPECT_TRUE(is_red(image.pixelAt({30.25, 45.0})));

  log.clear();
  gfx::failNextShadingCreations(1);
  const auto second = ui::renderView(*view, 2.0);
  gfx::failNextShadingCreations(0);
  ASSERT_EQ(log.messages().size(), 1u);
  EXPECT_EQ(log.messages()[0], "Error: couldn't create shading.");
  EXPECT_TRUE(is_red(second.pixelAt({30.25, 45.0})));
}

TEST(FmOscillatorResponseView, UnplaceableCurveIsLeftOutInsteadOfDrawn) {
  // A vertical range of zero width would put every point at infinity.
  auto flat = make_view();
  flat->set_curve_color(&kGreen, &kRed);
  flat->set_y_minimum(0.5f, 0.5f);
  flat->drawGraph();
  ASSERT_NE(flat->curve_path(), nullptr);
  EXPECT_TRUE(flat->curve_path()->isEmpty());

  auto nan_index = make_view();
  nan_index->set_curve_color(&kGreen, &kRed);
  nan_index->set_modulation_index(std::nanf(""));
  EXPECT_TRUE(nan_index->curve_path()->isEmpty());
  const auto image = ui::renderView(*nan_index, 2.0);
  EXPECT_TRUE(is_dark(image.pixelAt({30.25, 45.0})));

  // A later sound setting brings the curve back.
  nan_index->set_modulation_index(1.0f);
  EXPECT_EQ(elements(*nan_index).size(), 102u);
}

}  // namespace
