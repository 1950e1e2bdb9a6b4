#include "effects/QL_Modulation_Vibrato_Effect.h"

namespace {
constexpr double kInitialDelay = 0.0;    // stored, never read
constexpr double kInitialDepth = 0.001;  // seconds
constexpr double kLineCapacity = 0.1;    // seconds, five times the longest depth the unit sends
}  // namespace

QL_Modulation_Vibrato_Effect_Mono::QL_Modulation_Vibrato_Effect_Mono(double period)
    : Swept_Delay_Effect(period, kInitialDelay, kInitialDepth, kLineCapacity, {0.0}) {}

void QL_Modulation_Vibrato_Effect_Mono::process_sample(double* sample) noexcept {
  process_block(sample, 1);
}

void QL_Modulation_Vibrato_Effect_Mono::process_block(double* buffer,
                                                      std::uint32_t count) noexcept {
  for_each_frame(count, [&](std::uint32_t i, const LFO_Values& lfo) {
    lines.delay_line->write(buffer[i]);
    const double v = lfo[0];
    const double swept = v * depth;
    double y;
    lines.delay_line->read(min_delay > swept ? min_delay : swept, &y);
    buffer[i] = y * (1.0 - amplitude * v);
  });
}

QL_Modulation_Vibrato_Effect_Stereo::QL_Modulation_Vibrato_Effect_Stereo(double period)
    : Swept_Delay_Effect(period, kInitialDelay, kInitialDepth, kLineCapacity, {0.0}) {}

void QL_Modulation_Vibrato_Effect_Stereo::process_sample(double* left, double* right) noexcept {
  process_block(left, right, 1);
}

void QL_Modulation_Vibrato_Effect_Stereo::process_block(double* left, double* right,
                                                        std::uint32_t count) noexcept {
  for_each_frame(count, [&](std::uint32_t i, const LFO_Values& lfo) {
    lines.delay_line->write(left[i], right[i]);
    const double v = lfo[0];
    const double swept = v * depth;
    double yl;
    double yr;
    lines.delay_line->read(min_delay > swept ? min_delay : swept, &yl, &yr);
    left[i] = yl * (1.0 - amplitude * v);
    right[i] = yr * (1.0 - amplitude * v);
  });
}
