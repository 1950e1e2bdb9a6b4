// Where the LV2 plug-in, its TTL generator and its tests meet: the plug-in URIs, the port
// indices and the port symbols. Symbols are what host sessions store, so they never change;
// a new port gets a new symbol at the end.
//
//   ports 0 .. 21   control inputs, port i is the unit's parameter i
//   port 22         the host's bypass switch (lv2:enabled), 1 = processing, 0 = bypassed
//   ports 23 ..     audio: mono in, out; stereo in_left, in_right, out_left, out_right
//   then            tempo sync: sync_one, sync_two (inputs, note values, 0 = off),
//                   effective_rate_one, effective_rate_two (outputs, the Rate the unit runs
//                   at, Hz) and transport (atom input of time:Position)
//
// Version 1.2 had ports up to the audio ports; the tempo-sync ports came in 1.4, after them,
// so sessions and presets of 1.2 find every port where it was.
#pragma once

#include <cstdint>

#include "tempo/sync_parameters.h"
#include "unit/ZelkorParameters.h"

namespace zelkor_lv2 {

inline constexpr const char* kMonoURI = "https://zelkor.org/lv2/zelkor#mono";
inline constexpr const char* kStereoURI = "https://zelkor.org/lv2/zelkor#stereo";
inline constexpr const char* kPresetPrefix = "https://zelkor.org/lv2/zelkor/presets#";

/// The plug-ins' LV2 version (lv2:minorVersion, lv2:microVersion), which is not the unit's
/// version number: hosts take an odd minor or micro version, or minor version 0, for a
/// development build that they flag or hide, so a release carries even numbers. A release
/// that adds ports raises the minor version by 2; any other release raises the micro version
/// by 2.
inline constexpr std::uint32_t kMinorVersion = 4;
inline constexpr std::uint32_t kMicroVersion = 0;

inline constexpr std::uint32_t kControlPortCount = kZelkorParameterCount;
inline constexpr std::uint32_t kEnabledPort = kControlPortCount;
inline constexpr std::uint32_t kFirstAudioPort = kEnabledPort + 1;
inline constexpr const char* kEnabledSymbol = "enabled";

/// The tempo-sync ports, per effect channel (one, two), and the transport input.
inline constexpr const char* kSyncSymbols[2] = {"sync_one", "sync_two"};
inline constexpr const char* kSyncNames[2] = {"Sync One", "Sync Two"};
inline constexpr const char* kEffectiveRateSymbols[2] = {"effective_rate_one", "effective_rate_two"};
inline constexpr const char* kEffectiveRateNames[2] = {"Effective Rate One", "Effective Rate Two"};
inline constexpr const char* kTransportSymbol = "transport";
// Each sync port drives its channel's Rate parameter (zelkor_tempo::kSyncedRateParameters).
static_assert(zelkor_tempo::kSyncedRateParameters[0] == kZelkorParam_RateOne &&
              zelkor_tempo::kSyncedRateParameters[1] == kZelkorParam_RateTwo);

/// Control port symbols, indexed by parameter id.
inline constexpr const char* kControlSymbols[kControlPortCount] = {
    "output_level_one", "effect_type_one", "amplitude_one",    "rate_one",
    "delay_one",        "depth_one",       "mod_index_one",    "frequency_mod_one",
    "output_level_two", "effect_type_two", "amplitude_two",    "rate_two",
    "delay_two",        "depth_two",       "mod_index_two",    "frequency_mod_two",
    "split_frequency",  "split_resonance", "dry_level_one",    "feedback_one",
    "feedback_two",     "dry_level_two",
};

/// One of the two plug-ins: its URI, its name and its audio ports.
struct PluginLayout {
  const char* uri;
  const char* name;
  std::uint32_t channels;
  const char* input_symbols[2];
  const char* input_names[2];
  const char* output_symbols[2];
  const char* output_names[2];

  std::uint32_t input_port(std::uint32_t channel) const { return kFirstAudioPort + channel; }
  std::uint32_t output_port(std::uint32_t channel) const {
    return kFirstAudioPort + channels + channel;
  }
  std::uint32_t audio_port_end() const { return kFirstAudioPort + 2 * channels; }
  std::uint32_t sync_port(std::uint32_t channel) const { return audio_port_end() + channel; }
  std::uint32_t effective_rate_port(std::uint32_t channel) const {
    return audio_port_end() + 2 + channel;
  }
  std::uint32_t transport_port() const { return audio_port_end() + 4; }
  std::uint32_t port_count() const { return audio_port_end() + 5; }
};

inline constexpr PluginLayout kMono{
    kMonoURI, "Zelkor Mono", 1, {"in", nullptr}, {"In", nullptr}, {"out", nullptr},
    {"Out", nullptr}};
inline constexpr PluginLayout kStereo{kStereoURI,
                                      "Zelkor Stereo",
                                      2,
                                      {"in_left", "in_right"},
                                      {"Left In", "Right In"},
                                      {"out_left", "out_right"},
                                      {"Left Out", "Right Out"}};

/// Descriptor order: lv2_descriptor(0) is mono, lv2_descriptor(1) stereo.
inline constexpr const PluginLayout* kPlugins[] = {&kMono, &kStereo};
inline constexpr std::uint32_t kPluginCount = 2;

/// The host's block length when it does not say, and the largest slice the unit is set up
/// for whatever the host says; run() splits longer blocks into slices of this many frames.
inline constexpr std::uint32_t kDefaultMaxBlock = 4096;
inline constexpr std::uint32_t kLargestMaxBlock = 8192;

}  // namespace zelkor_lv2
