/*
 * Applies LFO gains to the buffers in place, with no delay or feedback. Mono hands over to the
 * shared tremolo loop, while stereo scales its two channels by opposite gains.
 */
#include "effects/QL_Modulation_Panner_Effect.h"

#include "dsp/QL_Sample_Pairs.h"

QL_Modulation_Panner_Effect_Mono::QL_Modulation_Panner_Effect_Mono(double period)
    : LFO_Effect(period, 0.0, 0.0, {0.0}) {}

void QL_Modulation_Panner_Effect_Mono::process_sample(double* sample) noexcept {
  process_block(sample, 1);
}

void QL_Modulation_Panner_Effect_Mono::process_block(double* buffer, std::uint32_t count) noexcept {
  run_tremolo_loop(buffer, count);
}

QL_Modulation_Panner_Effect_Stereo::QL_Modulation_Panner_Effect_Stereo(double period)
    : LFO_Effect(period, 0.0, 0.0, {0.0}) {}

void QL_Modulation_Panner_Effect_Stereo::process_sample(double* left, double* right) noexcept {
  process_block(left, right, 1);
}

void QL_Modulation_Panner_Effect_Stereo::process_block(double* left, double* right,
                                                       std::uint32_t count) noexcept {
  // Two frames at a time, one in each lane.
  using ql_detail::get;
  using ql_detail::put;
  const double a = amplitude;
  for_each_run(count, [&](std::uint32_t start, std::uint32_t n, const Run_Values& lfo) {
    double* const l = left + start;
    double* const r = right + start;
    ql_detail::for_sample_pairs(n, [&](std::uint32_t i, auto w) {
      const auto v = get(w, lfo[0].data() + i);
      // At amplitude 1, v = 0 leaves only the left channel, v = 1 only the right, and v = 0.5
      // halves both. At amplitude 0 both gains are 1 and the signal passes unchanged.
      put(w, l + i, get(w, l + i) * (1.0 - a * v));
      put(w, r + i, get(w, r + i) * ((v - 1.0) * a + 1.0));
    });
  });
}
