/*
 * Sets up the saw behind the square; phase 0.25 starts it at -0.5, a quarter period before the
 * output rises.
 */
#include "dsp/QL_Square_Zero_One_LFO.h"

QL_Square_Zero_One_LFO::QL_Square_Zero_One_LFO(double period, double hz,
                                               double start_phase) noexcept
    : QL_Oscillator(period, hz, start_phase) {
  restart();
}

void QL_Square_Zero_One_LFO::restart() noexcept {
  increment = 2.0 * (frequency * sample_period);
  value = 2.0 * phase - 1.0;
}
