/*
 * Converts frequency and phase offset from cycles to radians for the sine.
 */
#include "dsp/QL_Live_Oscillator.h"

#include <numbers>

QL_Live_Oscillator::QL_Live_Oscillator(double period, double hz, double phase_offset) noexcept
    : sample_period(period),
      frequency(hz),
      increment(hz * (2.0 * std::numbers::pi) * period),
      two_pi(2.0 * std::numbers::pi),
      offset_radians((2.0 * std::numbers::pi) * phase_offset) {}

void QL_Live_Oscillator::set_frequency(double hz) noexcept {
  frequency = hz;
  // Radians per sample: 1 Hz at a period of 0.001 s gives about 0.00628.
  increment = frequency * two_pi * sample_period;
}

void QL_Live_Oscillator::reset(double period) noexcept {
  sample_period = period;
  phase = 0.0;
}
