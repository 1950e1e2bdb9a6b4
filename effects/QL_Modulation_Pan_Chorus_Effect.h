// Pan chorus (stereo only): one delay line per channel and two voices on each. Oscillators 0
// and 1 (half a period apart) sweep the left voices, 2 and 3 (a quarter period ahead) the right
// ones; the gains come from oscillators 0 and 1 on both sides, mirrored, so the left pair
// fades out as the right pair fades in. In a mono stream the unit runs the mono chorus.
#pragma once

#include "dsp/QL_BiQuad.h"
#include "dsp/QL_Fractional_Delay_Line_Linear_Interpolation.h"
#include "effects/QL_Chorus_Voices.h"

class QL_Modulation_Pan_Chorus_Effect_Stereo final
    : public ql_detail::Chorus_Loop<ql_detail::Swept_Delay_Effect<
          QL_Modulation_Pass_Effect_Stereo, 4, false, ql_detail::Delay_Line_Pair>> {
 public:
  /// `sample_period` in seconds; allocates the LFOs, the delay line(s) and any filters.
  explicit QL_Modulation_Pan_Chorus_Effect_Stereo(double sample_period);
  void process_sample(double* left, double* right) noexcept override;
  void process_block(double* left, double* right, std::uint32_t count) noexcept override;
};
