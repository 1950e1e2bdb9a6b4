// Every way a render can be refused: the exit code (2 for the command line and the settings
// it names, 1 for files that cannot be processed), a message that names the problem and the
// valid range or form, and nothing written: an existing OUTPUT and an existing preset stay
// byte for byte as they were, and no temporary file is left behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render_test_support.h"

namespace {

using render_test::Audio;
using render_test::ScratchFolder;

// Runs the renderer once for each row of a table and checks that it refuses the job without
// touching the disk. A row gives the kind of input, the arguments, an optional preset text, the
// expected exit code and pieces of the expected message. The test body builds those files in a
// scratch folder, records their bytes and the folder's entries, replaces the placeholders with
// real paths, runs the program and compares everything again. The records must be taken after the
// last file is written and before the program starts, or the comparison would blame the renderer
// for the test's own files or miss its changes.
enum class Input { stereo, three_channels, rate_4000, flac, cut_wav, cut_float_wav, cut_aiff, cut_flac, none };

/// A 12-second stereo file at 48 kHz (2.3 MB as 16-bit WAV) with all but its first 30 kB cut
/// off, as a download or a copy that stopped.
void write_cut_file(const std::filesystem::path& path, int format) {
  // The whole signal is written first so that the header, or the stream info of FLAC, records
  // 576000 frames. A file written short from the start would have a header that agrees with its
  // data, and there would be nothing to refuse.
  render_test::write_audio(path, render_test::test_signal(2, 48000, 576000), format);
  // The frame counts expected in the truncation rows follow from this size. For 16-bit stereo WAV,
  // (30000 - 44) / 4 = 7489 exactly; for AIFF, (30000 - 54) / 4 = 7486.5, so half a frame is left
  // over and 7486 are reported. Change the size and those messages change too.
  std::filesystem::resize_file(path, 30000);
}

// Rows fill this struct by position, so reordering or inserting a field means editing the whole
// table.
struct ErrorCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores, as GoogleTest requires.
  const char* name;
  // With none, no input is created, but {in} still expands to a path, which is how a missing input
  // is tested.
  Input input;
  std::vector<std::string> arguments;  // {in}, {out}, {preset}, {saved} and {dir} are replaced
  std::string preset;                  // written to {preset} when not empty
  int exit_code;
  // Each piece must occur somewhere in the error output, in any order. Placeholders are replaced
  // here as well, so a message can be checked for the full path it names.
  std::vector<std::string> fragments;
};

// Rate One is 2 here, inside its range of 0 to 20, so the row that follows this preset with --set
// "Rate One=-2" can be refused only for the later setting.
const std::string kValidPreset = R"({"format": "zelkor-state", "version": 1, "parameters": {"Rate One": 2}})";

// Works on its own copy of the text, so the table row stays unchanged. Used for both arguments and
// fragments, which keeps the paths given to the program and those expected in its messages the
// same: "{dir}/out.flac" becomes the scratch folder's path followed by "/out.flac". Text without
// placeholders comes back as it was.
std::string expand(std::string s, const ScratchFolder& scratch, const std::string& in_name) {
  const auto replace = [&s](const std::string& key, const std::string& value) {
    // The search resumes behind the inserted value, so a value that happened to contain its own
    // key could not make the loop run forever.
    for (std::size_t at = s.find(key); at != std::string::npos; at = s.find(key, at + value.size())) {
      s.replace(at, key.size(), value);
    }
  };
  replace("{in}", (scratch / in_name).string());
  // This is out.wav whatever the input's container. Rows with a FLAC or AIFF input that must get
  // past the check of the output's name therefore spell out {dir}/out.flac or {dir}/out.aiff
  // instead.
  replace("{out}", (scratch / "out.wav").string());
  replace("{preset}", (scratch / "preset.json").string());
  replace("{saved}", (scratch / "saved.json").string());
  replace("{dir}", scratch.path().string());
  return s;
}

class RenderRefused : public testing::TestWithParam<ErrorCase> {};

