/*
 * Keeps the owned ramp and sine at this oscillator's frequency and phase through their setters.
 */
#include "dsp/QL_Sin_Ramp_LFO.h"

QL_Sin_Ramp_LFO::QL_Sin_Ramp_LFO(double period, double hz, double start_phase)
    : QL_Oscillator(period, hz, start_phase),
      ramp(std::make_unique<QL_Ramp_LFO>(period, hz, start_phase)),
      sine(std::make_unique<QL_Sinusoidal_Oscillator>(period, hz, start_phase)) {
  retune();
}

QL_Sin_Ramp_LFO::~QL_Sin_Ramp_LFO() = default;

void QL_Sin_Ramp_LFO::retune() noexcept {
  ramp->set_frequency(frequency);
  sine->set_frequency(frequency);
  ramp->set_phase(phase);
  sine->set_phase(phase);
}

// Hands the stored sample period to both; frequency and phase travel through retune instead.
void QL_Sin_Ramp_LFO::reset() noexcept {
  ramp->set_sample_period(sample_period);
  sine->set_sample_period(sample_period);
}
