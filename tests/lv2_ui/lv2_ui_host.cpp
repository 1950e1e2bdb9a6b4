/*
 * Plays the part of an LV2 host for tests of the plug-in's X11 editor. XHost owns a connection to
 * the X server, makes the parent window, sends fake input through XTest and reads pixels back as
 * Capture values. find_uis reads what the bundle says about its UIs, load_descriptor opens the
 * binary, and UiInstance offers the host features, instantiates the UI in the parent window and
 * records what it writes or asks for. The UI gets time only when its idle function is called, so
 * after an input a test runs pump_until or pump_for before it looks at the result.
 */
#include "tests/lv2_ui/lv2_ui_host.h"

#include <cairo.h>
#include <dlfcn.h>
#include <lilv/lilv.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <thread>

#include "lv2/atom/atom.h"
#include "lv2/zelkor_lv2_ports.h"

// Xlib last: its macros (None, Bool, Status ...) would reach into everything above.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
// clang-format on

namespace lv2_ui_test {

// ---- pixels -----------------------------------------------------------------------------------

std::size_t Capture::differences(const Capture& other) const {
  // Captures of different size count every pixel of both as different: a 2 x 2 capture against an
  // empty one gives 4. A first picture compared with an empty one is therefore never taken for
  // unchanged.
  if (width != other.width || height != other.height) return pixels.size() + other.pixels.size();
  std::size_t count = 0;
  for (std::size_t i = 0; i < pixels.size(); ++i)
    if (pixels[i] != other.pixels[i]) ++count;
  return count;
}

// The set keeps each pixel value once, so its size is the number of colours.
std::size_t Capture::distinct_colours() const {
  return std::set<std::uint32_t>(pixels.begin(), pixels.end()).size();
}

// The picture goes to a temporary name beside the target and is renamed once complete, so nobody
// finds a half-written PNG under `path`. If drawing or writing fails, a file already there stays
// as it was.
bool Capture::write_png(const std::string& path) const {
  if (empty()) return false;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return false;
  }
  // Cairo requires a flush before its pixels are touched directly and mark_dirty afterwards;
  // otherwise it may work from stale contents.
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y) {
    // Rows are found by the stride in bytes, which may be larger than width * 4. The cast makes
    // the multiplication wider than int.
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    // RGB24 keeps each pixel in a native 32-bit word with the top byte unused, the same 0xRRGGBB
    // layout that Capture has.
    for (int x = 0; x < width; ++x) row[x] = at(x, y);
  }
  cairo_surface_mark_dirty(surface);
  const std::string temporary = path + ".tmp";
  const bool written =
      cairo_surface_write_to_png(surface, temporary.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return written && std::rename(temporary.c_str(), path.c_str()) == 0;
}

// ---- X --------------------------------------------------------------------------------------

namespace {

// Reads the pixels of an image whatever its masks (Xvfb's 24-bit TrueColor in practice).
Capture to_capture(XImage* image) {
  Capture c;
  c.width = image->width;
  c.height = image->height;
  c.pixels.resize(static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height));
  // Moves the mask down to bit 0 and scales the value to 0..255. With a red mask of 0xf800 the
  // shift is 11 and the mask becomes 31, so a raw 31 gives 255 and a raw 16 gives 16 * 255 / 31 =
  // 131. An 8-bit mask leaves the value unchanged.
  const auto channel = [](unsigned long pixel, unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1ul) == 0) {
      mask >>= 1;
      ++shift;
    }
    const unsigned long v = (pixel >> shift) & mask;
    // A mask of zero gives 0 before the division is reached; the loop above stops at once for the
    // same case.
    return mask == 0 ? 0u : static_cast<std::uint32_t>(v * 255 / mask);
  };
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      c.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(c.width) +
               static_cast<std::size_t>(x)] = (channel(p, image->red_mask) << 16) |
                                              (channel(p, image->green_mask) << 8) |
                                              channel(p, image->blue_mask);
    }
  }
  return c;
}

// An Xlib error handler gets no user data, so the host's connection and the error count are kept
// here for count_errors to reach.
Display* host_display = nullptr;
std::size_t other_errors = 0;

