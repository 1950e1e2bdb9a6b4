// zelkor_bench_peers: what the stereo Zelkor plug-in costs beside the LV2 plug-ins Linux
// musicians already use for the same family of effect, measured side by side in one lilv host.
//
// Every plug-in runs at 48 kHz, stereo, in blocks of 512 frames, on the same white noise.
// The cost is the thread's CPU time (CLOCK_THREAD_CPUTIME_ID) over a plug-in's turn of run()
// calls, nothing else in between but repointing the inputs, divided by the seconds of audio
// processed: CPU seconds per second of audio. Every round gives each plug-in the same stretch of
// audio, handed out in short turns, plug-in after plug-in, so that whatever else the machine does
// falls on all of them alike; the figure is the median over the rounds. A mono peer runs as two
// instances, one per channel, and both count.
//
// Zelkor runs with both channels on the family's effect type and musical settings; the peers
// run at their defaults, except where a default leaves the effect at rest (a rate or a depth
// of 0), which gets a setting of the same kind as Zelkor's. A peer that is not installed,
// needs an LV2 feature this host does not give, or fails to instantiate is reported missing.
//
// Memory: the stereo plug-in is instantiated, activated and run once, N times over; the
// figures are the growth per instance of the heap bytes in use (glibc mallinfo2: what the
// instance allocates) and of the resident set (/proc/self/statm: what it touches).
//
// Run through scripts/bench-peers.sh, which installs the peers and points LV2_PATH at the
// build tree's bundle.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kSampleRate = 48000.0;
constexpr std::uint32_t kBlock = 512;
constexpr std::uint32_t kNoiseBlocks = 94;  // about one second of noise, reused in turn
constexpr std::uint32_t kTurnBlocks = 24;   // one plug-in's turn: a quarter of a second
constexpr std::uint32_t kAtomCapacity = 8192;

struct Setting {
  const char* symbol;
  float value;
};

/// One plug-in as measured: the family it is compared in, its name in the table, its URI, the
/// Debian package that brings it, and the control values that differ from its defaults.
struct Contender {
  const char* family;
  const char* name;
  const char* uri;
  const char* package;
  std::vector<Setting> settings;
  bool zelkor;
};

constexpr const char* kZelkorStereoURI = "https://zelkor.org/lv2/zelkor#stereo";

// Effect-type indexes of the stereo plug-in's two type ports.
constexpr float kTremolo = 0.0f;
constexpr float kVibrato = 1.0f;
constexpr float kPan = 2.0f;
constexpr float kChorus = 4.0f;
constexpr float kFlanger = 8.0f;

/// Zelkor, both channels on the family's type, channel two a little apart from channel one
/// as a user sets a two-band effect; the crossover at its default.
std::vector<Contender> zelkor_contenders() {
  // clang-format off
  return {
      {"chorus", "Zelkor", kZelkorStereoURI, "(build tree)",
       {{"effect_type_one", kChorus}, {"effect_type_two", kChorus},
        {"amplitude_one", 0.4f},      {"amplitude_two", 0.4f},
        {"rate_one", 0.5f},           {"rate_two", 0.6f},
        {"delay_one", 14.0f},         {"delay_two", 12.0f},
        {"depth_one", 4.0f},          {"depth_two", 4.0f},
        {"dry_level_one", -6.0f},     {"dry_level_two", -6.0f}}, true},
      {"flanger", "Zelkor", kZelkorStereoURI, "(build tree)",
       {{"effect_type_one", kFlanger}, {"effect_type_two", kFlanger},
        {"rate_one", 0.15f},           {"rate_two", 0.2f},
        {"delay_one", 0.5f},           {"delay_two", 0.5f},
        {"depth_one", 5.0f},           {"depth_two", 4.0f},
        {"feedback_one", 0.6f},        {"feedback_two", 0.75f},
        {"dry_level_one", 0.0f},       {"dry_level_two", 0.0f},
        {"output_level_one", -6.0f},   {"output_level_two", -6.0f}}, true},
      {"tremolo", "Zelkor", kZelkorStereoURI, "(build tree)",
       {{"effect_type_one", kTremolo}, {"effect_type_two", kTremolo},
        {"amplitude_one", 0.7f},       {"amplitude_two", 0.7f},
        {"rate_one", 2.0f},            {"rate_two", 4.0f}}, true},
      {"pan", "Zelkor", kZelkorStereoURI, "(build tree)",
       {{"effect_type_one", kPan},     {"effect_type_two", kPan},
        {"amplitude_one", 0.8f},       {"amplitude_two", 0.8f},
        {"rate_one", 0.5f},            {"rate_two", 1.0f}}, true},
      {"vibrato", "Zelkor", kZelkorStereoURI, "(build tree)",
       {{"effect_type_one", kVibrato}, {"effect_type_two", kVibrato},
        {"rate_one", 5.0f},            {"rate_two", 5.5f},
        {"depth_one", 0.8f},           {"depth_two", 0.8f}}, true},
  };
  // clang-format on
}

