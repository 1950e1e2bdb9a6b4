/*
 * Plays the host for the unit and its editor. HostedUnit loads the module from the bundle, opens
 * and initialises the unit and sends it values; EditorFactory asks that unit where its editor
 * lives, loads it and makes the view that EditorWindow puts in a window. The functions at the end
 * pump X events and the run loop, which the editor depends on to draw and to follow the unit.
 * Failures to open something are thrown as HostError, while running out of time is reported as
 * false. The unit must outlive the factory and the view, and the backend must be installed before
 * an EditorWindow is made.
 */
#include "editor_host.h"

#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <ostream>
#include <system_error>
#include <utility>

#include "command.h"
#include "host_sync.h"
#include "parameter_table.h"
#include "platform/audio_unit/AUEventServices.h"
#include "platform/audio_unit/RunLoop.h"
#include "platform/core_foundation/CFBundle.h"
#include "platform/ui/AUCocoaUIBase.h"
#include "platform/ui/Backend.h"
#include "platform/ui/Headless.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/x11/X11Backend.h"
#include "render_error.h"
#include "sync_settings.h"
#include "tempo/sync_parameters.h"
#include "unit_host.h"

// Last: Xlib's macros (None, Status, Bool ...) would clash with the names above.
#include <X11/Xlib.h>

namespace zelkor_editor {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kUnitModuleName = "Zelkor.so";
constexpr const char* kUnitEntryName = "ZelkorEntry";

std::string in_quotes(const std::string& text) { return "\"" + text + "\""; }

std::string status_text(OSStatus status) { return "result code " + std::to_string(status); }

// The cast is needed because fractional seconds do not convert implicitly to the clock's whole
// ticks.
Clock::time_point deadline_after(double seconds) {
  return Clock::now() +
         std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

/// Waits for the X connection to have something to read, at most `milliseconds`.
void wait_for_connection(const ui::X11Backend& backend, int milliseconds) {
  // The result of poll() is not needed: after data, a timeout or a signal alike, the callers go
  // round their loop and look again.
  pollfd fd{backend.connectionNumber(), POLLIN, 0};
  ::poll(&fd, 1, milliseconds);
}

/// Every global parameter as the unit describes it: the table zelkor-render reads settings
/// with. A refused question is a host error here.
std::vector<zelkor_render::ParameterDescription> describe_parameters(AudioUnit unit) {
  try {
    return zelkor_render::describe_parameters(unit);
  } catch (const std::exception& e) {
    throw HostError(e.what());
  }
}

// IsViewable means the window and all its ancestors are mapped. An id of 0 stands for no X window
// and is never passed to the server.
bool is_viewable(Display* display, unsigned long xwindow) {
  XWindowAttributes attributes{};
  return xwindow != 0 && XGetWindowAttributes(display, xwindow, &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

}  // namespace

// ---- the bundle ---------------------------------------------------------------------------------

fs::path default_bundle_dir() {
  // The error_code overloads return an empty path instead of throwing. If the program cannot
  // locate itself, the bundle of the build tree is used.
  std::error_code ec;
  const fs::path executable = fs::canonical("/proc/self/exe", ec);
  if (executable.empty()) return ZELKOR_EDITOR_BUILD_BUNDLE;
  // A program in the build tree opens the bundle built beside it, an installed one its own.
  const fs::path build_tree = fs::weakly_canonical(ZELKOR_EDITOR_BUILD_TREE, ec);
  // Compares whole path components, so a build tree /src/build contains /src/build/tools/x but not
  // /src/build2/x, which a plain string prefix would accept.
  const bool in_build_tree =
      !build_tree.empty() &&
      std::mismatch(build_tree.begin(), build_tree.end(), executable.begin(), executable.end())
              .first == build_tree.end();
  if (in_build_tree) return ZELKOR_EDITOR_BUILD_BUNDLE;
  // Normalising is purely textual: /usr/bin joined with ../lib/x becomes /usr/lib/x. Whether the
  // folder exists is checked by HostedUnit.
  return (executable.parent_path() / ZELKOR_EDITOR_INSTALLED_BUNDLE).lexically_normal();
}

// ---- the unit -----------------------------------------------------------------------------------

HostedUnit::HostedUnit(const fs::path& bundle_dir) {
  // A throwing constructor does not run the destructor, so from the moment the unit exists every
  // failure below has to dispose of it by hand. The module handle is a member and closes itself.
  std::error_code ec;
  if (!fs::is_directory(bundle_dir, ec)) {
    throw HostError("no LV2 bundle at " + bundle_dir.string() +
                    " (--bundle names the zelkor.lv2 folder)");
  }
  module = fs::absolute(bundle_dir, ec) / kUnitModuleName;
  if (!fs::exists(module, ec)) {
    throw HostError("the bundle " + bundle_dir.string() + " has no unit module " + kUnitModuleName);
  }
  // Local: the unit's symbols are found through this handle only.
  handle.reset(dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL));
  if (handle == nullptr) {
    // dlerror() clears its message when read and may return null, so it is called once and the
    // result kept.
    const char* why = dlerror();
    throw HostError("cannot open the unit module " + module.string() + ": " +
                    (why != nullptr ? why : "unknown error"));
  }
  auto* entry = reinterpret_cast<ComponentEntryPoint>(dlsym(handle.get(), kUnitEntryName));
  if (entry == nullptr) {
    throw HostError("the unit module " + module.string() + " exports no " + kUnitEntryName);
  }

  if (const OSStatus status = AudioComponentInstanceNew(entry, &unit); status != noErr) {
    unit = nullptr;
    throw HostError("the unit refused to open (" + status_text(status) + ")");
  }
  AudioStreamBasicDescription stream;
  stream.mSampleRate = 48000.0;
  stream.mChannelsPerFrame = 2;
  stream.mNonInterleaved = true;
  // Both directions get the same format, and this happens before AudioUnitInitialize() because an
  // Audio Unit's stream format is settled while it is uninitialised.
  for (const AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output}) {
    const OSStatus status = AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, scope, 0,
                                                 &stream, sizeof(stream));
    if (status != noErr) {
      AudioComponentInstanceDispose(unit);
      unit = nullptr;
      throw HostError("the unit refused stereo 48 kHz streams (" + status_text(status) + ")");
    }
  }
  if (const OSStatus status = AudioUnitInitialize(unit); status != noErr) {
    AudioComponentInstanceDispose(unit);
    unit = nullptr;
    throw HostError("the unit failed to initialise (" + status_text(status) + ")");
  }
  // Created last, on an initialised unit, and without a tempo until set_tempo() supplies one.
  sync = std::make_unique<HostSync>(unit, std::nullopt);
}

