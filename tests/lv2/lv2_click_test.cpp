// Control changes in a host: no click, no dropout. The plug-in runs as a host runs it (lilv,
// 64-frame blocks) on a 1 kHz sine at -6 dBFS while one control is toggled between two values
// every 100 ms. A click is the peak of the output above 4 kHz (an 8th-order Butterworth
// high-pass, four biquads), after the first half second; the steady sine alone leaves less
// than -95 dBFS there. Every change must stay at or below -60 dBFS.
//
// Also: a rate moved every 10 ms keeps a chorus and a flanger at their level, a burst of
// restarting changes applies only its last value, and the analog flangers at full feedback
// die away once the input stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "high_pass_8.h"
#include "lv2_test_host.h"

namespace lv2_test {
namespace {

constexpr double kRate = 48000.0;
constexpr std::size_t kBlock = 64;
constexpr std::uint32_t kEnabled = zelkor_lv2::kEnabledPort;

using Change = std::pair<std::uint32_t, float>;  // port, value

/// A sine of `amplitude` at `hz`, `frames` long from frame `start`, on every channel.
Block sine(std::uint32_t channels, std::size_t frames, std::size_t start, double amplitude, double hz) {
  Block b;
  b.channels.assign(channels, std::vector<float>(frames));
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(start + i) / kRate;
    const auto x = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * t));
    for (std::vector<float>& c : b.channels) c[i] = x;
  }
  return b;
}

constexpr double kMinus6dB = 0.50118723362727224;  // -6 dBFS

double to_dbfs(double peak) { return peak > 0.0 ? 20.0 * std::log10(peak) : -400.0; }

struct Click_Case {
  const char* what;
  std::vector<Change> base;
  std::uint32_t port;
  float first;
  float second;
};

// Chorus in both channels at 5 ms unless a case says otherwise: the unit's defaults else.
const std::vector<Change> kChoruses = {{kZelkorParam_EffectTypeOne, 4.0f},
                                       {kZelkorParam_EffectTypeTwo, 4.0f},
                                       {kZelkorParam_DelayOne, 5.0f},
                                       {kZelkorParam_DelayTwo, 5.0f}};