/// The peers by family. The TAP plug-ins are LADSPA ones, which naspro-bridges shows to LV2
/// hosts as urn:ladspa:<LADSPA id>; TAP Tremolo and TAP Vibrato are mono (two instances here).
/// TAP Tremolo, AutoPanner and Vibrato default to a rate and a depth of 0, which leaves them at
/// rest, so they get a rate and a depth like Zelkor's (port0 rate in Hz, port1 depth in %).
/// Every other control is at its default.
std::vector<Contender> peer_contenders() {
  // clang-format off
  return {
      {"chorus",  "TAP Chorus/Flanger", "urn:ladspa:2159", "tap-plugins", {}, false},
      {"chorus",  "GxChorus-Stereo",
       "http://guitarix.sourceforge.net/plugins/gx_chorus_stereo#_chorus_stereo", "guitarix-lv2",
       {}, false},
      {"chorus",  "Calf Multi Chorus", "http://calf.sourceforge.net/plugins/MultiChorus",
       "calf-plugins", {}, false},
      {"flanger", "mda ThruZero", "http://drobilla.net/plugins/mda/ThruZero", "mda-lv2", {},
       false},
      {"flanger", "Calf Flanger", "http://calf.sourceforge.net/plugins/Flanger", "calf-plugins",
       {}, false},
      {"tremolo", "TAP Tremolo", "urn:ladspa:2144", "tap-plugins",
       {{"port0", 4.0f}, {"port1", 70.0f}}, false},
      {"tremolo", "Calf Pulsator", "http://calf.sourceforge.net/plugins/Pulsator",
       "calf-plugins", {}, false},
      {"pan",     "TAP AutoPanner", "urn:ladspa:2146", "tap-plugins",
       {{"port0", 1.0f}, {"port1", 80.0f}}, false},
      {"pan",     "mda RoundPan", "http://drobilla.net/plugins/mda/RoundPan", "mda-lv2", {},
       false},
      {"vibrato", "TAP Vibrato", "urn:ladspa:2148", "tap-plugins",
       {{"port0", 5.0f}, {"port1", 10.0f}}, false},
  };
  // clang-format on
}

constexpr const char* kFamilies[] = {"chorus", "flanger", "tremolo", "pan", "vibrato"};

// --- LV2 features ------------------------------------------------------------------------

class UridMap {
 public:
  LV2_URID map(const char* uri) {
    auto [it, added] = ids_.try_emplace(uri, static_cast<LV2_URID>(uris_.size() + 1));
    if (added) uris_.push_back(it->first);
    return it->second;
  }
  const char* unmap(LV2_URID id) const {
    return id >= 1 && id <= uris_.size() ? uris_[id - 1].c_str() : nullptr;
  }

  static LV2_URID map_cb(LV2_URID_Map_Handle h, const char* uri) {
    return static_cast<UridMap*>(h)->map(uri);
  }
  static const char* unmap_cb(LV2_URID_Unmap_Handle h, LV2_URID id) {
    return static_cast<const UridMap*>(h)->unmap(id);
  }

 private:
  std::map<std::string, LV2_URID> ids_;
  std::vector<std::string> uris_;
};

