/*
 * Drives one audio unit instance through the host-side calls and supplies what a test needs around
 * it: repeatable input, parameter sets, event delivery and bit-exact comparison. Constructing a
 * host opens the unit and sets its formats; initialising it is a separate call. Audio passes as
 * buffer lists that point straight into a block's vectors, so those vectors must stay put during a
 * render. Most calls hand back the unit's status, while the constructor, set_parameters, parameter
 * and render record a failed expectation and carry on.
 */
#include "unit_test_host.h"

#include <xmmintrin.h>

#include <bit>
#include <cmath>
#include <sstream>

namespace unit_test {

// ---- test signal ------------------------------------------------------------------------------

Test_Signal::Test_Signal(std::uint32_t seed, double peak)
    : state(0x9E3779B97F4A7C15ull * (seed + 1u)), level(peak) {}

// Each call advances the noise state but leaves position alone, so the caller decides when time
// moves on. The weights 0.45, 0.3, 0.15 and 0.1 add up to 1, which keeps the result within plus or
// minus level.
double Test_Signal::sample(double phase_scale) {
  // xorshift64* noise in [-1, 1)
  state ^= state >> 12;
  state ^= state << 25;
  state ^= state >> 27;
  const std::uint64_t r = state * 2685821657736338717ull;
  // The shift leaves 53 bits, which a double holds exactly. Scaling by 2^-52 gives [0, 2), so r =
  // 0 becomes -1 and r = 2^63 becomes 0.
  const double noise = static_cast<double>(r >> 11) * 0x1.0p-52 - 1.0;
  const double t = static_cast<double>(position) * phase_scale;
  const double tones = 0.45 * std::sin(0.0313 * t) + 0.3 * std::sin(0.171 * t + 0.4) +
                       0.15 * std::sin(0.9 * t + 1.3);
  return level * (tones + 0.1 * noise);
}

// Position and noise state carry over, so two blocks of 256 frames equal one of 512 with the same
// channel layout. Stereo draws noise twice per frame, so the left channel of a stereo run differs
// from a mono run with the same seed.
Block Test_Signal::next(std::uint32_t frames, bool stereo) {
  Block b;
  b.left.resize(frames);
  if (stereo) b.right.resize(frames);
  for (std::uint32_t i = 0; i < frames; ++i) {
    b.left[i] = static_cast<float>(sample(1.0));
    if (stereo) b.right[i] = static_cast<float>(sample(1.37));
    ++position;
  }
  return b;
}

// ---- settings ---------------------------------------------------------------------------------

Parameter_Values busy_settings(std::uint32_t type_one, std::uint32_t type_two) {
  // Type 0 is the default of both effect type parameters, so pass 1 to 11 where every value has to
  // differ from its default.
  return {
      {kZelkorParam_EffectTypeOne, static_cast<float>(type_one)},
      {kZelkorParam_EffectTypeTwo, static_cast<float>(type_two)},
      {kZelkorParam_AmplitudeOne, 0.6f},
      {kZelkorParam_RateOne, 2.5f},
      {kZelkorParam_DelayOne, 8.0f},
      {kZelkorParam_DepthOne, 3.0f},
      {kZelkorParam_ModIndexOne, 1.5f},
      {kZelkorParam_FrequencyModOne, 0.5f},
      {kZelkorParam_FeedbackOne, 0.4f},
      {kZelkorParam_AmplitudeTwo, 0.4f},
      {kZelkorParam_RateTwo, 4.0f},
      {kZelkorParam_DelayTwo, 3.0f},
      {kZelkorParam_DepthTwo, 2.0f},
      {kZelkorParam_ModIndexTwo, 0.5f},
      {kZelkorParam_FrequencyModTwo, 2.0f},
      {kZelkorParam_FeedbackTwo, -0.5f},
      {kZelkorParam_SplitFrequency, 900.0f},
      {kZelkorParam_SplitResonance, 0.7f},
      {kZelkorParam_OutputLevelOne, -3.0f},
      {kZelkorParam_OutputLevelTwo, -6.0f},
      {kZelkorParam_DryLevelOne, -12.0f},
      {kZelkorParam_DryLevelTwo, -20.0f},
  };
}

// ---- events -----------------------------------------------------------------------------------

void deliver_events(std::chrono::milliseconds timeout) {
  RunLoop::current()->run_until_idle(timeout);
}

// ---- host -------------------------------------------------------------------------------------

Unit_Host::Unit_Host(double sample_rate, std::uint32_t channels) {
  const OSStatus opened = AudioComponentInstanceNew(ZelkorEntry, &unit);
  // An expectation rather than an assertion, since a constructor cannot use the fatal macros. If
  // opening fails, construction goes on and the destructor checks for a null unit.
  EXPECT_EQ(opened, noErr);
  EXPECT_EQ(set_format(sample_rate, channels), noErr);
}

Unit_Host::~Unit_Host() {
  if (unit != nullptr) AudioComponentInstanceDispose(unit);
}

OSStatus Unit_Host::set_format(AudioUnitScope scope, AudioUnitElement element, double sample_rate,
                               std::uint32_t channels) {
  AudioStreamBasicDescription f;
  f.mSampleRate = sample_rate;
  f.mChannelsPerFrame = channels;
  // Matches buffer_list, which hands over one buffer per channel.
  f.mNonInterleaved = true;
  return AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, scope, element, &f,
                              sizeof(f));
}