// The host's own requests on windows that may be gone simply fail. An error on any other
// connection (the UI's) outside the UI's own traps would end a real host's process (GDK's
// handler aborts), so it is counted for the tests to see.
int count_errors(Display* display, XErrorEvent*) {
  // Returning at all is what keeps the process alive, since Xlib's default handler exits. Xlib
  // ignores the value returned.
  if (display != host_display) ++other_errors;
  return 0;
}

}  // namespace

// The count runs for the whole process and is not reset here, so errors of a single step are the
// difference between two readings.
std::size_t XHost::foreign_errors() { return other_errors; }

XHost::XHost() {
  // Without a display only the error text is set. The other methods pass display_ to Xlib
  // unchecked, so a test has to look at the error before it uses them.
  display_ = XOpenDisplay(nullptr);
  if (display_ == nullptr) {
    error_ = "cannot open the X display (DISPLAY is not set or the server is not running)";
    return;
  }
  // Set before the handler is installed, or the host's own errors would count as foreign. The
  // handler applies to every connection in the process, which is how the UI's errors are seen.
  host_display = display_;
  XSetErrorHandler(&count_errors);
  int event = 0, error = 0, major = 0, minor = 0;
  xtest_ = XTestQueryExtension(display_, &event, &error, &major, &minor) != 0;
  if (!xtest_) error_ = "the X server has no XTest extension";
  // Nothing held over from an earlier test.
  if (xtest_) XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  sync();
}

XHost::~XHost() {
  // The server destroys the windows made over this connection when it closes.
  if (display_ != nullptr) XCloseDisplay(display_);
}

unsigned long XHost::make_parent(int x, int y, int w, int h) {
  XSetWindowAttributes attributes{};
  attributes.background_pixel = 0x000000;
  // No window manager runs on the test server; the host's window stays where it is put.
  attributes.override_redirect = True;
  const ::Window window =
      XCreateWindow(display_, XDefaultRootWindow(display_), x, y, static_cast<unsigned>(w),
                    static_cast<unsigned>(h), 0, CopyFromParent, InputOutput, nullptr,
                    CWBackPixel | CWOverrideRedirect, &attributes);
  // Raised to the top so that no other window covers it: a covered part would show the other
  // window in a capture and catch the pointer's events.
  XMapRaised(display_, window);
  // The id is about to be used by the UI over its own connection, so the server must have created
  // the window before it is handed out.
  sync();
  return window;
}

void XHost::destroy_window(unsigned long window) {
  // The server destroys the subwindows as well, including those another connection made inside
  // this one.
  XDestroyWindow(display_, window);
  sync();
}

