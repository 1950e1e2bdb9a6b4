// Fuzz target: the LV2 plug-in as a host drives it, through lv2_descriptor and the LV2_Descriptor
// functions only (lv2/zelkor_lv2.cpp is compiled into this program; a host would dlopen it).
//
// The input chooses the plug-in (mono, stereo, an index past the end), the sample rate (also
// rates the unit refuses), the host features (none, a URID map, options with a maximum block
// length of any type and value), which ports are connected, to which buffers (separate, in
// place, crossed between the channels), and then a sequence of port writes (any float on any
// control port and on the enable port), run() calls with block lengths from 0 to more than
// twice the maximum, reconnections, deactivate and activate; the tempo-sync ports (any value)
// and the transport input, a sequence of time:Position events with any values at any frames.
//
// Checked: instantiate succeeds exactly at 8 kHz to 384 kHz; every run() with all audio ports
// connected writes n finite samples per output, touches nothing past them, allocates and frees
// nothing and leaves the floating-point mode as it was. Once the bypass crossfade (20 ms) is
// over: while processing every sample is inside [-1, 1]; while the enable port is 0 (or NaN)
// the output is the input bit for bit, non-finite samples silenced.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "lv2/atom/atom.h"
#include "lv2/atom/forge.h"
#include "lv2/buf-size/buf-size.h"
#include "lv2/core/lv2.h"
#include "lv2/options/options.h"
#include "lv2/time/time.h"
#include "lv2/urid/urid.h"
#include "lv2/zelkor_lv2_ports.h"
#include "platform/audio_unit/RunLoop.h"

namespace {

using zelkor_fuzz::AllocationWatch;

constexpr const char* kTarget = "fuzz_lv2_run";
constexpr int kMaxActions = 64;
// Work per input, so that one input takes a fraction of a second: activate resets every effect
// (about 200 MB of delay lines at 384 kHz), and frames cost time at every rate.
constexpr int kMaxActivations = 3;
constexpr std::uint64_t kFrameBudget = 40000;
// The bypass crossfade at the highest rate the plug-in runs at: 20 ms at 384 kHz.
constexpr std::uint64_t kLongestCrossfade = 7680;

[[noreturn]] void fail(const std::string& what) { zelkor_fuzz::fail(kTarget, what.c_str()); }

class UridMap {
 public:
  UridMap() {
    map.handle = this;
    map.map = [](LV2_URID_Map_Handle handle, const char* uri) -> LV2_URID {
      auto& known = static_cast<UridMap*>(handle)->uris;
      for (std::size_t i = 0; i < known.size(); ++i) {
        if (known[i] == uri) return static_cast<LV2_URID>(i + 1);
      }
      known.emplace_back(uri);
      return static_cast<LV2_URID>(known.size());
    };
    feature = {LV2_URID__map, &map};
  }
  LV2_URID operator()(const char* uri) { return map.map(this, uri); }

  LV2_URID_Map map{};
  LV2_Feature feature{};

 private:
  std::vector<std::string> uris;
};

/// The host features for instantiate, with the largest block the plug-in should then use.
struct Features {
  UridMap urids;
  std::int32_t int_value = 0;
  std::int64_t long_value = 0;
  std::array<LV2_Options_Option, 3> options{};
  LV2_Feature options_feature{LV2_OPTIONS__options, nullptr};
  std::vector<const LV2_Feature*> list;
  std::uint32_t max_block = zelkor_lv2::kDefaultMaxBlock;

  explicit Features(FuzzedDataProvider& in) {
    const int kind = in.ConsumeIntegralInRange<int>(0, 4);
    if (kind == 0) return;  // no features at all: a null list
    if (kind >= 2) list.push_back(&urids.feature);
    if (kind >= 3 || (kind == 1 && in.ConsumeBool())) {
      // bufsz:maxBlockLength as an Int, a Long or a type the plug-in must ignore.
      const LV2_URID key = urids(LV2_BUF_SIZE__maxBlockLength);
      const int type = in.ConsumeIntegralInRange<int>(0, 3);
      std::int64_t frames = in.ConsumeBool() ? in.ConsumeIntegralInRange<std::int64_t>(1, 9000)
                                             : in.ConsumeIntegral<std::int64_t>();
      LV2_Options_Option& o = options[0];
      o.context = LV2_OPTIONS_INSTANCE;
      o.key = key;
      if (type == 0) {
        int_value = static_cast<std::int32_t>(frames);
        frames = int_value;
        o.type = urids(LV2_ATOM__Int);
        o.size = sizeof(int_value);
        o.value = &int_value;
      } else if (type == 1) {
        long_value = frames;
        o.type = urids(LV2_ATOM__Long);
        o.size = sizeof(long_value);
        o.value = &long_value;
      } else {
        int_value = static_cast<std::int32_t>(frames);
        o.type = urids(type == 2 ? LV2_ATOM__Float : LV2_ATOM__Int);
        o.size = type == 2 ? sizeof(float) : 2;  // the wrong size for an Int
        o.value = &int_value;
      }
      options_feature.data = options.data();
      list.push_back(&options_feature);
      // The plug-in takes the option only when it can read it: with the URID map, as an Int
      // or a Long of the right size, and positive.
      if (kind >= 2 && type <= 1 && frames > 0) {
        max_block = static_cast<std::uint32_t>(
            std::min<std::int64_t>(frames, zelkor_lv2::kLargestMaxBlock));
      }
    }
    list.push_back(nullptr);
  }

