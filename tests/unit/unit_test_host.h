// A small host for the unit tests: opens Zelkor through its component entry, sets stream
// formats, initialises, sets parameters with and without change events, delivers the events
// on the test thread's run loop and renders blocks of non-interleaved float buffers through
// AudioUnitProcess. Also the parameter table the unit is expected to publish, deterministic
// test signals and the bit-exact block comparison.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/audio_unit/AUComponent.h"
#include "platform/audio_unit/AUEventServices.h"
#include "platform/audio_unit/AUTypes.h"
#include "platform/audio_unit/RunLoop.h"
#include "unit/Zelkor.h"

namespace unit_test {

/// What the unit publishes for one parameter: name, unit, range and default.
struct Expected_Parameter {
  const char* name;
  AudioUnitParameterUnit unit;
  float minimum;
  float maximum;
  float default_value;
};

inline constexpr std::uint32_t kParameterCount = 22;

// clang-format off
inline constexpr Expected_Parameter kExpectedParameters[kParameterCount] = {
    {"Output Level One",             kAudioUnitParameterUnit_Decibels,     -80.0f, 12.0f,    0.0f},
    {"Effect Type One",              kAudioUnitParameterUnit_Indexed,      0.0f,   11.0f,    0.0f},
    {"Amplitude One",                kAudioUnitParameterUnit_LinearGain,   0.0f,   1.0f,     0.0f},
    {"Rate One",                     kAudioUnitParameterUnit_Hertz,        0.0f,   20.0f,    1.0f},
    {"Delay One",                    kAudioUnitParameterUnit_Milliseconds, 0.0f,   50.0f,    1.0f},
    {"Depth One",                    kAudioUnitParameterUnit_Milliseconds, 0.0f,   20.0f,    1.0f},
    {"Oscillator One Mod Index",     kAudioUnitParameterUnit_Generic,      0.0f,   20.0f,    0.0f},
    {"Oscillator One Frequency Mod", kAudioUnitParameterUnit_Generic,      0.0f,   20.0f,    0.0f},
    {"Output Level Two",             kAudioUnitParameterUnit_Decibels,     -80.0f, 12.0f,    0.0f},
    {"Effect Type Two",              kAudioUnitParameterUnit_Indexed,      0.0f,   11.0f,    0.0f},
    {"Amplitude Two",                kAudioUnitParameterUnit_LinearGain,   0.0f,   1.0f,     0.0f},
    {"Rate Two",                     kAudioUnitParameterUnit_Hertz,        0.0f,   20.0f,    1.0f},
    {"Delay Two",                    kAudioUnitParameterUnit_Milliseconds, 0.0f,   50.0f,    1.0f},
    {"Depth Two",                    kAudioUnitParameterUnit_Milliseconds, 0.0f,   20.0f,    1.0f},
    {"Oscillator Two Mod Index",     kAudioUnitParameterUnit_Generic,      0.0f,   20.0f,    0.0f},
    {"Oscillator Two Frequency Mod", kAudioUnitParameterUnit_Generic,      0.0f,   20.0f,    0.0f},
    {"Split Frequency",              kAudioUnitParameterUnit_Hertz,        40.0f,  16000.0f, 1200.0f},
    {"Split Resonance",              kAudioUnitParameterUnit_Generic,      0.0f,   1.0f,     0.5f},
    {"Dry Level One",                kAudioUnitParameterUnit_Decibels,     -80.0f, 0.0f,     -80.0f},
    {"Feedback One",                 kAudioUnitParameterUnit_Generic,      -1.0f,  1.0f,     0.0f},
    {"Feedback Two",                 kAudioUnitParameterUnit_Generic,      -1.0f,  1.0f,     0.0f},
    {"Dry Level Two",                kAudioUnitParameterUnit_Decibels,     -80.0f, 0.0f,     -80.0f},
};
// clang-format on

inline constexpr const char* kExpectedEffectTypeNames[12] = {
    "Tremolo", "Vibrato",        "Pan",         "Pan Vibrato",        "Chorus",
    "Analog Chorus", "Pan Chorus", "Analog Pan Chorus", "Flanger", "Analog Flanger",
    "Pan Flanger", "Analog Pan Flanger",
};

/// Parameter values to set, in order.
using Parameter_Values = std::vector<std::pair<AudioUnitParameterID, float>>;

/// Moderate settings with every value away from its default: effect types `type_one` and
/// `type_two`, both channels modulated, fed back, mixed with some dry signal, a low split.
Parameter_Values busy_settings(std::uint32_t type_one, std::uint32_t type_two);

/// One block of audio: `right` is empty for a mono block.
struct Block {
  std::vector<float> left;
  std::vector<float> right;

