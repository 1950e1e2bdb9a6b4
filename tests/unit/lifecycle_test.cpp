// Lifecycle and formats: Reset restarts every effect instance and clears every filter, also
// of the path that is not running, and takes a new sample rate; Initialize after a clean-up
// takes a new rate and slice size; the stream formats, channel pairs, elements and slice sizes
// the kit accepts and refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "reference_unit.h"
#include "unit/ZelkorParameters.h"
#include "unit_test_host.h"

namespace unit_test {
namespace {

/// Renders the same blocks through both units and expects identical output.
void expect_same_output(Unit_Host& a, Unit_Host& b, std::uint32_t seed, std::uint32_t frames,
                        int blocks = 3) {
  ASSERT_EQ(a.channels(), b.channels());
  Test_Signal signal(seed);
  for (int i = 0; i < blocks; ++i) {
    const Block in = signal.next(frames, a.channels() != 1);
    EXPECT_TRUE(identical(a.render(in), b.render(in))) << "block " << i;
  }
}

/// Runs `host` for a while so that every delay line, oscillator and filter has moved on.
void run_for_a_while(Unit_Host& host, int blocks = 6) {
  Test_Signal signal(99);
  for (int i = 0; i < blocks; ++i) host.render(signal.next(700, host.channels() != 1));
}

TEST(UnitLifecycle, ResetRestartsEverythingLikeAFreshUnit) {
  for (std::uint32_t channels : {2u, 1u}) {
    SCOPED_TRACE(channels == 2 ? "stereo" : "mono");
    Unit_Host used(44100.0, channels), fresh(44100.0, channels);
    used.set_parameters(busy_settings(5, 9));
    fresh.set_parameters(busy_settings(5, 9));
    ASSERT_EQ(used.initialize(), noErr);
    deliver_events();
    run_for_a_while(used);
    ASSERT_EQ(used.reset(), noErr);
    ASSERT_EQ(fresh.initialize(), noErr);
    deliver_events();
    expect_same_output(used, fresh, 53, 512);
  }
}

// The mono objects run, then the stream turns stereo and Reset follows, then the stream turns
// mono again without a Reset: the mono path runs on with nothing pending, so what it gives
// is exactly what Reset left in the objects it did not run. A fresh mono unit shows what that
// must be.
TEST(UnitLifecycle, ResetRestartsTheInstancesThatAreNotRunning) {
  Unit_Host used(44100.0, 1), fresh(44100.0, 1);
  used.set_parameters(busy_settings(4, 9));
  fresh.set_parameters(busy_settings(4, 9));
  ASSERT_EQ(used.initialize(), noErr);
  deliver_events();
  run_for_a_while(used);

  ASSERT_EQ(used.set_format(44100.0, 2), noErr);
  ASSERT_EQ(used.reset(), noErr);
  deliver_events();
  run_for_a_while(used, 2);

  ASSERT_EQ(used.set_format(44100.0, 1), noErr);
  ASSERT_EQ(fresh.initialize(), noErr);
  deliver_events();
  expect_same_output(used, fresh, 59, 512);
}

TEST(UnitLifecycle, ResetTakesANewSampleRate) {
  Unit_Host used(44100.0, 2), fresh(96000.0, 2);
  used.set_parameters(busy_settings(11, 3));
  fresh.set_parameters(busy_settings(11, 3));
  ASSERT_EQ(used.initialize(), noErr);
  deliver_events();
  run_for_a_while(used);
  ASSERT_EQ(used.set_format(96000.0, 2), noErr);
  ASSERT_EQ(used.reset(), noErr);
  ASSERT_EQ(fresh.initialize(), noErr);
  deliver_events();
  expect_same_output(used, fresh, 61, 1000);
}

TEST(UnitLifecycle, InitializeAfterCleanupTakesANewRateAndSlice) {
  Unit_Host used(44100.0, 2), fresh(48000.0, 2);
  used.set_parameters(busy_settings(7, 10));
  fresh.set_parameters(busy_settings(7, 10));
  ASSERT_EQ(used.initialize(), noErr);
  deliver_events();
  run_for_a_while(used);
  ASSERT_EQ(used.uninitialize(), noErr);
  ASSERT_EQ(used.set_format(48000.0, 2), noErr);
  ASSERT_EQ(used.set_max_frames(2048), noErr);
  ASSERT_EQ(used.initialize(), noErr);
  ASSERT_EQ(fresh.set_max_frames(2048), noErr);
  ASSERT_EQ(fresh.initialize(), noErr);
  deliver_events();
  expect_same_output(used, fresh, 67, 2048);
}

// Same rate and slice: Initialize only posts the values again; the effect-type values restart
// the active effects and the filters keep their history, as the reference does.
TEST(UnitLifecycle, InitializeAfterCleanupOnlyPostsTheValues) {
  Twin twin(44100.0, 2, 71);
  twin.set_all(busy_settings(3, 8));
  twin.initialize();
  twin.deliver();
  twin.render(700);
  twin.render(700);
  ASSERT_EQ(twin.host.uninitialize(), noErr);
  Block refused;
  EXPECT_EQ(twin.host.process(twin.signal.next(64, true), refused), kAudioUnitErr_Uninitialized);
  twin.initialize_again(44100.0, false);
  twin.deliver();
  twin.render(700);
  twin.render(700);
}

// ---- formats ------------------------------------------------------------------------------

TEST(UnitLifecycle, StreamFormatsTheKitAccepts) {
  struct Case {
    double rate;
    std::uint32_t channels;
    bool non_interleaved;
    OSStatus expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {8000.0, 2, true, noErr},
      {384000.0, 1, true, noErr},
      {7999.0, 2, true, kAudioUnitErr_FormatNotSupported},
      {384001.0, 2, true, kAudioUnitErr_FormatNotSupported},
      {0.0, 2, true, kAudioUnitErr_FormatNotSupported},
      {-44100.0, 2, true, kAudioUnitErr_FormatNotSupported},
      {nan, 2, true, kAudioUnitErr_FormatNotSupported},
      {std::numeric_limits<double>::infinity(), 2, true, kAudioUnitErr_FormatNotSupported},
      {44100.0, 0, true, kAudioUnitErr_FormatNotSupported},
      {44100.0, 3, true, kAudioUnitErr_FormatNotSupported},
      {44100.0, 2, false, kAudioUnitErr_FormatNotSupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rate << " Hz, " << c.channels << " channels");
    Unit_Host host(44100.0, 2);
    for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output}) {
      AudioStreamBasicDescription f;
      f.mSampleRate = c.rate;
      f.mChannelsPerFrame = c.channels;
      f.mNonInterleaved = c.non_interleaved;
      EXPECT_EQ(AudioUnitSetProperty(host.get(), kAudioUnitProperty_StreamFormat, scope, 0, &f, sizeof(f)),
                c.expected);
      AudioStreamBasicDescription now;
      std::uint32_t size = sizeof(now);
      ASSERT_EQ(AudioUnitGetProperty(host.get(), kAudioUnitProperty_StreamFormat, scope, 0, &now, &size),
                noErr);
      if (c.expected == noErr) {
        EXPECT_EQ(now.mSampleRate, c.rate);
        EXPECT_EQ(now.mChannelsPerFrame, c.channels);
      } else {
        EXPECT_EQ(now.mSampleRate, 44100.0);
        EXPECT_EQ(now.mChannelsPerFrame, 2u);
      }
    }
    if (c.channels == 2 && c.non_interleaved) {
      Unit_Host other(44100.0, 2);
      const double rate = c.rate;
      EXPECT_EQ(AudioUnitSetProperty(other.get(), kAudioUnitProperty_SampleRate, kAudioUnitScope_Output,
                                     0, &rate, sizeof(rate)),
                c.expected);
    }
  }
}

