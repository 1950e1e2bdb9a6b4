// The voice arithmetic shared by the chorus classes, written once so that the plain, analog
// and pan forms evaluate it in the same order.
#pragma once

#include <array>
#include <cstddef>

#include "dsp/QL_Fractional_Delay_Line_Linear_Interpolation.h"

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

/// The four voices of one frame from a line just written (a mono line or its cursor): `x`
/// becomes the mix.
template <class Mono_Line>
inline void chorus_frame(const Mono_Line& line, const std::array<double, 4>& m, double depth,
                         double delay, double amplitude, double& x) noexcept {
  std::array<double, 4> y;
#pragma GCC unroll 4
  for (std::size_t v = 0; v < 4; ++v) line.read(depth * m[v] + delay, &y[v]);
  x = chorus_mix(m, y, amplitude);
}

/// The same from a stereo line or its cursor, both channels at each voice's delay.
template <class Stereo_Line>
inline void chorus_frame(const Stereo_Line& line, const std::array<double, 4>& m, double depth,
                         double delay, double amplitude, double& left, double& right) noexcept {
  // Left and right side by side, each lane summing as chorus_mix does.
  using Pair = double __attribute__((vector_size(2 * sizeof(double))));
  Pair sum{0.0, 0.0};
#pragma GCC unroll 4
  for (std::size_t v = 0; v < 4; ++v) {
    double yl;
    double yr;
    line.read(depth * m[v] + delay, &yl, &yr);
    const double g = rising_gain(m[v], amplitude);
    const Pair term = Pair{g, g} * Pair{yl, yr};
    sum = v == 0 ? term : sum + term;
  }
  const Pair mix = sum * Pair{0.5, 0.5};
  left = mix[0];
  right = mix[1];
}

/// The panning chorus: voices 0 and 1 from the left line fall as their LFOs rise, voices 2
/// and 3 from the right line rise with the LFOs of voices 0 and 1; each pair is halved.
template <class Mono_Line>
inline void pan_chorus_frame(const Mono_Line& left_line, const Mono_Line& right_line,
                             const std::array<double, 4>& m, double depth, double delay,
                             double amplitude, double& left, double& right) noexcept {
  double ya;
  double yb;
  double yc;
  double yd;
  left_line.read(depth * m[0] + delay, &ya);
  left_line.read(depth * m[1] + delay, &yb);
  right_line.read(depth * m[2] + delay, &yc);
  right_line.read(delay + depth * m[3], &yd);
  left = (falling_gain(m[0], amplitude) * ya + falling_gain(m[1], amplitude) * yb) * 0.5;
  right = (rising_gain(m[0], amplitude) * yc + rising_gain(m[1], amplitude) * yd) * 0.5;
}

}  // namespace ql_detail
