// Vibrato: the input read back from a delay line at a delay the LFO sweeps from one sample up
// to the depth, D = max(min_delay, v * depth), so the pitch rises and falls; the amplitude
// acts as a tremolo locked to the same LFO, lowest where the delay is longest:
// out = y * (1 - amplitude * v). The delay parameter is stored and not used.
#pragma once

#include "dsp/QL_BiQuad.h"
#include "dsp/QL_Fractional_Delay_Line_Linear_Interpolation.h"
#include "effects/QL_LFO_Effect.h"

class QL_Modulation_Vibrato_Effect_Mono final
    : public ql_detail::Swept_Delay_Effect<
          QL_Modulation_Pass_Effect_Mono, 1, true,
          ql_detail::One_Delay_Line<QL_Fractional_Delay_Line_Linear_Interpolation_Mono>> {
 public:
  /// `sample_period` in seconds; allocates the LFOs, the delay line(s) and any filters.
  explicit QL_Modulation_Vibrato_Effect_Mono(double sample_period);
  void process_sample(double* sample) noexcept override;
  void process_block(double* buffer, std::uint32_t count) noexcept override;
};

class QL_Modulation_Vibrato_Effect_Stereo final
    : public ql_detail::Swept_Delay_Effect<
          QL_Modulation_Pass_Effect_Stereo, 1, true,
          ql_detail::One_Delay_Line<QL_Fractional_Delay_Line_Linear_Interpolation_Stereo>> {
 public:
  /// `sample_period` in seconds; allocates the LFOs, the delay line(s) and any filters.
  explicit QL_Modulation_Vibrato_Effect_Stereo(double sample_period);
  void process_sample(double* left, double* right) noexcept override;
  void process_block(double* left, double* right, std::uint32_t count) noexcept override;
};
