// The LV2 UI in a host of ours on a real X server (Xvfb): found through the bundle's TTL with
// lilv, embedded in a parent window, driven with port events and with the pointer through
// XTest, looked at pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "lv2/ui/zelkor_lv2_ui_uris.h"
#include "lv2/zelkor_lv2_ports.h"
#include "platform/ui/Backend.h"
#include "tests/lv2_ui/lv2_ui_host.h"
#include "unit/ZelkorParameters.h"

namespace {

using lv2_ui_test::Capture;
using lv2_ui_test::InstanceOptions;
using lv2_ui_test::is_blue;
using lv2_ui_test::is_copper;
using lv2_ui_test::is_silver;
using lv2_ui_test::PortWrite;
using lv2_ui_test::UiDescription;
using lv2_ui_test::UiInstance;
using lv2_ui_test::XHost;

// ---- where things are on the editor -------------------------------------------------------

constexpr double kEditorWidth = 760.0;
constexpr double kEditorHeight = 470.0;

/// A rectangle of the editor in points, as its interface file gives it: origin at the
/// bottom-left, y up.
struct Box {
  double x, y, w, h;
};

constexpr Box kAmplitudeOneStrip{145, 304, 115, 32};    // parameter 2
constexpr Box kAmplitudeTwoStrip{620, 304, 115, 32};    // parameter 10
constexpr Box kSplitFrequencyStrip{295, 134, 170, 32};  // parameter 16, selected at first
constexpr Box kEffectOneMenu{125, 354, 135, 18};        // parameter 1
constexpr Box kKnob{300, 228, 160, 160};
constexpr Box kSyncOneMenu{125, 156, 135, 18};          // the sync port of channel one
constexpr Box kRateOneStrip{25, 266, 115, 32};          // parameter 3

struct PixelRect {
  int x, y, w, h;
};

/// The box in the window's pixels at `scale` (rows from the top), one pixel inside its edges
/// so that neighbours' antialiasing stays out.
PixelRect pixels_of(Box b, double scale) {
  const int x0 = static_cast<int>(std::ceil(b.x * scale)) + 1;
  const int y0 = static_cast<int>(std::ceil((kEditorHeight - b.y - b.h) * scale)) + 1;
  const int x1 = static_cast<int>(std::floor((b.x + b.w) * scale)) - 1;
  const int y1 = static_cast<int>(std::floor((kEditorHeight - b.y) * scale)) - 1;
  return {x0, y0, x1 - x0, y1 - y0};
}

/// A point of the editor (points, y DOWN from the top as on the screen) in window pixels.
std::pair<int, int> pixel_at(double x, double y_down, double scale) {
  return {static_cast<int>(std::floor(x * scale)), static_cast<int>(std::floor(y_down * scale))};
}

int expected_pixels(double points, double scale) {
  return static_cast<int>(std::ceil(points * scale - 1e-6));
}

std::string hex(std::uint32_t p) {
  char text[16];
  std::snprintf(text, sizeof text, "#%06x", p);
  return text;
}

// ---- the fixture ------------------------------------------------------------------------------

class Lv2UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x_.ok()) << x_.error();
    const std::vector<UiDescription> uis = lv2_ui_test::find_uis(zelkor_lv2::kStereoURI);
    ASSERT_EQ(uis.size(), 1u) << "the stereo plug-in should have exactly one UI";
    ui_ = uis.front();
    std::string error;
    descriptor_ = lv2_ui_test::load_descriptor(ui_.binary_path, &error);
    ASSERT_NE(descriptor_, nullptr) << error;
    diagnostics_ = static_cast<const zelkor_lv2::UIDiagnostics*>(
        descriptor_->extension_data(zelkor_lv2::kUIDiagnosticsURI));
    ASSERT_NE(diagnostics_, nullptr);
    foreign_errors_ = XHost::foreign_errors();
  }

  void TearDown() override {
    instances_.clear();
    for (unsigned long parent : parents_) x_.destroy_window(parent);
    parents_.clear();
    EXPECT_EQ(XHost::foreign_errors(), foreign_errors_)
        << "the UI's connection had X errors that nothing trapped";
  }

  unsigned long parent(int x, int y, int w = 1280, int h = 1024) {
    const unsigned long p = x_.make_parent(x, y, w, h);
    parents_.push_back(p);
    return p;
  }

  UiInstance& open(unsigned long parent_window, InstanceOptions options = {}) {
    instances_.push_back(
        std::make_unique<UiInstance>(descriptor_, ui_.bundle_path, parent_window, options));
    return *instances_.back();
  }

  std::vector<UiInstance*> all() {
    std::vector<UiInstance*> out;
    for (auto& i : instances_) {
      if (i->ok()) out.push_back(i.get());
    }
    return out;
  }

  Capture grab(const UiInstance& ui, PixelRect r) {
    return x_.capture(ui.widget(), r.x, r.y, r.w, r.h);
  }

  /// Pumps until `region` looks the same twice 150 ms apart; returns it then.
  Capture settled(const UiInstance& ui, PixelRect r) {
    Capture last = grab(ui, r);
    for (int i = 0; i < 2000; ++i) {  // five minutes: a guard only
      lv2_ui_test::pump_for(all(), 0.15);
      Capture now = grab(ui, r);
      if (now.differences(last) == 0) return now;
      last = std::move(now);
    }
    ADD_FAILURE() << "the editor never stopped changing";
    return last;
  }

  /// Waits until the whole editor is drawn (it shows many colours) and has settled.
  Capture drawn(const UiInstance& ui, double scale) {
    const auto [w, h] = x_.size_of(ui.widget());
    // Only what the screen shows can be read back.
    const PixelRect whole{0, 0, std::min(w, 1280 - x_.root_origin(ui.widget()).first),
                          std::min(h, 1024 - x_.root_origin(ui.widget()).second)};
    EXPECT_EQ(w, expected_pixels(kEditorWidth, scale));
    const bool shown = lv2_ui_test::pump_until(
        all(), [&] { return grab(ui, whole).distinct_colours() > 200; });
    EXPECT_TRUE(shown) << "the editor was never drawn";
    return settled(ui, whole);
  }

  /// Pumps until `region` differs from `before`, then until it settles; returns it then.
  Capture changed(const UiInstance& ui, PixelRect r, const Capture& before) {
    const bool moved = lv2_ui_test::pump_until(
        all(), [&] { return grab(ui, r).differences(before) > 0; });
    EXPECT_TRUE(moved) << "the region never changed";
    return settled(ui, r);
  }

  /// Presses at `from`, moves in `steps` to `to` and releases, window pixels of `ui`, pumping
  /// the UIs in between as a host would.
  void drag(const UiInstance& ui, std::pair<int, int> from, std::pair<int, int> to, int steps) {
    const auto [ox, oy] = x_.root_origin(ui.widget());
    x_.move_to(ox + from.first, oy + from.second);
    lv2_ui_test::pump_for(all(), 0.05);
    x_.button(true);
    lv2_ui_test::pump_for(all(), 0.1);
    for (int i = 1; i <= steps; ++i) {
      const int x = from.first + (to.first - from.first) * i / steps;
      const int y = from.second + (to.second - from.second) * i / steps;
      x_.move_to(ox + x, oy + y);
      lv2_ui_test::pump_for(all(), 0.03);
    }
    x_.button(false);
    lv2_ui_test::pump_for(all(), 0.2);
  }

  void save(const Capture& capture, const std::string& name) {
    const std::filesystem::path dir = ZELKOR_SCREENSHOT_DIR;
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(capture.write_png((dir / name).string())) << "cannot write " << name;
  }

  XHost x_;
  UiDescription ui_;
  const LV2UI_Descriptor* descriptor_ = nullptr;
  const zelkor_lv2::UIDiagnostics* diagnostics_ = nullptr;
  std::vector<std::unique_ptr<UiInstance>> instances_;
  std::vector<unsigned long> parents_;
  std::size_t foreign_errors_ = 0;
};

