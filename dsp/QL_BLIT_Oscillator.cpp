/*
 * Derives the impulse train's angle step and kernel factor whenever pitch or harmonic setting
 * changes, so next_sample only reads them.
 */
#include "dsp/QL_BLIT_Oscillator.h"

QL_BLIT_Oscillator::QL_BLIT_Oscillator(double period, double hz, double start_phase) noexcept
    : QL_Oscillator(period, hz, start_phase) {
  retune();
}

void QL_BLIT_Oscillator::retune() noexcept {
  period_samples = 1.0 / (frequency * sample_period);
  angle_increment = frequency * sample_period * std::numbers::pi;
  // Needs the period_samples set above: 48 samples per cycle with harmonics 0 give 2 * 24 + 1 =
  // 49.
  kernel_factor = ql_detail::blit_odd_kernel_factor(harmonics, period_samples);
}

void QL_BLIT_Oscillator::set_harmonics(std::uint32_t h) noexcept {
  if (h == harmonics) return;
  harmonics = h;
  update_kernel();
}

void QL_BLIT_Oscillator::update_kernel() noexcept {
  kernel_factor = ql_detail::blit_odd_kernel_factor(harmonics, period_samples);
}
