#include "effects/QL_Modulation_Chorus_Effect.h"

#include "effects/QL_Chorus_Voices.h"

namespace {
constexpr double kInitialDelay = 0.025;      // seconds
constexpr double kInitialDepth = 0.005;      // seconds
constexpr double kMonoLineCapacity = 0.1;    // seconds; the longest read is 70 ms
constexpr double kStereoLineCapacity = 0.5;  // seconds
}  // namespace

QL_Modulation_Chorus_Effect_Mono::QL_Modulation_Chorus_Effect_Mono(double period)
    : Swept_Delay_Effect(period, kInitialDelay, kInitialDepth, kMonoLineCapacity,
                         {0.0, 0.25, 0.5, 0.75}) {}

void QL_Modulation_Chorus_Effect_Mono::process_sample(double* sample) noexcept {
  lines.delay_line->write(*sample);
  const std::array<double, 4> m = ql_detail::next_lfo_values(oscillators);
  std::array<double, 4> y;
  for (std::size_t i = 0; i < 4; ++i) lines.delay_line->read(depth * m[i] + delay, &y[i]);
  *sample = ql_detail::chorus_mix(m, y, amplitude);
}

void QL_Modulation_Chorus_Effect_Mono::process_block(double* buffer, std::uint32_t count) noexcept {
  for (std::uint32_t i = 0; i < count; ++i) process_sample(buffer + i);
}

QL_Modulation_Chorus_Effect_Stereo::QL_Modulation_Chorus_Effect_Stereo(double period)
    : Swept_Delay_Effect(period, kInitialDelay, kInitialDepth, kStereoLineCapacity,
                         {0.0, 0.25, 0.5, 0.75}) {}

void QL_Modulation_Chorus_Effect_Stereo::process_sample(double* left, double* right) noexcept {
  lines.delay_line->write(*left, *right);
  const std::array<double, 4> m = ql_detail::next_lfo_values(oscillators);
  std::array<double, 4> yl;
  std::array<double, 4> yr;
  for (std::size_t i = 0; i < 4; ++i) {
    lines.delay_line->read(depth * m[i] + delay, &yl[i], &yr[i]);
  }
  *left = ql_detail::chorus_mix(m, yl, amplitude);
  *right = ql_detail::chorus_mix(m, yr, amplitude);
}

void QL_Modulation_Chorus_Effect_Stereo::process_block(double* left, double* right,
                                                       std::uint32_t count) noexcept {
  for (std::uint32_t i = 0; i < count; ++i) process_sample(left + i, right + i);
}
