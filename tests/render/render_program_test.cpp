// zelkor-render end to end: real audio files in, real audio files out, compared sample for
// sample with a render made directly through the unit's host API.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "parameter_table.h"
#include "render_test_support.h"
#include "state_file.h"
#include "unit/ZelkorParameters.h"
#include "unit_host.h"

namespace {

using render_test::Audio;
using render_test::ScratchFolder;
using render_test::Setting;

constexpr int kFloatWav = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

// A setting for each parameter group the signal path has: both effect channels with delays,
// feedback and modulation, the crossover, the dry and output levels.
const std::vector<std::string> kBusySettings = {
    "--set", "Effect Type One=Analog Flanger", "--set", "Rate One=0.7",   "--set", "Delay One=2",
    "--set", "Depth One=3",                    "--set", "Feedback One=0.6", "--set", "Amplitude One=0.3",
    "--set", "Effect Type Two=Chorus",          "--set", "Rate Two=1.3",   "--set", "Delay Two=8",
    "--set", "Depth Two=4",                    "--set", "Amplitude Two=0.6", "--set", "Oscillator Two Mod Index=2",
    "--set", "Oscillator Two Frequency Mod=0.5", "--set", "Split Frequency=500", "--set", "Split Resonance=0.7",
    "--set", "Dry Level Two=-6",               "--set", "Output Level One=-3"};
const std::vector<Setting> kBusyReference = {
    {kZelkorParam_EffectTypeOne, 9.0f}, {kZelkorParam_RateOne, 0.7f},      {kZelkorParam_DelayOne, 2.0f},
    {kZelkorParam_DepthOne, 3.0f},      {kZelkorParam_FeedbackOne, 0.6f},  {kZelkorParam_AmplitudeOne, 0.3f},
    {kZelkorParam_EffectTypeTwo, 4.0f}, {kZelkorParam_RateTwo, 1.3f},      {kZelkorParam_DelayTwo, 8.0f},
    {kZelkorParam_DepthTwo, 4.0f},      {kZelkorParam_AmplitudeTwo, 0.6f}, {kZelkorParam_ModIndexTwo, 2.0f},
    {kZelkorParam_FrequencyModTwo, 0.5f}, {kZelkorParam_SplitFrequency, 500.0f}, {kZelkorParam_SplitResonance, 0.7f},
    {kZelkorParam_DryLevelTwo, -6.0f},  {kZelkorParam_OutputLevelOne, -3.0f}};

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

/// Renders `input` (written as a float WAV) with `arguments` and returns the output.
Audio render(const ScratchFolder& scratch, const Audio& input, const std::vector<std::string>& arguments) {
  const auto in = scratch / "in.wav";
  const auto out = scratch / "out.wav";
  if (!std::filesystem::exists(in)) render_test::write_audio(in, input, kFloatWav);
  const auto result = render_test::run_renderer(concat({in.string(), out.string()}, arguments), scratch);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  return render_test::read_audio(out);
}

class RenderMatchesHost : public testing::TestWithParam<int> {};

TEST_P(RenderMatchesHost, SampleForSampleWithTheInputLengthPlusTheTail) {
  const int channels = GetParam();
  ScratchFolder scratch;
  const Audio input = render_test::test_signal(channels, 48000, 12000);
  const Audio output = render(scratch, input,
                              concat({"--format", "float", "--block-size", "256", "--tail", "0.05"}, kBusySettings));
  ASSERT_EQ(output.channels, channels);
  EXPECT_EQ(output.sample_rate, 48000);
  ASSERT_EQ(output.frames(), 12000u + 2400u);

  const Audio expected = render_test::reference_render(input, kBusyReference, 256, 2400);
  EXPECT_EQ(render_test::first_difference(output.samples, expected.samples), -1);
  // The comparison means something only if the unit really worked on the signal, from the
  // very first frame on (the settings arrive before the first block) into the tail.
  EXPECT_NE(render_test::first_difference(output.samples, input.samples), -1);
  EXPECT_NE(output.samples[0], 0.0f);
  double tail_energy = 0.0;
  for (std::size_t i = 12000u * static_cast<std::size_t>(channels); i < output.samples.size(); ++i) {
    tail_energy += static_cast<double>(output.samples[i]) * static_cast<double>(output.samples[i]);
  }
  EXPECT_GT(tail_energy, 0.0) << "the delayed voices ring into the tail";
}

INSTANTIATE_TEST_SUITE_P(MonoAndStereo, RenderMatchesHost, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& channels_info) {
                           return channels_info.param == 1 ? std::string("Mono") : std::string("Stereo");
                         });

