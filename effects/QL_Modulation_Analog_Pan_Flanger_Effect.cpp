#include "effects/QL_Modulation_Analog_Pan_Flanger_Effect.h"

namespace {
constexpr double kStereoLineCapacity = 0.5;  // seconds
constexpr double kAnalogResonance = 0.75;
}  // namespace

QL_Modulation_Analog_Pan_Flanger_Effect_Stereo::QL_Modulation_Analog_Pan_Flanger_Effect_Stereo(double period)
    : Swept_Delay_Effect(period, 0.025, 0.005, kStereoLineCapacity, {0.0, 0.25}),
      delay_line_left(std::make_unique<QL_Fractional_Delay_Line_Linear_Interpolation_Mono>(effective_rate, max_delay)),
      delay_line_right(std::make_unique<QL_Fractional_Delay_Line_Linear_Interpolation_Mono>(effective_rate, max_delay)),
      filters(effective_period, kAnalogResonance) {}

QL_Modulation_Analog_Pan_Flanger_Effect_Stereo::~QL_Modulation_Analog_Pan_Flanger_Effect_Stereo() {
  release_oscillators();
  delay_line_left.reset();
  delay_line_right.reset();
  filters.first_filter.reset();
  filters.second_filter.reset();
}

void QL_Modulation_Analog_Pan_Flanger_Effect_Stereo::reset() {
  last_output_left = 0.0;
  last_output_right = 0.0;
  reset_oscillators();
  delay_line_left->reset(effective_rate);
  delay_line_right->reset(effective_rate);
  filters.reset(effective_period);
}

void QL_Modulation_Analog_Pan_Flanger_Effect_Stereo::process_sample(double* left, double* right) noexcept {
  double ul = *left + last_output_left * feedback;
  double ur = *right + last_output_right * feedback;
  filters.process(&ul, &ur);
  delay_line_left->write(ul);
  delay_line_right->write(ur);
  const double m0 = oscillators[0]->next_sample_zero_one();
  const double m1 = oscillators[1]->next_sample_zero_one();
  double yl;
  double yr;
  delay_line_left->read(depth * m0 + delay, &yl);
  delay_line_right->read(delay + depth * m1, &yr);
  const double out_left = (1.0 - amplitude * m0) * yl;
  const double out_right = ((m0 - 1.0) * amplitude + 1.0) * yr;
  last_output_left = ql_detail::bound_feedback_memory(out_left);
  last_output_right = ql_detail::bound_feedback_memory(out_right);
  *left = out_left;
  *right = out_right;
}

void QL_Modulation_Analog_Pan_Flanger_Effect_Stereo::process_block(double* left, double* right, std::uint32_t count) noexcept {
  for (std::uint32_t i = 0; i < count; ++i) process_sample(left + i, right + i);
}
