// Flanger: the input read back at a short delay that the LFO sweeps from `delay` to
// `delay + depth`, with the wet output fed back into the line scaled by the feedback:
// u = x + feedback * last_output. The amplitude gain (m - 1) * amplitude + 1 sits inside the
// loop. One pass through the loop takes rate * D samples. The mono flanger raises the depth
// to at least two sample periods; the stereo flanger keeps it as given.
#pragma once

#include "dsp/QL_BiQuad.h"
#include "dsp/QL_Fractional_Delay_Line_Linear_Interpolation.h"
#include "effects/QL_LFO_Effect.h"

class QL_Modulation_Flanger_Effect_Mono final
    : public ql_detail::Flanger_Loop<
          ql_detail::Swept_Delay_Effect<
              QL_Modulation_Pass_Effect_Mono, 1, true,
              ql_detail::One_Delay_Line<QL_Fractional_Delay_Line_Linear_Interpolation_Mono>>,
          ql_detail::Unbounded_Memory> {
 public:
  /// `sample_period` in seconds; allocates the LFOs, the delay line(s) and any filters.
  explicit QL_Modulation_Flanger_Effect_Mono(double sample_period);
  void process_sample(double* sample) noexcept override;
  void process_block(double* buffer, std::uint32_t count) noexcept override;
};

class QL_Modulation_Flanger_Effect_Stereo final
    : public ql_detail::Flanger_Loop<
          ql_detail::Swept_Delay_Effect<
              QL_Modulation_Pass_Effect_Stereo, 1, false,
              ql_detail::One_Delay_Line<QL_Fractional_Delay_Line_Linear_Interpolation_Stereo>>,
          ql_detail::Unbounded_Memory> {
 public:
  /// `sample_period` in seconds; allocates the LFOs, the delay line(s) and any filters.
  explicit QL_Modulation_Flanger_Effect_Stereo(double sample_period);
  void process_sample(double* left, double* right) noexcept override;
  void process_block(double* left, double* right, std::uint32_t count) noexcept override;
};
