// Panner (effect type "Pan"): moves a stereo signal between left and right with the LFO, on
// a linear law: left gain 1 - amplitude * v, right gain (v - 1) * amplitude + 1. The mono
// panner has nowhere to pan to and computes exactly what the mono tremolo computes.
#pragma once

#include "effects/QL_LFO_Effect.h"

class QL_Modulation_Panner_Effect_Mono final
    : public ql_detail::LFO_Effect<QL_Modulation_Pass_Effect_Mono, 1> {
 public:
  /// `sample_period` in seconds; allocates the LFO.
  explicit QL_Modulation_Panner_Effect_Mono(double sample_period);
  void process_sample(double* sample) noexcept override;
  void process_block(double* buffer, std::uint32_t count) noexcept override;
  void reset() noexcept override { reset_oscillators(); }
  void set_delay(double x) noexcept override { delay = x; }
  void set_depth(double x) noexcept override { depth = x; }
};

class QL_Modulation_Panner_Effect_Stereo final
    : public ql_detail::LFO_Effect<QL_Modulation_Pass_Effect_Stereo, 1> {
 public:
  explicit QL_Modulation_Panner_Effect_Stereo(double sample_period);
  void process_sample(double* left, double* right) noexcept override;
  void process_block(double* left, double* right, std::uint32_t count) noexcept override;
  void reset() noexcept override { reset_oscillators(); }
  void set_delay(double x) noexcept override { delay = x; }
  void set_depth(double x) noexcept override { depth = x; }
};
