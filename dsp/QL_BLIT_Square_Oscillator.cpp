/*
 * Turns pitch and harmonic setting into the square's angle step, even kernel factor and DC offset;
 * the integrator is untouched, so the running sum carries across a change.
 */
#include "dsp/QL_BLIT_Square_Oscillator.h"

QL_BLIT_Square_Oscillator::QL_BLIT_Square_Oscillator(double period, double hz,
                                                     double start_phase) noexcept
    : QL_Oscillator(period, hz, start_phase) {
  retune();
}

void QL_BLIT_Square_Oscillator::retune() noexcept {
  const double normalised_frequency = frequency * sample_period;
  double_period = 2.0 / normalised_frequency;
  double_normalised_frequency = 2.0 * normalised_frequency;
  angle_increment = std::numbers::pi * double_normalised_frequency;
  update_kernel();
}

void QL_BLIT_Square_Oscillator::set_harmonics(std::uint32_t h) noexcept {
  if (h == harmonics) return;
  harmonics = h;
  update_kernel();
}

void QL_BLIT_Square_Oscillator::update_kernel() noexcept {
  kernel_factor = ql_detail::blit_even_kernel_factor(harmonics, double_period);
  // Depends on the new kernel factor: h = 25 at f T = 0.01 gives 1 - 0.5 * 50 * 0.02 = 0.5.
  dc_offset = 1.0 - 0.5 * static_cast<double>(kernel_factor) * double_normalised_frequency;
}
