// What the LV2 tests share: the lilv world with the bundle from the build tree, a host of one
// plug-in instance (port buffers, optional host features, separate or in-place audio), the
// unit driven directly through the host API the way a run-loop host drives it, and
// deterministic test signals.
#pragma once

#include <lilv/lilv.h>

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "lv2/core/lv2.h"
#include "lv2/options/options.h"
#include "lv2/urid/urid.h"
#include "lv2/zelkor_lv2_ports.h"
#include "platform/audio_unit/AUComponent.h"

namespace lv2_test {

using zelkor_lv2::PluginLayout;

/// Frames, one vector per channel (one for mono, two for stereo).
struct Block {
  std::vector<std::vector<float>> channels;

  std::size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

/// `frames` frames of a deterministic mix of sines and noise within [-0.8, 0.8]; `start`
/// is the index of the first frame, so consecutive blocks join up.
Block test_signal(std::uint32_t channels, std::size_t frames, std::size_t start = 0);

/// True when every sample is finite and inside [-1, 1].
bool finite_and_bounded(const Block& block);

/// The largest absolute sample.
float peak(const Block& block);

/// A URID map for hosts that offer one.
class UridMap {
 public:
  UridMap();
  LV2_URID map(const char* uri);
  const LV2_Feature* feature() const { return &map_feature; }
  LV2_URID_Map* get() { return &urid_map; }

 private:
  static LV2_URID map_uri(LV2_URID_Map_Handle handle, const char* uri);
  std::vector<std::string> uris;
  LV2_URID_Map urid_map{};
  LV2_Feature map_feature{};
};

/// The lilv world of the test program: LV2_PATH is the build tree's bundle folder followed by
/// the system's LV2 vocabularies (core, units, presets ...), and everything in it is loaded, as a host does.
LilvWorld* world();
/// The plug-in with `layout`'s URI, or null.
const LilvPlugin* find_plugin(const PluginLayout& layout);

/// An owned lilv node.
class Node {
 public:
  explicit Node(LilvNode* n) : node(n) {}
  ~Node() { lilv_node_free(node); }
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  const LilvNode* get() const { return node; }

 private:
  LilvNode* node;
};
/// A URI node of the test world.
Node uri(const char* text);

/// How a test host instantiates the plug-in.
struct HostOptions {
  /// bufsz:maxBlockLength in the options feature (with a URID map), or no features at all.
  std::optional<std::int32_t> max_block_length;
  /// How the audio ports share buffers.
  enum class Buffers {
    separate,
    in_place,  ///< each output shares its own channel's input buffer
    crossed,   ///< stereo: left output in the right input's buffer and the other way round
  };
  Buffers buffers = Buffers::separate;
  /// The longest block the host will run.
  std::size_t capacity = 16384;

  static HostOptions with_max_block(std::int32_t frames) {
    HostOptions o;
    o.max_block_length = frames;
    return o;
  }
  static HostOptions with_buffers(Buffers buffers) {
    HostOptions o;
    o.buffers = buffers;
    return o;
  }
};

/// One instance of a plug-in with its port buffers, the control ports at their defaults and
/// the enabled port at 1. Instantiated and activated by the constructor.
class PluginHost {
 public:
  PluginHost(const PluginLayout& layout, double rate, HostOptions options = {});
  ~PluginHost();
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  /// False when the plug-in refused to instantiate.
  bool instantiated() const { return instance != nullptr; }
  LilvInstance* get() const { return instance; }

  /// The value of control port `port` (0 .. 22) for the next run.
  float& control(std::uint32_t port) { return controls.at(port); }

  /// Writes `input` into the input port buffers, runs one block of its length and returns
  /// what the output ports hold then.
  Block run(const Block& input);
  /// Runs without touching the buffers (the real-time tests fill them beforehand).
  void run_on_port_buffers(std::uint32_t frames) { lilv_instance_run(instance, frames); }
  /// The port buffers themselves, for the real-time tests.
  float* input_buffer(std::uint32_t channel) { return inputs[channel]->data(); }
  float* output_buffer(std::uint32_t channel) { return outputs[channel]->data(); }

  void reactivate();

  /// Connects any port to `data` (the tempo-sync ports, say); the URID map the plug-in was
  /// given, for atoms sent to it (with HostOptions::max_block_length).
  void connect(std::uint32_t port, void* data) { lilv_instance_connect_port(instance, port, data); }
  UridMap& uris() { return urid_map; }

 private:
  const PluginLayout& layout;
  UridMap urid_map;
  std::int32_t max_block_value = 0;
  std::array<LV2_Options_Option, 2> option_list{};
  LV2_Feature options_feature{};
  std::array<const LV2_Feature*, 3> features{};
  LilvInstance* instance = nullptr;
  std::array<float, zelkor_lv2::kControlPortCount + 1> controls{};
  std::array<std::vector<float>, 2> input_storage;
  std::array<std::vector<float>, 2> output_storage;
  std::array<std::vector<float>*, 2> inputs{};
  std::array<std::vector<float>*, 2> outputs{};
};

/// The unit opened through ZelkorEntry and driven as a run-loop host drives it: values set
/// with AUParameterSet and their events delivered on this thread's run loop before the next
/// block; bypass through the kit's property.
class DirectUnit {
 public:
  DirectUnit(std::uint32_t channels, double rate, std::uint32_t max_frames = 16384);
  ~DirectUnit();
  DirectUnit(const DirectUnit&) = delete;
  DirectUnit& operator=(const DirectUnit&) = delete;

  AudioUnit get() const { return unit; }
  /// A control port's value as the plug-in would take it: a parameter, or the enabled switch.
  void set_port(std::uint32_t port, float value);
  /// Delivers every pending parameter event (the unit's listener runs on this thread).
  void deliver();
  /// AudioUnitReset, with its events delivered.
  void reset();
  Block process(const Block& input);

 private:
  AudioUnit unit = nullptr;
  std::uint32_t channel_count;
};

}  // namespace lv2_test

namespace zelkor_lv2 {
/// Test parameters print as the plug-in's name.
inline void PrintTo(const PluginLayout* layout, std::ostream* os) { *os << layout->name; }
}  // namespace zelkor_lv2
