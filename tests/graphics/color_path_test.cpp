// Path objects and colours.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/graphics/Color.h"
#include "platform/graphics/Path.h"

namespace gfx {
namespace {

// Checks paths and colours as plain values, with nothing drawn. Paths are built from ellipses,
// rectangles and single segments, then asked for their elements, their bounds and whether a point
// lies inside under either fill rule. Colours are built in a device space and read back as RGB.
// Each test makes its own objects, so the tests share no state.
TEST(Path, EllipseIsFourCubicArcsCounterClockwiseFromTheRight) {
  Path p;
  const Rect r{10, 20, 40, 20};
  p.addEllipseInRect(r);
  const auto& e = p.elements();
  ASSERT_EQ(e.size(), 6u);
  EXPECT_EQ(e[0].op, Path::Op::move);
  EXPECT_EQ(e[0].points[0], (Point{50, 30}));
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(e[static_cast<std::size_t>(i)].op, Path::Op::curve);
  EXPECT_EQ(e[1].points[2], (Point{30, 40}));  // first arc ends at the top
  // The control point lies straight above (50, 30), at 30 + 10 * 0.5522847498 = 35.522847498; 10
  // is the vertical radius.
  EXPECT_NEAR(e[1].points[0].y, 30 + 10 * 0.5522847498, 1e-9);
  EXPECT_EQ(e[5].op, Path::Op::close);
  // One point for the move and three for each of four curves make 13; the close adds none.
  EXPECT_EQ(p.pointCount(), 13u);
  EXPECT_EQ(p.boundingBox(), r);
}

// Curves are flattened finely enough for hit tests right next to the outline.
TEST(Path, ContainsPointFollowsTheCurvedOutline) {
  Path p;
  p.addEllipseInRect({-100, -100, 200, 200});
  // Half a unit is the margin on either side of radius 100. A single chord across 15 degrees would
  // sag about 0.86 at its middle, so flattening that coarse would fail here.
  for (int degrees = 0; degrees < 360; degrees += 15) {
    const double a = degrees * std::numbers::pi / 180;
    EXPECT_TRUE(p.containsPoint({99.5 * std::cos(a), 99.5 * std::sin(a)})) << degrees;
    EXPECT_FALSE(p.containsPoint({100.5 * std::cos(a), 100.5 * std::sin(a)})) << degrees;
  }
}

TEST(Path, WindingAndEvenOddRules) {
  Path same, opposite;
  same.addRect({0, 0, 40, 40});
  same.addRect({10, 10, 20, 20});
  opposite.addRect({0, 0, 40, 40});
  opposite.moveTo({10, 10});  // the inner square the other way round
  opposite.lineTo({10, 30});
  opposite.lineTo({30, 30});
  opposite.lineTo({30, 10});
  opposite.closeSubpath();
  // At (20, 20) the two squares wind to 2 in the first path, and to 1 - 1 = 0 in the second.
  // Non-zero winding fills only the first; even-odd counts two crossings and fills neither.
  EXPECT_TRUE(same.containsPoint({20, 20}));
  EXPECT_FALSE(same.containsPoint({20, 20}, true));
  EXPECT_FALSE(opposite.containsPoint({20, 20}));
  EXPECT_FALSE(opposite.containsPoint({20, 20}, true));
  EXPECT_TRUE(same.containsPoint({5, 5}));
  EXPECT_FALSE(same.containsPoint({45, 5}));

  Path open;  // a fill closes it
  open.moveTo({0, 0});
  open.lineTo({10, 0});
  open.lineTo({0, 10});
  EXPECT_TRUE(open.containsPoint({2, 2}));
  EXPECT_FALSE(open.containsPoint({8, 8}));
}

TEST(Path, BoundingBoxHoldsControlPoints) {
  Path p;
  EXPECT_EQ(p.boundingBox(), Rect{});
  p.moveTo({0, 0});
  p.curveTo({5, 20}, {10, -5}, {15, 0});
  // The control points alone set the height: y runs from -5 to 20, which the curve itself never
  // reaches.
  EXPECT_EQ(p.boundingBox(), (Rect{0, -5, 15, 25}));
  EXPECT_EQ(p.pointCount(), 4u);
  p.removeAllPoints();
  EXPECT_TRUE(p.isEmpty());
}

TEST(Color, ConvertsEverySpaceToClampedRGB) {
  using Rgb = std::array<double, 3>;
  EXPECT_EQ(Color::deviceGray(0.25).rgb(), (Rgb{0.25, 0.25, 0.25}));
  EXPECT_EQ(Color::deviceCMYK(1, 0, 0, 0).rgb(), (Rgb{0, 1, 1}));
  // Black is added to each ink before subtracting from 1: 1 - (0.5 + 0.25) = 0.25 for red.
  // Multiplying the two remainders would give 0.375.
  EXPECT_EQ(Color::deviceCMYK(0.5, 0, 0, 0.25).rgb(), (Rgb{0.25, 0.75, 0.75}));
  EXPECT_EQ(Color::deviceRGB(1.5, -0.5, 0.5).rgb(), (Rgb{1, 0, 0.5}));
  const Color c = Color::deviceRGB(0.1, 0.2, 0.3, 1).withAlpha(0.4);
  EXPECT_EQ(c.alpha(), 0.4);
  EXPECT_EQ(c.components()[2], 0.3);
  EXPECT_EQ(ColorSpace::createDeviceCMYK()->numberOfComponents(), 4);
  EXPECT_EQ(ColorSpace::createDeviceGray()->numberOfComponents(), 1);
}

}  // namespace
}  // namespace gfx
