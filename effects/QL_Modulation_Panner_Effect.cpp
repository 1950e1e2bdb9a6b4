#include "effects/QL_Modulation_Panner_Effect.h"

QL_Modulation_Panner_Effect_Mono::QL_Modulation_Panner_Effect_Mono(double period)
    : LFO_Effect(period, 0.0, 0.0, {0.0}) {}

void QL_Modulation_Panner_Effect_Mono::process_sample(double* sample) noexcept {
  process_block(sample, 1);
}

void QL_Modulation_Panner_Effect_Mono::process_block(double* buffer, std::uint32_t count) noexcept {
  for_each_frame(count, [&](std::uint32_t i, const LFO_Values& lfo) {
    const double v = lfo[0];
    buffer[i] = ((v - 1.0) * amplitude + 1.0) * buffer[i];
  });
}

QL_Modulation_Panner_Effect_Stereo::QL_Modulation_Panner_Effect_Stereo(double period)
    : LFO_Effect(period, 0.0, 0.0, {0.0}) {}

void QL_Modulation_Panner_Effect_Stereo::process_sample(double* left, double* right) noexcept {
  process_block(left, right, 1);
}

void QL_Modulation_Panner_Effect_Stereo::process_block(double* left, double* right,
                                                       std::uint32_t count) noexcept {
  for_each_frame(count, [&](std::uint32_t i, const LFO_Values& lfo) {
    const double v = lfo[0];
    left[i] = left[i] * (1.0 - amplitude * v);
    right[i] = right[i] * ((v - 1.0) * amplitude + 1.0);
  });
}
