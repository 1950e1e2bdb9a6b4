// Sine by the two-term recursion y[n] = 2 cos(w) y[n-1] - y[n-2], w = 2 pi f T: no sine call
// per sample. A restart seeds y[-1] = sin(p - w) and y[-2] = sin(p - 2w) with p = 2 pi phase,
// so that the outputs are sin(p + n w) for n = 0, 1, 2 ... The recursion is never
// renormalised: its rounding error grows slowly with the length of the run.
//
// One thread owns an oscillator; next_sample and the setters never allocate, lock or throw.
#pragma once

#include "dsp/QL_Oscillator.h"

class QL_Sinusoidal_Oscillator final : public QL_Oscillator {
 public:
  /// `sample_period` in seconds, `frequency` in Hz, `phase` the start phase in cycles.
  QL_Sinusoidal_Oscillator(double period, double hz, double start_phase) noexcept;
  ~QL_Sinusoidal_Oscillator() override = default;

  /// sin(2 pi phase + n w), n counted from the last restart.
  double next_sample() noexcept override {
    const double y = resonator_coefficient * y1 - y2;
    y2 = y1;
    y1 = y;
    return y;
  }
  /// Frequency, phase and sample-period changes and reset all restart at sin(2 pi phase).
  void frequency_changed() noexcept override { restart(); }
  void sample_period_changed() noexcept override { restart(); }
  void reset() noexcept override { restart(); }

  double get_resonator_coefficient() const noexcept { return resonator_coefficient; }
  double get_angle_increment() const noexcept { return angle_increment; }
  double get_start_angle() const noexcept { return start_angle; }

 private:
  void restart() noexcept;

  double resonator_coefficient = 0.0;
  double y1 = 0.0;
  double y2 = 0.0;
  double angle_increment = 0.0;
  double start_angle = 0.0;
};
