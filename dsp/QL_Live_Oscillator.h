// A plain running-phase sine LFO: the FM live oscillator without its modulator.
#pragma once

#include "dsp/QL_Cached_Sine.h"

class QL_Live_Oscillator {
 public:
  /// `sample_period` in seconds, `frequency` in Hz, `phase_offset` in cycles.
  QL_Live_Oscillator(double sample_period, double frequency, double phase_offset) noexcept;
  virtual ~QL_Live_Oscillator() = default;

  /// Frequency in Hz; the phase keeps running.
  void set_frequency(double hz) noexcept;
  /// Stores the period and restarts the phase at 0; the increment is kept.
  void reset(double period) noexcept;

  /// Advances one sample; sin(offset + phase) in [-1, 1].
  double next_sample() noexcept { return step(); }
  /// Advances one sample; (v + 1) * 0.5 in [0, 1].
  double next_sample_zero_one() noexcept { return (step() + 1.0) * 0.5; }

 private:
  double step() noexcept {
    const double v = sine(offset_radians + phase);
    phase += increment;
    if (phase > two_pi) phase -= two_pi;
    return v;
  }

  double sample_period;
  double frequency;
  double phase = 0.0;
  double increment;
  double two_pi;
  double offset_radians;
  ql_detail::Cached_Sine sine;
};
