// The Zelkor LV2 plug-in: a thin host of the unit. Each instance opens the unit through its
// component entry ZelkorEntry and drives it through the host API only; the unit does the
// rest. Two descriptors, mono and stereo, share this code (zelkor_lv2_ports.h has the port
// layout; the TTL that hosts read is generated from the unit's own answers at build time).
//
// Parameter delivery. In other hosts the unit hears parameter changes through its event
// listener on a run loop. Run loops lock and allocate, so on the audio thread this wrapper
// delivers them itself: at the start of run() every control port whose value changed becomes
// that control's target in a Control_Path (Zelkor_Control_Path.h), which writes it into the
// unit's store (an atomic store) and hands values to the unit's own listener callback as
// parameter-change events while it renders: ramped over a few milliseconds, or around a
// restart faded out and in, so that no change clicks. After Initialize (instantiate) and
// Reset (activate) all 22 are handed over at once before the first frame, as the unit's own
// posting would. The events that Initialize and Reset also post to the run loop of the
// instantiating thread are never pumped here; the loop keeps them, coalesced, until the
// module is unloaded. The host's bypass switch crossfades in the Control_Path; the kit's
// bypass is not used.
//
// Tempo sync (zelkor_lv2_sync.h). A synced channel's Rate port is left alone; its Rate comes
// from the host's transport instead, set through the same Control_Path at the frames the sync
// asks for, a fade ahead of each grid point so that the restart lands on it; where the
// transport starts or jumps onto a cycle start, at that frame without a fade.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "lv2/atom/atom.h"
#include "lv2/buf-size/buf-size.h"
#include "lv2/core/lv2.h"
#include "lv2/core/lv2_util.h"
#include "lv2/Zelkor_Control_Path.h"
#include "lv2/options/options.h"
#include "lv2/urid/urid.h"
#include "lv2/zelkor_lv2_ports.h"
#include "lv2/zelkor_lv2_sync.h"
#include "platform/audio_unit/AUComponent.h"
#include "platform/audio_unit/AUEventServices.h"
#include "unit/Zelkor.h"

