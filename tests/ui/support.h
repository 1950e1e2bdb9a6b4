// Views and delegates that record what the view layer tells them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace ui_test {

// Records the calls the view layer makes on views and window delegates, so that tests can compare
// whole sequences. The event overrides of RecordingView go through record(), which stores a copy
// of the event that stays readable after dispatch. Its answers about focus and moving the window
// come from public fields that a test can change between events. RecordingDelegate logs lines such
// as "become:A" from the window's title, which makeWindow sets.
struct Received {
  std::string name;  // "down", "dragged", "up", "scroll", "key", "keyUp", "moved"
  ui::Event event;
};

class RecordingView : public ui::View {
 public:
  explicit RecordingView(const ui::Rect& frame, std::string name = "")
      : View(frame), tag(std::move(name)) {}

  void mouseDown(const ui::Event& e) override { record("down", e); }
  void mouseDragged(const ui::Event& e) override { record("dragged", e); }
  void mouseUp(const ui::Event& e) override { record("up", e); }
  void mouseMoved(const ui::Event& e) override { record("moved", e); }
  void scrollWheel(const ui::Event& e) override { record("scroll", e); }
  void keyDown(const ui::Event& e) override { record("key", e); }
  void keyUp(const ui::Event& e) override { record("keyUp", e); }
  bool acceptsFirstResponder() const override { return acceptsFocus; }
  bool mouseDownCanMoveWindow() const override { return movesWindow; }
  void becomeFirstResponder() override { ++becameFirst; }
  void resignFirstResponder() override { ++resignedFirst; }
  // Null is recorded too, when the view leaves a window. The pointers do not keep a window alive,
  // so they are for comparing only.
  void viewDidMoveToWindow() override { windowsMovedTo.push_back(window()); }

  std::vector<std::string> names() const {
    std::vector<std::string> n;
    for (const auto& r : received) n.push_back(r.name);
    return n;
  }

  std::string tag;
  bool acceptsFocus = false;
  bool movesWindow = false;
  int becameFirst = 0;
  int resignedFirst = 0;
  std::vector<ui::Window*> windowsMovedTo;
  std::vector<Received> received;

 private:
  void record(const char* name, const ui::Event& e) { received.push_back({name, e}); }
};

class RecordingDelegate : public ui::WindowDelegate {
 public:
  void windowDidBecomeKey(ui::Window& w) override { log.push_back("become:" + name(w)); }
  void windowDidResignKey(ui::Window& w) override { log.push_back("resign:" + name(w)); }
  void windowWillClose(ui::Window& w) override { log.push_back("close:" + name(w)); }
  std::vector<std::string> log;

 private:
  static std::string name(ui::Window& w) { return w.title(); }
};

// The title is set after construction, so a peer can hear of it; a test that logs peer calls
// clears its log once its windows are made.
inline std::shared_ptr<ui::Window> makeWindow(const ui::Rect& frame, const std::string& title,
                                              unsigned style = ui::titledWindowMask) {
  auto w = std::make_shared<ui::Window>(frame, style, ui::BackingStoreType::buffered, false);
  w->setTitle(title);
  return w;
}

}  // namespace ui_test
