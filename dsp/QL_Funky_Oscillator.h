// A lopsided unipolar LFO: a sine at half the frequency plus a fifth of one at twice the
// frequency, squared and scaled, (a + 0.2 b)^2 * 0.76776, from 0 to slightly above 1. Both
// sines are recursive (QL_Sinusoidal_Oscillator) and start at half the phase.
//
// One thread owns an oscillator; next_sample and the setters never allocate, lock or throw.
#pragma once

#include <memory>

#include "dsp/QL_Oscillator.h"
#include "dsp/QL_Sinusoidal_Oscillator.h"

class QL_Funky_Oscillator final : public QL_Oscillator {
 public:
  /// `sample_period` in seconds, `frequency` in Hz, `phase` in cycles. Allocates the two
  /// sines and lets std::bad_alloc propagate.
  QL_Funky_Oscillator(double period, double hz, double start_phase);
  ~QL_Funky_Oscillator() override;

  /// The low sine's sample, then the high sine's; (a + 0.2 b)^2 * 0.76776.
  double next_sample() noexcept override {
    const double a = low_sine->next_sample();
    const double b = high_sine->next_sample();
    const double sum = a + 0.2 * b;
    return sum * sum * 0.76776;
  }
  /// Retune the sines (f / 2 and 2f, phase / 2); each restarts only where a value changed.
  void frequency_changed() noexcept override { retune(); }
  void sample_period_changed() noexcept override { retune(); }
  /// set_sample_period on the low sine, then on the high sine: both restart.
  void reset() noexcept override;

  const QL_Sinusoidal_Oscillator& get_low_sine() const noexcept { return *low_sine; }
  const QL_Sinusoidal_Oscillator& get_high_sine() const noexcept { return *high_sine; }

 private:
  void retune() noexcept;

  std::unique_ptr<QL_Sinusoidal_Oscillator> low_sine;
  std::unique_ptr<QL_Sinusoidal_Oscillator> high_sine;
};