  const LV2_Feature* const* get() const { return list.empty() ? nullptr : list.data(); }
};

double fuzzed_rate(FuzzedDataProvider& in) {
  static constexpr double kRates[] = {8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0};
  switch (in.ConsumeIntegralInRange<int>(0, 9)) {
    case 0: return in.ConsumeFloatingPointInRange<double>(8000.0, 384000.0);
    case 1: return 7999.0;
    case 2: return 384001.0;
    case 3: return in.ConsumeBool() ? std::nan("") : -1.0;
    default: return kRates[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kRates) - 1)];
  }
}

class PluginSession {
 public:
  PluginSession(FuzzedDataProvider& input, const LV2_Descriptor* d,
                const zelkor_lv2::PluginLayout& plugin_layout, LV2_Handle h,
                std::uint32_t largest_block, LV2_URID_Map* map)
      : in(input), descriptor(d), layout(plugin_layout), handle(h), max_block(largest_block) {
    lv2_atom_forge_init(&forge, map);
    const auto urid = [map](const char* uri) { return map->map(map->handle, uri); };
    position_keys = {urid(LV2_TIME__bar), urid(LV2_TIME__barBeat), urid(LV2_TIME__beatsPerBar),
                     urid(LV2_TIME__beatsPerMinute), urid(LV2_TIME__beatUnit), urid(LV2_TIME__speed)};
    position_type = urid(LV2_TIME__Position);
    controls.fill(0.0f);
    for (std::uint32_t id = 0; id < kZelkorParameterCount; ++id) {
      controls[id] = kZelkorParameters[id].default_value;
    }
  }
  ~PluginSession() {
    descriptor->deactivate(handle);
    descriptor->cleanup(handle);
  }
  PluginSession(const PluginSession&) = delete;
  PluginSession& operator=(const PluginSession&) = delete;

  void run() {
    connect_controls();
    descriptor->activate(handle);
    just_activated = true;
    for (int n = 0; n < kMaxActions && in.remaining_bytes() > 0; ++n) {
      switch (in.ConsumeIntegralInRange<int>(0, 9)) {
        case 0:
        case 1: controls[in.ConsumeIntegralInRange<std::size_t>(0, controls.size() - 1)] = zelkor_fuzz::hostile_float(in); break;
        case 2:
          controls[in.ConsumeBool() ? kZelkorParam_EffectTypeOne : kZelkorParam_EffectTypeTwo] =
              static_cast<float>(in.ConsumeIntegralInRange<int>(0, 11));
          break;
        case 3:
          if (in.ConsumeBool()) {
            set_enabled();
          } else {
            sync[in.ConsumeBool() ? 1 : 0] = in.ConsumeBool()
                                                 ? static_cast<float>(in.ConsumeIntegralInRange<int>(0, 18))
                                                 : zelkor_fuzz::hostile_float(in);
          }
          break;
        case 4: connect_controls(); break;
        case 5:
          if (++activations > kMaxActivations) break;
          descriptor->deactivate(handle);
          descriptor->activate(handle);
          just_activated = true;
          break;
        default: render(); break;
      }
    }
  }

 private:
  void set_enabled() {
    static constexpr float kValues[] = {0.0f, 1.0f, -1.0f, 0.5f, -0.0f, 1e30f};
    const auto pick = in.ConsumeIntegralInRange<std::size_t>(0, std::size(kValues));
    enabled = pick < std::size(kValues) ? kValues[pick] : zelkor_fuzz::hostile_float(in);
  }

  /// Control ports to this session's values, some left unconnected (they keep what the unit
  /// holds), now and then a port index that does not exist.
  void connect_controls() {
    for (std::uint32_t port = 0; port < zelkor_lv2::kControlPortCount; ++port) {
      const bool connect = in.ConsumeIntegralInRange<int>(0, 15) != 0;
      descriptor->connect_port(handle, port, connect ? &controls[port] : nullptr);
    }
    enabled_connected = in.ConsumeIntegralInRange<int>(0, 7) != 0;
    descriptor->connect_port(handle, zelkor_lv2::kEnabledPort, enabled_connected ? &enabled : nullptr);
    if (in.ConsumeIntegralInRange<int>(0, 15) == 0) {
      descriptor->connect_port(handle, layout.port_count() + in.ConsumeIntegral<std::uint8_t>(), &spare_port);
    }
    for (std::uint32_t c = 0; c < 2; ++c) {
      descriptor->connect_port(handle, layout.sync_port(c), in.ConsumeBool() ? &sync[c] : nullptr);
      descriptor->connect_port(handle, layout.effective_rate_port(c), in.ConsumeBool() ? &effective[c] : nullptr);
    }
    transport_connected = in.ConsumeBool();
    descriptor->connect_port(handle, layout.transport_port(), transport_connected ? atoms.data() : nullptr);
  }

