// Rising ramp LFO from 0 to 1: value advances by f * T per sample and wraps by 1 once it
// exceeds 1 (a value of exactly 1 is returned before it wraps).
//
// One thread owns an oscillator; next_sample and the setters never allocate, lock or throw.
#pragma once

#include "dsp/QL_Oscillator.h"

class QL_Ramp_LFO final : public QL_Oscillator {
 public:
  /// `sample_period` in seconds, `frequency` in Hz, `phase` the start value in cycles (0..1).
  QL_Ramp_LFO(double period, double hz, double start_phase) noexcept;
  ~QL_Ramp_LFO() override = default;

  /// The current value (0..1), then one step.
  double next_sample() noexcept override {
    const double out = value;
    value += increment;
    if (value > 1.0) value -= 1.0;
    return out;
  }
  /// Frequency, phase and sample-period changes and reset all restart the ramp at the phase.
  void frequency_changed() noexcept override { restart(); }
  void sample_period_changed() noexcept override { restart(); }
  void reset() noexcept override { restart(); }

  /// Moves the ramp back to the start phase; the increment is left as it is.
  void restart_phase() noexcept { value = phase; }

  double get_value() const noexcept { return value; }
  double get_increment() const noexcept { return increment; }

 private:
  void restart() noexcept;

  double value = 0.0;
  double increment = 0.0;
};