// ---- what the bundle says -------------------------------------------------------------------

TEST(Lv2UiBundle, BothPluginsNameTheX11UiWithWhatItNeeds) {
  for (const char* plugin : {zelkor_lv2::kMonoURI, zelkor_lv2::kStereoURI}) {
    SCOPED_TRACE(plugin);
    const std::vector<UiDescription> uis = lv2_ui_test::find_uis(plugin);
    ASSERT_EQ(uis.size(), 1u);
    const UiDescription& ui = uis.front();
    EXPECT_EQ(ui.uri, zelkor_lv2::kUIURI);
    EXPECT_TRUE(ui.is_x11_ui);
    EXPECT_EQ(std::filesystem::path(ui.binary_path),
              std::filesystem::path(ZELKOR_LV2_BUNDLE_DIR) / zelkor_lv2::kUIBinary);
    // A host that cannot give a parent window or idle calls cannot show it; nothing else is
    // required of it.
    EXPECT_EQ(ui.required_features,
              (std::vector<std::string>{LV2_UI__idleInterface, LV2_UI__parent}));
    for (const char* optional : {LV2_UI__resize, LV2_OPTIONS__options, LV2_URID__map}) {
      EXPECT_NE(std::find(ui.optional_features.begin(), ui.optional_features.end(), optional),
                ui.optional_features.end())
          << optional;
    }
    EXPECT_EQ(ui.extension_data, std::vector<std::string>{LV2_UI__idleInterface});
    EXPECT_EQ(ui.supported_options, std::vector<std::string>{LV2_UI__scaleFactor});

    std::string error;
    const LV2UI_Descriptor* descriptor = lv2_ui_test::load_descriptor(ui.binary_path, &error);
    ASSERT_NE(descriptor, nullptr) << error;
    EXPECT_STREQ(descriptor->URI, zelkor_lv2::kUIURI);
    EXPECT_NE(descriptor->extension_data(LV2_UI__idleInterface), nullptr);
    EXPECT_EQ(descriptor->extension_data(LV2_UI__showInterface), nullptr);
  }
}

