// The tempo-sync settings of a render: per effect channel off, or a note value that the
// channel's Rate follows at the song's tempo. They are host settings, not parameters of the
// unit; on the command line (--set "Sync One=1/8") and in state files (version 2) they sit
// beside the parameters under the names "Sync One" and "Sync Two", the names of the LV2
// plug-in's sync ports.
#pragma once

#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "parameter_table.h"
#include "tempo/note_value.h"

namespace zelkor_render {

inline constexpr const char* kSyncNames[2] = {"Sync One", "Sync Two"};
inline constexpr double kSlowestTempo = 1.0;
inline constexpr double kFastestTempo = 999.0;
inline constexpr double kLargestBeatsPerBar = 64.0;

struct SyncSettings {
  std::array<zelkor_tempo::NoteValue, 2> notes{zelkor_tempo::NoteValue::off, zelkor_tempo::NoteValue::off};

  bool any() const noexcept {
    return notes[0] != zelkor_tempo::NoteValue::off || notes[1] != zelkor_tempo::NoteValue::off;
  }
  bool operator==(const SyncSettings&) const = default;
};

/// The channel (0, 1) that `name` names exactly ("Sync One"), or none.
std::optional<std::size_t> sync_channel_named(std::string_view name) noexcept;

/// A note value written as its name ("1/8 Dotted") or its number (0 to 18); a usage error
/// naming `setting_name` and listing the values otherwise.
zelkor_tempo::NoteValue parse_note_value(std::string_view setting_name, std::string_view text);

/// Beats per minute: a finite number from 1 to 999; a usage error otherwise.
double parse_tempo(std::string_view text);
/// Beats (quarter notes) per bar: a whole number from 1 to 64; a usage error otherwise.
double parse_beats_per_bar(std::string_view text);

/// The parameter values a render at `tempo` uses: `values` with each synced channel's Rate
/// set to one cycle per note value (limited to 20 Hz). Notes for people go to `notes`: a
/// rate that had to be limited, a sync setting without a tempo, a tempo without a sync.
ParameterValues synced_values(const ParameterTable& table, const ParameterValues& values,
                              const SyncSettings& sync, std::optional<double> tempo,
                              double beats_per_bar, std::ostream& notes);

/// The lines of --list about the sync settings.
void print_sync_list(std::ostream& out);

}  // namespace zelkor_render
