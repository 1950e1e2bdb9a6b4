// Key windows and the X keyboard focus; windows embedded in a foreign parent window.
#include <string>

#include "tests/ui_x11/X11TestSupport.h"

namespace zelkor_test {
namespace {

constexpr int kScreenHeight = 1024;

class KeyWindowTest : public X11Test {
 protected:
  void SetUp() override {
    X11Test::SetUp();
    if (HasFatalFailure()) return;
    main = makeWindow(Rect(100, 300, 300, 200));
    mainView = std::make_shared<RecordingView>(Rect(0, 0, 300, 200), 1, 0, 0);
    main->contentView()->addSubview(mainView);
    // The editor's numeric entry: a borderless floating child that takes the keyboard.
    panel = std::make_shared<KeyablePanel>(Rect(150, 350, 100, 40), ui::borderlessWindowMask,
                                           ui::BackingStoreType::buffered, false);
    windows_.push_back(panel);
    panel->setLevel(ui::WindowLevel::floating);
    panel->contentView()->addSubview(std::make_shared<RecordingView>(Rect(0, 0, 100, 40), 0, 0, 1));
    panelDelegate = std::make_shared<KeyDelegate>();
    panel->setDelegate(panelDelegate);
    main->addChildWindow(panel, ui::WindowOrderingMode::above);
    show(*main);
  }

  unsigned long focus() {
    ::Window w = 0;
    int revert = 0;
    XGetInputFocus(dpy_, &w, &revert);
    return w;
  }

  std::shared_ptr<ui::Window> main;
  std::shared_ptr<RecordingView> mainView;
  std::shared_ptr<KeyablePanel> panel;
  std::shared_ptr<KeyDelegate> panelDelegate;
};

TEST_F(KeyWindowTest, ABorderlessChildTakesTheKeyboardAndResignsWhenAnotherWindowIsClicked) {
  panel->makeKeyAndOrderFront();
  const unsigned long panelX = backend_->xWindowOf(*panel);
  ASSERT_TRUE(pumpUntil([&] { return focus() == panelX; })) << "X focus on the panel";
  EXPECT_TRUE(panel->isKeyWindow());
  EXPECT_EQ(panelDelegate->became, 1);

  // A click on the main window, away from the panel (which is at 50..150 x 0..40 of it,
  // counted from the main window's bottom-left corner).
  clickAt(*main, 250, 30);
  ASSERT_TRUE(pumpUntil([&] { return main->isKeyWindow(); }));
  EXPECT_FALSE(panel->isKeyWindow());
  EXPECT_EQ(panelDelegate->resigned, 1);
  ASSERT_TRUE(pumpUntil([&] { return focus() == backend_->xWindowOf(*main); }));

  // A click on the panel makes it key again, although no window manager gives it focus.
  clickAt(*panel, 50, 20);
  ASSERT_TRUE(pumpUntil([&] { return panel->isKeyWindow() && focus() == panelX; }));
  EXPECT_EQ(panelDelegate->became, 2);
  settle();
  EXPECT_EQ(panelDelegate->resigned, 1) << "no key changes from late focus events";
}

TEST_F(KeyWindowTest, FocusEventsThatArriveLateDoNotUndoNewerKeyChanges) {
  panel->orderFront();
  ASSERT_TRUE(pumpUntil([&] { return isViewable(backend_->xWindowOf(*panel)); }));
  settle();
  // Each change asks the server to move the focus; the events of the first ones come
  // back after the last one was made.
  main->makeKeyWindow();
  panel->makeKeyWindow();
  main->makeKeyWindow();
  panel->makeKeyWindow();
  const int became = panelDelegate->became, resigned = panelDelegate->resigned;
  settle();
  ASSERT_TRUE(pumpUntil([&] { return focus() == backend_->xWindowOf(*panel); }));
  settle();
  EXPECT_TRUE(panel->isKeyWindow());
  EXPECT_EQ(panelDelegate->became, became);
  EXPECT_EQ(panelDelegate->resigned, resigned);
}

TEST_F(KeyWindowTest, AClosedKeyPanelGivesUpTheKeyboard) {
  panel->makeKeyAndOrderFront();
  const unsigned long panelX = backend_->xWindowOf(*panel);
  ASSERT_TRUE(pumpUntil([&] { return focus() == panelX; }));
  panel->close();
  settle();
  EXPECT_FALSE(panel->isKeyWindow());
  EXPECT_FALSE(isViewable(panelX));
  EXPECT_EQ(panelDelegate->resigned, 1);
  EXPECT_EQ(panelDelegate->closed, 1);
}

/// A host's window on its own connection, as an LV2 host gives the UI a parent.
class ForeignParent {
 public:
  ForeignParent(int x, int y, int width, int height) : dpy_(XOpenDisplay(nullptr)) {
    if (!dpy_) return;
    window_ =
        XCreateSimpleWindow(dpy_, XDefaultRootWindow(dpy_), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), 0, 0, 0xFFFFFF);
    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;  // exactly where asked, window manager or not
    XChangeWindowAttributes(dpy_, window_, CWOverrideRedirect, &attrs);
    XMapWindow(dpy_, window_);
    XSync(dpy_, False);
  }
  ~ForeignParent() {
    if (!dpy_) return;
    if (window_) XDestroyWindow(dpy_, window_);
    XCloseDisplay(dpy_);
  }
  ForeignParent(const ForeignParent&) = delete;
  ForeignParent& operator=(const ForeignParent&) = delete;

