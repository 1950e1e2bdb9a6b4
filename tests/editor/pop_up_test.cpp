// The entry panel and its window on their own: the panel's look, its rounded path, its entry
// field and callback, and the window's fixed make-up.
#include <gtest/gtest.h>

#include <memory>

#include "editor/QL_Pop_Up_View.h"
#include "editor/QL_Pop_Up_Window.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Headless.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace {

using gfx::Point;
using gfx::Rect;

class Listener : public ui::Object {
 public:
  // Counting the calls lets a test tell a callback that didn't run from one that ran twice, which
  // a single flag could not.
  void done(ui::Object& sender) {
    ++calls;
    sender_ = &sender;
  }
  int calls = 0;
  // Compared by address only; it stays null until the first call.
  const ui::Object* sender_ = nullptr;
};

TEST(PopUpWindow, IsAlwaysABorderlessClearWindowThatCanTakeTheFocus) {
  const Rect content(300, 400, 90, 40);
  // Asks for a title bar, a resizable frame and a retained store on purpose. The constructor must
  // override the requested style, so callers can't end up with a framed panel by passing other
  // arguments.
  QL_Pop_Up_Window w(content, ui::titledWindowMask | ui::resizableWindowMask,
                     ui::BackingStoreType::retained, true);
  EXPECT_EQ(w.styleMask(), static_cast<unsigned>(ui::borderlessWindowMask));
  EXPECT_EQ(w.frame(), content) << "no frame around the content";
  EXPECT_FALSE(w.isOpaque());
  EXPECT_TRUE(w.hasShadow());
  EXPECT_EQ(w.backgroundColor().alphaComponent(), 0.0);
  // The entry field depends on this, since typed keys go to the key window.
  EXPECT_TRUE(w.canBecomeKeyWindow());
}

TEST(PopUpWindow, BecomesKeyWhenAsked) {
  auto w = std::make_shared<QL_Pop_Up_Window>(Rect(0, 0, 90, 40), ui::borderlessWindowMask,
                                              ui::BackingStoreType::buffered, false);
  w->makeKeyAndOrderFront();
  EXPECT_TRUE(w->isKeyWindow());
  EXPECT_EQ(ui::Window::keyWindow(), w.get());
  // The key window is shared by the whole program, so this one is taken off the screen before the
  // next test.
  w->orderOut();
}

// ---- entry field and callback -----------------------------------------------------------------

class PopUpViewTest : public ::testing::Test {
 protected:
  // The formatter is set here because the range and Return tests rely on it; tests about a field
  // without one make their own.
  void SetUp() override {
    view = std::make_shared<QL_Pop_Up_View>(Rect(0, 0, 90, 40));
    field = std::make_shared<ui::TextField>(Rect(5, 10, 80, 20));
    field->setFormatter(ui::NumberFormatter{});
    view->set_entry_field(field);
  }
  void TearDown() override { ui::drainDeferredReleases(); }

  std::shared_ptr<QL_Pop_Up_View> view;
  std::shared_ptr<ui::TextField> field;
  std::shared_ptr<Listener> listener = std::make_shared<Listener>();
};

TEST_F(PopUpViewTest, ReturnInTheFieldInvokesTheCallbackWithTheView) {
  view->set_callback(&Listener::done, listener);
  auto w = std::make_shared<QL_Pop_Up_Window>(Rect(0, 0, 90, 40), ui::borderlessWindowMask,
                                              ui::BackingStoreType::buffered, false);
  // The panel has to be in the window before the field can become first responder, since the field
  // belongs to the window only through the panel.
  w->setContentView(view);
  w->makeKeyAndOrderFront();
  ASSERT_TRUE(w->makeFirstResponder(field.get()));
  field->setStringValue("");
  ui::EventSynthesizer keys(*w);
  keys.typeText("12.5");
  keys.pressKey(ui::Key::returnKey);
  EXPECT_EQ(listener->calls, 1);
  // Return travels from the field to the panel and from there to the callback. The listener gets
  // the panel and not the field, so it can read the value through current_value().
  EXPECT_EQ(listener->sender_, view.get());
  EXPECT_EQ(view->current_value(), 12.5);
  w->orderOut();
}

