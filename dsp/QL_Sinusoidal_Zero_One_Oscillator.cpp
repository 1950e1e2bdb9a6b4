/*
 * Prepares the half-rate recursion whose squared output next_sample returns.
 */
#include "dsp/QL_Sinusoidal_Zero_One_Oscillator.h"

#include <cmath>
#include <numbers>

namespace {
constexpr double kTwoPi = 2.0 * std::numbers::pi;
}

QL_Sinusoidal_Zero_One_Oscillator::QL_Sinusoidal_Zero_One_Oscillator(double period, double hz,
                                                                     double start_phase) noexcept
    : QL_Oscillator(period, hz, start_phase) {
  restart();
}

void QL_Sinusoidal_Zero_One_Oscillator::restart() noexcept {
  half_frequency = frequency * 0.5;
  half_phase = phase * 0.5;
  const double w = half_frequency * sample_period * kTwoPi;
  const double p = half_phase * kTwoPi;
  angle_increment = w;
  start_angle = p;
  resonator_coefficient = 2.0 * std::cos(w);
  // Seeds the values one and two steps before the start, so the first output is sin(p) squared:
  // phase 0.5 gives p = pi / 2 and output 1.
  y1 = std::sin(p - w);
  y2 = std::sin(p - 2.0 * w);
}