TEST(RenderProgram, FirstBlockAlreadyHasEverySetting) {
  // An impulse through the high band only, 6 dB up: if the values reached the unit only
  // after the first block, that block would be silent (the unit's gains start at zero) or
  // carry the default levels.
  ScratchFolder scratch;
  Audio impulse = render_test::test_signal(2, 48000, 64);
  std::fill(impulse.samples.begin(), impulse.samples.end(), 0.0f);
  impulse.samples[0] = 0.5f;
  impulse.samples[1] = -0.5f;
  const Audio output = render(scratch, impulse,
                              {"--format", "float", "--tail", "0", "--block-size", "8192", "--set",
                               "Output Level One=-80", "--set", "Output Level Two=6"});
  const Audio expected = render_test::reference_render(
      impulse, {{kZelkorParam_OutputLevelOne, -80.0f}, {kZelkorParam_OutputLevelTwo, 6.0f}}, 8192, 0);
  ASSERT_EQ(output.frames(), 64u);
  EXPECT_EQ(render_test::first_difference(output.samples, expected.samples), -1);
  EXPECT_GT(output.samples[0], 0.5f);  // high band of an impulse at +6 dB: most of it, doubled
  EXPECT_LT(output.samples[1], -0.5f);
}

TEST(RenderProgram, OutputDoesNotDependOnTheBlockSize) {
  ScratchFolder scratch;
  const Audio input = render_test::test_signal(1, 22050, 3000);
  std::vector<Audio> outputs;
  for (const char* block : {"1", "100", "8192"}) {
    outputs.push_back(render(scratch, input, concat({"--format", "float", "--tail", "0.02", "--block-size", block}, kBusySettings)));
  }
  for (const Audio& o : outputs) {
    ASSERT_EQ(o.frames(), 3000u + 441u);
    EXPECT_EQ(render_test::first_difference(o.samples, outputs.front().samples), -1);
  }
}

TEST(RenderProgram, TailIsTheUnitsTailTimeUnlessGivenRoundedToTheNearestFrame) {
  struct Case {
    std::vector<std::string> arguments;
    std::size_t tail_frames;
  };
  zelkor_render::UnitInstance unit;
  const auto unit_tail = static_cast<std::size_t>(std::llround(unit.tail_time_seconds() * 44100.0));
  EXPECT_EQ(unit_tail, 44100u);  // the unit's tail time is one second
  for (const Case& c : {Case{{}, unit_tail}, Case{{"--tail", "0"}, 0}, Case{{"--tail", "0.25"}, 11025},
                        Case{{"--tail", "0.0001"}, 4}, Case{{"--tail", "0.00013"}, 6}}) {
    ScratchFolder scratch;
    const Audio output = render(scratch, render_test::test_signal(2, 44100, 1000), c.arguments);
    EXPECT_EQ(output.frames(), 1000u + c.tail_frames) << (c.arguments.empty() ? "default" : c.arguments[1]);
  }
}

TEST(RenderProgram, KeepsTheInputsContainerAndSampleFormat) {
  for (const int format : {SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_WAV | SF_FORMAT_PCM_24,
                           SF_FORMAT_FLAC | SF_FORMAT_PCM_16, SF_FORMAT_AIFF | SF_FORMAT_PCM_24,
                           SF_FORMAT_OGG | SF_FORMAT_VORBIS}) {
    SCOPED_TRACE(format);
    ScratchFolder scratch;
    const auto in = scratch / "in.audio";
    const auto out = scratch / "out.audio";
    render_test::write_audio(in, render_test::test_signal(2, 32000, 4000), format);
    const auto result = render_test::run_renderer({in.string(), out.string(), "--tail", "0.1"}, scratch);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    const Audio output = render_test::read_audio(out);
    EXPECT_EQ(output.format, format);
    EXPECT_EQ(output.channels, 2);
    EXPECT_EQ(output.sample_rate, 32000);
    EXPECT_EQ(output.frames(), 4000u + 3200u);
  }
}

