/*
 * Passes frequency and phase on to the owned sine, which holds the running state that next_sample
 * shapes.
 */
#include "dsp/QL_Toothed_LFO.h"

QL_Toothed_LFO::QL_Toothed_LFO(double period, double hz, double start_phase)
    : QL_Oscillator(period, hz, start_phase),
      sine(std::make_unique<QL_Sinusoidal_Oscillator>(period, hz, start_phase)) {
  retune();
}

QL_Toothed_LFO::~QL_Toothed_LFO() = default;

void QL_Toothed_LFO::retune() noexcept {
  sine->set_frequency(frequency);
  sine->set_phase(phase);
}
