// The view tree: order, hit testing, coordinates, and what a window keeps of a view that
// leaves it.
#include <gtest/gtest.h>

#include "platform/ui/Headless.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "tests/ui/support.h"

namespace {

using ui::Point;
using ui::Rect;
using ui::View;
using ui_test::RecordingView;

// Builds small trees of shared views and checks their order, which view a point hits, how points
// map between views and which window a view belongs to. raw() turns a child list into plain
// pointers, back to front, so one comparison covers both membership and order. In the window
// tests, attaching or removing a subtree changes the window of the views inside it, and a view
// that leaves or is hidden must also drop out of the window's focus. ui::EventSynthesizer supplies
// the presses and keys for that.
std::vector<View*> raw(const View& v) {
  std::vector<View*> out;
  for (const auto& s : v.subviews()) out.push_back(s.get());
  return out;
}

TEST(ViewTree, AddingAgainBringsToFrontAndMovingReparents) {
  auto root = std::make_shared<View>(Rect(0, 0, 100, 100));
  auto other = std::make_shared<View>(Rect(0, 0, 100, 100));
  auto a = std::make_shared<View>(Rect(0, 0, 10, 10));
  auto b = std::make_shared<View>(Rect(0, 0, 10, 10));
  auto c = std::make_shared<View>(Rect(0, 0, 10, 10));
  root->addSubview(a);
  root->addSubview(b);
  root->addSubview(c);
  EXPECT_EQ(raw(*root), (std::vector<View*>{a.get(), b.get(), c.get()}));

  // The old entry goes before the new one is added, so the list keeps three views and never holds
  // one twice.
  root->addSubview(a);
  EXPECT_EQ(raw(*root), (std::vector<View*>{b.get(), c.get(), a.get()}));

  // No removal is needed first: adding to a new parent takes the view out of the old one.
  other->addSubview(b);
  EXPECT_EQ(raw(*root), (std::vector<View*>{c.get(), a.get()}));
  EXPECT_EQ(raw(*other), (std::vector<View*>{b.get()}));
  EXPECT_EQ(b->superview(), other.get());

  c->removeFromSuperview();
  EXPECT_EQ(c->superview(), nullptr);
  EXPECT_EQ(raw(*root), (std::vector<View*>{a.get()}));
}

TEST(ViewTree, RefusesCycles) {
  auto root = std::make_shared<View>(Rect(0, 0, 100, 100));
  auto child = std::make_shared<View>(Rect(0, 0, 10, 10));
  auto grandchild = std::make_shared<View>(Rect(0, 0, 10, 10));
  root->addSubview(child);
  child->addSubview(grandchild);
  // Both calls must change nothing. Root above its own grandchild, or above itself, would close a
  // loop, and walks up to the root or down through the children would not end.
  grandchild->addSubview(root);
  root->addSubview(root);
  EXPECT_EQ(root->superview(), nullptr);
  EXPECT_TRUE(grandchild->isDescendantOf(*root));
  EXPECT_FALSE(root->isDescendantOf(*grandchild));
  EXPECT_TRUE(root->subviews().size() == 1 && grandchild->subviews().empty());
}

TEST(ViewTree, HitTestingFindsTheFrontmostVisibleView) {
  // back (0,0)-(60,60); front (40,40)-(100,100) overlapping it; inner inside front with front's
  // bounds moved, so its frame (10,10) in front's coordinates lies at (30,30)-(50,50) of the
  // root.
  auto root = std::make_shared<View>(Rect(0, 0, 200, 200));
  auto back = std::make_shared<View>(Rect(0, 0, 60, 60));
  auto front = std::make_shared<View>(Rect(40, 40, 60, 60));
  auto inner = std::make_shared<View>(Rect(10, 10, 20, 20));
  root->addSubview(back);
  root->addSubview(front);
  front->setBoundsOrigin(Point{20, 20});
  front->addSubview(inner);  // at (40+10-20, ...) = (30,30) to (50,50), clipped to front's frame

  struct Case {
    Point p;
    View* expected;
  };
  // For (45, 45), front's coordinates are 45 - 40 + 20 = 25, inside inner's 10 to 30. For (55, 55)
  // they are 35, past inner, so front itself is hit.
  const Case cases[] = {
      {{5, 5}, back.get()},    {{45, 45}, inner.get()},  {{55, 55}, front.get()},
      {{35, 35}, back.get()},  // inner reaches here but lies outside front's frame
      {{99, 99}, front.get()}, {{100, 100}, root.get()},  // right/top edges are outside
      {{150, 10}, root.get()}, {{-1, 5}, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(root->hitTest(c.p), c.expected) << c.p.x << "," << c.p.y;
  }

  // A hidden view takes its subviews with it: (45, 45) hit inner before and now falls through to
  // back.
  front->setHidden(true);
  EXPECT_EQ(root->hitTest(Point{45, 45}), back.get());
  EXPECT_EQ(root->hitTest(Point{80, 80}), root.get());
  root->setHidden(true);
  EXPECT_EQ(root->hitTest(Point{5, 5}), nullptr);
}

TEST(ViewTree, ConvertsPointsThroughFramesAndBoundsOrigins) {
  auto window = ui_test::makeWindow(Rect(300, 400, 200, 200), "w");
  auto outer = std::make_shared<View>(Rect(10, 20, 150, 150));
  auto inner = std::make_shared<View>(Rect(5, 6, 50, 50));
  auto sibling = std::make_shared<View>(Rect(100, 0, 50, 50));
  window->contentView()->addSubview(outer);
  window->contentView()->addSubview(sibling);
  outer->addSubview(inner);
  outer->setBoundsOrigin(Point{-3, 4});

  // inner's (1,1) -> outer's (6,7) -> window's (6 - (-3) + 10, 7 - 4 + 20) = (19, 23).
  EXPECT_EQ(inner->convertPointToView(Point{1, 1}, nullptr), (Point{19, 23}));
  // Null stands for the window's own coordinates, in both directions.
  EXPECT_EQ(inner->convertPointFromView(Point{19, 23}, nullptr), (Point{1, 1}));
  EXPECT_EQ(inner->convertPointToView(Point{1, 1}, outer.get()), (Point{6, 7}));
  EXPECT_EQ(outer->convertPointFromView(Point{1, 1}, inner.get()), (Point{6, 7}));
  // Across branches: sibling's origin is the window's (100, 0).
  EXPECT_EQ(inner->convertPointToView(Point{1, 1}, sibling.get()), (Point{-81, 23}));
  // The way back: x is -81 + 100 = 19 in the window, 19 - 10 - 3 = 6 in outer and 6 - 5 = 1 in
  // inner; y is 23, then 23 - 20 + 4 = 7, then 7 - 6 = 1.
  EXPECT_EQ(sibling->convertPointToView(Point{-81, 23}, inner.get()), (Point{1, 1}));
  // Frames and bounds origins only shift, so the size comes through unchanged.
  EXPECT_EQ(inner->convertRectToView(Rect(1, 1, 7, 8), nullptr), Rect(19, 23, 7, 8));
  EXPECT_EQ(window->convertBaseToScreen(Point{19, 23}), (Point{319, 423}));
  EXPECT_EQ(window->convertScreenToBase(Point{319, 423}), (Point{19, 23}));
}

TEST(ViewTree, WindowOfAViewFollowsItsRoot) {
  auto window = ui_test::makeWindow(Rect(0, 0, 100, 100), "w");
  auto parent = std::make_shared<RecordingView>(Rect(0, 0, 50, 50));
  auto child = std::make_shared<RecordingView>(Rect(0, 0, 10, 10));
  parent->addSubview(child);
  EXPECT_EQ(child->window(), nullptr);

  window->contentView()->addSubview(parent);
  EXPECT_EQ(child->window(), window.get());
  // The child hears of the window through its parent, which is the view that was added. The single
  // entry also shows that joining a parent without a window sent no notice.
  EXPECT_EQ(child->windowsMovedTo, std::vector<ui::Window*>{window.get()});

  parent->removeFromSuperview();
  EXPECT_EQ(child->window(), nullptr);
  EXPECT_EQ(child->windowsMovedTo, (std::vector<ui::Window*>{window.get(), nullptr}));

  // A content view moved into another window leaves the first one.
  auto other = ui_test::makeWindow(Rect(0, 0, 100, 100), "o");
  // A content view is made to fill its window, so its 50 by 50 frame becomes 100 by 100.
  window->setContentView(parent);
  EXPECT_EQ(parent->frame(), Rect(0, 0, 100, 100));
  other->setContentView(parent);
  EXPECT_EQ(window->contentView(), nullptr);
  EXPECT_EQ(child->window(), other.get());
  // And a content view added as a subview stops being the content view.
  auto holder = std::make_shared<View>(Rect(0, 0, 10, 10));
  holder->addSubview(parent);
  EXPECT_EQ(other->contentView(), nullptr);
  EXPECT_EQ(child->window(), nullptr);
}

TEST(ViewTree, WindowForgetsViewsThatLeaveIt) {
  auto window = ui_test::makeWindow(Rect(0, 0, 100, 100), "w");
  auto group = std::make_shared<View>(Rect(0, 0, 100, 100));
  auto field = std::make_shared<RecordingView>(Rect(0, 0, 50, 50));
  field->acceptsFocus = true;
  window->contentView()->addSubview(group);
  group->addSubview(field);
  // Given the window by reference, so it is not used again after the window.reset() below.
  ui::EventSynthesizer input(*window);

  // One press does two things here: it gives the field the focus and makes it the target of the
  // drags and the release to come.
  input.mouseDown(Point{10, 10});
  ASSERT_EQ(window->firstResponder(), field.get());
  ASSERT_EQ(field->becameFirst, 1);

  // The press's own view leaves with its group in the middle of the press.
  group->removeFromSuperview();
  EXPECT_EQ(window->firstResponder(), nullptr);
  EXPECT_EQ(field->resignedFirst, 1);
  // The window has dropped both the press target and the first responder, so neither mouse events
  // nor keys reach the field, although the test still keeps it alive.
  input.mouseDragged(Point{20, 20});
  input.mouseUp(Point{20, 20});
  input.typeText("x");
  EXPECT_EQ(field->names(), std::vector<std::string>{"down"});

  // A hidden view gives up the focus too.
  window->contentView()->addSubview(group);
  input.click(Point{10, 10});
  ASSERT_EQ(window->firstResponder(), field.get());
  field->setHidden(true);
  EXPECT_EQ(window->firstResponder(), nullptr);

  // Destroying the window leaves the surviving views pointing nowhere.
  field->setHidden(false);
  input.click(Point{10, 10});
  ASSERT_EQ(window->firstResponder(), field.get());
  window.reset();
  EXPECT_EQ(field->window(), nullptr);
  // Once for leaving with its group, once for being hidden and once for the window's destruction.
  EXPECT_EQ(field->resignedFirst, 3);
}

}  // namespace