std::vector<Change> with(std::vector<Change> base, const std::vector<Change>& more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

enum class Motion { none, toggle, automation };

/// The peak above 4 kHz, in dBFS, of the stereo plug-in's output while `c.port` toggles
/// every 100 ms (or, as automation, moves block by block from one value to the other and
/// back, 0.5 s each way), measured from 0.5 s to 2 s.
double click_dbfs(const Click_Case& c, Motion motion = Motion::toggle,
                  const PluginLayout& layout = zelkor_lv2::kStereo) {
  PluginHost host(layout, kRate, HostOptions::with_max_block(kBlock));
  EXPECT_TRUE(host.instantiated());
  for (const auto& [port, value] : c.base) host.control(port) = value;
  host.control(c.port) = c.first;
  High_Pass_8 high_pass(4000.0, kRate);
  constexpr std::size_t kToggle = 4800;  // 100 ms
  constexpr std::size_t kSettle = 24000;
  constexpr std::size_t kTotal = 96000;
  double peak = 0.0;
  for (std::size_t start = 0; start < kTotal; start += kBlock) {
    if (motion == Motion::toggle && start >= kSettle && start % kToggle == 0) {
      host.control(c.port) = ((start - kSettle) / kToggle) % 2 == 0 ? c.second : c.first;
    } else if (motion == Motion::automation && start >= kSettle) {
      const double phase = static_cast<double>((start - kSettle) % kSettle * 2) / kSettle;  // 0 .. 2
      const double t = phase <= 1.0 ? phase : 2.0 - phase;
      host.control(c.port) = static_cast<float>(static_cast<double>(c.first) + static_cast<double>(c.second - c.first) * t);
    }
    const Block out = host.run(sine(layout.channels, kBlock, start, kMinus6dB, 1000.0));
    for (int ch = 0; ch < static_cast<int>(layout.channels); ++ch) {
      for (std::size_t i = 0; i < kBlock; ++i) {
        const double y = high_pass.process(ch, out.channels[static_cast<std::size_t>(ch)][i]);
        if (start + i >= kSettle) peak = std::max(peak, std::fabs(y));
      }
    }
  }
  return to_dbfs(peak);
}

const Click_Case kClickCases[] = {
    {"Output Level One 0 <-> -20 dB", kChoruses, kZelkorParam_OutputLevelOne, 0.0f, -20.0f},
    {"Output Level Two 0 <-> -20 dB", kChoruses, kZelkorParam_OutputLevelTwo, 0.0f, -20.0f},
    {"Output Level One -80 <-> 0 dB", kChoruses, kZelkorParam_OutputLevelOne, -80.0f, 0.0f},
    {"bypass (enabled)", kChoruses, kEnabled, 1.0f, 0.0f},
    {"Effect Type Two Chorus <-> Flanger", kChoruses, kZelkorParam_EffectTypeTwo, 4.0f, 8.0f},
    {"Effect Type One Chorus <-> Flanger", kChoruses, kZelkorParam_EffectTypeOne, 4.0f, 8.0f},
    {"Effect Type One Tremolo <-> Analog Pan Flanger", kChoruses, kZelkorParam_EffectTypeOne, 0.0f, 11.0f},
    {"Effect Type Two Vibrato <-> Analog Chorus", kChoruses, kZelkorParam_EffectTypeTwo, 1.0f, 5.0f},
    {"Effect Type One Chorus <-> Pan Chorus, 50 ms", with(kChoruses, {{kZelkorParam_DelayOne, 50.0f}}),
     kZelkorParam_EffectTypeOne, 4.0f, 6.0f},
    {"Delay One 5 <-> 7.25 ms (chorus)", kChoruses, kZelkorParam_DelayOne, 5.0f, 7.25f},
    {"Delay One 5 <-> 7.25 ms (flanger)", with(kChoruses, {{kZelkorParam_EffectTypeOne, 8.0f}}),
     kZelkorParam_DelayOne, 5.0f, 7.25f},
    {"Delay Two 1 <-> 45.6 ms (flanger)", with(kChoruses, {{kZelkorParam_EffectTypeTwo, 8.0f}}),
     kZelkorParam_DelayTwo, 1.0f, 45.6f},
    {"Depth One 1 <-> 10 ms (chorus)", kChoruses, kZelkorParam_DepthOne, 1.0f, 10.0f},
    {"Rate Two 1 <-> 8 Hz (chorus)", kChoruses, kZelkorParam_RateTwo, 1.0f, 8.0f},
    {"Rate One 0 <-> 20 Hz (chorus)", kChoruses, kZelkorParam_RateOne, 0.0f, 20.0f},
    {"Mod Index One 0 <-> 5", kChoruses, kZelkorParam_ModIndexOne, 0.0f, 5.0f},
    {"Mod Freq Two 0 <-> 2", with(kChoruses, {{kZelkorParam_ModIndexTwo, 2.0f}}),
     kZelkorParam_FrequencyModTwo, 0.0f, 2.0f},
    {"Split Frequency 3000 <-> 4000 Hz", kChoruses, kZelkorParam_SplitFrequency, 3000.0f, 4000.0f},
    {"Split Frequency 40 <-> 16000 Hz", kChoruses, kZelkorParam_SplitFrequency, 40.0f, 16000.0f},
    {"Split Resonance 0.5 <-> 1", kChoruses, kZelkorParam_SplitResonance, 0.5f, 1.0f},
    {"Feedback One 0 <-> 0.9 (flanger, at -20 dB)",
     with(kChoruses, {{kZelkorParam_EffectTypeOne, 8.0f}, {kZelkorParam_OutputLevelOne, -20.0f}}),
     kZelkorParam_FeedbackOne, 0.0f, 0.9f},
    {"Feedback Two -0.5 <-> 0.5 (analog flanger)", with(kChoruses, {{kZelkorParam_EffectTypeTwo, 9.0f}}),
     kZelkorParam_FeedbackTwo, -0.5f, 0.5f},
    {"Depth Two 1 <-> 5 ms (chorus)", kChoruses, kZelkorParam_DepthTwo, 1.0f, 5.0f},
    {"Amplitude One 0 <-> 1 (chorus)", kChoruses, kZelkorParam_AmplitudeOne, 0.0f, 1.0f},
    {"Amplitude Two 0 <-> 1 (tremolo)", with(kChoruses, {{kZelkorParam_EffectTypeTwo, 0.0f}}),
     kZelkorParam_AmplitudeTwo, 0.0f, 1.0f},
    {"Dry Level One -80 <-> 0 dB", kChoruses, kZelkorParam_DryLevelOne, -80.0f, 0.0f},
    {"Dry Level Two -80 <-> -6 dB", kChoruses, kZelkorParam_DryLevelTwo, -80.0f, -6.0f},
};

TEST(Lv2Clicks, EveryChangeStaysAtOrBelowMinus60Dbfs) {
  const Click_Case steady{"steady", kChoruses, kZelkorParam_DelayOne, 5.0f, 5.0f};
  const double floor = click_dbfs(steady, Motion::none);
  std::printf("%-48s %7.1f dBFS\n", "no change (the sine alone)", floor);
  EXPECT_LT(floor, -90.0);
  for (const Click_Case& c : kClickCases) {
    const double click = click_dbfs(c);
    std::printf("%-48s %7.1f dBFS\n", c.what, click);
    EXPECT_LE(click, -60.0) << c.what;
  }
}

TEST(Lv2Clicks, TheMonoPluginChangesAsCleanly) {
  // The mono unit runs the plain chorus for Pan Chorus: a switch between them still starts it
  // clean, so the plug-in waits for its line to fill there too.
  const Click_Case mono_cases[] = {
      {"Effect Type One Chorus <-> Pan Chorus", kChoruses, kZelkorParam_EffectTypeOne, 4.0f, 6.0f},
      {"Effect Type Two Chorus <-> Analog Flanger", kChoruses, kZelkorParam_EffectTypeTwo, 4.0f, 9.0f},
      {"Rate One 1 <-> 8 Hz (chorus)", kChoruses, kZelkorParam_RateOne, 1.0f, 8.0f},
      {"Delay Two 5 <-> 7.25 ms (chorus)", kChoruses, kZelkorParam_DelayTwo, 5.0f, 7.25f},
      {"Output Level One 0 <-> -20 dB", kChoruses, kZelkorParam_OutputLevelOne, 0.0f, -20.0f},
      {"bypass (enabled)", kChoruses, kEnabled, 1.0f, 0.0f},
  };
  for (const Click_Case& c : mono_cases) {
    const double click = click_dbfs(c, Motion::toggle, zelkor_lv2::kMono);
    std::printf("mono: %-42s %7.1f dBFS\n", c.what, click);
    EXPECT_LE(click, -60.0) << c.what;
  }
}

TEST(Lv2Clicks, AutomationWrittenBlockByBlockGlides) {
  // A host's automation lane: a new value every 64 frames, 0.5 s from one end to the other.
  const Click_Case automated[] = {
      {"Delay One 5 -> 10 ms (chorus)", kChoruses, kZelkorParam_DelayOne, 5.0f, 10.0f},
      {"Delay Two 1 -> 20 ms (flanger)", with(kChoruses, {{kZelkorParam_EffectTypeTwo, 8.0f}}),
       kZelkorParam_DelayTwo, 1.0f, 20.0f},
      {"Depth One 1 -> 8 ms (chorus)", kChoruses, kZelkorParam_DepthOne, 1.0f, 8.0f},
      {"Output Level One 0 -> -40 dB", kChoruses, kZelkorParam_OutputLevelOne, 0.0f, -40.0f},
      {"Split Frequency 500 -> 5000 Hz", kChoruses, kZelkorParam_SplitFrequency, 500.0f, 5000.0f},
      {"Amplitude Two 0 -> 1 (tremolo)", with(kChoruses, {{kZelkorParam_EffectTypeTwo, 0.0f}}),
       kZelkorParam_AmplitudeTwo, 0.0f, 1.0f},
  };
  for (const Click_Case& c : automated) {
    const double click = click_dbfs(c, Motion::automation);
    std::printf("automation: %-36s %7.1f dBFS\n", c.what, click);
    EXPECT_LE(click, -60.0) << c.what;
  }
}

/// RMS over frames [1 s, 2 s) of the stereo plug-in on programme material, with Rate One and
/// Rate Two moved between 1 and 1.5 Hz every 10 ms, or left at 1 Hz. (On a pure tone the
/// level would depend on where the LFOs restart: the four chorus voices cancel a 1 kHz sine
/// at their start phases when the delay is a whole number of milliseconds.)
double level_dbfs(float type, bool moving) {
  PluginHost host(zelkor_lv2::kStereo, kRate, HostOptions::with_max_block(kBlock));
  EXPECT_TRUE(host.instantiated());
  for (const auto& [port, value] : kChoruses) host.control(port) = value;
  host.control(kZelkorParam_EffectTypeOne) = type;
  host.control(kZelkorParam_EffectTypeTwo) = type;
  double sum = 0.0;
  std::size_t count = 0;
  for (std::size_t start = 0; start < 96000; start += kBlock) {
    if (moving && start % 480 < kBlock) {
      const float rate = 1.0f + 0.05f * static_cast<float>((start / 480) % 11);
      host.control(kZelkorParam_RateOne) = rate;
      host.control(kZelkorParam_RateTwo) = rate;
    }
    const Block out = host.run(test_signal(2, kBlock, start));
    if (start < 48000) continue;
    for (const std::vector<float>& c : out.channels) {
      for (const float x : c) sum += static_cast<double>(x) * static_cast<double>(x);
      count += c.size();
    }
  }
  return 10.0 * std::log10(sum / static_cast<double>(count));
}

TEST(Lv2Clicks, RateMovedEvery10MsKeepsChorusAndFlangerWithin3DbOfSteady) {
  for (const float type : {4.0f, 8.0f}) {
    const double steady = level_dbfs(type, false);
    const double moving = level_dbfs(type, true);
    std::printf("type %.0f: steady %.2f dBFS, rate moved every 10 ms %.2f dBFS\n", static_cast<double>(type), steady, moving);
    EXPECT_NEAR(moving, steady, 3.0) << "effect type " << type;
  }
}

TEST(Lv2Clicks, ABurstOfRestartingChangesAppliesOnlyItsLastValue) {
  // One host gets the burst, one block of 16 frames per value, all within the fade down;
  // the other only the last value, at the burst's start. Both apply just that value when
  // the output is down, at the same frame: their outputs are equal throughout.
  struct Burst {
    const char* what;
    std::uint32_t port;
    std::vector<float> values;
  };
  const Burst bursts[] = {
      {"effect type one", kZelkorParam_EffectTypeOne, {5.0f, 6.0f, 7.0f, 9.0f, 10.0f, 8.0f}},
      {"rate two", kZelkorParam_RateTwo, {2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f}},
      {"mod index one", kZelkorParam_ModIndexOne, {1.0f, 2.0f, 3.0f}},
  };
  for (const Burst& b : bursts) {
    SCOPED_TRACE(b.what);
    PluginHost burst(zelkor_lv2::kStereo, kRate, HostOptions::with_max_block(16));
    PluginHost last(zelkor_lv2::kStereo, kRate, HostOptions::with_max_block(16));
    for (PluginHost* h : {&burst, &last}) {
      for (const auto& [port, value] : kChoruses) h->control(port) = value;
    }
    std::size_t start = 0;
    for (; start < 4800; start += 16) {
      const Block in = test_signal(2, 16, start);
      EXPECT_EQ(burst.run(in).channels, last.run(in).channels);
    }
    last.control(b.port) = b.values.back();
    for (std::size_t k = 0; start < 14400; start += 16, ++k) {
      if (k < b.values.size()) burst.control(b.port) = b.values[k];
      const Block in = test_signal(2, 16, start);
      ASSERT_EQ(burst.run(in).channels, last.run(in).channels) << "frame " << start;
    }
  }
}

TEST(Lv2Clicks, AnalogFlangersAtFullFeedbackDieAwayOnceTheInputStops) {
  // Amplitude 0, the default delay and depth, feedback at either end: the fall from the first
  // to the tenth second of silence is at least 20 dB, mono and stereo.
  for (const PluginLayout* layout : {&zelkor_lv2::kStereo, &zelkor_lv2::kMono}) {
    for (const float feedback : {1.0f, -1.0f}) {
      SCOPED_TRACE(std::string(layout->name) + ", feedback " + std::to_string(feedback));
      PluginHost host(*layout, kRate, HostOptions::with_max_block(1024));
      ASSERT_TRUE(host.instantiated());
      host.control(kZelkorParam_EffectTypeOne) = 9.0f;   // Analog Flanger
      host.control(kZelkorParam_EffectTypeTwo) = 11.0f;  // Analog Pan Flanger
      host.control(kZelkorParam_FeedbackOne) = feedback;
      host.control(kZelkorParam_FeedbackTwo) = feedback;
      for (std::size_t start = 0; start < 48000; start += 1024) {
        host.run(sine(layout->channels, 1024, start, kMinus6dB, 780.0));
      }
      double first = 0.0;
      double tenth = 0.0;
      const Block silence = sine(layout->channels, 1024, 0, 0.0, 780.0);
      for (std::size_t start = 0; start < 480000; start += 1024) {
        const float p = peak(host.run(silence));
        if (start < 48000) first = std::max(first, static_cast<double>(p));
        if (start >= 432000) tenth = std::max(tenth, static_cast<double>(p));
      }
      std::printf("%s, feedback %+.0f: first second %.1f dBFS, tenth %.1f dBFS\n", layout->name,
                  static_cast<double>(feedback), to_dbfs(first), to_dbfs(tenth));
      EXPECT_GT(first, 1e-3) << "nothing rang";
      EXPECT_LE(to_dbfs(tenth) - to_dbfs(first), -20.0);
    }
  }
}

}  // namespace
}  // namespace lv2_test
