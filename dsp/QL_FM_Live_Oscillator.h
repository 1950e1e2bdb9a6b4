// The LFO of every modulation effect: a sine carrier whose phase is modulated by a second sine.
// Both run as phases in radians; parameter changes never restart the waveform.
//
// With constant settings sample n (from construction or the last reset) is
//   sin(2 pi c + n w + I sin(n r w + 2 pi c r))
// with w the carrier increment, r the modulation factor, I the index and c the phase offset.
#pragma once

#include "dsp/QL_Cached_Sine.h"

class QL_FM_Live_Oscillator {
 public:
  /// `sample_period` in seconds, `frequency` in Hz, `phase_offset` in cycles (0.25 = a
  /// quarter period ahead). Factor and index start at 0.
  QL_FM_Live_Oscillator(double sample_period, double frequency, double phase_offset) noexcept;
  virtual ~QL_FM_Live_Oscillator() = default;

  /// Carrier frequency in Hz; the phases keep running.
  void set_frequency(double hz) noexcept;
  /// Modulator frequency as a multiple of the carrier frequency; the phases keep running.
  void set_modulation_factor(double factor) noexcept;
  /// Peak extra carrier phase in radians.
  void set_modulation_index(double index) noexcept { modulation_index = index; }
  /// Stores the period and restarts both phases at 0. The increments are kept: the rate
  /// follows a new period only from the next set_frequency.
  void reset(double period) noexcept;

  /// Advances one sample; bipolar value in [-1, 1].
  double next_sample() noexcept { return step(); }
  /// Advances one sample exactly as next_sample; unipolar value (v + 1) * 0.5 in [0, 1].
  double next_sample_zero_one() noexcept { return (step() + 1.0) * 0.5; }

  double get_frequency() const noexcept { return frequency; }
  double get_sample_period() const noexcept { return sample_period; }
  double get_carrier_increment() const noexcept { return carrier_increment; }
  double get_modulator_increment() const noexcept { return modulator_increment; }
  double get_modulation_factor() const noexcept { return modulation_factor; }
  double get_modulation_index() const noexcept { return modulation_index; }

 private:
  double step() noexcept {
    const double carrier = offset_radians + carrier_phase;
    const double modulator_argument = modulator_phase + modulator_offset;
    const double v =
        ql_detail::modulation_is_silent(modulation_index, carrier, modulator_argument)
            ? carrier_sine(carrier)
            : carrier_sine(carrier + modulation_index * modulator_sine(modulator_argument));
    carrier_phase += carrier_increment;
    if (carrier_phase > two_pi) carrier_phase -= two_pi;
    modulator_phase += modulator_increment;
    if (modulator_phase > two_pi) modulator_phase -= two_pi;
    return v;
  }

  double two_pi;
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
  ql_detail::Cached_Sine carrier_sine;
  ql_detail::Cached_Sine modulator_sine;
};
