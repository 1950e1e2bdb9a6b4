#include "platform/ui/Object.h"

#include <utility>
#include <vector>

namespace ui {

namespace {

std::vector<std::shared_ptr<Object>>& deferredReleases() {
  // Never destroyed: an object still waiting at exit may hand over others from its
  // destructor, which must not find the list itself being torn down.
  static auto* objects = new std::vector<std::shared_ptr<Object>>();
  return *objects;
}

}  // namespace

void releaseAtEndOfEvent(std::shared_ptr<Object> object) {
  if (object) deferredReleases().push_back(std::move(object));
}

void drainDeferredReleases() {
  // A destructor may hand over further objects; keep going until nothing is left, and never
  // destroy anything while it is still in the list being walked.
  auto& pending = deferredReleases();
  while (!pending.empty()) {
    std::vector<std::shared_ptr<Object>> batch;
    batch.swap(pending);
    batch.clear();
  }
}

}  // namespace ui
