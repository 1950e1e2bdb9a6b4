// Second-order sections designed with the tangent pre-warp K = tan(pi f T) of U. Zölzer's
// bilinear-transform filter tables (Digital Audio Signal Processing; DAFX, ch. 2), run in
// direct form I on double samples:
//
//   a0 = K / Q + K^2 + 1,   a1 = 2 (K^2 - 1),   a2 = 1 - K / Q + K^2
//
//   QL_HighPass_Zoelzer_Mono   QL_HighPass_Zoelzer_Stereo   b = K^2,  2 K^2, K^2
//   QL_LowPass_Zoelzer_Mono    QL_LowPass_Zoelzer_Stereo    b = K^2, -2 K^2, K^2
//
// The numerators are exactly these (not 1, -2, 1 for the high-pass classes): the HighPass
// classes have unit gain at 0 Hz and none at half the sample rate, the LowPass classes none
// at 0 Hz and gain K^2 at half the sample rate. Read the responses, not the names.
//
// The stereo classes keep one history per channel and share the coefficients. Every
// operation is called from the render thread; nothing here allocates, locks or throws.
//
// Out-of-range settings: tan(pi f T) grows without bound towards half the sample rate and
// turns negative beyond it, where a0 can reach 0 and the poles leave the unit circle. The
// design therefore limits the pre-warped angle pi f T to 0 ... 0.49999 pi (frequencies up
// to 0.49999 times the sample rate are designed as given; higher ones at that limit, where
// K is about 31831; negative ones, and a NaN angle from an infinite period, at 0 Hz, where
// K = 0 and the numerator vanishes). The stored frequency is the value set. A frequency, Q
// or sample period that is not a number counts as unchanged (the period call still clears
// the history).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>

#include "dsp/QL_BiQuad.h"

namespace ql_detail {

enum class Zoelzer_Family { high_pass, low_pass };

template <Zoelzer_Family Family, std::size_t Channels>
class Zoelzer_Section : public Direct_Form_I<Channels> {
 public:
  /// `sample_period` in seconds. Starts at 5 kHz with Q 0.5 and a silent history.
  explicit Zoelzer_Section(double period) noexcept
      : sample_period(period), pi_period(std::numbers::pi * period) {
    compute_from_frequency();
  }

  virtual ~Zoelzer_Section() = default;
  Zoelzer_Section(const Zoelzer_Section&) = delete;
  Zoelzer_Section& operator=(const Zoelzer_Section&) = delete;

  /// Frequency in Hz. Recomputes K and all coefficients when the value changes; the
  /// history is kept.
  void set_frequency(double hz) noexcept {
    if (hz == frequency || std::isnan(hz)) return;
    frequency = hz;
    compute_from_frequency();
  }

  /// Q, raised to at least 0.001. Recomputes the denominator with the stored K and the
  /// normalised coefficients when the value changes; the history is kept.
  void set_resonance(double resonance) noexcept {
    if (std::isnan(resonance)) return;
    const double r = resonance < 0.001 ? 0.001 : resonance;
    if (r == q) return;
    q = r;
    compute_from_k();
  }

  /// Seconds per sample. Recomputes everything when the period changes and clears the
  /// history in every case.
  void set_sample_period(double period) noexcept {
    if (period != sample_period && !std::isnan(period)) {
      sample_period = period;
      pi_period = std::numbers::pi * period;
      compute_from_frequency();
    }
    this->clear_history();
  }

  double get_sample_period() const noexcept { return sample_period; }
  double get_frequency() const noexcept { return frequency; }
  double get_q() const noexcept { return q; }
  /// The pre-warped angle pi f T after the limit, and K = tan of it.
  double get_warped_angle() const noexcept { return warped_angle; }
  double get_k() const noexcept { return k; }

 private:
  using Direct_Form_I<Channels>::norm_a1;
  using Direct_Form_I<Channels>::norm_a2;
  using Direct_Form_I<Channels>::norm_b0;
  using Direct_Form_I<Channels>::norm_b1;
  using Direct_Form_I<Channels>::norm_b2;

  // Just below pi / 2, where tan(pi f T) would turn from large to negative.
  static constexpr double kMax_Warped_Angle = 0.49999 * std::numbers::pi;

  void compute_from_frequency() noexcept {
    double angle = frequency * pi_period;
    if (!(angle > 0.0)) {
      angle = 0.0;
    } else if (angle > kMax_Warped_Angle) {
      angle = kMax_Warped_Angle;
    }
    warped_angle = angle;
    k = std::tan(warped_angle);
    const double k_squared = k * k;
    b0 = k_squared;
    if constexpr (Family == Zoelzer_Family::high_pass) {
      b1 = 2.0 * k_squared;
    } else {
      b1 = -2.0 * k_squared;
    }
    b2 = k_squared;
    compute_from_k();
  }

  void compute_from_k() noexcept {
    const double k_squared = k * k;
    a0 = k / q + k_squared + 1.0;
    a1 = 2.0 * (k_squared - 1.0);
    a2 = 1.0 - k / q + k_squared;
    inverse_a0 = 1.0 / a0;
    norm_a1 = a1 * inverse_a0;
    norm_a2 = a2 * inverse_a0;
    norm_b0 = b0 * inverse_a0;
    norm_b1 = b1 * inverse_a0;
    norm_b2 = b2 * inverse_a0;
  }

  double sample_period;
  double pi_period;
  double q = 0.5;
  double frequency = 5000.0;
  double warped_angle = 0.0;
  double k = 0.0;
  double inverse_a0 = 0.0;
  double a0 = 0.0, a1 = 0.0, a2 = 0.0;
  double b0 = 0.0, b1 = 0.0, b2 = 0.0;
};

}  // namespace ql_detail

/// Zölzer section with b = K^2, 2K^2, K^2: unit gain at 0 Hz, none at half the sample rate.
/// One channel.
class QL_HighPass_Zoelzer_Mono final
    : public ql_detail::Zoelzer_Section<ql_detail::Zoelzer_Family::high_pass, 1> {
 public:
  using Zoelzer_Section::Zoelzer_Section;
};

/// As QL_HighPass_Zoelzer_Mono, left and right with shared coefficients.
class QL_HighPass_Zoelzer_Stereo final
    : public ql_detail::Zoelzer_Section<ql_detail::Zoelzer_Family::high_pass, 2> {
 public:
  using Zoelzer_Section::Zoelzer_Section;
};

/// Zölzer section with b = K^2, -2K^2, K^2: none at 0 Hz, gain K^2 at half the sample rate.
/// One channel.
class QL_LowPass_Zoelzer_Mono final
    : public ql_detail::Zoelzer_Section<ql_detail::Zoelzer_Family::low_pass, 1> {
 public:
  using Zoelzer_Section::Zoelzer_Section;
};

/// As QL_LowPass_Zoelzer_Mono, left and right with shared coefficients.
class QL_LowPass_Zoelzer_Stereo final
    : public ql_detail::Zoelzer_Section<ql_detail::Zoelzer_Family::low_pass, 2> {
 public:
  using Zoelzer_Section::Zoelzer_Section;
};
