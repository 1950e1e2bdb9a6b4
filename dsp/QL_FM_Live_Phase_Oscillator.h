// The frequency-modulated sine computed from a running time in seconds rather than from
// running phases, smoothed by a 20 Hz low-pass biquad.
#pragma once

#include <memory>

#include "dsp/QL_BiQuad.h"
#include "dsp/QL_Cached_Sine.h"

class QL_FM_Live_Phase_Oscillator {
 public:
  /// `sample_period` in seconds, `frequency` in Hz, `phase_offset` in cycles; the running
  /// time starts at the same number, read as seconds. Allocates the smoothing filter and
  /// lets std::bad_alloc propagate.
  QL_FM_Live_Phase_Oscillator(double sample_period, double frequency, double phase_offset);
  virtual ~QL_FM_Live_Phase_Oscillator();

  void set_frequency(double hz) noexcept;
  void set_modulation_factor(double factor) noexcept;
  void set_modulation_index(double index) noexcept { modulation_index = index; }
  /// Stores the period, recomputes the derived values, restarts the time at the phase offset
  /// and clears the smoothing filter.
  void reset(double period) noexcept;

  /// Advances one sample; the smoothed bipolar value.
  double next_sample() noexcept { return step(); }
  /// Advances one sample; (smoothed + 1) * 0.5.
  double next_sample_zero_one() noexcept { return (step() + 1.0) * 0.5; }

 private:
  double step() noexcept {
    const double t = modulator_time;
    const double carrier = carrier_angular_frequency * t + offset_radians;
    const double modulator_argument = modulator_angular_frequency * t + modulator_offset;
    const double raw =
        ql_detail::modulation_is_silent(modulation_index, carrier, modulator_argument)
            ? carrier_sine(carrier)
            : carrier_sine(carrier + modulation_index * modulator_sine(modulator_argument));
    double next_time = t + sample_period;
    if (next_time >= 1.0) next_time -= 1.0;
    modulator_time = next_time;
    double smoothed = raw;
    smoothing_filter->process_sample(&smoothed, smoothed);
    return smoothed;
  }

  std::unique_ptr<QL_LowPass_BiQuad_Mono> smoothing_filter;
  double sample_period;
  double frequency;
  double carrier_angular_frequency;
  double modulator_angular_frequency = 0.0;
  double modulator_time;
  double phase_offset;
  double modulator_offset = 0.0;
  double offset_radians;
  double modulation_factor = 0.0;
  double modulation_index = 0.0;
  ql_detail::Cached_Sine carrier_sine;
  ql_detail::Cached_Sine modulator_sine;
};
