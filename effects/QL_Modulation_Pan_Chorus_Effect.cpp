/*
 * Sets up the pan chorus and sends single frames and whole blocks through one shared loop.
 */
#include "effects/QL_Modulation_Pan_Chorus_Effect.h"

namespace {
constexpr double kInitialDelay = 0.025;      // seconds
constexpr double kInitialDepth = 0.005;      // seconds
constexpr double kStereoLineCapacity = 0.5;  // seconds
}  // namespace

// The last argument gives the starting phases as fractions of a period, in oscillator order, so
// their order decides which voice each one sweeps.
QL_Modulation_Pan_Chorus_Effect_Stereo::QL_Modulation_Pan_Chorus_Effect_Stereo(double period)
    : Chorus_Loop(period, kInitialDelay, kInitialDepth, kStereoLineCapacity,
                  {0.0, 0.5, 0.25, 0.75}) {}

void QL_Modulation_Pan_Chorus_Effect_Stereo::process_sample(double* left, double* right) noexcept {
  process_block(left, right, 1);
}

void QL_Modulation_Pan_Chorus_Effect_Stereo::process_block(double* left, double* right,
                                                           std::uint32_t count) noexcept {
  run_pan_chorus_loop(left, right, count);
}
