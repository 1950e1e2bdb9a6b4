// A small LV2 UI host for the tests: it finds the UI of a plug-in in the bundle with lilv,
// opens its module, gives it a parent window of its own X connection, a URID map, options and
// ui:resize, and records what the UI writes and asks for. It also reads pixels back from the
// X server and drives the pointer through XTest, like a user.
//
// Everything runs on the test's main thread, which is the UI thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lv2/core/lv2.h"
#include "lv2/options/options.h"
#include "lv2/ui/ui.h"
#include "lv2/urid/urid.h"

typedef struct _XDisplay Display;

namespace lv2_ui_test {

// ---- pixels -----------------------------------------------------------------------------------

/// A rectangle of pixels as the X server shows it, 0xRRGGBB, rows from the top.
struct Capture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  std::uint32_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
  bool empty() const { return pixels.empty(); }
  /// How many pixels differ (every pixel when the sizes differ).
  std::size_t differences(const Capture& other) const;
  /// How many distinct colours it holds.
  std::size_t distinct_colours() const;
  /// Writes it as a PNG; false when the file cannot be written.
  bool write_png(const std::string& path) const;
};

/// Red, green and blue of a 0xRRGGBB pixel.
inline int red(std::uint32_t p) { return static_cast<int>((p >> 16) & 0xff); }
inline int green(std::uint32_t p) { return static_cast<int>((p >> 8) & 0xff); }
inline int blue(std::uint32_t p) { return static_cast<int>(p & 0xff); }

// The editor's three colours, as its drawing kit paints them: the blue of the background and
// the sidebars, the copper of the centre panel, the silver of the knob. A host's widgets
// (greys, whites, black) are none of them.
inline bool is_blue(std::uint32_t p) { return blue(p) > 100 && blue(p) > red(p) + 60; }
inline bool is_copper(std::uint32_t p) {
  return red(p) > 110 && red(p) > green(p) + 25 && green(p) > blue(p) + 25;
}
inline bool is_silver(std::uint32_t p) {
  const int r = red(p), g = green(p), b = blue(p);
  return r > 120 && g > 120 && b > 120 && r - b < 40 && b - r < 40 && r - g < 40 && g - r < 40;
}

// ---- the host's side of the X server ------------------------------------------------------------

/// The host's own connection to the X server ($DISPLAY): parent windows, pixels, XTest.
class XHost {
 public:
  /// Opens $DISPLAY; check ok() (and error()) before use.
  XHost();
  ~XHost();
  XHost(const XHost&) = delete;
  XHost& operator=(const XHost&) = delete;

  bool ok() const { return display_ != nullptr && xtest_; }
  const std::string& error() const { return error_; }
  Display* display() const { return display_; }

  /// A mapped top-level window at (x, y) of the screen, w × h pixels, as a host's socket.
  unsigned long make_parent(int x, int y, int w, int h);
  void destroy_window(unsigned long window);

  /// Pixels of `window` from (x, y) of its top-left corner; empty when it cannot be read.
  Capture capture(unsigned long window, int x, int y, int w, int h);
  /// The whole window.
  Capture capture(unsigned long window);
  /// The window's top-left pixel on the screen.
  std::pair<int, int> root_origin(unsigned long window);
  /// The window's size; {0, 0} when it does not exist.
  std::pair<int, int> size_of(unsigned long window);
  /// The window's WM_NORMAL_HINTS minimum and maximum size, or nothing.
  struct SizeHints {
    int min_width = 0, min_height = 0, max_width = 0, max_height = 0;
  };
  std::optional<SizeHints> size_hints(unsigned long window);
  /// The direct children of `window`.
  std::vector<unsigned long> children(unsigned long window);
  /// Every window on the server, the root's descendants at any depth.
  std::size_t count_all_windows();

  /// Whether the window exists and is shown.
  bool is_viewable(unsigned long window);
  unsigned long root() const;

