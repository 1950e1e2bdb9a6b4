// The voice arithmetic shared by the chorus classes, written once so that the plain, analog
// and pan forms evaluate it in the same order.
#pragma once

#include <array>
#include <memory>

#include "dsp/QL_FM_Live_Oscillator.h"

namespace ql_detail {

/// Advances the four LFOs once, in order 0 to 3.
inline std::array<double, 4> next_lfo_values(
    const std::array<std::unique_ptr<QL_FM_Live_Oscillator>, 4>& oscillators) noexcept {
  std::array<double, 4> m;
  for (std::size_t i = 0; i < 4; ++i) m[i] = oscillators[i]->next_sample_zero_one();
  return m;
}

/// Gain of a voice whose LFO value is m: (m - 1) * amplitude + 1.
inline double rising_gain(double m, double amplitude) noexcept {
  return (m - 1.0) * amplitude + 1.0;
}

/// Gain of a voice that falls as m rises: 1 - amplitude * m.
inline double falling_gain(double m, double amplitude) noexcept { return 1.0 - amplitude * m; }

/// Four voices summed in order and halved.
inline double chorus_mix(const std::array<double, 4>& m, const std::array<double, 4>& y,
                         double amplitude) noexcept {
  return (((rising_gain(m[0], amplitude) * y[0] + rising_gain(m[1], amplitude) * y[1]) +
           rising_gain(m[2], amplitude) * y[2]) +
          rising_gain(m[3], amplitude) * y[3]) *
         0.5;
}

}  // namespace ql_detail
