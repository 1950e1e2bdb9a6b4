#include "tempo/note_value.h"

#include <cmath>

namespace zelkor_tempo {

namespace {

/// Bars per cycle of the bar values, or 0 for the note values.
constexpr double kBars[kNoteValueCount] = {0, 8, 4, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

/// Quarter notes per cycle of the note values (a dotted value is 3/2 of the plain one, a
/// triplet 2/3), or 0 for off and the bar values.
constexpr double kQuarters[kNoteValueCount] = {
    0,       0,   0,         0,     0,                                 // off, bars
    3.0,     2.0, 4.0 / 3.0,                                            // 1/2
    1.5,     1.0, 2.0 / 3.0,                                            // 1/4
    0.75,    0.5, 1.0 / 3.0,                                            // 1/8
    0.375,   0.25, 1.0 / 6.0,                                           // 1/16
    0.1875,  0.125,                                                     // 1/32
};

bool positive(double x) noexcept { return std::isfinite(x) && x > 0.0; }

}  // namespace

const char* name_of(NoteValue value) noexcept {
  const auto i = static_cast<std::uint32_t>(value);
  return i < kNoteValueCount ? kNoteValueNames[i] : kNoteValueNames[0];
}

std::optional<NoteValue> note_value_named(std::string_view name) noexcept {
  for (std::uint32_t i = 0; i < kNoteValueCount; ++i) {
    if (name == kNoteValueNames[i]) return static_cast<NoteValue>(i);
  }
  return std::nullopt;
}

NoteValue note_value_from_number(float number) noexcept {
  if (!(number > -0.5f && number < static_cast<float>(kNoteValueCount) - 0.5f)) return NoteValue::off;
  return static_cast<NoteValue>(static_cast<std::uint32_t>(std::lround(number)));
}

bool Tempo::valid() const noexcept {
  return positive(beats_per_minute) && positive(beats_per_bar) && positive(beat_unit);
}

double cycle_beats(NoteValue value, const Tempo& tempo) noexcept {
  const auto i = static_cast<std::uint32_t>(value);
  if (i >= kNoteValueCount || !tempo.valid()) return 0.0;
  if (kBars[i] > 0.0) return kBars[i] * tempo.beats_per_bar;
  // A beat is 1/beat_unit of a whole note, so a quarter note is beat_unit/4 beats.
  return kQuarters[i] * tempo.beat_unit / 4.0;
}

SyncedRate synced_rate(NoteValue value, const Tempo& tempo) noexcept {
  const double beats = cycle_beats(value, tempo);
  if (beats <= 0.0) return {};
  const double hz = tempo.beats_per_minute / (60.0 * beats);
  if (!(hz <= kHighestRate)) return {kHighestRate, true};
  return {hz, false};
}

double highest_tempo(NoteValue value, const Tempo& tempo) noexcept {
  const double beats = cycle_beats(value, tempo);
  return beats > 0.0 ? kHighestRate * 60.0 * beats : 0.0;
}

}  // namespace zelkor_tempo
