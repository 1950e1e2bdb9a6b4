// What the renderer's tests share: a scratch folder, real audio files written and read with
// libsndfile, running the built zelkor-render program, and a reference host loop that renders
// through the unit's host API directly, for comparison sample by sample.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio_unit/AUComponent.h"
#include "platform/audio_unit/RunLoop.h"
#include "unit/Zelkor.h"

extern char** environ;

namespace render_test {

namespace fs = std::filesystem;

/// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "zelkor-render-test-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder = buffer.data();
  }
  ~ScratchFolder() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const fs::path& path() const { return folder; }
  fs::path operator/(const std::string& name) const { return folder / name; }

  /// The names of every entry in the folder, hidden ones included.
  std::set<std::string> entries() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
  }

 private:
  fs::path folder;
};

/// Interleaved audio with its shape.
struct Audio {
  int channels = 0;
  int sample_rate = 0;
  int format = 0;
  std::vector<float> samples;  // interleaved

  std::size_t frames() const { return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0; }
};

/// A deterministic test signal: a few partials and a decaying click per channel, different
/// in each channel, peaking below 0.7.
inline Audio test_signal(int channels, int sample_rate, std::size_t frames) {
  Audio a;
  a.channels = channels;
  a.sample_rate = sample_rate;
  a.samples.resize(frames * static_cast<std::size_t>(channels));
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / sample_rate;
    for (int c = 0; c < channels; ++c) {
      const double f = 110.0 * (1.0 + 0.5 * c);
      const double x = 0.3 * std::sin(2.0 * std::numbers::pi * f * t) +
                       0.2 * std::sin(2.0 * std::numbers::pi * 3.7 * f * t + c) +
                       0.15 * std::exp(-t * 40.0) * std::cos(2.0 * std::numbers::pi * 2500.0 * t);
      a.samples[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] = static_cast<float>(x);
    }
  }
  return a;
}

inline void write_audio(const fs::path& path, const Audio& audio, int format) {
  SF_INFO info{};
  info.channels = audio.channels;
  info.samplerate = audio.sample_rate;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  const auto frames = static_cast<sf_count_t>(audio.frames());
  EXPECT_EQ(sf_writef_float(f, audio.samples.data(), frames), frames);
  sf_close(f);
}

inline Audio read_audio(const fs::path& path) {
  Audio audio;
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (f == nullptr) {
    ADD_FAILURE() << "cannot read " << path << ": " << sf_strerror(nullptr);
    return audio;
  }
  audio.channels = info.channels;
  audio.sample_rate = info.samplerate;
  audio.format = info.format;
  audio.samples.resize(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
  const sf_count_t got = sf_readf_float(f, audio.samples.data(), info.frames);
  audio.samples.resize(static_cast<std::size_t>(got) * static_cast<std::size_t>(info.channels));
  sf_close(f);
  return audio;
}

inline std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes;
  char buffer[4096];
  while (in.read(buffer, sizeof(buffer)) || in.gcount() > 0) bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
  return bytes;
}