  std::size_t frames() const { return left.size(); }
  bool stereo() const { return !right.empty(); }
};

/// Deterministic programme material: three sines and white noise per channel, peaking near
/// `level`, continuous from one block to the next.
class Test_Signal {
 public:
  explicit Test_Signal(std::uint32_t seed = 1, double level = 0.5);
  Block next(std::uint32_t frames, bool stereo);

 private:
  double sample(double phase_scale);
  std::uint64_t state;
  double level;
  std::uint64_t position = 0;
};

/// Delivers every queued parameter event of this thread's run loop: returns once the loop is
/// idle (a second change of one parameter reaches the unit's listener only 50 ms after its
/// previous delivery). `timeout` only guards against a loop that never empties; on a loaded
/// machine the events may take far longer than their due times to run.
void deliver_events(std::chrono::milliseconds timeout = std::chrono::minutes(5));

/// One open unit instance. Formats of input and output element 0 are set on construction;
/// nothing is initialised.
class Unit_Host {
 public:
  explicit Unit_Host(double sample_rate = 44100.0, std::uint32_t channels = 2);
  ~Unit_Host();
  Unit_Host(const Unit_Host&) = delete;
  Unit_Host& operator=(const Unit_Host&) = delete;

  AudioUnit get() const { return unit; }
  std::uint32_t channels() const { return channel_count; }

  /// Stream format of input and output element 0.
  OSStatus set_format(double sample_rate, std::uint32_t channels);
  OSStatus set_format(AudioUnitScope scope, AudioUnitElement element, double sample_rate,
                      std::uint32_t channels);
  OSStatus initialize();
  OSStatus uninitialize();
  OSStatus reset();
  /// Into the store only, no event (AudioUnitSetParameter).
  OSStatus set_parameter(AudioUnitParameterID id, float value);
  void set_parameters(const Parameter_Values& values);
  /// Store and change event (AUParameterSet), as an editor sends it.
  OSStatus send_parameter(AudioUnitParameterID id, float value);
  float parameter(AudioUnitParameterID id) const;
  OSStatus set_bypass(bool on);
  OSStatus set_max_frames(std::uint32_t frames);

  /// Renders `input` into `output` (resized to match); separate buffers.
  OSStatus process(const Block& input, Block& output,
                   AudioUnitRenderActionFlags* flags = nullptr);
  /// Renders in place: `io` is input and output.
  OSStatus process_in_place(Block& io, AudioUnitRenderActionFlags* flags = nullptr);
  /// Renders and expects success.
  Block render(const Block& input);

 private:
  AudioUnit unit = nullptr;
  std::uint32_t channel_count = 2;
};

/// The buffer list of a block (non-interleaved, one buffer per channel).
AudioBufferList buffer_list(Block& block);
AudioBufferList buffer_list(const Block& block);

/// Bit-exact equality of two blocks, naming the first difference.
::testing::AssertionResult identical(const Block& actual, const Block& expected);
/// True when the blocks differ in at least one sample.
bool differ(const Block& a, const Block& b);

/// Flush-to-zero and denormals-are-zero for its lifetime, as during a render call.
class Render_Float_Mode {
 public:
  Render_Float_Mode() noexcept;
  ~Render_Float_Mode();
  Render_Float_Mode(const Render_Float_Mode&) = delete;
  Render_Float_Mode& operator=(const Render_Float_Mode&) = delete;

 private:
  unsigned int saved;
};

/// A double sample as the unit hands it back: to float, then clipped to [-1, 1].
float to_output_sample(double x);

}  // namespace unit_test
