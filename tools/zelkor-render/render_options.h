// The renderer's command line as data, and the checks of its values that need no file: the
// block size, the tail, the output sample format and the parameter settings (a preset, then
// every --set in order).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio_files.h"
#include "parameter_table.h"
#include "sync_settings.h"

namespace zelkor_render {

inline constexpr std::uint32_t kDefaultBlockSize = 512;
inline constexpr std::uint32_t kLargestBlockSize = 8192;
inline constexpr double kLongestTailSeconds = 60.0;

/// What the command line says, as given (nothing checked yet).
struct CommandLine {
  std::optional<std::filesystem::path> input;
  std::optional<std::filesystem::path> output;
  std::vector<std::string> settings;          ///< every --set NAME=VALUE, in order
  std::optional<std::string> block_size;      ///< --block-size N
  std::optional<std::string> tail;            ///< --tail SECONDS
  std::optional<std::string> sample_format;   ///< --format NAME
  std::optional<std::filesystem::path> preset;       ///< --preset FILE
  std::optional<std::filesystem::path> save_preset;  ///< --save-preset FILE
  std::optional<std::string> tempo;          ///< --tempo BPM
  std::optional<std::string> beats_per_bar;  ///< --beats-per-bar N
  bool list = false;
  bool quiet = false;
  bool allow_truncated = false;  ///< --allow-truncated
};

/// Frames per render call: a whole number from 1 to 8192; a usage error otherwise.
std::uint32_t parse_block_size(std::string_view text);
/// Seconds of silence after the input: a finite number from 0 to 60; a usage error otherwise.
double parse_tail(std::string_view text);
/// Frames of tail at `sample_rate`: the nearest whole number of frames to seconds × rate.
std::int64_t tail_frames(double seconds, double sample_rate);

/// The parameter values a command line asks for: the defaults, then the preset (when
/// given), then every setting in order. Usage errors name the setting or the file.
ParameterValues resolve_values(const ParameterTable& table, const CommandLine& command);
/// The same, with the sync settings ("Sync One", "Sync Two") of the preset and the settings
/// in `sync`.
ParameterValues resolve_values(const ParameterTable& table, const CommandLine& command,
                               SyncSettings& sync);

}  // namespace zelkor_render
