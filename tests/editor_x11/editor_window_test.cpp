// The editor in a real window on an X server, opened in this process as zelkor-editor opens it
// (the unit from the bundle's module, the editor from the module the unit's description names)
// and driven through XTest as a user drives it: what the window shows, a click and a drag on a
// strip, turning the knob, typing a value into the entry window, and closing and opening the
// editor again.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "editor/QLZelkorView.h"
#include "editor/QL_Big_Knob_View.h"
#include "editor/QL_Parameter_Control_View.h"
#include "editor/QL_Pop_Up_Window.h"
#include "graph/QL_FM_Oscillator_Response_Interface.h"
#include "editor_host.h"
#include "platform/ui/Headless.h"
#include "tests/editor_x11/editor_pictures.h"
#include "tests/ui_x11/X11TestSupport.h"

namespace {

namespace fs = std::filesystem;
using editor_pictures::Colour;
using zelkor_editor::EditorFactory;
using zelkor_editor::EditorWindow;
using zelkor_editor::HostedUnit;

constexpr AudioUnitParameterID kAmplitudeOne = 2;
constexpr AudioUnitParameterID kRateOne = 3;
constexpr AudioUnitParameterID kSplitFrequency = 16;
constexpr AudioUnitParameterID kSplitResonance = 17;

/// The preferences of this test program go to a folder of its own, chosen before the editor
/// first reads them and removed when the program ends.
const fs::path& preferences_folder() {
  static const fs::path dir = [] {
    std::string d = (fs::temp_directory_path() / "zelkor-editor-window-test-XXXXXX").string();
    if (::mkdtemp(d.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return fs::path(d);
  }();
  return dir;
}

void use_private_preferences() {
  static const bool done = [] {
    ::setenv("XDG_CONFIG_HOME", preferences_folder().c_str(), 1);
    return true;
  }();
  (void)done;
}

class PreferencesRemoval : public ::testing::Environment {
 public:
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(preferences_folder(), ec);
  }
};
[[maybe_unused]] ::testing::Environment* const preferences_removal =
    ::testing::AddGlobalTestEnvironment(new PreferencesRemoval);

/// A window's pixels as the X server has them.
class ServerPixels {
 public:
  ServerPixels(Display* display, unsigned long window, int width, int height)
      : image(XGetImage(display, window, 0, 0, static_cast<unsigned>(width),
                        static_cast<unsigned>(height), AllPlanes, ZPixmap)) {}
  ~ServerPixels() {
    if (image) XDestroyImage(image);
  }
  ServerPixels(const ServerPixels&) = delete;
  ServerPixels& operator=(const ServerPixels&) = delete;

  bool valid() const { return image != nullptr; }
  Colour at(int x, int y) const {
    const unsigned long p = XGetPixel(image, x, y);
    return {channel(p, image->red_mask), channel(p, image->green_mask),
            channel(p, image->blue_mask)};
  }

 private:
  static int channel(unsigned long pixel, unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1ul)) {
      mask >>= 1;
      ++shift;
    }
    return static_cast<int>((pixel >> shift) & mask);
  }
  XImage* image;
};

class EditorWindowTest : public zelkor_test::X11Test {
 protected:
  void SetUp() override {
    use_private_preferences();
    X11Test::SetUp();
    unit_ = std::make_unique<HostedUnit>(ZELKOR_LV2_BUNDLE_DIR);
  }

  void TearDown() override {
    close_editor();
    unit_.reset();
    X11Test::TearDown();
  }

  /// Opens the editor as zelkor-editor does and shows it; null when it could not be opened.
  QLZelkorView* open_editor() {
    factory_ = std::make_unique<EditorFactory>(unit_->get());
    editor_ = std::make_unique<EditorWindow>(factory_->make_view());
    if (!zelkor_editor::show_and_settle(*backend_, editor_->window())) {
      ADD_FAILURE() << "the editor did not settle";
    }
    // The view was made by the editor's module; its classes are the ones compiled here.
    auto* view = dynamic_cast<QLZelkorView*>(editor_->view().get());
    if (!view) ADD_FAILURE() << "the factory made no QLZelkorView";
    return view;
  }

  void close_editor() {
    editor_.reset();
    factory_.reset();
  }

  void settle() { ASSERT_TRUE(zelkor_editor::settle(*backend_)); }

  ui::Window& window() { return editor_->window(); }
  unsigned long xwindow() { return backend_->xWindowOf(window()); }