/// What the host gives every plug-in: URID map and unmap, the options (block lengths, atom
/// sequence size, sample rate) and the block-length promises it keeps.
class HostFeatures {
 public:
  HostFeatures() {
    map_ = {&urids_, &UridMap::map_cb};
    unmap_ = {&urids_, &UridMap::unmap_cb};
    block_ = static_cast<std::int32_t>(kBlock);
    sequence_size_ = static_cast<std::int32_t>(kAtomCapacity);
    rate_ = static_cast<float>(kSampleRate);
    const LV2_URID atom_int = urids_.map(LV2_ATOM__Int);
    const LV2_URID atom_float = urids_.map(LV2_ATOM__Float);
    auto option = [&](const char* key, LV2_URID type, std::uint32_t size, const void* value) {
      return LV2_Options_Option{LV2_OPTIONS_INSTANCE, 0, urids_.map(key), size, type, value};
    };
    options_ = {
        option(LV2_BUF_SIZE__minBlockLength, atom_int, sizeof(block_), &block_),
        option(LV2_BUF_SIZE__maxBlockLength, atom_int, sizeof(block_), &block_),
        option(LV2_BUF_SIZE__nominalBlockLength, atom_int, sizeof(block_), &block_),
        option(LV2_BUF_SIZE__sequenceSize, atom_int, sizeof(sequence_size_), &sequence_size_),
        option(LV2_PARAMETERS__sampleRate, atom_float, sizeof(rate_), &rate_),
        LV2_Options_Option{LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    features_ = {{LV2_URID__map, &map_},
                 {LV2_URID__unmap, &unmap_},
                 {LV2_OPTIONS__options, options_.data()},
                 {LV2_BUF_SIZE__boundedBlockLength, nullptr},
                 {LV2_BUF_SIZE__fixedBlockLength, nullptr},
                 {LV2_BUF_SIZE__powerOf2BlockLength, nullptr}};
    for (const LV2_Feature& f : features_) list_.push_back(&f);
    list_.push_back(nullptr);
  }
  HostFeatures(const HostFeatures&) = delete;
  HostFeatures& operator=(const HostFeatures&) = delete;

  const LV2_Feature* const* list() const { return list_.data(); }
  bool gives(const char* uri) const {
    if (std::strcmp(uri, LV2_CORE__hardRTCapable) == 0) return true;
    return std::any_of(features_.begin(), features_.end(),
                       [&](const LV2_Feature& f) { return std::strcmp(f.URI, uri) == 0; });
  }
  LV2_URID map(const char* uri) { return urids_.map(uri); }

 private:
  UridMap urids_;
  LV2_URID_Map map_{};
  LV2_URID_Unmap unmap_{};
  std::int32_t block_ = 0;
  std::int32_t sequence_size_ = 0;
  float rate_ = 0.0f;
  std::vector<LV2_Options_Option> options_;
  std::vector<LV2_Feature> features_;
  std::vector<const LV2_Feature*> list_;
};

// --- Nodes -------------------------------------------------------------------------------

struct NodeDeleter {
  void operator()(LilvNode* n) const { lilv_node_free(n); }
};
using Node = std::unique_ptr<LilvNode, NodeDeleter>;

struct PortClasses {
  Node audio, control, atom, cv, input, output, optional;
  explicit PortClasses(LilvWorld* w)
      : audio(lilv_new_uri(w, LV2_CORE__AudioPort)),
        control(lilv_new_uri(w, LV2_CORE__ControlPort)),
        atom(lilv_new_uri(w, LV2_ATOM__AtomPort)),
        cv(lilv_new_uri(w, LV2_CORE__CVPort)),
        input(lilv_new_uri(w, LV2_CORE__InputPort)),
        output(lilv_new_uri(w, LV2_CORE__OutputPort)),
        optional(lilv_new_uri(w, LV2_CORE__connectionOptional)) {}
};

// --- One plug-in in the host -------------------------------------------------------------

std::uint64_t thread_cpu_ns() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<std::uint64_t>(t.tv_sec) * 1000000000u + static_cast<std::uint64_t>(t.tv_nsec);
}

/// The noise every plug-in is fed: two channels of uniform white noise at -6 dBFS peak, the
/// same for every plug-in.
struct Noise {
  std::vector<float> channel[2];
  Noise() {
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    for (auto& c : channel) {
      c.resize(std::size_t{kNoiseBlocks} * kBlock);
      for (float& s : c) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        s = static_cast<float>(static_cast<double>(state >> 11) * 0x1.0p-53 - 0.5);
      }
    }
  }
};

