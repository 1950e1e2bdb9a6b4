// Pop-up menus: placement, choosing with the pointer, dismissing, the rest of the screen
// going on meanwhile.

#include <optional>
#include <string>

#include "platform/ui/PopUpButton.h"
#include "tests/ui_x11/X11TestSupport.h"

namespace zelkor_test {
namespace {

// Rects in these tests count up from the bottom of the screen and X rows count down from the top,
// so expected rows are this height minus the Rect's y; they hold only on a screen 1024 rows high.
constexpr int kScreenHeight = 1024;

const std::vector<std::string> kTitles = {"Tremolo", "Vibrato", "Pan", "Pan Vibrato", "Chorus"};

int centreX(const ui::X11Backend::PixelRect& r) { return r.x + r.width / 2; }
int centreY(const ui::X11Backend::PixelRect& r) { return r.y + r.height / 2; }

class MenuTest : public X11Test {
 protected:
  void SetUp() override {
    X11Test::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so without this check the
    // lines below would run on a half-made fixture.
    if (HasFatalFailure()) return;
    window = makeWindow(Rect(200, 300, 400, 200));
    view = std::make_shared<RecordingView>(Rect(0, 0, 400, 200), 1, 0, 0);
    window->contentView()->addSubview(view);
    show(*window);
    moveTo(5, 5);  // off the menus to come
    XSync(dpy_, False);
  }
  void TearDown() override {
    // The observer's lambda refers to locals of a test body that has already ended, so it goes
    // before the base class tears down.
    backend_->setMenuObserver({});
    X11Test::TearDown();
  }

  // Passing -1 asks for no selection. The frame covers heights 400 to 420, which are rows 604 to
  // 624 from the top.
  ui::MenuRequest request(int selected) const {
    ui::MenuRequest r;
    r.titles = kTitles;
    r.selectedIndex = selected;
    r.frameOnScreen = Rect(250, 400, 120, 20);
    r.window = window.get();
    return r;
  }

  /// Moves to the item's row and clicks there; waits until the server has sent the events.
  void clickItem(const ui::X11Backend::MenuTracking& t, int index) {
    // The index is not checked, so it must be below the number of items the menu reported.
    const auto& row = t.items[static_cast<std::size_t>(index)];
    moveTo(centreX(row), centreY(row));
    button(1, true);
    button(1, false);
    XSync(dpy_, False);
  }

