// Fuzz target: zelkor-render's command line, read and carried out in this process exactly as
// the program does (parse_command_line, then run_command), inside a private scratch folder.
//
// The input is the argument list, one argument per line; a line holding only "%%" ends the
// arguments, and the rest of the input is the text of the file "preset.json". Every path the
// command line names is taken to be the file of that name (its last component) inside the
// scratch folder, which holds small audio files before each run: a stereo and a mono WAV, an
// 8 kHz AIFF, a 384 kHz FLAC, files the unit refuses (three channels, 4 kHz), a file that is
// not audio, "preset.json", and a folder. Renders stay short: a tail beyond 10 ms is cut to
// 10 ms, and a missing tail is 5 ms rather than the unit's second.
//
// Checked on every run: the exit code is 0, 1 or 2, and a failure's message starts with
// "zelkor-render: ". A failed command leaves the folder exactly as it was (nothing written,
// no temporary file left behind). A successful one adds or replaces only OUTPUT and the
// --save-preset file, never touches INPUT, writes an OUTPUT with the input's channels and
// rate and exactly input + tail frames, and a --save-preset file that reads back as a state.
#include <fcntl.h>
#include <signal.h>
#include <sndfile.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fuzz_support.h"
#include "command.h"
#include "command_line.h"
#include "parameter_table.h"
#include "platform/audio_unit/RunLoop.h"
#include "render_error.h"
#include "render_options.h"
#include "state_file.h"
#include "unit_host.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kTarget = "fuzz_render_command_line";
constexpr std::size_t kMaxArguments = 64;
constexpr double kLongestTail = 0.01;     // seconds
constexpr const char* kDefaultTail = "0.005";
const std::string kFolderPrefix = "zelkor-fuzz-command-line-";

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", kTarget, what.c_str());
  std::fflush(stderr);
  std::abort();
}

// ---- the scratch folder and its files ------------------------------------------------------------

struct AudioFixture {
  const char* name;
  int format;
  int channels;
  int sample_rate;
  int frames;
};

constexpr AudioFixture kAudioFixtures[] = {
    {"stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48000, 300},
    {"mono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 200},
    {"low.aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 1, 8000, 120},
    {"high.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 384000, 500},
    {"three.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3, 48000, 50},
    {"slow.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 4000, 50},
};

using Listing = std::map<std::string, std::string>;  // name -> contents ("/" for a folder)

std::string read_whole(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void write_whole(const fs::path& path, std::string_view data) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) fail("cannot write " + path.string());
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n <= 0) fail("cannot write " + path.string());
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  ::close(fd);
}

class Scratch {
 public:
  Scratch() {
    folder = zelkor_fuzz::make_private_folder(kFolderPrefix);
    if (folder.empty()) fail("cannot make a scratch folder");

    // The audio files, made once with libsndfile and kept as bytes.
    for (const AudioFixture& f : kAudioFixtures) {
      const fs::path path = folder / f.name;
      SF_INFO info{};
      info.format = f.format;
      info.channels = f.channels;
      info.samplerate = f.sample_rate;
      SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
      if (file == nullptr) fail(std::string("cannot make ") + f.name + ": " + sf_strerror(nullptr));
      std::vector<float> samples(static_cast<std::size_t>(f.frames * f.channels));
      for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = 0.8f * std::sin(0.05f * static_cast<float>(i));
      }
      sf_writef_float(file, samples.data(), f.frames);
      sf_close(file);
      fixtures[f.name] = read_whole(path);
    }
    fixtures["notes.txt"] = "not audio\n";
    fixtures["empty.wav"] = "";
  }

  ~Scratch() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const fs::path& path() const { return folder; }

  /// Empties the folder and puts the fixtures back, `preset` as preset.json.
  void restore(std::string_view preset) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) fs::remove_all(entry.path(), ec);
    for (const auto& [name, bytes] : fixtures) write_whole(folder / name, bytes);
    write_whole(folder / "preset.json", preset);
    fs::create_directory(folder / "folder", ec);
  }

  Listing listing() const {
    Listing names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      const std::string name = entry.path().filename().string();
      names[name] = entry.is_directory() ? std::string("/") : read_whole(entry.path());
    }
    return names;
  }

  /// The file inside the folder that `given` names: its last component, so that no path
  /// leads out of the folder. A name ending in '/' stands for the folder "folder".
  fs::path inside(const fs::path& given) const {
    std::string name = given.filename().string();
    if (name.empty()) name = "folder";
    if (name == "." || name == "..") name = "unnamed";
    return folder / name;
  }

 private:
  fs::path folder;
  std::map<std::string, std::string> fixtures;
};

Scratch& scratch() {
  static Scratch* const instance = new Scratch;
  static const bool cleanup = [] {
    std::atexit([] { delete instance; });
    return true;
  }();
  (void)cleanup;
  return *instance;
}

const zelkor_render::ParameterTable& table() {
  static const zelkor_render::ParameterTable* const instance = [] {
    zelkor_render::UnitInstance unit;
    return new zelkor_render::ParameterTable(unit.describe_parameters());
  }();
  return *instance;
}

// ---- the input ---------------------------------------------------------------------------------

struct Invocation {
  std::vector<std::string> arguments;
  std::string preset;
};

