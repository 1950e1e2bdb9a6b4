// A plain FM live oscillator written from the defining formulas, with the sine it evaluates
// as a parameter: the LFOs' vector sine, against which the library oscillator must agree bit
// for bit whatever shortcuts and runs it takes, or the double-precision library sine, which
// the vector sine may differ from by an ulp.
#pragma once

#include <cmath>
#include <numbers>

#include "dsp/QL_Vector_Sine.h"

namespace zelkor_test {

using Sine = double (*)(double);

/// The library sine, kept out of reach of constant folding.
[[gnu::noinline]] inline double library_sine(double x) {
  volatile double v = x;
  return std::sin(v);
}

/// The sine the LFOs use.
inline double lfo_sine(double x) { return ql_detail::vector_sine(x); }

struct Ref_FM_Live_Oscillator {
  double two_pi = 2.0 * std::numbers::pi;
  double sample_period;
  double frequency;
  double carrier_phase = 0.0;
  double carrier_increment;
  double modulation_factor = 0.0;
  double modulation_index = 0.0;
  double modulator_phase = 0.0;
  double modulator_increment = 0.0;
  double offset_radians;
  double modulator_offset = 0.0;
  Sine sine;

  Ref_FM_Live_Oscillator(double period, double hz, double phase_offset, Sine s = lfo_sine)
      : sample_period(period),
        frequency(hz),
        carrier_increment(hz * (2.0 * std::numbers::pi) * period),
        offset_radians((2.0 * std::numbers::pi) * phase_offset),
        sine(s) {}
  void set_frequency(double hz) {
    frequency = hz;
    carrier_increment = frequency * two_pi * sample_period;
    modulator_increment = carrier_increment * modulation_factor;
  }
  void set_modulation_factor(double r) {
    modulation_factor = r;
    modulator_increment = carrier_increment * r;
    modulator_offset = r * offset_radians;
  }
  void set_modulation_index(double i) { modulation_index = i; }
  void reset(double period) {
    sample_period = period;
    carrier_phase = 0.0;
    modulator_phase = 0.0;
  }
  double next_sample() {
    const double m = sine(modulator_phase + modulator_offset);
    const double v = sine(offset_radians + carrier_phase + modulation_index * m);
    carrier_phase += carrier_increment;
    if (carrier_phase > two_pi) carrier_phase -= two_pi;
    modulator_phase += modulator_increment;
    if (modulator_phase > two_pi) modulator_phase -= two_pi;
    return v;
  }
  double next_sample_zero_one() { return (next_sample() + 1.0) * 0.5; }
  /// How far apart the values of two such oscillators, one on each sine, can be: an ulp of
  /// each sine (at most 2^-53 for values in [-1, 1]), the modulator's scaled by the index,
  /// and the rounding of the carrier argument that moves with it, an ulp of an argument below
  /// 64 (2^-47) or of the index where that is larger.
  double sine_difference_bound() const {
    const double index = std::fabs(modulation_index);
    return 2.0 * (index * 0x1p-53 + 0x1p-53 + 0x1p-47 + index * 0x1p-52);
  }
};

}  // namespace zelkor_test
