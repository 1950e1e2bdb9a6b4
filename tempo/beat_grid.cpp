/*
 * Converts between song positions, beats and audio frames, and finds the wait until cycles of
 * different lengths start together. No state is kept: a position from song_beats can go into
 * beats_to_cycle_start, and that wait into frames_for_beats. A wait of -1 comes out as -1 again.
 */
#include "tempo/beat_grid.h"

#include <cmath>

namespace zelkor_tempo {

namespace {

constexpr std::uint32_t kCommonStartSearch = 64;

/// True when `cycles` is a whole number, allowing for the rounding of products of song
/// positions and note lengths.
bool whole(double cycles) noexcept { return std::fabs(cycles - std::nearbyint(cycles)) < 1e-6; }

// A start that lies up to the tolerance behind the position counts as now, not as a negative wait.
double ahead(double start, double position, double tolerance) noexcept {
  return start - position > tolerance ? start - position : 0.0;
}

}  // namespace

double song_beats(double bar, double bar_beat, double beats_per_bar) noexcept {
  return bar * beats_per_bar + bar_beat;
}

// Cycles count from beat 0. With lengths 4 and 3 at position 5, start 8 fails on 3 but 12 fits
// both, giving 7.
double beats_to_cycle_start(double position, const double* lengths, std::uint32_t count,
                            double tolerance) noexcept {
  double longest = 0.0;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (lengths[i] > longest) longest = lengths[i];
  }
  if (!(longest > 0.0) || !std::isfinite(position)) return -1.0;

  // The first start of the longest length at or after position - tolerance.
  double k = std::ceil((position - tolerance) / longest);
  for (std::uint32_t tries = 0; tries < kCommonStartSearch; ++tries, k += 1.0) {
    const double start = k * longest;
    bool shared = true;
    for (std::uint32_t i = 0; i < count && shared; ++i) {
      if (lengths[i] > 0.0 && lengths[i] != longest) shared = whole(start / lengths[i]);
    }
    if (shared) return ahead(start, position, tolerance);
  }
  // No shared start turned up in the search, so the longest length alone decides.
  return ahead(std::ceil((position - tolerance) / longest) * longest, position, tolerance);
}

double beats_in_frames(double frames, const Tempo& tempo, double speed, double sample_rate) noexcept {
  if (!tempo.valid() || !(sample_rate > 0.0)) return 0.0;
  return frames * speed * tempo.beats_per_minute / (60.0 * sample_rate);
}

std::int64_t frames_for_beats(double beats, const Tempo& tempo, double speed,
                              double sample_rate) noexcept {
  if (!tempo.valid() || !(speed > 0.0) || !(sample_rate > 0.0) || !(beats >= 0.0)) return -1;
  const double frames = beats * 60.0 * sample_rate / (tempo.beats_per_minute * speed);
  // Also catches NaN, and keeps llround within 64 bits.
  if (!(frames < 9.0e18)) return -1;
  return static_cast<std::int64_t>(std::llround(frames));
}

}  // namespace zelkor_tempo
