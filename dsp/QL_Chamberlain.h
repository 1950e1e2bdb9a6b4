// The state-variable filter of H. Chamberlain (Musical Applications of Microprocessors,
// 1985), low-pass output, on double samples. Per sample x of a channel:
//
//   low  = low + tuning * band
//   high = x - low - damping * band
//   band = band + tuning * high
//   output low
//
// with tuning = 2 sin(pi f T) and damping = (1 - resonance) * 0.8 (resonance 0 gives 0.8,
// resonance 1 no damping at all).
//
//   QL_LowPass_Chamberlain_Mono   QL_LowPass_Chamberlain_Stereo
//
// The stereo class keeps one state per channel and shares tuning and damping. Every
// operation is called from the render thread; nothing here allocates, locks or throws.
//
// Stability. With the input at zero, one sample maps (low, band) to
//
//   low'  = low + t band
//   band' = band + t (-low' - d band) = -t low + (1 - t^2 - t d) band
//
// (t tuning, d damping), a matrix with trace 2 - t^2 - t d and determinant 1 - t d, so the
// poles are the roots of z^2 - (2 - t^2 - t d) z + (1 - t d). Both lie strictly inside the
// unit circle exactly when |1 - t d| < 1, the polynomial at z = 1 (t^2) is positive and at
// z = -1 (4 - t^2 - 2 t d) is positive, that is when
//
//   0 < t d   and   t^2 + 2 t d < 4,   i.e.   0 < t < L = sqrt(d^2 + 4) - d, for d > 0.
//
// L is 2 at d = 0, about 1.6396 at the default 0.4, 1.3541 at 0.8, and falls as 2 / d for
// a large damping. At d = 0 (resonance 1) the poles sit on the circle: a lossless
// resonator, bounded, used as the design has it; t = 0 holds the state. What grows without
// bound is a negative damping (determinant above 1), a negative tuning with a positive
// damping (likewise), and a tuning at or past L (a pole at or beyond -1). So:
// - the resonance is stored as set and the damping is (1 - resonance) * 0.8, except that a
//   damping below 0 (resonance above 1) is used as 0 and an infinite one (resonance minus
//   infinity) as the largest finite double;
// - the tuning 2 sin(pi f T) is used as computed while 0 <= t < L; at or past L it is
//   0.999 L, a decaying filter just inside the limit; a negative or NaN tuning (a negative
//   frequency, an infinite period) is 0, which holds the state. The stored frequency is the
//   value set. L is computed as 2 / (hypot(d, 2) / 2 + d / 2), the same value without
//   the cancellation of the difference and without overflow for a huge damping.
// A frequency, resonance or sample period that is not a number counts as unchanged (the
// period call still clears the state).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>

namespace ql_detail {

template <std::size_t Channels>
class Chamberlain_Section {
 public:
  /// `sample_period` in seconds. Starts at 1 kHz with resonance 0.5 (damping 0.4) and a
  /// silent state.
  explicit Chamberlain_Section(double period) noexcept
      : sample_period(period), pi_period(std::numbers::pi * period) {
    compute_tuning();
  }

  virtual ~Chamberlain_Section() = default;
  Chamberlain_Section(const Chamberlain_Section&) = delete;
  Chamberlain_Section& operator=(const Chamberlain_Section&) = delete;

  /// Frequency in Hz. Recomputes the tuning when the value changes; the state is kept.
  void set_frequency(double hz) noexcept {
    if (hz == frequency || std::isnan(hz)) return;
    frequency = hz;
    compute_tuning();
  }

  /// Resonance, 0 ... 1 in normal use (1 undamped; below 0 more damped than 0). When the
  /// value changes it is stored, damping = (1 - r) * 0.8 (guarded as described above) and
  /// the tuning is checked anew against the limit for it; the state is kept.
  void set_resonance(double r) noexcept {
    if (std::isnan(r) || r == resonance) return;
    resonance = r;
    const double d = (1.0 - r) * 0.8;
    damping = d < 0.0 ? 0.0 : std::fmin(d, std::numeric_limits<double>::max());
    limit_tuning();
  }

