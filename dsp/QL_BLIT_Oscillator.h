// Band-limited impulse train after Stilson and Smith, "Alias-Free Digital Synthesis of Classic
// Analog Waveforms" (ICMC 1996): with theta = pi f T n and the odd kernel factor M,
//
//   out[n] = f T sin(M theta) / sin(theta)
//
// one impulse per period of P = 1 / (f T) samples, mean f T. M = 2 floor(P / 2) + 1 keeps
// every harmonic below half the sample rate; set_harmonics(h) fixes M = 2h + 1 instead.
//
// sin(theta) is rounded to single precision before the singular test and the division;
// where it lies within +-2.220446049250313e-16 (theta at 0 or pi) the sample is 1. The
// kernel's limit there is M f T, which is 1 when P is an odd whole number; where rounding
// leaves the angle just short of pi, the quotient of the two small sines is formed and is
// close to that limit, not equal to it.
//
// Out-of-range settings: the kernel factor lives in an unsigned 32-bit field, so the
// automatic M is limited to 1 ... 4294967295 (a period that is infinite, at frequency 0,
// gives the largest; a negative or NaN one gives 1) and 2h + 1 saturates at 4294967295 for
// h >= 2^31. Frequency 0 therefore holds the angle and gives 1 after a restart, 0 elsewhere.
//
// The kernel helpers below are shared by the BLIT square and sawtooth oscillators.
//
// One thread owns an oscillator; next_sample and the setters never allocate, lock or throw.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>

#include "dsp/QL_Oscillator.h"

namespace ql_detail {

/// Where the single-precision sin(theta) lies within +-this, the kernel quotient is not formed.
inline constexpr double kBlit_Singular_Limit = 2.220446049250313e-16;

/// sin(angle) rounded to single precision, returned as the double of the same value.
inline double blit_single_precision_sine(double angle) noexcept {
  return static_cast<double>(static_cast<float>(std::sin(angle)));
}

/// True where the kernel quotient may be formed: s outside +-kBlit_Singular_Limit.
inline bool blit_is_regular(double s) noexcept {
  return s > kBlit_Singular_Limit || s < -kBlit_Singular_Limit;
}

/// Odd kernel factor: 2h + 1 for a fixed harmonic count h (saturating at 4294967295), else
/// 2 floor(period_samples * 0.5) + 1 limited to 1 ... 4294967295 (NaN gives 1).
inline std::uint32_t blit_odd_kernel_factor(std::uint32_t harmonics,
                                            double period_samples) noexcept {
  if (harmonics != 0) return harmonics > 2147483647u ? 4294967295u : 2u * harmonics + 1u;
  const double m = 2.0 * std::floor(period_samples * 0.5) + 1.0;
  if (!(m >= 1.0)) return 1u;
  if (m >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(m);
}

/// Even kernel factor: 2h for a fixed harmonic count h (saturating at 4294967294), else
/// 2 floor(double_period * 0.5) limited to 2 ... 4294967294 (NaN gives 2). The floor of 2
/// keeps M sin(theta) away from 0 above the sample rate, where the formula would give M = 0.
inline std::uint32_t blit_even_kernel_factor(std::uint32_t harmonics,
                                             double double_period) noexcept {
  if (harmonics != 0) return harmonics > 2147483647u ? 4294967294u : 2u * harmonics;
  const double m = 2.0 * std::floor(double_period * 0.5);
  if (!(m >= 2.0)) return 2u;
  if (m >= 4294967294.0) return 4294967294u;
  return static_cast<std::uint32_t>(m);
}

}  // namespace ql_detail

class QL_BLIT_Oscillator final : public QL_Oscillator {
 public:
  /// `sample_period` in seconds, `frequency` in Hz, `phase` in cycles (stored; the angle
  /// always starts at 0). Starts with the automatic kernel factor.
  QL_BLIT_Oscillator(double period, double hz, double start_phase) noexcept;
  ~QL_BLIT_Oscillator() override = default;

  /// One sample of the impulse train, then the angle advances by pi f T (wrapped at pi).
  double next_sample() noexcept override {
    const double s = ql_detail::blit_single_precision_sine(angle);
    const double out =
        ql_detail::blit_is_regular(s)
            ? std::sin(static_cast<double>(kernel_factor) * angle) * (frequency * sample_period) / s
            : 1.0;
    angle += angle_increment;
    if (angle >= std::numbers::pi) angle -= std::numbers::pi;
    return out;
  }
  /// Retunes (period, increment, kernel factor); the angle keeps running.
  void frequency_changed() noexcept override { retune(); }
  /// Restarts the angle at 0, then retunes.
  void sample_period_changed() noexcept override {
    angle = 0.0;
    retune();
  }
  /// Restarts the angle at 0.
  void reset() noexcept override { angle = 0.0; }

  /// Fixes the kernel factor at 2h + 1; 0 returns to the automatic 2 floor(P / 2) + 1.
  /// The same h again changes nothing.
  void set_harmonics(std::uint32_t h) noexcept;
  /// Recomputes the kernel factor from the stored harmonic setting; nothing else changes.
  void update_kernel() noexcept;

  std::uint32_t get_harmonics() const noexcept { return harmonics; }
  std::uint32_t get_kernel_factor() const noexcept { return kernel_factor; }
  double get_angle_increment() const noexcept { return angle_increment; }
  double get_period_samples() const noexcept { return period_samples; }
  double get_angle() const noexcept { return angle; }

 private:
  void retune() noexcept;

  std::uint32_t harmonics = 0;
  std::uint32_t kernel_factor = 1;
  double angle_increment = 0.0;
  double period_samples = 0.0;
  double angle = 0.0;
};
