#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "editor/QL_Menu_View.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Backend.h"
#include "platform/ui/Headless.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace {

// Records each selection callback with the selection the owner would read at that moment.
class Recorder : public ui::Object {
 public:
  void changed(ui::Object& sender) {
    auto* menu = dynamic_cast<QL_Menu_View*>(&sender);
    seen.push_back(menu != nullptr ? menu->indexOfSelectedItem() : -100);
    menus_run_at_call.push_back(ui::headlessBackend()->menuRequests().size());
  }
  std::vector<int> seen;
  std::vector<std::size_t> menus_run_at_call;
};

bool bluish(gfx::Pixel p) { return p.b > p.r + 60; }
bool reddish(gfx::Pixel p) { return p.r > p.b + 60; }

// A 150 x 24 menu view at (30, 40) in a window whose content sits at (100, 200) on the
// screen, with the hidden pop-up button beside it as the interface file places it.
class MenuTest : public ::testing::Test {
 protected:
  static constexpr gfx::Rect kFrame{30, 40, 150, 24};

  void SetUp() override {
    ASSERT_NE(ui::headlessBackend(), nullptr);
    // The backend keeps every request of the process; count from here.
    base_runs_ = ui::headlessBackend()->menuRequests().size();
    ui::headlessBackend()->setMenuHandler([](const ui::MenuRequest&) { return -1; });
    window_ = std::make_shared<ui::Window>(gfx::Rect{100, 200, 300, 100}, ui::borderlessWindowMask,
                                           ui::BackingStoreType::buffered, false);
    auto content = std::make_shared<ui::View>(gfx::Rect{0, 0, 300, 100});
    window_->setContentView(content);
    button_ = std::make_shared<ui::PopUpButton>(gfx::Rect{0, 0, 100, 20});
    button_->setHidden(true);
    content->addSubview(button_);
    menu_ = std::make_shared<QL_Menu_View>(kFrame);
    content->addSubview(menu_);
    recorder_ = std::make_shared<Recorder>();
    menu_->set_callback(&Recorder::changed, recorder_);
    events_ = std::make_unique<ui::EventSynthesizer>(*window_);
  }
  void TearDown() override { ui::headlessBackend()->setMenuHandler(nullptr); }

  void use_three_items(int selected) {
    menu_->set_menu_button(button_);
    menu_->append_item("Ring");
    menu_->append_item("Chorus");
    menu_->append_item("Flanger");
    menu_->select_index(selected);
  }
  // Points in window coordinates: inside the left cap, the right cap and the title area.
  static gfx::Point left_cap() { return {kFrame.x() + 4, kFrame.y() + 12}; }
  static gfx::Point right_cap() { return {kFrame.maxX() - 4, kFrame.y() + 12}; }
  static gfx::Point middle() { return {kFrame.midX(), kFrame.y() + 12}; }
  std::size_t menu_runs() const {
    return ui::headlessBackend()->menuRequests().size() - base_runs_;
  }

  std::shared_ptr<ui::Window> window_;
  std::shared_ptr<ui::PopUpButton> button_;
  std::shared_ptr<QL_Menu_View> menu_;
  std::shared_ptr<Recorder> recorder_;
  std::unique_ptr<ui::EventSynthesizer> events_;
  std::size_t base_runs_ = 0;
};

TEST_F(MenuTest, CapsStepThroughTheItemsAndWrap) {
  struct Case {
    int selected;
    bool left;
    int expected;
  };
  // With nothing selected, left goes to the last item and right to the first.
  const Case cases[] = {
      {0, true, 2}, {2, false, 0}, {1, true, 0}, {1, false, 2}, {-1, true, 2}, {-1, false, 0},
  };
  use_three_items(0);
  std::size_t calls = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.selected) + (c.left ? " left" : " right"));
    menu_->select_index(c.selected);
    EXPECT_EQ(menu_->indexOfSelectedItem(), c.selected);
    events_->click(c.left ? left_cap() : right_cap());
    EXPECT_EQ(menu_->indexOfSelectedItem(), c.expected);
    ASSERT_EQ(recorder_->seen.size(), ++calls);
    EXPECT_EQ(recorder_->seen.back(), c.expected);
  }
  EXPECT_EQ(menu_runs(), 0u);
}

