// The render call: silence until the first values arrive, the default mix through the
// crossover, every effect type on both paths against the reference, the output clip, 0-frame
// renders, refused renders, non-finite input, the crossover limit, in-place buffers, bypass.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "dsp/QL_BiQuad.h"
#include "effects/QL_Modulation_Tremolo_Effect.h"
#include "reference_unit.h"
#include "unit/ZelkorParameters.h"
#include "unit_test_host.h"

namespace unit_test {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

/// Both blocks joined, frame by frame, for comparing a whole render.
Block join(const std::vector<Block>& blocks) {
  Block all;
  for (const Block& b : blocks) {
    // Block borders disappear here: blocks of 512, 100, 1156 and 1 frames become one run of 1769
    // frames.
    all.left.insert(all.left.end(), b.left.begin(), b.left.end());
    all.right.insert(all.right.end(), b.right.begin(), b.right.end());
  }
  return all;
}

TEST(UnitRender, SilentUntilTheFirstValuesAreDelivered) {
  // The unit is initialised but no events are delivered before the loop, so its gains should still
  // be at their silent starting values.
  Unit_Host host;
  ASSERT_EQ(host.initialize(), noErr);
  Test_Signal signal(3, 0.9);
  for (int block = 0; block < 3; ++block) {
    Block in = signal.next(256, true);
    // Extreme samples make the silence check strict. A huge finite value times a gain of 0 is
    // still 0, but NaN or infinity times 0 is NaN, so those must be replaced before the gains
    // apply.
    in.left[10] = 1.0e30f;
    in.right[11] = -3.0e38f;
    in.left[12] = kNaN;
    in.right[13] = kInf;
    const Block out = host.render(in);
    for (std::size_t i = 0; i < out.frames(); ++i) {
      ASSERT_EQ(out.left[i], 0.0f) << "block " << block << " frame " << i;
      ASSERT_EQ(out.right[i], 0.0f) << "block " << block << " frame " << i;
    }
  }
  // The same unit must become audible once the values arrive, which shows that the silence above
  // came from the missing delivery.
  deliver_events();
  const Block out = host.render(signal.next(256, true));
  double energy = 0.0;
  for (float x : out.left) energy += static_cast<double>(x) * static_cast<double>(x);
  // Over 256 samples a sum of squares above 1 means an RMS level above 0.0625, well clear of
  // rounding residue.
  EXPECT_GT(energy, 1.0);
}

/// The default setting built by hand: each channel's tremolo (amplitude 0, rate 1 Hz,
/// restarted after the values are handed over), channel one low-passed and channel two
/// high-passed at `low_hz` / `high_hz`, Q 0.5, unity output gains, no dry signal.
std::vector<Block> default_setting_reference(const std::vector<Block>& input, double rate,
                                             double low_hz, double high_hz) {
  // The model's render functions hold the same mode object; it has to cover all the arithmetic
  // here for a bit-for-bit comparison to be fair.
  const Render_Float_Mode float_mode;
  const double period = 1.0 / rate;
  // Generic over the stereo and mono classes. The period set last is the one the effect was built
  // with: the call is there for its restart, which has to follow the values.
  const auto configure = [period](auto& e) {
    e.set_amplitude(0.0);
    e.set_delay(1.0);
    e.set_depth(1.0);
    e.set_rate(1.0);
    e.set_modulation_frequency(0.0);
    e.set_modulation_index(0.0);
    e.set_feedback(0.0);
    e.set_sample_period(period);
  };
  std::vector<Block> output;
  // The first block decides the path for the whole run, so the input must not be empty and all
  // blocks must have the same layout.
  if (input.front().stereo()) {
    QL_Modulation_Tremolo_Effect_Stereo one(period), two(period);
    configure(one);
    configure(two);
    // Effects and filters live outside the block loop, so their state runs on across block borders
    // as it does in the unit.
    QL_LowPass_BiQuad_Stereo low(period);
    QL_HighPass_BiQuad_Stereo high(period);
    low.set_frequency(low_hz);
    high.set_frequency(high_hz);
    low.set_resonance(0.5);
    high.set_resonance(0.5);
    for (const Block& in : input) {
      // The copy only gives the output its size; every sample is overwritten below.
      Block out = in;
      for (std::size_t i = 0; i < in.frames(); ++i) {
        double l1 = in.left[i], r1 = in.right[i], l2 = in.left[i], r2 = in.right[i];
        one.process_sample(&l1, &r1);
        two.process_sample(&l2, &r2);
        low.process_sample(&l1, &r1, l1, r1);
        high.process_sample(&l2, &r2, l2, r2);
        // With unity gains and no dry signal, the output is the plain sum of the two filtered
        // channels.
        out.left[i] = to_output_sample(l1 + l2);
        out.right[i] = to_output_sample(r1 + r2);
      }
      output.push_back(out);
    }
  } else {
    // The same chain with the mono classes, whose objects share no state with the stereo ones.
    QL_Modulation_Tremolo_Effect_Mono one(period), two(period);
    configure(one);
    configure(two);
    QL_LowPass_BiQuad_Mono low(period);
    QL_HighPass_BiQuad_Mono high(period);
    low.set_frequency(low_hz);
    high.set_frequency(high_hz);
    low.set_resonance(0.5);
    high.set_resonance(0.5);
    for (const Block& in : input) {
      Block out = in;
      for (std::size_t i = 0; i < in.frames(); ++i) {
        double c1 = in.left[i], c2 = in.left[i];
        one.process_sample(&c1);
        two.process_sample(&c2);
        low.process_sample(&c1, c1);
        high.process_sample(&c2, c2);
        out.left[i] = to_output_sample(c1 + c2);
      }
      output.push_back(out);
    }
  }
  return output;
}

// One channel layout with the filter frequencies the default split should lead to, written as
// literals and not derived from the split.
struct Default_Case {
  const char* name;
  std::uint32_t channels;
  double low_hz;
  double high_hz;
};

class UnitDefaultOutput : public ::testing::TestWithParam<Default_Case> {};

TEST_P(UnitDefaultOutput, IsTheTremolosThroughTheCrossover) {
  const Default_Case& c = GetParam();
  Unit_Host host(44100.0, c.channels);
  ASSERT_EQ(host.initialize(), noErr);
  deliver_events();
  Test_Signal signal(5, 0.8);
  std::vector<Block> input, output;
  // Uneven blocks, down to a single frame, check that the state carries over whatever the block
  // size is.
  for (std::uint32_t frames : {512u, 100u, 1156u, 1u}) {
    input.push_back(signal.next(frames, c.channels == 2));
    output.push_back(host.render(input.back()));
  }
  // Built without Reference_Unit, so it also checks the unit's default parameter values, which the
  // model would take from the parameter table.
  const std::vector<Block> expected = default_setting_reference(input, 44100.0, c.low_hz, c.high_hz);
  EXPECT_TRUE(identical(join(output), join(expected)));
  // Filters at the split itself in mono would be a different output.
  if (c.channels == 1) {
    // Shows that the comparison is fine enough to notice a shift of 10 Hz in the two filters.
    EXPECT_TRUE(differ(join(output), join(default_setting_reference(input, 44100.0, 1200.0, 1200.0))));
  }
}

// Around the same 1200 Hz split, stereo uses one frequency for both filters, while mono puts the
// low-pass at 1210 and the high-pass at 1190.
INSTANTIATE_TEST_SUITE_P(Layouts, UnitDefaultOutput,
                         ::testing::Values(Default_Case{"Stereo", 2, 1200.0, 1200.0},
                                           Default_Case{"Mono", 1, 1210.0, 1190.0}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(UnitRender, LoudOutputIsClippedAtExactlyOne) {
  Twin twin(44100.0, 2, 7);
  // Replaces the twin's own signal before the first render. With both output levels at 12 dB, a
  // gain of about 3.98, the sum goes far past full scale.
  twin.signal = Test_Signal(7, 5.0);
  twin.set(kZelkorParam_OutputLevelOne, 12.0f);
  twin.set(kZelkorParam_OutputLevelTwo, 12.0f);
  twin.initialize();
  twin.deliver();
  // The loop sorts 4 x 512 x 2 = 4096 samples into three groups. Requiring more than 100 in each
  // shows that both limits are reached and that the output is not simply stuck at them.
  std::size_t at_plus_one = 0, at_minus_one = 0, inside = 0;
  for (int block = 0; block < 4; ++block) {
    const Block out = twin.render(512);
    for (const std::vector<float>* side : {&out.left, &out.right}) {
      for (float x : *side) {
        ASSERT_LE(std::fabs(x), 1.0f);
        // Exact equality is intended: a clip at a value slightly below one would leave these
        // counters at 0.
        if (x == 1.0f) ++at_plus_one;
        else if (x == -1.0f) ++at_minus_one;
        else ++inside;
      }
    }
  }
  EXPECT_GT(at_plus_one, 100u);
  EXPECT_GT(at_minus_one, 100u);
  EXPECT_GT(inside, 100u);
}

// ---- every effect type, both paths ------------------------------------------------------------

struct Type_Case {
  // Holds the type of channel one only; the test derives the type of channel two from it.
  std::uint32_t type_one;
  std::uint32_t channels;
};

class UnitEffectTypes : public ::testing::TestWithParam<Type_Case> {};

TEST_P(UnitEffectTypes, MatchTheReference) {
  const Type_Case& c = GetParam();
  Twin twin(44100.0, c.channels, c.type_one);
  // Channel two runs five types further on, wrapping at 12: type 0 is paired with 5 and type 11
  // with 4. Over the twelve cases channel two therefore also meets every type once.
  twin.set_all(busy_settings(c.type_one, (c.type_one + 5) % 12));
  twin.initialize();
  twin.deliver();
  // The returned blocks can be ignored because Twin::render itself compares the unit with the
  // model.
  for (std::uint32_t frames : {512u, 512u, 37u, 1156u}) twin.render(frames);
}

// Gives 24 cases, twelve types for stereo and then twelve for mono.
std::vector<Type_Case> all_type_cases() {
  std::vector<Type_Case> cases;
  for (std::uint32_t channels : {2u, 1u}) {
    for (std::uint32_t t = 0; t < 12; ++t) cases.push_back({t, channels});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(AllTypes, UnitEffectTypes, ::testing::ValuesIn(all_type_cases()),
                         [](const auto& case_info) {
                           // Names come out as Stereo_Type0 to Mono_Type11. They must be unique,
                           // since GoogleTest refuses duplicate names within a suite.
                           return std::string(case_info.param.channels == 2 ? "Stereo" : "Mono") +
                                  "_Type" + std::to_string(case_info.param.type_one);
                         });

// ---- 0-frame renders --------------------------------------------------------------------------

TEST(UnitRender, ZeroFramesClearsTheSilenceFlagOnlyAndWritesNothing) {
  Unit_Host host;
  ASSERT_EQ(host.initialize(), noErr);
  deliver_events();

  // Null buffers are fine for 0 frames.
  AudioBufferList empty;
  empty.mNumberBuffers = 2;
  const AudioTimeStamp time{};
  // The extra bit 0x4 is there to survive: the render may remove the silence flag but must leave
  // other bits alone.
  AudioUnitRenderActionFlags flags = kAudioUnitRenderAction_OutputIsSilence | 0x4u;
  EXPECT_EQ(AudioUnitProcess(host.get(), &flags, &time, 0, &empty, &empty), noErr);
  EXPECT_EQ(flags, 0x4u);

  Block in{std::vector<float>(8, 0.25f), std::vector<float>(8, 0.5f)};
  // A finished render clips to the range -1 to 1, so a 7.0 that is still there afterwards proves
  // that nothing was written.
  Block out{std::vector<float>(8, 7.0f), std::vector<float>(8, 7.0f)};
  AudioBufferList in_list = buffer_list(in);
  AudioBufferList out_list = buffer_list(out);
  // Set again because the call above has cleared it.
  flags = kAudioUnitRenderAction_OutputIsSilence;
  EXPECT_EQ(AudioUnitProcess(host.get(), &flags, &time, 0, &in_list, &out_list), noErr);
  EXPECT_EQ(flags, 0u);
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(out.left[i], 7.0f);
    EXPECT_EQ(out.right[i], 7.0f);
  }

  // A rendered block clears the flag too.
  flags = kAudioUnitRenderAction_OutputIsSilence;
  Block rendered;
  EXPECT_EQ(host.process(in, rendered, &flags), noErr);
  EXPECT_EQ(flags, 0u);
}

// A 0-frame render takes the pending values for the path that runs. The stream then turns
// mono without a Reset, so the mono path runs next with nothing pending: its objects still
// hold what they were built with. Had the 0-frame render left the values pending, the mono
// path would take them now.
TEST(UnitRender, ZeroFramesHandsPendingValuesToTheRunningPath) {
  Twin twin(44100.0, 2, 11);
  const Parameter_Values settings = {{kZelkorParam_AmplitudeOne, 0.8f},
                                     {kZelkorParam_RateOne, 4.0f},
                                     {kZelkorParam_AmplitudeTwo, 0.5f},
                                     {kZelkorParam_SplitFrequency, 3000.0f},
                                     {kZelkorParam_SplitResonance, 0.9f}};
  // Only writes the stores; initialising the twin is what posts the values on both sides.
  twin.set_all(settings);
  twin.initialize();
  twin.deliver();
  AudioBufferList no_frames;
  no_frames.mNumberBuffers = 2;
  AudioUnitRenderActionFlags flags = 0;
  const AudioTimeStamp time{};
  // Called directly and not through Twin::render, so the twin's test signal does not advance.
  ASSERT_EQ(AudioUnitProcess(twin.host.get(), &flags, &time, 0, &no_frames, &no_frames), noErr);
  // The model's matching step: an empty block runs no frames but takes the pending values into the
  // stereo objects and clears the flags.
  twin.model.render_stereo(Block{});

  ASSERT_EQ(twin.host.set_format(44100.0, 1), noErr);
  // Same seed as the twin, whose signal has not been used yet, so both produce the same 512 mono
  // samples.
  Test_Signal again(11);
  // Compares with the model on the mono path, whose effects and filters have been given no values.
  // The gains do apply, since the listener sets them without a hand-over.
  const Block actual = twin.render(512);

  // The variant that must be told apart: it skips the stereo step, so its first mono render takes
  // the settings.
  Reference_Unit left_pending(44100.0);
  for (const auto& [id, v] : settings) left_pending.store(id, v);
  left_pending.post_all();
  left_pending.deliver_pending();
  const Block other = left_pending.render_mono(again.next(512, false));
  EXPECT_TRUE(differ(actual, other));
}

// ---- refused renders ---------------------------------------------------------------------------

TEST(UnitRender, RefusedRendersLeaveTheOutputAlone) {
  const AudioTimeStamp time{};
  Block in{std::vector<float>(1200, 0.5f), std::vector<float>(1200, 0.5f)};
  Block out{std::vector<float>(1200, 7.0f), std::vector<float>(1200, 7.0f)};
  // Looks at all 1200 frames and not just the 64 most cases ask for, so a write past the requested
  // range would be noticed too.
  const auto untouched = [&out] {
    for (std::size_t i = 0; i < out.frames(); ++i) {
      if (out.left[i] != 7.0f || out.right[i] != 7.0f) return false;
    }
    return true;
  };
  AudioUnitRenderActionFlags flags = 0;

  {
    // This host is deliberately left uninitialised, and its scope ends before the host for the
    // other cases is made.
    Unit_Host host;
    AudioBufferList i = buffer_list(in), o = buffer_list(out);
    EXPECT_EQ(AudioUnitProcess(host.get(), &flags, &time, 64, &i, &o), kAudioUnitErr_Uninitialized);
    EXPECT_TRUE(untouched());
  }

  Unit_Host host;
  ASSERT_EQ(host.initialize(), noErr);
  deliver_events();
  // Each case damages one property of otherwise valid buffer lists. The lambdas capture nothing,
  // which is what lets them convert to a plain function pointer.
  struct Case {
    const char* what;
    std::uint32_t frames;
    void (*spoil)(AudioBufferList& in, AudioBufferList& out);
    OSStatus expected;
  };
  // The size case is short by a single sample: 64 frames of float need 256 bytes, and 63 * 4 gives
  // 252.
  const Case cases[] = {
      {"more frames than the slice", AUBase::kDefaultMaxFramesPerSlice + 1,
       [](AudioBufferList&, AudioBufferList&) {}, kAudioUnitErr_TooManyFramesToProcess},
      {"one buffer for two channels", 64, [](AudioBufferList& i, AudioBufferList&) { i.mNumberBuffers = 1; },
       kAudioUnitErr_FormatNotSupported},
      {"no output buffer data", 64, [](AudioBufferList&, AudioBufferList& o) { o.mBuffers[1].mData = nullptr; },
       kAudioUnitErr_FormatNotSupported},
      {"input buffer too small", 64, [](AudioBufferList& i, AudioBufferList&) { i.mBuffers[0].mDataByteSize = 63 * 4; },
       kAudioUnitErr_FormatNotSupported},
      {"interleaved buffer", 64, [](AudioBufferList& i, AudioBufferList&) { i.mBuffers[0].mNumberChannels = 2; },
       kAudioUnitErr_FormatNotSupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The lists are rebuilt for every case because spoil changes them; the samples they point to
    // are shared and must still be 7.0 from the start.
    AudioBufferList i = buffer_list(in), o = buffer_list(out);
    c.spoil(i, o);
    EXPECT_EQ(AudioUnitProcess(host.get(), &flags, &time, c.frames, &i, &o), c.expected);
    EXPECT_TRUE(untouched());
  }
  AudioBufferList i = buffer_list(in), o = buffer_list(out);
  // Without a place for the flags the call is refused as a bad parameter, although the buffers are
  // valid.
  EXPECT_EQ(AudioUnitProcess(host.get(), nullptr, &time, 64, &i, &o), paramErr);
  // Exactly the maximum slice is accepted, the counterpart of the case with one frame more. It
  // also shows that the refusals left the unit able to render. It comes last because it overwrites
  // the output.
  EXPECT_EQ(AudioUnitProcess(host.get(), &flags, &time, AUBase::kDefaultMaxFramesPerSlice, &i, &o), noErr);
}

// ---- input and buffers ----------------------------------------------------------------------

// NaN and infinite input samples are taken as silence: the output equals that of the same
// input with zeros in their place, also long after, through the delay lines and feedback.
TEST(UnitRender, NonFiniteInputSamplesAreSilence) {
  for (std::uint32_t channels : {2u, 1u}) {
    SCOPED_TRACE(channels == 2 ? "stereo" : "mono");
    // Two units with equal settings get the same signal, one with non-finite samples and one with
    // zeros at those places.
    Unit_Host poisoned(44100.0, channels), clean(44100.0, channels);
    for (Unit_Host* h : {&poisoned, &clean}) {
      h->set_parameters(busy_settings(9, 4));
      ASSERT_EQ(h->initialize(), noErr);
    }
    // Takes no host, so one call serves both units.
    deliver_events();
    Test_Signal signal(13);
    for (int block = 0; block < 6; ++block) {
      Block dirty = signal.next(512, channels == 2);
      Block zeroed = dirty;
      for (std::size_t i = 0; i < dirty.frames(); ++i) {
        float* l = &dirty.left[i];
        float* z = &zeroed.left[i];
        // The first match wins: frame 0 is divisible by all three numbers and gets NaN. Frames
        // that match none skip the zeroing below.
        if (i % 37 == 0) *l = kNaN;
        else if (i % 53 == 0) *l = kInf;
        else if (i % 71 == 0) *l = -kInf;
        else continue;
        *z = 0.0f;
        if (channels == 2) {
          // The negation puts the opposite infinity on the right side, while NaN stays NaN.
          dirty.right[i] = -*l;
          zeroed.right[i] = 0.0f;
        }
      }
      const Block out = poisoned.render(dirty);
      ASSERT_TRUE(identical(out, clean.render(zeroed))) << "block " << block;
      // Checks the samples themselves for being finite, apart from the comparison of the two
      // units.
      for (float x : out.left) ASSERT_TRUE(std::isfinite(x));
    }
  }
}

TEST(UnitRender, InPlaceBuffersGiveTheSameOutput) {
  for (std::uint32_t channels : {2u, 1u}) {
    SCOPED_TRACE(channels == 2 ? "stereo" : "mono");
    Unit_Host in_place(44100.0, channels), separate(44100.0, channels);
    for (Unit_Host* h : {&in_place, &separate}) {
      h->set_parameters(busy_settings(7, 3));
      ASSERT_EQ(h->initialize(), noErr);
    }
    deliver_events();
    Test_Signal signal(17);
    for (int block = 0; block < 3; ++block) {
      const Block in = signal.next(700, channels == 2);
      // The in-place render overwrites this copy, so the untouched input is still there for the
      // second unit.
      Block io = in;
      ASSERT_EQ(in_place.process_in_place(io), noErr);
      EXPECT_TRUE(identical(io, separate.render(in)));
    }
  }
}

// The kit accepts a new stream format while the unit is initialised; the unit takes the new
// channel count at the next Reset or Initialize. Until then every output buffer the host
// hands over must still be written with clipped, finite samples: here the right buffer of an
// in-place render would otherwise carry the input's NaN and 5.0 straight out.
TEST(UnitRender, AStreamTurnedStereoBeforeResetHasEveryOutputBufferWritten) {
  Unit_Host host(44100.0, 1);
  ASSERT_EQ(host.initialize(), noErr);
  deliver_events();
  // No Reset or Initialize follows, so the render below has stereo buffers while the unit was set
  // up for one channel.
  ASSERT_EQ(host.set_format(44100.0, 2), noErr);
  Block io = Test_Signal(89).next(256, true);
  io.right[5] = kNaN;
  // A finite value beyond full scale, so that replacing only NaN and infinity would not be enough
  // to pass.
  io.right[6] = 5.0f;
  io.right[7] = -kInf;
  ASSERT_EQ(host.process_in_place(io), noErr);
  // Checks only that samples are finite and within range; what the right side should contain is
  // left open.
  for (std::size_t i = 0; i < io.frames(); ++i) {
    ASSERT_TRUE(std::isfinite(io.left[i]) && std::fabs(io.left[i]) <= 1.0f) << "left " << i << ": " << io.left[i];
    ASSERT_TRUE(std::isfinite(io.right[i]) && std::fabs(io.right[i]) <= 1.0f) << "right " << i << ": " << io.right[i];
  }
}

// ---- crossover limit ---------------------------------------------------------------------------

struct Crossover_Case {
  // The two filter frequencies are expected results written out by hand, to be forced on the
  // model.
  double sample_rate;
  std::uint32_t channels;
  float split;
  double low_pass_hz;
  double high_pass_hz;
};

TEST(UnitRender, CrossoverIsLimitedJustBelowHalfTheSampleRate) {
  // Half of 8000 Hz is 4000, and from there on a frequency becomes 0.4995 x 8000 = 3996. A split
  // of 3999 stays as it is. In the last row the low-pass asks for 16005 Hz and is limited to
  // 15984, while the high-pass at 15985 is below half the rate and stays, so the low-pass ends up
  // under the high-pass.
  const Crossover_Case cases[] = {
      {8000.0, 2, 16000.0f, 3996.0, 3996.0},
      {8000.0, 2, 4000.0f, 3996.0, 3996.0},
      {8000.0, 2, 3999.0f, 3999.0, 3999.0},
      {8000.0, 1, 3995.0f, 3996.0, 3985.0},
      {8000.0, 1, 3985.0f, 3995.0, 3975.0},
      {8000.0, 1, 16000.0f, 3996.0, 3996.0},
      {44100.0, 2, 16000.0f, 16000.0, 16000.0},
      {44100.0, 1, 16000.0f, 16010.0, 15990.0},
      {32000.0, 1, 15995.0f, 15984.0, 15985.0},
  };
  for (const Crossover_Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.sample_rate << " Hz, " << c.channels
                                      << " channels, split " << c.split);
    Twin twin(c.sample_rate, c.channels, 19);
    twin.set(kZelkorParam_SplitFrequency, c.split);
    twin.set(kZelkorParam_SplitResonance, 0.8f);
    // Forcing the literals keeps the model's own limit formula out of the comparison; otherwise a
    // mistake made in both places would go unnoticed.
    twin.model.forced_low_pass_hz = c.low_pass_hz;
    twin.model.forced_high_pass_hz = c.high_pass_hz;
    twin.initialize();
    twin.deliver();
    twin.render(400);
    // The second block has no new values, so it checks that the filters run on from their state.
    twin.render(400);
  }
}

// ---- bypass ------------------------------------------------------------------------------------

TEST(UnitRender, BypassCopiesInputToOutputBitForBitBeyondFullScale) {
  Unit_Host host;
  // Two active effects are set up, so output equal to the input can only come from the bypass.
  host.set_parameters(busy_settings(5, 10));
  ASSERT_EQ(host.initialize(), noErr);
  deliver_events();
  ASSERT_EQ(host.set_bypass(true), noErr);
  std::uint32_t bypass = 0, size = sizeof(bypass);
  ASSERT_EQ(AudioUnitGetProperty(host.get(), kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global,
                                 0, &bypass, &size),
            noErr);
  EXPECT_EQ(bypass, 1u);

  // Every finite sample passes bit for bit, louder than full scale too (a +6 dBFS sine, and
  // far beyond); only non-finite ones become silence.
  Test_Signal signal(23);
  const Block in = signal.next(512, true);
  Block loud = in;
  // Replaces the first 300 frames with a sine that peaks at 2.0, about +6 dB; the other 212 keep
  // the test signal.
  for (std::size_t i = 0; i < 300; ++i) {
    const float sine = 2.0f * static_cast<float>(std::sin(0.07 * static_cast<double>(i)));
    loud.left[i] = sine;
    loud.right[i] = -sine;
  }
  loud.left[3] = 3.0f;
  loud.right[4] = -2.5e30f;
  loud.left[5] = std::numeric_limits<float>::quiet_NaN();
  loud.right[6] = std::numeric_limits<float>::infinity();
  // Only the non-finite sample itself becomes 0. The other side of the same frame still passes
  // unchanged.
  Block expected = loud;
  expected.left[5] = 0.0f;
  expected.right[6] = 0.0f;
  EXPECT_TRUE(identical(host.render(in), in));
  EXPECT_TRUE(identical(host.render(loud), expected));
  // With one buffer as input and output the samples are already in place, so this checks that the
  // non-finite ones are still replaced.
  Block io = loud;
  ASSERT_EQ(host.process_in_place(io), noErr);
  EXPECT_TRUE(identical(io, expected));

  ASSERT_EQ(host.set_bypass(false), noErr);
  // With bypass off the same input must come out changed, which confirms that the effects were
  // audible all along.
  EXPECT_TRUE(differ(host.render(in), in));
}

}  // namespace
}  // namespace unit_test
