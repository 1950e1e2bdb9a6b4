#include "effects/QL_Modulation_Analog_Flanger_Effect.h"

namespace {
constexpr double kInitialDelay = 0.025;      // seconds
constexpr double kInitialDepth = 0.005;      // seconds
constexpr double kMonoLineCapacity = 0.1;    // seconds; the longest read is 70 ms
constexpr double kStereoLineCapacity = 0.5;  // seconds
constexpr double kAnalogResonance = 0.75;
}  // namespace

QL_Modulation_Analog_Flanger_Effect_Mono::QL_Modulation_Analog_Flanger_Effect_Mono(double period)
    : Bounded_Analog_Loop(period, kInitialDelay, kInitialDepth, kMonoLineCapacity, {0.0},
                         kAnalogResonance) {}

void QL_Modulation_Analog_Flanger_Effect_Mono::process_sample(double* sample) noexcept {
  double u = *sample + feedback * last_output;
  filters.process(&u);
  lines.delay_line->write(u);
  const double m = oscillators[0]->next_sample_zero_one();
  const double g = (m - 1.0) * amplitude + 1.0;
  double y;
  lines.delay_line->read(depth * m + delay, &y);
  const double out = g * y;
  last_output = ql_detail::bound_feedback_memory(out);
  *sample = out;
}

void QL_Modulation_Analog_Flanger_Effect_Mono::process_block(double* buffer,
                                                             std::uint32_t count) noexcept {
  for (std::uint32_t i = 0; i < count; ++i) process_sample(buffer + i);
}

QL_Modulation_Analog_Flanger_Effect_Stereo::QL_Modulation_Analog_Flanger_Effect_Stereo(
    double period)
    : Bounded_Analog_Loop(period, kInitialDelay, kInitialDepth, kStereoLineCapacity, {0.0},
                         kAnalogResonance) {}

void QL_Modulation_Analog_Flanger_Effect_Stereo::process_sample(double* left,
                                                                double* right) noexcept {
  double ul = *left + feedback * last_output_left;
  double ur = *right + feedback * last_output_right;
  filters.process(&ul, &ur);
  lines.delay_line->write(ul, ur);
  const double m = oscillators[0]->next_sample_zero_one();
  const double g = (m - 1.0) * amplitude + 1.0;
  double yl;
  double yr;
  lines.delay_line->read(depth * m + delay, &yl, &yr);
  const double out_left = g * yl;
  const double out_right = g * yr;
  last_output_left = ql_detail::bound_feedback_memory(out_left);
  last_output_right = ql_detail::bound_feedback_memory(out_right);
  *left = out_left;
  *right = out_right;
}

void QL_Modulation_Analog_Flanger_Effect_Stereo::process_block(double* left, double* right,
                                                               std::uint32_t count) noexcept {
  for (std::uint32_t i = 0; i < count; ++i) process_sample(left + i, right + i);
}