  /// A point of a view (its own coordinates) as the pixel of the window under it.
  std::pair<int, int> pixel_of(const ui::View& view, gfx::Point p) {
    const gfx::Point w = view.convertPointToView(p, nullptr);
    const double s = backend_->scaleFactor();
    return {static_cast<int>(std::floor(w.x * s)),
            static_cast<int>(std::floor((window().frame().height() - w.y) * s))};
  }
  std::pair<int, int> centre_of(const ui::View& view) {
    const gfx::Rect b = view.bounds();
    return pixel_of(view, {b.midX(), b.midY()});
  }

  ServerPixels server_pixels() {
    XSync(dpy_, False);
    const double s = backend_->scaleFactor();
    return ServerPixels(dpy_, xwindow(), static_cast<int>(window().frame().width() * s),
                        static_cast<int>(window().frame().height() * s));
  }

  /// The strip's end caps as the server shows them: the pixels a few points inside each end.
  std::pair<Colour, Colour> caps_of(const QL_Parameter_Control_View& strip) {
    const gfx::Rect b = strip.bounds();
    const ServerPixels pixels = server_pixels();
    const auto [lx, ly] = pixel_of(strip, {b.minX() + 4.0, b.midY() - 4.0});
    const auto [rx, ry] = pixel_of(strip, {b.maxX() - 4.0, b.midY() - 4.0});
    return {pixels.at(lx, ly), pixels.at(rx, ry)};
  }

  /// The readout of a strip (the lower half, between the caps) as the server shows it.
  std::vector<Colour> readout_of(const QL_Parameter_Control_View& strip) {
    const gfx::Rect b = strip.bounds();
    const ServerPixels pixels = server_pixels();
    std::vector<Colour> out;
    const auto [x0, y0] = pixel_of(strip, {b.minX() + 12.0, b.midY()});
    const auto [x1, y1] = pixel_of(strip, {b.maxX() - 12.0, b.minY() + 2.0});
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) out.push_back(pixels.at(x, y));
    }
    return out;
  }

  void click(std::pair<int, int> p) { clickAt(window(), p.first, p.second); }

  /// Presses at `from`, moves to `to` in a few steps and releases there.
  void drag(std::pair<int, int> from, std::pair<int, int> to) {
    moveInto(window(), from.first, from.second);
    button(1, true);
    settle();
    constexpr int kSteps = 4;
    for (int i = 1; i <= kSteps; ++i) {
      moveInto(window(), from.first + (to.first - from.first) * i / kSteps,
               from.second + (to.second - from.second) * i / kSteps);
      settle();
    }
    button(1, false);
    settle();
  }

  std::unique_ptr<HostedUnit> unit_;
  std::unique_ptr<EditorFactory> factory_;
  std::unique_ptr<EditorWindow> editor_;
};

// ---- what the window shows ----------------------------------------------------------------------

TEST_F(EditorWindowTest, TheWindowShowsTheEditorAsTheViewLayerDrawsIt) {
  QLZelkorView* view = open_editor();
  ASSERT_NE(view, nullptr);

  char* title = nullptr;
  ASSERT_TRUE(XFetchName(dpy_, xwindow(), &title) && title != nullptr);
  EXPECT_STREQ(title, "Zelkor");
  XFree(title);
  XWindowAttributes attributes{};
  ASSERT_TRUE(XGetWindowAttributes(dpy_, xwindow(), &attributes));
  EXPECT_EQ(attributes.width, static_cast<int>(view->frame().width()));
  EXPECT_EQ(attributes.height, static_cast<int>(view->frame().height()));

  // What zelkor-editor --screenshot writes is what the server shows, pixel for pixel.
  const gfx::Image picture = zelkor_editor::snapshot(*backend_, window());
  ASSERT_EQ(picture.pixelWidth(), attributes.width);
  ASSERT_EQ(picture.pixelHeight(), attributes.height);
  const ServerPixels pixels = server_pixels();
  ASSERT_TRUE(pixels.valid());
  int differences = 0;
  Colour first_server, first_picture;
  for (int y = 0; y < attributes.height; ++y) {
    for (int x = 0; x < attributes.width; ++x) {
      const gfx::Pixel p = picture.pixel(x, y);
      const Colour drawn{p.r, p.g, p.b};
      if (!(drawn == pixels.at(x, y)) && differences++ == 0) {
        first_server = pixels.at(x, y);
        first_picture = drawn;
      }
    }
  }
  EXPECT_EQ(differences, 0) << "first: server " << first_server << ", picture " << first_picture;

  const auto [bx, by] = editor_pictures::pixel_of(editor_pictures::kBackground, 1.0);
  EXPECT_PRED1(editor_pictures::is_editor_blue, pixels.at(bx, by));
  const auto [px, py] = editor_pictures::pixel_of(editor_pictures::kPanelBelowKnob, 1.0);
  EXPECT_PRED1(editor_pictures::is_amber, pixels.at(px, py));
  const auto [fl, fr] = caps_of(*view->_split_filter_frequency);
  EXPECT_PRED1(editor_pictures::is_cap_green, fl);
  EXPECT_PRED1(editor_pictures::is_cap_green, fr);
  const auto [rl, rr] = caps_of(*view->_split_filter_resonance);
  EXPECT_PRED1(editor_pictures::is_grey, rl);
  EXPECT_PRED1(editor_pictures::is_grey, rr);
}

