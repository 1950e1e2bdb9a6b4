// Square wave from a bipolar band-limited impulse train (Stilson and Smith, "Alias-Free
// Digital Synthesis of Classic Analog Waveforms", ICMC 1996) summed by a plain integrator.
// With theta advancing by 2 pi f T and an even kernel factor M the train is
//
//   y[n] = sin(M theta) / (M sin(theta))
//
// +1 impulses at theta = 0 and -1 impulses at theta = pi; the output is the running sum minus
// dc_offset = 1 - M f T; the running sum has mean 1/2, so the output's mean is M f T - 1/2
// (while no harmonic aliases onto 0 Hz). M = 2 floor(1 / (f T)) by default; set_harmonics(h)
// fixes M = 2h. (The default carries odd harmonics up to about twice the sample rate, which
// alias, and at an odd whole period P one lands on 0 Hz and the sum drifts;
// h = floor(P / 4) gives a band-limited square with M f T close to 1/2 and a mean close to
// 0.)
//
// sin(theta) is rounded to single precision and the product M sin(theta) is formed in single
// precision. Where sin(theta) lies within +-2.220446049250313e-16 the train is +1 near
// theta = 0 (within 0.1 rad of 0 or 2 pi) and -1 elsewhere.
//
// Out-of-range settings: M is limited to the even values 2 ... 4294967294. Above the sample
// rate the automatic formula would give M = 0 and a 0 / 0 sample; it gives 2 instead. A fixed
// h >= 2^31 saturates at 4294967294. At frequency 0 the angle stands still, so after a
// restart the train stays on its +1 impulse and the sum grows by 1 per sample, as the
// formulas give; it never becomes infinite in any run of practical length.
//
// One thread owns an oscillator; next_sample and the setters never allocate, lock or throw.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>

#include "dsp/QL_BLIT_Oscillator.h"
#include "dsp/QL_Oscillator.h"

class QL_BLIT_Square_Oscillator final : public QL_Oscillator {
 public:
  /// `sample_period` in seconds, `frequency` in Hz, `phase` in cycles (stored; the angle
  /// always starts at 0). Starts with the automatic kernel factor and an empty integrator.
  QL_BLIT_Square_Oscillator(double period, double hz, double start_phase) noexcept;
  ~QL_BLIT_Square_Oscillator() override = default;

  /// Integrator after one more impulse-train sample, minus the DC offset.
  double next_sample() noexcept override {
    const double s = ql_detail::blit_single_precision_sine(angle);
    double y;
    if (ql_detail::blit_is_regular(s)) {
      const float m_sin = static_cast<float>(kernel_factor) * static_cast<float>(s);
      y = std::sin(static_cast<double>(kernel_factor) * angle) / static_cast<double>(m_sin);
    } else {
      y = (angle < 0.1 || angle > 6.183185307179587) ? 1.0 : -1.0;
    }
    angle += angle_increment;
    if (angle >= kTwoPi) angle -= kTwoPi;
    integrator += y;
    return integrator - dc_offset;
  }
  /// Retune (period, increment, kernel factor, DC offset); angle and integrator keep running.
  void frequency_changed() noexcept override { retune(); }
  void sample_period_changed() noexcept override { retune(); }
  /// Restarts the angle and empties the integrator.
  void reset() noexcept override {
    angle = 0.0;
    integrator = 0.0;
  }

  /// Fixes the kernel factor at 2h; 0 returns to the automatic 2 floor(1 / (f T)). Recomputes
  /// the DC offset. The same h again changes nothing.
  void set_harmonics(std::uint32_t h) noexcept;
  /// Recomputes the kernel factor and the DC offset from the stored harmonic setting.
  void update_kernel() noexcept;

  std::uint32_t get_harmonics() const noexcept { return harmonics; }
  std::uint32_t get_kernel_factor() const noexcept { return kernel_factor; }
  double get_angle_increment() const noexcept { return angle_increment; }
  double get_double_period() const noexcept { return double_period; }
  double get_angle() const noexcept { return angle; }
  double get_integrator() const noexcept { return integrator; }
  double get_double_normalised_frequency() const noexcept { return double_normalised_frequency; }
  double get_dc_offset() const noexcept { return dc_offset; }

 private:
  static constexpr double kTwoPi = 2.0 * std::numbers::pi;

  void retune() noexcept;

  std::uint32_t harmonics = 0;
  std::uint32_t kernel_factor = 2;
  double angle_increment = 0.0;
  double double_period = 0.0;
  double angle = 0.0;
  double integrator = 0.0;
  double double_normalised_frequency = 0.0;
  double dc_offset = 0.0;
};
