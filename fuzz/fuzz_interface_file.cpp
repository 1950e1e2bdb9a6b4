// Fuzz target: interface files, as the editor loads them (ui::InterfaceFile::loadFromString),
// with every class of the editor, the unit's graph view and the view layer's own classes
// known, on the headless backend.
//
// The input is the file's text. A first line "#owner CLASS" chooses the owner: the
// preferences controller for CLASS QL_Zelkor_Preference_Controller, the editor's factory for
// any other CLASS (given as the owner class whatever it names), none for "#owner" alone;
// that line is left out of the text loaded. Without it the owner is the factory under its
// own class name, as the editor loads QLZelkorView.xml.
//
// Checked on every run: a failure says where ("NAME:LINE: ...") and, unless a connection
// was refused for the class of its destination, leaves the owner as it was. A success
// hands back the objects it made, and once the result and the owner are dropped every one of
// them (by id, top level, subview or content view) is gone: nothing the file connects, and
// nothing the views connect while they wake, may keep the file's objects alive. Leaks on
// either path are LeakSanitizer's to report; a file nested too deep must be refused rather
// than overflow the stack.
//
// Colour preferences that the editor's main view reads while it wakes come from a private
// folder (XDG_CONFIG_HOME) made at start and removed at exit.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fuzz_support.h"
#include "editor/QLZelkorView.h"
#include "editor/QLZelkorViewFactory.h"
#include "editor/QL_Editor_Resources.h"
#include "editor/QL_Zelkor_Preference_Controller.h"
#include "graph/QL_Graph_Classes.h"
#include "platform/ui/Headless.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/Object.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kTarget = "fuzz_interface_file";
constexpr const char* kFileName = "fuzz.xml";
constexpr std::string_view kOwnerLine = "#owner";
constexpr const char* kControllerClass = "QL_Zelkor_Preference_Controller";
constexpr const char* kFactoryClass = "QLZelkorViewFactory";
const std::string kFolderPrefix = "zelkor-fuzz-interface-file-";

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", kTarget, what.c_str());
  std::fflush(stderr);
  std::abort();
}

fs::path& private_folder() {
  static fs::path folder;
  return folder;
}

struct Input {
  bool has_owner = true;
  std::string owner_class = kFactoryClass;
  std::string text;
};

Input split_input(std::string_view data) {
  Input input;
  if (data.substr(0, kOwnerLine.size()) != kOwnerLine) {
    input.text = std::string(data);
    return input;
  }
  const std::size_t end = data.find('\n');
  std::string_view line = data.substr(0, end);
  line.remove_prefix(kOwnerLine.size());
  if (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  input.has_owner = !line.empty();
  input.owner_class = std::string(line);
  input.text = end == std::string_view::npos ? std::string() : std::string(data.substr(end + 1));
  return input;
}

/// Every object a loaded interface still reaches through its views and windows.
void collect(const std::shared_ptr<ui::Object>& object,
             std::vector<std::weak_ptr<ui::Object>>& into) {
  if (!object) fail("a loaded interface holds a null object");
  into.push_back(object);
  if (auto window = std::dynamic_pointer_cast<ui::Window>(object)) {
    if (auto content = window->contentView()) collect(content, into);
  }
  if (auto view = std::dynamic_pointer_cast<ui::View>(object)) {
    for (const auto& sub : view->subviews()) collect(sub, into);
  }
}

/// Whether the owner still looks as it did before a load.
bool owner_untouched(const std::shared_ptr<ui::Object>& owner) {
  if (auto* factory = dynamic_cast<QLZelkorViewFactory*>(owner.get())) {
    return !factory->uiFreshlyLoadedView;
  }
  if (auto* controller = dynamic_cast<QL_Zelkor_Preference_Controller*>(owner.get())) {
    return !controller->isWindowLoaded() && !controller->_info_color_well &&
           !controller->_readout_color_well;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Nothing of the user's own preferences may be read or written.
  const fs::path folder = zelkor_fuzz::make_private_folder(kFolderPrefix);
  if (folder.empty()) fail("cannot make a private folder");
  private_folder() = folder;
  const std::string pattern = folder.string();
  std::atexit([] {
    std::error_code e;
    fs::remove_all(private_folder(), e);
  });
  ::setenv("XDG_CONFIG_HOME", pattern.c_str(), 1);
  // The editor's resources are never read from a file here; an empty folder stands in.
  ql_editor_resources::set_directory(pattern);

  ql_register_editor_classes();
  ql_register_graph_classes();
  if (ui::headlessBackend() == nullptr) fail("the headless backend is not the current one");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Input input = split_input(std::string_view(reinterpret_cast<const char*>(data), size));

  std::shared_ptr<ui::Object> owner;
  if (input.has_owner) {
    if (input.owner_class == kControllerClass) {
      owner = std::make_shared<QL_Zelkor_Preference_Controller>();
    } else {
      owner = std::make_shared<QLZelkorViewFactory>();
    }
  }

  std::string error;
  std::optional<ui::LoadedInterface> loaded =
      ui::InterfaceFile::loadFromString(input.text, kFileName, owner, input.owner_class, &error);

  // ZELKOR_FUZZ_VERBOSE=1: what each input came to, for looking after the corpus.
  static const bool verbose = std::getenv("ZELKOR_FUZZ_VERBOSE") != nullptr;
  if (verbose) {
    std::fprintf(stderr, "%s\n",
                 loaded ? ("loaded " + std::to_string(loaded->objects.size()) + " objects by id").c_str()
                        : error.c_str());
  }

  if (!loaded) {
    if (error.rfind(std::string(kFileName) + ":", 0) != 0) {
      fail("a failure that does not say where: \"" + error + "\"");
    }
    const bool refused_by_class = error.find("(wrong class)") != std::string::npos ||
                                  error.find(" refused ") != std::string::npos;
    if (!refused_by_class && !owner_untouched(owner)) {
      fail("a failed load changed the owner: " + error);
    }
    owner.reset();
    ui::drainDeferredReleases();
    return 0;
  }

  std::vector<std::weak_ptr<ui::Object>> made;
  for (const auto& object : loaded->topLevelObjects) collect(object, made);
  for (const auto& [id, object] : loaded->objects) {
    if (id.empty() || id == "owner") fail("an object under the id \"" + id + "\"");
    collect(object, made);
  }

  loaded.reset();
  owner.reset();
  ui::drainDeferredReleases();
  for (const auto& object : made) {
    if (!object.expired()) {
      fail("an object of the file outlived the interface and its owner (a reference cycle)");
    }
  }
  return 0;
}
