/*
 * Sets up a one-oscillator flanger in mono and stereo form and passes the audio to the feedback
 * loop inherited from the base. Single samples go through the block method with a count of one, so
 * feedback and filter state advance the same way whichever entry point the host uses.
 */
#include "effects/QL_Modulation_Analog_Flanger_Effect.h"

namespace {
constexpr double kInitialDelay = 0.025;      // seconds
constexpr double kInitialDepth = 0.005;      // seconds
constexpr double kMonoLineCapacity = 0.1;    // seconds; the longest read is 70 ms
constexpr double kStereoLineCapacity = 0.5;  // seconds
constexpr double kAnalogResonance = 0.75;
}  // namespace

// The initial 5 ms depth is far above the two-period minimum of the mono form, about 0.045 ms at
// 44.1 kHz, so that minimum leaves the starting value unchanged.
QL_Modulation_Analog_Flanger_Effect_Mono::QL_Modulation_Analog_Flanger_Effect_Mono(double period)
    : Flanger_Loop(period, kInitialDelay, kInitialDepth, kMonoLineCapacity, {0.0},
                   kAnalogResonance) {}

void QL_Modulation_Analog_Flanger_Effect_Mono::process_sample(double* sample) noexcept {
  process_block(sample, 1);
}

void QL_Modulation_Analog_Flanger_Effect_Mono::process_block(double* buffer,
                                                             std::uint32_t count) noexcept {
  run_flanger_loop(buffer, count);
}

QL_Modulation_Analog_Flanger_Effect_Stereo::QL_Modulation_Analog_Flanger_Effect_Stereo(
    double period)
    : Flanger_Loop(period, kInitialDelay, kInitialDepth, kStereoLineCapacity, {0.0},
                   kAnalogResonance) {}

void QL_Modulation_Analog_Flanger_Effect_Stereo::process_sample(double* left,
                                                                double* right) noexcept {
  process_block(left, right, 1);
}

void QL_Modulation_Analog_Flanger_Effect_Stereo::process_block(double* left, double* right,
                                                               std::uint32_t count) noexcept {
  run_flanger_loop(left, right, count);
}
