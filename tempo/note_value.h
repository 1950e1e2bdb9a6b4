// The note values an effect channel's LFO can follow, their names as users see them, and the
// LFO rate one cycle per note value gives at a tempo. Shared by every host of the unit; the
// render path may call everything here (no allocation, no system call).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zelkor_tempo {

/// A channel's sync setting: off (the Rate parameter as set), or one LFO cycle per note value.
/// The numbers are what the plug-in's sync ports and the state files store; they never change.
enum class NoteValue : std::uint8_t {
  off = 0,
  bars_8,
  bars_4,
  bars_2,
  bar_1,
  half_dotted,
  half,
  half_triplet,
  quarter_dotted,
  quarter,
  quarter_triplet,
  eighth_dotted,
  eighth,
  eighth_triplet,
  sixteenth_dotted,
  sixteenth,
  sixteenth_triplet,
  thirty_second_dotted,
  thirty_second,
};

inline constexpr std::uint32_t kNoteValueCount = 19;

/// The names users see, indexed by the note value's number.
inline constexpr const char* kNoteValueNames[kNoteValueCount] = {
    "Off",         "8 Bars",      "4 Bars",      "2 Bars",      "1 Bar",
    "1/2 Dotted",  "1/2",         "1/2 Triplet", "1/4 Dotted",  "1/4",
    "1/4 Triplet", "1/8 Dotted",  "1/8",         "1/8 Triplet", "1/16 Dotted",
    "1/16",        "1/16 Triplet", "1/32 Dotted", "1/32",
};

/// The fastest rate the unit's Rate parameters take, Hz; a note value that asks for more is
/// limited to it.
inline constexpr double kHighestRate = 20.0;

/// The name of `value` ("1/8 Dotted").
const char* name_of(NoteValue value) noexcept;
/// The note value named `name` exactly, or none.
std::optional<NoteValue> note_value_named(std::string_view name) noexcept;
/// A port or parameter value as a note value: the nearest whole number when it is one of
/// 0 .. 18; off for anything else (NaN, out of range).
NoteValue note_value_from_number(float number) noexcept;
/// The number that stands for `value`, as a port value.
inline float number_of(NoteValue value) noexcept { return static_cast<float>(value); }

/// The song's meter and tempo as a host gives them: beats per minute, beats per bar, and
/// the note value of one beat (4: a quarter note, 8: an eighth note).
struct Tempo {
  double beats_per_minute = 120.0;
  double beats_per_bar = 4.0;
  double beat_unit = 4.0;

  bool operator==(const Tempo&) const = default;
  /// Finite and above zero in every field.
  bool valid() const noexcept;
};

/// The length of one cycle of `value` in beats of `tempo` (8 Bars in 4/4: 32; 1/8 when the
/// beat is a quarter: 0.5; 1/8 when it is an eighth: 1). 0 for off or an invalid tempo.
double cycle_beats(NoteValue value, const Tempo& tempo) noexcept;

/// The rate one cycle per note value asks for, and whether it had to be limited.
struct SyncedRate {
  double hz = 0.0;       ///< within 0 .. kHighestRate
  bool limited = false;  ///< the note value asked for more than kHighestRate
};
/// One LFO cycle per `value` at `tempo`, in Hz, limited to kHighestRate. Off or an invalid
/// tempo give 0 (no rate to follow).
SyncedRate synced_rate(NoteValue value, const Tempo& tempo) noexcept;

/// The fastest tempo (beats per minute) at which `value` stays within kHighestRate in the
/// meter of `tempo`: above it the rate is limited. 0 for off.
double highest_tempo(NoteValue value, const Tempo& tempo) noexcept;

}  // namespace zelkor_tempo
