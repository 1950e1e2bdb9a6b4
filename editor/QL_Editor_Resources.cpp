/*
 * Locates the resource folder from the path of the module that contains directory() itself, unless
 * an override is set, and builds interface file paths on it. Setting an empty override brings the
 * module lookup back.
 */
#include "editor/QL_Editor_Resources.h"

#include <dlfcn.h>

namespace ql_editor_resources {
namespace {
std::string& override_directory() {
  static std::string dir;
  return dir;
}
}  // namespace

std::string directory() {
  if (!override_directory().empty()) return override_directory();
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&directory), &info) == 0 || !info.dli_fname) return ".";
  std::string path = info.dli_fname;
  const auto slash = path.rfind('/');
  // For example, /b/ed.so gives /b; a bare file name gives the current folder.
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

void set_directory(std::string dir) { override_directory() = std::move(dir); }

std::string interface_file(const char* name) { return directory() + "/" + name + ".xml"; }

}  // namespace ql_editor_resources