void HostedUnit::ModuleClose::operator()(void* module_handle) const noexcept {
  dlclose(module_handle);
}

// Undoes the constructor in reverse. The module is unloaded only after this body, when the members
// are destroyed, because the calls here still run code inside it.
HostedUnit::~HostedUnit() {
  if (unit == nullptr) return;
  sync.reset();  // the unit's own entry again, before it closes
  AudioUnitUninitialize(unit);
  AudioComponentInstanceDispose(unit);
}

// Works in two passes: the whole list is read first and sent afterwards, so one bad setting throws
// before the unit has been changed at all.
void HostedUnit::apply_settings(const std::vector<std::string>& settings) {
  if (settings.empty()) return;
  const zelkor_render::ParameterTable table(describe_parameters(unit));
  zelkor_render::ParameterValues values(table.size());
  // Starts from the unit's current values; apply_setting() then overwrites the ones that are
  // named.
  for (std::size_t i = 0; i < table.size(); ++i) values[i] = parameter(table[i].id);

  // Indices in command-line order. A parameter named twice is listed twice, but values holds only
  // its last setting: "Rate One=3" then "Rate One=5" sends 5 both times.
  std::vector<std::size_t> changed;
  std::vector<std::pair<std::size_t, zelkor_tempo::NoteValue>> synced;
  for (const std::string& setting : settings) {
    try {
      if (setting.find('=') != std::string::npos) {
        const auto [name, value] = zelkor_render::split_setting(setting);
        // Sync names are looked up before the parameter table and kept aside with their note
        // value. Text without "=" skips this and is left to apply_setting().
        if (const auto channel = zelkor_render::sync_channel_named(name)) {
          synced.emplace_back(*channel, zelkor_render::parse_note_value(name, value));
          continue;
        }
      }
      zelkor_render::apply_setting(table, setting, values);
    } catch (const zelkor_render::RenderError& e) {
      throw HostError(e.what(), zelkor_render::kExitUsageError);
    }
    // apply_setting has read the name already: this cannot fail.
    changed.push_back(table.resolve(zelkor_render::split_setting(setting).first));
  }
  for (const std::size_t index : changed) automate(table[index].id, values[index]);
  // After the parameters, so that a synced Rate wins over a Rate set on the same line.
  for (const auto& [channel, note] : synced) {
    // Each channel has its own id, counted up from kSyncParameter by the channel's index. If a
    // channel is given twice, the later note is sent last and stays.
    automate(zelkor_tempo::kSyncParameter + static_cast<AudioUnitParameterID>(channel),
             zelkor_tempo::number_of(note));
  }
}

