// The colour well on the headless backend: it draws its colour, a click opens the shared
// panel bound to it, and every pick in the panel reaches the well and its action.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ColorWell.h"
#include "platform/ui/Headless.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace {

using ui::Color;
using ui::ColorPanel;
using ui::ColorWell;
using ui::Point;
using ui::Rect;

/// Stands for the preferences controller: records each changeColor with its sender.
class Recorder : public ui::Object {
 public:
  void changeColor(ui::Object& sender) {
    senders.push_back(&sender);
    if (auto* well = dynamic_cast<ColorWell*>(&sender)) colors.push_back(well->color());
  }
  std::vector<ui::Object*> senders;
  std::vector<Color> colors;
};

void expectNear(const Color& actual, double r, double g, double b, double tolerance = 1e-12) {
  EXPECT_NEAR(actual.redComponent(), r, tolerance);
  EXPECT_NEAR(actual.greenComponent(), g, tolerance);
  EXPECT_NEAR(actual.blueComponent(), b, tolerance);
}

void expectPixel(const gfx::Pixel& p, int r, int g, int b, int tolerance = 2) {
  EXPECT_NEAR(p.r, r, tolerance);
  EXPECT_NEAR(p.g, g, tolerance);
  EXPECT_NEAR(p.b, b, tolerance);
  EXPECT_EQ(p.a, 255);
}

class ColorWellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_shared<ui::Window>(Rect(100, 300, 300, 200), ui::titledWindowMask,
                                           ui::BackingStoreType::buffered, false);
    window_->setContentView(std::make_shared<ui::View>(Rect(0, 0, 300, 200)));
    first_ = std::make_shared<ColorWell>(Rect(20, 20, 60, 40));
    second_ = std::make_shared<ColorWell>(Rect(120, 20, 60, 40));
    window_->contentView()->addSubview(first_);
    window_->contentView()->addSubview(second_);
    first_->setTarget(&Recorder::changeColor, recorder_);
    second_->setTarget(&Recorder::changeColor, recorder_);
    first_->setColor(Color::colorWithDeviceRed(0.0, 0.15, 0.8, 1.0));
    second_->setColor(Color::colorWithDeviceRed(0.8, 0.65, 0.2, 1.0));
    window_->orderFront();
    // The panel lives for the process: start each test with it closed and unbound.
    if (ColorPanel::sharedColorPanelExists()) ColorPanel::sharedColorPanel().orderOut();
  }
  void TearDown() override {
    if (ColorPanel::sharedColorPanelExists()) ColorPanel::sharedColorPanel().orderOut();
  }

  static Point centreInWindow(const ColorWell& well) {
    return {well.frame().midX(), well.frame().midY()};
  }
  /// A point of the saturation/brightness square, by saturation and brightness.
  static Point squarePoint(double s, double v) {
    const Rect r = ColorPanel::saturationBrightnessRect();
    return {r.minX() + s * r.width(), r.minY() + v * r.height()};
  }

  std::shared_ptr<ui::Window> window_;
  std::shared_ptr<ColorWell> first_;
  std::shared_ptr<ColorWell> second_;
  std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
};

TEST_F(ColorWellTest, DrawsItsColourAsASwatchInABevel) {
  const Color colours[] = {Color::colorWithDeviceRed(0.0, 0.15, 0.8, 1.0),
                           Color::colorWithDeviceRed(0.8, 0.65, 0.2, 1.0),
                           Color::colorWithDeviceWhite(0.25, 1.0)};
  for (const Color& c : colours) {
    first_->setColor(c);
    EXPECT_EQ(first_->color(), c);
    const gfx::Image image = ui::renderView(*first_);
    const Rect swatch = first_->swatchRect();
    const int r = static_cast<int>(std::lround(c.redComponent() * 255.0));
    const int g = static_cast<int>(std::lround(c.greenComponent() * 255.0));
    const int b = static_cast<int>(std::lround(c.blueComponent() * 255.0));
    for (const Point p :
         {Point{swatch.midX(), swatch.midY()}, Point{swatch.minX() + 1.5, swatch.minY() + 1.5},
          Point{swatch.maxX() - 1.5, swatch.maxY() - 1.5}}) {
      expectPixel(image.pixelAt(p), r, g, b);
    }
    // The border is the bevel, not the colour: light along the top, dark along the bottom.
    const gfx::Pixel top = image.pixelAt({swatch.midX(), first_->bounds().maxY() - 0.5});
    const gfx::Pixel bottom = image.pixelAt({swatch.midX(), 0.5});
    EXPECT_GT(top.r, bottom.r + 60);
    EXPECT_EQ(top.r, top.b);
    EXPECT_EQ(bottom.g, bottom.b);
  }
  // A translucent colour shows over white and black halves.
  first_->setColor(Color::colorWithDeviceRed(1.0, 0.0, 0.0, 0.5));
  const gfx::Image image = ui::renderView(*first_);
  const Rect swatch = first_->swatchRect();
  const gfx::Pixel overWhite = image.pixelAt({swatch.minX() + 2.5, swatch.maxY() - 2.5});
  const gfx::Pixel overBlack = image.pixelAt({swatch.maxX() - 2.5, swatch.minY() + 2.5});
  expectPixel(overWhite, 255, 128, 128, 3);
  expectPixel(overBlack, 128, 0, 0, 3);
}

