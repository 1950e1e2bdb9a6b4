// Text drawn into rectangles and measured.
#include <gtest/gtest.h>

#include <string>

#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "tests/graphics/test_support.h"

namespace gfx {
namespace {

const Font font12{"DejaVu Sans", 12, false};

Rect drawAndFindInk(const std::string& text, const Rect& rect, TextAlignment alignment,
                    double scale = 1.0, const Font& font = font12) {
  Image image(200, 100, scale);
  Context ctx(image);
  ctx.drawText(text, rect, font, Color::deviceRGB(0, 0, 0, 1), alignment);
  return testing::inkBounds(image);
}

struct AlignmentCase {
  const char* name;
  TextAlignment alignment;
};

class Alignment : public ::testing::TestWithParam<AlignmentCase> {};

// One line hangs from the rectangle's top edge (y up: the top is y + height) and sits
// left, centred or right in its width.
TEST_P(Alignment, OneLineHangsFromTheTopEdge) {
  const Rect rect{20, 10, 160, 80};
  const Rect ink = drawAndFindInk("Hello", rect, GetParam().alignment);
  ASSERT_FALSE(ink.isEmpty());
  EXPECT_LE(ink.maxY(), rect.maxY());
  EXPECT_GE(ink.maxY(), rect.maxY() - 5);   // cap height under a 12 point line's top
  EXPECT_GE(ink.minY(), rect.maxY() - 15);  // the whole line within its height
  EXPECT_GT(ink.width(), 20);
  switch (GetParam().alignment) {
    case TextAlignment::left:
      EXPECT_NEAR(ink.minX(), rect.minX(), 3);
      break;
    case TextAlignment::center:
      EXPECT_NEAR(ink.midX(), rect.midX(), 1.5);
      break;
    case TextAlignment::right:
      EXPECT_NEAR(ink.maxX(), rect.maxX(), 3);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Text, Alignment,
                         ::testing::Values(AlignmentCase{"left", TextAlignment::left},
                                           AlignmentCase{"center", TextAlignment::center},
                                           AlignmentCase{"right", TextAlignment::right}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(Text, WrapsAtTheWidthAndIsClippedToTheRect) {
  const std::string words = "alpha beta gamma delta epsilon zeta eta theta iota kappa";
  const Rect oneLine = drawAndFindInk("alpha beta", {0, 0, 200, 100}, TextAlignment::left);
  const Rect wrapped = drawAndFindInk(words, {10, 0, 60, 100}, TextAlignment::left);
  EXPECT_GT(wrapped.height(), 3 * oneLine.height());
  EXPECT_LE(wrapped.maxX(), 70);

  // Too much text for a small box: what does not fit is cut off at its edges.
  const Rect box{30, 30, 40, 12};
  const Rect clipped = drawAndFindInk(words + " WWWWWWWWWWWWWW", box, TextAlignment::left);
  ASSERT_FALSE(clipped.isEmpty());
  EXPECT_GE(clipped.minX(), box.minX());
  EXPECT_LE(clipped.maxX(), box.maxX());
  EXPECT_GE(clipped.minY(), box.minY());
  EXPECT_LE(clipped.maxY(), box.maxY());
  EXPECT_GT(clipped.height(), 8);  // the box is full, down to its bottom edge
}

// Unhinted layout: the same text covers the same points at every device scale.
TEST(Text, LayoutDoesNotDependOnTheDeviceScale) {
  const Rect rect{20, 10, 160, 80};
  const Rect one = drawAndFindInk("Scale 1234", rect, TextAlignment::center, 1.0);
  const Rect two = drawAndFindInk("Scale 1234", rect, TextAlignment::center, 2.0);
  EXPECT_NEAR(one.minX(), two.minX(), 1.0);
  EXPECT_NEAR(one.maxX(), two.maxX(), 1.0);
  EXPECT_NEAR(one.minY(), two.minY(), 1.0);
  EXPECT_NEAR(one.maxY(), two.maxY(), 1.0);
}

TEST(Text, DrawsInItsColour) {
  Image image(100, 40);
  Context ctx(image);
  ctx.drawText("MMMM", {0, 0, 100, 40}, {"DejaVu Sans", 20, true}, Color::deviceRGB(1, 0, 0, 1),
               TextAlignment::left);
  int solid = 0;
  for (int y = 0; y < image.pixelHeight(); ++y) {
    for (int x = 0; x < image.pixelWidth(); ++x) {
      const Pixel p = image.pixel(x, y);
      if (p.a == 0) continue;
      EXPECT_TRUE(testing::near(p, {255, 0, 0, p.a}));
      solid += p.a == 255;
    }
  }
  EXPECT_GT(solid, 50);
}

TEST(Text, MeasureIsLinearInSizeAndKnowsBold) {
  Image image(10, 10);
  Context ctx(image);
  const Size regular = ctx.measureText("Hello world", font12);
  const Size doubled = ctx.measureText("Hello world", {"DejaVu Sans", 24, false});
  const Size bold = ctx.measureText("Hello world", {"DejaVu Sans", 12, true});
  EXPECT_GT(regular.width, 50);
  EXPECT_GT(regular.height, 12);
  EXPECT_LT(regular.height, 16);
  EXPECT_NEAR(doubled.width, 2 * regular.width, 0.01 * regular.width);
  EXPECT_NEAR(doubled.height, 2 * regular.height, 0.02 * regular.height);
  EXPECT_GT(bold.width, regular.width);
  EXPECT_EQ(ctx.measureText("", font12), Size{});

  // The measured width is the width the text takes when drawn.
  const Rect ink = drawAndFindInk("Hello world", {0, 0, 200, 100}, TextAlignment::left);
  EXPECT_NEAR(ink.width(), regular.width, 3);
}

}  // namespace
}  // namespace gfx
