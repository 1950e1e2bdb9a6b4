// The context's user space, paths, painting and clipping.
#include "platform/graphics/Context.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/graphics/Image.h"
#include "tests/graphics/test_support.h"

namespace gfx {
namespace {

using testing::blue;
using testing::near;
using testing::red;
using testing::transparent;

// Draws into small images through a context and reads pixels back to prove where the ink went.
// Most tests follow one path: make an image, make a context on it, set up the transform, clip,
// path and colour, paint, then compare single pixels or the bounds of all ink. The current path is
// held apart from the saved graphics state, so it outlives a restore, while painting or clipping
// with it uses it up. Images and contexts are local to a test, so cases cannot affect each other.
class Scales : public ::testing::TestWithParam<double> {};

TEST_P(Scales, UserSpaceIsUnflippedFromTheBottomLeftInPoints) {
  const double scale = GetParam();
  Image image(40, 30, scale);
  ASSERT_EQ(image.pixelWidth(), 40 * scale);
  ASSERT_EQ(image.pixelHeight(), 30 * scale);
  Context ctx(image);
  ctx.setRGBFillColor(1, 0, 0, 1);
  ctx.fillRect({0, 0, 10, 5});
  // Pixel rows count down from the top while user space counts up, so y = 0 in user space is the
  // last row.
  EXPECT_EQ(image.pixel(0, image.pixelHeight() - 1), red);  // bottom-left pixel
  EXPECT_EQ(image.pixel(0, 0), transparent);                // top-left pixel
  // The bounds come back in points, so the same rectangle is expected at scale 1 and at scale 2.
  EXPECT_EQ(testing::inkBounds(image), (Rect{0, 0, 10, 5}));
  EXPECT_DOUBLE_EQ(ctx.userToDeviceScale(), scale);
  // Device space grows with the scale but keeps its origin at the bottom left: at scale 2, (10, 5)
  // becomes (20, 10), not a row counted from the top.
  const Point device = ctx.convertPointToDeviceSpace({10, 5});
  EXPECT_DOUBLE_EQ(device.x, 10 * scale);
  EXPECT_DOUBLE_EQ(device.y, 5 * scale);
}

INSTANTIATE_TEST_SUITE_P(Context, Scales, ::testing::Values(1.0, 2.0));

// The rounded rectangle of the pop-up panel and the group box: arcs-to-point in a user
// space scaled by the oval size, the path filled after the state that scaled it is gone.
void addRoundedRect(Context& ctx, const Rect& r, double ow, double oh) {
  ctx.saveGState();
  ctx.translateCTM(r.minX(), r.minY());
  // In units of the oval, each corner is a circle of radius 0.5, which this scale stretches into
  // the wanted ellipse. With an oval of 40 by 20, a rectangle 80 by 60 measures 2 by 3 here and
  // its corners get radii of 20 and 10.
  ctx.scaleCTM(ow, oh);
  const double fw = r.width() / ow, fh = r.height() / oh;
  // Starting halfway up the right edge leaves a straight run before the first corner. The arcs
  // then go round top right, top left, bottom left and bottom right, each aimed at the middle of
  // the next edge.
  ctx.moveToPoint(fw, fh / 2);
  ctx.addArcToPoint(fw, fh, fw / 2, fh, 0.5);
  ctx.addArcToPoint(0, fh, 0, fh / 2, 0.5);
  ctx.addArcToPoint(0, 0, fw / 2, 0, 0.5);
  ctx.addArcToPoint(fw, 0, fw, fh / 2, 0.5);
  ctx.closePath();
  ctx.restoreGState();
}

// One oval size with sample points. The sizes are full widths and heights of the oval, so the
// corner radii are half of them.
struct CornerCase {
  const char* name;
  double ow, oh;
  std::vector<Point> inside, outside;
};

class RoundedRect : public ::testing::TestWithParam<CornerCase> {};

TEST_P(RoundedRect, ArcsToPointRoundEveryCorner) {
  const CornerCase& c = GetParam();
  Image image(100, 80);
  Context ctx(image);
  addRoundedRect(ctx, {10, 10, 80, 60}, c.ow, c.oh);
  ctx.setRGBFillColor(0, 0, 1, 1);
  ctx.fillPath();
  EXPECT_TRUE(ctx.isPathEmpty());
  for (Point p : c.inside) EXPECT_EQ(image.pixelAt(p), blue) << p.x << ", " << p.y;
  for (Point p : c.outside) EXPECT_EQ(image.pixelAt(p), transparent) << p.x << ", " << p.y;
  // The rounding must not shrink the shape: its straight edges still touch all four sides of the
  // rectangle.
  EXPECT_EQ(testing::inkBounds(image), (Rect{10, 10, 80, 60}));
}

INSTANTIATE_TEST_SUITE_P(
    Context, RoundedRect,
    ::testing::Values(
        // Radius 10: corner centres (20, 20), (80, 20), (80, 60), (20, 60).
        CornerCase{"circular",
                   20,
                   20,
                   {{15, 15}, {85, 15}, {85, 65}, {15, 65}, {50, 10.5}, {89.5, 40}, {50, 50}},
                   {{11, 11}, {89, 11}, {89, 69}, {11, 69}, {10.5, 10.5}}},
        // Radii 20 by 10: corner centre (30, 20) bottom left.
        // (18.5, 10.5) lies inside a circular corner of radius 10 but outside this one.
        CornerCase{"elliptical", 40, 20, {{16, 14}, {82, 65}}, {{12, 12}, {18.5, 10.5}, {88, 68}}}),
    [](const auto& test) { return std::string(test.param.name); });

struct ArcCase {
  double radius;
  bool cornerFilled;
};

class ArcToCorner : public ::testing::TestWithParam<ArcCase> {};

// Without a radius an arc-to is a line to the corner; with one it cuts the corner off.
TEST_P(ArcToCorner, RadiusDecidesWhetherTheCornerIsRounded) {
  const auto [radius, cornerFilled] = GetParam();
  Image image(60, 50);
  Context ctx(image);
  ctx.moveToPoint(10, 10);
  // With radius 5 the arc leaves the bottom edge at (45, 10) and joins the right edge at (50, 15),
  // around the centre (45, 15). The pixel at (49.5, 10.5) is about 6.4 from that centre, so it
  // stays empty.
  ctx.addArcToPoint(50, 10, 50, 40, radius);
  ctx.addLineToPoint(50, 40);
  ctx.closePath();
  ctx.setRGBFillColor(1, 0, 0, 1);
  ctx.fillPath();
  EXPECT_EQ(image.pixelAt({49.5, 10.5}), cornerFilled ? red : transparent);
  EXPECT_EQ(image.pixelAt({40, 15}), red);
}

INSTANTIATE_TEST_SUITE_P(Context, ArcToCorner,
                         ::testing::Values(ArcCase{0.0, true}, ArcCase{5.0, false}));

TEST(Context, CollinearArcToIsALineToTheCorner) {
  Image image(60, 50);
  Context ctx(image);
  ctx.moveToPoint(10, 10);
  ctx.addArcToPoint(30, 10, 50, 10, 8);  // straight on: no corner to round
  ctx.addLineToPoint(30, 40);
  ctx.closePath();
  ctx.fillPath();
  // No fill colour was set, so only alpha is compared. The filled triangle has its right angle at
  // (30, 10), which puts the first pixel inside and the second just outside.
  EXPECT_EQ(image.pixelAt({29.5, 10.5}).a, 255);
  EXPECT_EQ(image.pixelAt({30.5, 10.5}).a, 0);
  EXPECT_EQ(testing::inkBounds(image), (Rect{10, 10, 20, 30}));
  EXPECT_EQ(cairo_status(ctx.cairoContext()), CAIRO_STATUS_SUCCESS);
}

// Points are placed by the CTM current when they are added; a later transform or restore
// does not move them.
TEST(Context, PathPointsKeepTheirDevicePlace) {
  Image image(40, 40);
  Context ctx(image);
  ctx.moveToPoint(10, 10);
  ctx.addLineToPoint(20, 10);
  ctx.saveGState();
  ctx.scaleCTM(2, 2);
  ctx.addLineToPoint(10, 10);  // device (20, 20)
  ctx.restoreGState();
  ctx.closePath();
  ctx.setRGBFillColor(1, 0, 0, 1);
  ctx.fillPath();
  // The triangle is (10, 10), (20, 10), (20, 20), so points under the diagonal are filled and
  // those above it are not. Had the restore moved the last point back to (10, 10), there would be
  // no area to fill.
  EXPECT_EQ(image.pixelAt({18, 12}), red);
  EXPECT_EQ(image.pixelAt({12, 18}), transparent);
  EXPECT_EQ(testing::inkBounds(image), (Rect{10, 10, 10, 10}));
}

TEST(Context, FillRulesDifferOnlyWhereSubpathsNest) {
  for (bool evenOdd : {false, true}) {
    Image image(40, 40);
    Context ctx(image);
    ctx.addRect({0, 0, 40, 40});
    ctx.addRect({10, 10, 20, 20});  // same direction: a hole only for even-odd
    ctx.setRGBFillColor(1, 0, 0, 1);
    ctx.drawPath(evenOdd ? PathDrawingMode::eoFill : PathDrawingMode::fill);
    EXPECT_EQ(image.pixelAt({20, 20}), evenOdd ? transparent : red);
    EXPECT_EQ(image.pixelAt({5, 5}), red);
  }
}

TEST(Context, FillAndStrokeInOnePass) {
  Image image(100, 100);
  Context ctx(image);
  ctx.addRect({20, 20, 60, 60});
  ctx.setRGBFillColor(0, 0, 1, 1);
  ctx.setRGBStrokeColor(1, 0, 0, 1);
  ctx.setLineWidth(4);
  ctx.drawPath(PathDrawingMode::fillStroke);
  EXPECT_TRUE(ctx.isPathEmpty());
  EXPECT_EQ(image.pixelAt({50, 50}), blue);
  // A line of width 4 centred on x = 20 covers 18 to 22, so samples half a unit either side of
  // those limits show its exact extent.
  EXPECT_EQ(image.pixelAt({18.5, 50}), red);  // outer half of the line
  EXPECT_EQ(image.pixelAt({21.5, 50}), red);  // inner half, over the fill
  EXPECT_EQ(image.pixelAt({22.5, 50}), blue);
  EXPECT_EQ(image.pixelAt({17.5, 50}), transparent);
}

TEST(Context, ColoursOfEverySpaceBecomeDeviceRGB) {
  struct Case {
    Color colour;
    Pixel expected;
  };
  // Half alpha leaves blue at 255, because pixels read back unpremultiplied. The last case goes
  // out of range in red, green and alpha, which are clamped to 1, 0 and 1.
  for (const Case& c : {Case{Color::deviceGray(0.5), {128, 128, 128, 255}},
                        Case{Color::deviceCMYK(0, 1, 1, 0), {255, 0, 0, 255}},
                        Case{Color::deviceCMYK(0, 0, 0, 1), {0, 0, 0, 255}},
                        Case{Color::deviceRGB(0, 0, 1, 0.5), {0, 0, 255, 128}},
                        Case{Color::deviceRGB(2, -1, 0.5, 3), {255, 0, 128, 255}}}) {
    Image image(4, 4);
    Context ctx(image);
    ctx.setFillColor(c.colour);
    ctx.fillRect({0, 0, 4, 4});
    EXPECT_TRUE(near(image.pixelAt({2, 2}), c.expected));
  }
}

TEST(Context, ClipConsumesThePathAndClipToRectKeepsIt) {
  Image image(100, 100);
  Context ctx(image);
  ctx.addRect({0, 0, 50, 50});
  ctx.clip();
  EXPECT_TRUE(ctx.isPathEmpty());
  ctx.addRect({0, 0, 100, 100});
  ctx.clipToRect({0, 0, 25, 100});
  EXPECT_FALSE(ctx.isPathEmpty());
  ctx.setRGBFillColor(1, 0, 0, 1);
  ctx.fillPath();
  // Clips intersect: 50 by 50 from the path and 25 by 100 from the rectangle leave 25 by 50,
  // although the path kept for filling covers the whole image.
  EXPECT_EQ(testing::inkBounds(image), (Rect{0, 0, 25, 50}));
}

TEST(Context, SaveAndRestoreCoverColoursClipAndTransform) {
  Image image(100, 100);
  Context ctx(image);
  ctx.setRGBFillColor(1, 0, 0, 1);
  ctx.saveGState();
  ctx.setRGBFillColor(0, 0, 1, 1);
  ctx.clipToRect({0, 0, 10, 10});
  ctx.translateCTM(50, 50);
  ctx.restoreGState();
  // Each piece of state left unrestored would show: the fill would be blue, be cut away by the 10
  // by 10 clip, or land at (70, 70).
  ctx.fillRect({20, 20, 10, 10});
  EXPECT_EQ(testing::inkBounds(image), (Rect{20, 20, 10, 10}));
  EXPECT_EQ(image.pixelAt({25, 25}), red);
  ctx.restoreGState();  // one too many: ignored
  ctx.fillRect({40, 40, 1, 1});
  EXPECT_EQ(image.pixelAt({40.5, 40.5}), red);
}

TEST(Context, ClipBoundingBoxIsInUserSpace) {
  Image image(100, 80, 2);
  Context ctx(image);
  EXPECT_EQ(ctx.clipBoundingBox(), (Rect{0, 0, 100, 80}));
  ctx.clipToRect({10, 20, 30, 40});
  EXPECT_EQ(ctx.clipBoundingBox(), (Rect{10, 20, 30, 40}));
  ctx.saveGState();
  ctx.translateCTM(10, 0);
  ctx.scaleCTM(2, 2);
  // The clip is mapped back through the inverse transform: x is (10 - 10) / 2 = 0, y is 20 / 2 =
  // 10, and the size 30 by 40 halves to 15 by 20.
  EXPECT_EQ(ctx.clipBoundingBox(), (Rect{0, 10, 15, 20}));
  // In the outer user space this rectangle starts at (210, 200), well beyond the clip's far corner
  // at (40, 60).
  ctx.clipToRect({100, 100, 5, 5});  // disjoint: nothing left
  EXPECT_TRUE(ctx.clipBoundingBox().isEmpty());
  ctx.restoreGState();
  EXPECT_EQ(ctx.clipBoundingBox(), (Rect{10, 20, 30, 40}));
}

// A singular transform must not break the context for the drawing that follows its
// restore.
TEST(Context, SingularTransformDrawsNothingAndHarmsNothing) {
  Image image(20, 20);
  Context ctx(image);
  ctx.saveGState();
  // A zero scale has no inverse. Cairo keeps an error on its context once one is set, and a
  // restore does not clear it, so such a matrix must never reach cairo; the status check at the
  // end proves this.
  ctx.scaleCTM(0, 1);
  ctx.fillRect({0, 0, 20, 20});
  ctx.restoreGState();
  EXPECT_EQ(testing::inkBounds(image), Rect{});
  ctx.fillRect({5, 5, 5, 5});
  EXPECT_EQ(testing::inkBounds(image), (Rect{5, 5, 5, 5}));
  EXPECT_EQ(cairo_status(ctx.cairoContext()), CAIRO_STATUS_SUCCESS);
}

}  // namespace
}  // namespace gfx
