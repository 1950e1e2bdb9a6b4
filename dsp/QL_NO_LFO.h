// The silent LFO: a QL_Oscillator whose every sample is 0. An owner that wants no modulation
// holds one of these instead of special-casing a missing oscillator on its render path.
//
// One thread owns an oscillator; next_sample and the setters never allocate, lock or throw.
#pragma once

#include "dsp/QL_Oscillator.h"

class QL_NO_LFO final : public QL_Oscillator {
 public:
  /// `sample_period` in seconds, `frequency` in Hz, `phase` in cycles: stored, never used.
  QL_NO_LFO(double period, double hz, double start_phase) noexcept
      : QL_Oscillator(period, hz, start_phase) {}
  ~QL_NO_LFO() override = default;

  /// Always 0.
  double next_sample() noexcept override { return 0.0; }
  void frequency_changed() noexcept override {}
  void sample_period_changed() noexcept override {}
  void reset() noexcept override {}
};
