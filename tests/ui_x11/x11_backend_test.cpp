// Opening the display, putting windows on the screen and drawing them, window-manager
// properties, the scale factor, the event loop.

#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "tests/ui_x11/X11TestSupport.h"

namespace zelkor_test {
namespace {

// Checks the X11 backend against what the server itself reports: attributes, properties, shapes
// and pixels. A fixture test gets a fresh backend in SetUp, builds windows, shows them and
// compares; dpy_ is the backend's own connection. X answers asynchronously, so state that arrives
// by event is awaited with pumpUntil first. Frames count points up from the bottom-left corner, X
// counts pixels down from the top-left, so an expected row is the screen height minus origin minus
// height.
constexpr int kScreenHeight = 1024;  // with_xvfb.sh's screen: 1280 x 1024
const Rgb kRed{255, 0, 0};
const Rgb kBlue{0, 0, 255};
const Rgb kGreen{0, 255, 0};

/// DISPLAY set (or unset) for the lifetime of the object.
class ScopedDisplayVariable {
 public:
  // The old value is copied into a string first, because setenv and unsetenv may invalidate the
  // pointer getenv returned.
  explicit ScopedDisplayVariable(const char* value) {
    if (const char* old = std::getenv("DISPLAY")) saved_ = old;
    if (value) {
      ::setenv("DISPLAY", value, 1);
    } else {
      ::unsetenv("DISPLAY");
    }
  }
  ~ScopedDisplayVariable() {
    if (saved_) {
      ::setenv("DISPLAY", saved_->c_str(), 1);
    } else {
      ::unsetenv("DISPLAY");
    }
  }
  ScopedDisplayVariable(const ScopedDisplayVariable&) = delete;
  ScopedDisplayVariable& operator=(const ScopedDisplayVariable&) = delete;

