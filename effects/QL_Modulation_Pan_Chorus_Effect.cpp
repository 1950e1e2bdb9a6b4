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
  // The settings and the lines' state in locals for each run of frames.
  for_each_run(count, [&](std::uint32_t start, std::uint32_t n, const Run_Values& lfo) {
    QL_Fractional_Delay_Line_Linear_Interpolation_Mono::Cursor left_line(*lines.delay_line_left);
    QL_Fractional_Delay_Line_Linear_Interpolation_Mono::Cursor right_line(*lines.delay_line_right);
    const double d = depth;
    const double base = delay;
    const double a = amplitude;
    double* const l = left + start;
    double* const r = right + start;
    for (std::uint32_t i = 0; i < n; ++i) {
      left_line.write(l[i]);
      right_line.write(r[i]);
      ql_detail::pan_chorus_frame(left_line, right_line, values_at(lfo, i), d, base, a, l[i], r[i]);
    }
    left_line.finish();
    right_line.finish();
  });
}