TEST_F(EditorWindowTest, BothGraphsAreTheUnitBundlesAndShowTheirCurves) {
  QLZelkorView* view = open_editor();
  ASSERT_NE(view, nullptr);
  const ServerPixels pixels = server_pixels();
  for (const auto& field :
       {view->_oscillator_one_response_view, view->_oscillator_two_response_view}) {
    ASSERT_TRUE(field) << "a graph outlet is not connected";
    const auto* graph = dynamic_cast<const ui::View*>(field.get());
    ASSERT_NE(graph, nullptr);
    // The object's class is the graph module's: its virtual table lies in that module.
    Dl_info info{};
    ASSERT_NE(dladdr(*reinterpret_cast<void* const*>(graph), &info), 0);
    ASSERT_NE(info.dli_fname, nullptr);
    EXPECT_EQ(fs::path(info.dli_fname).filename(), "QL_FM_Oscillator_Response_View.so");

    // At the defaults the curve is one sine period, filled in the graph colour: the first
    // hump rises above the middle of the graph frame (inset 5 from the bounds), the second
    // lies below it, so a quarter of the way along and a quarter of the way up is blue, and
    // three quarters along at that height is the dark panel.
    const gfx::Rect b = graph->bounds();
    const double w = b.width() - 10.0;
    const double h = b.height() - 10.0;
    const double y = b.minY() + 5.0 + h * 0.75;
    const auto [fx, fy] = pixel_of(*graph, {b.minX() + 5.0 + w * 0.25, y});
    const auto [ex, ey] = pixel_of(*graph, {b.minX() + 5.0 + w * 0.75, y});
    EXPECT_PRED1(editor_pictures::is_editor_blue, pixels.at(fx, fy));
    EXPECT_FALSE(editor_pictures::is_editor_blue(pixels.at(ex, ey))) << pixels.at(ex, ey);
  }
}

// ---- the pointer --------------------------------------------------------------------------------

TEST_F(EditorWindowTest, AClickSelectsAStripAndADragUpwardsRaisesItsParameter) {
  QLZelkorView* view = open_editor();
  ASSERT_NE(view, nullptr);
  QL_Parameter_Control_View& resonance = *view->_split_filter_resonance;
  const std::vector<Colour> readout_before = readout_of(resonance);

  click(centre_of(resonance));
  settle();
  EXPECT_TRUE(resonance.is_selected());
  EXPECT_FALSE(view->_split_filter_frequency->is_selected());
  EXPECT_EQ(view->current_parameter_view(), &resonance);
  const auto [rl, rr] = caps_of(resonance);
  EXPECT_PRED1(editor_pictures::is_cap_green, rl);
  EXPECT_PRED1(editor_pictures::is_cap_green, rr);
  const auto [fl, fr] = caps_of(*view->_split_filter_frequency);
  EXPECT_PRED1(editor_pictures::is_grey, fl);
  EXPECT_PRED1(editor_pictures::is_grey, fr);
  EXPECT_FLOAT_EQ(unit_->parameter(kSplitResonance), 0.5f) << "a click changes nothing";
  EXPECT_EQ(readout_of(resonance), readout_before);

  // 20 points up on the linear 0..1 strip: a tenth of its range. The press is far enough from
  // the click to start no double-click.
  const auto [x, y] = centre_of(resonance);
  drag({x + 10, y}, {x + 10, y - 20});
  EXPECT_FALSE(resonance.pop_up_window());
  EXPECT_NEAR(resonance.current_value(), 0.6, 1e-9);
  EXPECT_NEAR(view->_knob->current_value(), 0.6, 1e-9);
  EXPECT_FLOAT_EQ(unit_->parameter(kSplitResonance), 0.6f);
  EXPECT_NE(readout_of(resonance), readout_before) << "the strip shows the new value";
}