/// A plug-in ready to run: one instance when it has two audio inputs, two (left and right)
/// when it is mono. Owns every buffer its ports are connected to.
class Runner {
 public:
  Runner(const Contender& c, LilvWorld* world, const LilvPlugin* plugin, HostFeatures& host,
         const PortClasses& pc)
      : contender_(c) {
    if (plugin == nullptr) {
      missing_ = "not installed";
      return;
    }
    if (const std::string need = first_missing_feature(plugin, host); !need.empty()) {
      missing_ = "needs " + need;
      return;
    }
    // Every port must be of a kind this host can connect before anything is instantiated.
    const std::uint32_t ports = lilv_plugin_get_num_ports(plugin);
    std::uint32_t audio_in = 0, audio_out = 0;
    for (std::uint32_t i = 0; i < ports; ++i) {
      const LilvPort* p = lilv_plugin_get_port_by_index(plugin, i);
      if (lilv_port_is_a(plugin, p, pc.audio.get())) {
        (lilv_port_is_a(plugin, p, pc.input.get()) ? audio_in : audio_out) += 1;
      } else if (!lilv_port_is_a(plugin, p, pc.control.get()) &&
                 !lilv_port_is_a(plugin, p, pc.cv.get()) &&
                 !lilv_port_is_a(plugin, p, pc.atom.get()) &&
                 !lilv_port_has_property(plugin, p, pc.optional.get())) {
        missing_ = "has a port of a kind this host does not give (" + std::to_string(i) + ")";
        return;
      }
    }
    if (audio_in < 1 || audio_in > 2 || audio_out != audio_in) {
      missing_ = "neither mono nor stereo (" + std::to_string(audio_in) + " in, " +
                 std::to_string(audio_out) + " out)";
      return;
    }
    const std::uint32_t instances = audio_in == 1 ? 2 : 1;
    std::vector<float> defaults(ports, 0.0f);
    lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
    for (const Setting& s : c.settings) {
      Node sym(lilv_new_string(world, s.symbol));
      const LilvPort* p = lilv_plugin_get_port_by_symbol(plugin, sym.get());
      if (p == nullptr) {
        missing_ = std::string("has no port ") + s.symbol;
        return;
      }
      defaults[lilv_port_get_index(plugin, p)] = s.value;
    }
    sequence_type_ = host.map(LV2_ATOM__Sequence);
    chunk_type_ = host.map(LV2_ATOM__Chunk);

    for (std::uint32_t n = 0; n < instances; ++n) {
      LilvInstance* inst = lilv_plugin_instantiate(plugin, kSampleRate, host.list());
      if (inst == nullptr) {
        missing_ = "failed to instantiate";
        return;
      }
      instances_.push_back(inst);
      Channel ch;
      std::uint32_t in_channel = n;
      for (std::uint32_t i = 0; i < ports; ++i) {
        const LilvPort* p = lilv_plugin_get_port_by_index(plugin, i);
        const bool input = lilv_port_is_a(plugin, p, pc.input.get());
        if (lilv_port_is_a(plugin, p, pc.audio.get())) {
          if (input) {
            ch.audio_inputs.push_back({i, in_channel++});
          } else {
            audio_outputs_.emplace_back(kBlock, 0.0f);
            lilv_instance_connect_port(inst, i, audio_outputs_.back().data());
          }
        } else if (lilv_port_is_a(plugin, p, pc.control.get())) {
          controls_.push_back(std::make_unique<float>(input ? defaults[i] : 0.0f));
          lilv_instance_connect_port(inst, i, controls_.back().get());
        } else if (lilv_port_is_a(plugin, p, pc.cv.get())) {
          cv_buffers_.emplace_back(kBlock, 0.0f);
          lilv_instance_connect_port(inst, i, cv_buffers_.back().data());
        } else if (lilv_port_is_a(plugin, p, pc.atom.get())) {
          atoms_.push_back(std::make_unique<AtomBuffer>());
          ch.atoms.push_back({atoms_.back().get(), input});
          lilv_instance_connect_port(inst, i, &atoms_.back()->sequence);
        } else {
          lilv_instance_connect_port(inst, i, nullptr);  // optional, of a kind not given
        }
      }
      channels_.push_back(std::move(ch));
      reset_atoms(channels_.back());
      lilv_instance_activate(inst);
    }
  }

