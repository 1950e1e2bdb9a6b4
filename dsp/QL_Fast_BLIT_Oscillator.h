// Band-limited impulse train without a sine call per sample: the quotient of two recursive
// sines (QL_Sinusoidal_Oscillator),
//
//   out[n] = f T numerator[n] / denominator[n]
//
// the numerator at M f / 2, the denominator at f / 2, both starting at the phase. With phase
// 0 this is f T sin(M theta) / sin(theta), theta = pi f T n (Stilson and Smith's BLIT).
// M = 2 floor(0.125 / (f T)) + 1, about a quarter of the period in samples, by default;
// set_harmonics(h) fixes M = 2h + 1. The denominator is read before the numerator.
//
// Where the denominator vanishes (theta at a multiple of pi; the first sample with phase 0
// is one) the quotient is 0 / 0, or, later in a run, the recursions' rounding noise over
// rounding noise, since neither sine is renormalised. Such a sample is given the kernel's
// limit M f T instead: wherever |denominator| is at most
//
//   singular_limit = min(pi |f T| / 100, pi / (400 M))
//
// or is not a number. The first bound is a hundredth of the denominator's angle step, so
// only a sample within that of a zero of sin(theta) qualifies, and it stays well above the
// recursions' rounding noise over long runs; the second keeps M theta within pi / 400 of a
// multiple of M pi there, so that with phase 0 the limit differs from the exact quotient by
// at most about 1e-5 of its value. Every other sample has |denominator| > singular_limit, so
// for finite settings no sample is infinite or NaN. (With a phase other than 0 the
// numerator does not vanish with the denominator and the quotient has true poles; the same
// rule bounds them.)
//
// Out-of-range settings: the automatic M is limited to 1 ... 4294967295 (frequency 0, where
// 0.125 / (f T) is infinite, gives the largest and a silent output; NaN gives 1).
//
// One thread owns an oscillator; next_sample and the setters never allocate, lock or throw.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>

#include "dsp/QL_Oscillator.h"
#include "dsp/QL_Sinusoidal_Oscillator.h"

class QL_Fast_BLIT_Oscillator final : public QL_Oscillator {
 public:
  /// `sample_period` in seconds, `frequency` in Hz, `phase` in cycles, passed to both sines.
  /// Allocates the two sines and lets std::bad_alloc propagate.
  QL_Fast_BLIT_Oscillator(double period, double hz, double start_phase);
  ~QL_Fast_BLIT_Oscillator() override;

  /// f T numerator / denominator, or M f T where |denominator| <= singular_limit.
  double next_sample() noexcept override {
    const double d = denominator->next_sample();
    const double n = numerator->next_sample();
    const double normalised_frequency = frequency * sample_period;
    if (!(std::abs(d) > singular_limit)) return kernel_factor * normalised_frequency;
    return normalised_frequency * n / d;
  }
  /// Recompute M and retune both sines; each restarts only if its frequency or phase changed.
  void frequency_changed() noexcept override { retune(); }
  void sample_period_changed() noexcept override { retune(); }
  /// set_sample_period on the numerator, then on the denominator: both restart.
  void reset() noexcept override;

  /// Fixes M at 2h + 1; 0 returns to the automatic one. Retunes the numerator. The same h
  /// again changes nothing.
  void set_harmonics(std::uint32_t h) noexcept;
  /// Recomputes M (and the singular limit that depends on it) from the stored harmonic
  /// setting; the sines are left as they are.
  void update_kernel() noexcept;

  std::uint32_t get_harmonics() const noexcept { return harmonics; }
  double get_kernel_factor() const noexcept { return kernel_factor; }
  double get_singular_limit() const noexcept { return singular_limit; }
  const QL_Sinusoidal_Oscillator& get_numerator() const noexcept { return *numerator; }
  const QL_Sinusoidal_Oscillator& get_denominator() const noexcept { return *denominator; }

 private:
  void retune() noexcept;

  std::uint32_t harmonics = 0;
  double kernel_factor = 1.0;
  std::unique_ptr<QL_Sinusoidal_Oscillator> numerator;
  std::unique_ptr<QL_Sinusoidal_Oscillator> denominator;
  // min(pi |f T| / 100, pi / (400 M)): at or below it the denominator counts as vanished.
  // Recomputed with M.
  double singular_limit = 0.0;
};