Capture XHost::capture(unsigned long window, int x, int y, int w, int h) {
  sync();
  // The request fails when the window is gone or not viewable, or when the rectangle reaches
  // outside it. The error handler lets that pass, XGetImage returns null and the caller gets an
  // empty capture.
  XImage* image = XGetImage(display_, window, x, y, static_cast<unsigned>(w),
                            static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  Capture c = to_capture(image);
  XDestroyImage(image);
  return c;
}

Capture XHost::capture(unsigned long window) {
  const auto [w, h] = size_of(window);
  // size_of gives 0 x 0 for a window that no longer exists.
  if (w <= 0 || h <= 0) return {};
  return capture(window, 0, 0, w, h);
}

// Translates the window's own corner into root coordinates, the ones move_to expects.
std::pair<int, int> XHost::root_origin(unsigned long window) {
  int x = 0, y = 0;
  ::Window child = 0;
  XTranslateCoordinates(display_, window, XDefaultRootWindow(display_), 0, 0, &x, &y, &child);
  return {x, y};
}

std::pair<int, int> XHost::size_of(unsigned long window) {
  XWindowAttributes a{};
  if (XGetWindowAttributes(display_, window, &a) == 0) return {0, 0};
  return {a.width, a.height};
}

std::optional<XHost::SizeHints> XHost::size_hints(unsigned long window) {
  XSizeHints hints{};
  long supplied = 0;
  if (XGetWMNormalHints(display_, window, &hints, &supplied) == 0) return std::nullopt;
  // Both limits must be set; a window that gives only a minimum or only a maximum counts as having
  // no hints.
  if ((hints.flags & PMinSize) == 0 || (hints.flags & PMaxSize) == 0) return std::nullopt;
  return SizeHints{hints.min_width, hints.min_height, hints.max_width, hints.max_height};
}

std::vector<unsigned long> XHost::children(unsigned long window) {
  ::Window root = 0, parent = 0, *list = nullptr;
  unsigned count = 0;
  std::vector<unsigned long> out;
  if (XQueryTree(display_, window, &root, &parent, &list, &count) == 0) return out;
  out.assign(list, list + count);
  // The list belongs to the caller and is null for a window without children.
  if (list != nullptr) XFree(list);
  return out;
}

// Walks the tree with its own stack instead of recursion. The root is not counted: a root with two
// children, one of which has a child, gives 3. A window that vanishes during the walk simply
// yields no children.
std::size_t XHost::count_all_windows() {
  std::size_t count = 0;
  std::vector<unsigned long> pending{XDefaultRootWindow(display_)};
  while (!pending.empty()) {
    const unsigned long w = pending.back();
    pending.pop_back();
    for (unsigned long child : children(w)) {
      ++count;
      pending.push_back(child);
    }
  }
  return count;
}

bool XHost::is_viewable(unsigned long window) {
  XWindowAttributes a{};
  // Viewable means that the window and all its ancestors are mapped; one mapped inside an unmapped
  // parent does not qualify.
  return XGetWindowAttributes(display_, window, &a) != 0 && a.map_state == IsViewable;
}

unsigned long XHost::root() const { return XDefaultRootWindow(display_); }

void XHost::type(unsigned long keysym) {
  const KeyCode code = XKeysymToKeycode(display_, keysym);
  // Keycode 0 means that no key of the current layout produces this symbol, and nothing is sent.
  // No modifier is pressed either, so a symbol that needs Shift arrives as its plain key.
  if (code == 0) return;
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, False, CurrentTime);
  sync();
}

void XHost::move_to(int x, int y) {
  // The position is absolute on the screen. The last argument is a delay in milliseconds, and
  // CurrentTime is 0, so the event is sent at once.
  XTestFakeMotionEvent(display_, XDefaultScreen(display_), x, y, CurrentTime);
  sync();
}

// The server keeps the button down until it is released, even beyond the end of a program, which
// is why the constructor sends a release first.
void XHost::button(bool down) {
  XTestFakeButtonEvent(display_, 1, down ? True : False, CurrentTime);
  sync();
}

// Waits until the server has handled every request sent so far, and keeps the queued events. It
// does not wait for the UI to react; that takes idle calls.
void XHost::sync() { XSync(display_, False); }

// ---- lilv ----------------------------------------------------------------------------------

namespace {

// Built on first use and kept for the rest of the process, so pointers into it stay valid. The
// path is set as an option, which leaves the environment alone, and has to be set before load_all
// searches for bundles.
LilvWorld* world() {
  static LilvWorld* const instance = [] {
    LilvWorld* w = lilv_world_new();
    LilvNode* path = lilv_new_string(w, ZELKOR_LV2_TEST_PATH);
    lilv_world_set_option(w, LILV_OPTION_LV2_PATH, path);
    lilv_node_free(path);
    lilv_world_load_all(w);
    return w;
  }();
  return instance;
}

// Null for the object matches any value. Sorting gives a fixed order to compare with, since the
// order of the statements carries no meaning.
std::vector<std::string> objects(const LilvNode* subject, const char* predicate) {
  LilvNode* p = lilv_new_uri(world(), predicate);
  LilvNodes* nodes = lilv_world_find_nodes(world(), subject, p, nullptr);
  std::vector<std::string> out;
  LILV_FOREACH(nodes, i, nodes) { out.emplace_back(lilv_node_as_string(lilv_nodes_get(nodes, i))); }
  lilv_nodes_free(nodes);
  lilv_node_free(p);
  std::sort(out.begin(), out.end());
  return out;
}

// A URI that is not a file URI gives an empty path. The parsed string belongs to the caller and is
// freed after the copy.
std::string file_path(const LilvNode* uri) {
  char* path = lilv_file_uri_parse(lilv_node_as_uri(uri), nullptr);
  std::string out = path != nullptr ? path : "";
  lilv_free(path);
  return out;
}

}  // namespace

