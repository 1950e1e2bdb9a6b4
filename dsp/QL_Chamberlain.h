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
// Out-of-range settings. The recursion is stable only while 0 <= damping and
// tuning^2 + 2 tuning damping < 4, that is tuning < sqrt(damping^2 + 4) - damping (2 at
// damping 0, about 1.64 at the default 0.4, 1.35 at 0.8); beyond that, with a negative
// damping, or with a negative tuning and a positive damping, it grows until it overflows.
// So:
// - the resonance is limited to 0 ... 1 (damping 0.8 ... 0), the limited value is stored;
// - the tuning in use is limited to 0 ... 0.999 (sqrt(damping^2 + 4) - damping), which
//   with the default damping holds every frequency up to about 0.305 times the sample rate
//   as designed; a negative or NaN tuning (a negative frequency, an infinite period) is 0,
//   which holds the state. The stored frequency is the value set.
// A frequency, resonance or sample period that is not a number counts as unchanged (the
// period call still clears the state).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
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

  /// Resonance 0 ... 1 (limited to it). When the value changes, damping = (1 - r) * 0.8
  /// and the tuning is limited anew for it; the state is kept.
  void set_resonance(double r) noexcept {
    if (std::isnan(r)) return;
    const double limited = r < 0.0 ? 0.0 : (r > 1.0 ? 1.0 : r);
    if (limited == resonance) return;
    resonance = limited;
    damping = (1.0 - limited) * 0.8;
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
  double get_damping() const noexcept { return damping; }
  /// The tuning in use, after the stability limit.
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
    const double stable = 0.999 * (std::sqrt(damping * damping + 4.0) - damping);
    double t = design_tuning;
    if (!(t > 0.0)) {
      t = 0.0;
    } else if (t > stable) {
      t = stable;
    }
    tuning = t;
  }

  double sample_period;
  double pi_period;
  double resonance = 0.5;
  double damping = 0.4;
  double frequency = 1000.0;
  double tuning = 0.0;
  // 2 sin(pi f T) before the stability limit, kept so that a resonance change can limit it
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