  ~Runner() {
    for (LilvInstance* inst : instances_) {
      lilv_instance_deactivate(inst);
      lilv_instance_free(inst);
    }
  }
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  bool ready() const { return missing_.empty(); }
  const std::string& missing() const { return missing_; }
  const Contender& contender() const { return contender_; }
  std::size_t instance_count() const { return instances_.size(); }

  /// The level of the last block out, all output channels together, in dB full scale: shows
  /// in the detail table that every plug-in measured did produce sound.
  double output_level_db() const {
    double sum = 0.0;
    std::size_t count = 0;
    for (const auto& out : audio_outputs_) {
      for (const float v : out) sum += static_cast<double>(v) * static_cast<double>(v);
      count += out.size();
    }
    return count == 0 || sum == 0.0 ? -HUGE_VAL
                                    : 10.0 * std::log10(sum / static_cast<double>(count));
  }

  /// Runs every instance on blocks first to last - 1 of the noise (taken in turn, round the
  /// noise buffers) and returns the thread's CPU nanoseconds for them. One clock reading
  /// before and one after the whole turn: a reading costs about half a microsecond, a tenth of
  /// the cheapest peer's block, so reading around each run() would weigh on the cheapest
  /// most. Between the calls the host only repoints the inputs and empties the event buffers.
  std::uint64_t run_turn(Noise& noise, std::uint32_t first, std::uint32_t last) {
    const std::uint64_t start = thread_cpu_ns();
    for (std::uint32_t block = first; block < last; ++block) {
      const std::size_t offset = std::size_t{block % kNoiseBlocks} * kBlock;
      for (std::size_t n = 0; n < instances_.size(); ++n) {
        Channel& ch = channels_[n];
        for (const AudioInput& a : ch.audio_inputs) {
          // Inputs and outputs are separate buffers, so no plug-in writes the noise.
          lilv_instance_connect_port(instances_[n], a.port,
                                     noise.channel[a.channel].data() + offset);
        }
        reset_atoms(ch);
        lilv_instance_run(instances_[n], kBlock);
      }
    }
    return thread_cpu_ns() - start;
  }

 private:
  struct AtomBuffer {
    LV2_Atom_Sequence sequence;
    std::uint8_t space[kAtomCapacity];
  };
  struct AtomPort {
    AtomBuffer* buffer;
    bool input;
  };
  struct AudioInput {
    std::uint32_t port;
    std::uint32_t channel;
  };
  struct Channel {
    std::vector<AudioInput> audio_inputs;
    std::vector<AtomPort> atoms;
  };

  /// The first feature the plug-in requires and the host does not give, or "".
  static std::string first_missing_feature(const LilvPlugin* plugin, const HostFeatures& host) {
    LilvNodes* required = lilv_plugin_get_required_features(plugin);
    std::string missing;
    LILV_FOREACH(nodes, i, required) {
      const char* uri = lilv_node_as_uri(lilv_nodes_get(required, i));
      if (!host.gives(uri)) {
        missing = uri;
        break;
      }
    }
    lilv_nodes_free(required);
    return missing;
  }

  /// An empty event sequence on an input; on an output, the whole buffer offered as a chunk.
  void reset_atoms(Channel& ch) const {
    for (AtomPort& a : ch.atoms) {
      if (a.input) {
        a.buffer->sequence.atom = {sizeof(LV2_Atom_Sequence_Body), sequence_type_};
        a.buffer->sequence.body = {0, 0};
      } else {
        a.buffer->sequence.atom = {kAtomCapacity, chunk_type_};
      }
    }
  }

  Contender contender_;
  std::string missing_;
  std::vector<LilvInstance*> instances_;
  std::vector<Channel> channels_;
  std::vector<std::vector<float>> audio_outputs_;
  std::vector<std::vector<float>> cv_buffers_;
  std::vector<std::unique_ptr<float>> controls_;
  std::vector<std::unique_ptr<AtomBuffer>> atoms_;
  LV2_URID sequence_type_ = 0;
  LV2_URID chunk_type_ = 0;
};

