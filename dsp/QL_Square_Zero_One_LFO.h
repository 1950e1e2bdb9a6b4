// Square LFO between 0 and 1, read off a rising saw from -1 to 1: 1 while the saw is at or
// above 0, else 0. With phase 0 it is 0 for the first half period and 1 for the second.
//
// One thread owns an oscillator; next_sample and the setters never allocate, lock or throw.
#pragma once

#include "dsp/QL_Oscillator.h"

class QL_Square_Zero_One_LFO final : public QL_Oscillator {
 public:
  /// `sample_period` in seconds, `frequency` in Hz, `phase` in cycles (0..1).
  QL_Square_Zero_One_LFO(double period, double hz, double start_phase) noexcept;
  ~QL_Square_Zero_One_LFO() override = default;

  /// 1 if the saw is at or above 0, else 0; then the saw takes one step.
  double next_sample() noexcept override {
    const double out = value >= 0.0 ? 1.0 : 0.0;
    value += increment;
    if (value > 1.0) value -= 2.0;
    return out;
  }
  /// Frequency, phase and sample-period changes and reset all restart the saw at the phase.
  void frequency_changed() noexcept override { restart(); }
  void sample_period_changed() noexcept override { restart(); }
  void reset() noexcept override { restart(); }

  /// Moves the saw back to 2 phase - 1; the increment is left as it is.
  void restart_phase() noexcept { value = 2.0 * phase - 1.0; }

  double get_value() const noexcept { return value; }
  double get_increment() const noexcept { return increment; }

 private:
  void restart() noexcept;

  double value = 0.0;
  double increment = 0.0;
};
