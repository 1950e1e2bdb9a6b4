/*
 * Loads a controller's window from its interface file when it is first needed, keeps it for later
 * calls, and closes it when the controller is destroyed.
 */
#include "platform/ui/WindowController.h"

#include "platform/log/SystemLog.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/Window.h"

namespace ui {

WindowController::WindowController(std::string path, std::string ownerClass)
    : path_(std::move(path)), ownerClass_(std::move(ownerClass)) {}

WindowController::~WindowController() {
  if (window_) window_->close();
}

bool WindowController::loadWindow() {
  if (window_) return true;
  std::string error;
  auto loaded = InterfaceFile::load(path_, shared_from_this(), ownerClass_, &error);
  // Loading can succeed without any outlet having set window_, so both are checked; after either
  // failure the next call tries again.
  if (!loaded || !window_) {
    zelkor::systemLog(loaded ? path_ + ": the file does not connect the controller's window"
                             : error);
    window_.reset();
    return false;
  }
  windowDidLoad();
  return true;
}

Window* WindowController::window() {
  loadWindow();
  return window_.get();
}

void WindowController::showWindow(Object& /*sender*/) {
  if (!loadWindow()) return;
  window_->makeKeyAndOrderFront();
}

}  // namespace ui
