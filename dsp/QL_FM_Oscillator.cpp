/*
 * Sets the start state of the carrier phase and of the recursive modulator, which the per-sample
 * step then advances without further setup.
 */
#include "dsp/QL_FM_Oscillator.h"

#include <cmath>
#include <numbers>

QL_FM_Oscillator::QL_FM_Oscillator(double period, double hz, double start_phase) noexcept
    : QL_Oscillator(period, hz, start_phase),
      two_pi(2.0 * std::numbers::pi),
      carrier_phase(start_phase * (2.0 * std::numbers::pi)),
      carrier_increment((2.0 * std::numbers::pi) * hz * period),
      resonator_coefficient(2.0 * std::cos(0.0)),
      modulator_y1(-std::sin(0.0)),
      modulator_y2(std::sin(-0.0)) {}

void QL_FM_Oscillator::restart() noexcept {
  carrier_phase = phase * two_pi;
  carrier_increment = two_pi * frequency * sample_period;
  // Set first, because restart_modulator derives w from it.
  modulator_frequency = frequency * modulation_factor;
  restart_modulator();
}

void QL_FM_Oscillator::restart_modulator() noexcept {
  const double w = modulator_frequency * two_pi * sample_period;
  modulator_increment = w;
  // Seeds the recursion with sin(-w) and sin(-2w), so the first step yields sin(0) = 0. For w = pi
  // / 2 the coefficient is 0, y1 = -1 and y2 = 0, giving 0, 1, 0, -1.
  resonator_coefficient = 2.0 * std::cos(w);
  modulator_y1 = -std::sin(w);
  modulator_y2 = std::sin(-2.0 * w);
}

void QL_FM_Oscillator::set_modulation_factor(double factor) noexcept {
  if (factor == modulation_factor) return;
  modulation_factor = factor;
  modulator_frequency = factor * frequency;
  restart_modulator();
}
