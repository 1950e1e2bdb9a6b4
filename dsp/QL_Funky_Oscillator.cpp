/*
 * Keeps two sines in step with the base oscillator's settings, one at half and one at twice its
 * frequency. Setting changes arrive through retune, while reset passes on the sample period the
 * base has already stored.
 */
#include "dsp/QL_Funky_Oscillator.h"

QL_Funky_Oscillator::QL_Funky_Oscillator(double period, double hz, double start_phase)
    : QL_Oscillator(period, hz, start_phase),
      low_sine(std::make_unique<QL_Sinusoidal_Oscillator>(period, hz * 0.5, start_phase * 0.5)),
      high_sine(std::make_unique<QL_Sinusoidal_Oscillator>(period, 2.0 * hz, start_phase * 0.5)) {
  retune();
}

QL_Funky_Oscillator::~QL_Funky_Oscillator() = default;

void QL_Funky_Oscillator::retune() noexcept {
  low_sine->set_frequency(frequency * 0.5);
  high_sine->set_frequency(2.0 * frequency);
  low_sine->set_phase(phase * 0.5);
  high_sine->set_phase(phase * 0.5);
}

void QL_Funky_Oscillator::reset() noexcept {
  low_sine->set_sample_period(sample_period);
  high_sine->set_sample_period(sample_period);
}
