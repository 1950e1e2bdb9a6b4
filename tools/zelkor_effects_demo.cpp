// Pushes a generated test signal through every effect class, mono and stereo, and prints one
// line per effect with the peak and RMS level of its wet output.
//
//   zelkor-effects-demo [--rate HZ]
//
// A stand-in for the file renderer: it shows that every effect runs and what level it gives.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "effects/QL_Modulation_Analog_Chorus_Effect.h"
#include "effects/QL_Modulation_Analog_Flanger_Effect.h"
#include "effects/QL_Modulation_Analog_Pan_Chorus_Effect.h"
#include "effects/QL_Modulation_Analog_Pan_Flanger_Effect.h"
#include "effects/QL_Modulation_Chorus_Effect.h"
#include "effects/QL_Modulation_Flanger_Effect.h"
#include "effects/QL_Modulation_Pan_Chorus_Effect.h"
#include "effects/QL_Modulation_Pan_Flanger_Effect.h"
#include "effects/QL_Modulation_Pan_Vibrato_Effect.h"
#include "effects/QL_Modulation_Panner_Effect.h"
#include "effects/QL_Modulation_Tremolo_Effect.h"
#include "effects/QL_Modulation_Vibrato_Effect.h"

namespace {

// Running level of one signal. Both channels of a stereo signal go into the same instance, so its
// peak is the larger of the two and its RMS is taken over both together, not per channel.
struct Level {
  double peak = 0.0;
  double sum_of_squares = 0.0;
  std::size_t count = 0;

  void add(double x) {
    peak = std::fmax(peak, std::fabs(x));
    sum_of_squares += x * x;
    ++count;
  }
  // Full scale (1.0) is 0 dB, and 0.5 is about -6.02 dB. Silence returns minus infinity without
  // calling log10 and is printed as such.
  static double dbfs(double v) { return v > 0.0 ? 20.0 * std::log10(v) : -std::numeric_limits<double>::infinity(); }
  // The count check avoids 0/0 before the first sample. Samples 0.3 and -0.4 give sqrt(0.25 / 2),
  // about 0.354.
  double rms() const { return count ? std::sqrt(sum_of_squares / static_cast<double>(count)) : 0.0; }
};

// Gives each effect the same settings, so the printed levels can be compared. Every Effect needs
// all of these setters, even where a setting matters little to its sound. The heading printed by
// main repeats the values as plain text, so change both together.
template <class Effect>
void apply_settings(Effect& e) {
  e.set_amplitude(0.5);
  e.set_delay(10.0);
  e.set_depth(5.0);
  e.set_rate(1.5);
  e.set_modulation_frequency(0.5);
  e.set_modulation_index(2.0);
  e.set_feedback(0.3);
  // Comes last so that the restart happens with the settings above in place; handing back its own
  // period leaves the rate as it was.
  e.set_sample_period(e.get_sample_period());  // restart, as the unit does after a rate change
}

// Two seconds of a chord on a soft attack, slightly different per channel.
std::vector<double> test_signal(double rate, double detune) {
  // A fractional rate is truncated to whole frames: 22050.25 Hz gives 44100.
  const auto frames = static_cast<std::size_t>(2.0 * rate);
  std::vector<double> x(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    // Starts at exactly zero, rises with a 25 ms time constant and decays to about 0.2 after two
    // seconds.
    const double envelope = (1.0 - std::exp(-t * 40.0)) * std::exp(-t * 0.8);
    const double w = 2.0 * std::numbers::pi * t;
    // The partial weights add up to 2.2, so the signal stays within 0.55 of full scale. Detune
    // scales all four frequencies: 1.003 moves 220 Hz to 220.66 Hz.
    x[i] = 0.25 * envelope *
           (std::sin(w * 220.0 * detune) + 0.6 * std::sin(w * 277.18 * detune) +
            0.4 * std::sin(w * 329.63 * detune) + 0.2 * std::sin(w * 1760.0 * detune));
  }
  return x;
}

// Hides the effect class behind one function type, so that unrelated classes fit in one table.
// Each run builds its own effect, so no delay history carries over from an earlier one.
template <class Effect>
std::function<void(double, const std::vector<double>&, const std::vector<double>&, Level&)>
stereo_runner() {
  return [](double rate, const std::vector<double>& in_l, const std::vector<double>& in_r,
            Level& level) {
    Effect e(1.0 / rate);
    apply_settings(e);
    // process_block overwrites its buffers, and the inputs are shared by all runs, so it works on
    // copies.
    std::vector<double> l = in_l;
    std::vector<double> r = in_r;
    // The whole signal goes through in one call. At the highest accepted rate that is 768000
    // frames, well within 32 bits.
    e.process_block(l.data(), r.data(), static_cast<std::uint32_t>(l.size()));
    for (std::size_t i = 0; i < l.size(); ++i) {
      level.add(l[i]);
      level.add(r[i]);
    }
  };
}

// Takes the right channel only to match the stereo signature. A mono level therefore covers the
// left signal alone, while the dry line covers both channels.
template <class Effect>
std::function<void(double, const std::vector<double>&, const std::vector<double>&, Level&)>
mono_runner() {
  return [](double rate, const std::vector<double>& in_l, const std::vector<double>&,
            Level& level) {
    Effect e(1.0 / rate);
    apply_settings(e);
    std::vector<double> x = in_l;
    e.process_block(x.data(), static_cast<std::uint32_t>(x.size()));
    for (double v : x) level.add(v);
  };
}

// One table row. Nothing checks that form agrees with the runner stored in run.
struct Entry {
  const char* type_name;
  const char* form;
  std::function<void(double, const std::vector<double>&, const std::vector<double>&, Level&)> run;
};

}  // namespace

