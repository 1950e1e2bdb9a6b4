/*
 * Drives the plug-in by two routes that take and return the same Block type: PluginHost loads it
 * through lilv and works by connected ports, while DirectUnit opens ZelkorEntry and renders
 * through Audio Unit calls. PluginHost finds its plug-in in one process-wide lilv world, loaded on
 * the first world() call. A control written in PluginHost is in place for the next run, but
 * DirectUnit's parameter changes pass through the run loop, so deliver() belongs between
 * set_port() and process(). Setup failures throw, except a refused instantiation, which shows only
 * in instantiated().
 */
#include "lv2_test_host.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "lv2/atom/atom.h"
#include "lv2/buf-size/buf-size.h"
#include "platform/audio_unit/AUEventServices.h"
#include "platform/audio_unit/RunLoop.h"
#include "unit/Zelkor.h"

namespace lv2_test {

Block test_signal(std::uint32_t channels, std::size_t frames, std::size_t start) {
  Block block;
  block.channels.assign(channels, std::vector<float>(frames));
  for (std::uint32_t c = 0; c < channels; ++c) {
    // A different seed per channel keeps the noise of left and right apart; unsigned arithmetic
    // wraps, so the sequence is repeatable.
    std::uint32_t noise = 0x9e3779b9u * (c + 1);
    // Replays the generator up to `start`, so a block from frame 512 carries on exactly where
    // frames 0 to 511 ended. The cost grows with `start`.
    for (std::size_t i = 0; i < start; ++i) noise = noise * 1664525u + 1013904223u;
    for (std::size_t i = 0; i < frames; ++i) {
      const double t = static_cast<double>(start + i);
      noise = noise * 1664525u + 1013904223u;
      // The top 24 bits over 2^24 give [0, 1), shifted to [-0.5, 0.5). The sum below therefore
      // peaks at 0.35 + 0.25 + 0.1 + 0.2 * 0.5 = 0.8.
      const double white = static_cast<double>(noise >> 8) / 16777216.0 - 0.5;
      const double x = 0.35 * std::sin(0.0123 * t + c) + 0.25 * std::sin(0.173 * t) +
                       0.1 * std::sin(0.91 * t + 2.0 * c) + 0.2 * white;
      block.channels[c][i] = static_cast<float>(x);
    }
  }
  return block;
}

bool finite_and_bounded(const Block& block) {
  for (const std::vector<float>& channel : block.channels) {
    for (const float x : channel) {
      // NaN compares false with both bounds, so the range test alone would let it through.
      if (!std::isfinite(x) || x < -1.0f || x > 1.0f) return false;
    }
  }
  return true;
}

float peak(const Block& block) {
  float p = 0.0f;
  for (const std::vector<float>& channel : block.channels) {
    // A NaN sample leaves `p` as it was, so this says nothing about finiteness; an empty block
    // gives 0.
    for (const float x : channel) p = std::max(p, std::fabs(x));
  }
  return p;
}

// ---- URID map -------------------------------------------------------------------------------

UridMap::UridMap() {
  // The handle and the feature data point into this object, so it must stay at its address while a
  // plug-in uses the map.
  urid_map.handle = this;
  urid_map.map = &UridMap::map_uri;
  map_feature.URI = LV2_URID__map;
  map_feature.data = &urid_map;
}

LV2_URID UridMap::map(const char* uri_text) {
  const auto found = std::find(uris.begin(), uris.end(), uri_text);
  // IDs are index + 1 because 0 means "no URID" in LV2: the first URI gets 1, the second 2, and
  // the first asked again still 1. Entries are only appended, so an ID never changes.
  if (found != uris.end()) return static_cast<LV2_URID>(found - uris.begin()) + 1;
  uris.emplace_back(uri_text);
  return static_cast<LV2_URID>(uris.size());
}

LV2_URID UridMap::map_uri(LV2_URID_Map_Handle handle, const char* uri_text) {
  return static_cast<UridMap*>(handle)->map(uri_text);
}

// ---- the world ------------------------------------------------------------------------------

LilvWorld* world() {
  static LilvWorld* const instance = [] {
    // The bundle under test and the LV2 vocabularies, nothing installed elsewhere.
    ::setenv("LV2_PATH", ZELKOR_LV2_TEST_PATH, 1);
    // LV2_PATH has to be set before the load below, which searches it. The static initializer runs
    // this once, and the world is kept until the process ends, so plug-in pointers and nodes stay
    // usable.
    LilvWorld* w = lilv_world_new();
    lilv_world_load_all(w);
    return w;
  }();
  return instance;
}

const LilvPlugin* find_plugin(const PluginLayout& layout) {
  const Node node = uri(layout.uri);
  return lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world()), node.get());
}