  // XTest, in screen pixels.
  void move_to(int x, int y);
  void button(bool down);
  /// Presses and releases the key that types `keysym` (an X KeySym).
  void type(unsigned long keysym);

  /// Waits until the server has handled everything this connection asked.
  void sync();

  /// X errors on connections other than this one (the UI's) that nothing trapped: each
  /// would have ended a real host's process.
  static std::size_t foreign_errors();

 private:
  Display* display_ = nullptr;
  bool xtest_ = false;
  std::string error_;
};

// ---- the UI module ----------------------------------------------------------------------------

/// A plug-in's UI as lilv describes it from the bundle's TTL.
struct UiDescription {
  std::string uri;
  std::string bundle_path;  ///< with the trailing '/'
  std::string binary_path;
  bool is_x11_ui = false;
  std::vector<std::string> required_features;
  std::vector<std::string> optional_features;
  std::vector<std::string> extension_data;
  std::vector<std::string> supported_options;
};

/// The UIs lilv finds for the plug-in in the test's LV2_PATH.
std::vector<UiDescription> find_uis(const char* plugin_uri);

/// The module's descriptor 0 (the module is opened once and kept), or null with `error` set.
const LV2UI_Descriptor* load_descriptor(const std::string& binary_path, std::string* error);

// ---- one UI instance ----------------------------------------------------------------------------

struct PortWrite {
  std::uint32_t port = 0;
  std::uint32_t size = 0;
  std::uint32_t protocol = 0;
  float value = 0.0f;
};

struct InstanceOptions {
  const char* plugin_uri = nullptr;  ///< null: the stereo plug-in
  std::optional<float> scale_factor;
  bool offer_parent = true;
  bool offer_resize = true;
  bool offer_urid_map = true;
};

/// One UI made through the descriptor the way a host makes it; cleaned up by the destructor
/// unless cleanup() came first.
class UiInstance {
 public:
  UiInstance(const LV2UI_Descriptor* descriptor, const std::string& bundle_path,
             unsigned long parent, const InstanceOptions& options = {});
  ~UiInstance();
  UiInstance(const UiInstance&) = delete;
  UiInstance& operator=(const UiInstance&) = delete;

  bool ok() const { return handle_ != nullptr; }
  unsigned long widget() const { return widget_; }
  void port_event(std::uint32_t port, float value);
  /// The UI's idle call; 0 while it is open.
  int idle();
  void cleanup();

  const std::vector<PortWrite>& writes() const { return writes_; }
  void clear_writes() { writes_.clear(); }
  const std::vector<std::pair<int, int>>& resizes() const { return resizes_; }

 private:
  static void write(LV2UI_Controller controller, std::uint32_t port, std::uint32_t size,
                    std::uint32_t protocol, const void* buffer);
  static int resize(LV2UI_Feature_Handle handle, int width, int height);
  static LV2_URID map(LV2_URID_Map_Handle handle, const char* uri);

  const LV2UI_Descriptor* descriptor_;
  const LV2UI_Idle_Interface* idle_ = nullptr;
  LV2UI_Handle handle_ = nullptr;
  unsigned long widget_ = 0;
  std::vector<PortWrite> writes_;
  std::vector<std::pair<int, int>> resizes_;
  std::vector<std::string> uris_;
  LV2_URID_Map map_{};
  LV2UI_Resize resize_{};
  float scale_ = 1.0f;
  std::vector<LV2_Options_Option> options_;
  std::vector<LV2_Feature> feature_storage_;
  std::vector<const LV2_Feature*> features_;
};

/// Calls idle on every instance until `done` holds (true) or `seconds` have passed (false);
/// sleeps a few milliseconds between rounds, as a host's timer would. The default is only a
/// guard against a hang: a loaded machine may take long to deliver the X events.
bool pump_until(const std::vector<UiInstance*>& instances, const std::function<bool()>& done,
                double seconds = 300.0);
/// Calls idle on every instance for `seconds`.
void pump_for(const std::vector<UiInstance*>& instances, double seconds);

}  // namespace lv2_ui_test