TEST(UnitLifecycle, InitializeRefusesUnsupportedChannelPairs) {
  Unit_Host host(44100.0, 2);
  ASSERT_EQ(host.set_format(kAudioUnitScope_Input, 0, 44100.0, 1), noErr);
  EXPECT_EQ(host.initialize(), kAudioUnitErr_FormatNotSupported);
  Block out;
  EXPECT_EQ(host.process(Test_Signal().next(64, true), out), kAudioUnitErr_Uninitialized);

  ASSERT_EQ(host.set_format(kAudioUnitScope_Input, 0, 44100.0, 2), noErr);
  ASSERT_EQ(host.set_format(kAudioUnitScope_Output, 0, 44100.0, 1), noErr);
  EXPECT_EQ(host.initialize(), kAudioUnitErr_FormatNotSupported);

  // A supported pair initialises the same unit normally afterwards.
  ASSERT_EQ(host.set_format(44100.0, 1), noErr);
  ASSERT_EQ(host.initialize(), noErr);
  deliver_events();
  Unit_Host fresh(44100.0, 1);
  ASSERT_EQ(fresh.initialize(), noErr);
  deliver_events();
  expect_same_output(host, fresh, 73, 256, 1);
}

TEST(UnitLifecycle, OnlyElementZeroExists) {
  Unit_Host host;
  AudioStreamBasicDescription f;
  std::uint32_t size = sizeof(f);
  for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output}) {
    EXPECT_EQ(AudioUnitSetProperty(host.get(), kAudioUnitProperty_StreamFormat, scope, 1, &f, sizeof(f)),
              kAudioUnitErr_InvalidElement);
    EXPECT_EQ(AudioUnitGetProperty(host.get(), kAudioUnitProperty_StreamFormat, scope, 1, &f, &size),
              kAudioUnitErr_InvalidElement);
  }
  EXPECT_EQ(AudioUnitSetProperty(host.get(), kAudioUnitProperty_StreamFormat, kAudioUnitScope_Global, 0,
                                 &f, sizeof(f)),
            kAudioUnitErr_InvalidScope);
  EXPECT_EQ(host.initialize(), noErr);
}