// ---- opening ----------------------------------------------------------------------------------

class Lv2UiScaleTest : public Lv2UiTest, public ::testing::WithParamInterface<float> {};

TEST_P(Lv2UiScaleTest, OpensEmbeddedAtTheHostsScaleAndReportsItsSizeOnce) {
  const double scale = GetParam();
  const unsigned long p = parent(0, 0);
  InstanceOptions options;
  options.scale_factor = GetParam();
  UiInstance& ui = open(p, options);
  ASSERT_TRUE(ui.ok());
  ASSERT_NE(ui.widget(), 0u);
  EXPECT_EQ(x_.children(p), std::vector<unsigned long>{ui.widget()});

  const int w = expected_pixels(kEditorWidth, scale);
  const int h = expected_pixels(kEditorHeight, scale);
  EXPECT_EQ(x_.size_of(ui.widget()), std::make_pair(w, h));
  const auto hints = x_.size_hints(ui.widget());
  ASSERT_TRUE(hints.has_value()) << "no fixed size for the host to read";
  EXPECT_EQ(hints->min_width, w);
  EXPECT_EQ(hints->max_width, w);
  EXPECT_EQ(hints->min_height, h);
  EXPECT_EQ(hints->max_height, h);

  const Capture image = drawn(ui, scale);
  EXPECT_EQ(ui.resizes(), (std::vector<std::pair<int, int>>{{w, h}}));

  // The drawing follows the scale: each part of the editor is where the scale puts it (as
  // far as the screen shows it).
  const auto check = [&](double x, double y_down, bool (*looks_right)(std::uint32_t),
                         const char* what) {
    const auto [px, py] = pixel_at(x, y_down, scale);
    if (px >= image.width || py >= image.height) return;
    EXPECT_TRUE(looks_right(image.at(px, py))) << what << ": " << hex(image.at(px, py));
  };
  check(6, 235, is_blue, "left sidebar");
  check(754, 235, is_blue, "right sidebar");
  check(380, 62, is_copper, "centre panel above the knob");
  check(300, 252, is_copper, "centre panel below the knob");
  check(380, 162, is_silver, "knob");
  check(200, 20, is_blue, "background beside the title");

  if (scale == 1.0) save(image, "lv2-ui.png");
  if (scale == 1.5) save(image, "lv2-ui-1.5x.png");
}

INSTANTIATE_TEST_SUITE_P(ScaleFactors, Lv2UiScaleTest, ::testing::Values(1.0f, 1.5f, 2.0f));

