/*
 * Keeps the process's current backend in one function-local static, filled with a headless one on
 * first use or when null is installed.
 */
#include "platform/ui/Backend.h"

#include "platform/ui/Headless.h"

namespace ui {

namespace {

std::unique_ptr<Backend>& current() {
  static std::unique_ptr<Backend> backend;
  return backend;
}

}  // namespace

Backend& backend() {
  auto& b = current();
  if (!b) b = std::make_unique<HeadlessBackend>();
  return *b;
}

std::unique_ptr<Backend> setBackend(std::unique_ptr<Backend> next) {
  auto& b = current();
  // Null if backend() was not called and nothing was installed before.
  std::unique_ptr<Backend> previous = std::move(b);
  b = next ? std::move(next) : std::make_unique<HeadlessBackend>();
  return previous;
}

HeadlessBackend* headlessBackend() { return dynamic_cast<HeadlessBackend*>(&backend()); }

}  // namespace ui
