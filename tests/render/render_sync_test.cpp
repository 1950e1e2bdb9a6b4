// zelkor-render with a tempo: the sync settings on the command line and in presets, what a
// synced render sounds like (the same samples as the unit at the synced Rate, its LFO cycles
// starting on the beat from the render's start), and the notes and errors around them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "render_test_support.h"
#include "tempo/note_value.h"
#include "unit/ZelkorParameters.h"

namespace {

using render_test::Audio;
using render_test::ScratchFolder;

constexpr int kFloatWav = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

/// `frames` frames of a constant 0.5 at 48 kHz, mono.
Audio dc(std::size_t frames) {
  Audio a = render_test::test_signal(1, 48000, frames);
  std::fill(a.samples.begin(), a.samples.end(), 0.5f);
  return a;
}

/// Where a tremolo at Amplitude 1 on the DC input starts its cycles (the output rising
/// through half the input), interpolated, from frame `from` on.
std::vector<double> cycle_starts(const std::vector<float>& y, std::size_t from) {
  std::vector<double> starts;
  for (std::size_t i = from; i < y.size(); ++i) {
    if (y[i - 1] < 0.25f && y[i] >= 0.25f) {
      starts.push_back(static_cast<double>(i - 1) + static_cast<double>((0.25f - y[i - 1]) / (y[i] - y[i - 1])));
    }
  }
  return starts;
}

struct SyncedRender {
  const char* sync;
  const char* tempo;
  const char* beats_per_bar;  // empty: not given
  float rate;                 // Rate One the render must run at
  double period;              // frames per cycle at 48 kHz
};

TEST(RenderSync, RendersAtTheSyncedRateWithCyclesOnTheBeat) {
  const SyncedRender cases[] = {
      {"1/8", "120", "", 4.0f, 12000.0},
      {"1/8", "97", "", static_cast<float>(97.0 / 30.0), 48000.0 * 30.0 / 97.0},
      {"1/4 Triplet", "133", "", static_cast<float>(133.0 / 40.0), 48000.0 * 40.0 / 133.0},
      {"1 Bar", "150", "3", 0.8333333f, 57600.0},
      {"11", "100", "", static_cast<float>(100.0 / 45.0), 48000.0 * 45.0 / 100.0},  // 1/8 Dotted by number
  };
  ScratchFolder scratch;
  const Audio input = dc(96000);
  render_test::write_audio(scratch / "in.wav", input, kFloatWav);
  for (const SyncedRender& c : cases) {
    SCOPED_TRACE(std::string(c.sync) + " at " + c.tempo);
    std::vector<std::string> arguments = {(scratch / "in.wav").string(), (scratch / "out.wav").string(),
                                          "--tail", "0", "--format", "float", "--set", "Amplitude One=1",
                                          "--set", "Output Level Two=-80", "--set", "Split Frequency=16000",
                                          "--set", std::string("Sync One=") + c.sync, "--tempo", c.tempo};
    if (*c.beats_per_bar != '\0') {
      arguments.push_back("--beats-per-bar");
      arguments.push_back(c.beats_per_bar);
    }
    const auto result = render_test::run_renderer(arguments, scratch);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const Audio output = render_test::read_audio(scratch / "out.wav");

    // The same samples as the unit at that Rate: the render only sets the parameter.
    const Audio expected = render_test::reference_render(
        input,
        {{kZelkorParam_AmplitudeOne, 1.0f}, {kZelkorParam_OutputLevelTwo, -80.0f},
         {kZelkorParam_SplitFrequency, 16000.0f}, {kZelkorParam_RateOne, c.rate}},
        512, 0);
    EXPECT_EQ(render_test::first_difference(output.samples, expected.samples), -1);

    // Cycles start on the beat grid from frame 0 (less the crossover's delay of about a
    // frame, the same for every cycle).
    const std::vector<double> starts = cycle_starts(output.samples, 1000);
    ASSERT_FALSE(starts.empty());
    const double delay = starts[0] - c.period;
    EXPECT_GT(delay, 0.0);
    EXPECT_LT(delay, 2.0);
    for (std::size_t k = 0; k < starts.size(); ++k) {
      EXPECT_NEAR(starts[k] - delay, c.period * static_cast<double>(k + 1), 0.05) << "cycle " << k + 1;
    }
  }
}

TEST(RenderSync, SaysWhenASettingHasNoEffectOrARateIsLimited) {
  struct Case {
    std::vector<std::string> settings;
    std::string note;  // empty: no note
  };
  const Case cases[] = {
      {{"--set", "Sync Two=1/4"}, "note: Sync Two is 1/4 but no --tempo is given; Rate Two stays at 1 Hz"},
      {{"--tempo", "120"}, "note: --tempo has no effect with both sync settings off (--set \"Sync One=1/8\", say)"},
      {{"--tempo", "200", "--set", "Sync One=1/32"},
       "note: Sync One 1/32 at 200 BPM asks for 26.67 Hz; Rate One is limited to 20 Hz, so the LFO keeps "
       "to the beat only up to 150 BPM"},
      {{"--tempo", "150", "--set", "Sync One=1/32"}, ""},
  };
  ScratchFolder scratch;
  render_test::write_audio(scratch / "in.wav", dc(4800), kFloatWav);
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {(scratch / "in.wav").string(), (scratch / "out.wav").string()};
    arguments.insert(arguments.end(), c.settings.begin(), c.settings.end());
    const auto result = render_test::run_renderer(arguments, scratch);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    if (c.note.empty()) {
      EXPECT_EQ(result.err, "");
    } else {
      EXPECT_EQ(result.err, "zelkor-render: " + c.note + "\n");
    }
  }
}

TEST(RenderSync, SavedPresetKeepsTheSyncSettingsAndTheRateAsSet) {
  ScratchFolder scratch;
  render_test::write_audio(scratch / "in.wav", dc(4800), kFloatWav);
  const auto saved = scratch / "saved.json";
  auto result = render_test::run_renderer(
      {(scratch / "in.wav").string(), (scratch / "out.wav").string(), "--set", "Rate One=2.5", "--set",
       "Sync One=1/16 Triplet", "--tempo", "90", "--save-preset", saved.string()},
      scratch);
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const std::string text = render_test::read_bytes(saved);
  EXPECT_NE(text.find("\"version\": 2"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Rate One\": 2.5"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Sync One\": \"1/16 Triplet\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"Sync Two\": \"Off\""), std::string::npos) << text;

  // The preset renders as the command line did.
  result = render_test::run_renderer({(scratch / "in.wav").string(), (scratch / "again.wav").string(),
                                      "--preset", saved.string(), "--tempo", "90"},
                                     scratch);
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(render_test::read_audio(scratch / "again.wav").samples, render_test::read_audio(scratch / "out.wav").samples);
}

}  // namespace