// --- Memory ------------------------------------------------------------------------------

std::size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

std::size_t heap_bytes_in_use() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

struct MemoryFigure {
  bool measured = false;
  std::size_t instances = 0;
  double allocated_per_instance = 0.0;
  double resident_per_instance = 0.0;
};

/// Growth of the heap in use and of the resident set per stereo instance, over `count`
/// instances each instantiated, activated and run on one block. A first instance, kept until
/// the end, loads the module and its libraries before the baseline is read.
MemoryFigure measure_memory(const Contender& zelkor, LilvWorld* world, const LilvPlugin* plugin,
                            HostFeatures& host, const PortClasses& pc, Noise& noise,
                            std::size_t count) {
  MemoryFigure figure;
  if (plugin == nullptr || count == 0) return figure;
  Runner anchor(zelkor, world, plugin, host, pc);
  if (!anchor.ready()) return figure;
  anchor.run_turn(noise, 0, 1);
  const std::size_t heap0 = heap_bytes_in_use();
  const std::size_t rss0 = resident_bytes();
  std::vector<std::unique_ptr<Runner>> runners;
  for (std::size_t i = 0; i < count; ++i) {
    runners.push_back(std::make_unique<Runner>(zelkor, world, plugin, host, pc));
    if (!runners.back()->ready()) return figure;
    runners.back()->run_turn(noise, 0, 1);
  }
  const std::size_t heap1 = heap_bytes_in_use();
  const std::size_t rss1 = resident_bytes();
  figure.measured = true;
  figure.instances = count;
  figure.allocated_per_instance =
      (static_cast<double>(heap1) - static_cast<double>(heap0)) / static_cast<double>(count);
  figure.resident_per_instance =
      (static_cast<double>(rss1) - static_cast<double>(rss0)) / static_cast<double>(count);
  return figure;
}

// --- Figures and tables ------------------------------------------------------------------

struct Measured {
  Runner* runner;
  std::vector<double> per_round;  // CPU seconds per second of audio
  double median = 0.0;
};

double median_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  if (n == 0) return 0.0;
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

/// Four decimals, five below 0.001, so that every figure keeps two significant digits.
std::string format_cost(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, v >= 0.000995 ? "%.4f" : "%.5f", v);
  return buf;
}

std::string format_ratio(double r) {
  char buf[32];
  if (r >= 10.0) {
    std::snprintf(buf, sizeof buf, "%.0f×", r);
  } else if (r >= 1.0) {
    std::snprintf(buf, sizeof buf, "%.1f×", r);
    std::string s(buf);
    const std::size_t dot = s.find(".0×");
    return dot == std::string::npos ? s : s.erase(dot, 2);
  } else {
    std::snprintf(buf, sizeof buf, "%.2f×", r);
  }
  return buf;
}

std::string peer_label(const Measured& m) {
  std::string s = m.runner->contender().name;
  if (m.runner->instance_count() == 2) s += ", one instance per channel,";
  return s + " " + format_cost(m.median);
}

void print_family_table(const std::vector<Measured>& measured,
                        const std::vector<const Runner*>& missing) {
  std::printf("| family | Zelkor | best peer | ratio |\n|---|---|---|---|\n");
  for (const char* family : kFamilies) {
    const Measured* zelkor = nullptr;
    std::vector<const Measured*> peers;
    for (const Measured& m : measured) {
      if (std::strcmp(m.runner->contender().family, family) != 0) continue;
      if (m.runner->contender().zelkor) {
        zelkor = &m;
      } else {
        peers.push_back(&m);
      }
    }
    std::stable_sort(peers.begin(), peers.end(),
                     [](const Measured* a, const Measured* b) { return a->median < b->median; });
    std::vector<std::string> others;
    for (std::size_t i = 1; i < peers.size(); ++i) others.push_back(peer_label(*peers[i]));
    for (const Runner* r : missing) {
      if (!r->contender().zelkor && std::strcmp(r->contender().family, family) == 0) {
        others.push_back(std::string(r->contender().name) + " missing");
      }
    }
    std::string best = peers.empty() ? "no peer measured" : peer_label(*peers.front());
    if (!others.empty()) {
      best += " (";
      for (std::size_t i = 0; i < others.size(); ++i) best += (i ? ", " : "") + others[i];
      best += ")";
    }
    const std::string zelkor_cost = zelkor ? format_cost(zelkor->median) : "missing";
    const std::string ratio = zelkor && !peers.empty() && peers.front()->median > 0.0
                                  ? format_ratio(zelkor->median / peers.front()->median)
                                  : "–";
    std::printf("| %s | %s | %s | %s |\n", family, zelkor_cost.c_str(), best.c_str(),
                ratio.c_str());
  }
}