namespace {

using zelkor_lv2::PluginLayout;

constexpr std::uint32_t kAllParameters = (1u << kZelkorParameterCount) - 1u;

/// The host's bufsz:maxBlockLength from the options feature, limited to what the unit is set
/// up for; the default when the host gives no options, no URID map (`map`) or no such option.
std::uint32_t host_max_block(const LV2_Feature* const* features, const LV2_URID_Map* map) {
  const auto* options =
      static_cast<const LV2_Options_Option*>(lv2_features_data(features, LV2_OPTIONS__options));
  if (map == nullptr || map->map == nullptr || options == nullptr) return zelkor_lv2::kDefaultMaxBlock;

  const LV2_URID max_block = map->map(map->handle, LV2_BUF_SIZE__maxBlockLength);
  const LV2_URID atom_int = map->map(map->handle, LV2_ATOM__Int);
  const LV2_URID atom_long = map->map(map->handle, LV2_ATOM__Long);
  for (const LV2_Options_Option* o = options; o->key != 0 || o->value != nullptr; ++o) {
    if (o->key != max_block || o->value == nullptr) continue;
    std::int64_t frames = 0;
    if (o->type == atom_int && o->size == sizeof(std::int32_t)) {
      std::int32_t v = 0;
      std::memcpy(&v, o->value, sizeof(v));
      frames = v;
    } else if (o->type == atom_long && o->size == sizeof(std::int64_t)) {
      std::memcpy(&frames, o->value, sizeof(frames));
    } else {
      continue;
    }
    if (frames <= 0) continue;
    return static_cast<std::uint32_t>(
        std::min<std::int64_t>(frames, zelkor_lv2::kLargestMaxBlock));
  }
  return zelkor_lv2::kDefaultMaxBlock;
}

/// One plug-in instance: the unit, the host's port buffers, the path its control values take
/// and the port values last seen.
class Instance {
 public:
  Instance(const PluginLayout& plugin_layout, std::uint32_t max_block)
      : layout(plugin_layout), max_frames(max_block) {}
  ~Instance() {
    if (unit != nullptr) AudioComponentInstanceDispose(unit);
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  /// Opens and initialises the unit at `rate`; false when the unit refuses (a sample rate
  /// outside 8 kHz .. 384 kHz, say). May allocate: instantiation thread.
  bool open(double rate, const LV2_URID_Map* map) {
    sync.init(map, rate);
    if (AudioComponentInstanceNew(ZelkorEntry, &unit) != noErr) return false;
    const AudioStreamBasicDescription format{rate, layout.channels, true};
    const auto size = static_cast<std::uint32_t>(sizeof(format));
    if (AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0,
                             &format, size) != noErr ||
        AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0,
                             &format, size) != noErr ||
        AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice,
                             kAudioUnitScope_Global, 0, &max_frames,
                             static_cast<std::uint32_t>(sizeof(max_frames))) != noErr ||
        AudioUnitInitialize(unit) != noErr) {
      return false;
    }
    auto* zelkor = static_cast<Zelkor*>(unit->storage);
    if (zelkor == nullptr) return false;
    controls_path = std::make_unique<zelkor_lv2::Control_Path>(unit, *zelkor, layout.channels,
                                                                max_frames, rate);
    sync.set_lead(controls_path->fade_frames());
    pending = kAllParameters;
    return true;
  }

  /// Remembers a port's buffer (null for a control port: its stored value is kept).
  void connect(std::uint32_t port, void* data) noexcept {
    if (port < zelkor_lv2::kControlPortCount) {
      controls[port] = static_cast<const float*>(data);
    } else if (port == zelkor_lv2::kEnabledPort) {
      enabled = static_cast<const float*>(data);
    } else if (port >= zelkor_lv2::kFirstAudioPort && port < layout.audio_port_end()) {
      const std::uint32_t audio = port - zelkor_lv2::kFirstAudioPort;
      if (audio < layout.channels) {
        inputs[audio] = static_cast<const float*>(data);
      } else {
        outputs[audio - layout.channels] = static_cast<float*>(data);
      }
    } else if (port == layout.transport_port()) {
      sync.connect_transport(static_cast<const LV2_Atom_Sequence*>(data));
    } else {
      for (std::uint32_t c = 0; c < 2; ++c) {
        if (port == layout.sync_port(c)) sync.connect_sync(c, static_cast<const float*>(data));
        if (port == layout.effective_rate_port(c)) effective_rates[c] = static_cast<float*>(data);
      }
    }
  }

  /// Clears the signal state and hands every value over again, at once, at the next run().
  void reset() {
    AudioUnitReset(unit, kAudioUnitScope_Global, 0);
    controls_path->start_over();
    sync.reset();
    pending = kAllParameters;
    bypass_known = false;
  }

  /// Audio thread: passes the changed port values on, then renders n frames. Nothing here
  /// allocates, locks or makes a system call.
  void run(std::uint32_t n) noexcept {
    const std::uint32_t released = sync.begin(n);
    for (std::uint32_t c = 0; c < 2; ++c) {
      if ((released & (1u << c)) != 0) pending |= 1u << zelkor_tempo::kSyncedRateParameters[c];
    }
    pass_changed_controls_on();
    pass_synced_rates_on(n);
    publish_effective_rates();
    for (std::uint32_t c = 0; c < layout.channels; ++c) {
      if (inputs[c] == nullptr || outputs[c] == nullptr) return;
    }
    controls_path->process(inputs, outputs, n);
    // A restart at a jump that had to wait for a fade in progress: off the grid.
    if (controls_path->take_deferred_restart()) sync.restarted_off_grid();
  }

 private:
  /// Each control port whose value changed since the last run() becomes that control's new
  /// target, in id order; after open() and reset() all of them (an unconnected port keeps what
  /// the store holds, the default at first).
  void pass_changed_controls_on() noexcept {
    bool restarting = false;
    for (AudioUnitParameterID id = 0; id < kZelkorParameterCount; ++id) {
      // A synced channel's Rate comes from the tempo; its port waits until sync is off.
      if ((id == zelkor_tempo::kSyncedRateParameters[0] && sync.drives(0)) ||
          (id == zelkor_tempo::kSyncedRateParameters[1] && sync.drives(1))) {
        continue;
      }
      const bool due = (pending & (1u << id)) != 0;
      float value = 0.0f;
      if (controls[id] != nullptr) {
        value = *controls[id];
        if (!due && std::bit_cast<std::uint32_t>(value) == seen[id]) continue;
      } else {
        if (!due) continue;
        AudioUnitGetParameter(unit, id, kAudioUnitScope_Global, 0, &value);
      }
      seen[id] = std::bit_cast<std::uint32_t>(value);
      controls_path->set_target(id, value);
      if (zelkor_lv2::Control_Path::restarts(id)) restarting = true;
    }
    // The synced Rates' bits wait: they are passed on once sync lets go of them.
    pending &= (sync.drives(0) ? 1u << zelkor_tempo::kSyncedRateParameters[0] : 0u) |
               (sync.drives(1) ? 1u << zelkor_tempo::kSyncedRateParameters[1] : 0u);
    if (restarting) sync.restarted_off_grid();
    // The lv2:enabled port: above 0 processes, anything else (0, NaN) bypasses.
    const bool processing = enabled == nullptr || *enabled > 0.0f;
    if (!bypass_known || processing != was_processing) controls_path->set_processing(processing);
    was_processing = processing;
    bypass_known = true;
  }

  /// Walks the block's transport events and grid restarts and passes the synced Rates on
  /// at their frames (a restart without a new Rate as an LFO restart).
  void pass_synced_rates_on(std::uint32_t n) noexcept {
    std::uint32_t frame = 0;
    for (;;) {
      const zelkor_lv2::TransportSync::Handover handover = sync.at(frame);
      for (std::uint32_t c = 0; c < 2; ++c) {
        if ((handover.hand & (1u << c)) != 0) {
          controls_path->set_target(zelkor_tempo::kSyncedRateParameters[c], handover.rate[c], frame);
        }
      }
      if (handover.at_once) {
        controls_path->restart_oscillators_at_once(frame);
      } else if (handover.restart && handover.hand == 0) {
        controls_path->restart_oscillators(frame);
      }
      if (frame >= n) break;
      frame = sync.next_boundary(frame);
    }
  }

  /// The Rate each channel runs at (or goes to), for the UI and the host.
  void publish_effective_rates() noexcept {
    for (std::uint32_t c = 0; c < 2; ++c) {
      if (effective_rates[c] != nullptr) {
        *effective_rates[c] = controls_path->target(zelkor_tempo::kSyncedRateParameters[c]);
      }
    }
  }

  const PluginLayout& layout;
  std::uint32_t max_frames;
  AudioUnit unit = nullptr;
  std::unique_ptr<zelkor_lv2::Control_Path> controls_path;
  zelkor_lv2::TransportSync sync;
  float* effective_rates[2] = {nullptr, nullptr};
  const float* controls[kZelkorParameterCount] = {};
  const float* enabled = nullptr;
  const float* inputs[2] = {};
  float* outputs[2] = {};
  std::uint32_t seen[kZelkorParameterCount] = {};
  std::uint32_t pending = kAllParameters;
  bool was_processing = true;
  bool bypass_known = false;
};

