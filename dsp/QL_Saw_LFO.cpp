/*
 * Derives the saw's start value and per-sample step; 100 Hz at 1/48000 s steps about 0.00417.
 */
#include "dsp/QL_Saw_LFO.h"

QL_Saw_LFO::QL_Saw_LFO(double period, double hz, double start_phase) noexcept
    : QL_Oscillator(period, hz, start_phase) {
  restart();
}

void QL_Saw_LFO::restart() noexcept {
  increment = 2.0 * (frequency * sample_period);
  value = 2.0 * phase - 1.0;
}