OSStatus Unit_Host::set_format(double sample_rate, std::uint32_t channels) {
  const OSStatus in = set_format(kAudioUnitScope_Input, 0, sample_rate, channels);
  if (in != noErr) return in;
  const OSStatus out = set_format(kAudioUnitScope_Output, 0, sample_rate, channels);
  // The count follows once both scopes have accepted the format. If the output refuses, the input
  // keeps its new format but the count stays old; the overload taking a scope does not touch it.
  if (out == noErr) channel_count = channels;
  return out;
}

OSStatus Unit_Host::initialize() { return AudioUnitInitialize(unit); }
OSStatus Unit_Host::uninitialize() { return AudioUnitUninitialize(unit); }
OSStatus Unit_Host::reset() { return AudioUnitReset(unit, kAudioUnitScope_Global, 0); }

OSStatus Unit_Host::set_parameter(AudioUnitParameterID id, float value) {
  return AudioUnitSetParameter(unit, id, kAudioUnitScope_Global, 0, value, 0);
}

OSStatus Unit_Host::send_parameter(AudioUnitParameterID id, float value) {
  const AudioUnitParameter p{unit, id, kAudioUnitScope_Global, 0};
  return AUParameterSet(nullptr, nullptr, &p, value, 0);
}

void Unit_Host::set_parameters(const Parameter_Values& values) {
  // A refused value is reported with its id and the remaining ones are still set. Values go in
  // list order, so a later entry for the same id is applied last.
  for (const auto& [id, v] : values) EXPECT_EQ(set_parameter(id, v), noErr) << "parameter " << id;
}

float Unit_Host::parameter(AudioUnitParameterID id) const {
  // Lies outside every range in the expected parameter table, so a failed read is not mistaken for
  // a plausible value.
  float v = -12345.0f;
  EXPECT_EQ(AudioUnitGetParameter(unit, id, kAudioUnitScope_Global, 0, &v), noErr);
  return v;
}

OSStatus Unit_Host::set_bypass(bool on) {
  // The property is passed as a 32-bit integer, so the bool is widened first and its size matches
  // what is sent.
  const std::uint32_t value = on ? 1u : 0u;
  return AudioUnitSetProperty(unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0,
                              &value, sizeof(value));
}

OSStatus Unit_Host::set_max_frames(std::uint32_t frames) {
  return AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice,
                              kAudioUnitScope_Global, 0, &frames, sizeof(frames));
}

// The list borrows the block's memory: the block must outlive it and must not be resized
// meanwhile. For 512 stereo frames it holds two buffers of 2048 bytes each.
AudioBufferList buffer_list(Block& block) {
  AudioBufferList list;
  const auto bytes = static_cast<std::uint32_t>(block.frames() * sizeof(float));
  list.mNumberBuffers = block.stereo() ? 2u : 1u;
  list.mBuffers[0] = AudioBuffer{1, bytes, block.left.data()};
  if (block.stereo()) list.mBuffers[1] = AudioBuffer{1, bytes, block.right.data()};
  return list;
}

