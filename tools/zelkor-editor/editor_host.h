// The standalone editor's host side: the unit opened from an LV2 bundle through the entry its
// module exports, its editor opened as a host opens any unit's editor (the editor description,
// the editor bundle's module, the factory class by name), and the editor's window on an X
// display. Everything here runs on the main thread, which also pumps the kit's run loop.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/audio_unit/AUComponent.h"
#include "platform/graphics/Image.h"

class AUCocoaUIBase;

namespace zelkor_editor {
class HostSync;
}

namespace ui {
class Object;
class View;
class Window;
class X11Backend;
}  // namespace ui

namespace zelkor_editor {

/// A failure the user can act on: something is missing or refused (exit code 1), or the
/// command line asked for something impossible (exit code 2).
class HostError : public std::runtime_error {
 public:
  HostError(const std::string& message, int exit_code = 1)
      : std::runtime_error(message), code(exit_code) {}
  int exit_code() const noexcept { return code; }

 private:
  int code;
};

/// The LV2 bundle to open when none is named: the build tree's for a program run from the
/// build tree, else the installed one, <executable's folder>/../lib/lv2/zelkor.lv2.
std::filesystem::path default_bundle_dir();

/// The unit, opened through the ZelkorEntry that the bundle's Zelkor.so exports, with stereo
/// 48 kHz streams and initialised. Closed (uninitialised and disposed) when this goes, and the
/// module closed after it.
class HostedUnit {
 public:
  /// A HostError naming what is missing when the bundle, its module or the entry is not there,
  /// or the unit refuses to open.
  explicit HostedUnit(const std::filesystem::path& bundle_dir);
  ~HostedUnit();
  HostedUnit(const HostedUnit&) = delete;
  HostedUnit& operator=(const HostedUnit&) = delete;

  AudioUnit get() const noexcept { return unit; }
  const std::filesystem::path& module_path() const noexcept { return module; }

  /// Applies "NAME=VALUE" settings as zelkor-render reads them (the sync settings "Sync One"
  /// and "Sync Two" too), each through AUParameterSet so that every listener hears it. All are checked before any is applied; a
  /// bad one is a HostError with exit code 2 whose message names the setting and what the
  /// parameter accepts.
  void apply_settings(const std::vector<std::string>& settings);
  /// Prints the unit's parameters as zelkor-render --list does.
  void print_parameters(std::ostream& out) const;

  /// A parameter's value as the unit stores it.
  float parameter(AudioUnitParameterID id) const;
  /// Stores and announces a change as automation would: every listener hears it.
  void automate(AudioUnitParameterID id, float value);

  /// The song's tempo for the sync settings (beats per minute), or none: then a sync setting
  /// leaves the Rate as it is. Give it before apply_settings.
  void set_tempo(std::optional<double> bpm);

 private:
  struct ModuleClose {
    void operator()(void* handle) const noexcept;
  };
  std::filesystem::path module;
  std::unique_ptr<void, ModuleClose> handle;  // destroyed after the unit is closed
  AudioUnit unit = nullptr;
  std::unique_ptr<HostSync> sync;
};

/// The unit's editor factory: the editor description read from the unit, the module of the
/// editor bundle it names opened, and the factory class it names created through the view
/// layer's class registry.
class EditorFactory {
 public:
  /// A HostError naming what is missing when the unit describes no editor, or the module or
  /// the class is not there.
  explicit EditorFactory(AudioUnit unit);
  ~EditorFactory();
  EditorFactory(const EditorFactory&) = delete;
  EditorFactory& operator=(const EditorFactory&) = delete;

  /// A new editor view for the unit; a HostError when the factory gives none.
  std::shared_ptr<ui::View> make_view();

  const std::filesystem::path& bundle_location() const noexcept { return location; }
  const std::filesystem::path& module_path() const noexcept { return module; }
  const std::string& class_name() const noexcept { return factory_class; }

 private:
  AudioUnit unit;
  std::filesystem::path location;
  std::filesystem::path module;
  std::string factory_class;
  std::shared_ptr<ui::Object> factory_object;
  AUCocoaUIBase* factory = nullptr;
};

/// The editor's window: titled "Zelkor", closable, of the view's size, placed on the main
/// screen. Closing it (the window manager's close button) ends the editor's session.
class EditorWindow {
 public:
  explicit EditorWindow(std::shared_ptr<ui::View> view);
  /// Closes the window if it is still open, then lets go of it and of the view.
  ~EditorWindow();
  EditorWindow(const EditorWindow&) = delete;
  EditorWindow& operator=(const EditorWindow&) = delete;

  ui::Window& window() const noexcept { return *editor_window; }
  const std::shared_ptr<ui::View>& view() const noexcept { return content; }
  /// Whether the window has been closed.
  bool closed() const noexcept;

 private:
  struct CloseWatch;
  std::shared_ptr<CloseWatch> watch;
  std::shared_ptr<ui::View> content;
  std::shared_ptr<ui::Window> editor_window;
};

/// Pumps the X connection and the kit's run loop until nothing more is to be done: every event
/// posted so far has been delivered and every window that needed it has been redrawn. False
/// when that has not happened within `timeout_seconds`.
bool settle(ui::X11Backend& backend, double timeout_seconds = 10.0);

/// Orders the window front as the key window and settles, with the window on the screen:
/// afterwards every widget shows what the unit's parameters say. False on a timeout.
bool show_and_settle(ui::X11Backend& backend, ui::Window& window, double timeout_seconds = 10.0);

/// Handles the window's events, with the kit's run loop pumped about every 10 ms, until the
/// window is closed.
void run_until_closed(ui::X11Backend& backend, const EditorWindow& window);

/// The window's content drawn through the view layer at the backend's scale.
gfx::Image snapshot(ui::X11Backend& backend, ui::Window& window);

}  // namespace zelkor_editor
