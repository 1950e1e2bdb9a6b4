// Tremolo: the signal times a gain that follows the LFO, g = (v - 1) * amplitude + 1,
// swinging between 1 - amplitude and 1. Both stereo channels get the same gain.
// Uses rate, amplitude, modulation index and frequency; delay, depth and feedback are stored
// and ignored.
#pragma once

#include "effects/QL_LFO_Effect.h"

class QL_Modulation_Tremolo_Effect_Mono final
    : public ql_detail::LFO_Effect<QL_Modulation_Pass_Effect_Mono, 1> {
 public:
  /// `sample_period` in seconds; allocates the LFO.
  explicit QL_Modulation_Tremolo_Effect_Mono(double sample_period);
  void process_sample(double* sample) noexcept override;
  void process_block(double* buffer, std::uint32_t count) noexcept override;
  void reset() noexcept override { reset_oscillators(); }
  void set_delay(double x) noexcept override { delay = x; }
  void set_depth(double x) noexcept override { depth = x; }
};

class QL_Modulation_Tremolo_Effect_Stereo final
    : public ql_detail::LFO_Effect<QL_Modulation_Pass_Effect_Stereo, 1> {
 public:
  explicit QL_Modulation_Tremolo_Effect_Stereo(double sample_period);
  void process_sample(double* left, double* right) noexcept override;
  void process_block(double* left, double* right, std::uint32_t count) noexcept override;
  void reset() noexcept override { reset_oscillators(); }
  void set_delay(double x) noexcept override { delay = x; }
  void set_depth(double x) noexcept override { depth = x; }
};
