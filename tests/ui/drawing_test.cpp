// Drawing through the view tree into images: order, clipping, coordinates, and the looks of
// the layer's own controls.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/Box.h"
#include "platform/ui/Color.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Headless.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/ui/support.h"

namespace {

using gfx::Pixel;
using ui::Point;
using ui::Rect;

// Renders small view trees into images without a screen and checks single pixels or pixel counts.
// A test builds a window or a bare view, passes it to ui::renderWindow or ui::renderView and reads
// the result with pixelAt in the y-up coordinates the views use. FillView and LambdaView take
// their context from ui::GraphicsContext::currentContext(), which is null again once a render has
// ended, so their drawing belongs inside drawRect. Where glyphs or borders decide the outcome, the
// tests count pixels against a threshold instead of naming exact ones.
constexpr Pixel kRed{255, 0, 0, 255};
constexpr Pixel kBlue{0, 0, 255, 255};
constexpr Pixel kGreen{0, 255, 0, 255};
constexpr Pixel kClear{0, 0, 0, 0};

/// Fills a rectangle of its own coordinates (its bounds unless told otherwise).
class FillView : public ui::View {
 public:
  FillView(const Rect& frame, ui::Color color) : View(frame), color_(color) {}
  // Ignores the rectangle it is given and fills the whole area on each call. Whatever lies outside
  // the bounds is left to the renderer to clip, which the clipping test relies on.
  void drawRect(const Rect&) override {
    contextSeen = ui::GraphicsContext::currentContext();
    color_.setFill();
    contextSeen->fillRect(area ? *area : bounds());
  }
  std::optional<Rect> area;
  // Kept only to be compared with null after a render; nothing here keeps the context itself
  // alive.
  gfx::Context* contextSeen = nullptr;

 private:
  ui::Color color_;
};

/// Runs a drawing function as its drawRect.
class LambdaView : public ui::View {
 public:
  LambdaView(const Rect& frame, std::function<void(gfx::Context&)> draw)
      : View(frame), draw_(std::move(draw)) {}
  void drawRect(const Rect&) override { draw_(*ui::GraphicsContext::currentContext()); }

