/*
 * Derives the step per sample and puts the ramp back at its start phase.
 */
#include "dsp/QL_Ramp_LFO.h"

QL_Ramp_LFO::QL_Ramp_LFO(double period, double hz, double start_phase) noexcept
    : QL_Oscillator(period, hz, start_phase) {
  restart();
}

void QL_Ramp_LFO::restart() noexcept {
  increment = frequency * sample_period;
  value = phase;
}
