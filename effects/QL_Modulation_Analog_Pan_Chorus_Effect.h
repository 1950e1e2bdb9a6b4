// Analog pan chorus (stereo only): the pan chorus with both channels passed through two
// low-pass sections (2500 Hz then 2200 Hz, Q 0.95) before the delay lines. In a mono stream
// the unit runs the mono analog chorus.
#pragma once

#include "dsp/QL_BiQuad.h"
#include "dsp/QL_Fractional_Delay_Line_Linear_Interpolation.h"
#include "effects/QL_Chorus_Voices.h"

class QL_Modulation_Analog_Pan_Chorus_Effect_Stereo final
    : public ql_detail::Chorus_Loop<ql_detail::Swept_Delay_Effect<
          QL_Modulation_Pass_Effect_Stereo, 4, false, ql_detail::Delay_Line_Pair,
          ql_detail::Analog_Filter_Pair<QL_LowPass_BiQuad_Stereo>>> {
 public:
  /// `sample_period` in seconds; allocates the LFOs, the delay line(s) and any filters.
  explicit QL_Modulation_Analog_Pan_Chorus_Effect_Stereo(double sample_period);
  void process_sample(double* left, double* right) noexcept override;
  void process_block(double* left, double* right, std::uint32_t count) noexcept override;
};
