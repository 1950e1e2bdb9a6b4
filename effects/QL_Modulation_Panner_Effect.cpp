#include "effects/QL_Modulation_Panner_Effect.h"

QL_Modulation_Panner_Effect_Mono::QL_Modulation_Panner_Effect_Mono(double period)
    : LFO_Effect(period, 0.0, 0.0, {0.0}) {}

void QL_Modulation_Panner_Effect_Mono::process_sample(double* sample) noexcept {
  const double v = oscillators[0]->next_sample_zero_one();
  *sample = ((v - 1.0) * amplitude + 1.0) * *sample;
}

void QL_Modulation_Panner_Effect_Mono::process_block(double* buffer, std::uint32_t count) noexcept {
  for (std::uint32_t i = 0; i < count; ++i) process_sample(buffer + i);
}

QL_Modulation_Panner_Effect_Stereo::QL_Modulation_Panner_Effect_Stereo(double period)
    : LFO_Effect(period, 0.0, 0.0, {0.0}) {}

void QL_Modulation_Panner_Effect_Stereo::process_sample(double* left, double* right) noexcept {
  const double v = oscillators[0]->next_sample_zero_one();
  *left = *left * (1.0 - amplitude * v);
  *right = *right * ((v - 1.0) * amplitude + 1.0);
}

void QL_Modulation_Panner_Effect_Stereo::process_block(double* left, double* right,
                                                       std::uint32_t count) noexcept {
  for (std::uint32_t i = 0; i < count; ++i) process_sample(left + i, right + i);
}
