// Analog pan flanger (stereo only): the pan flanger with both loop inputs passed through two
// low-pass sections (2500 Hz then 2200 Hz, Q 0.75) before the delay lines; the fed-back
// memory is bounded as in the analog flanger. In a mono stream the unit runs the mono analog
// flanger.
#pragma once

#include "dsp/QL_BiQuad.h"
#include "dsp/QL_Fractional_Delay_Line_Linear_Interpolation.h"
#include "effects/QL_LFO_Effect.h"

class QL_Modulation_Analog_Pan_Flanger_Effect_Stereo final
    : public ql_detail::Flanger_Loop<
          ql_detail::Bounded_Analog_Loop<ql_detail::Swept_Delay_Effect<
              QL_Modulation_Pass_Effect_Stereo, 2, true, ql_detail::Delay_Line_Pair,
              ql_detail::Analog_Filter_Pair<QL_LowPass_BiQuad_Stereo>>>,
          ql_detail::Bounded_Memory> {
 public:
  /// `sample_period` in seconds; allocates the LFOs, the delay line(s) and any filters.
  explicit QL_Modulation_Analog_Pan_Flanger_Effect_Stereo(double sample_period);
  void process_sample(double* left, double* right) noexcept override;
  void process_block(double* left, double* right, std::uint32_t count) noexcept override;
};