TEST_F(EditorWindowTest, TheKnobTurnsTheSelectedStripAndItsParameter) {
  QLZelkorView* view = open_editor();
  ASSERT_NE(view, nullptr);
  QL_Parameter_Control_View& amplitude = *view->_effect_amplitude_one;
  click(centre_of(amplitude));
  settle();
  ASSERT_EQ(view->current_parameter_view(), &amplitude);
  const std::vector<Colour> readout_at_zero = readout_of(amplitude);

  // Straight above the knob's centre is the middle of its sweep.
  const QL_Big_Knob_View& knob = *view->_knob;
  const auto [cx, cy] = centre_of(knob);
  click({cx, cy - 40});
  settle();
  EXPECT_NEAR(knob.current_value(), 0.5, 0.01);
  EXPECT_DOUBLE_EQ(amplitude.current_value(), knob.current_value());
  EXPECT_FLOAT_EQ(unit_->parameter(kAmplitudeOne), static_cast<float>(knob.current_value()));
  const std::vector<Colour> readout_at_half = readout_of(amplitude);
  EXPECT_NE(readout_at_half, readout_at_zero);

  // Dragged round to the left, about a quarter turn back: a sixth of the range (the sweep is
  // 270 degrees). The press is far enough from the click to start no double-click, which
  // would reset the knob to its default.
  drag({cx + 6, cy - 40}, {cx - 40, cy});
  EXPECT_NEAR(knob.current_value(), 1.0 / 6.0, 0.01);
  EXPECT_DOUBLE_EQ(amplitude.current_value(), knob.current_value());
  EXPECT_FLOAT_EQ(unit_->parameter(kAmplitudeOne), static_cast<float>(knob.current_value()));
  EXPECT_NE(readout_of(amplitude), readout_at_half);
}

// ---- the keyboard -------------------------------------------------------------------------------

TEST_F(EditorWindowTest, ADoubleClickOpensTheEntryWindowAndReturnCommitsTheTypedValue) {
  QLZelkorView* view = open_editor();
  ASSERT_NE(view, nullptr);
  QL_Parameter_Control_View& resonance = *view->_split_filter_resonance;
  const auto centre = centre_of(resonance);
  click(centre);
  click(centre);
  ASSERT_TRUE(pumpUntil([&] {
    return resonance.pop_up_window() && isViewable(backend_->xWindowOf(*resonance.pop_up_window()));
  })) << "no entry window appeared";
  settle();
  EXPECT_TRUE(resonance.pop_up_window()->isKeyWindow());

  for (const int key : {XK_0, XK_period, XK_2, XK_5}) typeKeysym(static_cast<KeySym>(key));
  typeKeysym(XK_Return);
  ASSERT_TRUE(pumpUntil([&] { return !resonance.pop_up_window(); }))
      << "Return left the entry window open";
  settle();
  EXPECT_DOUBLE_EQ(resonance.current_value(), 0.25);
  EXPECT_FLOAT_EQ(unit_->parameter(kSplitResonance), 0.25f);

  // The one entry view serves every strip: the split frequency next, on its log scale.
  QL_Parameter_Control_View& frequency = *view->_split_filter_frequency;
  const auto other = centre_of(frequency);
  click(other);
  click(other);
  ASSERT_TRUE(pumpUntil([&] {
    return frequency.pop_up_window() && isViewable(backend_->xWindowOf(*frequency.pop_up_window()));
  })) << "no entry window appeared for the second strip";
  settle();
  for (const int key : {XK_4, XK_4, XK_0}) typeKeysym(static_cast<KeySym>(key));
  typeKeysym(XK_Return);
  ASSERT_TRUE(pumpUntil([&] { return !frequency.pop_up_window(); }));
  settle();
  EXPECT_DOUBLE_EQ(frequency.current_value(), 440.0);
  EXPECT_FLOAT_EQ(unit_->parameter(kSplitFrequency), 440.0f);
  EXPECT_NEAR(view->_knob->current_value(), 440.0, 1e-9);
  EXPECT_FLOAT_EQ(unit_->parameter(kSplitResonance), 0.25f) << "the first strip keeps its value";
}