 private:
  // Empty means DISPLAY was not set at all, which differs from set to an empty string; the
  // destructor then unsets it.
  std::optional<std::string> saved_;
};

TEST(X11BackendOpen, ExplainsWhyThereIsNoDisplay) {
  struct Case {
    const char* name;         // the display asked for
    const char* environment;  // DISPLAY meanwhile (null: unset)
    const char* mentions;     // what the message must name
  };
  const Case cases[] = {
      {":4711", ":4711", ":4711"},    // a display nobody serves
      {nullptr, ":4712", ":4712"},    // the one DISPLAY names
      {nullptr, nullptr, "DISPLAY"},  // no display at all
      {"", nullptr, "DISPLAY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mentions);
    // Set before the backend is constructed, since opening a display without a name reads DISPLAY;
    // the old value returns at the end of each pass.
    ScopedDisplayVariable env(c.environment);
    try {
      ui::X11Backend backend(c.name);
      ADD_FAILURE() << "a backend opened without a display";
    } catch (const ui::X11Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
    }
  }
}

TEST(X11BackendOpen, RefusesScaleFactorsOutOfRange) {
  // NaN compares false with every number, so a check of the form scale < low || scale > high would
  // let it through.
  for (double scale : {0.0, -1.0, 0.25, 9.0, std::numeric_limits<double>::quiet_NaN()}) {
    SCOPED_TRACE(scale);
    EXPECT_THROW(ui::X11Backend backend(nullptr, scale), std::invalid_argument);
  }
}

/// Two views stacked: red at the bottom, blue on top.
struct TwoBands {
  std::shared_ptr<RecordingView> bottom, top;
  // Views count y upwards, X rows downwards. With 120 x 80 the red view covers points 0 to 40,
  // which are pixel rows 40 to 79, and the blue one takes rows 0 to 39.
  TwoBands(ui::Window& window, double width, double height) {
    bottom = std::make_shared<RecordingView>(Rect(0, 0, width, height / 2), 1, 0, 0);
    top = std::make_shared<RecordingView>(Rect(0, height / 2, width, height / 2), 0, 0, 1);
    window.contentView()->addSubview(bottom);
    window.contentView()->addSubview(top);
  }
};

TEST_F(X11Test, AWindowAppearsAtItsFrameWithItsDrawing) {
  auto window = makeWindow(Rect(100, 200, 120, 80));
  TwoBands bands(*window, 120, 80);
  show(*window);

  const unsigned long x = backend_->xWindowOf(*window);
  XWindowAttributes a{};
  ASSERT_TRUE(XGetWindowAttributes(dpy_, x, &a));
  EXPECT_EQ(a.width, 120);
  EXPECT_EQ(a.height, 80);
  // The frame's origin is its bottom-left corner, counted up from the screen's bottom.
  EXPECT_EQ(rootOrigin(*window), std::make_pair(100, kScreenHeight - 200 - 80));
  EXPECT_FALSE(a.override_redirect) << "a titled window is the window manager's";

  // A window can be viewable before its drawing has arrived, so the first pixel is polled. Rows 39
  // and 40 then lie on either side of the border between the bands.
  ASSERT_TRUE(pumpUntil([&] { return pixel(*window, 10, 10) == kBlue; }));
  EXPECT_EQ(pixel(*window, 119, 39), kBlue);
  EXPECT_EQ(pixel(*window, 0, 40), kRed);
  EXPECT_EQ(pixel(*window, 60, 79), kRed);

  EXPECT_EQ(backend_->mainScreenFrame(), Rect(0, 0, 1280, kScreenHeight));
}

TEST_F(X11Test, ExposedWindowsAreCopiedAgainWithoutRedrawingTheViews) {
  auto window = makeWindow(Rect(100, 200, 120, 80));
  TwoBands bands(*window, 120, 80);
  show(*window);
  ASSERT_TRUE(pumpUntil([&] { return pixel(*window, 10, 10) == kBlue; }));
  const int draws = bands.top->draws;

  // Another client's window covers ours and goes away again.
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  XSetWindowAttributes attrs{};
  // Override-redirect keeps a window manager from moving or framing the cover, so it lies exactly
  // over the window.
  attrs.override_redirect = True;
  attrs.background_pixel = 0x00FF00;
  const int ox = rootOrigin(*window).first, oy = rootOrigin(*window).second;
  const ::Window cover =
      XCreateWindow(other, XDefaultRootWindow(other), ox, oy, 120, 80, 0, CopyFromParent,
                    InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attrs);
  XMapRaised(other, cover);
  XSync(other, False);
  // Seeing green first proves that the cover hid the window. Without this step the wait for blue
  // below could succeed on pixels that were never covered.
  ASSERT_TRUE(pumpUntil([&] { return screenPixel(ox + 10, oy + 10) == kGreen; }));
  XDestroyWindow(other, cover);
  XCloseDisplay(other);

  ASSERT_TRUE(pumpUntil([&] { return screenPixel(ox + 10, oy + 10) == kBlue; }));
  EXPECT_EQ(screenPixel(ox + 10, oy + 70), kRed);
  EXPECT_EQ(bands.top->draws, draws) << "an expose needs the back buffer, not the views";
}

TEST_F(X11Test, RequestsForDisplayAreCoalescedIntoOneRedraw) {
  auto window = makeWindow(Rect(100, 200, 120, 80));
  TwoBands bands(*window, 120, 80);
  show(*window);
  ASSERT_TRUE(pumpUntil([&] { return pixel(*window, 10, 10) == kBlue; }));
  const int draws = bands.top->draws;

  for (int i = 0; i < 5; ++i) bands.top->setColor(0, 1, 0);
  bands.bottom->setNeedsDisplay(true);
  // One direct call instead of pumpUntil, which may run several passes: the count has to show what
  // a single pass does with the six pending requests.
  backend_->processPendingEvents();

  EXPECT_EQ(bands.top->draws, draws + 1);
  EXPECT_EQ(pixel(*window, 10, 10), kGreen);
  backend_->processPendingEvents();
  EXPECT_EQ(bands.top->draws, draws + 1) << "nothing asked for display since";
}

TEST_F(X11Test, MovingAWindowMovesItsChildWindows) {
  auto parent = makeWindow(Rect(100, 300, 200, 100));
  auto child = std::make_shared<KeyablePanel>(Rect(150, 350, 50, 30), ui::borderlessWindowMask,
                                              ui::BackingStoreType::buffered, false);
  windows_.push_back(child);
  parent->addChildWindow(child, ui::WindowOrderingMode::above);
  show(*parent);
  show(*child, false);

  const unsigned long childX = backend_->xWindowOf(*child);
  ::Window transientFor = 0;
  ASSERT_TRUE(XGetTransientForHint(dpy_, childX, &transientFor));
  EXPECT_EQ(transientFor, backend_->xWindowOf(*parent));
  XWindowAttributes a{};
  ASSERT_TRUE(XGetWindowAttributes(dpy_, childX, &a));
  EXPECT_TRUE(a.override_redirect) << "a borderless window has no frame to manage";

  // The parent moves by (200, 100) points and the child must keep its offset of (50, 50), going
  // from (150, 350) to (350, 450). On the screen its top row is then 1024 - 450 - 30 = 544.
  parent->setFrameOrigin(Point{300, 400});
  settle();
  EXPECT_EQ(rootOrigin(*parent), std::make_pair(300, kScreenHeight - 400 - 100));
  EXPECT_EQ(rootOrigin(*child), std::make_pair(350, kScreenHeight - 450 - 30));
  EXPECT_EQ(child->frame(), Rect(350, 450, 50, 30));
}

// Reads a text property of 8-bit items, where the item count equals the byte count. The length
// 1024 is in 32-bit units, so up to 4096 bytes come back. A missing property or one of another
// type gives an empty string.
std::string utf8Property(Display* dpy, unsigned long window, const char* name, const char* type) {
  Atom actualType = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(dpy, window, XInternAtom(dpy, name, False), 0, 1024, False,
                     XInternAtom(dpy, type, False), &actualType, &format, &count, &after, &data);
  std::string out = data ? std::string(reinterpret_cast<char*>(data), count) : std::string();
  if (data) XFree(data);
  return out;
}

TEST_F(X11Test, TheTitleAndTheCloseBoxSpeakTheWindowManagersProtocols) {
  auto window = makeWindow(Rect(100, 200, 120, 80));
  auto delegate = std::make_shared<KeyDelegate>();
  window->setDelegate(delegate);
  window->setTitle("Zelkor \u2013 B\u00e4nder");
  show(*window);
  const unsigned long x = backend_->xWindowOf(*window);

  EXPECT_EQ(utf8Property(dpy_, x, "_NET_WM_NAME", "UTF8_STRING"), "Zelkor \u2013 B\u00e4nder");
  // Latin-1 has no en dash, so a question mark takes its place, while the a-umlaut is the single
  // byte E4.
  EXPECT_EQ(utf8Property(dpy_, x, "WM_NAME", "STRING"), "Zelkor ? B\xe4nder") << "Latin-1";
  window->setTitle("Renamed");
  settle();
  EXPECT_EQ(utf8Property(dpy_, x, "_NET_WM_NAME", "UTF8_STRING"), "Renamed");

  Atom* protocols = nullptr;
  int count = 0;
  ASSERT_TRUE(XGetWMProtocols(dpy_, x, &protocols, &count));
  const Atom deleteWindow = XInternAtom(dpy_, "WM_DELETE_WINDOW", False);
  EXPECT_NE(std::find(protocols, protocols + count, deleteWindow), protocols + count);
  XFree(protocols);

  // The window manager's close box.
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = x;
  e.xclient.message_type = XInternAtom(dpy_, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(deleteWindow);
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server sends the event to the client that created the window,
  // which is the backend's connection, so it arrives there like a window manager's message.
  XSendEvent(dpy_, x, False, NoEventMask, &e);
  ASSERT_TRUE(pumpUntil([&] { return delegate->closed == 1; }));
  EXPECT_FALSE(window->isVisible());
  ASSERT_TRUE(pumpUntil([&] { return !isViewable(x); }));
}

TEST_F(X11Test, WindowsAboveTheNormalLevelAskToStayAbove) {
  struct Case {
    ui::WindowLevel level;
    bool above;
  };
  for (const Case c : {Case{ui::WindowLevel::normal, false}, Case{ui::WindowLevel::floating, true},
                       Case{ui::WindowLevel::status, true}}) {
    SCOPED_TRACE(static_cast<int>(c.level));
    auto window = makeWindow(Rect(100, 200, 120, 80));
    window->setLevel(c.level);
    show(*window);
    const unsigned long x = backend_->xWindowOf(*window);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(dpy_, x, XInternAtom(dpy_, "_NET_WM_STATE", False), 0, 16, False, XA_ATOM,
                       &type, &format, &count, &after, &data);
    bool above = false;
    // The property may be missing at the normal level, which leaves data null and counts as not
    // above. Xlib hands format 32 items back as longs, the size of an Atom, hence the cast.
    for (unsigned long i = 0; data && i < count; ++i) {
      above |= reinterpret_cast<Atom*>(data)[i] == XInternAtom(dpy_, "_NET_WM_STATE_ABOVE", False);
    }
    if (data) XFree(data);
    EXPECT_EQ(above, c.above);
  }
}

// Tests a point, in pixels from the window's top-left corner, against its bounding shape. Right
// and bottom edges are exclusive: a rectangle with x 20 and width 20 holds 39 but not 40. An
// unshaped window reports its whole area as one rectangle, so the checks for points outside the
// paint fail if no shape was set.
bool shapeContains(Display* dpy, unsigned long window, int x, int y) {
  int count = 0, ordering = 0;
  XRectangle* rects = XShapeGetRectangles(dpy, window, ShapeBounding, &count, &ordering);
  bool inside = false;
  for (int i = 0; i < count; ++i) {
    const XRectangle& r = rects[i];
    inside |= x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
  }
  if (rects) XFree(rects);
  return inside;
}

/// A borderless, transparent window with an opaque red square in its middle.
std::shared_ptr<KeyablePanel> translucentPanel(std::vector<std::shared_ptr<ui::Window>>& keep) {
  auto panel = std::make_shared<KeyablePanel>(Rect(400, 400, 60, 60), ui::borderlessWindowMask,
                                              ui::BackingStoreType::buffered, false);
  panel->setOpaque(false);
  panel->setBackgroundColor(ui::Color::clearColor());
  // The square spans 20 to 40 of 60 points in both directions, so it is the same counted from the
  // top or the bottom: pixel (30, 30) hits it, (2, 2) and (45, 30) miss it.
  panel->contentView()->addSubview(std::make_shared<RecordingView>(Rect(20, 20, 20, 20), 1, 0, 0));
  keep.push_back(panel);
  return panel;
}

TEST_F(X11Test, ATransparentWindowIsShapedToItsPaintWithoutACompositor) {
  auto panel = translucentPanel(windows_);
  show(*panel, false);
  const unsigned long x = backend_->xWindowOf(*panel);
  ASSERT_TRUE(pumpUntil([&] { return shapeContains(dpy_, x, 30, 30); }));
  EXPECT_FALSE(shapeContains(dpy_, x, 2, 2));
  EXPECT_FALSE(shapeContains(dpy_, x, 45, 30));
  EXPECT_EQ(pixel(*panel, 30, 30), kRed);
}

TEST_F(X11Test, ATransparentWindowHasAlphaWhenACompositorRuns) {
  // Stand in for a compositing manager: own its selection for the screen.
  const ::Window owner = XCreateSimpleWindow(dpy_, XDefaultRootWindow(dpy_), 0, 0, 1, 1, 0, 0, 0);
  // By convention a compositor owns the selection _NET_WM_CM_S plus the screen number, so
  // _NET_WM_CM_S0 on screen 0. An X window's depth is fixed at its creation, so the owner is in
  // place before the panel is made.
  const std::string selection = "_NET_WM_CM_S" + std::to_string(XDefaultScreen(dpy_));
  XSetSelectionOwner(dpy_, XInternAtom(dpy_, selection.c_str(), False), owner, CurrentTime);
  XVisualInfo info{};
  if (!XMatchVisualInfo(dpy_, XDefaultScreen(dpy_), 32, TrueColor, &info)) {
    XDestroyWindow(dpy_, owner);
    GTEST_SKIP() << "the server has no 32-bit visual";
  }

  auto panel = translucentPanel(windows_);
  show(*panel, false);
  XWindowAttributes a{};
  ASSERT_TRUE(XGetWindowAttributes(dpy_, backend_->xWindowOf(*panel), &a));
  EXPECT_EQ(a.depth, 32);
  ASSERT_TRUE(pumpUntil([&] { return pixel(*panel, 30, 30) == kRed; }));
  // Destroying the owner window also releases the selection, so a later test does not take a
  // compositor to be running.
  XDestroyWindow(dpy_, owner);
}

class ScaledX11Test : public X11Test {
 protected:
  // SetUp calls this virtual method when it makes the backend, so overriding it is enough to run a
  // whole test at scale two.
  double scale() const override { return 2.0; }
};

TEST_F(ScaledX11Test, ScaleTwoDoublesThePixelsAndHalvesEventCoordinates) {
  auto window = makeWindow(Rect(100, 100, 100, 60));
  TwoBands bands(*window, 100, 60);
  show(*window);
  XWindowAttributes a{};
  ASSERT_TRUE(XGetWindowAttributes(dpy_, backend_->xWindowOf(*window), &a));
  EXPECT_EQ(a.width, 200);
  EXPECT_EQ(a.height, 120);
  EXPECT_EQ(rootOrigin(*window), std::make_pair(200, kScreenHeight - 200 - 120));
  EXPECT_EQ(backend_->mainScreenFrame(), Rect(0, 0, 640, kScreenHeight / 2.0));

  ASSERT_TRUE(pumpUntil([&] { return pixel(*window, 5, 59) == kBlue; }));
  EXPECT_EQ(pixel(*window, 5, 60), kRed);
  EXPECT_EQ(pixel(*window, 199, 119), kRed);

  moveInto(*window, 41, 21);
  button(1, true);
  moveInto(*window, 51, 27);
  button(1, false);
  ASSERT_TRUE(pumpUntil([&] { return !bands.top->ofType(ui::EventType::leftMouseUp).empty(); }));
  const auto downs = bands.top->ofType(ui::EventType::leftMouseDown);
  ASSERT_EQ(downs.size(), 1u);
  // An event lies at the centre of its pixel: x is 41.5 / 2 = 20.75 and y, counted upwards, is
  // (120 - 21.5) / 2 = 49.25.
  EXPECT_EQ(downs[0].locationInWindow(), (Point{41.5 / 2, (120 - 21 - 0.5) / 2}));
  // Motion may arrive as one event or several, so the deltas are summed. The pointer went 10
  // pixels right and 6 down, which is 5 and 3 points.
  double dx = 0, dy = 0;
  for (const auto& e : bands.top->ofType(ui::EventType::leftMouseDragged)) {
    dx += e.deltaX();
    dy += e.deltaY();
  }
  EXPECT_DOUBLE_EQ(dx, 5.0);
  EXPECT_DOUBLE_EQ(dy, 3.0);
}

TEST_F(X11Test, ChangingTheScaleResizesShownWindows) {
  auto window = makeWindow(Rect(100, 100, 100, 60));
  TwoBands bands(*window, 100, 60);
  show(*window);
  backend_->setScaleFactor(1.5);
  settle();
  XWindowAttributes a{};
  ASSERT_TRUE(XGetWindowAttributes(dpy_, backend_->xWindowOf(*window), &a));
  EXPECT_EQ(a.width, 150);
  EXPECT_EQ(a.height, 90);
  EXPECT_EQ(window->frame(), Rect(100, 100, 100, 60)) << "the frame is in points";
  // The last pixel of 150 x 90 lies outside the old 100 x 60 area, so red there shows that the
  // views were drawn at the new size.
  ASSERT_TRUE(pumpUntil([&] { return pixel(*window, 149, 89) == kRed; }));
  EXPECT_EQ(pixel(*window, 0, 0), kBlue);
}

TEST_F(X11Test, RunUntilCallsIdleAndStopsWhenDone) {
  int idles = 0;
  backend_->runUntil([&] { return idles >= 3; }, [&] { ++idles; }, 0.001);
  EXPECT_EQ(idles, 3);

  idles = 0;
  backend_->runUntil([] { return true; }, [&] { ++idles; }, 0.001);
  EXPECT_EQ(idles, 0) << "done is asked before the first idle call";

  // Events are handled meanwhile: a window shown before the loop gets drawn by it.
  auto window = makeWindow(Rect(100, 200, 120, 80));
  TwoBands bands(*window, 120, 80);
  // show would pump the backend and draw the window before runUntil starts; orderFront leaves the
  // drawing to the loop. The empty braces below pass no idle function.
  window->orderFront();
  backend_->runUntil([&] { return bands.top->draws > 0; }, {}, 0.01);
  EXPECT_GT(bands.top->draws, 0);
}

TEST_F(X11Test, WindowsOutliveTheirBackendHarmlessly) {
  auto window = makeWindow(Rect(100, 200, 120, 80));
  show(*window);
  const unsigned long x = backend_->xWindowOf(*window);
  {
    // setBackend returns the backend it replaces, so ours is destroyed at the closing brace while
    // the window lives on.
    auto ours = ui::setBackend(nullptr);  // the headless backend again; ours goes
  }
  backend_ = nullptr;
  window->setFrame(Rect(10, 10, 50, 50));
  window->setTitle("after");
  window->orderOut();
  window->contentView()->setNeedsDisplay(true);

  // The connection closed with the backend, and its windows with it.
  Display* check = XOpenDisplay(nullptr);
  ASSERT_NE(check, nullptr);
  XWindowAttributes a{};
  // Xlib's default handler ends the process on an error, and asking for a window that is gone is
  // one. With this handler XGetWindowAttributes returns zero instead; passing null below puts the
  // default back.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  EXPECT_FALSE(XGetWindowAttributes(check, x, &a));
  XSetErrorHandler(nullptr);
  XCloseDisplay(check);
  // The local variable still holds a reference, so the window is destroyed at the end of the test,
  // after its backend.
  windows_.clear();
  // TearDown puts back the backend that was current before the test.
  backend_ = nullptr;
}

}  // namespace
}  // namespace zelkor_test