std::vector<UiDescription> find_uis(const char* plugin_uri) {
  std::vector<UiDescription> out;
  LilvNode* uri = lilv_new_uri(world(), plugin_uri);
  const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world()), uri);
  lilv_node_free(uri);
  // A plug-in the world does not know gives an empty list, the same as one without a UI.
  if (plugin == nullptr) return out;
  LilvUIs* uis = lilv_plugin_get_uis(plugin);
  LilvNode* x11 = lilv_new_uri(world(), LV2_UI__X11UI);
  LILV_FOREACH(uis, i, uis) {
    const LilvUI* ui = lilv_uis_get(uis, i);
    UiDescription d;
    d.uri = lilv_node_as_uri(lilv_ui_get_uri(ui));
    d.bundle_path = file_path(lilv_ui_get_bundle_uri(ui));
    // LV2 hands a UI its bundle path with a trailing slash, so that file names can be appended
    // directly.
    if (!d.bundle_path.empty() && d.bundle_path.back() != '/') d.bundle_path += '/';
    d.binary_path = file_path(lilv_ui_get_binary_uri(ui));
    d.is_x11_ui = lilv_ui_is_a(ui, x11);
    d.required_features = objects(lilv_ui_get_uri(ui), LV2_CORE__requiredFeature);
    d.optional_features = objects(lilv_ui_get_uri(ui), LV2_CORE__optionalFeature);
    d.extension_data = objects(lilv_ui_get_uri(ui), LV2_CORE__extensionData);
    d.supported_options = objects(lilv_ui_get_uri(ui), LV2_OPTIONS__supportedOption);
    out.push_back(std::move(d));
  }
  lilv_node_free(x11);
  // The descriptions hold their own strings, so they outlive the collection freed here.
  lilv_uis_free(uis);
  return out;
}

const LV2UI_Descriptor* load_descriptor(const std::string& binary_path, std::string* error) {
  // Kept open, as hosts keep UI modules (and this one cannot be unloaded anyway).
  void* module = dlopen(binary_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    if (error != nullptr) *error = dlerror();
    return nullptr;
  }
  void* entry = dlsym(module, "lv2ui_descriptor");
  if (entry == nullptr) {
    if (error != nullptr) *error = "no lv2ui_descriptor in " + binary_path;
    return nullptr;
  }
  const auto descriptor_function = reinterpret_cast<LV2UI_DescriptorFunction>(entry);
  // Index 0 is the first UI of the binary; further ones are not asked for. The pointer stays valid
  // because the module is not closed.
  const LV2UI_Descriptor* descriptor = descriptor_function(0);
  if (descriptor == nullptr && error != nullptr) *error = "lv2ui_descriptor(0) is null";
  return descriptor;
}

// ---- one UI instance ----------------------------------------------------------------------------

