/*
 * Writes each input frame to a delay line and replaces it with a mix of four modulated voices read
 * from that line. The single-sample methods call the block methods with a count of one, so mono
 * and stereo each have one processing path.
 */
#include "effects/QL_Modulation_Chorus_Effect.h"

#include "effects/QL_Chorus_Voices.h"

namespace {
constexpr double kInitialDelay = 0.025;      // seconds
constexpr double kInitialDepth = 0.005;      // seconds
// Delay plus swept depth has to stay within this length, or a read would reach past the stored
// samples.
constexpr double kMonoLineCapacity = 0.1;    // seconds; the longest read is 70 ms
constexpr double kStereoLineCapacity = 0.5;  // seconds
}  // namespace

QL_Modulation_Chorus_Effect_Mono::QL_Modulation_Chorus_Effect_Mono(double period)
    : Swept_Delay_Effect(period, kInitialDelay, kInitialDepth, kMonoLineCapacity,
                         {0.0, 0.25, 0.5, 0.75}) {}

void QL_Modulation_Chorus_Effect_Mono::process_sample(double* sample) noexcept {
  process_block(sample, 1);
}

void QL_Modulation_Chorus_Effect_Mono::process_block(double* buffer, std::uint32_t count) noexcept {
  for_each_frame(count, [&](std::uint32_t i, const LFO_Values& m) {
    // The write comes first because chorus_frame puts its result in the same buffer slot; after
    // that the dry input survives only in the line.
    lines.delay_line->write(buffer[i]);
    ql_detail::chorus_frame(*lines.delay_line, m, depth, delay, amplitude, buffer[i]);
  });
}

QL_Modulation_Chorus_Effect_Stereo::QL_Modulation_Chorus_Effect_Stereo(double period)
    : Swept_Delay_Effect(period, kInitialDelay, kInitialDepth, kStereoLineCapacity,
                         {0.0, 0.25, 0.5, 0.75}) {}

void QL_Modulation_Chorus_Effect_Stereo::process_sample(double* left, double* right) noexcept {
  process_block(left, right, 1);
}

void QL_Modulation_Chorus_Effect_Stereo::process_block(double* left, double* right,
                                                       std::uint32_t count) noexcept {
  for_each_frame(count, [&](std::uint32_t i, const LFO_Values& m) {
    // Both channels enter the line as one frame and are read with the same four LFO values, so
    // their sweeps stay in step.
    lines.delay_line->write(left[i], right[i]);
    ql_detail::chorus_frame(*lines.delay_line, m, depth, delay, amplitude, left[i], right[i]);
  });
}
