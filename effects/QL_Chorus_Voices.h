// The voice arithmetic shared by the chorus classes, written once so that the plain, analog
// and pan forms evaluate it in the same order.
#pragma once

#include <array>

namespace ql_detail {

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
