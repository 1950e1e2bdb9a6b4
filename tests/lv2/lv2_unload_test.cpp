// The audio module as a host that has no interface library sees it: lilv loads it from the
// bundle, runs both plug-ins, and unloads it again once the last instance is freed; opened
// again, it works as before. Nothing of the bundle stays mapped: no registry or run loop of the
// host services keeps a pointer into the module once its instances have disposed of their
// listeners. This program links nothing of the project, so whatever the module brings into
// the process is its own doing.
#include <dlfcn.h>
#include <lilv/lilv.h>
#include <link.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "lv2/zelkor_lv2_ports.h"

namespace {

using zelkor_lv2::PluginLayout;

const std::string kAudioModule = std::string(ZELKOR_LV2_BUNDLE_DIR) + "/Zelkor.so";
/// The host services' library beside it, which the audio module alone brings in here.
const std::string kHostServices = std::string(ZELKOR_LV2_BUNDLE_DIR) + "/libzelkor_au_services.so";

/// Whether the dynamic loader has the file mapped in this process (it is not opened if not).
bool is_loaded(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

/// The file names of every object mapped in this process.
std::vector<std::string> loaded_objects() {
  std::vector<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* out) {
        const std::string name = info->dlpi_name != nullptr ? info->dlpi_name : "";
        static_cast<std::vector<std::string>*>(out)->push_back(name);
        return 0;
      },
      &names);
  return names;
}

/// The mapped objects that belong to an interface library: the view layer or the drawing
/// stack under it.
std::vector<std::string> interface_libraries() {
  static constexpr const char* kPrefixes[] = {
      "libzelkor_ui", "libX11",      "libXext",  "libxcb",     "libcairo", "libpango",
      "libglib",      "libgobject",  "libfontconfig", "libfreetype", "libharfbuzz",
      "libpugixml"};
  std::vector<std::string> found;
  for (const std::string& path : loaded_objects()) {
    const std::string file = path.substr(path.rfind('/') + 1);
    for (const char* prefix : kPrefixes) {
      if (file.rfind(prefix, 0) == 0) found.push_back(file);
    }
  }
  return found;
}

/// A lilv world that sees the build tree's bundle, as a host does.
class World {
 public:
  World() {
    ::setenv("LV2_PATH", ZELKOR_LV2_TEST_PATH, 1);
    world = lilv_world_new();
    lilv_world_load_all(world);
  }
  ~World() { lilv_world_free(world); }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  const LilvPlugin* plugin(const PluginLayout& layout) const {
    LilvNode* uri = lilv_new_uri(world, layout.uri);
    const LilvPlugin* found = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    lilv_node_free(uri);
    return found;
  }

 private:
  LilvWorld* world = nullptr;
};

/// One running instance with its controls at their defaults and an impulse at its inputs.
class Instance {
 public:
  Instance(const World& world, const PluginLayout& plugin_layout) : layout(plugin_layout) {
    const LilvPlugin* plugin = world.plugin(plugin_layout);
    if (plugin == nullptr) return;
    instance = lilv_plugin_instantiate(plugin, 48000.0, nullptr);
    if (instance == nullptr) return;
    for (std::uint32_t port = 0; port < zelkor_lv2::kControlPortCount; ++port) {
      controls[port] = kZelkorParameters[port].default_value;
      lilv_instance_connect_port(instance, port, &controls[port]);
    }
    controls[zelkor_lv2::kEnabledPort] = 1.0f;
    lilv_instance_connect_port(instance, zelkor_lv2::kEnabledPort,
                               &controls[zelkor_lv2::kEnabledPort]);
    for (std::uint32_t c = 0; c < layout.channels; ++c) {
      inputs[c].assign(kFrames, 0.0f);
      inputs[c][0] = 0.5f;
      outputs[c].assign(kFrames, 0.0f);
      lilv_instance_connect_port(instance, layout.input_port(c), inputs[c].data());
      lilv_instance_connect_port(instance, layout.output_port(c), outputs[c].data());
    }
    lilv_instance_activate(instance);
  }
  ~Instance() {
    if (instance == nullptr) return;
    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  bool instantiated() const { return instance != nullptr; }

  /// Runs one block; true when every output is finite and the impulse came through.
  bool renders() {
    lilv_instance_run(instance, kFrames);
    for (std::uint32_t c = 0; c < layout.channels; ++c) {
      double energy = 0.0;
      for (const float s : outputs[c]) {
        if (!std::isfinite(s)) return false;
        energy += static_cast<double>(s) * static_cast<double>(s);
      }
      if (!(energy > 1e-6)) return false;
    }
    return true;
  }

 private:
  static constexpr std::uint32_t kFrames = 512;
  const PluginLayout& layout;
  LilvInstance* instance = nullptr;
  std::array<float, zelkor_lv2::kControlPortCount + 1> controls{};
  std::array<std::vector<float>, 2> inputs;
  std::array<std::vector<float>, 2> outputs;
};

TEST(Lv2Unload, TheAudioModuleBringsNoInterfaceLibraryAndUnloadsWithItsLastInstance) {
  ASSERT_FALSE(is_loaded(kAudioModule)) << "nothing has opened the module yet";
  // Twice: a module opened again after it was unloaded starts afresh and works as before.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    World world;
    {
      Instance mono(world, zelkor_lv2::kMono);
      ASSERT_TRUE(mono.instantiated());
      {
        Instance stereo(world, zelkor_lv2::kStereo);
        ASSERT_TRUE(stereo.instantiated());
        EXPECT_TRUE(mono.renders());
        EXPECT_TRUE(stereo.renders());
        EXPECT_TRUE(is_loaded(kAudioModule));
        EXPECT_EQ(interface_libraries(), std::vector<std::string>{})
            << "the audio module brought an interface library into the host";
      }
      EXPECT_TRUE(is_loaded(kAudioModule)) << "one instance is left";
      EXPECT_TRUE(mono.renders());
    }
    EXPECT_FALSE(is_loaded(kAudioModule)) << "the last instance is gone";
    EXPECT_FALSE(is_loaded(kHostServices)) << "nothing of the bundle stays behind";
  }
}

}  // namespace