void print_detail_table(const std::vector<Measured>& measured,
                        const std::vector<const Runner*>& missing) {
  std::printf(
      "\n| family | plug-in | URI | instances | median | fastest round | slowest round | "
      "output RMS |\n|---|---|---|---|---|---|---|---|\n");
  for (const Measured& m : measured) {
    const Contender& c = m.runner->contender();
    const auto [lo, hi] = std::minmax_element(m.per_round.begin(), m.per_round.end());
    std::printf("| %s | %s | %s | %zu | %s | %s | %s | %.1f dBFS |\n", c.family, c.name, c.uri,
                m.runner->instance_count(), format_cost(m.median).c_str(), format_cost(*lo).c_str(),
                format_cost(*hi).c_str(), m.runner->output_level_db());
  }
  for (const Runner* r : missing) {
    const Contender& c = r->contender();
    std::printf("| %s | %s | %s | – | missing: %s (%s) | | | |\n", c.family, c.name, c.uri,
                r->missing().c_str(), c.package);
  }
}

struct Options {
  int rounds = 5;
  double seconds = 10.0;
  std::size_t memory_instances = 8;
  bool detail = false;
};

[[noreturn]] void usage(int code) {
  std::fprintf(code ? stderr : stdout,
               "usage: zelkor_bench_peers [--rounds N] [--seconds S] [--memory-instances N] "
               "[--detail]\n"
               "  --rounds N            rounds whose median is shown (1 to 99, default 5)\n"
               "  --seconds S           seconds of audio per plug-in and round (0.1 to 600, "
               "default 10)\n"
               "  --memory-instances N  stereo Zelkor instances for the memory figure (0 to 64, "
               "default 8; 0 skips it)\n"
               "  --detail              also print every plug-in's figures and why a peer is "
               "missing\n"
               "Finds the plug-ins through LV2_PATH; scripts/bench-peers.sh sets it.\n");
  std::exit(code);
}

Options parse_options(int argc, char** argv) {
  Options o;
  auto number = [&](int& i, double lo, double hi, bool whole) {
    if (i + 1 >= argc) {
      std::fprintf(stderr, "zelkor_bench_peers: %s needs a value\n", argv[i]);
      usage(2);
    }
    char* end = nullptr;
    const double v = std::strtod(argv[++i], &end);
    if (end == argv[i] || *end != '\0' || !(v >= lo && v <= hi) || (whole && v != std::floor(v))) {
      std::fprintf(stderr, "zelkor_bench_peers: %s takes %s from %g to %g, not '%s'\n", argv[i - 1],
                   whole ? "a whole number" : "a number", lo, hi, argv[i]);
      usage(2);
    }
    return v;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--rounds") {
      o.rounds = static_cast<int>(std::lround(number(i, 1, 99, true)));
    } else if (a == "--seconds") {
      o.seconds = number(i, 0.1, 600, false);
    } else if (a == "--memory-instances") {
      o.memory_instances = static_cast<std::size_t>(std::lround(number(i, 0, 64, true)));
    } else if (a == "--detail") {
      o.detail = true;
    } else if (a == "--help" || a == "-h") {
      usage(0);
    } else {
      std::fprintf(stderr, "zelkor_bench_peers: unknown option '%s'\n", argv[i]);
      usage(2);
    }
  }
  return o;
}