// The cast is needed because a buffer's data pointer is not const. Use the result as input, not as
// a render target.
AudioBufferList buffer_list(const Block& block) { return buffer_list(const_cast<Block&>(block)); }

OSStatus Unit_Host::process(const Block& input, Block& output, AudioUnitRenderActionFlags* flags) {
  // Sizing comes before buffer_list, as a reallocation would leave its pointers dangling. Zeroing
  // also removes old samples, so input and output must be different blocks.
  output.left.assign(input.frames(), 0.0f);
  output.right.assign(input.right.size(), 0.0f);
  const AudioBufferList in = buffer_list(input);
  AudioBufferList out = buffer_list(output);
  // Stands in when the caller passes no flags, so the unit still gets a valid pointer; whatever it
  // writes there is dropped.
  AudioUnitRenderActionFlags local = 0;
  const AudioTimeStamp time{};
  return AudioUnitProcess(unit, flags != nullptr ? flags : &local, &time,
                          static_cast<std::uint32_t>(input.frames()), &in, &out);
}

OSStatus Unit_Host::process_in_place(Block& io, AudioUnitRenderActionFlags* flags) {
  AudioBufferList list = buffer_list(io);
  AudioUnitRenderActionFlags local = 0;
  const AudioTimeStamp time{};
  // The same list serves as input and output, so the rendered samples replace the input.
  return AudioUnitProcess(unit, flags != nullptr ? flags : &local, &time,
                          static_cast<std::uint32_t>(io.frames()), &list, &list);
}

Block Unit_Host::render(const Block& input) {
  Block output;
  EXPECT_EQ(process(input, output), noErr);
  return output;
}

// ---- comparison -------------------------------------------------------------------------------

namespace {

// Compares bit patterns, so 0.0f and -0.0f count as different, while two NaNs with the same
// pattern count as equal, unlike with ==.
bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

}  // namespace

::testing::AssertionResult identical(const Block& actual, const Block& expected) {
  // Has to come first, because scan indexes both vectors by the length of the actual one.
  if (actual.left.size() != expected.left.size() || actual.right.size() != expected.right.size()) {
    return ::testing::AssertionFailure()
           << "shapes differ: " << actual.left.size() << "+" << actual.right.size() << " vs "
           << expected.left.size() << "+" << expected.right.size();
  }
  std::size_t mismatches = 0;
  std::ostringstream first;
  const auto scan = [&](const std::vector<float>& a, const std::vector<float>& e, const char* side) {
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (same_bits(a[i], e[i])) continue;
      // The count runs across both channels, so a right-hand sample is named here when the left
      // channel matched throughout.
      if (mismatches == 0) {
        // Nine significant digits tell any two distinct finite floats apart, so values one bit
        // apart do not print alike.
        first.precision(9);
        first << side << "[" << i << "] = " << a[i] << ", expected " << e[i];
      }
      ++mismatches;
    }
  };
  scan(actual.left, expected.left, "left");
  scan(actual.right, expected.right, "right");
  if (mismatches == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << mismatches << " samples differ; first " << first.str();
}

bool differ(const Block& a, const Block& b) {
  // Blocks of different shape count as different, which also keeps the loops below within bounds.
  if (a.left.size() != b.left.size() || a.right.size() != b.right.size()) return true;
  for (std::size_t i = 0; i < a.left.size(); ++i) {
    if (!same_bits(a.left[i], b.left[i])) return true;
  }
  for (std::size_t i = 0; i < a.right.size(); ++i) {
    if (!same_bits(a.right[i], b.right[i])) return true;
  }
  return false;
}

// ---- floating point ---------------------------------------------------------------------------

Render_Float_Mode::Render_Float_Mode() noexcept : saved(_mm_getcsr()) { _mm_setcsr(saved | 0x8040u); }
// Restores the whole control register as it was found. The register belongs to the thread, so
// destroy the object on the thread that made it, and nested ones in reverse order.
Render_Float_Mode::~Render_Float_Mode() { _mm_setcsr(saved); }

float to_output_sample(double x) {
  // Rounding precedes clipping: 1.5 gives 1.0f, and a double just above 1 may already round to
  // 1.0f. A NaN fails both comparisons and passes through.
  const float f = static_cast<float>(x);
  return f < -1.0f ? -1.0f : (f > 1.0f ? 1.0f : f);
}

}  // namespace unit_test
