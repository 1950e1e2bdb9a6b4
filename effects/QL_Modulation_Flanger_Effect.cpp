#include "effects/QL_Modulation_Flanger_Effect.h"

namespace {
constexpr double kMonoLineCapacity = 0.1;    // seconds; the longest read is 70 ms
constexpr double kStereoLineCapacity = 0.5;  // seconds
}  // namespace

QL_Modulation_Flanger_Effect_Mono::QL_Modulation_Flanger_Effect_Mono(double period)
    : Swept_Delay_Effect(period, 0.025, 0.005, kMonoLineCapacity, {0.0}),
      delay_line(std::make_unique<QL_Fractional_Delay_Line_Linear_Interpolation_Mono>(effective_rate, max_delay)) {}

QL_Modulation_Flanger_Effect_Mono::~QL_Modulation_Flanger_Effect_Mono() {
  release_oscillators();
  delay_line.reset();
}

void QL_Modulation_Flanger_Effect_Mono::reset() {
  last_output = 0.0;
  reset_oscillators();
  delay_line->reset(effective_rate);
}

void QL_Modulation_Flanger_Effect_Mono::process_sample(double* sample) noexcept {
  double u = *sample + feedback * last_output;
  delay_line->write(u);
  const double m = oscillators[0]->next_sample_zero_one();
  const double g = (m - 1.0) * amplitude + 1.0;
  double y;
  delay_line->read(depth * m + delay, &y);
  const double out = g * y;
  last_output = out;
  *sample = out;
}

void QL_Modulation_Flanger_Effect_Mono::process_block(double* buffer, std::uint32_t count) noexcept {
  for (std::uint32_t i = 0; i < count; ++i) process_sample(buffer + i);
}

QL_Modulation_Flanger_Effect_Stereo::QL_Modulation_Flanger_Effect_Stereo(double period)
    : Swept_Delay_Effect(period, 0.025, 0.005, kStereoLineCapacity, {0.0}),
      delay_line(std::make_unique<QL_Fractional_Delay_Line_Linear_Interpolation_Stereo>(effective_rate, max_delay)) {}

QL_Modulation_Flanger_Effect_Stereo::~QL_Modulation_Flanger_Effect_Stereo() {
  release_oscillators();
  delay_line.reset();
}

void QL_Modulation_Flanger_Effect_Stereo::reset() {
  last_output_left = 0.0;
  last_output_right = 0.0;
  reset_oscillators();
  delay_line->reset(effective_rate);
}

void QL_Modulation_Flanger_Effect_Stereo::process_sample(double* left, double* right) noexcept {
  double ul = *left + feedback * last_output_left;
  double ur = *right + feedback * last_output_right;
  delay_line->write(ul, ur);
  const double m = oscillators[0]->next_sample_zero_one();
  const double g = (m - 1.0) * amplitude + 1.0;
  double yl;
  double yr;
  delay_line->read(depth * m + delay, &yl, &yr);
  const double out_left = g * yl;
  const double out_right = g * yr;
  last_output_left = out_left;
  last_output_right = out_right;
  *left = out_left;
  *right = out_right;
}

void QL_Modulation_Flanger_Effect_Stereo::process_block(double* left, double* right, std::uint32_t count) noexcept {
  for (std::uint32_t i = 0; i < count; ++i) process_sample(left + i, right + i);
}
