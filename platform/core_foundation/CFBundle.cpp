/*
 * Keeps a process-wide table from bundle identifier to the folder its module lies in, and builds
 * resource paths from it. Registering asks the dynamic linker which file holds an address and
 * stores that file's folder; a lookup returns a pointer into the table, which is then passed on to
 * find a resource. A module must therefore register before its identifier can be looked up. One
 * mutex guards the table, and entries are not removed.
 */
#include "platform/core_foundation/CFBundle.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <list>
#include <mutex>
#include <system_error>

namespace {

struct Registry {
  std::mutex mutex;
  std::list<CFBundle> bundles;  // a list keeps references stable
};

// Built at first use, so a module can register from a static initialiser in another source file
// without depending on initialisation order.
Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

void CFBundleRegisterModule(const char* identifier, const void* address_in_module) {
  if (identifier == nullptr || address_in_module == nullptr) return;
  Dl_info info{};
  if (dladdr(address_in_module, &info) == 0 || info.dli_fname == nullptr) return;
  std::error_code ec;
  std::filesystem::path module = std::filesystem::canonical(info.dli_fname, ec);
  if (ec) {
    // The main program reports its name as given on its command line; resolve it here.
    module = std::filesystem::canonical("/proc/self/exe", ec);
    if (ec) return;
  }
  Registry& r = registry();
  const std::lock_guard<std::mutex> lock(r.mutex);
  // The scan and the insertion share one lock, so two threads registering the same identifier
  // cannot both add it.
  for (const CFBundle& b : r.bundles) {
    if (b.identifier == identifier) return;
  }
  r.bundles.push_back(CFBundle{identifier, module.parent_path().string()});
}

CFBundleRef CFBundleGetBundleWithIdentifier(const char* identifier) {
  if (identifier == nullptr) return nullptr;
  Registry& r = registry();
  const std::lock_guard<std::mutex> lock(r.mutex);
  for (const CFBundle& b : r.bundles) {
    // The pointer is used after the lock is released; that works because list nodes do not move
    // when others are added.
    if (b.identifier == identifier) return &b;
  }
  return nullptr;
}

CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, const char* name, const char* type,
                                 const char* subdirectory) {
  if (bundle == nullptr || name == nullptr || *name == '\0') return nullptr;
  std::filesystem::path p = bundle->directory;
  if (subdirectory != nullptr && *subdirectory != '\0') p /= subdirectory;
  std::string file = name;
  if (type != nullptr && *type != '\0') file += std::string(".") + type;
  // A resource name is one path component: nothing may climb out of the bundle.
  if (file.find('/') != std::string::npos || file == "." || file == "..") return nullptr;
  p /= file;
  std::error_code ec;
  if (!std::filesystem::exists(p, ec)) return nullptr;
  const std::string text = p.string();
  // Allocated with malloc because CFRelease frees with free; the extra byte holds the terminating
  // zero.
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

void CFRelease(const void* object) { std::free(const_cast<void*>(object)); }
