#include "phrase.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zelkor_demo {

namespace {

constexpr double kBeatsPerMinute = 120.0;
constexpr double kSecondsPerBeat = 60.0 / kBeatsPerMinute;
constexpr int kBars = 4;
constexpr int kBeatsPerBar = 4;
constexpr double kRingOutBeats = 4.0;

/// Equal-tempered frequency of MIDI note `note` (69 is A4 = 440 Hz).
double note_hz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

struct Stereo {
  std::vector<double>& left;
  std::vector<double>& right;
  double rate;

  std::size_t frames() const { return left.size(); }
  std::size_t at(double seconds) const { return static_cast<std::size_t>(std::llround(seconds * rate)); }

  /// Adds `sample` at frame `i` with constant-power panning, `pan` from -1 (left) to 1 (right).
  void add(std::size_t i, double sample, double pan) {
    if (i >= frames()) return;
    const double angle = (pan + 1.0) * 0.25 * std::numbers::pi;
    left[i] += std::cos(angle) * sample;
    right[i] += std::sin(angle) * sample;
  }
};

/// A plucked bass note: harmonics whose levels fall as 1/k^2 and which die away faster the
/// higher they are, as on a picked string, with a short fade where the finger damps it.
void pluck(Stereo& out, double start, double seconds, int note, double level, double pan) {
  const double f = note_hz(note);
  const std::size_t first = out.at(start);
  const std::size_t count = out.at(seconds);
  for (std::size_t n = 0; n < count; ++n) {
    const double t = static_cast<double>(n) / out.rate;
    const double rise = std::min(1.0, t / 0.003);
    const double end = std::min(1.0, (seconds - t) / 0.03);
    const double phase = 2.0 * std::numbers::pi * f * t;
    double y = 0.0;
    for (int k = 1; k <= 6; ++k) {
      y += std::sin(k * phase) * std::exp(-t * (2.0 + 3.0 * k)) / (k * k);
    }
    out.add(first + n, level * rise * end * y, pan);
  }
}

/// An electric-piano-like tone: a few harmonics under a quick attack and a long decay.
void chord_tone(Stereo& out, double start, double seconds, int note, double level, double pan) {
  const double f = note_hz(note);
  const std::size_t first = out.at(start);
  const std::size_t count = out.at(seconds);
  const double attack = 0.008;
  for (std::size_t n = 0; n < count; ++n) {
    const double t = static_cast<double>(n) / out.rate;
    const double rise = std::min(1.0, t / attack);
    const double fall = std::exp(-t / 1.1);
    const double end = std::min(1.0, (seconds - t) / 0.05);
    const double phase = 2.0 * std::numbers::pi * f * t;
    const double partials = std::sin(phase) + 0.45 * std::sin(2.0 * phase) * std::exp(-t / 0.4) +
                            0.22 * std::sin(3.0 * phase) * std::exp(-t / 0.25) +
                            0.12 * std::sin(4.0 * phase) * std::exp(-t / 0.15);
    out.add(first + n, level * rise * fall * end * partials, pan);
  }
}

/// A bell: two inharmonic partials with a fast decay.
void bell(Stereo& out, double start, double seconds, int note, double level, double pan) {
  const double f = note_hz(note);
  const std::size_t first = out.at(start);
  const std::size_t count = out.at(seconds);
  for (std::size_t n = 0; n < count; ++n) {
    const double t = static_cast<double>(n) / out.rate;
    const double rise = std::min(1.0, t / 0.002);
    const double end = std::min(1.0, (seconds - t) / 0.02);
    const double phase = 2.0 * std::numbers::pi * f * t;
    const double y = std::sin(phase) * std::exp(-t / 0.35) +
                     0.3 * std::sin(2.76 * phase) * std::exp(-t / 0.12);
    out.add(first + n, level * rise * end * y, pan);
  }
}

}  // namespace

std::vector<float> synthesize_phrase(double sample_rate, double peak) {
  const double length = (kBars * kBeatsPerBar + kRingOutBeats) * kSecondsPerBeat;
  const auto frames = static_cast<std::size_t>(std::llround(length * sample_rate));
  std::vector<double> left(frames, 0.0);
  std::vector<double> right(frames, 0.0);
  Stereo out{left, right, sample_rate};

  // A minor, F major, C major, G major: one chord per bar.
  struct Bar {
    int bass_root;
    int chord[4];
    int arpeggio[4];
  };
  constexpr Bar bars[kBars] = {
      {33, {60, 64, 69, 72}, {76, 72, 81, 79}},  // Am: A1 bass
      {29, {60, 65, 69, 72}, {77, 72, 81, 77}},  // F:  F1
      {36, {60, 64, 67, 72}, {76, 72, 79, 84}},  // C:  C2
      {31, {59, 62, 67, 71}, {74, 71, 79, 83}},  // G:  G1
  };
  // The bass sits below 135 Hz and the chords above 240 Hz, so that a split between them
  // gives each band its own instrument.
  // The bass line in eighth notes: root, root, octave, root, fifth, root, octave, fifth.
  constexpr int bass_steps[8] = {0, 0, 12, 0, 7, 0, 12, 7};
  constexpr double bass_accent[8] = {1.0, 0.6, 0.8, 0.6, 0.9, 0.6, 0.8, 0.7};

  const double eighth = kSecondsPerBeat / 2.0;
  const double bar_seconds = kBeatsPerBar * kSecondsPerBeat;
  for (int b = 0; b < kBars; ++b) {
    const Bar& bar = bars[b];
    const double bar_start = b * bar_seconds;
    for (int s = 0; s < 8; ++s) {
      pluck(out, bar_start + s * eighth, eighth * 0.95, bar.bass_root + bass_steps[s],
            0.6 * bass_accent[s], 0.0);
    }
    const bool last = b == kBars - 1;
    const double chord_length = last ? bar_seconds + kRingOutBeats * kSecondsPerBeat : bar_seconds;
    for (int v = 0; v < 4; ++v) {
      // The voices spread a little across the stereo field, low to the left, high to the right.
      chord_tone(out, bar_start, chord_length, bar.chord[v], 0.16, -0.3 + 0.2 * v);
    }
    for (int a = 0; a < 4; ++a) {
      bell(out, bar_start + (2 * a + 1) * eighth, 3.0 * eighth, bar.arpeggio[a], 0.12,
           a % 2 == 0 ? -0.6 : 0.6);
    }
  }

  double largest = 0.0;
  for (std::size_t i = 0; i < frames; ++i) {
    largest = std::max({largest, std::fabs(left[i]), std::fabs(right[i])});
  }
  const double gain = largest > 0.0 ? peak / largest : 0.0;
  std::vector<float> interleaved(2 * frames);
  for (std::size_t i = 0; i < frames; ++i) {
    interleaved[2 * i] = static_cast<float>(gain * left[i]);
    interleaved[2 * i + 1] = static_cast<float>(gain * right[i]);
  }
  return interleaved;
}

}  // namespace zelkor_demo