TEST_F(ColorWellTest, AClickOpensTheSharedPanelBoundToTheWell) {
  ui::EventSynthesizer events(*window_);
  EXPECT_FALSE(first_->isActive());
  events.click(centreInWindow(*first_));

  ASSERT_TRUE(ColorPanel::sharedColorPanelExists());
  ColorPanel& panel = ColorPanel::sharedColorPanel();
  EXPECT_TRUE(panel.isVisible());
  EXPECT_EQ(panel.boundWell(), first_);
  EXPECT_TRUE(first_->isActive());
  EXPECT_FALSE(second_->isActive());
  expectNear(panel.color(), 0.0, 0.15, 0.8);
  EXPECT_TRUE(recorder_->senders.empty());  // opening is no pick
  // It opens on the screen, and floats as high as the status-level window that opened it.
  const Rect screen = ui::backend().mainScreenFrame();
  EXPECT_GE(panel.frame().minX(), screen.minX());
  EXPECT_LE(panel.frame().maxX(), screen.maxX());
  EXPECT_EQ(panel.level(), ui::WindowLevel::status);

  // One panel per process: the other well takes it over, with its own colour.
  events.click(centreInWindow(*second_));
  EXPECT_EQ(&ColorPanel::sharedColorPanel(), &panel);
  EXPECT_EQ(panel.boundWell(), second_);
  EXPECT_FALSE(first_->isActive());
  EXPECT_TRUE(second_->isActive());
  expectNear(panel.color(), 0.8, 0.65, 0.2);

  // A press that is released off the well opens nothing.
  panel.orderOut();
  events.mouseDown(centreInWindow(*first_));
  events.mouseDragged({250, 180});
  events.mouseUp({250, 180});
  EXPECT_FALSE(panel.isVisible());
}

TEST_F(ColorWellTest, EveryPickInThePanelReachesTheWellAndItsAction) {
  ui::EventSynthesizer events(*window_);
  events.click(centreInWindow(*first_));
  ColorPanel& panel = ColorPanel::sharedColorPanel();
  ui::EventSynthesizer inPanel(panel);

  // Hue from the well's blue; saturation and brightness from where the press lands.
  const double hue = panel.hue();
  inPanel.mouseDown(squarePoint(0.5, 0.5));
  ASSERT_EQ(recorder_->senders.size(), 1u);
  EXPECT_EQ(recorder_->senders[0], first_.get());
  EXPECT_EQ(first_->color(), panel.color());
  EXPECT_DOUBLE_EQ(panel.hue(), hue);
  EXPECT_NEAR(panel.saturation(), 0.5, 1e-12);
  EXPECT_NEAR(panel.brightness(), 0.5, 1e-12);

  // Each step of a drag is a pick, clamped into the square when it leaves it.
  inPanel.mouseDragged(squarePoint(0.0, 1.0));
  inPanel.mouseDragged(squarePoint(-1.0, -1.0));
  inPanel.mouseDragged(squarePoint(3.0, 3.0));
  inPanel.mouseUp(squarePoint(3.0, 3.0));  // no new place: no extra pick
  ASSERT_EQ(recorder_->senders.size(), 4u);
  for (ui::Object* sender : recorder_->senders) EXPECT_EQ(sender, first_.get());
  expectNear(recorder_->colors[1], 1.0, 1.0, 1.0);  // no saturation, full brightness
  expectNear(recorder_->colors[2], 0.0, 0.0, 0.0);  // no brightness
  EXPECT_EQ(recorder_->colors[3], panel.color());
  EXPECT_EQ(first_->color(), panel.color());
  EXPECT_NEAR(std::max({first_->color().redComponent(), first_->color().greenComponent(),
                        first_->color().blueComponent()}),
              1.0, 1e-12);

  // The hue strip turns the hue; at a third of the way up a full colour is green.
  const Rect strip = ColorPanel::hueRect();
  inPanel.click({strip.midX(), strip.minY() + strip.height() / 3.0});
  ASSERT_EQ(recorder_->senders.size(), 5u);
  expectNear(first_->color(), 0.0, 1.0, 0.0, 1e-9);
  inPanel.mouseDown({strip.midX(), strip.minY()});
  inPanel.mouseDragged({strip.midX(), strip.minY() - 50.0});
  ASSERT_EQ(recorder_->senders.size(), 7u);
  expectNear(first_->color(), 1.0, 0.0, 0.0);
  inPanel.mouseUp({strip.midX(), strip.minY() - 50.0});

  // The well that is not bound hears nothing; a press beside the chooser's parts is no pick.
  EXPECT_EQ(second_->color(), Color::colorWithDeviceRed(0.8, 0.65, 0.2, 1.0));
  inPanel.click({ColorPanel::hueRect().maxX() + 5.0, ColorPanel::hueRect().midY()});
  EXPECT_EQ(recorder_->senders.size(), 7u);
}

