#include "effects/QL_Modulation_Pan_Chorus_Effect.h"

#include "effects/QL_Chorus_Voices.h"

namespace {
constexpr double kInitialDelay = 0.025;      // seconds
constexpr double kInitialDepth = 0.005;      // seconds
constexpr double kStereoLineCapacity = 0.5;  // seconds
}  // namespace

QL_Modulation_Pan_Chorus_Effect_Stereo::QL_Modulation_Pan_Chorus_Effect_Stereo(double period)
    : Swept_Delay_Effect(period, kInitialDelay, kInitialDepth, kStereoLineCapacity,
                         {0.0, 0.5, 0.25, 0.75}) {}

void QL_Modulation_Pan_Chorus_Effect_Stereo::process_sample(double* left, double* right) noexcept {
  process_block(left, right, 1);
}

void QL_Modulation_Pan_Chorus_Effect_Stereo::process_block(double* left, double* right,
                                                           std::uint32_t count) noexcept {
  for_each_frame(count, [&](std::uint32_t i, const LFO_Values& m) {
    lines.delay_line_left->write(left[i]);
    lines.delay_line_right->write(right[i]);
    ql_detail::pan_chorus_frame(*lines.delay_line_left, *lines.delay_line_right, m, depth, delay,
                                amplitude, left[i], right[i]);
  });
}
