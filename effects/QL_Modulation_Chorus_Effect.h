// Chorus: four copies of the input read from one delay line, each at a delay its own LFO
// sweeps from `delay` to `delay + depth`; the four LFOs run a quarter period apart. Each voice
// has the gain (m - 1) * amplitude + 1 and the sum is halved, so a steady input can reach
// twice its level. Feedback is not used.
#pragma once

#include "dsp/QL_BiQuad.h"
#include "dsp/QL_Fractional_Delay_Line_Linear_Interpolation.h"
#include "effects/QL_Chorus_Voices.h"

class QL_Modulation_Chorus_Effect_Mono final
    : public ql_detail::Chorus_Loop<ql_detail::Swept_Delay_Effect<
          QL_Modulation_Pass_Effect_Mono, 4, false,
          ql_detail::One_Delay_Line<QL_Fractional_Delay_Line_Linear_Interpolation_Mono>>> {
 public:
  /// `sample_period` in seconds; allocates the LFOs, the delay line(s) and any filters.
  explicit QL_Modulation_Chorus_Effect_Mono(double sample_period);
  void process_sample(double* sample) noexcept override;
  void process_block(double* buffer, std::uint32_t count) noexcept override;
};

class QL_Modulation_Chorus_Effect_Stereo final
    : public ql_detail::Chorus_Loop<ql_detail::Swept_Delay_Effect<
          QL_Modulation_Pass_Effect_Stereo, 4, false,
          ql_detail::One_Delay_Line<QL_Fractional_Delay_Line_Linear_Interpolation_Stereo>>> {
 public:
  /// `sample_period` in seconds; allocates the LFOs, the delay line(s) and any filters.
  explicit QL_Modulation_Chorus_Effect_Stereo(double sample_period);
  void process_sample(double* left, double* right) noexcept override;
  void process_block(double* left, double* right, std::uint32_t count) noexcept override;
};