TEST_F(MenuTest, CapsWithAnEmptyButtonSelectNothing) {
  menu_->set_menu_button(button_);
  events_->click(left_cap());
  EXPECT_EQ(menu_->indexOfSelectedItem(), -1);
  events_->click(right_cap());
  EXPECT_EQ(menu_->indexOfSelectedItem(), -1);
  EXPECT_EQ(recorder_->seen.size(), 2u);  // a button is set: the owner is told anyway
}

TEST_F(MenuTest, WithoutAButtonClicksOnlyPressAndRelease) {
  EXPECT_EQ(menu_->indexOfSelectedItem(), -1);
  EXPECT_EQ(menu_->numberOfItems(), 0);
  menu_->append_item("Ring");
  menu_->insert_item("Chorus", 0);
  menu_->select_index(0);
  EXPECT_EQ(menu_->numberOfItems(), 0);

  events_->mouseDown(left_cap());
  EXPECT_TRUE(reddish(ui::renderView(*menu_).pixelAt({2.5, 12})));
  events_->mouseUp(left_cap());
  EXPECT_TRUE(bluish(ui::renderView(*menu_).pixelAt({2.5, 12})));
  events_->click(right_cap());
  events_->click(middle());
  EXPECT_TRUE(recorder_->seen.empty());
  EXPECT_EQ(menu_runs(), 0u);
  EXPECT_EQ(menu_->indexOfSelectedItem(), -1);

  // A null button is ignored, as is a null colour.
  menu_->set_menu_button(nullptr);
  menu_->set_colors_for_line(nullptr);
  EXPECT_EQ(menu_->numberOfItems(), 0);
}

TEST_F(MenuTest, DoubleClickStepsOnlyOnce) {
  use_three_items(0);
  events_->doubleClick(right_cap());
  EXPECT_EQ(menu_->indexOfSelectedItem(), 1);
  EXPECT_EQ(recorder_->seen, std::vector<int>{1});
}

TEST_F(MenuTest, DismissedMenuKeepsTheSelectionAndStillCallsBack) {
  use_three_items(1);
  events_->click(middle());
  EXPECT_EQ(menu_->indexOfSelectedItem(), 1);
  ASSERT_EQ(menu_runs(), 1u);
  EXPECT_EQ(recorder_->seen, std::vector<int>{1});
  // The owner hears of the click only after the menu has closed.
  EXPECT_EQ(recorder_->menus_run_at_call, std::vector<std::size_t>{base_runs_ + 1});

  const ui::MenuRequest& request = ui::headlessBackend()->menuRequests().back();
  EXPECT_EQ(request.titles, (std::vector<std::string>{"Ring", "Chorus", "Flanger"}));
  EXPECT_EQ(request.selectedIndex, 1);
  // The menu opens over the view itself: its frame, on the screen.
  EXPECT_EQ(request.frameOnScreen, (gfx::Rect{130, 240, 150, 24}));
}

TEST_F(MenuTest, ChosenMenuItemIsSelectedBeforeTheCallback) {
  use_three_items(0);
  ui::headlessBackend()->setMenuHandler([](const ui::MenuRequest&) { return 2; });
  events_->click(middle());
  EXPECT_EQ(menu_->indexOfSelectedItem(), 2);
  EXPECT_EQ(recorder_->seen, std::vector<int>{2});
}

TEST_F(MenuTest, ItemOperationsPassToTheButtonWithoutCallingBack) {
  use_three_items(0);
  menu_->insert_item("Phaser", 1);
  EXPECT_EQ(menu_->numberOfItems(), 4);
  EXPECT_EQ(button_->itemTitleAtIndex(1), "Phaser");
  menu_->select_index(3);
  EXPECT_EQ(menu_->indexOfSelectedItem(), 3);
  EXPECT_EQ(button_->titleOfSelectedItem(), "Flanger");
  menu_->remove_all_items();
  EXPECT_EQ(menu_->numberOfItems(), 0);
  EXPECT_TRUE(recorder_->seen.empty());
}

TEST_F(MenuTest, CallbackTargetIsHeldWeakly) {
  use_three_items(0);
  recorder_.reset();
  events_->click(right_cap());  // no target left: the step still happens
  EXPECT_EQ(menu_->indexOfSelectedItem(), 1);

  auto kept = std::make_shared<Recorder>();
  menu_->set_callback(&Recorder::changed, kept);
  menu_->set_callback(&Recorder::changed, nullptr);
  menu_->set_callback(nullptr, std::make_shared<Recorder>());
  events_->click(right_cap());
  EXPECT_EQ(kept->seen, std::vector<int>{2});
}