Invocation split_input(std::string_view text) {
  Invocation invocation;
  invocation.preset = R"({"format": "zelkor-state", "version": 1, "parameters": {}})";
  while (!text.empty() && invocation.arguments.size() < kMaxArguments) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    if (line == "%%") {
      invocation.preset = std::string(end == std::string_view::npos ? std::string_view() : text.substr(end + 1));
      break;
    }
    invocation.arguments.emplace_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return invocation;
}

/// The frames an audio file holds, or -1 when libsndfile cannot read it.
struct AudioShape {
  int channels = 0;
  int sample_rate = 0;
  std::int64_t frames = -1;
};

AudioShape shape_of(const fs::path& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return {};
  sf_close(file);
  return {info.channels, info.samplerate, static_cast<std::int64_t>(info.frames)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Scratch& folder = scratch();
  const Invocation invocation = split_input(std::string_view(reinterpret_cast<const char*>(data), size));
  folder.restore(invocation.preset);

  std::vector<const char*> argv{"zelkor-render"};
  for (const std::string& a : invocation.arguments) argv.push_back(a.c_str());
  std::ostringstream out;
  std::ostringstream err;
  zelkor_render::ParsedCommandLine parsed = zelkor_render::parse_command_line(
      static_cast<int>(argv.size()), argv.data(), out, err);
  if (!parsed.command) {
    if (parsed.exit_code != zelkor_render::kExitSuccess &&
        parsed.exit_code != zelkor_render::kExitUsageError) {
      fail("reading the command line ended with exit code " + std::to_string(parsed.exit_code));
    }
    if (parsed.exit_code == zelkor_render::kExitUsageError &&
        err.str().rfind("zelkor-render: ", 0) != 0) {
      fail("a usage error without the program's name: " + err.str());
    }
    return 0;
  }

  // Every path into the scratch folder; renders kept short.
  zelkor_render::CommandLine command = std::move(*parsed.command);
  for (auto* path : {&command.input, &command.output, &command.preset, &command.save_preset}) {
    if (*path) *path = folder.inside(**path);
  }
  if (command.tail) {
    try {
      if (zelkor_render::parse_tail(*command.tail) > kLongestTail) command.tail = "0.01";
    } catch (const zelkor_render::RenderError&) {
      // Left as given: run_command refuses it.
    }
  } else if (command.input && !command.list) {
    command.tail = kDefaultTail;
  }

  const Listing before = folder.listing();
  const int code = zelkor_render::run_command(command, out, err, false);
  const Listing after = folder.listing();
  if (!RunLoop::current()->idle()) fail("the closed unit left work queued on the run loop");
  // ZELKOR_FUZZ_VERBOSE=1: what each input came to, for looking after the corpus.
  static const bool verbose = std::getenv("ZELKOR_FUZZ_VERBOSE") != nullptr;
  if (verbose) std::fprintf(stderr, "exit %d %s", code, err.str().c_str());

  if (code != zelkor_render::kExitSuccess) {
    if (code != zelkor_render::kExitProcessingError && code != zelkor_render::kExitUsageError) {
      fail("exit code " + std::to_string(code));
    }
    if (err.str().rfind("zelkor-render: ", 0) != 0) fail("a failure without a message: " + err.str());
    if (after != before) fail("a failed command changed the folder: " + err.str());
    return 0;
  }

  if (command.list) {
    if (out.str().empty()) fail("--list printed nothing");
    return 0;
  }
  // Only OUTPUT and the saved preset may have appeared or changed.
  for (const auto& [name, contents] : after) {
    const auto old = before.find(name);
    if (old != before.end() && old->second == contents) continue;
    const fs::path path = folder.path() / name;
    if ((command.output && path == *command.output) ||
        (command.save_preset && path == *command.save_preset)) {
      continue;
    }
    fail("a successful command left " + name + " behind or changed it");
  }
  for (const auto& [name, contents] : before) {
    if (after.count(name) == 0) fail("a successful command removed " + name);
  }

  if (command.input) {
    const AudioShape in = shape_of(*command.input);
    const AudioShape result = shape_of(*command.output);
    if (in.frames < 0) fail("rendered an input libsndfile cannot read");
    if (result.frames < 0) fail("OUTPUT is not a readable audio file");
    const double tail = zelkor_render::parse_tail(*command.tail);
    const std::int64_t expected =
        in.frames + zelkor_render::tail_frames(tail, static_cast<double>(in.sample_rate));
    if (result.channels != in.channels || result.sample_rate != in.sample_rate ||
        result.frames != expected) {
      fail("OUTPUT has " + std::to_string(result.channels) + " channels at " +
           std::to_string(result.sample_rate) + " Hz and " + std::to_string(result.frames) +
           " frames; expected " + std::to_string(in.channels) + " at " +
           std::to_string(in.sample_rate) + " Hz and " + std::to_string(expected));
    }
  }
  if (command.save_preset) {
    const std::string saved = read_whole(*command.save_preset);
    try {
      zelkor_render::parse_state(saved, table(), table().defaults());
    } catch (const zelkor_render::RenderError& e) {
      fail(std::string("the saved preset does not read back: ") + e.what());
    }
  }
  return 0;
}
