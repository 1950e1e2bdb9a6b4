/*
 * Low-passes a stereo frame, stores each channel in its own delay line and reads two swept voices
 * from each. Four oscillators move the read positions, and the first two also set the gains, which
 * pan the voices between left and right. The block method repeats the single-frame method, so the
 * per-sample order holds in both.
 */
#include "effects/QL_Modulation_Analog_Pan_Chorus_Effect.h"

#include "effects/QL_Chorus_Voices.h"

namespace {
constexpr double kStereoLineCapacity = 0.5;  // seconds
constexpr double kAnalogResonance = 0.95;
}  // namespace

// The offsets are ordered so that each line gets a pair half a cycle apart: 0.0 and 0.5 on the
// left, 0.25 and 0.75 on the right.
QL_Modulation_Analog_Pan_Chorus_Effect_Stereo::QL_Modulation_Analog_Pan_Chorus_Effect_Stereo(double period)
    : Swept_Delay_Effect(period, 0.025, 0.005, kStereoLineCapacity, {0.0, 0.5, 0.25, 0.75}),
      delay_line_left(std::make_unique<QL_Fractional_Delay_Line_Linear_Interpolation_Mono>(effective_rate, max_delay)),
      delay_line_right(std::make_unique<QL_Fractional_Delay_Line_Linear_Interpolation_Mono>(effective_rate, max_delay)),
      filters(effective_period, kAnalogResonance) {}

QL_Modulation_Analog_Pan_Chorus_Effect_Stereo::~QL_Modulation_Analog_Pan_Chorus_Effect_Stereo() {
  release_oscillators();
  delay_line_left.reset();
  delay_line_right.reset();
  filters.first_filter.reset();
  filters.second_filter.reset();
}

// The lines take a rate and the filters a period, so the two arguments are not interchangeable.
void QL_Modulation_Analog_Pan_Chorus_Effect_Stereo::reset() {
  reset_oscillators();
  delay_line_left->reset(effective_rate);
  delay_line_right->reset(effective_rate);
  filters.reset(effective_period);
}

void QL_Modulation_Analog_Pan_Chorus_Effect_Stereo::process_sample(double* left, double* right) noexcept {
  filters.process(left, right);
  delay_line_left->write(*left);
  delay_line_right->write(*right);
  // Drawn once per frame for all four voices; another call in the same frame would advance the
  // sweep again.
  const std::array<double, 4> m = ql_detail::next_lfo_values(oscillators);
  double ya;
  double yb;
  double yc;
  double yd;
  // With the initial settings, a value of 0.5 reads 0.005 * 0.5 + 0.025 = 27.5 ms back. The right
  // gains below reuse m[0] and m[1], while m[2] and m[3] only move the right read positions.
  delay_line_left->read(depth * m[0] + delay, &ya);
  delay_line_left->read(depth * m[1] + delay, &yb);
  delay_line_right->read(depth * m[2] + delay, &yc);
  delay_line_right->read(delay + depth * m[3], &yd);
  using ql_detail::falling_gain;
  using ql_detail::rising_gain;
  *left = (falling_gain(m[0], amplitude) * ya + falling_gain(m[1], amplitude) * yb) * 0.5;
  *right = (rising_gain(m[0], amplitude) * yc + rising_gain(m[1], amplitude) * yd) * 0.5;
}

void QL_Modulation_Analog_Pan_Chorus_Effect_Stereo::process_block(double* left, double* right, std::uint32_t count) noexcept {
  for (std::uint32_t i = 0; i < count; ++i) process_sample(left + i, right + i);
}
