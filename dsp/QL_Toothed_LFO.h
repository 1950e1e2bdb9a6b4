// A unipolar LFO with a flattened top and a sharp trough, a parabola of a recursive sine s
// (QL_Sinusoidal_Oscillator): ((1 - s) s + 2) * 0.44486. It is 0 at s = -1, peaks at
// 2.25 * 0.44486 (about 1.0009) at s = 0.5 and falls back to 2 * 0.44486 at s = 1.
//
// One thread owns an oscillator; next_sample and the setters never allocate, lock or throw.
#pragma once

#include <memory>

#include "dsp/QL_Oscillator.h"
#include "dsp/QL_Sinusoidal_Oscillator.h"

class QL_Toothed_LFO final : public QL_Oscillator {
 public:
  /// `sample_period` in seconds, `frequency` in Hz, `phase` in cycles. Allocates the sine and
  /// lets std::bad_alloc propagate.
  QL_Toothed_LFO(double period, double hz, double start_phase);
  ~QL_Toothed_LFO() override;

  /// ((1 - s) s + 2) * 0.44486 for the next sine sample s.
  double next_sample() noexcept override {
    const double s = sine->next_sample();
    return ((1.0 - s) * s + 2.0) * 0.44486;
  }
  /// Retune the sine; it restarts only where a value changed.
  void frequency_changed() noexcept override { retune(); }
  void sample_period_changed() noexcept override { retune(); }
  /// set_sample_period on the sine: it restarts.
  void reset() noexcept override { sine->set_sample_period(sample_period); }

  const QL_Sinusoidal_Oscillator& get_sine() const noexcept { return *sine; }

 private:
  void retune() noexcept;

  std::unique_ptr<QL_Sinusoidal_Oscillator> sine;
};
