// Analog chorus: the chorus with the input passed through two low-pass sections (2500 Hz then
// 2200 Hz, Q 0.95) before it enters the delay line.
#pragma once

#include "dsp/QL_BiQuad.h"
#include "dsp/QL_Fractional_Delay_Line_Linear_Interpolation.h"
#include "effects/QL_Chorus_Voices.h"

class QL_Modulation_Analog_Chorus_Effect_Mono final
    : public ql_detail::Chorus_Loop<ql_detail::Swept_Delay_Effect<
          QL_Modulation_Pass_Effect_Mono, 4, false,
          ql_detail::One_Delay_Line<QL_Fractional_Delay_Line_Linear_Interpolation_Mono>,
          ql_detail::Analog_Filter_Pair<QL_LowPass_BiQuad_Mono>>> {
 public:
  /// `sample_period` in seconds; allocates the LFOs, the delay line(s) and any filters.
  explicit QL_Modulation_Analog_Chorus_Effect_Mono(double sample_period);
  void process_sample(double* sample) noexcept override;
  void process_block(double* buffer, std::uint32_t count) noexcept override;
};

class QL_Modulation_Analog_Chorus_Effect_Stereo final
    : public ql_detail::Chorus_Loop<ql_detail::Swept_Delay_Effect<
          QL_Modulation_Pass_Effect_Stereo, 4, false,
          ql_detail::One_Delay_Line<QL_Fractional_Delay_Line_Linear_Interpolation_Stereo>,
          ql_detail::Analog_Filter_Pair<QL_LowPass_BiQuad_Stereo>>> {
 public:
  /// `sample_period` in seconds; allocates the LFOs, the delay line(s) and any filters.
  explicit QL_Modulation_Analog_Chorus_Effect_Stereo(double sample_period);
  void process_sample(double* left, double* right) noexcept override;
  void process_block(double* left, double* right, std::uint32_t count) noexcept override;
};