TEST_F(Lv2UiTest, RefusesWithoutAParentWindowOrForAnotherPlugin) {
  const unsigned long p = parent(0, 0);
  InstanceOptions no_parent;
  no_parent.offer_parent = false;
  UiInstance& orphan = open(p, no_parent);
  EXPECT_FALSE(orphan.ok());
  EXPECT_EQ(orphan.widget(), 0u);

  InstanceOptions other;
  other.plugin_uri = "https://example.org/lv2/another-plugin";
  UiInstance& foreign = open(p, other);
  EXPECT_FALSE(foreign.ok());
  EXPECT_EQ(x_.children(p), std::vector<unsigned long>{});
  EXPECT_EQ(diagnostics_->open_instances(), 0u);

  // A parent that is gone (the host destroyed it meanwhile) is refused, not fatal.
  const unsigned long gone = x_.make_parent(0, 0, 100, 100);
  x_.destroy_window(gone);
  UiInstance& late = open(gone);
  EXPECT_FALSE(late.ok());
  EXPECT_EQ(diagnostics_->live_editor_views(), 0u);

  // Neither a URID map nor options nor ui:resize is needed.
  InstanceOptions bare;
  bare.offer_resize = false;
  bare.offer_urid_map = false;
  UiInstance& plain = open(p, bare);
  ASSERT_TRUE(plain.ok());
  drawn(plain, 1.0);
}

// ---- host values in ---------------------------------------------------------------------------

TEST_F(Lv2UiTest, PortEventsMoveTheWidgetsAndAreNeverWrittenBack) {
  const unsigned long p = parent(0, 0);
  InstanceOptions options;
  options.scale_factor = 1.0f;
  UiInstance& ui = open(p, options);
  ASSERT_TRUE(ui.ok());
  drawn(ui, 1.0);

  const PixelRect strip_one = pixels_of(kAmplitudeOneStrip, 1.0);
  const PixelRect strip_two = pixels_of(kAmplitudeTwoStrip, 1.0);
  const Capture at_zero = grab(ui, strip_one);
  const Capture two_before = grab(ui, strip_two);

  ui.port_event(kZelkorParam_AmplitudeOne, 1.0f);
  const Capture at_one = changed(ui, strip_one, at_zero);
  EXPECT_EQ(grab(ui, strip_two).differences(two_before), 0u) << "another strip moved";

  // Out of range shows the end of the range; not a number shows nothing new.
  ui.port_event(kZelkorParam_AmplitudeOne, 0.25f);
  const Capture at_quarter = changed(ui, strip_one, at_one);
  ui.port_event(kZelkorParam_AmplitudeOne, 5.0f);
  EXPECT_EQ(changed(ui, strip_one, at_quarter).differences(at_one), 0u);
  ui.port_event(kZelkorParam_AmplitudeOne, std::numeric_limits<float>::quiet_NaN());
  lv2_ui_test::pump_for(all(), 0.3);
  EXPECT_EQ(grab(ui, strip_one).differences(at_one), 0u);
  // Back to where it started, pixel for pixel.
  ui.port_event(kZelkorParam_AmplitudeOne, 0.0f);
  EXPECT_EQ(changed(ui, strip_one, at_one).differences(at_zero), 0u);

  // The knob shows the selected strip (the split frequency at first); the menu the type.
  const PixelRect knob = pixels_of(kKnob, 1.0);
  const PixelRect split = pixels_of(kSplitFrequencyStrip, 1.0);
  const PixelRect menu = pixels_of(kEffectOneMenu, 1.0);
  const Capture knob_before = grab(ui, knob);
  const Capture split_before = grab(ui, split);
  const Capture menu_before = grab(ui, menu);
  ui.port_event(kZelkorParam_SplitFrequency, 8000.0f);
  changed(ui, knob, knob_before);
  EXPECT_GT(grab(ui, split).differences(split_before), 0u);
  ui.port_event(kZelkorParam_EffectTypeOne, 4.0f);
  changed(ui, menu, menu_before);

  // A host sends every port at once (after loading a preset, say): nothing comes back, for
  // ports the editor shows or not, in the float protocol or not.
  for (std::uint32_t port = 0; port < zelkor_lv2::kControlPortCount; ++port) {
    const ZelkorParameterRecord& r = kZelkorParameters[port];
    ui.port_event(port, 0.5f * (r.minimum + r.maximum));
  }
  ui.port_event(zelkor_lv2::kEnabledPort, 0.0f);
  ui.port_event(zelkor_lv2::kFirstAudioPort, 1.0f);
  const float value = 0.5f;
  descriptor_->port_event(nullptr, 2, sizeof(float), 0, &value);
  lv2_ui_test::pump_for(all(), 1.0);
  EXPECT_TRUE(ui.writes().empty())
      << ui.writes().size() << " writes, the first to port " << ui.writes().front().port;
  EXPECT_EQ(ui.resizes().size(), 1u);
}