TEST(UnitLifecycle, MaximumFramesPerSliceIsFixedWhileInitialised) {
  constexpr OSStatus kAlreadyInitialised = -10849;
  Twin twin(44100.0, 2, 79);
  std::uint32_t frames = 0, size = sizeof(frames);
  ASSERT_EQ(AudioUnitGetProperty(twin.host.get(), kAudioUnitProperty_MaximumFramesPerSlice,
                                 kAudioUnitScope_Global, 0, &frames, &size),
            noErr);
  EXPECT_EQ(frames, AUBase::kDefaultMaxFramesPerSlice);
  EXPECT_EQ(twin.host.set_max_frames(0), kAudioUnitErr_InvalidPropertyValue);
  ASSERT_EQ(twin.host.set_max_frames(4096), noErr);
  twin.set_all(busy_settings(9, 11));
  twin.initialize();
  twin.deliver();
  twin.render(4096);

  EXPECT_EQ(twin.host.set_max_frames(2048), kAlreadyInitialised);
  EXPECT_EQ(twin.host.set_max_frames(4096), noErr);
  Block out;
  EXPECT_EQ(twin.host.process(Test_Signal().next(4097, true), out), kAudioUnitErr_TooManyFramesToProcess);
  twin.render(4096);

  ASSERT_EQ(twin.host.uninitialize(), noErr);
  ASSERT_EQ(twin.host.set_max_frames(300), noErr);
  twin.initialize_again(44100.0, true);  // new buffers, everything restarted
  twin.deliver();
  twin.render(300);
  EXPECT_EQ(twin.host.process(Test_Signal().next(301, true), out), kAudioUnitErr_TooManyFramesToProcess);
}

}  // namespace
}  // namespace unit_test