  std::shared_ptr<ui::Window> window;
  std::shared_ptr<RecordingView> view;
};

TEST_F(MenuTest, TheSelectedItemOpensOverTheFrameAndAClickedItemIsChosen) {
  std::optional<ui::X11Backend::MenuTracking> opened;
  backend_->setMenuObserver([&](const ui::X11Backend::MenuTracking& t) {
    // The observer runs again on later passes while the menu is open; acting on pass 0 alone sends
    // the input once.
    if (t.pass != 0) return;
    opened = t;
    clickItem(t, 3);
  });
  // This call returns only when the menu has closed, so the observer has to be set first and
  // supply the input from inside it.
  EXPECT_EQ(backend_->runMenu(request(1)), 3);
  ASSERT_TRUE(opened);
  ASSERT_EQ(opened->items.size(), kTitles.size());
  // The frame's middle is 410 points up: row 614 from the top of the screen.
  EXPECT_NEAR(centreY(opened->items[1]), kScreenHeight - 410, 1);
  EXPECT_EQ(opened->frame.x, 250);
  EXPECT_GE(opened->frame.width, 120);
  EXPECT_EQ(opened->highlightedIndex, 1) << "the selection is lit while the pointer is away";
  EXPECT_FALSE(isTopLevel(opened->xWindow)) << "the menu window is gone";
}

TEST_F(MenuTest, AMenuWithoutASelectionHangsBelowTheFrame) {
  std::optional<ui::X11Backend::MenuTracking> opened;
  backend_->setMenuObserver([&](const ui::X11Backend::MenuTracking& t) {
    if (t.pass != 0) return;
    opened = t;
    clickItem(t, 0);
  });
  EXPECT_EQ(backend_->runMenu(request(-1)), 0);
  ASSERT_TRUE(opened);
  // The frame's lower edge is 400 up, so the menu's top row is 1024 - 400 = 624.
  EXPECT_EQ(opened->frame.y, kScreenHeight - 400);
  EXPECT_EQ(opened->highlightedIndex, -1);
}

TEST_F(MenuTest, EscapeOrAClickOutsideDismissesTheMenu) {
  struct Case {
    const char* how;
    std::function<void(MenuTest&, const ui::X11Backend::MenuTracking&)> act;
  };
  const Case cases[] = {
      {"Escape",
       [](MenuTest& t, const ui::X11Backend::MenuTracking&) {
         t.typeKeysym(XK_Escape);
         XSync(t.dpy_, False);
       }},
      {"a click outside",
       [](MenuTest& t, const ui::X11Backend::MenuTracking& m) {
         // For a menu at x 250 and 120 wide this gives x 410, still within the window's 200 to
         // 600, so a leaked click could show up in the view.
         t.moveTo(m.frame.x + m.frame.width + 40, m.frame.y + 10);
         t.button(1, true);
         t.button(1, false);
         XSync(t.dpy_, False);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    backend_->setMenuObserver([&](const ui::X11Backend::MenuTracking& t) {
      if (t.pass == 0) c.act(*this, t);
    });
    EXPECT_EQ(backend_->runMenu(request(2)), -1);
    settle();
    EXPECT_TRUE(view->events.empty()) << "the dismissing click is the menu's";
  }
  EXPECT_EQ(backend_->runMenu(ui::MenuRequest{}), -1) << "an empty menu does not open";
}

TEST_F(MenuTest, KeysMoveTheHighlightAndReturnChooses) {
  backend_->setMenuObserver([&](const ui::X11Backend::MenuTracking& t) {
    if (t.pass != 0) return;
    // From item 1 the highlight goes to 2, 3 and back to 2, which Return then chooses.
    typeKeysym(XK_Down);
    typeKeysym(XK_Down);
    typeKeysym(XK_Up);
    typeKeysym(XK_Return);
    XSync(dpy_, False);
  });
  EXPECT_EQ(backend_->runMenu(request(1)), 2);
}

class ChoiceTarget : public ui::Object {
 public:
  void chosen(ui::Object&) { ++count; }
  int count = 0;
};

TEST_F(MenuTest, APressOnAPopUpButtonOpensItsMenuAndTheReleaseAfterADragChooses) {
  auto popUp = std::make_shared<ui::PopUpButton>(Rect(20, 20, 120, 22));
  for (const auto& t : kTitles) popUp->addItemWithTitle(t);
  popUp->selectItemAtIndex(0);
  auto target = std::make_shared<ChoiceTarget>();
  popUp->setTarget(&ChoiceTarget::chosen, target);
  window->contentView()->addSubview(popUp);
  settle();

  backend_->setMenuObserver([&](const ui::X11Backend::MenuTracking& t) {
    if (t.pass != 0) return;
    // Still holding the button that opened the menu: drag to an item, let go there.
    moveTo(centreX(t.items[4]), centreY(t.items[4]));
    button(1, false);
    XSync(dpy_, False);
  });
  // The button's middle is 31 above the bottom of the 200-high content, and moveInto counts from
  // the top: 200 - 31 = 169.
  moveInto(*window, 80, 200 - 31);
  // Only the press is sent here; the release comes from the observer once the menu is up.
  button(1, true);
  ASSERT_TRUE(pumpUntil([&] { return target->count == 1; }));
  EXPECT_EQ(popUp->indexOfSelectedItem(), 4);
}

TEST_F(MenuTest, AClickThatOpensAMenuLeavesItOpenForTheNextClick) {
  auto popUp = std::make_shared<ui::PopUpButton>(Rect(20, 20, 120, 22));
  for (const auto& t : kTitles) popUp->addItemWithTitle(t);
  popUp->selectItemAtIndex(0);
  window->contentView()->addSubview(popUp);
  settle();

  bool openAfterRelease = false;
  backend_->setMenuObserver([&](const ui::X11Backend::MenuTracking& t) {
    // Pass 0 lets go without moving. If that release closed the menu, pass 1 would not come and
    // openAfterRelease would stay false.
    if (t.pass == 0) {
      button(1, false);  // the release of the opening click, in place
      XSync(dpy_, False);
    } else if (t.pass == 1) {
      openAfterRelease = true;
      clickItem(t, 2);
    }
  });
  moveInto(*window, 80, 200 - 31);
  button(1, true);
  ASSERT_TRUE(pumpUntil([&] { return popUp->indexOfSelectedItem() == 2; }));
  EXPECT_TRUE(openAfterRelease);
}

TEST_F(MenuTest, OtherWindowsRedrawWhileAMenuIsOpen) {
  bool sawBlue = false;
  backend_->setMenuObserver([&](const ui::X11Backend::MenuTracking& t) {
    if (t.pass == 0) {
      // The view starts red, so blue can only come from a redraw made after this, while runMenu
      // still has control.
      view->setColor(0, 0, 1);
      return;
    }
    // Far from the menu: the window's bottom-right corner.
    sawBlue = pixel(*window, 390, 190) == (Rgb{0, 0, 255});
    // The pass limit ends the menu even if blue never shows, so a missing redraw fails the last
    // check instead of hanging the test.
    if (sawBlue || t.pass > 2000) {
      typeKeysym(XK_Escape);
      XSync(dpy_, False);
    }
  });
  EXPECT_EQ(backend_->runMenu(request(0)), -1);
  EXPECT_TRUE(sawBlue);
}

}  // namespace
}  // namespace zelkor_test
