// Shading functions and the per-pixel sampling of axial and radial shadings.
#include "platform/graphics/Shading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "tests/graphics/test_support.h"

namespace gfx {
namespace {

using testing::near;
using testing::transparent;

// Draws axial and radial shadings into small images and compares the pixels read back with colours
// worked out by hand. The plain laws below are wrapped by function(), handed to axial() or
// radial(), and painted through a Context into an Image. redRamp puts the parameter t in the red
// channel, so a pixel's red value shows which t was chosen there. The Function tests at the end
// check who frees the info block and how the failure hooks count. Those hooks are shared state, so
// a test must use up or zero whatever it arms.
void redRamp(void*, const double* in, double* out) {
  out[0] = in[0];
  out[1] = 0.0;
  out[2] = 0.0;
  out[3] = 1.0;
}

// Ignores its input, so a painted pixel is exactly blue and a test about shape can compare for
// equality.
void solidBlue(void*, const double*, double* out) {
  out[0] = 0.0;
  out[1] = 0.0;
  out[2] = 1.0;
  out[3] = 1.0;
}

// The strip widgets' gloss: alpha jumps from 0 to 0.1125 at t = 0.35.
void hardStep(void*, const double* in, double* out) {
  const double t = in[0];
  out[0] = out[1] = out[2] = 1.0;
  out[3] = 0.0;
  if (t >= 0.35 && t <= 0.65) {
    // u runs from -0.5 at t = 0.35 through about 0 at 0.5 to 0.5 at 0.65, so alpha rises from
    // 0.1125 to 0.15 and returns before it drops to 0.
    const double u = (t - 0.35) * 3.333333 - 0.5;
    out[3] = 0.15 * (1.0 - u * u);
  }
}

// The laws keep no state, hence the null info pointer and no releaser. The result is null while a
// function failure is armed.
std::shared_ptr<Function> function(void (*law)(void*, const double*, double*)) {
  return Function::create(nullptr, FunctionCallbacks{0, law, nullptr});
}

// Parameter t is 0 at a and 1 at b. Callers dereference the result at once, so pass only arguments
// that creation accepts.
std::shared_ptr<Shading> axial(Point a, Point b, void (*law)(void*, const double*, double*),
                               bool extendStart = false, bool extendEnd = false) {
  return Shading::createAxial(ColorSpace::createDeviceRGB(), a, b, function(law), extendStart,
                              extendEnd);
}

// t = 0 is the circle (c0, r0) and t = 1 the circle (c1, r1). Neither end is extended, so points
// on no circle in between stay unpainted.
std::shared_ptr<Shading> radial(Point c0, double r0, Point c1, double r1,
                                void (*law)(void*, const double*, double*)) {
  return Shading::createRadial(ColorSpace::createDeviceRGB(), c0, r0, c1, r1, function(law), false,
                               false);
}

// Rounds to nearest with halves going up: 0.5 gives 127.5 and so 128. v must lie in 0..1, or the
// narrowing cast would wrap.
std::uint8_t byte(double v) { return static_cast<std::uint8_t>(std::lround(255.0 * v)); }

struct AxialCase {
  const char* name;
  double scale;
  bool transformed;  // draw in a translated, non-uniformly scaled user space
};

class AxialSampling : public ::testing::TestWithParam<AxialCase> {};

// Every device column shows the law at its own centre: nothing interpolated, nothing banded,
// whatever the device scale and the CTM.
TEST_P(AxialSampling, EachPixelShowsTheLawAtItsCentre) {
  const AxialCase& c = GetParam();
  Image image(100, 10, c.scale);
  Context ctx(image);
  Point start{0, 0}, end{100, 0};
  if (c.transformed) {
    // The scale is concatenated after the translation and so acts on points first. Swapped, x'
    // would land at (x' + 10) / 2 and the end points below would be wrong.
    ctx.translateCTM(10, 0);
    ctx.scaleCTM(0.5, 3);  // user x' lands at 10 + x' / 2
    // -20 lands at 10 - 10 = 0 and 180 at 10 + 90 = 100, so the axis still spans the whole image
    // and one expectation serves every case.
    start = {-20, 0};
    end = {180, 0};
  }
  ctx.drawShading(*axial(start, end, redRamp));
  const int columns = image.pixelWidth();
  ASSERT_EQ(columns, static_cast<int>(100 * c.scale));
  for (int i = 0; i < columns; ++i) {
    // Columns are device pixels: at scale 2 there are 200, and the last has t = 199.5 / 200 =
    // 0.9975, a red of 254.
    const double t = (i + 0.5) / columns;
    // The axis is horizontal, so the top and bottom rows must show the same colour.
    for (int row : {0, image.pixelHeight() - 1}) {
      ASSERT_TRUE(near(image.pixel(i, row), {byte(t), 0, 0, 255})) << "column " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shading, AxialSampling,
                         ::testing::Values(AxialCase{"unit", 1.0, false},
                                           AxialCase{"retina", 2.0, false},
                                           AxialCase{"transformed", 1.0, true},
                                           AxialCase{"transformedRetina", 2.0, true}),
                         [](const auto& test) { return std::string(test.param.name); });

struct ExtendCase {
  bool extendStart, extendEnd;
};

class AxialEnds : public ::testing::TestWithParam<ExtendCase> {};

TEST_P(AxialEnds, PaintPastAnEndOnlyWhenExtended) {
  const auto [extendStart, extendEnd] = GetParam();
  Image image(100, 4);
  Context ctx(image);
  ctx.drawShading(*axial({20, 0}, {80, 0}, redRamp, extendStart, extendEnd));
  for (int i = 0; i < 100; ++i) {
    const Pixel p = image.pixel(i, 2);
    if (i < 20) {
      // Before the start the colour is held at t = 0, which redRamp makes opaque black. That
      // differs from transparent only in alpha.
      EXPECT_EQ(p, (extendStart ? Pixel{0, 0, 0, 255} : transparent)) << "column " << i;
    } else if (i >= 80) {
      EXPECT_EQ(p, (extendEnd ? Pixel{255, 0, 0, 255} : transparent)) << "column " << i;
    } else {
      // The axis is 60 columns long and starts at 20: column 20 has t = 0.5 / 60, a red of 2, and
      // column 79 has t = 59.5 / 60, a red of 253.
      EXPECT_TRUE(near(p, {byte((i + 0.5 - 20) / 60), 0, 0, 255})) << "column " << i;
    }
  }
}

// All four combinations, so a flag that acted on the wrong end would show.
INSTANTIATE_TEST_SUITE_P(Shading, AxialEnds,
                         ::testing::Values(ExtendCase{false, false}, ExtendCase{true, false},
                                           ExtendCase{false, true}, ExtendCase{true, true}));

// A vertical shading runs from the bottom edge (t = 0) up, and a step in the law stays a
// step between two neighbouring rows.
TEST(Shading, StepInTheLawIsACrispEdge) {
  Image image(4, 100);
  Context ctx(image);
  ctx.drawShading(*axial({0, 0}, {0, 100}, hardStep));
  // The alpha at either edge of the band: 0.1125 * 255 = 28.69, rounded to 29.
  const std::uint8_t stepAlpha = byte(0.15 * 0.75);
  for (int fromBottom = 0; fromBottom < 100; ++fromBottom) {
    const Pixel p = image.pixelAt({2, fromBottom + 0.5});
    const double t = (fromBottom + 0.5) / 100;
    // Row centres fall at 0.345 and 0.355, never on 0.35 itself, so rounding in t cannot move a
    // row across the step.
    if (t < 0.35 || t > 0.65) {
      EXPECT_EQ(p.a, 0) << "row " << fromBottom;
    } else {
      const double u = (t - 0.35) * 3.333333 - 0.5;
      EXPECT_NEAR(p.a, 255 * 0.15 * (1 - u * u), 1.0) << "row " << fromBottom;
      // The band is weakest at its edges, so a lower alpha here would mean the step had been
      // smeared over neighbouring rows.
      EXPECT_GE(p.a, stepAlpha - 1) << "row " << fromBottom;
    }
  }
  EXPECT_EQ(image.pixelAt({2, 34.5}).a, 0);
  EXPECT_NEAR(image.pixelAt({2, 35.5}).a, stepAlpha, 1);
}

struct RadialProbe {
  Point at;  // a pixel centre
  double s;  // the expected parameter, or < 0 for unpainted
};

// A painted probe must be opaque as well as the right red, because redRamp has alpha 1 throughout.
void expectRadial(const Image& image, const RadialProbe& probe) {
  const Pixel p = image.pixelAt(probe.at);
  if (probe.s < 0) {
    EXPECT_EQ(p, transparent) << "at (" << probe.at.x << ", " << probe.at.y << ")";
  } else {
    EXPECT_TRUE(near(p, {byte(probe.s), 0, 0, 255}))
        << "at (" << probe.at.x << ", " << probe.at.y << ")";
  }
}

// The big knob's ring: from the rim circle (t = 0) to its centre (t = 1).
TEST(Shading, RadialFromACircleToItsCentre) {
  Image image(100, 100);
  Context ctx(image);
  ctx.drawShading(*radial({50, 50}, 40, {50, 50}, 0, redRamp));
  auto at = [](double x, double y) {
    const double d = std::hypot(x - 50, y - 50);
    // The radius shrinks linearly from 40 to 0, so the circle through a point at distance d has t
    // = 1 - d / 40. Beyond 40 there is none.
    return RadialProbe{{x, y}, d <= 40 ? 1 - d / 40 : -1};
  };
  // Several probes straddle the rim: (50.5, 89.5) is about 39.5 from the centre and painted, while
  // (21.5, 21.5) at about 40.3 and (90.5, 50.5) at about 40.5 are not.
  for (const RadialProbe& probe : {at(50.5, 50.5), at(70.5, 50.5), at(50.5, 89.5), at(21.5, 21.5),
                                   at(50.5, 91.5), at(5.5, 5.5), at(90.5, 50.5)}) {
    expectRadial(image, probe);
  }
}

// The menu caps' cone: two circles with different centres. Expected parameters solved
// independently by bisection on |p - c(s)| = r(s).
TEST(Shading, RadialTwoCircleCone) {
  Image image(100, 100);
  Context ctx(image);
  // The centres are 38 apart and the radii differ by 40, so the circles are nested and a point
  // inside the first lies on just one. At s = 0.89066 the centre is x = 26.16 and the radius 4.37,
  // which is the distance to (30.5, 50.5).
  ctx.drawShading(*radial({60, 50}, 40, {22, 50}, 0, redRamp));
  for (const RadialProbe& probe :
       {RadialProbe{{30.5, 50.5}, 0.89066}, RadialProbe{{80.5, 60.5}, 0.226465},
        RadialProbe{{99.5, 50.5}, 0.00637}, RadialProbe{{23.5, 50.5}, 0.978695},
        RadialProbe{{100.5 - 1, 90.5}, -1}, RadialProbe{{10.5, 50.5}, -1}}) {
    expectRadial(image, probe);
  }
}

// Where two circles of the family pass through a point, the later one (larger t) wins.
TEST(Shading, RadialLaterCirclesPaintOverEarlierOnes) {
  Image image(100, 100);
  Context ctx(image);
  // The centre moves 40 while the radius grows by 10, so the circles are not nested. The right
  // edge passes (45.5, 50.5) at t = 0.110 (centre 34.4, radius 11.1) and the left edge at t =
  // 0.849775 (centre 63.99, radius 18.50).
  ctx.drawShading(*radial({30, 50}, 10, {70, 50}, 20, redRamp));
  for (const RadialProbe& probe :
       {RadialProbe{{45.5, 50.5}, 0.849775},  // also on t = 0.110
        RadialProbe{{25.5, 50.5}, 0.1829825}, RadialProbe{{85.5, 50.5}, 0.9101325},
        RadialProbe{{50.5, 75.5}, -1}, RadialProbe{{15.5, 50.5}, -1},
        RadialProbe{{95.5, 50.5}, -1}}) {
    expectRadial(image, probe);
  }
}

// An end cap: the clip to the cap rectangle and then to the ellipse twice its width leaves
// a half disc; both clips hold at once.
TEST(Shading, ClipToRectThenEllipseLeavesTheirIntersection) {
  Image image(100, 100);
  Context ctx(image);
  ctx.saveGState();
  ctx.clipToRect({0, 0, 50, 100});
  ctx.addEllipseInRect({0, 0, 100, 100});
  // Narrows the clip already in force instead of replacing it, which the probes at x = 55 and 75
  // depend on.
  ctx.clip();
  ctx.drawShading(*axial({0, 0}, {100, 0}, solidBlue));
  ctx.restoreGState();
  for (Point inside : {Point{25, 50}, Point{10.5, 50}, Point{48, 94}, Point{45, 5.5}}) {
    EXPECT_EQ(image.pixelAt(inside), testing::blue) << inside.x << ", " << inside.y;
  }
  // The first two points are inside the ellipse but right of the rectangle; the other three are
  // inside the rectangle but outside the ellipse. Losing either clip would paint some of them.
  for (Point outside : {Point{55, 50}, Point{75, 50}, Point{3, 3}, Point{3, 97}, Point{1, 20}}) {
    EXPECT_EQ(image.pixelAt(outside), transparent) << outside.x << ", " << outside.y;
  }
  // The ellipse's edge is antialiased, not cut to whole pixels.
  bool partial = false;
  for (int y = 0; y < 100; ++y) {
    // Column 2 crosses the curve about 15.6 above and below the middle, so it must contain partly
    // covered pixels.
    const std::uint8_t a = image.pixel(2, y).a;
    partial = partial || (a > 0 && a < 255);
  }
  EXPECT_TRUE(partial);
}

TEST(Shading, OutputsAreClampedIntoTheUnitRange) {
  auto wild = [](void*, const double*, double* out) {
    out[0] = 2.0;
    out[1] = -1.0;
    out[2] = std::numeric_limits<double>::quiet_NaN();
    out[3] = 0.5;
  };
  const auto f = function(wild);
  double out[4];
  f->evaluate(0.5, out);
  EXPECT_EQ(out[0], 1.0);
  EXPECT_EQ(out[1], 0.0);
  // NaN fails every ordered comparison, so a clamp has to deal with it on purpose; here it becomes
  // 0.
  EXPECT_EQ(out[2], 0.0);
  EXPECT_EQ(out[3], 0.5);

  Image image(10, 10);
  Context ctx(image);
  ctx.drawShading(*axial({0, 0}, {10, 0}, wild));
  // Red reads 255 at half alpha, so pixel values are not premultiplied. The alpha is 127.5 rounded
  // to 128.
  EXPECT_TRUE(near(image.pixelAt({5, 5}), {255, 0, 0, 128}));
}

TEST(Shading, DegenerateGeometryPaintsNothingOrIsRefused) {
  Image image(10, 10);
  Context ctx(image);
  // Coinciding end points are accepted at creation and paint nothing, unlike the arguments below,
  // which yield null.
  ctx.drawShading(*axial({5, 5}, {5, 5}, solidBlue));
  EXPECT_EQ(testing::inkBounds(image), Rect{});
  EXPECT_EQ(Shading::createRadial(ColorSpace::createDeviceRGB(), {5, 5}, -1, {5, 5}, 0,
                                  function(solidBlue), false, false),
            nullptr);
  EXPECT_EQ(
      Shading::createAxial(ColorSpace::createDeviceRGB(), {0, 0}, {1, 0}, nullptr, false, false),
      nullptr);
  EXPECT_EQ(Shading::createAxial(nullptr, {0, 0}, {1, 0}, function(solidBlue), false, false),
            nullptr);
}

struct ReleaseCounter {
  int releases = 0;
};

// info must point to a ReleaseCounter that outlives every holder of the function.
void countRelease(void* info) { ++static_cast<ReleaseCounter*>(info)->releases; }

// The widgets release their function right after making the shading: the block must live
// until the shading goes, and be freed exactly once.
TEST(Function, ReleaserRunsOnceWhenTheLastHolderGoes) {
  // Declared before the function and the shading so that it is destroyed after them, even when an
  // ASSERT returns early.
  ReleaseCounter counter;
  auto f = Function::create(&counter, FunctionCallbacks{0, redRamp, countRelease});
  ASSERT_NE(f, nullptr);
  auto shading =
      Shading::createAxial(ColorSpace::createDeviceRGB(), {0, 0}, {10, 0}, f, false, false);
  ASSERT_NE(shading, nullptr);
  // The shading now holds the only share, so the releaser must not run yet.
  f.reset();
  EXPECT_EQ(counter.releases, 0);
  {
    Image image(10, 10);
    Context ctx(image);
    ctx.drawShading(*shading);
  }
  EXPECT_EQ(counter.releases, 0);
  shading.reset();
  EXPECT_EQ(counter.releases, 1);
}

// A null result means ownership was not taken. Running the releaser as well would free the block
// twice once the caller frees it.
TEST(Function, FailedCreationLeavesTheBlockToTheCaller) {
  ReleaseCounter counter;
  EXPECT_EQ(Function::create(&counter, FunctionCallbacks{0, nullptr, countRelease}), nullptr);
  EXPECT_EQ(Function::create(&counter, FunctionCallbacks{1, redRamp, countRelease}), nullptr);
  failNextFunctionCreations(1);
  // The arguments are valid here, so only the armed hook can cause the failure.
  EXPECT_EQ(Function::create(&counter, FunctionCallbacks{0, redRamp, countRelease}), nullptr);
  EXPECT_EQ(counter.releases, 0);
}

TEST(Function, FailureHooksFailExactlyTheNextCreations) {
  failNextFunctionCreations(2);
  EXPECT_EQ(function(redRamp), nullptr);
  EXPECT_EQ(function(redRamp), nullptr);
  EXPECT_NE(function(redRamp), nullptr);

  failNextFunctionCreations(3);
  // A new count replaces the old one instead of adding to it, so 0 disarms the three failures just
  // armed.
  failNextFunctionCreations(0);
  EXPECT_NE(function(redRamp), nullptr);

  const auto f = function(redRamp);
  const auto rgb = ColorSpace::createDeviceRGB();
  // Axial and radial creations draw on one count: the first of each kind uses up the two failures,
  // and the next of each succeeds.
  failNextShadingCreations(2);
  EXPECT_EQ(Shading::createAxial(rgb, {0, 0}, {1, 0}, f, false, false), nullptr);
  EXPECT_EQ(Shading::createRadial(rgb, {0, 0}, 1, {0, 0}, 0, f, false, false), nullptr);
  EXPECT_NE(Shading::createRadial(rgb, {0, 0}, 1, {0, 0}, 0, f, false, false), nullptr);
  EXPECT_NE(Shading::createAxial(rgb, {0, 0}, {1, 0}, f, false, false), nullptr);
}

}  // namespace
}  // namespace gfx