  /// Seconds per sample. Recomputes the tuning when the period changes and clears low,
  /// band and high of every channel in every case.
  void set_sample_period(double period) noexcept {
    if (period != sample_period && !std::isnan(period)) {
      sample_period = period;
      pi_period = std::numbers::pi * period;
      compute_tuning();
    }
    for (State& s : state) s = State{};
  }

  /// One sample; `output` may alias the variable that `input` was read from.
  void process_sample(double* output, double input) noexcept
    requires(Channels == 1)
  {
    *output = filter(state[0], input);
  }

  /// One stereo frame: left and right through their own states.
  void process_sample(double* left_output, double* right_output, double left_input,
                      double right_input) noexcept
    requires(Channels == 2)
  {
    const double left = filter(state[0], left_input);
    const double right = filter(state[1], right_input);
    *left_output = left;
    *right_output = right;
  }

  /// Filters `count` samples in place, element 0 first.
  void process_block(double* buffer, std::uint32_t count) noexcept
    requires(Channels == 1)
  {
    State s = state[0];
    for (std::uint32_t i = 0; i < count; ++i) buffer[i] = filter(s, buffer[i]);
    state[0] = s;
  }

  /// Filters both buffers in place, advancing left and right together.
  void process_block(double* left, double* right, std::uint32_t count) noexcept
    requires(Channels == 2)
  {
    State sl = state[0];
    State sr = state[1];
    for (std::uint32_t i = 0; i < count; ++i) {
      left[i] = filter(sl, left[i]);
      right[i] = filter(sr, right[i]);
    }
    state[0] = sl;
    state[1] = sr;
  }

  double get_sample_period() const noexcept { return sample_period; }
  double get_frequency() const noexcept { return frequency; }
  double get_resonance() const noexcept { return resonance; }
  /// The damping in use, after its guard.
  double get_damping() const noexcept { return damping; }
  /// The tuning in use, after the stability guard.
  double get_tuning() const noexcept { return tuning; }

 private:
  struct State {
    double low = 0.0, band = 0.0, high = 0.0;
  };

  double filter(State& s, double x) const noexcept {
    s.low = s.low + tuning * s.band;
    s.high = x - s.low - damping * s.band;
    s.band = s.band + tuning * s.high;
    return s.low;
  }

  void compute_tuning() noexcept {
    design_tuning = 2.0 * std::sin(pi_period * frequency);
    limit_tuning();
  }

  void limit_tuning() noexcept {
    // Halved terms keep the sum finite for a damping near the largest double.
    const double limit = 2.0 / (0.5 * std::hypot(damping, 2.0) + 0.5 * damping);
    double t = design_tuning;
    if (!(t > 0.0)) {
      t = 0.0;
    } else if (t >= limit) {
      t = 0.999 * limit;
    }
    tuning = t;
  }

  double sample_period;
  double pi_period;
  double resonance = 0.5;
  double damping = 0.4;
  double frequency = 1000.0;
  double tuning = 0.0;
  // 2 sin(pi f T) before the stability guard, kept so that a resonance change can check it
  // anew without another sine.
  double design_tuning = 0.0;
  State state[Channels];
};

}  // namespace ql_detail

/// Chamberlain state-variable low-pass, one channel.
class QL_LowPass_Chamberlain_Mono final : public ql_detail::Chamberlain_Section<1> {
 public:
  using Chamberlain_Section::Chamberlain_Section;
};

/// Chamberlain state-variable low-pass, left and right with shared tuning and damping.
class QL_LowPass_Chamberlain_Stereo final : public ql_detail::Chamberlain_Section<2> {
 public:
  using Chamberlain_Section::Chamberlain_Section;
};
