// Peaking equaliser of the Audio EQ Cookbook (R. Bristow-Johnson): boost or cut by gain_db
// around a centre frequency, run in direct form I on double samples. With A = 10^(dB / 40),
// w0 = 2 pi f T, alpha = sin(w0) / (2Q) and a0 = 1 + alpha / A:
//
//   b0 = (1 + alpha A) / a0,  b1 = a1 = -2 cos(w0) / a0,  b2 = (1 - alpha A) / a0,
//   a2 = (1 - alpha / A) / a0
//
// Gain 1 at 0 Hz and A^2 (gain_db) at the centre; at 0 dB numerator and denominator are
// equal and the signal passes unchanged.
//
//   QL_Peaking_Tone_Mono   QL_Peaking_Tone_Stereo
//
// The stereo class keeps one history per channel and shares the coefficients. Every
// operation is called from the render thread; nothing here allocates, locks or throws.
//
// Ranges: Q is limited to 0.1 ... 0.95 (NaN gives 0.1). Out-of-range settings: the gain is
// limited to -200 ... +200 dB and the limited value stored (far beyond that 10^(dB / 40)
// overflows to infinity or underflows to 0, and the coefficients to infinity or NaN); a
// gain that is not a number counts as unchanged. At or above half the sample rate sin(w0)
// turns negative, alpha with it, and a0 can reach 0 or the poles leave the unit circle, so
// the design limits w0 to 0 ... 0.99998 pi: frequencies up to 0.49999 times the sample rate
// are designed as given, higher ones at that limit, negative ones (and a NaN w0 from an
// infinite period) at 0 Hz, where the filter passes the signal unchanged. The stored
// frequency is the value set. A frequency or sample period that is not a number counts as
// unchanged (the period call still clears the history).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>

#include "dsp/QL_BiQuad.h"

namespace ql_detail {

template <std::size_t Channels>
class Peaking_Section : public Direct_Form_I<Channels> {
 public:
  /// `sample_period` in seconds. Starts at 1200 Hz, Q 0.5, 0 dB, with a silent history.
  explicit Peaking_Section(double period) noexcept
      : sample_period(period), pi_period(std::numbers::pi * period) {
    compute();
  }

  virtual ~Peaking_Section() = default;
  Peaking_Section(const Peaking_Section&) = delete;
  Peaking_Section& operator=(const Peaking_Section&) = delete;

  /// Centre frequency in Hz. Recomputes the coefficients when the value changes; the
  /// history is kept.
  void set_frequency(double hz) noexcept {
    if (hz == frequency || std::isnan(hz)) return;
    frequency = hz;
    compute();
  }

  /// Q, limited to 0.1 ... 0.95 (NaN gives 0.1). Recomputes when the limited value differs
  /// from the stored one; the history is kept.
  void set_resonance(double resonance) noexcept {
    const double r = resonance >= 0.1 ? (resonance > 0.95 ? 0.95 : resonance) : 0.1;
    if (r == q) return;
    q = r;
    compute();
  }

  /// Boost (positive) or cut (negative) at the centre in dB, limited to -200 ... +200.
  /// Recomputes when the value changes; the history is kept.
  void set_gain(double db) noexcept {
    if (std::isnan(db)) return;
    const double g = db < -kMax_Gain_dB ? -kMax_Gain_dB : (db > kMax_Gain_dB ? kMax_Gain_dB : db);
    if (g == gain_db) return;
    gain_db = g;
    compute();
  }

  /// Seconds per sample. Recomputes everything when the period changes and clears the
  /// history in every case.
  void set_sample_period(double period) noexcept {
    if (period != sample_period && !std::isnan(period)) {
      sample_period = period;
      pi_period = std::numbers::pi * period;
      compute();
    }
    this->clear_history();
  }

  double get_sample_period() const noexcept { return sample_period; }
  double get_frequency() const noexcept { return frequency; }
  double get_q() const noexcept { return q; }
  double get_gain_db() const noexcept { return gain_db; }
  double get_gain_factor() const noexcept { return gain_factor; }
  /// 2 pi f T after the limit.
  double get_w0() const noexcept { return w0; }

 private:
  using Direct_Form_I<Channels>::norm_a1;
  using Direct_Form_I<Channels>::norm_a2;
  using Direct_Form_I<Channels>::norm_b0;
  using Direct_Form_I<Channels>::norm_b1;
  using Direct_Form_I<Channels>::norm_b2;

  static constexpr double kMax_Gain_dB = 200.0;
  // Just below pi, where sin(w0) and alpha would turn negative.
  static constexpr double kMax_W0 = 0.99998 * std::numbers::pi;

  void compute() noexcept {
    gain_factor = std::pow(10.0, gain_db * 0.025);
    double angle = 2.0 * pi_period * frequency;
    if (!(angle > 0.0)) {
      angle = 0.0;
    } else if (angle > kMax_W0) {
      angle = kMax_W0;
    }
    w0 = angle;
    cos_w0 = std::cos(w0);
    alpha = std::sin(w0) / (2.0 * q);
    const double a0 = 1.0 + alpha / gain_factor;
    norm_b0 = (1.0 + alpha * gain_factor) / a0;
    norm_b1 = -2.0 * cos_w0 / a0;
    norm_b2 = (1.0 - alpha * gain_factor) / a0;
    norm_a1 = -2.0 * cos_w0 / a0;
    norm_a2 = (1.0 - alpha / gain_factor) / a0;
  }

  double sample_period;
  double pi_period;
  double q = 0.5;
  double frequency = 1200.0;
  double gain_db = 0.0;
  double gain_factor = 1.0;
  double w0 = 0.0;
  double alpha = 0.0;
  double cos_w0 = 1.0;
};

}  // namespace ql_detail

/// Cookbook peaking equaliser, one channel.
class QL_Peaking_Tone_Mono final : public ql_detail::Peaking_Section<1> {
 public:
  using Peaking_Section::Peaking_Section;
};

/// Cookbook peaking equaliser, left and right with shared coefficients.
class QL_Peaking_Tone_Stereo final : public ql_detail::Peaking_Section<2> {
 public:
  using Peaking_Section::Peaking_Section;
};
