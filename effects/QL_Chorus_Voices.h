// The voice arithmetic shared by the chorus classes, written once so that the plain, analog
// and pan forms evaluate it in the same order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "dsp/QL_Fractional_Delay_Line_Linear_Interpolation.h"
#include "effects/QL_LFO_Effect.h"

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

/// The chorus classes' block loops on a Swept_Delay_Effect: each frame goes through the
/// filters (none in the plain classes) into the line(s), and the voices are read back as
/// chorus_frame or pan_chorus_frame reads them. The settings, the filters' and the lines'
/// state are held in locals for each run of frames. (The loops are forced inline so that
/// they compile as they would written out in each class.)
template <class Base>
class Chorus_Loop : public Base {
 protected:
  using Base::Base;
  using Run_Values = typename Base::Run_Values;

  [[gnu::always_inline]] void run_chorus_loop(double* buffer, std::uint32_t count) noexcept {
    const auto run = [&](std::uint32_t start, std::uint32_t n, const Run_Values& lfo)
        __attribute__((always_inline)) {
      typename Base::Line_Set::Line_Type::Cursor line(*this->lines.delay_line);
      const double d = this->depth;
      const double base = this->delay;
      const double a = this->amplitude;
      typename Base::Filter_Set::Stepper sections(this->filters);
      double* const x = buffer + start;
      for (std::uint32_t i = 0; i < n; ++i) {
        sections.process(x + i);
        line.write(x[i]);
        chorus_frame(line, Base::values_at(lfo, i), d, base, a, x[i]);
      }
      line.finish();
      sections.finish();
    };
    this->for_each_run(count, run);
  }
  [[gnu::always_inline]] void run_chorus_loop(double* left, double* right,
                                              std::uint32_t count) noexcept {
    const auto run = [&](std::uint32_t start, std::uint32_t n, const Run_Values& lfo)
        __attribute__((always_inline)) {
      typename Base::Line_Set::Line_Type::Cursor line(*this->lines.delay_line);
      const double d = this->depth;
      const double base = this->delay;
      const double a = this->amplitude;
      double* const l = left + start;
      double* const r = right + start;
      typename Base::Filter_Set::Stepper sections(this->filters);
      for (std::uint32_t i = 0; i < n; ++i) {
        sections.process(l + i, r + i);
        line.write(l[i], r[i]);
        chorus_frame(line, Base::values_at(lfo, i), d, base, a, l[i], r[i]);
      }
      line.finish();
      sections.finish();
    };
    this->for_each_run(count, run);
  }
  /// The panning chorus on a line per channel.
  [[gnu::always_inline]] void run_pan_chorus_loop(double* left, double* right,
                                                  std::uint32_t count) noexcept {
    using Cursor = QL_Fractional_Delay_Line_Linear_Interpolation_Mono::Cursor;
    const auto run = [&](std::uint32_t start, std::uint32_t n, const Run_Values& lfo)
        __attribute__((always_inline)) {
      Cursor left_line(*this->lines.delay_line_left);
      Cursor right_line(*this->lines.delay_line_right);
      const double d = this->depth;
      const double base = this->delay;
      const double a = this->amplitude;
      double* const l = left + start;
      double* const r = right + start;
      typename Base::Filter_Set::Stepper sections(this->filters);
      for (std::uint32_t i = 0; i < n; ++i) {
        sections.process(l + i, r + i);
        left_line.write(l[i]);
        right_line.write(r[i]);
        pan_chorus_frame(left_line, right_line, Base::values_at(lfo, i), d, base, a, l[i], r[i]);
      }
      left_line.finish();
      right_line.finish();
      sections.finish();
    };
    this->for_each_run(count, run);
  }
};

}  // namespace ql_detail
