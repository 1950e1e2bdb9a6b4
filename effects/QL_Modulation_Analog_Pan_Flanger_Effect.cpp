/*
 * Adds the previous output, scaled by the feedback, to each input, filters the sum and stores it
 * in a delay line per channel. One swept read per line is then weighted by a pan gain to give the
 * output, which is also kept, bounded, for the next frame.
 */
#include "effects/QL_Modulation_Analog_Pan_Flanger_Effect.h"

namespace {
constexpr double kInitialDelay = 0.025;      // seconds
constexpr double kInitialDepth = 0.005;      // seconds
constexpr double kStereoLineCapacity = 0.5;  // seconds
constexpr double kAnalogResonance = 0.75;
}  // namespace

QL_Modulation_Analog_Pan_Flanger_Effect_Stereo::QL_Modulation_Analog_Pan_Flanger_Effect_Stereo(
    double period)
    : Bounded_Analog_Loop(period, kInitialDelay, kInitialDepth, kStereoLineCapacity, {0.0, 0.25},
                         kAnalogResonance) {}

void QL_Modulation_Analog_Pan_Flanger_Effect_Stereo::process_sample(double* left,
                                                                    double* right) noexcept {
  // The sums are built in locals, so filtering them leaves the caller's input untouched until the
  // outputs are stored at the end.
  double ul = *left + last_output_left * feedback;
  double ur = *right + last_output_right * feedback;
  filters.process(&ul, &ur);
  lines.delay_line_left->write(ul);
  lines.delay_line_right->write(ur);
  const double m0 = oscillators[0]->next_sample_zero_one();
  const double m1 = oscillators[1]->next_sample_zero_one();
  double yl;
  double yr;
  lines.delay_line_left->read(depth * m0 + delay, &yl);
  lines.delay_line_right->read(delay + depth * m1, &yr);
  // Both gains follow m0 and always add up to 2 - amplitude. At amplitude 0.5, m0 = 0 gives 1.0
  // left and 0.5 right, and m0 = 1 the reverse; m1 only moves the right delay.
  const double out_left = (1.0 - amplitude * m0) * yl;
  const double out_right = ((m0 - 1.0) * amplitude + 1.0) * yr;
  // Only the fed-back copy is bounded; the caller receives the unbounded value.
  last_output_left = ql_detail::bound_feedback_memory(out_left);
  last_output_right = ql_detail::bound_feedback_memory(out_right);
  *left = out_left;
  *right = out_right;
}

void QL_Modulation_Analog_Pan_Flanger_Effect_Stereo::process_block(double* left, double* right,
                                                                   std::uint32_t count) noexcept {
  for (std::uint32_t i = 0; i < count; ++i) process_sample(left + i, right + i);
}
