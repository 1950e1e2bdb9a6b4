// Analog flanger: the flanger with the delay-line input (input plus feedback) passed through
// two low-pass sections, 2500 Hz then 2200 Hz, Q 0.75. Together they peak about 1.2 % above
// unity near 780 Hz, so with feedback near +-0.999 the loop can grow; the fed-back memory is
// bounded (ql_detail::kFeedbackMemoryLimit) so it saturates instead of overflowing. The mono
// form raises the depth to at least two sample periods; the stereo form keeps it as given.
#pragma once

#include "dsp/QL_BiQuad.h"
#include "dsp/QL_Fractional_Delay_Line_Linear_Interpolation.h"
#include "effects/QL_LFO_Effect.h"

class QL_Modulation_Analog_Flanger_Effect_Mono final
    : public ql_detail::Flanger_Loop<
          ql_detail::Bounded_Analog_Loop<ql_detail::Swept_Delay_Effect<
              QL_Modulation_Pass_Effect_Mono, 1, true,
              ql_detail::One_Delay_Line<QL_Fractional_Delay_Line_Linear_Interpolation_Mono>,
              ql_detail::Analog_Filter_Pair<QL_LowPass_BiQuad_Mono>>>,
          ql_detail::Bounded_Memory> {
 public:
  /// `sample_period` in seconds; allocates the LFOs, the delay line(s) and any filters.
  explicit QL_Modulation_Analog_Flanger_Effect_Mono(double sample_period);
  void process_sample(double* sample) noexcept override;
  void process_block(double* buffer, std::uint32_t count) noexcept override;
};

class QL_Modulation_Analog_Flanger_Effect_Stereo final
    : public ql_detail::Flanger_Loop<
          ql_detail::Bounded_Analog_Loop<ql_detail::Swept_Delay_Effect<
              QL_Modulation_Pass_Effect_Stereo, 1, false,
              ql_detail::One_Delay_Line<QL_Fractional_Delay_Line_Linear_Interpolation_Stereo>,
              ql_detail::Analog_Filter_Pair<QL_LowPass_BiQuad_Stereo>>>,
          ql_detail::Bounded_Memory> {
 public:
  /// `sample_period` in seconds; allocates the LFOs, the delay line(s) and any filters.
  explicit QL_Modulation_Analog_Flanger_Effect_Stereo(double sample_period);
  void process_sample(double* left, double* right) noexcept override;
  void process_block(double* left, double* right, std::uint32_t count) noexcept override;
};