TEST_F(PopUpViewTest, CallbackNeedsALiveTargetAndIgnoresNull) {
  view->done_editing(*field);  // no target yet: nothing happens

  view->set_callback(&Listener::done, listener);
  auto other = std::make_shared<Listener>();
  // Each call lacks one half, and neither may disturb the earlier binding. The next done_editing
  // therefore still reaches the listener, which brings its count to 1, and not the other object.
  view->set_callback(nullptr, other);
  view->set_callback(&Listener::done, nullptr);
  view->done_editing(*field);
  EXPECT_EQ(listener->calls, 1);
  EXPECT_EQ(other->calls, 0);

  // Rebinding moves the callback to the new target.
  view->set_callback(&Listener::done, other);
  view->done_editing(*field);
  EXPECT_EQ(listener->calls, 1);
  EXPECT_EQ(other->calls, 1);

  // This was the last strong reference, so the object is destroyed here. The panel must not own
  // its target, and it must notice that the target has gone before calling it; nor does it fall
  // back to the earlier listener.
  other.reset();
  view->done_editing(*field);  // the target is gone: nothing happens
  EXPECT_EQ(listener->calls, 1);
}

TEST_F(PopUpViewTest, ValuesPassThroughSinglePrecision) {
  field->setStringValue("0.1");
  // The field's text parses to 0.1, but the panel returns the nearest single precision number,
  // about 0.1000000015.
  EXPECT_EQ(view->current_value(), static_cast<double>(0.1f));
  // 440 and -12.25 are both exact in single precision, so the tight tolerance holds although the
  // value is rounded on its way to the field.
  view->set_current_value(440.0);
  EXPECT_NEAR(field->doubleValue(), 440.0, 1e-9);
  view->set_current_value(-12.25);
  EXPECT_NEAR(field->doubleValue(), -12.25, 1e-9);
}

TEST_F(PopUpViewTest, FormatRangeGoesToTheFormatterOnly) {
  view->set_format_minimum(0.1f, 0.7f);
  const ui::NumberFormatter* formatter = field->formatter();
  ASSERT_NE(formatter, nullptr);
  EXPECT_EQ(formatter->minimum(), static_cast<double>(0.1f));
  EXPECT_EQ(formatter->maximum(), static_cast<double>(0.7f));
  // The field refuses text outside the new range.
  EXPECT_FALSE(formatter->valueForString("0.75", nullptr).has_value());

  auto plain = std::make_shared<ui::TextField>(Rect(5, 10, 80, 20));
  view->set_entry_field(plain);
  view->set_format_minimum(1.0f, 2.0f);
  EXPECT_EQ(plain->formatter(), nullptr);

  // With no field at all the range and the value have nowhere to go, so 3.0 is dropped and the
  // panel reads as 0.
  auto empty = std::make_shared<QL_Pop_Up_View>(Rect(0, 0, 90, 40));
  empty->set_format_minimum(1.0f, 2.0f);
  empty->set_current_value(3.0);
  EXPECT_EQ(empty->current_value(), 0.0);
}

TEST_F(PopUpViewTest, ReplacingTheFieldTakesTheOldOneOut) {
  // The set-up has already added the first field, so the count starts at 1 and must still be 1
  // after the exchange. Two subviews would mean that the old field stayed in the panel.
  ASSERT_EQ(view->subviews().size(), 1u);
  EXPECT_EQ(view->subviews()[0], field);
  auto replacement = std::make_shared<ui::TextField>(Rect(5, 10, 80, 20));
  view->set_entry_field(replacement);
  ASSERT_EQ(view->subviews().size(), 1u);
  EXPECT_EQ(view->subviews()[0], replacement);
  EXPECT_EQ(field->superview(), nullptr);
  EXPECT_EQ(view->entry_field(), replacement);
}

// ---- the panel's look -------------------------------------------------------------------------