  /// The transport of the next run: up to four positions, any values, at frames in order or
  /// not, some past the block.
  void fill_transport(std::uint32_t n) {
    lv2_atom_forge_set_buffer(&forge, atoms.data(), sizeof(atoms));
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head(&forge, &sequence, 0);
    const int events = in.ConsumeIntegralInRange<int>(0, 4);
    for (int e = 0; e < events; ++e) {
      lv2_atom_forge_frame_time(&forge, in.ConsumeIntegralInRange<std::int64_t>(0, n + 2));
      LV2_Atom_Forge_Frame object;
      lv2_atom_forge_object(&forge, &object, 0, position_type);
      for (std::size_t k = 0; k < position_keys.size(); ++k) {
        if (!in.ConsumeBool()) continue;
        lv2_atom_forge_key(&forge, position_keys[k]);
        if (k == 0) {
          lv2_atom_forge_long(&forge, in.ConsumeIntegralInRange<std::int64_t>(-4, 1 << 20));
        } else if (in.ConsumeBool()) {
          lv2_atom_forge_float(&forge, k == 3 && in.ConsumeBool() ? 60.0f + 30.0f * static_cast<float>(e)
                                                                   : zelkor_fuzz::hostile_float(in));
        } else {
          lv2_atom_forge_double(&forge, static_cast<double>(zelkor_fuzz::hostile_float(in)));
        }
      }
      lv2_atom_forge_pop(&forge, &object);
    }
    lv2_atom_forge_pop(&forge, &sequence);
  }

  void render() {
    std::uint32_t n = 0;
    switch (in.ConsumeIntegralInRange<int>(0, 9)) {
      case 0: n = 0; break;
      case 1: n = max_block; break;
      case 2: n = max_block + 1; break;
      case 3: n = 2 * max_block + in.ConsumeIntegralInRange<std::uint32_t>(0, 3); break;
      default: n = in.ConsumeIntegralInRange<std::uint32_t>(1, 600); break;
    }
    if (frames_rendered + n > kFrameBudget) n = n % 64;
    frames_rendered += n;
    const std::uint32_t channels = layout.channels;
    // Separate buffers, in place, or (stereo) each output on the other channel's input.
    const int sharing = in.ConsumeIntegralInRange<int>(0, channels == 2 ? 3 : 2);
    const bool leave_one_out = in.ConsumeIntegralInRange<int>(0, 31) == 0;
    constexpr std::uint32_t kSpare = 4;

    std::vector<std::unique_ptr<float[]>> inputs;
    std::vector<std::unique_ptr<float[]>> outputs;
    const int kind = in.ConsumeIntegralInRange<int>(0, zelkor_fuzz::kSignalKinds - 1);
    const float level = zelkor_fuzz::hostile_float(in);
    std::uint32_t noise = in.ConsumeIntegral<std::uint32_t>();
    for (std::uint32_t c = 0; c < channels; ++c) {
      inputs.push_back(std::make_unique<float[]>(n + kSpare));
      outputs.push_back(std::make_unique<float[]>(n + kSpare));
      for (std::uint32_t i = 0; i < n + kSpare; ++i) {
        inputs[c][i] = zelkor_fuzz::signal_sample(kind, i + 31 * c, level, noise);
        outputs[c][i] = 7.0f;
      }
    }
    std::array<float*, 2> in_ports{};
    std::array<float*, 2> out_ports{};
    for (std::uint32_t c = 0; c < channels; ++c) {
      in_ports[c] = inputs[c].get();
      out_ports[c] = sharing == 1 ? inputs[c].get() : outputs[c].get();
    }
    if (sharing == 3) {
      out_ports[0] = inputs[1].get();
      out_ports[1] = inputs[0].get();
    }
    for (std::uint32_t c = 0; c < channels; ++c) {
      descriptor->connect_port(handle, layout.input_port(c), in_ports[c]);
      descriptor->connect_port(handle, layout.output_port(c), out_ports[c]);
    }
    if (leave_one_out) descriptor->connect_port(handle, layout.output_port(channels - 1), nullptr);

    std::vector<std::vector<float>> original(channels);
    std::vector<std::vector<float>> beyond(channels);
    for (std::uint32_t c = 0; c < channels; ++c) {
      original[c].assign(in_ports[c], in_ports[c] + n);
      beyond[c].assign(out_ports[c] + n, out_ports[c] + n + kSpare);
    }

    if (transport_connected) fill_transport(n);
    const unsigned int csr_before = zelkor_fuzz::float_mode();
    std::size_t allocations = 0;
    {
      const AllocationWatch watch;
      descriptor->run(handle, n);
      allocations = watch.count();
    }
    if (allocations != 0) fail("run() allocated or freed memory");
    if (zelkor_fuzz::float_mode() != csr_before) fail("run() left the floating-point mode changed");
    if (leave_one_out) return;

    // The plug-in reads the switch at the start of run(); after activate it takes its
    // position at once, otherwise it crossfades.
    const bool bypassed = enabled_connected && !(enabled > 0.0f);
    if (just_activated) {
      since_switch = kLongestCrossfade;
    } else if (bypassed != was_bypassed) {
      since_switch = 0;
    }
    just_activated = false;
    was_bypassed = bypassed;
    const std::uint64_t settled_from = since_switch >= kLongestCrossfade ? 0 : kLongestCrossfade - since_switch;
    since_switch += n;
    for (std::uint32_t c = 0; c < channels; ++c) {
      const float* y = out_ports[c];
      for (std::uint32_t i = 0; i < n; ++i) {
        const bool settled = i >= settled_from;
        if (!std::isfinite(y[i]) || (settled && !bypassed && (y[i] < -1.0f || y[i] > 1.0f))) {
          char message[160];
          std::snprintf(message, sizeof(message), "output sample %u of channel %u is %g", i, c,
                        static_cast<double>(y[i]));
          fail(message);
        }
        if (bypassed && settled) {
          const float x = original[c][i];
          const float passed = std::isfinite(x) ? x : 0.0f;
          if (std::memcmp(&y[i], &passed, sizeof(float)) != 0) {
            char message[160];
            std::snprintf(message, sizeof(message),
                          "bypassed: output sample %u of channel %u is %g for the input %g", i, c,
                          static_cast<double>(y[i]), static_cast<double>(x));
            fail(message);
          }
        }
      }
      if (std::memcmp(y + n, beyond[c].data(), kSpare * sizeof(float)) != 0) {
        fail("run() wrote past n samples");
      }
    }
  }

