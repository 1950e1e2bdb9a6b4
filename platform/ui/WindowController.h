// A window controller: loads its window from an interface file on first use and shows it.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/Object.h"

namespace ui {

class Window;

class WindowController : public Object {
 public:
  /// A controller for the window of the interface file at `path`, loaded with this
  /// controller as owner under the class name `ownerClass` (its outlets include "window").
  WindowController(std::string path, std::string ownerClass);
  ~WindowController() override;

  /// Loads the window on first use (then windowDidLoad), brings it to the front and makes
  /// it key. A file that cannot be loaded is logged once per attempt; nothing is shown.
  void showWindow(Object& sender);
  /// The window, loading it if needed (null when the file cannot be loaded).
  Window* window();
  bool isWindowLoaded() const { return static_cast<bool>(window_); }
  void setWindow(const std::shared_ptr<Window>& window) { window_ = window; }

  /// Called once, after the window's file has been loaded and its outlets connected.
  virtual void windowDidLoad() {}

 private:
  bool loadWindow();

  std::string path_;
  std::string ownerClass_;
  std::shared_ptr<Window> window_;
};

}  // namespace ui
