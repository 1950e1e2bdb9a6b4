// The bundle in LV2 tools nobody here wrote: lv2info lists both plug-ins with every port, and
// lv2apply renders WAV files through them exactly as zelkor-render renders the same files
// with the same settings, set port by port or taken from a factory preset.
//
// lv2apply runs its own block length; the settings are fixed for the whole file, so the
// block length cannot change the result (the unit takes settings at the start of a block and
// renders every frame the same way whatever the block), and the two files must be equal
// sample for sample. Both are 32-bit float WAV files, so no conversion rounds differently.
#include <fcntl.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "lilv/lilv.h"
#include "lv2_test_host.h"

// POSIX leaves the declaration of environ to the program. run_program hands it to the child, so
// every variable set in this process by then is passed on.
extern char** environ;

namespace lv2_test {
namespace {

namespace fs = std::filesystem;

// Each object owns one folder of its own, made in the constructor and deleted with everything in
// it in the destructor. Copying is deleted because two copies would both remove the same folder.
class ScratchFolder {
 public:
  ScratchFolder() {
    // mkdtemp wants a template that ends in six X characters and overwrites them in place, so the
    // path is built as a mutable string and read back from it afterwards.
    std::string pattern = (fs::temp_directory_path() / "zelkor-lv2-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder = pattern;
  }
  ~ScratchFolder() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor,
    // which would end the program.
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  fs::path operator/(const std::string& name) const { return folder / name; }

 private:
  fs::path folder;
};

// A program that could not be started also has status -1, with the reason in err, so a check for
// status 0 covers a failed start, a signal and a failing exit alike.
struct ProgramResult {
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string out;
  std::string err;
};

// A file that cannot be opened reads as empty text.
std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

/// Runs `arguments` (the program first) with this process's environment, which holds the
/// build tree's LV2_PATH once world() has run.
ProgramResult run_program(const std::vector<std::string>& arguments, const ScratchFolder& scratch) {
  // Called only for its effect on the environment, so it has to come before posix_spawn reads
  // environ.
  world();
  // Every run in the same scratch folder uses these two names. O_TRUNC drops the text of the run
  // before, and the contents are copied into the result before returning. A file takes any amount
  // of output, so the child cannot stall on a full pipe while the parent sits in waitpid.
  const fs::path out_file = scratch / "stdout.txt";
  const fs::path err_file = scratch / "stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  // The pointers borrow the strings in `arguments`, which outlive the spawn. posix_spawn takes
  // them as non-const, hence the cast, and finds the end of the list by the null pushed after the
  // loop.
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn does not search PATH, so the first argument has to be a path to the program.
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ProgramResult result;
  // posix_spawn returns its error number directly. There is no child to wait for in that case, and
  // the status stays at -1.
  if (spawned != 0) {
    result.err = "could not start " + arguments[0];
    return result;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // WEXITSTATUS has a meaning only after a normal exit; a child ended by a signal is reported as
  // -1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = read_text(out_file);
  result.err = read_text(err_file);
  return result;
}

/// Interleaved float frames and their layout.
struct Audio {
  int channels = 0;
  int rate = 0;
  // Sample c of frame f is at f * channels + c: in stereo, the right channel of frame 3 is
  // samples[7].
  std::vector<float> samples;
};

// The file stores the floats as they are, so the input that both programs read carries the exact
// test signal.
void write_wav(const fs::path& path, const Audio& audio) {
  SF_INFO info{};
  info.channels = audio.channels;
  info.samplerate = audio.rate;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  // sf_writef_float counts frames, not samples: 44100 stereo samples are 22050 frames.
  const auto frames = static_cast<sf_count_t>(audio.samples.size() / static_cast<std::size_t>(audio.channels));
  EXPECT_EQ(sf_writef_float(file, audio.samples.data(), frames), frames);
  sf_close(file);
}

// A file that cannot be opened gives an Audio with no channels and no samples. expect_same_audio
// fails on it even when both sides are empty, because its loudness check then sees 0.
Audio read_wav(const fs::path& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  Audio audio;
  if (file == nullptr) return audio;
  audio.channels = info.channels;
  audio.rate = info.samplerate;
  audio.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
  sf_readf_float(file, audio.samples.data(), info.frames);
  sf_close(file);
  return audio;
}

/// Half a second of the test signal, interleaved.
Audio test_file(std::uint32_t channels, int rate) {
  // Half a second is rate / 2 frames: 22050 at 44100 Hz, which makes 44100 samples in stereo.
  const Block block = test_signal(channels, static_cast<std::size_t>(rate / 2));
  Audio audio;
  audio.channels = static_cast<int>(channels);
  audio.rate = rate;
  // The signal comes as one array per channel. Walking the frames outside and the channels inside
  // puts it into the interleaved order that write_wav expects.
  for (std::size_t i = 0; i < block.frames(); ++i) {
    for (std::uint32_t c = 0; c < channels; ++c) audio.samples.push_back(block.channels[c][i]);
  }
  return audio;
}

// The layout is compared first, since the loop indexes both sample arrays with one index. The
// comparison is exact, with no tolerance, and the ASSERT inside the loop stops at the first
// difference instead of reporting every later sample as well.
void expect_same_audio(const Audio& actual, const Audio& expected) {
  ASSERT_EQ(actual.channels, expected.channels);
  ASSERT_EQ(actual.rate, expected.rate);
  ASSERT_EQ(actual.samples.size(), expected.samples.size());
  for (std::size_t i = 0; i < actual.samples.size(); ++i) {
    ASSERT_EQ(actual.samples[i], expected.samples[i])
        << "frame " << i / static_cast<std::size_t>(actual.channels) << ", channel "
        << i % static_cast<std::size_t>(actual.channels);
  }
  float loudest = 0.0f;
  for (const float x : actual.samples) loudest = std::max(loudest, std::fabs(x));
  EXPECT_GT(loudest, 0.05f) << "equal and silent would prove nothing";
}

// Nine significant digits are enough to read any float back to the same bits. The stream's default
// of six is not: 0.6f is written as 0.600000024 here. Both programs get their settings as text, so
// a rounded value would change the sound being compared.
std::string number(float value) {
  std::ostringstream text;
  text.precision(9);
  text << value;
  return text.str();
}

// ---- lv2info ----------------------------------------------------------------------------------

class Lv2Info : public ::testing::TestWithParam<const PluginLayout*> {};

TEST_P(Lv2Info, ListsThePluginWithEveryPort) {
  const PluginLayout& layout = *GetParam();
  const ScratchFolder scratch;
  const ProgramResult r = run_program({ZELKOR_LV2INFO, layout.uri}, scratch);
  ASSERT_EQ(r.status, 0) << r.err;
  // Error text fails the test even when lv2info itself exits with 0.
  EXPECT_EQ(r.err.find("error"), std::string::npos) << r.err;

  // One label can stand on many lines, as Name does for the plug-in and again for each port, so
  // the check passes as soon as any line with that label has the wanted value. The whole output is
  // printed on failure.
  const auto expect_line = [&r](const std::string& label, const std::string& value) {
    EXPECT_NE(r.out.find(label + ":"), std::string::npos) << label;
    bool found = false;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      const std::size_t at = line.find(label + ":");
      if (at == std::string::npos) continue;
      std::string rest = line.substr(at + label.size() + 1);
      // Drops the padding between label and value. If nothing but blanks follows,
      // find_first_not_of gives npos and the erase leaves an empty string.
      rest.erase(0, rest.find_first_not_of(" \t"));
      // The rest of the line must equal the value, so a longer name that merely begins with it
      // does not count.
      if (rest == value) found = true;
    }
    EXPECT_TRUE(found) << label << ": " << value << "\n" << r.out;
  };
  expect_line("Name", layout.name);
  expect_line("Class", "Modulator Plugin");
  // The URI of a bundle names a directory and therefore ends in a slash.
  expect_line("Bundle", "file://" + std::string(ZELKOR_LV2_BUNDLE_DIR) + "/");
  expect_line("Has latency", "no");
  // A control port's index is also its parameter's index, so one number picks both the symbol and
  // the name. The lv2apply tests rely on the same numbering.
  for (std::uint32_t port = 0; port < zelkor_lv2::kControlPortCount; ++port) {
    expect_line("Symbol", zelkor_lv2::kControlSymbols[port]);
    expect_line("Name", kZelkorParameterNames[port]);
  }
  expect_line("Symbol", "enabled");
  for (std::uint32_t c = 0; c < layout.channels; ++c) {
    expect_line("Symbol", layout.input_symbols[c]);
    expect_line("Symbol", layout.output_symbols[c]);
  }
  // The effect names appear as the labels of scale points. The equals sign and both quotes are
  // part of the search, so a name contained in a longer one is not mistaken for it.
  for (const char* effect : kZelkorEffectTypeNames) {
    EXPECT_NE(r.out.find(std::string("= \"") + effect + "\""), std::string::npos) << effect;
  }
  EXPECT_NE(r.out.find("Presets:"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Plugins, Lv2Info, ::testing::Values(&zelkor_lv2::kMono, &zelkor_lv2::kStereo),
                         [](const ::testing::TestParamInfo<const PluginLayout*>& p) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // suffixes, so the plug-in's URI could not serve.
                           return std::string(p.param->channels == 1 ? "Mono" : "Stereo");
                         });

// ---- lv2apply against zelkor-render --------------------------------------------------------------

struct ApplyCase {
  const char* name;
  const PluginLayout* layout;
  int rate;
  // Only these parameters are passed to the two programs. The others are left to each program's
  // defaults, so a case also needs those defaults to agree.
  std::vector<std::pair<AudioUnitParameterID, float>> settings;
};

// The cases cover both plug-ins and three sample rates. Each name becomes part of a test name, so
// it has to be unique and made of letters and digits.
const ApplyCase kApplyCases[] = {
    {"MonoChorusOnTheHighs",
     &zelkor_lv2::kMono,
     44100,
     {{kZelkorParam_EffectTypeTwo, 4.0f},
      {kZelkorParam_AmplitudeTwo, 0.5f},
      {kZelkorParam_DelayTwo, 14.0f},
      {kZelkorParam_DepthTwo, 4.0f},
      {kZelkorParam_RateTwo, 0.6f},
      {kZelkorParam_SplitFrequency, 250.0f},
      {kZelkorParam_DryLevelTwo, -6.0f}}},
    {"StereoAnalogFlangerAndPanChorus",
     &zelkor_lv2::kStereo,
     48000,
     {{kZelkorParam_EffectTypeOne, 6.0f},
      {kZelkorParam_AmplitudeOne, 0.7f},
      {kZelkorParam_DelayOne, 9.0f},
      {kZelkorParam_EffectTypeTwo, 9.0f},
      {kZelkorParam_FeedbackTwo, 0.8f},
      {kZelkorParam_ModIndexTwo, 3.0f},
      {kZelkorParam_FrequencyModTwo, 0.25f},
      {kZelkorParam_SplitFrequency, 900.0f},
      {kZelkorParam_SplitResonance, 0.8f},
      {kZelkorParam_OutputLevelOne, -3.0f},
      {kZelkorParam_DryLevelOne, -10.0f}}},
    {"StereoPanVibratoAt96kHz",
     &zelkor_lv2::kStereo,
     96000,
     {{kZelkorParam_EffectTypeOne, 3.0f},
      {kZelkorParam_AmplitudeOne, 0.6f},
      {kZelkorParam_RateOne, 5.0f},
      {kZelkorParam_DepthOne, 0.8f},
      {kZelkorParam_EffectTypeTwo, 0.0f},
      {kZelkorParam_AmplitudeTwo, 0.9f},
      {kZelkorParam_RateTwo, 8.0f},
      {kZelkorParam_OutputLevelTwo, 6.0f}}},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ApplyCase. Without it a failure would show the struct as raw bytes.
void PrintTo(const ApplyCase& c, std::ostream* os) { *os << c.name; }

class Lv2Apply : public ::testing::TestWithParam<ApplyCase> {};

TEST_P(Lv2Apply, MatchesZelkorRenderWithTheSameSettings) {
  const ApplyCase& c = GetParam();
  const ScratchFolder scratch;
  const fs::path input = scratch / "input.wav";
  write_wav(input, test_file(c.layout->channels, c.rate));

  // Each -c takes two arguments, a port symbol and a value; the plug-in's URI comes last, after
  // all options.
  std::vector<std::string> apply = {ZELKOR_LV2APPLY, "-i", input.string(), "-o",
                                    (scratch / "lv2apply.wav").string()};
  // The two files must have the same number of samples to compare equal, hence a tail of 0.
  std::vector<std::string> render = {ZELKOR_RENDER, input.string(), (scratch / "render.wav").string(),
                                     "--tail", "0", "--quiet"};
  for (const auto& [id, value] : c.settings) {
    // The id indexes the symbol table for one program and the name table for the other, and both
    // get the same text for the value.
    apply.insert(apply.end(), {"-c", zelkor_lv2::kControlSymbols[id], number(value)});
    render.insert(render.end(), {"--set", std::string(kZelkorParameterNames[id]) + "=" + number(value)});
  }
  apply.emplace_back(c.layout->uri);

  const ProgramResult applied = run_program(apply, scratch);
  ASSERT_EQ(applied.status, 0) << applied.err;
  const ProgramResult rendered = run_program(render, scratch);
  ASSERT_EQ(rendered.status, 0) << rendered.err;
  expect_same_audio(read_wav(scratch / "lv2apply.wav"), read_wav(scratch / "render.wav"));
}

INSTANTIATE_TEST_SUITE_P(Settings, Lv2Apply, ::testing::ValuesIn(kApplyCases),
                         [](const ::testing::TestParamInfo<ApplyCase>& p) {
                           return std::string(p.param.name);
                         });

/// A factory preset's port values by symbol, read through lilv as hosts read them.
std::map<std::string, float> preset_values(const std::string& preset_uri) {
  UridMap map;
  const Node preset = uri(preset_uri.c_str());
  // Loading the world does not read the preset's own data file, so it is loaded here, before the
  // state is built from it.
  lilv_world_load_resource(world(), preset.get());
  LilvState* state = lilv_state_new_from_world(world(), map.get(), preset.get());
  std::map<std::string, float> values;
  // An unknown preset gives an empty map, which the caller's check of the number of values turns
  // into a failure.
  if (state == nullptr) return values;
  // The callback is a plain C function pointer and cannot capture, so the map travels through the
  // user data argument.
  lilv_state_emit_port_values(
      state,
      [](const char* symbol, void* user_data, const void* value, std::uint32_t size, std::uint32_t) {
        float v = 0.0f;
        if (size == sizeof(float)) std::memcpy(&v, value, sizeof(v));
        (*static_cast<std::map<std::string, float>*>(user_data))[symbol] = v;
      },
      &values);
  // The values have been copied into the map by now, so nothing returned refers to the state.
  lilv_state_free(state);
  return values;
}

class Lv2ApplyPreset : public ::testing::TestWithParam<const PluginLayout*> {};

TEST_P(Lv2ApplyPreset, EveryPresetRendersAsZelkorRenderRendersItsStateFile) {
  const PluginLayout& layout = *GetParam();
  const ScratchFolder scratch;
  const fs::path input = scratch / "input.wav";
  // One input serves every preset; the two output files are written anew for each.
  write_wav(input, test_file(layout.channels, 44100));

  std::vector<fs::path> files;
  for (const fs::directory_entry& e : fs::directory_iterator(ZELKOR_PRESET_DIR)) {
    if (e.path().extension() == ".json") files.push_back(e.path());
  }
  // A directory iterator gives no fixed order, so sorting makes the presets run in the same order
  // everywhere.
  std::sort(files.begin(), files.end());
  // With no files the loop below would check nothing and the test would pass.
  ASSERT_FALSE(files.empty());
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    const std::string preset = std::string(zelkor_lv2::kPresetPrefix) +
                               (layout.channels == 1 ? "mono-" : "stereo-") + file.stem().string();
    const std::map<std::string, float> values = preset_values(preset);
    // Every control port must get a value from the preset; one left out would be rendered at its
    // default by lv2apply.
    ASSERT_EQ(values.size(), zelkor_lv2::kControlPortCount) << preset;

    std::vector<std::string> apply = {ZELKOR_LV2APPLY, "-i", input.string(), "-o",
                                      (scratch / "lv2apply.wav").string()};
    for (const auto& [symbol, value] : values) apply.insert(apply.end(), {"-c", symbol, number(value)});
    apply.emplace_back(layout.uri);
    const ProgramResult applied = run_program(apply, scratch);
    ASSERT_EQ(applied.status, 0) << applied.err;

    // This side reads the settings from the state file and the other from the bundle's preset, so
    // equal audio also shows that the two hold the same settings.
    const ProgramResult rendered =
        run_program({ZELKOR_RENDER, input.string(), (scratch / "render.wav").string(), "--preset",
                     file.string(), "--tail", "0", "--quiet"},
                    scratch);
    ASSERT_EQ(rendered.status, 0) << rendered.err;
    expect_same_audio(read_wav(scratch / "lv2apply.wav"), read_wav(scratch / "render.wav"));
  }
}

INSTANTIATE_TEST_SUITE_P(Plugins, Lv2ApplyPreset,
                         ::testing::Values(&zelkor_lv2::kMono, &zelkor_lv2::kStereo),
                         [](const ::testing::TestParamInfo<const PluginLayout*>& p) {
                           return std::string(p.param->channels == 1 ? "Mono" : "Stereo");
                         });

}  // namespace
}  // namespace lv2_test
