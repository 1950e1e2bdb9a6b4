// With fixed settings the plug-in renders exactly what the unit renders when a host drives it
// directly: the same samples, block by block, through ragged block lengths (0, 1, blocks longer
// than the plug-in's slice), bypass, re-activation with new values, and input and output in
// one buffer, or crossed (each output in the other channel's input buffer). And whatever a
// host puts on any port, the output is finite and, unless bypassed, inside [-1, 1].
//
// "The same block" means: the plug-in takes the control values a host wrote before run() at
// the start of that run(), so the direct host announces the same values with AUParameterSet
// and lets its run loop deliver them before it renders the same block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "lv2_test_host.h"
#include "unit/Zelkor.h"

namespace lv2_test {
namespace {

using Change = std::pair<std::uint32_t, float>;  // port, value

enum class Action { run, reactivate_then_run };

struct Step {
  std::size_t frames;
  std::vector<Change> changes;
  Action action = Action::run;
};

constexpr std::uint32_t kEnabled = zelkor_lv2::kEnabledPort;

// Settings stay fixed while the plug-in runs, through ragged block lengths; every port changes
// at some point while the plug-in is inactive, and the next activation takes the new values at
// once, as the unit does. Effect types move between families (the mono unit maps the panning
// chorus and flanger types onto its plain ones), through a value between two indices, and the
// bypass switch is on for a while. (Changes while running are ramped and faded by the plug-in
// and so differ from the unit on purpose: lv2_click_test.cpp measures them.)
const std::vector<Step> kSchedule = {
    {0, {{kZelkorParam_EffectTypeOne, 4.0f}, {kZelkorParam_AmplitudeOne, 0.6f},
         {kZelkorParam_DelayOne, 12.0f}, {kZelkorParam_DepthOne, 3.0f},
         {kZelkorParam_EffectTypeTwo, 8.0f}, {kZelkorParam_AmplitudeTwo, 0.5f},
         {kZelkorParam_FeedbackTwo, 0.7f}, {kZelkorParam_SplitFrequency, 700.0f},
         {kZelkorParam_RateOne, 3.5f}}},
    {1, {}},
    {7, {}},
    {512, {}},
    {5000, {}},
    {9000, {{kZelkorParam_EffectTypeOne, 9.0f}, {kZelkorParam_FeedbackOne, 0.6f},
            {kZelkorParam_OutputLevelTwo, -6.0f}, {kZelkorParam_DryLevelOne, -12.0f}},
     Action::reactivate_then_run},
    {3, {}},
    {4096, {{kZelkorParam_SplitFrequency, 400.0f}, {kZelkorParam_SplitResonance, 0.9f},
            {kEnabled, 0.0f}, {kZelkorParam_RateTwo, 0.3f}},
     Action::reactivate_then_run},
    {4097, {}},
    {0, {{kEnabled, 1.0f}, {kZelkorParam_EffectTypeTwo, 6.0f}, {kZelkorParam_DelayTwo, 20.0f},
         {kZelkorParam_ModIndexOne, 4.0f}, {kZelkorParam_FrequencyModOne, 0.5f}},
     Action::reactivate_then_run},
    {64, {}},
    {1000, {{kZelkorParam_OutputLevelOne, 3.0f}, {kZelkorParam_DryLevelTwo, -3.0f},
            {kZelkorParam_ModIndexTwo, 2.0f}},
     Action::reactivate_then_run},
    {8193, {{kZelkorParam_EffectTypeOne, 2.5f}, {kZelkorParam_DepthTwo, 7.0f},
            {kZelkorParam_FrequencyModTwo, 1.5f}, {kZelkorParam_AmplitudeTwo, 0.9f}},
     Action::reactivate_then_run},
    {300, {{kZelkorParam_EffectTypeTwo, 11.0f}, {kZelkorParam_RateOne, 0.0f}},
     Action::reactivate_then_run},
    {2000, {}},
};

using Buffers = HostOptions::Buffers;

struct RenderCase {
  const PluginLayout* layout;
  double rate;
  Buffers buffers;
};

std::string describe(const RenderCase& c) {
  return std::string(c.layout->channels == 1 ? "Mono" : "Stereo") + "_" +
         std::to_string(static_cast<int>(c.rate)) + "Hz_" +
         (c.buffers == Buffers::separate ? "SeparateBuffers"
                                         : c.buffers == Buffers::in_place ? "InPlace" : "CrossedBuffers");
}
void PrintTo(const RenderCase& c, std::ostream* os) { *os << describe(c); }
std::string case_name(const ::testing::TestParamInfo<RenderCase>& p) { return describe(p.param); }

class Lv2Render : public ::testing::TestWithParam<RenderCase> {};

TEST_P(Lv2Render, EqualsTheUnitDrivenDirectlySampleForSample) {
  const RenderCase& c = GetParam();
  PluginHost plugin(*c.layout, c.rate, HostOptions::with_buffers(c.buffers));
  ASSERT_TRUE(plugin.instantiated());
  DirectUnit direct(c.layout->channels, c.rate);

  std::size_t position = 0;
  float loudest = 0.0f;
  for (std::size_t s = 0; s < kSchedule.size(); ++s) {
    const Step& step = kSchedule[s];
    SCOPED_TRACE("step " + std::to_string(s) + " (" + std::to_string(step.frames) + " frames)");
    if (step.action == Action::reactivate_then_run) {
      plugin.reactivate();
      direct.reset();
    }
    for (const auto& [port, value] : step.changes) {
      plugin.control(port) = value;
      direct.set_port(port, value);
    }
    direct.deliver();

    const Block input = test_signal(c.layout->channels, step.frames, position);
    const Block expected = direct.process(input);
    const Block actual = plugin.run(input);
    position += step.frames;

    ASSERT_EQ(actual.channels.size(), expected.channels.size());
    for (std::size_t ch = 0; ch < actual.channels.size(); ++ch) {
      for (std::size_t i = 0; i < step.frames; ++i) {
        ASSERT_EQ(actual.channels[ch][i], expected.channels[ch][i])
            << "channel " << ch << ", frame " << i;
      }
    }
    EXPECT_TRUE(finite_and_bounded(actual));
    loudest = std::max(loudest, peak(actual));
  }
  // Equal and silent would prove nothing.
  EXPECT_GT(loudest, 0.1f);
}

INSTANTIATE_TEST_SUITE_P(RatesAndBuffers, Lv2Render,
                         ::testing::Values(RenderCase{&zelkor_lv2::kMono, 44100.0, Buffers::separate},
                                           RenderCase{&zelkor_lv2::kMono, 48000.0, Buffers::in_place},
                                           RenderCase{&zelkor_lv2::kMono, 96000.0, Buffers::separate},
                                           RenderCase{&zelkor_lv2::kStereo, 44100.0, Buffers::in_place},
                                           RenderCase{&zelkor_lv2::kStereo, 48000.0, Buffers::separate},
                                           RenderCase{&zelkor_lv2::kStereo, 48000.0, Buffers::crossed},
                                           RenderCase{&zelkor_lv2::kStereo, 96000.0, Buffers::in_place}),
                         case_name);

// ---- sample rates and block lengths ---------------------------------------------------------

class Lv2Instantiate : public ::testing::TestWithParam<const PluginLayout*> {};

TEST_P(Lv2Instantiate, RunsAtEverySampleRateTheUnitRunsAtAndRefusesTheRest) {
  const PluginLayout& layout = *GetParam();
  struct RateCase {
    double rate;
    bool accepted;
  };
  const RateCase cases[] = {{8000.0, true},    {22050.0, true},  {192000.0, true},
                            {384000.0, true},  {4000.0, false},  {7999.0, false},
                            {384001.0, false}, {0.0, false},     {-48000.0, false},
                            {std::numeric_limits<double>::quiet_NaN(), false}};
  for (const RateCase& r : cases) {
    SCOPED_TRACE("rate " + std::to_string(r.rate));
    PluginHost host(layout, r.rate);
    ASSERT_EQ(host.instantiated(), r.accepted);
    if (!r.accepted) continue;
    host.control(kZelkorParam_EffectTypeTwo) = 9.0f;  // analog flanger, fed back
    host.control(kZelkorParam_FeedbackTwo) = 0.95f;
    host.control(kZelkorParam_SplitFrequency) = 16000.0f;
    const Block out = host.run(test_signal(layout.channels, 4000));
    EXPECT_TRUE(finite_and_bounded(out));
    EXPECT_GT(peak(out), 0.01f);
  }
}

TEST_P(Lv2Instantiate, HostsMaximumBlockLengthOnlyChangesTheSlicing) {
  const PluginLayout& layout = *GetParam();
  PluginHost reference(layout, 48000.0);  // no features: the plug-in's own slice length
  struct OptionCase {
    const char* what;
    HostOptions options;
  };
  const OptionCase cases[] = {
      {"maxBlockLength 64", HostOptions::with_max_block(64)},
      {"maxBlockLength 1", HostOptions::with_max_block(1)},
      {"maxBlockLength far above the largest slice", HostOptions::with_max_block(1 << 30)},
      {"maxBlockLength 0 (ignored)", HostOptions::with_max_block(0)},
      {"maxBlockLength negative (ignored)", HostOptions::with_max_block(-5)},
  };
  std::vector<std::unique_ptr<PluginHost>> owned;
  for (const OptionCase& o : cases) {
    owned.push_back(std::make_unique<PluginHost>(layout, 48000.0, o.options));
    ASSERT_TRUE(owned.back()->instantiated()) << o.what;
  }
  std::size_t position = 0;
  for (const std::size_t frames : {std::size_t{1000}, std::size_t{9000}, std::size_t{65}}) {
    const Block input = test_signal(layout.channels, frames, position);
    position += frames;
    const Block expected = reference.run(input);
    for (std::size_t i = 0; i < owned.size(); ++i) {
      EXPECT_EQ(owned[i]->run(input).channels, expected.channels) << cases[i].what;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Plugins, Lv2Instantiate,
                         ::testing::Values(&zelkor_lv2::kMono, &zelkor_lv2::kStereo),
                         [](const ::testing::TestParamInfo<const PluginLayout*>& p) {
                           return std::string(p.param->channels == 1 ? "Mono" : "Stereo");
                         });

// ---- hostile values -------------------------------------------------------------------------

struct HostileCase {
  const PluginLayout* layout;
  double rate;
};

std::string describe(const HostileCase& c) {
  return std::string(c.layout->channels == 1 ? "Mono" : "Stereo") + "_" +
         std::to_string(static_cast<int>(c.rate)) + "Hz";
}
void PrintTo(const HostileCase& c, std::ostream* os) { *os << describe(c); }

class Lv2HostileValues : public ::testing::TestWithParam<HostileCase> {};

constexpr float kInf = std::numeric_limits<float>::infinity();
const float kHostileValues[] = {std::numeric_limits<float>::quiet_NaN(), kInf, -kInf, 1e30f,
                                -1e30f, std::numeric_limits<float>::denorm_min(), 1e6f, -1e6f};

TEST_P(Lv2HostileValues, AnyValueOnAnyPortGivesFiniteOutputWithinOne) {
  const HostileCase& c = GetParam();
  PluginHost host(*c.layout, c.rate);
  ASSERT_TRUE(host.instantiated());
  // A loud, fed-back, modulated starting point, so that a bad value has something to break.
  host.control(kZelkorParam_EffectTypeOne) = 5.0f;
  host.control(kZelkorParam_EffectTypeTwo) = 11.0f;
  host.control(kZelkorParam_AmplitudeOne) = 1.0f;
  host.control(kZelkorParam_AmplitudeTwo) = 1.0f;
  host.control(kZelkorParam_FeedbackOne) = 0.9f;
  host.control(kZelkorParam_FeedbackTwo) = -0.9f;
  host.control(kZelkorParam_OutputLevelOne) = 12.0f;
  host.control(kZelkorParam_OutputLevelTwo) = 12.0f;
  host.control(kZelkorParam_DryLevelOne) = 0.0f;

  std::size_t position = 0;
  for (std::uint32_t port = 0; port <= zelkor_lv2::kEnabledPort; ++port) {
    const float original = host.control(port);
    for (const float value : kHostileValues) {
      host.control(port) = value;
      const Block out = host.run(test_signal(c.layout->channels, 257, position));
      position += 257;
      ASSERT_TRUE(finite_and_bounded(out)) << "port " << port << " = " << value;
    }
    host.control(port) = original;
  }

  // Then hostile input: every kind of bad sample, alone and in runs.
  Block input = test_signal(c.layout->channels, 2048, position);
  for (std::vector<float>& channel : input.channels) {
    for (std::size_t i = 0; i < channel.size(); i += 37) {
      channel[i] = kHostileValues[(i / 37) % std::size(kHostileValues)];
    }
    std::fill(channel.begin() + 1000, channel.begin() + 1100, 1e30f);
  }
  // Bypassed, finite samples pass as they are (1e30 included) and the rest become silence;
  // the crossfade back mixes them in for a moment, and then the output is bounded again.
  const auto finite = [](const Block& out) {
    for (const std::vector<float>& channel : out.channels) {
      if (!std::all_of(channel.begin(), channel.end(), [](float x) { return std::isfinite(x); })) return false;
    }
    return true;
  };
  host.run(test_signal(c.layout->channels, 4096, position));  // the last bypass crossfade ends
  EXPECT_TRUE(finite_and_bounded(host.run(input)));
  host.control(zelkor_lv2::kEnabledPort) = 0.0f;
  EXPECT_TRUE(finite(host.run(input)));
  host.control(zelkor_lv2::kEnabledPort) = 1.0f;
  EXPECT_TRUE(finite(host.run(input)));
  EXPECT_TRUE(finite_and_bounded(host.run(input)));
  // And it recovers: clean input afterwards gives sound again.
  EXPECT_GT(peak(host.run(test_signal(c.layout->channels, 4096, 0))), 0.01f);
}

INSTANTIATE_TEST_SUITE_P(RatesFromLowestToHighest, Lv2HostileValues,
                         ::testing::Values(HostileCase{&zelkor_lv2::kMono, 8000.0},
                                           HostileCase{&zelkor_lv2::kMono, 384000.0},
                                           HostileCase{&zelkor_lv2::kStereo, 8000.0},
                                           HostileCase{&zelkor_lv2::kStereo, 44100.0},
                                           HostileCase{&zelkor_lv2::kStereo, 384000.0}),
                         [](const ::testing::TestParamInfo<HostileCase>& p) { return describe(p.param); });

// ---- bypass ---------------------------------------------------------------------------------

TEST(Lv2Bypass, EnabledOffPassesTheInputThroughAndOnResumesTheEffect) {
  PluginHost host(zelkor_lv2::kStereo, 48000.0);
  ASSERT_TRUE(host.instantiated());
  host.control(kZelkorParam_EffectTypeOne) = 2.0f;  // pan
  host.control(kZelkorParam_AmplitudeOne) = 1.0f;
  const Block input = test_signal(2, 3000);

  const Block processed = host.run(input);
  EXPECT_NE(processed.channels, input.channels);

  // Once the crossfade is over, the input passes bit for bit: a +6 dBFS sine, louder samples,
  // everything finite; a NaN becomes silence.
  host.control(zelkor_lv2::kEnabledPort) = 0.0f;
  host.run(input);
  EXPECT_EQ(host.run(input).channels, input.channels);
  Block loud = input;
  for (std::size_t i = 0; i < loud.frames(); ++i) {
    const float sine = 2.0f * static_cast<float>(std::sin(0.13 * static_cast<double>(i)));
    loud.channels[0][i] = sine;
    loud.channels[1][i] = -sine;
  }
  loud.channels[0][10] = 4.0f;
  loud.channels[1][11] = std::numeric_limits<float>::quiet_NaN();
  Block expected = loud;
  expected.channels[1][11] = 0.0f;
  EXPECT_EQ(host.run(loud).channels, expected.channels);

  host.control(zelkor_lv2::kEnabledPort) = 1.0f;
  EXPECT_NE(host.run(input).channels, input.channels);
}

}  // namespace
}  // namespace lv2_test
