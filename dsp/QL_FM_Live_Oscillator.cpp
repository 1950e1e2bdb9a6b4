#include "dsp/QL_FM_Live_Oscillator.h"

#include <numbers>

QL_FM_Live_Oscillator::QL_FM_Live_Oscillator(double period, double hz, double phase_offset) noexcept
    : two_pi(2.0 * std::numbers::pi),
      sample_period(period),
      frequency(hz),
      carrier_increment(hz * (2.0 * std::numbers::pi) * period),
      offset_radians((2.0 * std::numbers::pi) * phase_offset) {}

void QL_FM_Live_Oscillator::set_frequency(double hz) noexcept {
  frequency = hz;
  carrier_increment = frequency * two_pi * sample_period;
  modulator_increment = carrier_increment * modulation_factor;
}

void QL_FM_Live_Oscillator::set_modulation_factor(double factor) noexcept {
  modulation_factor = factor;
  modulator_increment = carrier_increment * factor;
  modulator_offset = factor * offset_radians;
}

void QL_FM_Live_Oscillator::reset(double period) noexcept {
  sample_period = period;
  carrier_phase = 0.0;
  modulator_phase = 0.0;
}