TEST(PopUpViewDrawing, TranslucentBlackPanelWithRoundedCornersAndAnOutline) {
  auto view = std::make_shared<QL_Pop_Up_View>(Rect(0, 0, 90, 40));
  // Rendered without an entry field, so the samples show the panel's own drawing and nothing on
  // top of it.
  gfx::Image image = ui::renderView(*view);

  const gfx::Pixel centre = image.pixelAt(Point{45.5, 20.5});
  EXPECT_EQ(centre.r, 0);
  EXPECT_EQ(centre.g, 0);
  EXPECT_EQ(centre.b, 0);
  EXPECT_NEAR(centre.a, 170, 2);  // alpha 0.66666

  // Corner radius 10: pixels more than 10.5 from the corner circle's centre are clear (the
  // outline reaches half a unit out), those within 9.5 are plain fill.
  for (const Point p : {Point{1.5, 1.5}, Point{88.5, 1.5}, Point{1.5, 38.5}, Point{88.5, 38.5}}) {
    EXPECT_EQ(image.pixelAt(p).a, 0) << p.x << ", " << p.y;
  }
  // Traced for the corner circle centred at (10, 10): this point is 5.5 away on both axes, about
  // 7.8 in all, and so inside 9.5. The clear point (1.5, 1.5) is 8.5 away on both, about 12.0, and
  // so beyond 10.5.
  EXPECT_NEAR(image.pixelAt(Point{4.5, 4.5}).a, 170, 2);
  EXPECT_NEAR(image.pixelAt(Point{85.5, 35.5}).a, 170, 2);

  // The black outline lies on the bounds, half of it inside: the edge pixels are darker
  // than the fill alone.
  EXPECT_GT(image.pixelAt(Point{45.5, 0.5}).a, 200);
  // Opaque black over half a pixel on top of the fill gives 0.667 + 0.333 × 0.5, about 0.83 or 212
  // of 255. The limit of 200 sits between that and the 170 of the fill alone.
  EXPECT_GT(image.pixelAt(Point{0.5, 20.5}).a, 200);
  EXPECT_EQ(image.pixelAt(Point{0.5, 20.5}).r, 0);
}

TEST(PopUpViewDrawing, RoundedRectPathUsesTheOvalSizeAndLeavesTheStateAlone) {
  // The view's own bounds are much smaller than the rectangle below, so a path built from the
  // bounds instead of the argument would fail the samples.
  QL_Pop_Up_View view(Rect(0, 0, 10, 10));
  const Rect r(10, 10, 100, 50);

  // The rectangle covers 10 to 110 across and 10 to 60 up, which leaves a margin on every side
  // where stray filling would show.
  gfx::Image image(130, 80);
  gfx::Context context(image);
  context.setFillColor(gfx::Color::deviceRGB(1, 1, 1, 1));
  context.beginPath();
  // The two sizes are full widths of the oval, 40 by 20, so the radii are half of them.
  view.add_rounded_rect_to_path(context, r, 40.0f, 20.0f);
  // The translation and scaling the path was built with are gone; the path is not.
  EXPECT_EQ(context.userToDeviceScale(), 1.0);
  EXPECT_EQ(context.convertPointToDeviceSpace(Point{0, 0}).x, 0.0);
  EXPECT_FALSE(context.isPathEmpty());
  context.fillPath();

  // Corners are quarter ellipses with radii 20 across and 10 up.
  EXPECT_EQ(image.pixelAt(Point{60.5, 35.5}).a, 255);
  // Measured from the ellipse centre (30, 20): (15.5 / 20)² + (7.5 / 10)² is about 1.16, more than
  // 1 and so outside.
  EXPECT_EQ(image.pixelAt(Point{14.5, 12.5}).a, 0) << "outside the corner's ellipse";
  EXPECT_EQ(image.pixelAt(Point{10.5, 20.5}).a, 255) << "the straight edge starts 10 up";
  // Here (4.5 / 20)² + (8.5 / 10)² is about 0.77, so the point is inside. Taking 40 and 20 as
  // radii would leave it clear.
  EXPECT_EQ(image.pixelAt(Point{25.5, 11.5}).a, 255);
  EXPECT_EQ(image.pixelAt(Point{108.5, 35.5}).a, 255) << "straight right edge";
  EXPECT_EQ(image.pixelAt(Point{111.5, 35.5}).a, 0);
  EXPECT_EQ(image.pixelAt(Point{60.5, 58.5}).a, 255) << "straight top edge";
  EXPECT_EQ(image.pixelAt(Point{60.5, 61.5}).a, 0);

  // An oval of zero size gives the plain rectangle, sharp corners included.
  gfx::Image plain(130, 80);
  gfx::Context plain_context(plain);
  plain_context.setFillColor(gfx::Color::deviceRGB(1, 1, 1, 1));
  plain_context.beginPath();
  // Only the width is zero; the height is still 20. One zero dimension is enough to select the
  // plain rectangle.
  view.add_rounded_rect_to_path(plain_context, r, 0.0f, 20.0f);
  plain_context.fillPath();
  EXPECT_EQ(plain.pixelAt(Point{10.5, 10.5}).a, 255);
  EXPECT_EQ(plain.pixelAt(Point{109.5, 59.5}).a, 255);
  // Half a unit left of the edge, so the rectangle must not have grown either.
  EXPECT_EQ(plain.pixelAt(Point{9.5, 10.5}).a, 0);
}

}  // namespace