TEST(RenderProgram, AllowTruncatedRendersTheFramesACutInputHolds) {
  // The cut file renders exactly as a whole file of the frames it holds, and the renderer
  // says what it did.
  for (const int format : {SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_AIFF | SF_FORMAT_PCM_24,
                           SF_FORMAT_FLAC | SF_FORMAT_PCM_16}) {
    SCOPED_TRACE(format);
    ScratchFolder scratch;
    const auto cut = scratch / "cut.audio";
    render_test::write_audio(cut, render_test::test_signal(2, 48000, 240000), format);
    std::filesystem::resize_file(cut, 30000);
    const Audio held = render_test::read_audio(cut);
    ASSERT_GT(held.frames(), 1000u);
    ASSERT_LT(held.frames(), 240000u);
    // The signal's first frames, written the same way (libsndfile's float to integer scale
    // is not the inverse of its integer to float one, so the frames read back would not do).
    const auto whole = scratch / "whole.audio";
    render_test::write_audio(whole, render_test::test_signal(2, 48000, held.frames()), format);
    ASSERT_EQ(render_test::read_audio(whole).samples, held.samples);

    const std::vector<std::string> settings = concat({"--tail", "0.1"}, kBusySettings);
    const auto from_cut = render_test::run_renderer(
        concat({cut.string(), (scratch / "out-cut.audio").string(), "--allow-truncated"}, settings), scratch);
    ASSERT_EQ(from_cut.exit_code, 0) << from_cut.err;
    EXPECT_EQ(from_cut.err, "zelkor-render: " + cut.string() +
                                " is truncated: its header promises 240000 frames, the file holds " +
                                std::to_string(held.frames()) + "; rendered those " +
                                std::to_string(held.frames()) + " frames and the tail\n");
    const auto from_whole =
        render_test::run_renderer(concat({whole.string(), (scratch / "out-whole.audio").string()}, settings), scratch);
    ASSERT_EQ(from_whole.exit_code, 0) << from_whole.err;
    EXPECT_EQ(from_whole.err, "");

    const Audio a = render_test::read_audio(scratch / "out-cut.audio");
    const Audio b = render_test::read_audio(scratch / "out-whole.audio");
    EXPECT_EQ(a.frames(), held.frames() + 4800u);
    EXPECT_EQ(a.format, format);
    EXPECT_EQ(render_test::first_difference(a.samples, b.samples), -1);
  }
}