Node uri(const char* text) { return Node(lilv_new_uri(world(), text)); }

// ---- a plug-in instance ---------------------------------------------------------------------

PluginHost::PluginHost(const PluginLayout& plugin_layout, double rate, HostOptions options)
    : layout(plugin_layout) {
  const LilvPlugin* plugin = find_plugin(layout);
  if (plugin == nullptr) throw std::runtime_error(std::string("no plug-in ") + layout.uri);

  // Stays null without a block length, so the plug-in then sees neither options nor a URID map.
  const LV2_Feature* const* host_features = nullptr;
  if (options.max_block_length) {
    max_block_value = *options.max_block_length;
    option_list[0] = {LV2_OPTIONS_INSTANCE, 0, urid_map.map(LV2_BUF_SIZE__maxBlockLength),
                      sizeof(std::int32_t), urid_map.map(LV2_ATOM__Int), &max_block_value};
    // The zeroed entry ends the option list, as the null pointer ends the feature list. Both
    // arrays are members, so they outlive the constructor.
    option_list[1] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
    options_feature = {LV2_OPTIONS__options, option_list.data()};
    features = {urid_map.feature(), &options_feature, nullptr};
    host_features = features.data();
  }
  instance = lilv_plugin_instantiate(plugin, rate, host_features);
  // The buffers and ports are still unset here, so run() and reactivate() need instantiated() to
  // be true.
  if (instance == nullptr) return;

  for (std::uint32_t port = 0; port < zelkor_lv2::kControlPortCount; ++port) {
    controls[port] = kZelkorParameters[port].default_value;
  }
  controls[zelkor_lv2::kEnabledPort] = 1.0f;
  // The plug-in keeps these addresses, so a value written through control() needs no reconnecting.
  for (std::uint32_t port = 0; port <= zelkor_lv2::kEnabledPort; ++port) {
    lilv_instance_connect_port(instance, port, &controls[port]);
  }
  for (std::uint32_t c = 0; c < layout.channels; ++c) {
    // Sized once, before data() is handed out; resizing later would leave the ports on freed
    // memory.
    input_storage[c].assign(options.capacity, 0.0f);
    output_storage[c].assign(options.capacity, 0.0f);
  }
  for (std::uint32_t c = 0; c < layout.channels; ++c) {
    inputs[c] = &input_storage[c];
    switch (options.buffers) {
      case HostOptions::Buffers::separate: outputs[c] = &output_storage[c]; break;
      case HostOptions::Buffers::in_place: outputs[c] = &input_storage[c]; break;
      // With two channels, output 0 lands in input buffer 1 and output 1 in input buffer 0; with
      // one channel this equals in_place.
      case HostOptions::Buffers::crossed: outputs[c] = &input_storage[layout.channels - 1 - c]; break;
    }
    lilv_instance_connect_port(instance, layout.input_port(c), inputs[c]->data());
    lilv_instance_connect_port(instance, layout.output_port(c), outputs[c]->data());
  }
  lilv_instance_activate(instance);
}

PluginHost::~PluginHost() {
  if (instance != nullptr) {
    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
  }
}

