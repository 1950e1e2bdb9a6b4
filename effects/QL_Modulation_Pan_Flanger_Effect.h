// Pan flanger (stereo only): one delay line and one LFO per channel, the right LFO a quarter
// period ahead, with gains that pan on the left LFO: left 1 - amplitude * m0, right
// (m0 - 1) * amplitude + 1. In a mono stream the unit runs the mono flanger.
#pragma once

#include "dsp/QL_BiQuad.h"
#include "dsp/QL_Fractional_Delay_Line_Linear_Interpolation.h"
#include "effects/QL_LFO_Effect.h"

class QL_Modulation_Pan_Flanger_Effect_Stereo final
    : public ql_detail::Flanger_Loop<
          ql_detail::Swept_Delay_Effect<QL_Modulation_Pass_Effect_Stereo, 2, true,
                                        ql_detail::Delay_Line_Pair>,
          ql_detail::Unbounded_Memory> {
 public:
  /// `sample_period` in seconds; allocates the LFOs, the delay line(s) and any filters.
  explicit QL_Modulation_Pan_Flanger_Effect_Stereo(double sample_period);
  void process_sample(double* left, double* right) noexcept override;
  void process_block(double* left, double* right, std::uint32_t count) noexcept override;
};
