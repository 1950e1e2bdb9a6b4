/*
 * Runs a swept delay with feedback, in mono and stereo, in place on the caller's buffers. Each
 * frame mixes the previous output into the input, writes the sum to the delay line, reads it back
 * at the delay the LFO sets and scales it; the result is both the output and the next frame's
 * feedback. The last output and the delay line live in the object, so the sound carries on across
 * runs and calls. A single sample goes through the block loop as a block of one.
 */
#include "effects/QL_Modulation_Flanger_Effect.h"

namespace {
constexpr double kInitialDelay = 0.025;      // seconds
constexpr double kInitialDepth = 0.005;      // seconds
constexpr double kMonoLineCapacity = 0.1;    // seconds; the longest read is 70 ms
constexpr double kStereoLineCapacity = 0.5;  // seconds
}  // namespace

QL_Modulation_Flanger_Effect_Mono::QL_Modulation_Flanger_Effect_Mono(double period)
    : Swept_Delay_Effect(period, kInitialDelay, kInitialDepth, kMonoLineCapacity, {0.0}) {}

void QL_Modulation_Flanger_Effect_Mono::process_sample(double* sample) noexcept {
  process_block(sample, 1);
}

void QL_Modulation_Flanger_Effect_Mono::process_block(double* buffer,
                                                      std::uint32_t count) noexcept {
  // The settings and the line's state in locals for each run of frames.
  for_each_run(count, [&](std::uint32_t start, std::uint32_t n, const Run_Values& lfo) {
    QL_Fractional_Delay_Line_Linear_Interpolation_Mono::Cursor line(*lines.delay_line);
    const double f = feedback;
    const double a = amplitude;
    const double d = depth;
    const double base = delay;
    // Picks up the feedback where the previous run stopped; starting from zero would cut the loop
    // at each run boundary.
    double last = last_output;
    double* const x = buffer + start;
    for (std::uint32_t i = 0; i < n; ++i) {
      double u = x[i] + f * last;
      line.write(u);
      const double m = lfo[0][i];
      const double g = (m - 1.0) * a + 1.0;
      double y;
      // With the initial settings and m = 0.5 the delay is 0.005 * 0.5 + 0.025 = 0.0275 s, or 1320
      // samples at 48 kHz.
      line.read(d * m + base, &y);
      const double out = g * y;
      // Feedback is taken after the gain, so each trip round the loop is scaled by both: feedback
      // 0.5 and g = 0.8 leave 0.4 of the level.
      last = out;
      x[i] = out;
    }
    last_output = last;
    line.finish();
  });
}

QL_Modulation_Flanger_Effect_Stereo::QL_Modulation_Flanger_Effect_Stereo(double period)
    : Swept_Delay_Effect(period, kInitialDelay, kInitialDepth, kStereoLineCapacity, {0.0}) {}

void QL_Modulation_Flanger_Effect_Stereo::process_sample(double* left, double* right) noexcept {
  process_block(left, right, 1);
}

void QL_Modulation_Flanger_Effect_Stereo::process_block(double* left, double* right,
                                                        std::uint32_t count) noexcept {
  // The settings and the line's state in locals for each run of frames.
  for_each_run(count, [&](std::uint32_t start, std::uint32_t n, const Run_Values& lfo) {
    QL_Fractional_Delay_Line_Linear_Interpolation_Stereo::Cursor line(*lines.delay_line);
    const double f = feedback;
    const double a = amplitude;
    const double d = depth;
    const double base = delay;
    double last_left = last_output_left;
    double last_right = last_output_right;
    double* const l = left + start;
    double* const r = right + start;
    for (std::uint32_t i = 0; i < n; ++i) {
      double ul = l[i] + f * last_left;
      double ur = r[i] + f * last_right;
      line.write(ul, ur);
      // One LFO value sets the delay and gain of both channels, so they move together; only the
      // feedback is kept per channel.
      const double m = lfo[0][i];
      const double g = (m - 1.0) * a + 1.0;
      double yl;
      double yr;
      line.read(d * m + base, &yl, &yr);
      const double out_left = g * yl;
      const double out_right = g * yr;
      last_left = out_left;
      last_right = out_right;
      l[i] = out_left;
      r[i] = out_right;
    }
    last_output_left = last_left;
    last_output_right = last_right;
    line.finish();
  });
}