void HostedUnit::set_tempo(std::optional<double> bpm) { sync->set_tempo(bpm); }

void HostedUnit::print_parameters(std::ostream& out) const {
  zelkor_render::print_parameter_list(zelkor_render::ParameterTable(describe_parameters(unit)),
                                      out);
}

float HostedUnit::parameter(AudioUnitParameterID id) const {
  AudioUnitParameterValue value = 0.0f;
  AudioUnitGetParameter(unit, id, kAudioUnitScope_Global, 0, &value);
  return value;
}

// Goes through AUParameterSet() because that also tells parameter listeners about the change, as a
// host's automation does. The two nulls mean that no listener is the sender, so none is left out.
void HostedUnit::automate(AudioUnitParameterID id, float value) {
  AudioUnitParameter p;
  p.mAudioUnit = unit;
  p.mParameterID = id;
  p.mScope = kAudioUnitScope_Global;
  p.mElement = 0;
  AUParameterSet(nullptr, nullptr, &p, value, 0);
}

// ---- the editor ---------------------------------------------------------------------------------

EditorFactory::EditorFactory(AudioUnit audio_unit) : unit(audio_unit) {
  // The view information starts zeroed, so the null checks below hold even if the unit fills in
  // only part of it.
  AudioUnitCocoaViewInfo info{};
  std::uint32_t size = sizeof(info);
  const OSStatus status = AudioUnitGetProperty(unit, kAudioUnitProperty_CocoaUI,
                                               kAudioUnitScope_Global, 0, &info, &size);
  // A missing editor bundle gets its own message; other failures report the result code.
  if (status == fnfErr) {
    throw HostError(
        "the unit describes no editor: there is no editor bundle QLZelkorViewFactory.bundle "
        "beside its module");
  }
  if (status != noErr || info.mCocoaAUViewBundleLocation == nullptr) {
    throw HostError("the unit describes no editor (" + status_text(status) + ")");
  }
  location = info.mCocoaAUViewBundleLocation;
  // The property hands its caller a reference to release, and the location has been copied by
  // then.
  CFRelease(info.mCocoaAUViewBundleLocation);
  factory_class = info.mCocoaAUViewClass[0] != nullptr ? info.mCocoaAUViewClass[0] : "";

  // An editor bundle "Name.bundle" holds the module "Name.so".
  module = location / (location.stem().string() + ".so");
  std::error_code ec;
  if (!fs::exists(module, ec)) {
    throw HostError("the editor bundle " + location.string() + " has no editor module " +
                    module.filename().string());
  }
  // Opening the module registers its classes with the view layer; it never unloads.
  if (dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL) == nullptr) {
    const char* why = dlerror();
    throw HostError("cannot open the editor module " + module.string() + ": " +
                    (why != nullptr ? why : "unknown error"));
  }
  // The lookup works only after dlopen(), since loading the module is what registers the class.
  const ui::ClassDescription* description = ui::ClassRegistry::find(factory_class);
  if (description == nullptr || !description->create) {
    throw HostError("the editor module " + module.string() + " provides no class " +
                    in_quotes(factory_class));
  }
  // factory_object owns the instance, and factory is a second view of the same object through its
  // editor-factory interface, valid only as long as the owner.
  factory_object = description->create(gfx::Rect{});
  factory = dynamic_cast<AUCocoaUIBase*>(factory_object.get());
  if (factory == nullptr) {
    throw HostError("the class " + in_quotes(factory_class) + " of " + module.string() +
                    " is not an editor factory");
  }
}

EditorFactory::~EditorFactory() = default;

std::shared_ptr<ui::View> EditorFactory::make_view() {
  // No preferred size is asked for. EditorWindow takes its size from the frame the view comes back
  // with.
  std::shared_ptr<ui::View> view = factory->uiViewForAudioUnit(unit, gfx::Size{});
  if (!view) {
    throw HostError("the editor factory " + in_quotes(factory_class) +
                    " made no view: its interface file, or a class the file names, could not be loaded");
  }
  return view;
}

// ---- the window ---------------------------------------------------------------------------------

struct EditorWindow::CloseWatch : ui::WindowDelegate {
  // Runs when the window closes, whether the user or the EditorWindow destructor closes it.
  // run_until_closed() polls the flag through closed().
  void windowWillClose(ui::Window&) override { closed = true; }
  bool closed = false;
};

