// A rising ramp (QL_Ramp_LFO, 0 to 1) plus half a recursive sine (QL_Sinusoidal_Oscillator)
// at the same frequency and phase: r + 0.5 s, from -0.5 to 1.5. The sine's sample is taken
// before the ramp's.
//
// One thread owns an oscillator; next_sample and the setters never allocate, lock or throw.
#pragma once

#include <memory>

#include "dsp/QL_Oscillator.h"
#include "dsp/QL_Ramp_LFO.h"
#include "dsp/QL_Sinusoidal_Oscillator.h"

class QL_Sin_Ramp_LFO final : public QL_Oscillator {
 public:
  /// `sample_period` in seconds, `frequency` in Hz, `phase` in cycles. Allocates the ramp and
  /// the sine and lets std::bad_alloc propagate.
  QL_Sin_Ramp_LFO(double period, double hz, double start_phase);
  ~QL_Sin_Ramp_LFO() override;

  /// The sine's sample s, then the ramp's r; r + 0.5 s.
  double next_sample() noexcept override {
    const double s = sine->next_sample();
    const double r = ramp->next_sample();
    return r + 0.5 * s;
  }
  /// Retune ramp and sine; each restarts only where a value changed.
  void frequency_changed() noexcept override { retune(); }
  void sample_period_changed() noexcept override { retune(); }
  /// set_sample_period on the ramp, then on the sine: both restart.
  void reset() noexcept override;

  const QL_Ramp_LFO& get_ramp() const noexcept { return *ramp; }
  const QL_Sinusoidal_Oscillator& get_sine() const noexcept { return *sine; }

 private:
  void retune() noexcept;

  std::unique_ptr<QL_Ramp_LFO> ramp;
  std::unique_ptr<QL_Sinusoidal_Oscillator> sine;
};
