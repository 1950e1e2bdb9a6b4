/*
 * Filters each input frame in place, stores it in one delay line and replaces it with the sum of
 * voices read back at swept delays. A single sample runs as a block of one, so both entry points
 * share one path. A block is split into runs; each run works on local copies of the settings and
 * on local line and filter state, which is handed back when the run ends.
 */
#include "effects/QL_Modulation_Analog_Chorus_Effect.h"

#include "effects/QL_Chorus_Voices.h"

namespace {
constexpr double kInitialDelay = 0.025;      // seconds
constexpr double kInitialDepth = 0.005;      // seconds
// The bound matters to whoever widens the delay or depth range: a 70 ms read leaves 30 ms spare,
// at 48 kHz 3360 of 4800 samples.
constexpr double kMonoLineCapacity = 0.1;    // seconds; the longest read is 70 ms
constexpr double kStereoLineCapacity = 0.5;  // seconds
constexpr double kAnalogResonance = 0.95;
}  // namespace

QL_Modulation_Analog_Chorus_Effect_Mono::QL_Modulation_Analog_Chorus_Effect_Mono(double period)
    : Swept_Delay_Effect(period, kInitialDelay, kInitialDepth, kMonoLineCapacity,
                         {0.0, 0.25, 0.5, 0.75}, kAnalogResonance) {}

void QL_Modulation_Analog_Chorus_Effect_Mono::process_sample(double* sample) noexcept {
  process_block(sample, 1);
}

void QL_Modulation_Analog_Chorus_Effect_Mono::process_block(double* buffer,
                                                            std::uint32_t count) noexcept {
  // The settings and the line's state in locals for each run of frames.
  for_each_run(count, [&](std::uint32_t start, std::uint32_t n, const Run_Values& lfo) {
    QL_Fractional_Delay_Line_Linear_Interpolation_Mono::Cursor line(*lines.delay_line);
    // Writes through x could alias double members, so local copies spare a reload after each
    // sample and hold the settings steady for the run.
    const double d = depth;
    const double base = delay;
    const double a = amplitude;
    decltype(filters)::Stepper sections(filters);
    double* const x = buffer + start;
    for (std::uint32_t i = 0; i < n; ++i) {
      // The filtered value must be in x[i] before the write, because the line stores the filtered
      // signal; chorus_frame then reuses the same slot for the output.
      sections.process(x + i);
      line.write(x[i]);
      ql_detail::chorus_frame(line, values_at(lfo, i), d, base, a, x[i]);
    }
    // Both finish calls belong after the last frame of a run: the next run builds a new cursor and
    // stepper from the shared objects and has to continue from this state.
    line.finish();
    sections.finish();
  });
}

QL_Modulation_Analog_Chorus_Effect_Stereo::QL_Modulation_Analog_Chorus_Effect_Stereo(double period)
    : Swept_Delay_Effect(period, kInitialDelay, kInitialDepth, kStereoLineCapacity,
                         {0.0, 0.25, 0.5, 0.75}, kAnalogResonance) {}

void QL_Modulation_Analog_Chorus_Effect_Stereo::process_sample(double* left,
                                                               double* right) noexcept {
  process_block(left, right, 1);
}

void QL_Modulation_Analog_Chorus_Effect_Stereo::process_block(double* left, double* right,
                                                              std::uint32_t count) noexcept {
  // The settings and the line's state in locals for each run of frames.
  for_each_run(count, [&](std::uint32_t start, std::uint32_t n, const Run_Values& lfo) {
    QL_Fractional_Delay_Line_Linear_Interpolation_Stereo::Cursor line(*lines.delay_line);
    const double d = depth;
    const double base = delay;
    const double a = amplitude;
    double* const l = left + start;
    double* const r = right + start;
    decltype(filters)::Stepper sections(filters);
    for (std::uint32_t i = 0; i < n; ++i) {
      // Left and right are filtered together and share one line and one set of LFO values, indexed
      // from the start of the run, not of the block.
      sections.process(l + i, r + i);
      line.write(l[i], r[i]);
      ql_detail::chorus_frame(line, values_at(lfo, i), d, base, a, l[i], r[i]);
    }
    line.finish();
    sections.finish();
  });
}
