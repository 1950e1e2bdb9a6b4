/*
 * Runs two separate feedback delays, one per channel, whose gains move in opposite directions.
 * Both last outputs and both lines persist between calls, and a single frame is a block of one.
 */
#include "effects/QL_Modulation_Pan_Flanger_Effect.h"

namespace {
constexpr double kInitialDelay = 0.025;      // seconds
constexpr double kInitialDepth = 0.005;      // seconds
constexpr double kStereoLineCapacity = 0.5;  // seconds
}  // namespace

QL_Modulation_Pan_Flanger_Effect_Stereo::QL_Modulation_Pan_Flanger_Effect_Stereo(double period)
    : Swept_Delay_Effect(period, kInitialDelay, kInitialDepth, kStereoLineCapacity, {0.0, 0.25}) {}

void QL_Modulation_Pan_Flanger_Effect_Stereo::process_sample(double* left, double* right) noexcept {
  process_block(left, right, 1);
}

void QL_Modulation_Pan_Flanger_Effect_Stereo::process_block(double* left, double* right,
                                                            std::uint32_t count) noexcept {
  for_each_frame(count, [&](std::uint32_t i, const LFO_Values& lfo) {
    double ul = left[i] + last_output_left * feedback;
    double ur = right[i] + last_output_right * feedback;
    lines.delay_line_left->write(ul);
    lines.delay_line_right->write(ur);
    const double m0 = lfo[0];
    const double m1 = lfo[1];
    double yl;
    double yr;
    lines.delay_line_left->read(depth * m0 + delay, &yl);
    lines.delay_line_right->read(delay + depth * m1, &yr);
    // Both gains use m0, although m1 sweeps the right delay. They add up to 2 - amplitude: at
    // amplitude 1 and m0 = 0.25 the left gain is 0.75 and the right 0.25.
    const double out_left = (1.0 - amplitude * m0) * yl;
    const double out_right = ((m0 - 1.0) * amplitude + 1.0) * yr;
    last_output_left = out_left;
    last_output_right = out_right;
    left[i] = out_left;
    right[i] = out_right;
  });
}
