/*
 * Keeps the sawtooth's angle step, kernel factor and impulse peak in step with pitch and harmonic
 * setting; retune stores the period before update_kernel reads it.
 */
#include "dsp/QL_BLIT_Sawtooth_Oscillator.h"

QL_BLIT_Sawtooth_Oscillator::QL_BLIT_Sawtooth_Oscillator(double period, double hz,
                                                         double start_phase) noexcept
    : QL_Oscillator(period, hz, start_phase) {
  retune();
}

void QL_BLIT_Sawtooth_Oscillator::retune() noexcept {
  normalised_frequency = frequency * sample_period;
  period_samples = 1.0 / normalised_frequency;
  angle_increment = std::numbers::pi * normalised_frequency;
  update_kernel();
}

void QL_BLIT_Sawtooth_Oscillator::set_harmonics(std::uint32_t h) noexcept {
  if (h == harmonics) return;
  harmonics = h;
  update_kernel();
  // Must follow update_kernel: with h = 10 and f T = 0.01 the new peak is 0.21, so this stores
  // -0.105.
  integrator = -0.5 * impulse_peak;
}

void QL_BLIT_Sawtooth_Oscillator::update_kernel() noexcept {
  kernel_factor = ql_detail::blit_odd_kernel_factor(harmonics, period_samples);
  impulse_peak = static_cast<double>(kernel_factor) * normalised_frequency;
}
