// The unit's 22 global parameters: ids, names, units, ranges and defaults, and the value
// strings of the two effect-type parameters. One table, read by the unit's metadata answers,
// the listener, the renderer and (later) the plug-in wrappers.
#pragma once

#include <cmath>
#include <cstdint>

#include "platform/audio_unit/AUTypes.h"

// Gives each parameter a numeric id that doubles as its row in the two tables below, the ranges
// and the names, so one id can index both directly. The record table repeats the id in its first
// field, and the rows must stay in id order for that lookup to hold. The two effect-type
// parameters carry an index into a third table of names, and the level parameters carry decibels
// that a helper turns into linear gain.
enum ZelkorParameterID : AudioUnitParameterID {
  kZelkorParam_OutputLevelOne = 0,
  kZelkorParam_EffectTypeOne = 1,
  kZelkorParam_AmplitudeOne = 2,
  kZelkorParam_RateOne = 3,
  kZelkorParam_DelayOne = 4,
  kZelkorParam_DepthOne = 5,
  kZelkorParam_ModIndexOne = 6,
  kZelkorParam_FrequencyModOne = 7,
  // Ids 8 to 15 mirror 0 to 7 at a distance of 8: rate is 3 for channel one and 11 for channel
  // two.
  kZelkorParam_OutputLevelTwo = 8,
  kZelkorParam_EffectTypeTwo = 9,
  kZelkorParam_AmplitudeTwo = 10,
  kZelkorParam_RateTwo = 11,
  kZelkorParam_DelayTwo = 12,
  kZelkorParam_DepthTwo = 13,
  kZelkorParam_ModIndexTwo = 14,
  kZelkorParam_FrequencyModTwo = 15,
  kZelkorParam_SplitFrequency = 16,
  kZelkorParam_SplitResonance = 17,
  kZelkorParam_DryLevelOne = 18,
  // The distance of 8 does not hold from here on: dry levels are 18 and 21, feedbacks 19 and 20.
  kZelkorParam_FeedbackOne = 19,
  kZelkorParam_FeedbackTwo = 20,
  kZelkorParam_DryLevelTwo = 21,
};

// Sizes both parameter tables. A surplus row fails to compile, but a missing one compiles and
// leaves a zeroed record or a null name at the end.
inline constexpr std::uint32_t kZelkorParameterCount = 22;
// The Indexed rows spell their maximum as 11, this count less one, so the two must change
// together.
inline constexpr std::uint32_t kZelkorEffectTypeCount = 12;

struct ZelkorParameterRecord {
  AudioUnitParameterID id;
  AudioUnitParameterUnit unit;
  // Expressed in the row's own unit, like the limits, and lies within them.
  float default_value;
  float minimum;
  float maximum;
};

// clang-format off
inline constexpr ZelkorParameterRecord kZelkorParameters[kZelkorParameterCount] = {
    {0,  kAudioUnitParameterUnit_Decibels,     0.0f,    -80.0f, 12.0f},
    {1,  kAudioUnitParameterUnit_Indexed,      0.0f,    0.0f,   11.0f},
    {2,  kAudioUnitParameterUnit_LinearGain,   0.0f,    0.0f,   1.0f},
    {3,  kAudioUnitParameterUnit_Hertz,        1.0f,    0.0f,   20.0f},
    {4,  kAudioUnitParameterUnit_Milliseconds, 1.0f,    0.0f,   50.0f},
    {5,  kAudioUnitParameterUnit_Milliseconds, 1.0f,    0.0f,   20.0f},
    {6,  kAudioUnitParameterUnit_Generic,      0.0f,    0.0f,   20.0f},
    {7,  kAudioUnitParameterUnit_Generic,      0.0f,    0.0f,   20.0f},
    {8,  kAudioUnitParameterUnit_Decibels,     0.0f,    -80.0f, 12.0f},
    {9,  kAudioUnitParameterUnit_Indexed,      0.0f,    0.0f,   11.0f},
    {10, kAudioUnitParameterUnit_LinearGain,   0.0f,    0.0f,   1.0f},
    {11, kAudioUnitParameterUnit_Hertz,        1.0f,    0.0f,   20.0f},
    {12, kAudioUnitParameterUnit_Milliseconds, 1.0f,    0.0f,   50.0f},
    {13, kAudioUnitParameterUnit_Milliseconds, 1.0f,    0.0f,   20.0f},
    {14, kAudioUnitParameterUnit_Generic,      0.0f,    0.0f,   20.0f},
    {15, kAudioUnitParameterUnit_Generic,      0.0f,    0.0f,   20.0f},
    {16, kAudioUnitParameterUnit_Hertz,        1200.0f, 40.0f,  16000.0f},
    {17, kAudioUnitParameterUnit_Generic,      0.5f,    0.0f,   1.0f},
    {18, kAudioUnitParameterUnit_Decibels,     -80.0f,  -80.0f, 0.0f},
    {19, kAudioUnitParameterUnit_Generic,      0.0f,    -1.0f,  1.0f},
    {20, kAudioUnitParameterUnit_Generic,      0.0f,    -1.0f,  1.0f},
    {21, kAudioUnitParameterUnit_Decibels,     -80.0f,  -80.0f, 0.0f},
};
// clang-format on

inline constexpr const char* kZelkorParameterNames[kZelkorParameterCount] = {
    "Output Level One",
    "Effect Type One",
    "Amplitude One",
    "Rate One",
    "Delay One",
    "Depth One",
    "Oscillator One Mod Index",
    "Oscillator One Frequency Mod",
    "Output Level Two",
    "Effect Type Two",
    "Amplitude Two",
    "Rate Two",
    "Delay Two",
    "Depth Two",
    "Oscillator Two Mod Index",
    "Oscillator Two Frequency Mod",
    "Split Frequency",
    "Split Resonance",
    "Dry Level One",
    "Feedback One",
    "Feedback Two",
    "Dry Level Two",
};

// Position is the parameter value: 0 is Tremolo, 4 is Chorus, 11 is Analog Pan Flanger. Reordering
// changes which name a stored value shows.
inline constexpr const char* kZelkorEffectTypeNames[kZelkorEffectTypeCount] = {
    "Tremolo",       "Vibrato",           "Pan",     "Pan Vibrato",
    "Chorus",        "Analog Chorus",     "Pan Chorus", "Analog Pan Chorus",
    "Flanger",       "Analog Flanger",    "Pan Flanger", "Analog Pan Flanger",
};

/// True for the two effect-type parameters, whose values are indices into the names above.
/// A level in decibels as the unit applies it: linear gain 10^(dB / 20), exactly 0 at -79 dB
/// and below (the minimum, -80 dB, is silence).
inline double zelkor_decibels_to_gain(double decibels) {
  // The comparison is strict, so -79 itself gives 0, as does NaN. Examples: 0 dB gives 1, -20 dB
  // gives 0.1, 12 dB about 3.98.
  return decibels > -79.0 ? std::pow(10.0, 0.05 * decibels) : 0.0;
}

// Holds for ids 1 and 9; an id outside the table simply gives false.
constexpr bool zelkor_is_effect_type(AudioUnitParameterID id) {
  return id == kZelkorParam_EffectTypeOne || id == kZelkorParam_EffectTypeTwo;
}
