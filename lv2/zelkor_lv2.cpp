// The Zelkor LV2 plug-in: a thin host of the unit. Each instance opens the unit through its
// component entry ZelkorEntry and drives it through the host API only; the unit does the
// rest. Two descriptors, mono and stereo, share this code (zelkor_lv2_ports.h has the port
// layout; the TTL that hosts read is generated from the unit's own answers at build time).
//
// Parameter delivery. In other hosts the unit hears parameter changes through its event
// listener on a run loop. Run loops lock and allocate, so on the audio thread this wrapper
// delivers them itself: at the start of run() every control port whose value differs from
// the value last handed over is written into the unit's store (an atomic store) and handed to
// the unit's own listener callback as a parameter-change event, before anything is rendered.
// After Initialize (instantiate) and Reset (activate) all 22 are handed over again, as the
// unit's own posting would. The events that Initialize and Reset also post to the run loop of
// the instantiating thread are never pumped here; the loop keeps them, coalesced, until the
// module is unloaded.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "lv2/atom/atom.h"
#include "lv2/buf-size/buf-size.h"
#include "lv2/core/lv2.h"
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
/// up for; the default when the host gives no options, no URID map or no such option.
std::uint32_t host_max_block(const LV2_Feature* const* features) {
  const LV2_URID_Map* map = nullptr;
  const LV2_Options_Option* options = nullptr;
  for (const LV2_Feature* const* f = features; f != nullptr && *f != nullptr; ++f) {
    if (std::strcmp((*f)->URI, LV2_URID__map) == 0) {
      map = static_cast<const LV2_URID_Map*>((*f)->data);
    } else if (std::strcmp((*f)->URI, LV2_OPTIONS__options) == 0) {
      options = static_cast<const LV2_Options_Option*>((*f)->data);
    }
  }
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

/// The host's URID map, or null.
const LV2_URID_Map* host_map(const LV2_Feature* const* features) {
  for (const LV2_Feature* const* f = features; f != nullptr && *f != nullptr; ++f) {
    if (std::strcmp((*f)->URI, LV2_URID__map) == 0) return static_cast<const LV2_URID_Map*>((*f)->data);
  }
  return nullptr;
}

/// Parameters whose change restarts the LFOs of both channels.
constexpr std::uint32_t kRestartingParameters =
    (1u << kZelkorParam_EffectTypeOne) | (1u << kZelkorParam_RateOne) |
    (1u << kZelkorParam_ModIndexOne) | (1u << kZelkorParam_FrequencyModOne) |
    (1u << kZelkorParam_EffectTypeTwo) | (1u << kZelkorParam_RateTwo) |
    (1u << kZelkorParam_ModIndexTwo) | (1u << kZelkorParam_FrequencyModTwo);

/// One plug-in instance: the unit, the host's port buffers and what was last handed over.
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
    zelkor = static_cast<Zelkor*>(unit->storage);
    for (std::uint32_t c = 0; c < layout.channels; ++c) bypass_input[c].assign(max_frames, 0.0f);
    pending = kAllParameters;
    return zelkor != nullptr;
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

  /// Clears the signal state and hands every value over again at the next run().
  void reset() {
    AudioUnitReset(unit, kAudioUnitScope_Global, 0);
    pending = kAllParameters;
    bypass_known = false;
    sync.reset();
  }

  /// Audio thread: hands over the changed values, then renders n frames in slices of at most
  /// max_frames, split where the tempo sync restarts the LFOs on the beat grid. Nothing here
  /// allocates, locks or makes a system call.
  void run(std::uint32_t n) noexcept {
    const std::uint32_t released = sync.begin(n);
    for (std::uint32_t c = 0; c < 2; ++c) {
      if ((released & (1u << c)) != 0) pending |= 1u << zelkor_lv2::kRateParameters[c];
    }
    hand_over_changed_controls();
    update_bypass();

    bool connected = true;
    for (std::uint32_t c = 0; c < layout.channels; ++c) {
      if (inputs[c] == nullptr || outputs[c] == nullptr) connected = false;
    }
    std::uint32_t frame = 0;
    for (;;) {
      hand_over_synced_rates(sync.at(frame));
      if (frame >= n) break;
      const std::uint32_t next = sync.next_boundary(frame);
      if (connected) render(frame, next);
      frame = next;
    }
    // Also for n = 0: the unit still takes the pending values then.
    if (n == 0 && connected) render(0, 0);
    publish_effective_rates();
  }

 private:
  /// Renders frames [begin, end) of the port buffers, in slices of at most max_frames.
  void render(std::uint32_t begin, std::uint32_t end) noexcept {
    AudioBufferList in;
    AudioBufferList out;
    in.mNumberBuffers = out.mNumberBuffers = layout.channels;
    std::uint32_t done = begin;
    do {
      const std::uint32_t frames = std::min(end - done, max_frames);
      const auto bytes = static_cast<std::uint32_t>(frames * sizeof(float));
      for (std::uint32_t c = 0; c < layout.channels; ++c) {
        float* source = const_cast<float*>(inputs[c]) + done;  // never written: see below
        if (bypassed) {
          // The kit's bypass copies input to output channel by channel, which goes wrong when
          // a host gives one channel's output the other channel's input buffer (LV2 allows
          // any input to share any output's buffer); a copy of the input cannot be shared.
          // The copy also keeps the plug-in's output finite and inside [-1, 1] when bypassed,
          // a non-finite sample taken as silence as the unit takes it.
          float* copy = bypass_input[c].data();
          for (std::uint32_t i = 0; i < frames; ++i) {
            const float x = source[i];
            copy[i] = std::isfinite(x) ? std::clamp(x, -1.0f, 1.0f) : 0.0f;
          }
          source = copy;
        }
        // The unit reads all input before it writes any output.
        in.mBuffers[c] = {1, bytes, source};
        out.mBuffers[c] = {1, bytes, outputs[c] + done};
      }
      AudioUnitRenderActionFlags flags = 0;
      if (AudioUnitProcess(unit, &flags, nullptr, frames, &in, &out) != noErr) {
        for (std::uint32_t c = 0; c < layout.channels; ++c) std::fill_n(outputs[c] + done, frames, 0.0f);
      }
      done += frames;
    } while (done < end);
  }

  /// Hands one value to the unit as a parameter-change event, as the unit's own listener
  /// would receive it. Audio thread: atomic stores and arithmetic only.
  void hand_over(AudioUnitParameterID id, float value) noexcept {
    AudioUnitSetParameter(unit, id, kAudioUnitScope_Global, 0, value, 0);
    unit_values[id] = std::bit_cast<std::uint32_t>(value);
    AudioUnitEvent event;
    event.mEventType = kAudioUnitEvent_ParameterValueChange;
    event.mArgument.mParameter = {unit, id, kAudioUnitScope_Global, 0};
    zelkor->parameter_changed(event, value);
  }

  /// The Rates the tempo sync sets at this frame (each restarts the LFOs right here).
  void hand_over_synced_rates(const zelkor_lv2::TransportSync::Handover& handover) noexcept {
    for (std::uint32_t c = 0; c < 2; ++c) {
      if ((handover.hand & (1u << c)) != 0) hand_over(zelkor_lv2::kRateParameters[c], handover.rate[c]);
    }
  }

  /// The Rate each channel runs at, for the UI and the host.
  void publish_effective_rates() noexcept {
    for (std::uint32_t c = 0; c < 2; ++c) {
      if (effective_rates[c] != nullptr) {
        *effective_rates[c] = std::bit_cast<float>(unit_values[zelkor_lv2::kRateParameters[c]]);
      }
    }
  }

  /// Writes each changed control value into the unit's store and hands it to the unit's
  /// listener callback, in id order. Audio thread: atomic stores and arithmetic only.
  void hand_over_changed_controls() noexcept {
    std::uint32_t handed = 0;
    for (AudioUnitParameterID id = 0; id < kZelkorParameterCount; ++id) {
      // A synced channel's Rate comes from the tempo; its port waits until sync is off.
      if ((id == zelkor_lv2::kRateParameters[0] && sync.drives(0)) ||
          (id == zelkor_lv2::kRateParameters[1] && sync.drives(1))) {
        continue;
      }
      const bool due = (pending & (1u << id)) != 0;
      float value = 0.0f;
      if (controls[id] != nullptr) {
        value = *controls[id];
        if (!due && std::bit_cast<std::uint32_t>(value) == handed_over[id]) continue;
      } else {
        // An unconnected port keeps whatever the store holds (the default at first).
        if (!due) continue;
        AudioUnitGetParameter(unit, id, kAudioUnitScope_Global, 0, &value);
      }
      handed_over[id] = std::bit_cast<std::uint32_t>(value);
      handed |= 1u << id;
      hand_over(id, value);
    }
    // Keep the synced Rates' bits: they are handed over once sync lets go of them.
    pending &= (sync.drives(0) ? 1u << zelkor_lv2::kRateParameters[0] : 0u) |
               (sync.drives(1) ? 1u << zelkor_lv2::kRateParameters[1] : 0u);
    if ((handed & kRestartingParameters) != 0) sync.restarted_off_grid();
  }

  /// The lv2:enabled port: above 0 processes, anything else (0, NaN) bypasses.
  void update_bypass() noexcept {
    const bool bypass = enabled != nullptr && !(*enabled > 0.0f);
    if (bypass_known && bypass == bypassed) return;
    const std::uint32_t on = bypass ? 1u : 0u;
    AudioUnitSetProperty(unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, &on,
                         static_cast<std::uint32_t>(sizeof(on)));
    bypassed = bypass;
    bypass_known = true;
  }

  const PluginLayout& layout;
  std::uint32_t max_frames;
  AudioUnit unit = nullptr;
  Zelkor* zelkor = nullptr;
  const float* controls[kZelkorParameterCount] = {};
  const float* enabled = nullptr;
  const float* inputs[2] = {};
  float* outputs[2] = {};
  std::vector<float> bypass_input[2];
  std::uint32_t handed_over[kZelkorParameterCount] = {};  ///< port values last handed over
  std::uint32_t unit_values[kZelkorParameterCount] = {};  ///< the Rates the unit has, as bits
  zelkor_lv2::TransportSync sync;
  float* effective_rates[2] = {nullptr, nullptr};
  std::uint32_t pending = kAllParameters;
  bool bypassed = false;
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
    auto instance = std::make_unique<Instance>(*layout, host_max_block(features));
    if (!instance->open(rate, host_map(features))) return nullptr;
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