  bool ok() const { return dpy_ && window_; }
  unsigned long window() const { return window_; }
  void moveTo(int x, int y) {
    XMoveWindow(dpy_, window_, x, y);
    XSync(dpy_, False);
  }
  void destroy() {
    XDestroyWindow(dpy_, window_);
    XSync(dpy_, False);
    window_ = 0;
  }

 private:
  Display* dpy_;
  ::Window window_ = 0;
};

TEST_F(X11Test, AnEmbeddedWindowLivesInItsHostsWindowAndGetsEvents) {
  ForeignParent host(300, 200, 400, 300);
  ASSERT_TRUE(host.ok());
  auto editor = makeWindow(Rect(0, 0, 200, 100));
  auto view = std::make_shared<RecordingView>(Rect(0, 0, 200, 100), 0, 1, 0);
  editor->contentView()->addSubview(view);
  backend_->embedWindow(*editor, host.window());
  show(*editor);

  const unsigned long x = backend_->xWindowOf(*editor);
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  ASSERT_TRUE(XQueryTree(dpy_, x, &root, &parent, &children, &count));
  if (children) XFree(children);
  EXPECT_EQ(parent, host.window());
  EXPECT_EQ(rootOrigin(*editor), std::make_pair(300, 200));
  // Its frame tells where it is on the screen, so that pop-ups open over it.
  EXPECT_EQ(editor->frame(), Rect(300, kScreenHeight - 200 - 100, 200, 100));
  ASSERT_TRUE(pumpUntil([&] { return pixel(*editor, 10, 10) == (Rgb{0, 255, 0}); }));

  clickAt(*editor, 50, 20);
  ASSERT_TRUE(pumpUntil([&] { return !view->ofType(ui::EventType::leftMouseUp).empty(); }));
  EXPECT_EQ(view->ofType(ui::EventType::leftMouseDown)[0].locationInWindow(), (Point{50.5, 79.5}));
  ASSERT_TRUE(pumpUntil([&] {
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(dpy_, &focus, &revert);
    return focus == x;
  })) << "a click gives the embedded editor the keyboard";

  // The host moves its window without a word to us; the next event tells.
  host.moveTo(500, 250);
  clickAt(*editor, 50, 20);
  ASSERT_TRUE(pumpUntil([&] { return view->ofType(ui::EventType::leftMouseUp).size() == 2; }));
  EXPECT_EQ(editor->frame(), Rect(500, kScreenHeight - 250 - 100, 200, 100));

  // Resizing keeps the top-left corner in the host's window.
  editor->setFrame(Rect(editor->frame().origin, gfx::Size{240, 120}));
  settle();
  XWindowAttributes a{};
  ASSERT_TRUE(XGetWindowAttributes(dpy_, x, &a));
  EXPECT_EQ(a.x, 0);
  EXPECT_EQ(a.y, 0);
  EXPECT_EQ(a.width, 240);
  EXPECT_EQ(a.height, 120);
  EXPECT_EQ(editor->frame(), Rect(500, kScreenHeight - 250 - 120, 240, 120));
}

TEST_F(X11Test, AHostThatDestroysItsWindowFirstDoesNotBringTheUiDown) {
  auto host = std::make_unique<ForeignParent>(300, 200, 400, 300);
  ASSERT_TRUE(host->ok());
  auto editor = makeWindow(Rect(0, 0, 200, 100));
  backend_->embedWindow(*editor, host->window());
  show(*editor);

  // The host tears its window down before it tells the UI to clean up; the requests
  // the UI makes on its gone window must not end the process.
  host->destroy();
  editor->contentView()->setNeedsDisplay(true);
  editor->setFrame(Rect(0, 0, 220, 110));
  backend_->processPendingEvents();
  editor->orderOut();
  windows_.clear();
  editor.reset();
  settle();
  SUCCEED();
}

TEST_F(X11Test, EmbeddingInAWindowThatDoesNotExistFailsQuietly) {
  auto editor = makeWindow(Rect(0, 0, 200, 100));
  backend_->embedWindow(*editor, 0x3FFFFFFFul);
  EXPECT_EQ(backend_->xWindowOf(*editor), 0ul);
  editor->orderFront();
  editor->setTitle("x");
  settle();
}

}  // namespace
}  // namespace zelkor_test