EditorWindow::EditorWindow(std::shared_ptr<ui::View> view)
    : watch(std::make_shared<CloseWatch>()), content(std::move(view)) {
  const gfx::Size size = content->frame().size;
  // Centred on the screen; one larger than the screen shows its top-left corner.
  const gfx::Rect screen = ui::backend().mainScreenFrame();
  // On a screen 1920 wide starting at 0, a view 800 wide gets x = 960 - 400 = 560. The max() keeps
  // a wider view's left edge on the screen.
  const double x = std::floor(std::max(screen.x(), screen.midX() - size.width / 2.0));
  // Here y grows upwards and names the bottom edge. On a screen 1080 high, a height of 500 gives
  // 1080 - 500 - 290 = 290, while 1200 gives -120, which leaves the top edge at 1080 and lets the
  // bottom run off.
  const double y = std::floor(screen.maxY() - size.height -
                              std::max(0.0, (screen.height() - size.height) / 2.0));
  editor_window = std::make_shared<ui::Window>(
      gfx::Rect(x, y, size.width, size.height),
      ui::titledWindowMask | ui::closableWindowMask | ui::miniaturizableWindowMask,
      ui::BackingStoreType::buffered, false);
  editor_window->setTitle("Zelkor");
  editor_window->setDelegate(watch);
  editor_window->setContentView(content);
}

EditorWindow::~EditorWindow() {
  // A window the user has already closed must not be closed a second time.
  if (!watch->closed) editor_window->close();
  // The view is detached first, then the window goes, then this object's hold on the view, so the
  // window never refers to a view that is gone.
  editor_window->setContentView(nullptr);
  editor_window.reset();
  content.reset();
}

bool EditorWindow::closed() const noexcept { return watch->closed; }

// ---- pumping ------------------------------------------------------------------------------------

bool settle(ui::X11Backend& backend, double timeout_seconds) {
  const Clock::time_point deadline = deadline_after(timeout_seconds);
  RunLoop& loop = *RunLoop::current();
  // Quiet means: the server has answered everything asked, no event was left to handle, no
  // window wanted drawing and nothing is queued on the run loop, not even for later. Twice in
  // a row, so that a redraw's own requests are answered too.
  int quiet_passes = 0;
  while (quiet_passes < 2) {
    // Sends all buffered requests and waits until the server has handled them, so the events they
    // cause are in the queue for the next call. False keeps queued events instead of discarding
    // them.
    XSync(backend.display(), False);
    const bool busy = backend.processPendingEvents();
    loop.run_due();
    // One busy pass starts the count again: busy, quiet, busy, quiet, quiet counts 0, 1, 0, 1, 2
    // and ends there.
    quiet_passes = busy || !loop.idle() ? 0 : quiet_passes + 1;
    if (quiet_passes == 0) {
      // The deadline is looked at only after a busy pass, so even a timeout of 0 succeeds if the
      // first two passes are quiet.
      if (Clock::now() > deadline) return false;
      // Sleeps up to 5 ms instead of spinning, which also gives work scheduled for later time to
      // fall due.
      wait_for_connection(backend, 5);
    }
  }
  return true;
}

bool show_and_settle(ui::X11Backend& backend, ui::Window& window, double timeout_seconds) {
  // One deadline covers both stages, the wait for the window to appear and the settling after it.
  const Clock::time_point deadline = deadline_after(timeout_seconds);
  window.makeKeyAndOrderFront();
  const unsigned long xwindow = backend.xWindowOf(window);
  // Mapping is asynchronous, and a window manager may delay it. Settling earlier could find
  // everything quiet before the first drawing was even requested.
  while (!is_viewable(backend.display(), xwindow)) {
    backend.processPendingEvents();
    RunLoop::current()->run_due();
    if (Clock::now() > deadline) return false;
    wait_for_connection(backend, 10);
  }
  // Passes on what is left: if 3 of 10 seconds went on mapping, settle() gets 7. The clamp keeps
  // an overrun from becoming a negative timeout.
  const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
  return settle(backend, std::max(left, 0.0));
}

void run_until_closed(ui::X11Backend& backend, const EditorWindow& window) {
  // The first callback ends the loop once the close watch has fired. The second gives the run loop
  // its turns, without which the editor's queued work would wait.
  backend.runUntil([&window] { return window.closed(); }, [] { RunLoop::current()->run_due(); },
                   0.01);
}

gfx::Image snapshot(ui::X11Backend& backend, ui::Window& window) {
  // Draws the window again at the backend's scale, so the picture has the pixel density chosen
  // with --scale.
  return ui::renderWindow(window, backend.scaleFactor());
}

}  // namespace zelkor_editor
