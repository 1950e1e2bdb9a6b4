// Shadows and transparency layers.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Shading.h"
#include "tests/graphics/test_support.h"

namespace gfx {
namespace {

using testing::blue;
using testing::near;
using testing::red;
using testing::transparent;

class ShadowScales : public ::testing::TestWithParam<double> {};

// Offset (-2, -2) in an unflipped space falls to the left and below, by two points at any
// device scale.
TEST_P(ShadowScales, NegativeOffsetFallsLeftAndBelow) {
  Image image(100, 100, GetParam());
  Context ctx(image);
  ctx.setShadowWithColor({-2, -2}, 0, Color::deviceRGB(0, 0, 1, 1));
  ctx.setRGBFillColor(1, 0, 0, 1);
  ctx.fillRect({40, 40, 20, 20});
  EXPECT_EQ(image.pixelAt({50, 50}), red);
  EXPECT_EQ(image.pixelAt({38.25, 50}), blue);
  EXPECT_EQ(image.pixelAt({50, 38.25}), blue);
  EXPECT_EQ(image.pixelAt({37.75, 50}), transparent);
  EXPECT_EQ(image.pixelAt({60.25, 50}), transparent);
  EXPECT_EQ(image.pixelAt({50, 60.25}), transparent);
  EXPECT_EQ(testing::inkBounds(image), (Rect{38, 38, 22, 22}));
}

INSTANTIATE_TEST_SUITE_P(Shadow, ShadowScales, ::testing::Values(1.0, 2.0));

TEST(Shadow, TakesItsColourWithAlphaAndEndsWithTheState) {
  Image image(100, 100);
  Context ctx(image);
  ctx.saveGState();
  ctx.setShadowWithColor({0, -10}, 0, Color::deviceRGB(0, 0, 0, 0.5));
  ctx.setRGBFillColor(1, 0, 0, 1);
  ctx.fillRect({10, 50, 20, 20});
  ctx.restoreGState();
  ctx.setRGBFillColor(1, 0, 0, 1);
  ctx.fillRect({60, 50, 20, 20});
  EXPECT_TRUE(near(image.pixelAt({20, 45}), {0, 0, 0, 128}));
  EXPECT_EQ(image.pixelAt({70, 45}), transparent);
}

// sigma = blur / 2: across the shadow's straight edge the alpha follows the Gaussian's
// cumulative distribution, half strength on the edge itself.
TEST(Shadow, BlurSpreadsTheEdgeAsAGaussian) {
  Image image(100, 100);
  Context ctx(image);
  ctx.setShadowWithColor({0, -30}, 8, Color::deviceRGB(0, 0, 0, 1));
  ctx.fillRect({20, 40, 60, 50});  // its shadow (20, 10, 60, 50) shows alone below y = 40
  const double sigma = 4;
  for (int x : {8, 12, 16, 19, 20, 24, 28, 32}) {
    const double z = (x + 0.5 - 20) / sigma;
    const double expected = 255 * 0.5 * std::erfc(-z / std::sqrt(2.0));
    EXPECT_NEAR(image.pixelAt({x + 0.5, 25}).a, expected, 4) << "column " << x;
  }
}

// The clip applies to the object and its shadow together, and a shadow falls into the clip
// even from an object outside it.
TEST(Shadow, ClipCutsTheShadowButNotItsSource) {
  Image image(100, 100);
  Context ctx(image);
  ctx.clipToRect({0, 0, 50, 100});
  ctx.setShadowWithColor({20, 0}, 0, Color::deviceRGB(0, 0, 1, 1));
  ctx.setRGBFillColor(1, 0, 0, 1);
  ctx.fillRect({10, 10, 30, 20});  // shadow x 30..60, cut at 50
  EXPECT_EQ(image.pixelAt({45, 20}), blue);
  EXPECT_EQ(image.pixelAt({55, 20}), transparent);
  ctx.setShadowWithColor({-20, 0}, 0, Color::deviceRGB(0, 0, 1, 1));
  ctx.fillRect({60, 60, 30, 20});  // wholly outside; shadow x 40..70
  EXPECT_EQ(image.pixelAt({45, 70}), blue);
  EXPECT_EQ(image.pixelAt({35, 70}), transparent);
  EXPECT_EQ(image.pixelAt({65, 70}), transparent);
}

// A shading's shadow falls where the shading's pixels fall: within the clip, past the end
// of an axial shading that is not extended.
TEST(Shadow, ShadingCastsFromWhereItPaints) {
  auto law = [](void*, const double*, double* out) {
    out[0] = 1;
    out[1] = out[2] = 0;
    out[3] = 1;
  };
  auto shading = Shading::createAxial(ColorSpace::createDeviceRGB(), {20, 0}, {50, 0},
                                      Function::create(nullptr, {0, law, nullptr}), false, false);
  Image image(100, 20);
  Context ctx(image);
  ctx.setShadowWithColor({10, 0}, 0, Color::deviceRGB(0, 0, 1, 1));
  ctx.drawShading(*shading);
  EXPECT_EQ(image.pixelAt({35, 10}), red);
  EXPECT_EQ(image.pixelAt({55, 10}), blue);
  EXPECT_EQ(image.pixelAt({65, 10}), transparent);
  EXPECT_EQ(image.pixelAt({15, 10}), transparent);
}

// Two crossing bars, shadow (-20, -20) at half alpha. In a layer the whole cross casts one
// shadow: where the bars' shadows overlap it is no darker, and neither bar's shadow darkens
// the other bar. Drawn one by one, both happen.
TEST(TransparencyLayer, CastsOneShadowForItsWholeContent) {
  for (bool layer : {true, false}) {
    SCOPED_TRACE(layer ? "in a layer" : "one by one");
    Image image(100, 100);
    Context ctx(image);
    ctx.saveGState();
    ctx.setShadowWithColor({-20, -20}, 0, Color::deviceRGB(0, 0, 0, 0.5));
    if (layer) ctx.beginTransparencyLayer();
    ctx.setRGBFillColor(1, 0, 0, 1);
    ctx.fillRect({40, 10, 10, 80});
    ctx.fillRect({10, 40, 80, 10});
    if (layer) ctx.endTransparencyLayer();
    ctx.restoreGState();
    EXPECT_TRUE(
        near(image.pixelAt({25, 25}), {0, 0, 0, static_cast<std::uint8_t>(layer ? 128 : 191)}));
    EXPECT_TRUE(near(image.pixelAt({45, 25}), layer ? red : Pixel{128, 0, 0, 255}));
    EXPECT_TRUE(near(image.pixelAt({20, 45}), red));
    // The state after the layer has no shadow.
    ctx.fillRect({80, 80, 10, 10});
    EXPECT_EQ(image.pixelAt({65, 65}), transparent);
  }
}

// Inside a layer drawing goes through the clip of the state the layer began in, and saves
// left open inside end with the layer.
TEST(TransparencyLayer, KeepsTheClipAndBalancesTheState) {
  Image image(100, 100);
  Context ctx(image);
  ctx.clipToRect({0, 0, 50, 100});
  ctx.beginTransparencyLayer();
  ctx.saveGState();
  ctx.setRGBFillColor(0, 0, 1, 1);
  ctx.fillRect({0, 0, 100, 10});
  ctx.endTransparencyLayer();
  ctx.restoreGState();  // nothing left to restore beyond the base state
  EXPECT_EQ(testing::inkBounds(image), (Rect{0, 0, 50, 10}));
  EXPECT_EQ(image.pixelAt({25, 5}), blue);
  ctx.fillRect({0, 20, 10, 10});  // the fill colour from inside the layer is gone
  EXPECT_EQ(image.pixelAt({5, 25}), (Pixel{0, 0, 0, 255}));
}

}  // namespace
}  // namespace gfx