TEST(RenderProgram, FormatOptionChangesOnlyTheSampleEncoding) {
  struct Case {
    int input;
    const char* option;
    int output;
  };
  for (const Case& c : {Case{SF_FORMAT_WAV | SF_FORMAT_PCM_16, "pcm24", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
                        Case{SF_FORMAT_WAV | SF_FORMAT_PCM_16, "pcm32", SF_FORMAT_WAV | SF_FORMAT_PCM_32},
                        Case{SF_FORMAT_WAV | SF_FORMAT_PCM_24, "float", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
                        Case{SF_FORMAT_WAV | SF_FORMAT_FLOAT, "pcm16", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                        Case{SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "double", SF_FORMAT_AIFF | SF_FORMAT_DOUBLE},
                        Case{SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "pcm24", SF_FORMAT_FLAC | SF_FORMAT_PCM_24}}) {
    SCOPED_TRACE(c.option);
    ScratchFolder scratch;
    const auto in = scratch / "in.audio";
    const auto out = scratch / "out.audio";
    render_test::write_audio(in, render_test::test_signal(1, 16000, 800), c.input);
    const auto result = render_test::run_renderer({in.string(), out.string(), "--tail", "0", "--format", c.option}, scratch);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    const Audio output = render_test::read_audio(out);
    EXPECT_EQ(output.format, c.output);
    EXPECT_EQ(output.frames(), 800u);
  }
}

TEST(RenderProgram, IntegerOutputsClipAtFullScaleInsteadOfWrappingAround) {
  // A full-scale DC input with the low band 12 dB up comes out of the unit at exactly +1.0;
  // in 32-bit PCM, +1.0 without clipping would wrap to the most negative value.
  ScratchFolder scratch;
  Audio dc = render_test::test_signal(1, 8000, 4000);
  std::fill(dc.samples.begin(), dc.samples.end(), 1.0f);
  const auto in = scratch / "in.wav";
  const auto out = scratch / "out.wav";
  render_test::write_audio(in, dc, kFloatWav);
  const auto result = render_test::run_renderer(
      {in.string(), out.string(), "--tail", "0", "--format", "pcm32", "--set", "Output Level One=12"}, scratch);
  ASSERT_EQ(result.exit_code, 0) << result.err;
  SF_INFO info{};
  SNDFILE* f = sf_open(out.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  std::vector<int> samples(static_cast<std::size_t>(info.frames));
  sf_readf_int(f, samples.data(), info.frames);
  sf_close(f);
  ASSERT_EQ(samples.size(), 4000u);
  for (std::size_t i = 2000; i < samples.size(); ++i) ASSERT_EQ(samples[i], 2147483647) << "frame " << i;
}

TEST(RenderProgram, ParametersByNameOrIdAndEffectTypesByNameOrIndexAreTheSameSetting) {
  const Audio input = render_test::test_signal(2, 16000, 2000);
  const std::vector<std::string> common = {"--format", "float", "--tail", "0.05"};
  const std::vector<std::vector<std::vector<std::string>>> equivalent = {
      {{"--set", "Rate Two=3", "--set", "Amplitude Two=0.9"}, {"--set", "11=3", "--set", "10=0.9"}},
      {{"--set", "Effect Type Two=Analog Pan Chorus"}, {"--set", "Effect Type Two=7"}, {"--set", "9=7"},
       {"--set", "9=Analog Pan Chorus"}},
      {{"--set", "Effect Type One=Vibrato", "--set", "Depth One=5"}, {"--set", "1=1", "--set", "5=5"}}};
  ScratchFolder defaults_scratch;
  const Audio defaults = render(defaults_scratch, input, common);
  for (const auto& group : equivalent) {
    std::vector<Audio> outputs;
    for (const auto& arguments : group) {
      ScratchFolder scratch;
      outputs.push_back(render(scratch, input, concat(common, arguments)));
    }
    EXPECT_NE(render_test::first_difference(outputs.front().samples, defaults.samples), -1) << group.front()[1];
    for (const Audio& o : outputs) EXPECT_EQ(render_test::first_difference(o.samples, outputs.front().samples), -1) << group.front()[1];
  }
}

TEST(RenderProgram, SavedPresetRendersTheSameAndLaterSettingsOverrideIt) {
  ScratchFolder scratch;
  const Audio input = render_test::test_signal(2, 16000, 2000);
  const auto preset = scratch / "saved.json";
  const std::vector<std::string> common = {"--format", "float", "--tail", "0.05"};
  const Audio first = render(scratch, input, concat(concat(common, kBusySettings), {"--save-preset", preset.string()}));

  // The file holds exactly the values the render used.
  zelkor_render::UnitInstance unit;
  const zelkor_render::ParameterTable table(unit.describe_parameters());
  zelkor_render::ParameterValues expected = table.defaults();
  for (const Setting& s : kBusyReference) expected[s.id] = s.value;
  EXPECT_EQ(zelkor_render::read_state_file(preset, table, table.defaults()), expected);
  EXPECT_NE(render_test::read_bytes(preset).find("\"Effect Type Two\": \"Chorus\""), std::string::npos);

  const Audio again = render(scratch, input, concat(common, {"--preset", preset.string()}));
  EXPECT_EQ(render_test::first_difference(again.samples, first.samples), -1);

  const Audio changed = render(scratch, input, concat(common, {"--preset", preset.string(), "--set", "Rate Two=5"}));
  const Audio direct = render(scratch, input, concat(concat(common, kBusySettings), {"--set", "Rate Two=5"}));
  EXPECT_EQ(render_test::first_difference(changed.samples, direct.samples), -1);
  EXPECT_NE(render_test::first_difference(changed.samples, first.samples), -1);
  EXPECT_EQ(scratch.entries(), (std::set<std::string>{"in.wav", "out.wav", "saved.json"}));
}

TEST(RenderProgram, WritesAPresetWithoutRenderingWhenNoFilesAreGiven) {
  ScratchFolder scratch;
  const auto base = scratch / "base.json";
  const auto saved = scratch / "saved.json";
  render_test::write_text(base, R"({"format": "zelkor-state", "version": 1, "parameters": {"Rate One": 4, "Effect Type Two": "Pan"}})");
  const auto result = render_test::run_renderer(
      {"--preset", base.string(), "--set", "Rate One=6", "--set", "Split Frequency=300", "--save-preset", saved.string()},
      scratch);
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out + result.err, "");

  zelkor_render::UnitInstance unit;
  const zelkor_render::ParameterTable table(unit.describe_parameters());
  zelkor_render::ParameterValues expected = table.defaults();
  expected[kZelkorParam_RateOne] = 6.0f;
  expected[kZelkorParam_EffectTypeTwo] = 2.0f;
  expected[kZelkorParam_SplitFrequency] = 300.0f;
  EXPECT_EQ(zelkor_render::read_state_file(saved, table, table.defaults()), expected);
  EXPECT_EQ(scratch.entries(), (std::set<std::string>{"base.json", "saved.json"}));
}

TEST(RenderProgram, ListShowsEveryParameterAndEffectType) {
  ScratchFolder scratch;
  const auto result = render_test::run_renderer({"--list"}, scratch);
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const std::string& out = result.out;
  for (std::uint32_t id = 0; id < kZelkorParameterCount; ++id) {
    const std::string name = kZelkorParameterNames[id];
    const std::size_t at = out.find(" " + name + " ");
    ASSERT_NE(at, std::string::npos) << name;
    const std::size_t line_start = out.rfind('\n', at) + 1;
    const std::string line = out.substr(line_start, out.find('\n', at) - line_start);
    const ZelkorParameterRecord& p = kZelkorParameters[id];
    EXPECT_EQ(line.rfind(std::string(id < 10 ? "   " : "  ") + std::to_string(id) + "  ", 0), 0u) << line;
    EXPECT_NE(line.find(zelkor_render::format_number(p.minimum) + " to " + zelkor_render::format_number(p.maximum)),
              std::string::npos) << line;
    EXPECT_NE(line.find(zelkor_render::unit_label(p.unit)), std::string::npos) << line;
  }
  EXPECT_NE(out.find("Split Frequency               Hz           40 to 16000     1200\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Effect Type One               index        0 to 11         Tremolo (0)\n"), std::string::npos) << out;
  for (std::size_t k = 0; k < kZelkorEffectTypeCount; ++k) {
    const std::string line = (k < 10 ? "   " : "  ") + std::to_string(k) + "  " + kZelkorEffectTypeNames[k] + "\n";
    EXPECT_NE(out.find(line), std::string::npos) << line;
  }
  EXPECT_NE(out.find("\n  12  1/8\n  13  1/8 Triplet\n"), std::string::npos) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3 + 22 + 3 + 12 + 5 + 19);
}

TEST(RenderProgram, ReplacesAnExistingOutputWholeKeepingItsPermissionsAndLeavesNothingElse) {
  ScratchFolder scratch;
  const auto out = scratch / "out.wav";
  render_test::write_text(out, "an older render");
  ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
  const Audio output = render(scratch, render_test::test_signal(1, 8000, 500), {"--tail", "0"});
  EXPECT_EQ(output.frames(), 500u);
  struct stat info {};
  ASSERT_EQ(::stat(out.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(scratch.entries(), (std::set<std::string>{"in.wav", "out.wav"}));
}

// An input that no test run renders to its end: an RF64 file whose header promises 2^35
// frames of 8 kHz mono (about 50 days of audio, hours of rendering), all of them there but
// as a hole in a sparse file, so it takes a few bytes of disk. The renderer is still working
// whenever a test interrupts it, however loaded the machine is.
void write_endless_input(const std::filesystem::path& path) {
  constexpr std::uint64_t kFrames = std::uint64_t{1} << 35;
  constexpr std::uint64_t kDataBytes = kFrames * 2;  // 16-bit mono
  std::string header;
  const auto bytes = [&header](std::uint64_t value, int count) {
    for (int i = 0; i < count; ++i) header.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
  };
  header += "RF64";
  bytes(0xffffffffu, 4);
  header += "WAVEds64";
  bytes(28, 4);
  bytes(4 + 36 + 24 + 8 + kDataBytes, 8);  // the RIFF size
  bytes(kDataBytes, 8);
  bytes(kFrames, 8);
  bytes(0, 4);  // no table
  header += "fmt ";
  bytes(16, 4);
  bytes(1, 2);  // integer PCM
  bytes(1, 2);
  bytes(8000, 4);
  bytes(16000, 4);
  bytes(2, 2);
  bytes(16, 2);
  header += "data";
  bytes(0xffffffffu, 4);
  render_test::write_text(path, header);
  std::filesystem::resize_file(path, header.size() + kDataBytes);
}

// The settings of the interrupted renders: the busiest effects, so every block takes a while.
const std::vector<std::string> kChoruses = {"--set", "Effect Type One=Chorus", "--set", "Effect Type Two=Chorus"};

// How long a test waits for the renderer to show something before it fails: a guard against
// a hang only, far beyond what a loaded machine takes.
constexpr auto kGiveUp = std::chrono::minutes(5);

/// The size of the renderer's temporary output in `scratch` (its one entry besides in.wav),
/// if there is one.
std::optional<std::uintmax_t> temporary_output_size(const ScratchFolder& scratch) {
  for (const std::string& name : scratch.entries()) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(scratch / name, ec);
    if (name != "in.wav" && !ec) return size;
  }
  return std::nullopt;
}

/// Waits until the renderer's temporary output holds at least `bytes`; false if it did not
/// within kGiveUp.
bool wait_for_temporary_output(const ScratchFolder& scratch, std::uintmax_t bytes) {
  const auto give_up = std::chrono::steady_clock::now() + kGiveUp;
  for (;;) {
    const std::optional<std::uintmax_t> size = temporary_output_size(scratch);
    if (size && *size >= bytes) return true;
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST(RenderProgram, ShowsProgressOnATerminalAndAnInterruptedRenderLeavesNothingBehind) {
  ScratchFolder scratch;
  const auto in = scratch / "in.wav";
  const auto out = scratch / "out.wav";
  write_endless_input(in);
  render_test::write_text(out, "an earlier render");
  render_test::RendererOnTerminal renderer(concat({in.string(), out.string()}, kChoruses));
  ASSERT_TRUE(renderer.wait_for("%", kGiveUp)) << renderer.output();
  EXPECT_EQ(renderer.stop_with(SIGINT), 1);
  EXPECT_NE(renderer.output().find("\rzelkor-render: rendering in.wav "), std::string::npos) << renderer.output();
  EXPECT_NE(renderer.output().find("%\r\nzelkor-render: interrupted; nothing was written\r\n"), std::string::npos)
      << renderer.output();
  EXPECT_EQ(render_test::read_bytes(out), "an earlier render");
  EXPECT_EQ(scratch.entries(), (std::set<std::string>{"in.wav", "out.wav"}));
}

TEST(RenderProgram, ShowsNoProgressWithQuietEvenOnATerminal) {
  ScratchFolder scratch;
  const auto in = scratch / "in.wav";
  const auto out = scratch / "out.wav";
  write_endless_input(in);
  render_test::RendererOnTerminal renderer(concat({in.string(), out.string(), "--quiet"}, kChoruses));
  // Progress would show once the render has taken half a second (by the renderer's clock,
  // which started before the temporary output appeared), at the end of the next block. So:
  // wait for the output to appear, let more than that half second pass, and then for a good
  // many blocks to be written after it; any progress line would be on the terminal by then.
  ASSERT_TRUE(wait_for_temporary_output(scratch, 0)) << renderer.output();
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  const std::optional<std::uintmax_t> after_quiet_period = temporary_output_size(scratch);
  ASSERT_TRUE(after_quiet_period) << renderer.output();
  constexpr std::uintmax_t kManyBlocks = 1 << 20;  // 1024 blocks of 512 16-bit frames
  ASSERT_TRUE(wait_for_temporary_output(scratch, *after_quiet_period + kManyBlocks)) << renderer.output();
  EXPECT_EQ(renderer.stop_with(SIGTERM), 1);
  EXPECT_EQ(renderer.output(), "zelkor-render: interrupted; nothing was written\r\n");
  EXPECT_EQ(scratch.entries(), (std::set<std::string>{"in.wav"}));
}

}  // namespace
