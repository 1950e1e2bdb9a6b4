/*
 * Derives M and the singular limit from frequency, period and harmonic setting, then tunes the
 * numerator sine to M times the denominator's frequency.
 */
#include "dsp/QL_Fast_BLIT_Oscillator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// kernel_factor is declared before the two sines, so it already holds 1 when the numerator is
// built; retune then applies the real M.
QL_Fast_BLIT_Oscillator::QL_Fast_BLIT_Oscillator(double period, double hz, double start_phase)
    : QL_Oscillator(period, hz, start_phase),
      numerator(std::make_unique<QL_Sinusoidal_Oscillator>(period, kernel_factor * hz * 0.5,
                                                           start_phase)),
      denominator(std::make_unique<QL_Sinusoidal_Oscillator>(period, hz * 0.5, start_phase)) {
  retune();
}

QL_Fast_BLIT_Oscillator::~QL_Fast_BLIT_Oscillator() = default;

void QL_Fast_BLIT_Oscillator::retune() noexcept {
  update_kernel();
  numerator->set_frequency_and_phase(kernel_factor * frequency * 0.5, phase);
  denominator->set_frequency_and_phase(frequency * 0.5, phase);
}

void QL_Fast_BLIT_Oscillator::reset() noexcept {
  numerator->set_sample_period(sample_period);
  denominator->set_sample_period(sample_period);
}

void QL_Fast_BLIT_Oscillator::set_harmonics(std::uint32_t h) noexcept {
  if (h == harmonics) return;
  harmonics = h;
  update_kernel();
  // The denominator's frequency does not depend on M, so that sine runs on undisturbed.
  numerator->set_frequency_and_phase(kernel_factor * frequency * 0.5, phase);
}

void QL_Fast_BLIT_Oscillator::update_kernel() noexcept {
  const double normalised_frequency = frequency * sample_period;
  if (harmonics != 0) {
    kernel_factor = 2.0 * static_cast<double>(harmonics) + 1.0;
  } else {
    // With f T = 0.02 the quotient 6.25 floors to 6 and M is 13; a positive f T above 0.125 gives
    // 1.
    const double m = 2.0 * std::floor(0.125 / normalised_frequency) + 1.0;
    // Negated so that NaN lands here too, along with negative frequencies: f T = -0.02 floors to
    // -7, so m = -13.
    if (!(m >= 1.0)) {
      kernel_factor = 1.0;
    } else if (m > 4294967295.0) {
      kernel_factor = 4294967295.0;
    } else {
      kernel_factor = m;
    }
  }
  singular_limit = std::min(0.01 * (std::numbers::pi * std::abs(normalised_frequency)),
                            0.0025 * std::numbers::pi / kernel_factor);
}