 private:
  // May capture a test's locals by reference, so the view has to be rendered while they are in
  // scope.
  std::function<void(gfx::Context&)> draw_;
};

// Counts device pixels, not points: a render at scale 2 has four times as many for the same shape.
// The thresholds in the tests go with the default scale.
int countPixels(const gfx::Image& image, const std::function<bool(Pixel)>& wanted) {
  int n = 0;
  for (int y = 0; y < image.pixelHeight(); ++y) {
    for (int x = 0; x < image.pixelWidth(); ++x) n += wanted(image.pixel(x, y)) ? 1 : 0;
  }
  return n;
}

// Pure red passes and white fails on green and blue. An even blend of red and white has green near
// 127 and fails too, so soft edges add little to a count.
bool reddish(Pixel p) { return p.a > 128 && p.r > 150 && p.g < 90 && p.b < 90; }

TEST(RenderWindow, DrawsSubviewsInOrderOverTheBackground) {
  auto window = ui_test::makeWindow(Rect(0, 0, 100, 100), "w");
  window->setBackgroundColor(ui::Color::whiteColor());
  auto red =
      std::make_shared<FillView>(Rect(10, 10, 50, 50), ui::Color(gfx::Color::deviceRGB(1, 0, 0)));
  // Red covers 10 to 60 and blue 30 to 80 on both axes, so (40, 40) lies in both, (20, 20) only in
  // red, (70, 70) only in blue and (90, 15) in neither.
  auto blue = std::make_shared<FillView>(Rect(30, 30, 50, 50), ui::Color::blueColor());
  window->contentView()->addSubview(red);
  window->contentView()->addSubview(blue);
  const Pixel white{255, 255, 255, 255};

  gfx::Image image = ui::renderWindow(*window);
  EXPECT_EQ(image.pixelAt(Point{20, 20}), kRed);
  EXPECT_EQ(image.pixelAt(Point{40, 40}), kBlue) << "the later subview is in front";
  EXPECT_EQ(image.pixelAt(Point{70, 70}), kBlue);
  EXPECT_EQ(image.pixelAt(Point{5, 5}), white);
  EXPECT_EQ(image.pixelAt(Point{90, 15}), white);
  EXPECT_NE(red->contextSeen, nullptr);
  EXPECT_EQ(ui::GraphicsContext::currentContext(), nullptr) << "only during the drawing";

  // Red is already a subview; adding it again moves it to the end of the list, so it is drawn last
  // and wins the overlap.
  window->contentView()->addSubview(red);  // to the front
  image = ui::renderWindow(*window);
  EXPECT_EQ(image.pixelAt(Point{40, 40}), kRed);
  blue->setHidden(true);
  image = ui::renderWindow(*window);
  EXPECT_EQ(image.pixelAt(Point{70, 70}), white);

  // The white background colour is still set, but a window that is not opaque leaves its bare
  // parts transparent. The same points are asked for as before, though the image is now 200 pixels
  // wide.
  window->setOpaque(false);
  image = ui::renderWindow(*window, 2.0);
  EXPECT_EQ(image.pixelWidth(), 200);
  EXPECT_EQ(image.pixelAt(Point{90, 15}), kClear);
  EXPECT_EQ(image.pixelAt(Point{20, 20}), kRed);
}

TEST(RenderWindow, ClipsEachViewToItsBoundsAndHonoursTheBoundsOrigin) {
  auto window = ui_test::makeWindow(Rect(0, 0, 100, 100), "w");
  window->setBackgroundColor(ui::Color::whiteColor());
  // Bounds from (-10, -10) to (30, 30); the fill reaches far outside on the lower left.
  auto view = std::make_shared<FillView>(Rect(20, 20, 40, 40), ui::Color::blueColor());
  // With the frame at (20, 20) and the bounds starting at (-10, -10), a point of the view lands 30
  // further right and up in the window, so the fill's corner (20, 20) comes out at (50, 50).
  view->setBoundsOrigin(Point{-10, -10});
  view->area = Rect(-100, -100, 120, 120);  // up to (20, 20) in the view's coordinates
  window->contentView()->addSubview(view);

  const gfx::Image image = ui::renderWindow(*window);
  EXPECT_EQ(image.pixelAt(Point{25, 25}), kBlue);
  EXPECT_EQ(image.pixelAt(Point{49, 49}), kBlue);  // the view's (19, 19)
  EXPECT_NE(image.pixelAt(Point{51, 51}), kBlue);  // the view's (21, 21): outside the fill
  EXPECT_NE(image.pixelAt(Point{15, 15}), kBlue);  // outside the view: clipped
  // Within the view's 20 to 60 across but below its bottom edge at 20, so this one checks the
  // vertical clip alone.
  EXPECT_NE(image.pixelAt(Point{25, 15}), kBlue);
}

TEST(RenderView, DrawsOneSubtreeAtTheImageOriginOverTransparency) {
  // The frame's origin must not shift the picture: the image is the view's own size, and the child
  // covers 5 to 10 of it. A plain View paints nothing, so the rest stays clear.
  auto view = std::make_shared<ui::View>(Rect(50, 50, 20, 20));
  auto child =
      std::make_shared<FillView>(Rect(5, 5, 5, 5), ui::Color(gfx::Color::deviceRGB(0, 1, 0)));
  view->addSubview(child);
  const gfx::Image image = ui::renderView(*view);
  EXPECT_EQ(image.pixelWidth(), 20);
  EXPECT_EQ(image.pixelAt(Point{7, 7}), kGreen);
  EXPECT_EQ(image.pixelAt(Point{2, 2}), kClear);
  EXPECT_EQ(image.pixelAt(Point{12, 12}), kClear);
}

TEST(Display, ClearsWhatNeedsDisplayAndTheViewsAskAgain) {
  auto window = ui_test::makeWindow(Rect(0, 0, 50, 50), "w");
  auto view = std::make_shared<FillView>(Rect(0, 0, 10, 10), ui::Color::blueColor());
  window->contentView()->addSubview(view);
  // True before anything has asked for it: a new window with a new view starts out needing
  // display.
  EXPECT_TRUE(window->viewsNeedDisplay());
  ui::renderWindow(*window);
  EXPECT_FALSE(window->viewsNeedDisplay());
  EXPECT_FALSE(view->needsDisplay());
  view->setNeedsDisplay(true);
  EXPECT_TRUE(window->viewsNeedDisplay());
}

TEST(BezierPath, DrawsOnItsOwnLeavingTheCallersPathAlone) {
  auto window = ui_test::makeWindow(Rect(0, 0, 100, 50), "w");
  window->setBackgroundColor(ui::Color::whiteColor());
  bool pathKept = false;
  auto view = std::make_shared<LambdaView>(Rect(0, 0, 100, 50), [&](gfx::Context& ctx) {
    // The rectangle is put into the context before the two BezierPaths are drawn and filled after
    // them. If they used the context's current path, it would be lost or come out red, and (75,
    // 25) would not be blue.
    ctx.beginPath();
    ctx.addRect(Rect(60, 10, 30, 30));  // the caller's own path, still to be filled
    ui::Color(gfx::Color::deviceRGB(1, 0, 0)).setFill();
    ui::BezierPath::bezierPathWithOvalInRect(Rect(10, 10, 30, 30)).fill();
    ui::BezierPath line;
    line.moveToPoint(Point{0, 45});
    line.lineToPoint(Point{50, 45});
    line.setLineWidth(4.0);
    ui::Color::blackColor().setStroke();
    line.stroke();
    pathKept = !ctx.isPathEmpty();
    ui::Color::blueColor().setFill();
    ctx.fillPath();
  });
  window->contentView()->addSubview(view);
  const gfx::Image image = ui::renderWindow(*window);
  EXPECT_TRUE(pathKept);
  EXPECT_EQ(image.pixelAt(Point{25, 25}), kRed);
  EXPECT_EQ(image.pixelAt(Point{75, 25}), kBlue);
  // The stroke spreads 2 points to each side of y = 45, so 44.5 is well inside it. At 47.5 the red
  // channel is enough to tell white from black.
  EXPECT_EQ(image.pixelAt(Point{25, 44.5}), (Pixel{0, 0, 0, 255}));
  EXPECT_EQ(image.pixelAt(Point{25, 47.5}).r, 255) << "4 wide: 43 to 47";
}

TEST(Text, DrawsTheStringInsideTheRectangleOnly) {
  auto view = std::make_shared<LambdaView>(Rect(0, 0, 100, 40), [](gfx::Context&) {
    ui::TextAttributes a;
    a.font = ui::Font::systemFontOfSize(14);
    ui::drawStringInRect("Wave", Rect(0, 20, 100, 20), a);
  });
  const gfx::Image image = ui::renderView(*view);
  auto inked = [](Pixel p) { return p.a > 128; };
  int top = 0;
  int bottom = 0;
  // Image rows count from the top while the view's y counts from the bottom, so the text rectangle
  // from y = 20 to 40 is rows 0 to 19.
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 100; ++x) (y < 20 ? top : bottom) += inked(image.pixel(x, y)) ? 1 : 0;
  }
  EXPECT_GT(top, 20);
  EXPECT_EQ(bottom, 0);
  EXPECT_EQ(ui::Font::titleBarFontOfSize(9).gfxFont().bold, true);
  EXPECT_EQ(ui::Font::systemFontOfSize(9).gfxFont().family, "DejaVu Sans");
}