/// Measures everything and prints the tables; 1 when Zelkor itself could not be measured.
int measure_and_print(LilvWorld* world, const Options& options) {
  const LilvPlugins* all = lilv_world_get_all_plugins(world);
  const PortClasses pc(world);
  HostFeatures host;
  Noise noise;

  auto find = [&](const char* uri) -> const LilvPlugin* {
    Node node(lilv_new_uri(world, uri));
    return lilv_plugins_get_by_uri(all, node.get());
  };

  std::vector<Contender> contenders = zelkor_contenders();
  for (Contender& c : peer_contenders()) contenders.push_back(std::move(c));

  // Memory first, in a heap nothing else has used and freed yet.
  const MemoryFigure memory = measure_memory(contenders.front(), world, find(kZelkorStereoURI),
                                             host, pc, noise, options.memory_instances);

  std::vector<std::unique_ptr<Runner>> runners;
  std::vector<const Runner*> missing;
  std::vector<Measured> measured;
  for (const Contender& c : contenders) {
    runners.push_back(std::make_unique<Runner>(c, world, find(c.uri), host, pc));
  }
  for (const auto& r : runners) {
    if (r->ready()) {
      measured.push_back({r.get(), {}, 0.0});
    } else {
      missing.push_back(r.get());
    }
  }

  const auto blocks_per_round =
      static_cast<std::uint32_t>(std::ceil(options.seconds * kSampleRate / kBlock));
  const double audio_seconds = blocks_per_round * static_cast<double>(kBlock) / kSampleRate;

  // Settle: every plug-in takes in its settings and fills its delay lines once.
  for (Measured& m : measured) {
    m.runner->run_turn(noise, 0, kNoiseBlocks);
  }

  std::vector<std::uint64_t> spent(measured.size());
  std::uint32_t turn = 0;
  for (int round = 0; round < options.rounds; ++round) {
    std::fill(spent.begin(), spent.end(), 0);
    for (std::uint32_t first = 0; first < blocks_per_round; first += kTurnBlocks, ++turn) {
      const std::uint32_t last = std::min(first + kTurnBlocks, blocks_per_round);
      // Each turn starts with another plug-in, so none always follows the same one.
      for (std::size_t k = 0; k < measured.size(); ++k) {
        const std::size_t i = (k + turn) % measured.size();
        spent[i] += measured[i].runner->run_turn(noise, first, last);
      }
    }
    for (std::size_t i = 0; i < measured.size(); ++i) {
      measured[i].per_round.push_back(static_cast<double>(spent[i]) * 1e-9 / audio_seconds);
    }
  }
  for (Measured& m : measured) m.median = median_of(m.per_round);

  std::printf(
      "CPU seconds per second of audio, 48 kHz stereo, block %u, noise input; median "
      "of %d round%s of %.1f s of audio per plug-in, interleaved in one run.\n\n",
      kBlock, options.rounds, options.rounds == 1 ? "" : "s", audio_seconds);
  print_family_table(measured, missing);
  if (memory.measured) {
    std::printf(
        "\nZelkor memory per stereo instance (growth over %zu instances, each "
        "instantiated, activated and run on one block): heap allocated (mallinfo2) %.1f MB "
        "(%.1f MiB), resident (/proc/self/statm) %.1f MB (%.1f MiB).\n",
        memory.instances, memory.allocated_per_instance * 1e-6,
        memory.allocated_per_instance / (1024.0 * 1024.0), memory.resident_per_instance * 1e-6,
        memory.resident_per_instance / (1024.0 * 1024.0));
  }
  if (options.detail) print_detail_table(measured, missing);

  const bool zelkor_missing = std::any_of(missing.begin(), missing.end(),
                                          [](const Runner* r) { return r->contender().zelkor; });
  if (zelkor_missing) {
    std::fprintf(stderr,
                 "zelkor_bench_peers: the Zelkor stereo plug-in (%s) was not found or did not "
                 "start; LV2_PATH must include the build tree's lv2-bundles folder\n",
                 kZelkorStereoURI);
  }
  return zelkor_missing ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse_options(argc, argv);
  LilvWorld* world = lilv_world_new();
  lilv_world_load_all(world);
  const int status = measure_and_print(world, options);
  lilv_world_free(world);
  return status;
}