Block PluginHost::run(const Block& input) {
  const std::size_t frames = input.frames();
  if (frames > inputs[0]->size()) throw std::runtime_error("block longer than the port buffers");
  // Every input is copied before the run because outputs may share these buffers, and the previous
  // run may have overwritten them.
  for (std::uint32_t c = 0; c < layout.channels; ++c) {
    std::copy(input.channels[c].begin(), input.channels[c].end(), inputs[c]->begin());
  }
  lilv_instance_run(instance, static_cast<std::uint32_t>(frames));
  Block output;
  for (std::uint32_t c = 0; c < layout.channels; ++c) {
    const auto first = outputs[c]->begin();
    output.channels.emplace_back(first, first + static_cast<std::ptrdiff_t>(frames));
  }
  return output;
}

void PluginHost::reactivate() {
  lilv_instance_deactivate(instance);
  lilv_instance_activate(instance);
}

// ---- the unit driven directly ---------------------------------------------------------------

namespace {

// Turns a failed status into an exception naming the step, for example "open: -50".
void check(OSStatus status, const char* what) {
  if (status != noErr) throw std::runtime_error(std::string(what) + ": " + std::to_string(status));
}

}  // namespace

DirectUnit::DirectUnit(std::uint32_t channels, double rate, std::uint32_t max_frames)
    : channel_count(channels) {
  check(AudioComponentInstanceNew(ZelkorEntry, &unit), "open");
  // Both formats and the frame limit are set before AudioUnitInitialize.
  const AudioStreamBasicDescription format{rate, channels, true};
  check(AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0,
                             &format, sizeof(format)),
        "input format");
  check(AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0,
                             &format, sizeof(format)),
        "output format");
  check(AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global,
                             0, &max_frames, sizeof(max_frames)),
        "maximum frames");
  check(AudioUnitInitialize(unit), "initialize");
  deliver();
}

DirectUnit::~DirectUnit() {
  if (unit != nullptr) AudioComponentInstanceDispose(unit);
}

void DirectUnit::set_port(std::uint32_t port, float value) {
  if (port < zelkor_lv2::kControlPortCount) {
    // The port number serves directly as the parameter ID.
    const AudioUnitParameter parameter{unit, port, kAudioUnitScope_Global, 0};
    check(AUParameterSet(nullptr, nullptr, &parameter, value, 0), "parameter set");
  } else {
    // Enabled is the inverse of bypass: 1.0 gives bypass 0, while 0.0 gives bypass 1.
    const std::uint32_t bypass = value > 0.0f ? 0u : 1u;
    check(AudioUnitSetProperty(unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0,
                               &bypass, sizeof(bypass)),
          "bypass");
  }
}

// Returns once the loop is idle; the bound only guards against a loop that never empties.
void DirectUnit::deliver() { RunLoop::current()->run_until_idle(std::chrono::minutes(5)); }

void DirectUnit::reset() {
  check(AudioUnitReset(unit, kAudioUnitScope_Global, 0), "reset");
  deliver();
}

Block DirectUnit::process(const Block& input) {
  Block output = input;
  AudioBufferList in;
  AudioBufferList out;
  in.mNumberBuffers = out.mNumberBuffers = channel_count;
  const auto frames = static_cast<std::uint32_t>(input.frames());
  // The buffer list takes writable pointers, so the unit gets a copy and the caller's block stays
  // untouched.
  Block source = input;
  for (std::uint32_t c = 0; c < channel_count; ++c) {
    // One single-channel buffer per channel, sized in bytes at 4 per float: 512 frames make 2048.
    in.mBuffers[c] = {1, frames * 4u, source.channels[c].data()};
    out.mBuffers[c] = {1, frames * 4u, output.channels[c].data()};
  }
  AudioUnitRenderActionFlags flags = 0;
  check(AudioUnitProcess(unit, &flags, nullptr, frames, &in, &out), "process");
  return output;
}

}  // namespace lv2_test