  FuzzedDataProvider& in;
  const LV2_Descriptor* descriptor;
  const zelkor_lv2::PluginLayout& layout;
  LV2_Handle handle;
  std::uint32_t max_block;
  std::array<float, zelkor_lv2::kControlPortCount> controls{};
  float enabled = 1.0f;
  bool enabled_connected = false;
  bool just_activated = false;
  bool was_bypassed = false;
  std::uint64_t since_switch = 0;  // frames since the bypass switch last moved
  float spare_port = 0.0f;
  float sync[2] = {0.0f, 0.0f};
  float effective[2] = {0.0f, 0.0f};
  bool transport_connected = false;
  alignas(8) std::array<std::uint8_t, 2048> atoms{};
  LV2_Atom_Forge forge{};
  std::array<LV2_URID, 6> position_keys{};
  LV2_URID position_type = 0;
  int activations = 0;
  std::uint64_t frames_rendered = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::uint32_t index = in.ConsumeIntegralInRange<std::uint32_t>(0, 2);
  const LV2_Descriptor* descriptor = lv2_descriptor(index);
  if (index >= zelkor_lv2::kPluginCount) {
    if (descriptor != nullptr) fail("a descriptor past the last plug-in");
    return 0;
  }
  if (descriptor == nullptr || std::strcmp(descriptor->URI, zelkor_lv2::kPlugins[index]->uri) != 0) {
    fail("descriptor " + std::to_string(index) + " is not its plug-in");
  }

  const double rate = fuzzed_rate(in);
  Features features(in);
  LV2_Handle handle = descriptor->instantiate(descriptor, rate, "/nonexistent/zelkor.lv2/", features.get());
  const bool supported = rate >= 8000.0 && rate <= 384000.0;
  if ((handle != nullptr) != supported) {
    fail("instantiate at " + std::to_string(rate) + " Hz " + (handle != nullptr ? "succeeded" : "failed"));
  }
  if (handle != nullptr) {
    PluginSession session(in, descriptor, *zelkor_lv2::kPlugins[index], handle, features.max_block,
                          &features.urids.map);
    session.run();
  }
  // The plug-in never pumps the run loop of the thread that instantiates it, so whatever the
  // unit posts there (the events of Initialize and Reset) must go with the instance: in a
  // host that makes and cleans up instances all day long the queue would grow for ever.
  if (!RunLoop::current()->idle()) fail("a cleaned-up instance left work queued on the run loop");
  return 0;
}
