// Unipolar sine from 0 to 1 as the square of a recursive sine at half the frequency and half
// the phase: sin^2(pi phase + n pi f T) = (1 - cos(2 pi phase + n 2 pi f T)) / 2. With phase 0
// it starts at its minimum. No sine call per sample, no renormalisation.
//
// One thread owns an oscillator; next_sample and the setters never allocate, lock or throw.
#pragma once

#include "dsp/QL_Oscillator.h"

class QL_Sinusoidal_Zero_One_Oscillator final : public QL_Oscillator {
 public:
  /// `sample_period` in seconds, `frequency` in Hz, `phase` the start phase in cycles.
  QL_Sinusoidal_Zero_One_Oscillator(double period, double hz, double start_phase) noexcept;
  ~QL_Sinusoidal_Zero_One_Oscillator() override = default;

  /// y * y for the next value y of the half-rate recursion, in [0, 1].
  double next_sample() noexcept override {
    const double y = resonator_coefficient * y1 - y2;
    y2 = y1;
    y1 = y;
    return y * y;
  }
  /// Frequency, phase and sample-period changes and reset all restart at sin^2(pi phase).
  void frequency_changed() noexcept override { restart(); }
  void sample_period_changed() noexcept override { restart(); }
  void reset() noexcept override { restart(); }

  double get_half_frequency() const noexcept { return half_frequency; }
  double get_half_phase() const noexcept { return half_phase; }
  double get_resonator_coefficient() const noexcept { return resonator_coefficient; }
  double get_angle_increment() const noexcept { return angle_increment; }
  double get_start_angle() const noexcept { return start_angle; }

 private:
  void restart() noexcept;

  double half_frequency = 0.0;
  double half_phase = 0.0;
  double resonator_coefficient = 0.0;
  double y1 = 0.0;
  double y2 = 0.0;
  double angle_increment = 0.0;
  double start_angle = 0.0;
};
