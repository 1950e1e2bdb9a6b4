/*
 * Turns period, frequency, modulation factor and phase offset into the angular frequencies and
 * radian offsets from which the per-sample step forms both sine arguments at the running time.
 */
#include "dsp/QL_FM_Live_Phase_Oscillator.h"

#include <numbers>

namespace {
constexpr double kTwoPi = 2.0 * std::numbers::pi;
}

QL_FM_Live_Phase_Oscillator::QL_FM_Live_Phase_Oscillator(double period, double hz,
                                                         double offset_cycles)
    : sample_period(period),
      frequency(hz),
      carrier_angular_frequency(kTwoPi * hz),
      modulator_time(offset_cycles),
      phase_offset(offset_cycles),
      offset_radians(kTwoPi * offset_cycles) {
  smoothing_filter = std::make_unique<QL_LowPass_BiQuad_Mono>(period);
  smoothing_filter->set_resonance(0.95);
  smoothing_filter->set_frequency(20.0);
}

QL_FM_Live_Phase_Oscillator::~QL_FM_Live_Phase_Oscillator() = default;

// The running time is kept, so the carrier argument jumps with the rate: at t = 0.5 s, going from
// 2 to 3 Hz adds pi at once. The modulator offset depends only on factor and phase offset, so it
// stays valid.
void QL_FM_Live_Phase_Oscillator::set_frequency(double hz) noexcept {
  frequency = hz;
  carrier_angular_frequency = kTwoPi * hz;
  modulator_angular_frequency = carrier_angular_frequency * modulation_factor;
}

void QL_FM_Live_Phase_Oscillator::set_modulation_factor(double factor) noexcept {
  modulation_factor = factor;
  modulator_angular_frequency = carrier_angular_frequency * factor;
  modulator_offset = factor * offset_radians;
}

void QL_FM_Live_Phase_Oscillator::reset(double period) noexcept {
  sample_period = period;
  carrier_angular_frequency = kTwoPi * frequency;
  modulator_angular_frequency = carrier_angular_frequency * modulation_factor;
  // Must come before the modulator offset, which is derived from it.
  offset_radians = kTwoPi * phase_offset;
  modulator_offset = modulation_factor * offset_radians;
  modulator_time = phase_offset;
  smoothing_filter->set_sample_period(period);
}