TEST_F(Lv2UiTest, TheSyncMenuFollowsTheSyncPortAndTheRateStripTheSyncedRate) {
  const unsigned long p = parent(0, 0);
  InstanceOptions options;
  options.scale_factor = 1.0f;
  UiInstance& ui = open(p, options);
  ASSERT_TRUE(ui.ok());
  drawn(ui, 1.0);
  const zelkor_lv2::PluginLayout& stereo = zelkor_lv2::kStereo;

  const PixelRect menu = pixels_of(kSyncOneMenu, 1.0);
  const PixelRect rate = pixels_of(kRateOneStrip, 1.0);
  const Capture menu_off = grab(ui, menu);
  const Capture rate_set = grab(ui, rate);

  // The host reports 1/8 and the rate the plug-in runs at: the menu names the note value,
  // the Rate strip shows the synced rate.
  ui.port_event(stereo.sync_port(0), 12.0f);
  changed(ui, menu, menu_off);
  ui.port_event(stereo.effective_rate_port(0), 4.0f);
  const Capture rate_synced = changed(ui, rate, rate_set);
  // Sync off: the strip shows the Rate parameter again, the menu "Off".
  ui.port_event(stereo.sync_port(0), 0.0f);
  EXPECT_EQ(changed(ui, rate, rate_synced).differences(rate_set), 0u);
  EXPECT_EQ(settled(ui, menu).differences(menu_off), 0u);
  EXPECT_TRUE(ui.writes().empty()) << "a host value went back to the host";

  // A click on the menu's right cap picks the next value, "8 Bars", and writes the sync port.
  const std::pair<int, int> right_cap{menu.x + menu.w - 6, menu.y + menu.h / 2};
  drag(ui, right_cap, right_cap, 0);
  ASSERT_EQ(ui.writes().size(), 1u);
  EXPECT_EQ(ui.writes()[0].port, stereo.sync_port(0));
  EXPECT_EQ(ui.writes()[0].value, 1.0f);
}

// ---- user edits out ---------------------------------------------------------------------------

class Lv2UiInputTest : public Lv2UiTest, public ::testing::WithParamInterface<float> {};

TEST_P(Lv2UiInputTest, DragsOnAStripAndTheKnobBecomePortWrites) {
  const double scale = GetParam();
  const unsigned long p = parent(0, 0);
  InstanceOptions options;
  options.scale_factor = GetParam();
  UiInstance& ui = open(p, options);
  ASSERT_TRUE(ui.ok());
  drawn(ui, scale);

  // Pressing on the amplitude strip selects it; dragging up raises its value.
  const PixelRect strip = pixels_of(kAmplitudeOneStrip, scale);
  const Capture strip_before = grab(ui, strip);
  const std::pair<int, int> centre{strip.x + strip.w / 2, strip.y + strip.h / 2};
  drag(ui, centre, {centre.first, centre.second - static_cast<int>(40 * scale)}, 8);
  // The UI may get the pointer's events later than the drag took on a loaded machine.
  lv2_ui_test::pump_until(all(), [&] { return !ui.writes().empty(); });
  ASSERT_FALSE(ui.writes().empty()) << "the drag wrote nothing";
  float last = 0.0f;
  for (const PortWrite& w : ui.writes()) {
    EXPECT_EQ(w.port, kZelkorParam_AmplitudeOne);
    EXPECT_EQ(w.size, sizeof(float));
    EXPECT_EQ(w.protocol, 0u);
    EXPECT_GE(w.value, last) << "the value fell during an upward drag";
    EXPECT_LE(w.value, 1.0f);
    last = w.value;
  }
  EXPECT_GT(last, 0.0f);
  EXPECT_GT(grab(ui, strip).differences(strip_before), 0u) << "the strip does not show it";

  // The knob now works the amplitude (0 .. 1 over its sweep from 225 degrees clockwise to
  // -45): its top is the middle of the range, its right-hand side five sixths.
  ui.clear_writes();
  const auto top = pixel_at(380, 162 - 50, scale);
  const auto right = pixel_at(380 + 50, 162, scale);
  drag(ui, top, right, 1);
  lv2_ui_test::pump_until(all(), [&] {
    return ui.writes().size() >= 2 && std::abs(ui.writes().back().value - 5.0f / 6.0f) <= 0.02f;
  });
  ASSERT_GE(ui.writes().size(), 2u);
  for (const PortWrite& w : ui.writes()) EXPECT_EQ(w.port, kZelkorParam_AmplitudeOne);
  EXPECT_NEAR(ui.writes().front().value, 0.5f, 0.02f);
  EXPECT_NEAR(ui.writes().back().value, 5.0f / 6.0f, 0.02f);

  // A host that echoes the written value back as a port event gets nothing back for it.
  const float written = ui.writes().back().value;
  ui.clear_writes();
  ui.port_event(kZelkorParam_AmplitudeOne, written);
  lv2_ui_test::pump_for(all(), 0.3);
  EXPECT_TRUE(ui.writes().empty());
}