const PluginLayout* layout_of(const LV2_Descriptor* descriptor);

// ---- LV2 entry points ------------------------------------------------------------------------

/// Instantiation thread. Opens and initialises the unit at the host's sample rate (NULL when
/// the unit refuses it: below 8 kHz or above 384 kHz) with the host's maximum block length
/// when it offers one. Everything the instance will ever need is allocated here.
LV2_Handle instantiate(const LV2_Descriptor* descriptor, double rate, const char* /*bundle*/,
                       const LV2_Feature* const* features) {
  const PluginLayout* layout = layout_of(descriptor);
  if (layout == nullptr) return nullptr;
  try {
    const auto* map = static_cast<const LV2_URID_Map*>(lv2_features_data(features, LV2_URID__map));
    auto instance = std::make_unique<Instance>(*layout, host_max_block(features, map));
    if (!instance->open(rate, map)) return nullptr;
    return instance.release();
  } catch (...) {
    return nullptr;
  }
}

/// Audio thread (or any thread, between runs). Stores the buffer pointer: no allocation, no
/// lock, no system call.
void connect_port(LV2_Handle handle, std::uint32_t port, void* data) {
  static_cast<Instance*>(handle)->connect(port, data);
}

/// Instantiation thread, never concurrently with run(). Resets the unit (every effect
/// restarted, every filter and delay line cleared) and hands all values over at the next run.
void activate(LV2_Handle handle) { static_cast<Instance*>(handle)->reset(); }

/// Audio thread. Hands the changed control values to the unit, then renders n frames (in
/// slices of at most the maximum block length). Input and output may be the same buffer.
/// No allocation, no lock, no system call, no exception.
void run(LV2_Handle handle, std::uint32_t n) { static_cast<Instance*>(handle)->run(n); }

/// Instantiation thread. Nothing to stop: the next activate() resets the unit.
void deactivate(LV2_Handle /*handle*/) {}

/// Instantiation thread. Closes the unit and frees everything the instance holds.
void cleanup(LV2_Handle handle) { delete static_cast<Instance*>(handle); }

/// Any thread. The plug-in offers no extension interface.
const void* extension_data(const char* /*uri*/) { return nullptr; }

const LV2_Descriptor kDescriptors[zelkor_lv2::kPluginCount] = {
    {zelkor_lv2::kMonoURI, instantiate, connect_port, activate, run, deactivate, cleanup,
     extension_data},
    {zelkor_lv2::kStereoURI, instantiate, connect_port, activate, run, deactivate, cleanup,
     extension_data},
};

const PluginLayout* layout_of(const LV2_Descriptor* descriptor) {
  for (std::uint32_t i = 0; i < zelkor_lv2::kPluginCount; ++i) {
    if (descriptor == &kDescriptors[i]) return zelkor_lv2::kPlugins[i];
  }
  return nullptr;
}

}  // namespace

/// Any thread. The plug-in descriptors: 0 mono, 1 stereo, NULL past the end.
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index) {
  return index < zelkor_lv2::kPluginCount ? &kDescriptors[index] : nullptr;
}
