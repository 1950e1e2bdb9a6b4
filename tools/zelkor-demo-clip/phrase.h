// The demo phrase: four bars at 120 beats per minute of a plucked bass line, a chord on
// every bar and a bell arpeggio above, in stereo, with one bar of the last chord ringing out.
// Every sample comes from a fixed algorithm with no randomness, so the phrase is the same on
// every run and every machine.
#pragma once

#include <vector>

namespace zelkor_demo {

inline constexpr double kPhraseSampleRate = 48000.0;

/// The phrase at `sample_rate` Hz as interleaved stereo frames (left, right), peaking at
/// `peak` (0 to 1).
std::vector<float> synthesize_phrase(double sample_rate, double peak);

}  // namespace zelkor_demo