TEST_F(MenuTest, CapsGlowBlueAndThePressedOneRed) {
  use_three_items(0);
  // Near the outer tips, at the height of the gloss band and below it.
  const gfx::Point left_tips[] = {{2.5, 12}, {2.5, 9}};
  const gfx::Point right_tips[] = {{147.5, 12}, {147.5, 9}};

  const gfx::Image idle = ui::renderView(*menu_);
  for (const gfx::Point p : left_tips) EXPECT_TRUE(bluish(idle.pixelAt(p)));
  for (const gfx::Point p : right_tips) EXPECT_TRUE(bluish(idle.pixelAt(p)));

  events_->mouseDown(right_cap());
  const gfx::Image pressed = ui::renderView(*menu_);
  for (const gfx::Point p : left_tips) EXPECT_TRUE(bluish(pressed.pixelAt(p)));
  for (const gfx::Point p : right_tips) EXPECT_TRUE(reddish(pressed.pixelAt(p)));
  events_->mouseUp(right_cap());

  const gfx::Image released = ui::renderView(*menu_);
  for (const gfx::Point p : right_tips) EXPECT_TRUE(bluish(released.pixelAt(p)));
  // The rounded ends leave the corners of the caps empty.
  EXPECT_EQ(released.pixelAt({0.5, 0.5}).a, 0);
  EXPECT_EQ(released.pixelAt({149.5, 23.5}).a, 0);
}

TEST_F(MenuTest, LightGroovesRunAlongTheInnerEdgesOfTheCaps) {
  // At four pixels per point the half-point light lines at x = 16 and x = 134 fill whole
  // device columns; the body panel beside them is near black.
  const gfx::Image image = ui::renderView(*menu_, 4.0);
  for (double y : {2.0, 5.0, 20.0}) {
    SCOPED_TRACE(y);
    EXPECT_GT(image.pixelAt({16.1, y}).g, image.pixelAt({18.0, y}).g + 30);
    EXPECT_GT(image.pixelAt({133.9, y}).g, image.pixelAt({132.0, y}).g + 30);
  }
}

// The largest channel difference between two renders over the title area.
int largest_difference(const gfx::Image& a, const gfx::Image& b) {
  int largest = 0;
  for (double x = 16; x < 134; x += 1.0) {
    for (double y = 1; y < 23; y += 1.0) {
      const gfx::Pixel p = a.pixelAt({x, y});
      const gfx::Pixel q = b.pixelAt({x, y});
      for (int d : {p.r - q.r, p.g - q.g, p.b - q.b}) largest = std::max(largest, std::abs(d));
    }
  }
  return largest;
}

TEST_F(MenuTest, TitleOfTheSelectedItemIsDrawnInTheMiddle) {
  const gfx::Image no_button = ui::renderView(*menu_);
  use_three_items(-1);
  const gfx::Image nothing_selected = ui::renderView(*menu_);
  EXPECT_EQ(largest_difference(no_button, nothing_selected), 0);

  menu_->select_index(1);
  const gfx::Image black_title = ui::renderView(*menu_);
  EXPECT_GT(largest_difference(black_title, nothing_selected), 10);

  const ui::Color white = ui::Color::whiteColor();
  menu_->set_colors_for_line(&white);
  const gfx::Image white_title = ui::renderView(*menu_);
  // White ink over the dark panel, centred in the title area (whose middle is x = 75).
  double ink_left = 1e9;
  double ink_right = -1e9;
  int brightest = 0;
  for (double x = 16; x < 134; x += 1.0) {
    for (double y = 1; y < 23; y += 1.0) {
      const gfx::Pixel p = white_title.pixelAt({x, y});
      brightest = std::max<int>(brightest, p.g);
      if (p.g > nothing_selected.pixelAt({x, y}).g + 60) {
        ink_left = std::min(ink_left, x);
        ink_right = std::max(ink_right, x);
      }
    }
  }
  EXPECT_GT(brightest, 200);
  ASSERT_LT(ink_left, ink_right);
  EXPECT_GT(ink_right - ink_left, 15.0);
  EXPECT_NEAR((ink_left + ink_right + 1.0) / 2.0, 75.0, 3.0);
}

}  // namespace