// ---- closing and opening again ------------------------------------------------------------------

TEST_F(EditorWindowTest, ClosingAndReopeningTheEditorLeavesNoListenerBehind) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_NE(open_editor(), nullptr);
    std::weak_ptr<ui::View> closed_view = editor_->view();
    // The close button, as a window manager reports it.
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = xwindow();
    close.xclient.message_type = XInternAtom(dpy_, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy_, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy_, xwindow(), False, NoEventMask, &close);
    XFlush(dpy_);
    ASSERT_TRUE(pumpUntil([&] { return editor_->closed(); })) << "the window did not close";
    close_editor();
    settle();
    // Gone with its listener: nothing holds the view any more.
    EXPECT_TRUE(closed_view.expired());
    // A change now reaches no dead editor.
    unit_->automate(kRateOne, 2.0f + static_cast<float>(round));
    settle();
    EXPECT_FLOAT_EQ(unit_->parameter(kRateOne), 2.0f + static_cast<float>(round));
  }

  // A third editor shows the unit's values and follows its changes.
  QLZelkorView* view = open_editor();
  ASSERT_NE(view, nullptr);
  EXPECT_DOUBLE_EQ(view->_effect_frequency_one->current_value(), 3.0);
  const std::vector<Colour> readout_before = readout_of(*view->_effect_frequency_one);
  unit_->automate(kRateOne, 7.5f);
  settle();
  EXPECT_DOUBLE_EQ(view->_effect_frequency_one->current_value(), 7.5);
  EXPECT_NE(readout_of(*view->_effect_frequency_one), readout_before);
}

// ---- a scale between whole pixels ---------------------------------------------------------------

class EditorWindowAtOneAndAHalfTest : public EditorWindowTest {
 protected:
  double scale() const override { return 1.5; }
};

TEST_F(EditorWindowAtOneAndAHalfTest, TheWindowIsScaledAndShowsWhatThePictureShows) {
  QLZelkorView* view = open_editor();
  ASSERT_NE(view, nullptr);
  XWindowAttributes attributes{};
  ASSERT_TRUE(XGetWindowAttributes(dpy_, xwindow(), &attributes));
  EXPECT_EQ(attributes.width, static_cast<int>(view->frame().width() * 1.5));
  EXPECT_EQ(attributes.height, static_cast<int>(view->frame().height() * 1.5));

  const gfx::Image picture = zelkor_editor::snapshot(*backend_, window());
  ASSERT_EQ(picture.pixelWidth(), attributes.width);
  ASSERT_EQ(picture.pixelHeight(), attributes.height);
  const ServerPixels pixels = server_pixels();
  ASSERT_TRUE(pixels.valid());
  int differences = 0;
  for (int y = 0; y < attributes.height; ++y) {
    for (int x = 0; x < attributes.width; ++x) {
      const gfx::Pixel p = picture.pixel(x, y);
      differences += Colour{p.r, p.g, p.b} == pixels.at(x, y) ? 0 : 1;
    }
  }
  EXPECT_EQ(differences, 0);
  const auto [fl, fr] = caps_of(*view->_split_filter_frequency);
  EXPECT_PRED1(editor_pictures::is_cap_green, fl);
  EXPECT_PRED1(editor_pictures::is_cap_green, fr);

  // After a change only the views that changed are drawn again; the window must still show
  // exactly what a whole drawing shows, at a scale between whole pixels too.
  const gfx::Rect k = view->_knob->bounds();
  click(pixel_of(*view->_knob, {k.midX() - 40.0, k.midY() + 20.0}));
  settle();
  const gfx::Image after = zelkor_editor::snapshot(*backend_, window());
  const ServerPixels shown = server_pixels();
  ASSERT_TRUE(shown.valid());
  int changed = 0;
  differences = 0;
  for (int y = 0; y < attributes.height; ++y) {
    for (int x = 0; x < attributes.width; ++x) {
      const gfx::Pixel p = after.pixel(x, y);
      const gfx::Pixel q = picture.pixel(x, y);
      differences += Colour{p.r, p.g, p.b} == shown.at(x, y) ? 0 : 1;
      changed += p == q ? 0 : 1;
    }
  }
  EXPECT_GT(changed, 0) << "the click did not turn the knob";
  EXPECT_EQ(differences, 0);
}

}  // namespace
