// Text drawn into rectangles and measured.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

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

// Hinted metrics round each advance to whole device pixels, so the width of a line may
// differ between scales by up to half a pixel per glyph at 1x; where the text hangs and
// how it is aligned in its rectangle do not change.
TEST(Text, LayoutKeepsItsPlaceAtEveryDeviceScale) {
  const Rect rect{20, 10, 160, 80};
  const std::string text = "Scale 1234";
  const Rect one = drawAndFindInk(text, rect, TextAlignment::center, 1.0);
  const Rect two = drawAndFindInk(text, rect, TextAlignment::center, 2.0);
  const double rounding = 0.5 * static_cast<double>(text.size());
  EXPECT_NEAR(one.width(), two.width(), rounding);
  EXPECT_NEAR(one.midX(), two.midX(), 1.0);
  EXPECT_NEAR(one.minY(), two.minY(), 1.0);
  EXPECT_NEAR(one.maxY(), two.maxY(), 1.0);
}

/// The columns of `image` where a new run of ink at least half opaque starts, left to right.
std::vector<int> stemColumns(const Image& image) {
  std::vector<int> columns;
  bool inStem = false;
  for (int x = 0; x < image.pixelWidth(); ++x) {
    int strongest = 0;
    for (int y = 0; y < image.pixelHeight(); ++y) strongest = std::max(strongest, int{image.pixel(x, y).a});
    const bool stem = strongest >= 128;
    if (stem && !inStem) columns.push_back(x);
    inStem = stem;
  }
  return columns;
}

// Small captions at 1x: every advance is a whole number of pixels, so a glyph repeated is
// repeated at one spacing (unhinted, the 2.5-pixel advance of a 9 point "l" alternated
// gaps of 2 and 3 pixels, and "Amplitude" read "A mplitude"); and the outlines are fitted
// to the pixel grid vertically, so the flat top and the baseline of an "H" fall on whole
// rows and its ink rows are solid rather than a soft grey edge.
TEST(Text, SmallTextAtOneTimesIsEvenlySpacedAndSitsOnWholePixels) {
  const Font caption{"DejaVu Sans", 9, false};
  for (const double scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    Image image(120, 20, scale);
    Context ctx(image);
    ctx.drawText("llllllllll", {2, 0, 116, 20}, caption, Color::deviceRGB(0, 0, 0, 1),
                 TextAlignment::left);
    const std::vector<int> stems = stemColumns(image);
    ASSERT_EQ(stems.size(), 10u);
    for (std::size_t i = 2; i < stems.size(); ++i) {
      EXPECT_EQ(stems[i] - stems[i - 1], stems[1] - stems[0]) << "stem " << i;
    }
  }

  Image image(60, 20);
  Context ctx(image);
  ctx.drawText("HHHH", {2, 0, 56, 20}, caption, Color::deviceRGB(0, 0, 0, 1), TextAlignment::left);
  int top = image.pixelHeight(), bottom = -1;
  for (int y = 0; y < image.pixelHeight(); ++y) {
    for (int x = 0; x < image.pixelWidth(); ++x) {
      if (image.pixel(x, y).a == 0) continue;
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  ASSERT_LT(top, bottom);
  for (const int row : {top, bottom}) {
    int strongest = 0;
    for (int x = 0; x < image.pixelWidth(); ++x) strongest = std::max(strongest, int{image.pixel(x, row).a});
    EXPECT_GE(strongest, 200) << "row " << row;
  }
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

TEST(Text, MeasureIsInDevicePixelsAndMatchesTheDrawing) {
  Image image(10, 10);
  Context ctx(image);
  const Size regular = ctx.measureText("Hello world", font12);
  const Size bold = ctx.measureText("Hello world", {"DejaVu Sans", 12, true});
  EXPECT_GT(regular.width, 50);
  EXPECT_GT(regular.height, 12);
  EXPECT_LT(regular.height, 16);
  EXPECT_GT(bold.width, regular.width);
  EXPECT_EQ(ctx.measureText("", font12), Size{});
  // Hinted metrics: whole pixels at 1x.
  EXPECT_EQ(regular.width, std::round(regular.width));
  EXPECT_EQ(regular.height, std::round(regular.height));

  // Hinting works on device pixels: 12 points at 2x measure exactly half of 24 points at 1x,
  // in half points.
  Image doubleImage(10, 10, 2.0);
  Context doubleCtx(doubleImage);
  const Size atTwo = doubleCtx.measureText("Hello world", font12);
  const Size large = ctx.measureText("Hello world", {"DejaVu Sans", 24, false});
  EXPECT_EQ(2.0 * atTwo.width, large.width);
  EXPECT_NEAR(2.0 * atTwo.height, large.height, 1.0);

  // The measured width is the width the text takes when drawn, at either scale.
  for (const double scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    const Size measured = scale == 1.0 ? regular : atTwo;
    const Rect ink = drawAndFindInk("Hello world", {0, 0, 200, 100}, TextAlignment::left, scale);
    EXPECT_NEAR(ink.width(), measured.width, 2);
  }
}

}  // namespace
}  // namespace gfx
