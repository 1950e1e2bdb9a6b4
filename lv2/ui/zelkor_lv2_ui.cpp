// The LV2 UI of both Zelkor plug-ins: the editor, embedded in the host's parent window as a
// child X window.
//
// The editor is the one the unit's other hosts show: this module opens the editor bundle that
// lies in the LV2 bundle, asks the view layer for its factory class and has it make the
// editor view for a ProxyUnit, which turns the editor's parameter edits into the host's port
// writes and stands in for the unit when the host's port events are announced to the editor.
// Host values are never written back to the host.
//
// Threads. Every entry point runs on the host's UI thread, the one thread that instantiates,
// sends port events, calls idle and cleans up. The editor's event listener is made on that
// thread's run loop during instantiate, and idle pumps that loop and the X connection; nothing
// here runs anywhere else.
//
// The process has one X11 view backend, made by the first instantiate and kept for the life
// of the process; every UI instance shows its window through it, and the host's
// ui:scaleFactor is applied to it in one place (apply_host_scale), which scales window sizes,
// drawing and event coordinates alike.
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lv2/atom/atom.h"
#include "lv2/core/lv2.h"
#include "lv2/options/options.h"
#include "lv2/ui/ProxyUnit.h"
#include "lv2/ui/X11Embedding.h"
#include "lv2/ui/ui.h"
#include "lv2/ui/zelkor_lv2_ui_uris.h"
#include "lv2/urid/urid.h"
#include "lv2/zelkor_lv2_ports.h"
#include "platform/audio_unit/AUEventServices.h"
#include "platform/audio_unit/RunLoop.h"
#include "platform/log/SystemLog.h"
#include "platform/ui/AUCocoaUIBase.h"
#include "platform/ui/Backend.h"
#include "platform/ui/Headless.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/x11/X11Backend.h"

namespace {

using zelkor_lv2::ProxyUnit;

void log(const std::string& message) { zelkor::systemLog("Zelkor UI: " + message); }

class EditorUI;

// ---- what the process shares ----------------------------------------------------------------

struct ProcessState {
  std::vector<EditorUI*> open;
  /// Every editor view made, to tell whether one outlived its UI.
  std::vector<std::weak_ptr<ui::View>> editor_views;
  /// The backend that was current before ours: kept, because windows it made keep peers it
  /// made.
  std::unique_ptr<ui::Backend> replaced_backend;
};

ProcessState& process() {
  static ProcessState state;
  return state;
}

/// The process's X11 backend, made on the first call; null (and logged) when there is no X
/// display or the process already shows its windows through a backend of another kind,
/// whose windows ours could not live beside.
ui::X11Backend* x11_backend() {
  if (ui::X11Backend* current = ui::X11Backend::current()) return current;
  // The headless backend is what the view layer runs until someone installs one.
  if (ui::headlessBackend() == nullptr) {
    log("the process shows its windows through a view backend other than X11; the editor "
        "cannot be embedded");
    return nullptr;
  }
  try {
    auto backend = std::make_unique<ui::X11Backend>();
    ui::X11Backend* made = backend.get();
    process().replaced_backend = ui::setBackend(std::move(backend));
    return made;
  } catch (const std::exception& e) {
    log(e.what());
    return nullptr;
  }
}

/// The editor's factory class, opening the editor module on first use.
const ui::ClassDescription* editor_factory_class(const char* bundle_path) {
  if (const ui::ClassDescription* known =
          ui::ClassRegistry::find(zelkor_lv2::kEditorFactoryClass)) {
    return known;
  }
  std::string path = bundle_path != nullptr ? bundle_path : "";
  if (!path.empty() && path.back() != '/') path += '/';
  path += zelkor_lv2::kEditorModule;
  // Never closed: the class registry holds the module's constructors from now on.
  if (dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) == nullptr) {
    const char* reason = dlerror();
    log("cannot open the editor module " + path +
        (reason != nullptr ? ": " + std::string(reason) : ""));
    return nullptr;
  }
  const ui::ClassDescription* found = ui::ClassRegistry::find(zelkor_lv2::kEditorFactoryClass);
  if (found == nullptr) log(path + " did not register " + zelkor_lv2::kEditorFactoryClass);
  return found;
}

// ---- what the host gives --------------------------------------------------------------------

