/*
 * Bends pitch by writing the input to a delay line and reading it back at a moving delay, then
 * scales the result with the same LFO value. Nothing is fed back, so the line holds plain input
 * and the gain never builds up. The line persists between calls, which lets a sweep continue
 * across blocks, and single samples use the block loop too.
 */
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
  // The settings and the line's state in locals for each run of frames.
  for_each_run(count, [&](std::uint32_t start, std::uint32_t n, const Run_Values& lfo) {
    QL_Fractional_Delay_Line_Linear_Interpolation_Mono::Cursor line(*lines.delay_line);
    const double a = amplitude;
    const double d = depth;
    const double least = min_delay;
    double* const x = buffer + start;
    for (std::uint32_t i = 0; i < n; ++i) {
      // The input must be stored before the output overwrites x[i] in the same buffer.
      line.write(x[i]);
      const double v = lfo[0][i];
      const double swept = v * d;
      double y;
      // The floor takes over near the bottom of the sweep. With depth 0.001 s at 48 kHz, v = 0.5
      // asks for 24 samples and is used as it is, while v = 0.01 asks for 0.48 of a sample and is
      // raised to min_delay.
      line.read(least > swept ? least : swept, &y);
      x[i] = y * (1.0 - a * v);
    }
    line.finish();
  });
}

QL_Modulation_Vibrato_Effect_Stereo::QL_Modulation_Vibrato_Effect_Stereo(double period)
    : Swept_Delay_Effect(period, kInitialDelay, kInitialDepth, kLineCapacity, {0.0}) {}

void QL_Modulation_Vibrato_Effect_Stereo::process_sample(double* left, double* right) noexcept {
  process_block(left, right, 1);
}

void QL_Modulation_Vibrato_Effect_Stereo::process_block(double* left, double* right,
                                                        std::uint32_t count) noexcept {
  // The settings and the line's state in locals for each run of frames.
  for_each_run(count, [&](std::uint32_t start, std::uint32_t n, const Run_Values& lfo) {
    QL_Fractional_Delay_Line_Linear_Interpolation_Stereo::Cursor line(*lines.delay_line);
    const double a = amplitude;
    const double d = depth;
    const double least = min_delay;
    double* const l = left + start;
    double* const r = right + start;
    for (std::uint32_t i = 0; i < n; ++i) {
      line.write(l[i], r[i]);
      const double v = lfo[0][i];
      const double swept = v * d;
      double yl;
      double yr;
      // Both channels are read at the same delay and share one gain, so the pitch and level
      // changes stay equal on the two sides.
      line.read(least > swept ? least : swept, &yl, &yr);
      const double g = 1.0 - a * v;
      l[i] = yl * g;
      r[i] = yr * g;
    }
    line.finish();
  });
}