UiInstance::UiInstance(const LV2UI_Descriptor* descriptor, const std::string& bundle_path,
                       unsigned long parent, const InstanceOptions& options)
    : descriptor_(descriptor) {
  // The UI calls back with `this` as the handle and may keep pointers to these members, so the
  // object must stay where it is while the UI lives.
  map_ = {this, &UiInstance::map};
  resize_ = {this, &UiInstance::resize};
  const auto add = [this](const char* uri, void* data) {
    feature_storage_.push_back(LV2_Feature{uri, data});
  };
  feature_storage_.reserve(8);
  if (options.offer_parent) {
    // The window id itself is carried in the pointer; it is not the address of an id.
    add(LV2_UI__parent, reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent)));
  }
  if (options.offer_resize) add(LV2_UI__resize, &resize_);
  if (options.offer_urid_map) add(LV2_URID__map, &map_);
  // Carries no data: its presence alone tells the UI that the host will call idle.
  add(LV2_UI__idleInterface, nullptr);
  // The option's key and type are URIDs, so the scale factor can only be offered together with the
  // map. Being the first URIs mapped, they get 1 and 2. The option holds the address of scale_,
  // which is why the value is copied into a member.
  if (options.scale_factor && options.offer_urid_map) {
    scale_ = *options.scale_factor;
    options_.push_back(LV2_Options_Option{LV2_OPTIONS_INSTANCE, 0, map(this, LV2_UI__scaleFactor),
                                          sizeof(float), map(this, LV2_ATOM__Float), &scale_});
  }
  // An entry of zeros ends the option list. The address of the array is taken only after this last
  // push, because growing would move it.
  options_.push_back(LV2_Options_Option{LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});
  add(LV2_OPTIONS__options, options_.data());
  // Pointers to the features are taken once all have been added, as a growing vector would move
  // them. The null after them ends the list.
  for (const LV2_Feature& f : feature_storage_) features_.push_back(&f);
  features_.push_back(nullptr);

  // idle_ stays null when the UI has no extension data or no idle interface, and idle() then
  // returns 1.
  if (descriptor_->extension_data != nullptr) {
    idle_ = static_cast<const LV2UI_Idle_Interface*>(
        descriptor_->extension_data(LV2_UI__idleInterface));
  }
  LV2UI_Widget widget = nullptr;
  // The UI may already call write, resize or map from inside this call, so everything they use is
  // set up before it. Passing `this` as the controller lets write find the instance.
  handle_ = descriptor_->instantiate(
      descriptor_, options.plugin_uri != nullptr ? options.plugin_uri : zelkor_lv2::kStereoURI,
      bundle_path.c_str(), &UiInstance::write, this, &widget, features_.data());
  widget_ = static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(widget));
}

UiInstance::~UiInstance() { cleanup(); }

void UiInstance::port_event(std::uint32_t port, float value) {
  // Protocol 0 means a plain float. The UI must read it during the call, since the address is that
  // of a parameter.
  if (handle_ != nullptr) descriptor_->port_event(handle_, port, sizeof(float), 0, &value);
}

// A result other than 0 means that the UI has closed, which is also the answer when there is no
// instance to call.
int UiInstance::idle() { return handle_ != nullptr && idle_ != nullptr ? idle_->idle(handle_) : 1; }

void UiInstance::cleanup() {
  if (handle_ != nullptr) descriptor_->cleanup(handle_);
  // Clearing the handle makes a second cleanup harmless, so a test may call it early and the
  // destructor may still run.
  handle_ = nullptr;
}

void UiInstance::write(LV2UI_Controller controller, std::uint32_t port, std::uint32_t size,
                       std::uint32_t protocol, const void* buffer) {
  auto* self = static_cast<UiInstance*>(controller);
  PortWrite w{port, size, protocol, 0.0f};
  // A write of another size is recorded with the value 0; its size and protocol show what came.
  if (size == sizeof(float) && buffer != nullptr) std::memcpy(&w.value, buffer, sizeof(float));
  self->writes_.push_back(w);
}

int UiInstance::resize(LV2UI_Feature_Handle handle, int width, int height) {
  // The request is only recorded and accepted with 0; the parent window keeps its size.
  static_cast<UiInstance*>(handle)->resizes_.emplace_back(width, height);
  return 0;
}

LV2_URID UiInstance::map(LV2_URID_Map_Handle handle, const char* uri) {
  auto& uris = static_cast<UiInstance*>(handle)->uris_;
  const auto it = std::find(uris.begin(), uris.end(), uri);
  // The id is the position plus one, because 0 is reserved for no URID. The first URI gets 1, and
  // the third gets 3 on its first call and on every later one. Ids hold for this instance only.
  if (it != uris.end()) return static_cast<LV2_URID>(it - uris.begin()) + 1;
  uris.emplace_back(uri);
  return static_cast<LV2_URID>(uris.size());
}

bool pump_until(const std::vector<UiInstance*>& instances, const std::function<bool()>& done,
                double seconds) {
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(seconds));
  for (;;) {
    for (UiInstance* instance : instances) instance->idle();
    // Checked after the idle calls and before the deadline, so even a limit of 0 seconds gives
    // each instance one turn, and a condition met in the last round still counts.
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void pump_for(const std::vector<UiInstance*>& instances, double seconds) {
  // The condition is never true, so the loop runs for the whole time and the false it returns
  // means nothing here.
  pump_until(
      instances, [] { return false; }, seconds);
}

}  // namespace lv2_ui_test
