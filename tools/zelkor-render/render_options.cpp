/*
 * Turns raw option strings into checked numbers and builds up the parameter values for a command.
 * resolve_values starts from the defaults, lets a preset replace them, then applies the settings
 * in order, so a later setting wins over an earlier one for the same parameter. Settings named
 * after a sync channel go to SyncSettings and do not reach the table.
 */
#include "render_options.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "render_error.h"
#include "state_file.h"

namespace zelkor_render {

namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::uint32_t parse_block_size(std::string_view text) {
  const std::string_view t = trim(text);
  std::uint64_t frames = 0;
  const auto result = std::from_chars(t.data(), t.data() + t.size(), frames);
  // An unsigned std::from_chars takes no sign, so "-1" and "+512" are both refused. The upper
  // bound also makes the narrowing cast below lossless.
  if (t.empty() || result.ec != std::errc() || result.ptr != t.data() + t.size() || frames < 1 ||
      frames > kLargestBlockSize) {
    throw usage_error("--block-size takes a whole number of frames from 1 to " +
                      std::to_string(kLargestBlockSize) + " (got \"" + std::string(text) + "\")");
  }
  return static_cast<std::uint32_t>(frames);
}

double parse_tail(std::string_view text) {
  const std::string_view t = trim(text);
  double seconds = 0.0;
  const auto result = std::from_chars(t.data(), t.data() + t.size(), seconds);
  // std::from_chars reads "nan" and "inf" as numbers, and NaN would pass both range comparisons,
  // so std::isfinite is needed.
  if (t.empty() || result.ec != std::errc() || result.ptr != t.data() + t.size() ||
      !std::isfinite(seconds) || seconds < 0.0 || seconds > kLongestTailSeconds) {
    throw usage_error("--tail takes a number of seconds from 0 to " +
                      std::to_string(static_cast<int>(kLongestTailSeconds)) + " (got \"" +
                      std::string(text) + "\")");
  }
  return seconds == 0.0 ? 0.0 : seconds;  // -0 is 0
}

// Halves round away from zero: 0.0001 s at 44100 Hz is 4.41 and gives 4 frames.
std::int64_t tail_frames(double seconds, double sample_rate) {
  return static_cast<std::int64_t>(std::llround(seconds * sample_rate));
}

// Sync settings are still parsed, so a bad one throws here too; their values are then dropped.
ParameterValues resolve_values(const ParameterTable& table, const CommandLine& command) {
  SyncSettings sync;
  return resolve_values(table, command, sync);
}

ParameterValues resolve_values(const ParameterTable& table, const CommandLine& command,
                               SyncSettings& sync) {
  ParameterValues values = table.defaults();
  // The defaults go in as the fallback, and the preset must be read before the loop so that
  // settings override it.
  if (command.preset) values = read_state_file(*command.preset, table, values, sync);
  for (const std::string& setting : command.settings) {
    // A sync setting is the host's, not the unit's: it has a name of its own.
    const std::size_t equals = setting.find('=');
    // A setting without '=' skips the sync lookup and goes to apply_setting, which reports it.
    if (equals != std::string::npos) {
      const auto [name, value] = split_setting(setting);
      if (const auto channel = sync_channel_named(name)) {
        try {
          sync.notes[*channel] = parse_note_value(name, value);
        } catch (const RenderError& e) {
          throw with_context("--set \"" + setting + "\"", e);
        }
        // Without this the sync name would also be looked up as a unit parameter.
        continue;
      }
    }
    apply_setting(table, setting, values);
  }
  return values;
}

}  // namespace zelkor_render