struct HostFeatures {
  unsigned long parent = 0;
  const LV2UI_Resize* resize = nullptr;
  const LV2_URID_Map* map = nullptr;
  const LV2_Options_Option* options = nullptr;
};

HostFeatures read_features(const LV2_Feature* const* features) {
  HostFeatures host;
  for (const LV2_Feature* const* f = features; f != nullptr && *f != nullptr; ++f) {
    const char* uri = (*f)->URI;
    if (uri == nullptr) continue;
    if (std::strcmp(uri, LV2_UI__parent) == 0) {
      host.parent = static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>((*f)->data));
    } else if (std::strcmp(uri, LV2_UI__resize) == 0) {
      host.resize = static_cast<const LV2UI_Resize*>((*f)->data);
    } else if (std::strcmp(uri, LV2_URID__map) == 0) {
      host.map = static_cast<const LV2_URID_Map*>((*f)->data);
    } else if (std::strcmp(uri, LV2_OPTIONS__options) == 0) {
      host.options = static_cast<const LV2_Options_Option*>((*f)->data);
    }
  }
  if (host.resize != nullptr && host.resize->ui_resize == nullptr) host.resize = nullptr;
  if (host.map != nullptr && host.map->map == nullptr) host.map = nullptr;
  return host;
}

/// The host's ui:scaleFactor (an atom:Float), if it gave one the view layer can use.
std::optional<double> host_scale_factor(const HostFeatures& host) {
  if (host.map == nullptr || host.options == nullptr) return std::nullopt;
  const LV2_URID scale_key = host.map->map(host.map->handle, LV2_UI__scaleFactor);
  const LV2_URID float_type = host.map->map(host.map->handle, LV2_ATOM__Float);
  for (const LV2_Options_Option* o = host.options; o->key != 0 || o->value != nullptr; ++o) {
    if (o->key != scale_key || o->context != LV2_OPTIONS_INSTANCE) continue;
    if (o->type != float_type || o->size != sizeof(float) || o->value == nullptr) {
      log("ignoring a ui:scaleFactor that is not a float");
      continue;
    }
    float scale = 0.0f;
    std::memcpy(&scale, o->value, sizeof(scale));
    if (!(scale >= 0.5f && scale <= 8.0f)) {
      log("ignoring the scale factor " + std::to_string(scale) + " (usable: 0.5 to 8)");
      continue;
    }
    return static_cast<double>(scale);
  }
  return std::nullopt;
}

// ---- one UI instance ------------------------------------------------------------------------

/// Notes that the window was closed, for idle to report.
class CloseWatch : public ui::WindowDelegate {
 public:
  void windowWillClose(ui::Window&) override { closed = true; }
  bool closed = false;
};

class EditorUI {
 public:
  /// A UI for the host, or null (logged) when it cannot be made. UI thread.
  static EditorUI* make(const char* plugin_uri, const char* bundle_path, LV2UI_Write_Function write,
                        LV2UI_Controller controller, LV2UI_Widget* widget,
                        const LV2_Feature* const* features);
  ~EditorUI();
  EditorUI(const EditorUI&) = delete;
  EditorUI& operator=(const EditorUI&) = delete;

  /// A control port's new value from the host: announced to the editor as a parameter
  /// change when it differs from what the editor was last told. UI thread.
  void port_event(std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer);
  /// Runs the editor's due events, handles X events and redraws; 1 once the window was
  /// closed, else 0. UI thread.
  int idle();
  /// The backend's scale changed (another instance's host asked for another): tells the
  /// host the new size. UI thread.
  void scale_changed();

 private:
  EditorUI(LV2UI_Write_Function write, LV2UI_Controller controller, const zelkor_lv2::PluginLayout* layout)
      : proxy_(write, controller, layout) {}
  bool open(const char* bundle_path, const HostFeatures& host);
  void report_size();

  ProxyUnit proxy_;
  ui::X11Backend* backend_ = nullptr;
  std::shared_ptr<ui::View> view_;
  std::shared_ptr<ui::Window> window_;
  std::shared_ptr<CloseWatch> watch_ = std::make_shared<CloseWatch>();
  const LV2UI_Resize* resize_ = nullptr;
  unsigned long xwindow_ = 0;
  zelkor_lv2::PixelSize reported_;
};