INSTANTIATE_TEST_SUITE_P(ScaleFactors, Lv2UiInputTest, ::testing::Values(1.0f, 2.0f));

// The editor's entry window is a window of its own beside the embedded one: it must open over
// the strip wherever the host put the editor, and take the keyboard.
TEST_F(Lv2UiTest, ADoubleClickedStripTakesATypedValueAndWritesIt) {
  const unsigned long p = parent(200, 150, 760, 470);
  UiInstance& ui = open(p);
  ASSERT_TRUE(ui.ok());
  drawn(ui, 1.0);
  const std::vector<unsigned long> before = x_.children(x_.root());

  const PixelRect strip = pixels_of(kAmplitudeOneStrip, 1.0);
  const auto [ox, oy] = x_.root_origin(ui.widget());
  x_.move_to(ox + strip.x + strip.w / 2, oy + strip.y + strip.h / 2);
  for (int click = 0; click < 2; ++click) {
    x_.button(true);
    x_.button(false);
    lv2_ui_test::pump_for(all(), 0.05);
  }
  unsigned long entry = 0;
  ASSERT_TRUE(lv2_ui_test::pump_until(all(), [&] {
    for (unsigned long w : x_.children(x_.root())) {
      if (std::find(before.begin(), before.end(), w) == before.end() && x_.is_viewable(w)) {
        entry = w;
        return true;
      }
    }
    return false;
  })) << "no entry window opened";
  const auto [ex, ey] = x_.root_origin(entry);
  EXPECT_NEAR(ex, ox + strip.x, 40) << "the entry opened away from its strip";
  EXPECT_NEAR(ey, oy + strip.y, 40) << "the entry opened away from its strip";
  lv2_ui_test::pump_for(all(), 0.2);

  EXPECT_TRUE(ui.writes().empty());
  for (unsigned long keysym : {0x30ul /* 0 */, 0x2eul /* . */, 0x35ul /* 5 */}) x_.type(keysym);
  x_.type(0xff0dul);  // Return
  ASSERT_TRUE(lv2_ui_test::pump_until(all(), [&] { return !ui.writes().empty(); }))
      << "the typed value was never written";
  EXPECT_EQ(ui.writes().back().port, kZelkorParam_AmplitudeOne);
  EXPECT_FLOAT_EQ(ui.writes().back().value, 0.5f);
  EXPECT_TRUE(lv2_ui_test::pump_until(all(), [&] { return !x_.is_viewable(entry); }))
      << "the entry window stayed open";
}

// ---- several, and again and again -----------------------------------------------------------