// The checks are EXPECT rather than ASSERT, so one run of a failing case shows a wrong exit code,
// a wrong message and a damaged file together.
TEST_P(RenderRefused, WithItsExitCodeAMessageNamingTheProblemAndNothingWritten) {
  const ErrorCase& c = GetParam();
  ScratchFolder scratch;
  // The extension has to suit the container written below, since the rows that expect a later
  // refusal must not stumble over a misleading name. Input::none also gets in.wav, a name for
  // which no file will exist.
  const std::string in_name = c.input == Input::flac || c.input == Input::cut_flac ? "in.flac"
                              : c.input == Input::cut_aiff                          ? "in.aiff"
                                                                                    : "in.wav";
  // There is no default branch, so a compiler that warns about unhandled enumerators can point
  // here when a new kind of input is added.
  switch (c.input) {
    // A short, valid file: in the rows that use it, the arguments or the preset are what is wrong,
    // not the audio.
    case Input::stereo:
      render_test::write_audio(scratch / in_name, render_test::test_signal(2, 48000, 2000), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
      break;
    case Input::three_channels:
      render_test::write_audio(scratch / in_name, render_test::test_signal(3, 48000, 2000), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
      break;
    // Mono is a supported layout, so only the rate, below the minimum of 8000 Hz, can be the
    // reason for refusal.
    case Input::rate_4000:
      render_test::write_audio(scratch / in_name, render_test::test_signal(1, 4000, 2000), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
      break;
    case Input::flac:
      render_test::write_audio(scratch / in_name, render_test::test_signal(2, 48000, 2000), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
      break;
    case Input::cut_wav:
    case Input::cut_float_wav:
    case Input::cut_aiff:
    case Input::cut_flac:
      // The last alternative, 16-bit WAV, is the one for cut_wav.
      write_cut_file(scratch / in_name, c.input == Input::cut_float_wav ? SF_FORMAT_WAV | SF_FORMAT_FLOAT
                                        : c.input == Input::cut_aiff    ? SF_FORMAT_AIFF | SF_FORMAT_PCM_16
                                        : c.input == Input::cut_flac    ? SF_FORMAT_FLAC | SF_FORMAT_PCM_16
                                                                        : SF_FORMAT_WAV | SF_FORMAT_PCM_16);
      break;
    case Input::none:
      break;
  }
  const std::string old_output = "an earlier render that must survive";
  // Being plain text, this file also serves as the input that is not audio in the InputNotAudio
  // row.
  const std::string old_preset = "an earlier preset that must survive";
  // Both files exist in every case, even where the row does not name them, so a program that
  // opened its output for writing before finishing its checks would be caught by the lost text.
  render_test::write_text(scratch / "out.wav", old_output);
  render_test::write_text(scratch / "saved.json", old_preset);
  // An empty text means that no file is made, so a row cannot describe an empty preset file this
  // way.
  if (!c.preset.empty()) render_test::write_text(scratch / "preset.json", c.preset);
  // Input::none has no file to read, and the matching comparison below is skipped for it.
  const std::string old_input = c.input == Input::none ? "" : render_test::read_bytes(scratch / in_name);
  // Holds names only; changed contents are caught by the byte comparisons.
  const auto before = scratch.entries();

  std::vector<std::string> arguments;
  // An empty list stays empty, which is the NothingToDo case of a call without arguments.
  for (const std::string& a : c.arguments) arguments.push_back(expand(a, scratch, in_name));
  const auto result = render_test::run_renderer(arguments, scratch);

  EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
  // Complaints belong on the error stream, so standard output must stay empty even when the run
  // fails.
  EXPECT_EQ(result.out, "");
  // Searching backwards from position 0 can match only at the very start, so this tests for a
  // prefix; a message that has it further on gives npos and fails.
  EXPECT_EQ(result.err.rfind("zelkor-render: ", 0), 0u) << result.err;
  for (const std::string& f : c.fragments) {
    // A long message can be pinned by its two ends: the UnknownEffectType row checks how the list
    // of names begins and how it finishes, without repeating the names between.
    EXPECT_NE(result.err.find(expand(f, scratch, in_name)), std::string::npos) << "missing \"" << f << "\" in\n" << result.err;
  }
  EXPECT_EQ(render_test::read_bytes(scratch / "out.wav"), old_output);
  EXPECT_EQ(render_test::read_bytes(scratch / "saved.json"), old_preset);
  // This matters most where OUTPUT is the input itself, directly or through "/./": the source
  // audio must survive the refusal.
  if (c.input != Input::none) {
    EXPECT_EQ(render_test::read_bytes(scratch / in_name), old_input);
  }
  // Equality works in both directions: a leftover temporary file or a new out.flac fails, and so
  // does a file that has vanished. The cut FLAC row relies on it most, because there the refusal
  // comes in the middle of the render.
  EXPECT_EQ(scratch.entries(), before);
}

// Limits are probed just outside where the values are whole: block sizes 0 and 8193 for 1 to 8192,
// parameter id 22 for 0 to 21, effect type 12 for 0 to 11. Rows that add --save-preset {saved}
// also prove that the preset is not written before the refusal, though its path is usable. The
// function at the end turns each row's name into the test's name, giving for example
// Cases/RenderRefused with the suffix /BlockSizeZero.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderRefused,
    testing::Values(
        // ---- settings: exit 2 ----
        ErrorCase{"UnknownParameter", Input::stereo, {"{in}", "{out}", "--set", "Nope=1", "--save-preset", "{saved}"}, "", 2,
                  {"--set \"Nope=1\": unknown parameter \"Nope\"", "exact name", "0 to 21"}},
        ErrorCase{"UnknownParameterId", Input::stereo, {"{in}", "{out}", "--set", "22=1"}, "", 2,
                  {"unknown parameter id 22 (ids run from 0 to 21)"}},
        ErrorCase{"ValueAboveRange", Input::stereo, {"{in}", "{out}", "--set", "Rate One=25", "--save-preset", "{saved}"}, "", 2,
                  {"Rate One takes a number from 0 to 20 Hz (got 25)"}},
        ErrorCase{"ValueBelowRange", Input::stereo, {"{in}", "{out}", "--set", "Output Level Two=-90"}, "", 2,
                  {"Output Level Two takes a number from -80 to 12 dB (got -90)"}},
        ErrorCase{"UnparsableValue", Input::stereo, {"{in}", "{out}", "--set", "Delay One=soon"}, "", 2,
                  {"Delay One takes a number from 0 to 50 ms (got \"soon\")"}},
        ErrorCase{"NotFinite", Input::stereo, {"{in}", "{out}", "--set", "Feedback One=nan"}, "", 2,
                  {"Feedback One takes a number from -1 to 1 (got nan)"}},
        ErrorCase{"UnknownEffectType", Input::stereo, {"{in}", "{out}", "--set", "Effect Type Two=Chorous"}, "", 2,
                  {"Effect Type Two takes one of \"Tremolo\"", "\"Analog Pan Flanger\", or an index from 0 to 11 (got \"Chorous\")"}},
        ErrorCase{"EffectTypeIndexOutOfRange", Input::stereo, {"{in}", "{out}", "--set", "Effect Type One=12"}, "", 2,
                  {"or an index from 0 to 11 (got 12)"}},
        ErrorCase{"SettingWithoutValue", Input::stereo, {"{in}", "{out}", "--set", "Rate One"}, "", 2,
                  {"--set \"Rate One\": expected NAME=VALUE"}},
        ErrorCase{"LaterSettingBad", Input::stereo, {"{in}", "{out}", "--set", "Rate One=2", "--set", "Depth Two=-1"}, "", 2,
                  {"--set \"Depth Two=-1\": Depth Two takes a number from 0 to 20 ms (got -1)"}},
        ErrorCase{"BlockSizeZero", Input::stereo, {"{in}", "{out}", "--block-size", "0"}, "", 2,
                  {"--block-size takes a whole number of frames from 1 to 8192 (got \"0\")"}},
        ErrorCase{"BlockSizeTooLarge", Input::stereo, {"{in}", "{out}", "--block-size", "8193"}, "", 2, {"from 1 to 8192 (got \"8193\")"}},
        ErrorCase{"BlockSizeNotANumber", Input::stereo, {"{in}", "{out}", "--block-size", "12.5"}, "", 2, {"from 1 to 8192 (got \"12.5\")"}},
        ErrorCase{"TailNegative", Input::stereo, {"{in}", "{out}", "--tail", "-1"}, "", 2,
                  {"--tail takes a number of seconds from 0 to 60 (got \"-1\")"}},
        ErrorCase{"TailTooLong", Input::stereo, {"{in}", "{out}", "--tail", "60.5"}, "", 2, {"from 0 to 60 (got \"60.5\")"}},
        ErrorCase{"TailNotFinite", Input::stereo, {"{in}", "{out}", "--tail", "inf"}, "", 2, {"from 0 to 60 (got \"inf\")"}},
        ErrorCase{"UnknownFormat", Input::stereo, {"{in}", "{out}", "--format", "mp3"}, "", 2,
                  {"--format takes pcm16, pcm24, pcm32, float or double (got \"mp3\")"}},
        ErrorCase{"FormatTheContainerCannotHold", Input::flac, {"{in}", "{out}", "--format", "float"}, "", 2,
                  {"FLAC", "cannot hold --format float", "choose --format pcm16, pcm24"}},
        ErrorCase{"MalformedPreset", Input::stereo, {"{in}", "{out}", "--preset", "{preset}", "--save-preset", "{saved}"},
                  R"({"format": "zelkor-state", "version": 1, "parameters": {"Rate One": 2,}})", 2,
                  {"preset {preset}: not valid JSON"}},
        ErrorCase{"PresetValueOutOfRange", Input::stereo, {"{in}", "{out}", "--preset", "{preset}"},
                  R"({"format": "zelkor-state", "version": 1, "parameters": {"Split Frequency": 20}})", 2,
                  {"preset {preset}: Split Frequency takes a number from 40 to 16000 Hz (got 20)"}},
        ErrorCase{"PresetUnknownParameter", Input::stereo, {"{in}", "{out}", "--preset", "{preset}"},
                  R"({"format": "zelkor-state", "version": 1, "parameters": {"Speed": 2}})", 2,
                  {"preset {preset}: unknown parameter \"Speed\""}},
        ErrorCase{"PresetOfAnotherFormat", Input::stereo, {"{in}", "{out}", "--preset", "{preset}"}, R"({"parameters": {}})", 2,
                  {"\"format\" must be \"zelkor-state\""}},
        ErrorCase{"PresetMissing", Input::stereo, {"{in}", "{out}", "--preset", "{dir}/none.json"}, "", 2,
                  {"cannot read preset {dir}/none.json"}},
        ErrorCase{"SettingAfterValidPresetBad", Input::stereo, {"{in}", "{out}", "--preset", "{preset}", "--set", "Rate One=-2"},
                  kValidPreset, 2, {"Rate One takes a number from 0 to 20 Hz (got -2)"}},
        ErrorCase{"OutputIsTheInput", Input::stereo, {"{in}", "{in}"}, "", 2, {"is the input file"}},
        ErrorCase{"OutputIsTheInputByAnotherPath", Input::stereo, {"{in}", "{dir}/./in.wav"}, "", 2, {"is the input file"}},
        ErrorCase{"OutputIsAFolder", Input::stereo, {"{in}", "{dir}"}, "", 2, {"is a folder"}},
        ErrorCase{"OutputNamedForAnotherContainer", Input::stereo, {"{in}", "{dir}/out.flac"}, "", 2,
                  {"OUTPUT {dir}/out.flac would be a WAV (Microsoft) file, as the input is", "name ending in .wav"}},
        ErrorCase{"SavedPresetWouldOverwriteTheOutput", Input::stereo, {"{in}", "{out}", "--save-preset", "{out}"}, "", 2,
                  {"would overwrite {out}"}},
        ErrorCase{"MissingOutput", Input::stereo, {"{in}"}, "", 2, {"missing OUTPUT"}},
        ErrorCase{"NothingToDo", Input::none, {}, "", 2, {"missing INPUT and OUTPUT"}},
        ErrorCase{"ListWithOtherArguments", Input::stereo, {"--list", "{in}", "{out}"}, "", 2, {"--list takes no other arguments"}},
        ErrorCase{"TempoNotANumber", Input::stereo, {"{in}", "{out}", "--tempo", "fast"}, "", 2,
                  {"--tempo takes beats per minute from 1 to 999 (got \"fast\")"}},
        ErrorCase{"TempoTooFast", Input::stereo, {"{in}", "{out}", "--tempo", "1000"}, "", 2, {"from 1 to 999"}},
        ErrorCase{"BeatsPerBarNotWhole", Input::stereo, {"{in}", "{out}", "--tempo", "90", "--beats-per-bar", "3.5"}, "", 2,
                  {"--beats-per-bar takes a whole number from 1 to 64 (got \"3.5\")"}},
        ErrorCase{"BeatsPerBarWithoutTempo", Input::stereo, {"{in}", "{out}", "--beats-per-bar", "3"}, "", 2,
                  {"--beats-per-bar needs --tempo"}},
        ErrorCase{"UnknownNoteValue", Input::stereo, {"{in}", "{out}", "--set", "Sync One=1/64"}, "", 2,
                  {"--set \"Sync One=1/64\": Sync One takes one of \"Off\"", "(got \"1/64\")"}},
        ErrorCase{"ListWithTempo", Input::none, {"--list", "--tempo", "90"}, "", 2, {"--list takes no other arguments"}},
        ErrorCase{"UnknownOption", Input::stereo, {"{in}", "{out}", "--speed", "2"}, "", 2, {"--speed"}},
        ErrorCase{"OptionWithoutValue", Input::stereo, {"{in}", "{out}", "--tail"}, "", 2, {"--tail"}},
        // ---- files: exit 1 ----
        ErrorCase{"MissingInput", Input::none, {"{in}", "{out}", "--save-preset", "{saved}"}, "", 1,
                  {"cannot read {in}: no such file"}},
        ErrorCase{"InputNotAudio", Input::none, {"{saved}", "{out}"}, "", 1, {"cannot read {saved}"}},
        ErrorCase{"ThreeChannels", Input::three_channels, {"{in}", "{out}", "--save-preset", "{saved}"}, "", 1,
                  {"{in} has 3 channels; the unit supports mono (1 in, 1 out) and stereo (2 in, 2 out)"}},
        ErrorCase{"UnsupportedSampleRate", Input::rate_4000, {"{in}", "{out}", "--save-preset", "{saved}"}, "", 1,
                  {"sample rate 4000 Hz is not supported (8000 to 384000 Hz)"}},
        // 30000 bytes: a 44-byte WAV header and 7489 whole 16-bit stereo frames, or 3739
        // float frames; AIFF's header is 54 bytes (7486 frames). FLAC says its length in its
        // stream info and is found cut when the decoder runs out in the middle of the render.
        ErrorCase{"TruncatedWav", Input::cut_wav, {"{in}", "{out}", "--save-preset", "{saved}"}, "", 1,
                  {"{in} is truncated: its header promises 576000 frames, the file holds 7489; nothing was written",
                   "--allow-truncated"}},
        ErrorCase{"TruncatedFloatWav", Input::cut_float_wav, {"{in}", "{out}"}, "", 1,
                  {"{in} is truncated: its header promises 576000 frames, the file holds 3739;"}},
        ErrorCase{"TruncatedAiff", Input::cut_aiff, {"{dir}/in.aiff", "{dir}/out.aiff"}, "", 1,
                  {"{dir}/in.aiff is truncated: its header promises 576000 frames, the file holds 7486;"}},
        ErrorCase{"TruncatedFlacFoundWhileRendering", Input::cut_flac, {"{in}", "{dir}/out.flac", "--save-preset", "{saved}"},
                  "", 1, {"{in} is truncated: its header promises 576000 frames, the file holds ", "nothing was written"}},
        ErrorCase{"OutputFolderMissing", Input::stereo, {"{in}", "{dir}/missing/out.wav"}, "", 1,
                  {"cannot write {dir}/missing/out.wav", "No such file or directory"}}),
    [](const testing::TestParamInfo<ErrorCase>& case_info) { return std::string(case_info.param.name); });

}  // namespace