/// Applies the host's scale factor to the backend, and lets the UIs already open follow
/// when it changed. The one place where a host's scale reaches the view layer.
void apply_host_scale(ui::X11Backend& backend, std::optional<double> scale) {
  if (!scale || *scale == backend.scaleFactor()) return;
  backend.setScaleFactor(*scale);
  for (EditorUI* open : process().open) open->scale_changed();
}

EditorUI* EditorUI::make(const char* plugin_uri, const char* bundle_path,
                         LV2UI_Write_Function write, LV2UI_Controller controller,
                         LV2UI_Widget* widget, const LV2_Feature* const* features) {
  if (widget != nullptr) *widget = nullptr;
  if (plugin_uri == nullptr || (std::strcmp(plugin_uri, zelkor_lv2::kMonoURI) != 0 &&
                                std::strcmp(plugin_uri, zelkor_lv2::kStereoURI) != 0)) {
    log(std::string("not a UI for ") + (plugin_uri != nullptr ? plugin_uri : "(no plug-in)"));
    return nullptr;
  }
  if (widget == nullptr) return nullptr;
  const HostFeatures host = read_features(features);
  if (host.parent == 0) {
    log("the host gave no parent window (ui:parent) to embed the editor in");
    return nullptr;
  }
  const zelkor_lv2::PluginLayout* layout =
      std::strcmp(plugin_uri, zelkor_lv2::kMonoURI) == 0 ? &zelkor_lv2::kMono : &zelkor_lv2::kStereo;
  std::unique_ptr<EditorUI> made(new EditorUI(write, controller, layout));
  if (!made->open(bundle_path, host)) return nullptr;
  *widget = reinterpret_cast<LV2UI_Widget>(static_cast<std::uintptr_t>(made->xwindow_));
  process().open.push_back(made.get());
  return made.release();
}

bool EditorUI::open(const char* bundle_path, const HostFeatures& host) {
  backend_ = x11_backend();
  if (backend_ == nullptr) return false;
  apply_host_scale(*backend_, host_scale_factor(host));

  const ui::ClassDescription* factory_class = editor_factory_class(bundle_path);
  if (factory_class == nullptr || !factory_class->create) return false;
  // The factory is only needed to make the view; the view does not keep it.
  const auto factory = std::dynamic_pointer_cast<AUCocoaUIBase>(factory_class->create(gfx::Rect()));
  if (!factory) {
    log(std::string(zelkor_lv2::kEditorFactoryClass) + " is not an editor factory");
    return false;
  }
  view_ = factory->uiViewForAudioUnit(proxy_.unit(), gfx::Size{});
  if (!view_) return false;  // the factory has said why
  process().editor_views.push_back(view_);

  const gfx::Size size = view_->frame().size;
  window_ =
      std::make_shared<ui::Window>(gfx::Rect(0, 0, size.width, size.height),
                                   ui::borderlessWindowMask, ui::BackingStoreType::buffered, false);
  window_->setDelegate(watch_);
  window_->setContentView(view_);
  backend_->embedWindow(*window_, host.parent);
  window_->orderFront();
  xwindow_ = backend_->xWindowOf(*window_);
  if (xwindow_ == 0) {
    log("the editor's window could not be made in the host's parent window");
    return false;
  }
  resize_ = host.resize;
  report_size();
  return true;
}

EditorUI::~EditorUI() {
  auto& open = process().open;
  open.erase(std::remove(open.begin(), open.end(), this), open.end());
  if (window_) {
    window_->setDelegate(nullptr);
    window_->setContentView(nullptr);
  }
  // The view goes first: its destructor disposes of its event listener, which must not
  // outlive the proxy it listens to.
  view_.reset();
  window_.reset();
  if (ui::X11Backend::current() == backend_ && backend_ != nullptr) {
    // The host may destroy its parent window as soon as this returns.
    zelkor_lv2::flush_requests(backend_->display());
  }
}

