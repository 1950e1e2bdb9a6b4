// Where the cycles of a synced LFO start on the song's beat grid. A host reports its
// transport as a position (bar, beat within the bar), a meter and tempo, and a speed
// (1 playing, 0 stopped); a cycle of a note value starts wherever the song position, counted
// in beats from bar 0 beat 0, is a whole number of the note value's cycles. Everything here
// is plain arithmetic, safe on the render path.
#pragma once

#include <cstdint>

#include "tempo/note_value.h"

namespace zelkor_tempo {

/// The song position in beats from bar 0 beat 0: bar × beats per bar + beat within the bar.
double song_beats(double bar, double bar_beat, double beats_per_bar) noexcept;

/// Beats from `position` (song beats) to the next position where a cycle of every length in
/// `lengths` starts (lengths in beats; zeros are skipped). A position within `tolerance`
/// beats of such a start, before or after it, is on it: 0. When the lengths share no start
/// within 64 cycles of the longest one, the next start of the longest is taken. Negative
/// when there is no length at all (-1).
double beats_to_cycle_start(double position, const double* lengths, std::uint32_t count,
                            double tolerance) noexcept;

/// Beats that pass in `frames` frames at `tempo` and `speed` (1 = playing) at `sample_rate`.
double beats_in_frames(double frames, const Tempo& tempo, double speed, double sample_rate) noexcept;

/// Frames that `beats` take at `tempo` and `speed` at `sample_rate`, rounded to the nearest
/// frame; -1 when the transport does not move forward (speed 0 or less) or the tempo is not
/// valid.
std::int64_t frames_for_beats(double beats, const Tempo& tempo, double speed,
                              double sample_rate) noexcept;

}  // namespace zelkor_tempo