TEST(TextField, ARefusalShowsInRedAndGoesWithTheNextEdit) {
  auto window = ui_test::makeWindow(Rect(0, 0, 200, 60), "w");
  window->setBackgroundColor(ui::Color::whiteColor());
  auto field = std::make_shared<ui::TextField>(Rect(0, 0, 200, 60));
  ui::NumberFormatter f;
  f.setMinimum(40.0);
  f.setMaximum(16000.0);
  field->setFormatter(f);
  window->contentView()->addSubview(field);
  // Setting the text reports no refusal, although 5 is below the minimum of 40. The red appears
  // only after endEditing() has tried the value and returned false.
  field->setStringValue("5");

  EXPECT_EQ(countPixels(ui::renderWindow(*window), reddish), 0);
  EXPECT_FALSE(field->endEditing());
  const int refused = countPixels(ui::renderWindow(*window), reddish);
  EXPECT_GT(refused, 200) << "a red border and the message";
  // Nothing ends the edit after this, so it is the change of text alone that removes the red.
  field->setStringValue("50");
  EXPECT_EQ(countPixels(ui::renderWindow(*window), reddish), 0);
}

TEST(Controls, DrawTheirOwnLooks) {
  ui::Box box(Rect(0, 0, 100, 50));
  const gfx::Image boxImage = ui::renderView(box);
  // Half a point in is the middle of the first pixel column. Only the alpha is checked, which
  // leaves the border's colour free.
  EXPECT_GT(boxImage.pixelAt(Point{0.5, 25}).a, 0) << "the border";
  EXPECT_EQ(boxImage.pixelAt(Point{50, 25}), kClear);

  ui::PopUpButton button(Rect(0, 0, 120, 22));
  button.addItemWithTitle("Analog Pan Chorus");
  // The baseline, drawn before an item is selected. Dark pixels of the button's own frame are in
  // both images, so the difference comes from the title.
  const gfx::Image empty = ui::renderView(button);
  button.selectItemAtIndex(0);
  const gfx::Image titled = ui::renderView(button);
  auto dark = [](Pixel p) { return p.a > 200 && p.r < 100; };
  EXPECT_GT(countPixels(titled, dark), countPixels(empty, dark) + 20) << "the title is drawn";
}

}  // namespace
