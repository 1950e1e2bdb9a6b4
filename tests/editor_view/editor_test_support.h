// A unit and its editor in one process, as a host has them: the unit opened through its
// entry and initialised, the editor made by its factory and put in a window of the headless
// backend, events delivered by pumping this thread's run loop.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

#include "editor/QLZelkorView.h"
#include "editor/QLZelkorViewFactory.h"
#include "editor/QL_Editor_Resources.h"
#include "graph/QL_FM_Oscillator_Response_View.h"
#include "graph/QL_Graph_Classes.h"
#include "platform/audio_unit/AUComponent.h"
#include "platform/audio_unit/AUEventServices.h"
#include "platform/audio_unit/RunLoop.h"
#include "platform/ui/Headless.h"
#include "platform/ui/Window.h"
#include "unit/Zelkor.h"

namespace editor_test {

/// A fresh preferences folder per test program, chosen before anything reads preferences.
inline const std::string& config_home() {
  static const std::string dir = [] {
    // mkdtemp: a folder no other test process, of this run or another, can be using.
    std::string d = (std::filesystem::temp_directory_path() / "zelkor-editor-test-XXXXXX").string();
    if (::mkdtemp(d.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    ::setenv("XDG_CONFIG_HOME", d.c_str(), 1);
    // Removed when the program ends (a copy: the function's own string may be gone by then).
    static const std::string* const removed_at_exit = new std::string(d);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(*removed_at_exit, ec);
    });
    return d;
  }();
  return dir;
}

inline std::string preferences_file() { return config_home() + "/zelkor/preferences.json"; }

/// Runs this thread's run loop until nothing is queued: every parameter event posted so far
/// has been delivered then. `seconds` only guards against a loop that never empties.
inline void pump(double seconds = 300.0) {
  RunLoop::current()->run_until_idle(
      std::chrono::duration_cast<RunLoop::Clock::duration>(std::chrono::duration<double>(seconds)));
}

class Unit {
 public:
  Unit() {
    EXPECT_EQ(AudioComponentInstanceNew(&ZelkorEntry, &au), noErr);
    EXPECT_EQ(AudioUnitInitialize(au), noErr);
    pump();
  }
  ~Unit() { AudioComponentInstanceDispose(au); }
  float get(AudioUnitParameterID id) const {
    AudioUnitParameterValue v = 0;
    AudioUnitGetParameter(au, id, kAudioUnitScope_Global, 0, &v);
    return v;
  }
  /// A change made elsewhere (automation, another editor): stored and announced.
  void automate(AudioUnitParameterID id, float value) {
    AudioUnitParameter p;
    p.mAudioUnit = au;
    p.mParameterID = id;
    p.mScope = kAudioUnitScope_Global;
    p.mElement = 0;
    AUParameterSet(nullptr, nullptr, &p, value, 0);
  }
  /// A value written into the store without any event.
  void store(AudioUnitParameterID id, float value) {
    AudioUnitSetParameter(au, id, kAudioUnitScope_Global, 0, value, 0);
  }
  AudioUnit au = nullptr;
};

class Editor {
 public:
  explicit Editor(AudioUnit au) {
    config_home();
    ql_editor_resources::set_directory(ZELKOR_EDITOR_RESOURCES);
    // The unit bundle's graph class is linked into this program, not opened from a module.
    ql_register_graph_classes();
    factory = std::make_shared<QLZelkorViewFactory>();
    auto v = factory->uiViewForAudioUnit(au, {0, 0});
    view = std::dynamic_pointer_cast<QLZelkorView>(v);
    if (!view) return;
    const gfx::Rect f = view->frame();
    window = std::make_shared<ui::Window>(gfx::Rect(100, 100, f.width(), f.height()),
                                          ui::titledWindowMask, ui::BackingStoreType::buffered,
                                          false);
    window->setContentView(view);
    window->makeKeyAndOrderFront();
    pump();
  }
  ~Editor() {
    if (window) window->close();
  }

  /// The centre of a view in window coordinates.
  static gfx::Point centre_of(const ui::View& v) {
    const gfx::Rect b = v.bounds();
    return v.convertPointToView({b.midX(), b.midY()}, nullptr);
  }

  /// A graph of the view as the class it is; the editor knows it only by its interface.
  static QL_FM_Oscillator_Response_View& graph(
      const std::shared_ptr<QL_FM_Oscillator_Response_Interface>& g) {
    return dynamic_cast<QL_FM_Oscillator_Response_View&>(*g);
  }

  std::shared_ptr<QLZelkorViewFactory> factory;
  std::shared_ptr<QLZelkorView> view;
  std::shared_ptr<ui::Window> window;
};

}  // namespace editor_test