int main(int argc, char** argv) {
  double rate = 48000.0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // A trailing --rate without a value fails this test and ends in the usage message.
    if (arg == "--rate" && i + 1 < argc) {
      char* end = nullptr;
      rate = std::strtod(argv[++i], &end);
      // Trailing text such as "48k" leaves end short of the terminator. Empty text parses as 0 and
      // fails the range, and the negated comparison also rejects NaN.
      if (*end != '\0' || !(rate >= 8000.0 && rate <= 384000.0)) {
        std::fprintf(stderr, "zelkor-effects-demo: --rate must be a number from 8000 to 384000 Hz, got '%s'\n", argv[i]);
        return 2;
      }
    } else {
      std::fprintf(stderr, "usage: zelkor-effects-demo [--rate HZ]   (HZ from 8000 to 384000)\n");
      return 2;
    }
  }

  // Four panning chorus and flanger types have a stereo row only; in a mono stream the unit runs
  // the plain mono class of their family for them.
  const std::vector<Entry> entries = {
      {"Tremolo", "stereo", stereo_runner<QL_Modulation_Tremolo_Effect_Stereo>()},
      {"Tremolo", "mono", mono_runner<QL_Modulation_Tremolo_Effect_Mono>()},
      {"Vibrato", "stereo", stereo_runner<QL_Modulation_Vibrato_Effect_Stereo>()},
      {"Vibrato", "mono", mono_runner<QL_Modulation_Vibrato_Effect_Mono>()},
      {"Pan", "stereo", stereo_runner<QL_Modulation_Panner_Effect_Stereo>()},
      {"Pan", "mono", mono_runner<QL_Modulation_Panner_Effect_Mono>()},
      {"Pan Vibrato", "stereo", stereo_runner<QL_Modulation_Pan_Vibrato_Effect_Stereo>()},
      {"Pan Vibrato", "mono", mono_runner<QL_Modulation_Pan_Vibrato_Effect_Mono>()},
      {"Chorus", "stereo", stereo_runner<QL_Modulation_Chorus_Effect_Stereo>()},
      {"Chorus", "mono", mono_runner<QL_Modulation_Chorus_Effect_Mono>()},
      {"Analog Chorus", "stereo", stereo_runner<QL_Modulation_Analog_Chorus_Effect_Stereo>()},
      {"Analog Chorus", "mono", mono_runner<QL_Modulation_Analog_Chorus_Effect_Mono>()},
      {"Pan Chorus", "stereo", stereo_runner<QL_Modulation_Pan_Chorus_Effect_Stereo>()},
      {"Analog Pan Chorus", "stereo", stereo_runner<QL_Modulation_Analog_Pan_Chorus_Effect_Stereo>()},
      {"Flanger", "stereo", stereo_runner<QL_Modulation_Flanger_Effect_Stereo>()},
      {"Flanger", "mono", mono_runner<QL_Modulation_Flanger_Effect_Mono>()},
      {"Analog Flanger", "stereo", stereo_runner<QL_Modulation_Analog_Flanger_Effect_Stereo>()},
      {"Analog Flanger", "mono", mono_runner<QL_Modulation_Analog_Flanger_Effect_Mono>()},
      {"Pan Flanger", "stereo", stereo_runner<QL_Modulation_Pan_Flanger_Effect_Stereo>()},
      {"Analog Pan Flanger", "stereo", stereo_runner<QL_Modulation_Analog_Pan_Flanger_Effect_Stereo>()},
  };

  const std::vector<double> left = test_signal(rate, 1.0);
  const std::vector<double> right = test_signal(rate, 1.003);
  Level dry;
  // Both channels come from the same rate, so the left length is valid for the right one too.
  for (std::size_t i = 0; i < left.size(); ++i) {
    dry.add(left[i]);
    dry.add(right[i]);
  }
  std::printf("Zelkor effects, %.0f Hz, 2 s chord; rate 1.5 Hz, amplitude 0.5, delay 10 ms, "
              "depth 5 ms, feedback 0.3, mod index 2, mod freq 0.5\n",
              rate);
  std::printf("%-20s %-7s %10s %10s\n", "effect", "form", "peak dBFS", "RMS dBFS");
  std::printf("%-20s %-7s %10.2f %10.2f\n", "(dry input)", "", Level::dbfs(dry.peak),
              Level::dbfs(dry.rms()));
  for (const Entry& e : entries) {
    // A fresh Level per row keeps one effect's peak and sum out of the next.
    Level level;
    e.run(rate, left, right, level);
    std::printf("%-20s %-7s %10.2f %10.2f\n", e.type_name, e.form, Level::dbfs(level.peak),
                Level::dbfs(level.rms()));
  }
  // The levels are not judged: the exit code is 0 whatever they are, and 2 only for bad arguments.
  return 0;
}