TEST_F(Lv2UiTest, SeveralUisAtOnceKeepTheirValuesAndWritesApart) {
  const unsigned long pa = parent(0, 0, 760, 470);
  const unsigned long pb = parent(0, 520, 760, 470);
  InstanceOptions mono;
  mono.plugin_uri = zelkor_lv2::kMonoURI;
  UiInstance& a = open(pa, mono);
  UiInstance& b = open(pb);
  ASSERT_TRUE(a.ok());
  ASSERT_TRUE(b.ok());
  EXPECT_EQ(diagnostics_->open_instances(), 2u);
  drawn(a, 1.0);
  drawn(b, 1.0);

  const PixelRect strip = pixels_of(kAmplitudeOneStrip, 1.0);
  const Capture b_before = grab(b, strip);
  const Capture a_before = grab(a, strip);
  a.port_event(kZelkorParam_AmplitudeOne, 1.0f);
  changed(a, strip, a_before);
  lv2_ui_test::pump_for(all(), 0.3);
  EXPECT_EQ(grab(b, strip).differences(b_before), 0u)
      << "a port event of one UI showed in the other";

  const std::pair<int, int> centre{strip.x + strip.w / 2, strip.y + strip.h / 2};
  drag(b, centre, {centre.first, centre.second - 30}, 6);
  lv2_ui_test::pump_until(all(), [&] { return !b.writes().empty(); });
  EXPECT_FALSE(b.writes().empty());
  EXPECT_TRUE(a.writes().empty()) << "an edit in one UI was written to the other's host";
  EXPECT_EQ(grab(a, strip).differences(changed(a, strip, a_before)), 0u);
}

TEST_F(Lv2UiTest, OpeningAndClosingLeavesNoWindowOrListenerBehind) {
  const unsigned long p = parent(0, 0, 760, 470);
  // One round first: whatever the process makes once (the backend's connection and its own
  // windows) is not a leak.
  {
    UiInstance& first = open(p);
    ASSERT_TRUE(first.ok());
    drawn(first, 1.0);
    first.cleanup();
    instances_.clear();
  }
  lv2_ui_test::pump_for(all(), 0.1);
  x_.sync();
  const std::size_t windows = x_.count_all_windows();

  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    UiInstance& ui = open(p);
    ASSERT_TRUE(ui.ok());
    EXPECT_EQ(diagnostics_->open_instances(), 1u);
    drawn(ui, 1.0);
    ui.port_event(kZelkorParam_SplitFrequency, 100.0f * static_cast<float>(round + 1));
    lv2_ui_test::pump_for(all(), 0.1);
    ui.cleanup();
    x_.sync();
    EXPECT_EQ(x_.children(p), std::vector<unsigned long>{}) << "the editor's window stayed";
    EXPECT_EQ(diagnostics_->open_instances(), 0u);
    EXPECT_EQ(diagnostics_->live_editor_views(), 0u)
        << "an editor view (and its listener) lives on";
    instances_.clear();
  }
  EXPECT_EQ(x_.count_all_windows(), windows);
}

TEST_F(Lv2UiTest, SurvivesTheHostDestroyingItsParentWindowFirst) {
  const unsigned long p = x_.make_parent(0, 0, 760, 470);
  UiInstance& ui = open(p);
  ASSERT_TRUE(ui.ok());
  drawn(ui, 1.0);
  x_.destroy_window(p);
  ui.port_event(kZelkorParam_AmplitudeOne, 1.0f);
  lv2_ui_test::pump_for(all(), 0.3);
  ui.cleanup();
  EXPECT_EQ(diagnostics_->live_editor_views(), 0u);

  // And the next UI opens as if nothing had happened.
  UiInstance& next = open(parent(0, 0, 760, 470));
  ASSERT_TRUE(next.ok());
  drawn(next, 1.0);
}

// ---- a process that shows its windows some other way ------------------------------------------

/// A view backend that is neither X11 nor the headless default: a host's own.
class ForeignBackend : public ui::Backend {
 public:
  std::unique_ptr<ui::WindowPeer> createWindowPeer(ui::Window&) override {
    return std::make_unique<ui::WindowPeer>();
  }
  int runMenu(const ui::MenuRequest&) override { return -1; }
  ui::Rect mainScreenFrame() const override { return ui::Rect(0, 0, 1280, 1024); }
};

// Runs in a process of its own: once a UI has made the process's X11 backend, it stays.
TEST_F(Lv2UiTest, RefusesCleanlyWhenTheProcessRunsAnotherKindOfBackend) {
  auto previous = ui::setBackend(std::make_unique<ForeignBackend>());
  const unsigned long p = parent(0, 0, 760, 470);
  UiInstance& refused = open(p);
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(x_.children(p), std::vector<unsigned long>{});
  ui::setBackend(std::move(previous));

  UiInstance& accepted = open(p);
  ASSERT_TRUE(accepted.ok()) << "with the default backend back, the UI opens";
  drawn(accepted, 1.0);
}

}  // namespace
