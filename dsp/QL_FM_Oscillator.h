// Restartable FM oscillator: the modulator is a two-term sine recursion
// y[k] = 2 cos(w) y[k-1] - y[k-2] instead of a sine call, and every effective frequency,
// phase or sample-period change restarts the waveform at sin(2 pi phase).
#pragma once

#include "dsp/QL_Cached_Sine.h"
#include "dsp/QL_Oscillator.h"

class QL_FM_Oscillator : public QL_Oscillator {
 public:
  /// `sample_period` in seconds, `frequency` in Hz, `phase` the start phase in cycles.
  QL_FM_Oscillator(double sample_period, double frequency, double phase) noexcept;
  ~QL_FM_Oscillator() override = default;

  double next_sample() noexcept override { return step(); }
  void frequency_changed() noexcept override { restart(); }
  void sample_period_changed() noexcept override { restart(); }
  void reset() noexcept override { restart(); }

  /// Modulator frequency as a multiple of the carrier; an effective change restarts only the
  /// modulator recursion.
  void set_modulation_factor(double factor) noexcept;
  /// Peak extra carrier phase in radians.
  void set_modulation_index(double index) noexcept { modulation_index = index; }
  /// Advances one sample exactly as next_sample; (v + 1) * 0.5.
  double next_sample_zero_one() noexcept { return (step() + 1.0) * 0.5; }

 private:
  double step() noexcept {
    const double y = resonator_coefficient * modulator_y1 - modulator_y2;
    modulator_y2 = modulator_y1;
    modulator_y1 = y;
    const double v = carrier_sine(y * modulation_index + carrier_phase);
    carrier_phase += carrier_increment;
    if (carrier_phase > two_pi) carrier_phase -= two_pi;
    return v;
  }
  void restart() noexcept;
  void restart_modulator() noexcept;

  double two_pi;
  double modulation_index = 0.0;
  double modulator_frequency = 0.0;
  double modulation_factor = 0.0;
  double carrier_phase;
  double carrier_increment;
  double resonator_coefficient;
  double modulator_y1;
  double modulator_y2;
  double modulator_increment = 0.0;
  ql_detail::Cached_Sine carrier_sine;
};