void EditorUI::port_event(std::uint32_t port, std::uint32_t size, std::uint32_t format,
                          const void* buffer) {
  if (format != 0 || size != sizeof(float) || buffer == nullptr) return;
  float value = 0.0f;
  std::memcpy(&value, buffer, sizeof(value));
  if (!proxy_.take_host_value(port, value)) return;
  AudioUnitEvent event;
  event.mEventType = kAudioUnitEvent_ParameterValueChange;
  event.mArgument.mParameter = {proxy_.unit(), proxy_.parameter_of_port(port), kAudioUnitScope_Global, 0};
  // From no listener: the editor's own listener must hear it. The editor only shows the
  // value; it sends nothing back.
  AUEventListenerNotify(nullptr, nullptr, &event);
}

int EditorUI::idle() {
  // Events first, so values delivered now are drawn in this pass.
  RunLoop::current()->run_due();
  if (ui::X11Backend* backend = ui::X11Backend::current()) backend->processPendingEvents();
  return watch_->closed ? 1 : 0;
}

void EditorUI::scale_changed() { report_size(); }

void EditorUI::report_size() {
  Display* display = backend_->display();
  const zelkor_lv2::PixelSize size = zelkor_lv2::window_pixel_size(display, xwindow_);
  if (size.width <= 0 || size.height <= 0) return;
  zelkor_lv2::publish_fixed_size(display, xwindow_, size);
  if (size.width == reported_.width && size.height == reported_.height) return;
  reported_ = size;
  if (resize_ != nullptr) resize_->ui_resize(resize_->handle, size.width, size.height);
}

// ---- the descriptor -------------------------------------------------------------------------

/// Makes the editor in the host's parent window; null when it cannot. Host's UI thread.
LV2UI_Handle instantiate(const LV2UI_Descriptor* /*descriptor*/, const char* plugin_uri,
                         const char* bundle_path, LV2UI_Write_Function write_function,
                         LV2UI_Controller controller, LV2UI_Widget* widget,
                         const LV2_Feature* const* features) {
  try {
    return EditorUI::make(plugin_uri, bundle_path, write_function, controller, widget, features);
  } catch (const std::exception& e) {
    log(std::string("the editor could not be opened: ") + e.what());
  } catch (...) {
    log("the editor could not be opened");
  }
  if (widget != nullptr) *widget = nullptr;
  return nullptr;
}

/// Closes the editor: its view, listener, window and proxy go. Host's UI thread.
void cleanup(LV2UI_Handle handle) { delete static_cast<EditorUI*>(handle); }

/// A port's value from the host. Host's UI thread.
void port_event(LV2UI_Handle handle, std::uint32_t port, std::uint32_t size, std::uint32_t format,
                const void* buffer) {
  if (handle == nullptr) return;
  try {
    static_cast<EditorUI*>(handle)->port_event(port, size, format, buffer);
  } catch (...) {
    log("a port event could not be shown");
  }
}

/// ui:idleInterface. Host's UI thread, regularly while the UI is open.
int idle(LV2UI_Handle handle) {
  if (handle == nullptr) return 1;
  try {
    return static_cast<EditorUI*>(handle)->idle();
  } catch (const std::exception& e) {
    log(std::string("the editor failed: ") + e.what());
  } catch (...) {
    log("the editor failed");
  }
  return 0;
}

/// The diagnostics' answers. Host's UI thread.
std::uint32_t open_instances() { return static_cast<std::uint32_t>(process().open.size()); }

std::uint32_t live_editor_views() {
  auto& views = process().editor_views;
  views.erase(std::remove_if(views.begin(), views.end(),
                             [](const std::weak_ptr<ui::View>& v) { return v.expired(); }),
              views.end());
  return static_cast<std::uint32_t>(views.size());
}

const LV2UI_Idle_Interface kIdleInterface = {idle};
const zelkor_lv2::UIDiagnostics kDiagnostics = {open_instances, live_editor_views};

/// The idle interface and the diagnostics. Any thread.
const void* extension_data(const char* uri) {
  if (uri == nullptr) return nullptr;
  if (std::strcmp(uri, LV2_UI__idleInterface) == 0) return &kIdleInterface;
  if (std::strcmp(uri, zelkor_lv2::kUIDiagnosticsURI) == 0) return &kDiagnostics;
  return nullptr;
}

const LV2UI_Descriptor kDescriptor = {zelkor_lv2::kUIURI, instantiate, cleanup, port_event,
                                      extension_data};

}  // namespace

/// The module's one export. Any thread the host loads UIs on.
LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(std::uint32_t index) {
  return index == 0 ? &kDescriptor : nullptr;
}