TEST_F(ColorWellTest, PicksFollowTheWellThatOpenedThePanelLast) {
  ui::EventSynthesizer events(*window_);
  events.click(centreInWindow(*first_));
  ColorPanel& panel = ColorPanel::sharedColorPanel();
  ui::EventSynthesizer inPanel(panel);
  inPanel.click(squarePoint(1.0, 0.25));
  events.click(centreInWindow(*second_));
  inPanel.click(squarePoint(0.25, 1.0));
  ASSERT_EQ(recorder_->senders.size(), 2u);
  EXPECT_EQ(recorder_->senders[0], first_.get());
  EXPECT_EQ(recorder_->senders[1], second_.get());
  EXPECT_NE(first_->color(), second_->color());
  EXPECT_EQ(second_->color(), panel.color());
}

TEST_F(ColorWellTest, APanelWhoseWellOrTargetIsGoneSendsNothing) {
  ui::EventSynthesizer events(*window_);
  events.click(centreInWindow(*first_));
  ColorPanel& panel = ColorPanel::sharedColorPanel();
  ui::EventSynthesizer inPanel(panel);

  recorder_.reset();  // targets are held weakly
  inPanel.click(squarePoint(0.5, 0.75));
  expectNear(first_->color(), panel.color().redComponent(), panel.color().greenComponent(),
             panel.color().blueComponent());

  std::weak_ptr<ColorWell> gone = first_;
  first_->removeFromSuperview();
  first_.reset();
  ASSERT_TRUE(gone.expired());
  EXPECT_EQ(panel.boundWell(), nullptr);
  inPanel.click(squarePoint(0.25, 0.25));  // must not reach a destroyed well
  EXPECT_TRUE(panel.isVisible());
}

TEST_F(ColorWellTest, ThePanelShowsTheColourItEdits) {
  ui::EventSynthesizer events(*window_);
  second_->setColor(Color::colorWithDeviceRed(1.0, 0.0, 0.0, 1.0));
  events.click(centreInWindow(*second_));
  ColorPanel& panel = ColorPanel::sharedColorPanel();
  ui::EventSynthesizer(panel).click(squarePoint(1.0, 0.5));

  const gfx::Image image = ui::renderWindow(panel);
  const Rect preview = ColorPanel::previewRect();
  expectPixel(image.pixelAt({preview.midX(), preview.midY()}), 128, 0, 0, 2);
  // The square runs from white (top left) to the pure hue (top right) over black (bottom).
  const Rect square = ColorPanel::saturationBrightnessRect();
  expectPixel(image.pixelAt({square.minX() + 1.5, square.maxY() - 1.5}), 255, 255, 255, 6);
  expectPixel(image.pixelAt({square.maxX() - 1.5, square.maxY() - 1.5}), 255, 0, 0, 6);
  expectPixel(image.pixelAt({square.midX(), square.minY() + 1.5}), 0, 0, 0, 6);
}

TEST_F(ColorWellTest, InterfaceFilesConnectAWellToItsOwnersChangeColor) {
  ui::ClassDescription owner;
  owner.name = "ColorWellTestOwner";
  owner.outlets["_info_color_well"] = [](ui::Object& self, const std::shared_ptr<ui::Object>& o) {
    auto* r = dynamic_cast<Recorder*>(&self);
    auto well = std::dynamic_pointer_cast<ColorWell>(o);
    if (r == nullptr || !well) return false;
    r->senders.clear();
    return true;
  };
  owner.methods["changeColor:"] = ui::Action(&Recorder::changeColor);
  ui::ClassRegistry::registerClass(owner);

  const std::string text = R"(<interface version="1">
    <window id="w" class="Window" content="0 0 200 100">
      <view id="content" class="View" frame="0 0 200 100">
        <view id="info" class="ColorWell" frame="10 10 50 30">
          <action selector="changeColor:" destination="owner"/>
        </view>
      </view>
    </window>
    <owner><outlet name="_info_color_well" destination="info"/></owner>
  </interface>)";
  std::string error;
  const std::optional<ui::LoadedInterface> loaded =
      ui::InterfaceFile::loadFromString(text, "test", recorder_, "ColorWellTestOwner", &error);
  ASSERT_TRUE(loaded.has_value()) << error;
  auto well = std::dynamic_pointer_cast<ColorWell>(loaded->objects.at("info"));
  auto window = std::dynamic_pointer_cast<ui::Window>(loaded->objects.at("w"));
  ASSERT_TRUE(well && window);

  ui::EventSynthesizer(*window).click({35, 25});
  ui::EventSynthesizer(ColorPanel::sharedColorPanel()).click(squarePoint(0.5, 0.5));
  ASSERT_EQ(recorder_->senders.size(), 1u);
  EXPECT_EQ(recorder_->senders[0], well.get());
  ui::ClassRegistry::unregisterClass("ColorWellTestOwner");
}

}  // namespace