inline void write_text(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

struct RunResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

/// Runs the built zelkor-render with `arguments`, stdout and stderr captured through files
/// in `scratch` (which are removed again).
inline RunResult run_renderer(const std::vector<std::string>& arguments, const ScratchFolder& scratch) {
  const fs::path out_file = scratch.path().parent_path() / (scratch.path().filename().string() + ".stdout");
  const fs::path err_file = scratch.path().parent_path() / (scratch.path().filename().string() + ".stderr");
  std::vector<std::string> argv_strings{ZELKOR_RENDER_PATH};
  argv_strings.insert(argv_strings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  RunResult result;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot run " << ZELKOR_RENDER_PATH;
    return result;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = read_bytes(out_file);
  result.err = read_bytes(err_file);
  std::error_code ec;
  fs::remove(out_file, ec);
  fs::remove(err_file, ec);
  return result;
}

/// zelkor-render running with its stdout and stderr on a terminal (a pseudo-terminal that
/// the test reads), so that it behaves as it does in front of a user.
class RendererOnTerminal {
 public:
  explicit RendererOnTerminal(const std::vector<std::string>& arguments) {
    terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0) {
      ADD_FAILURE() << "no pseudo-terminal";
      return;
    }
    const std::string side = ::ptsname(terminal);
    std::vector<std::string> argv_strings{ZELKOR_RENDER_PATH};
    argv_strings.insert(argv_strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& s : argv_strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, side.c_str(), O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, side.c_str(), O_WRONLY, 0);
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
      ADD_FAILURE() << "cannot run " << ZELKOR_RENDER_PATH;
      pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
  }
  ~RendererOnTerminal() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    if (terminal >= 0) ::close(terminal);
  }
  RendererOnTerminal(const RendererOnTerminal&) = delete;
  RendererOnTerminal& operator=(const RendererOnTerminal&) = delete;

  /// Reads what the program wrote until `text` appears or `timeout` passes; true if it did.
  bool wait_for(const std::string& text, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (shown.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !read_some(static_cast<int>(left.count()))) return false;
    }
    return true;
  }

  /// Sends `signal`, waits for the program to end and returns its exit code.
  int stop_with(int signal) {
    ::kill(pid, signal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
    while (read_some(100)) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  /// Everything the program wrote so far.
  const std::string& output() const { return shown; }

 private:
  bool read_some(int timeout_ms) {
    pollfd p{terminal, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return false;
    char buffer[512];
    const ssize_t got = ::read(terminal, buffer, sizeof(buffer));
    if (got <= 0) return false;  // the program closed the terminal
    shown.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  int terminal = -1;
  pid_t pid = -1;
  std::string shown;
};

/// One parameter value for the reference host.
struct Setting {
  AudioUnitParameterID id;
  float value;
};

/// Renders `input` followed by `tail_frames` frames of silence through the unit the way a
/// plain host does: stream formats, block size, parameter values into the store, Initialize,
/// the run loop pumped until the posted events have arrived, then one in-place render call per
/// block of `block` frames.
inline Audio reference_render(const Audio& input, const std::vector<Setting>& settings,
                              std::uint32_t block, std::size_t tail_frames) {
  Audio out;
  out.channels = input.channels;
  out.sample_rate = input.sample_rate;
  AudioUnit unit = nullptr;
  if (AudioComponentInstanceNew(ZelkorEntry, &unit) != noErr) {
    ADD_FAILURE() << "cannot open the unit";
    return out;
  }
  AudioStreamBasicDescription format;
  format.mSampleRate = input.sample_rate;
  format.mChannelsPerFrame = static_cast<std::uint32_t>(input.channels);
  EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &format, sizeof(format)), noErr);
  EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format, sizeof(format)), noErr);
  EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &block, sizeof(block)), noErr);
  for (const Setting& s : settings) {
    EXPECT_EQ(AudioUnitSetParameter(unit, s.id, kAudioUnitScope_Global, 0, s.value, 0), noErr);
  }
  EXPECT_EQ(AudioUnitInitialize(unit), noErr);
  // Returns once the parameter events have run; the bound only guards against a loop that
  // never empties.
  RunLoop::current()->run_until_idle(std::chrono::minutes(5));
  EXPECT_TRUE(RunLoop::current()->idle()) << "the unit's parameter events did not arrive";

  const auto channels = static_cast<std::size_t>(input.channels);
  const std::size_t total = input.frames() + tail_frames;
  out.samples.assign(total * channels, 0.0f);
  std::vector<std::vector<float>> planes(channels, std::vector<float>(block));
  for (std::size_t start = 0; start < total; start += block) {
    const std::size_t n = std::min<std::size_t>(block, total - start);
    AudioBufferList list;
    list.mNumberBuffers = static_cast<std::uint32_t>(channels);
    for (std::size_t c = 0; c < channels; ++c) {
      for (std::size_t i = 0; i < n; ++i) {
        const std::size_t frame = start + i;
        planes[c][i] = frame < input.frames() ? input.samples[frame * channels + c] : 0.0f;
      }
      list.mBuffers[c] = AudioBuffer{1, static_cast<std::uint32_t>(n * sizeof(float)), planes[c].data()};
    }
    AudioUnitRenderActionFlags flags = 0;
    AudioTimeStamp time;
    time.mSampleTime = static_cast<double>(start);
    EXPECT_EQ(AudioUnitProcess(unit, &flags, &time, static_cast<std::uint32_t>(n), &list, &list), noErr);
    for (std::size_t c = 0; c < channels; ++c) {
      for (std::size_t i = 0; i < n; ++i) out.samples[(start + i) * channels + c] = planes[c][i];
    }
  }
  AudioComponentInstanceDispose(unit);
  return out;
}

/// The index of the first sample where `a` and `b` differ, or -1 when they are equal
/// (sizes included).
inline long first_difference(const std::vector<float>& a, const std::vector<float>& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return static_cast<long>(i);
  }
  return a.size() == b.size() ? -1 : static_cast<long>(n);
}

}  // namespace render_test
