// Rising sawtooth LFO from -1 to 1: value advances by 2 f T per sample and wraps by 2 once it
// exceeds 1. Not band-limited; for an audio-rate sawtooth see QL_BLIT_Sawtooth_Oscillator.
//
// One thread owns an oscillator; next_sample and the setters never allocate, lock or throw.
#pragma once

#include "dsp/QL_Oscillator.h"

class QL_Saw_LFO final : public QL_Oscillator {
 public:
  /// `sample_period` in seconds, `frequency` in Hz, `phase` in cycles (0..1): the first value
  /// is 2 phase - 1.
  QL_Saw_LFO(double period, double hz, double start_phase) noexcept;
  ~QL_Saw_LFO() override = default;

  /// The current value (-1..1), then one step.
  double next_sample() noexcept override {
    const double out = value;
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
