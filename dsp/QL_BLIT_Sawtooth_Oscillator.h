// Sawtooth from a unipolar band-limited impulse train (Stilson and Smith, "Alias-Free Digital
// Synthesis of Classic Analog Waveforms", ICMC 1996) with its mean f T removed, through a
// leaky integrator (factor 0.995). With theta advancing by pi f T and the odd kernel factor M
//
//   b[n]   = sin(M theta) / (M sin(theta))
//   out[n] = b[n] + integrator - f T,   integrator = 0.995 out[n]
//
// M = 2 floor(P / 2) + 1 with P = 1 / (f T) by default; set_harmonics(h) fixes M = 2h + 1.
// sin(theta) is rounded to single precision and M sin(theta) is formed in single precision;
// where sin(theta) lies within +-2.220446049250313e-16, b is 1 (the kernel's limit).
//
// Out-of-range settings: as QL_BLIT_Oscillator, M is limited to 1 ... 4294967295. At
// frequency 0 the angle stands still; after a restart b stays 1 and the output settles at
// 1 / (1 - 0.995) = 200.
//
// One thread owns an oscillator; next_sample and the setters never allocate, lock or throw.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>

#include "dsp/QL_BLIT_Oscillator.h"
#include "dsp/QL_Oscillator.h"

class QL_BLIT_Sawtooth_Oscillator final : public QL_Oscillator {
 public:
  /// `sample_period` in seconds, `frequency` in Hz, `phase` in cycles (stored; the angle
  /// always starts at 0). Starts with the automatic kernel factor and an empty integrator.
  QL_BLIT_Sawtooth_Oscillator(double period, double hz, double start_phase) noexcept;
  ~QL_BLIT_Sawtooth_Oscillator() override = default;

  /// One sample of the leaky-integrated, mean-free impulse train.
  double next_sample() noexcept override {
    const double s = ql_detail::blit_single_precision_sine(angle);
    double b = 1.0;
    if (ql_detail::blit_is_regular(s)) {
      const float m_sin = static_cast<float>(kernel_factor) * static_cast<float>(s);
      b = std::sin(static_cast<double>(kernel_factor) * angle) / static_cast<double>(m_sin);
    }
    const double out = b + integrator - normalised_frequency;
    integrator = 0.995 * out;
    angle += angle_increment;
    if (angle >= std::numbers::pi) angle -= std::numbers::pi;
    return out;
  }
  /// Retune (period, increment, kernel factor, impulse peak); angle and integrator keep
  /// running.
  void frequency_changed() noexcept override { retune(); }
  void sample_period_changed() noexcept override { retune(); }
  /// Restarts the angle and empties the integrator.
  void reset() noexcept override {
    angle = 0.0;
    integrator = 0.0;
  }

  /// Fixes the kernel factor at 2h + 1; 0 returns to the automatic one. Recomputes the
  /// impulse peak M f T and presets the integrator to minus half of it. The same h again
  /// changes nothing.
  void set_harmonics(std::uint32_t h) noexcept;
  /// Recomputes the kernel factor and the impulse peak only.
  void update_kernel() noexcept;

  std::uint32_t get_harmonics() const noexcept { return harmonics; }
  std::uint32_t get_kernel_factor() const noexcept { return kernel_factor; }
  double get_angle_increment() const noexcept { return angle_increment; }
  double get_period_samples() const noexcept { return period_samples; }
  double get_angle() const noexcept { return angle; }
  double get_normalised_frequency() const noexcept { return normalised_frequency; }
  double get_impulse_peak() const noexcept { return impulse_peak; }
  double get_integrator() const noexcept { return integrator; }

 private:
  void retune() noexcept;

  std::uint32_t harmonics = 0;
  std::uint32_t kernel_factor = 1;
  double angle_increment = 0.0;
  double period_samples = 0.0;
  double angle = 0.0;
  double normalised_frequency = 0.0;
  double impulse_peak = 0.0;
  double integrator = 0.0;
};
