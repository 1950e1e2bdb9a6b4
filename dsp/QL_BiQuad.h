// Second-order low- and high-pass sections of the Audio EQ Cookbook (R. Bristow-Johnson):
// bilinear transform with alpha = sin(w0) / (2Q), direct form I on double samples.
//
//   QL_LowPass_BiQuad_Mono    QL_LowPass_BiQuad_Stereo
//   QL_HighPass_BiQuad_Mono   QL_HighPass_BiQuad_Stereo
//
// The four classes share one implementation; they differ only in the numerator and in the
// number of channels. The stereo classes keep one history per channel and share coefficients.
// Every operation is called from the render thread; nothing here allocates, locks or throws.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace ql_detail {

enum class BiQuad_Family { low_pass, high_pass };

/// Normalised coefficients as the filter loop uses them (a0 divided out).
struct BiQuad_Normalised {
  double b0, b1, b2, a1, a2;
};

/// Direct form I over one set of normalised coefficients with one history per channel: the
/// loop that every second-order section here runs. A section computes norm_* in its setters;
/// this runs them per sample.
template <std::size_t Channels>
class Direct_Form_I {
 public:
  /// One sample; `output` may alias the variable that `input` was read from.
  void process_sample(double* output, double input) noexcept requires(Channels == 1) {
    *output = filter(history[0], input);
  }

  /// One stereo frame: left and right through their own histories.
  void process_sample(double* left_output, double* right_output, double left_input,
                      double right_input) noexcept
    requires(Channels == 2)
  {
    Pair_History h = load_pairs();
    const Pair y = filter_pair(h, coefficient_pairs(), Pair{left_input, right_input});
    store_pairs(h);
    *left_output = y[0];
    *right_output = y[1];
  }

  /// Filters `count` samples in place, element 0 first.
  void process_block(double* buffer, std::uint32_t count) noexcept requires(Channels == 1) {
    History h = history[0];
    for (std::uint32_t i = 0; i < count; ++i) buffer[i] = filter(h, buffer[i]);
    history[0] = h;
  }

  /// Left and right side by side, [0] left and [1] right.
  using Pair = double __attribute__((vector_size(2 * sizeof(double))));

  /// Steps a stereo filter one frame at a time with its history and coefficients held in
  /// the stepper (in registers, where a loop keeps it), as process_block does; finish()
  /// stores the history back. Nothing else may use the filter until then.
  class Pair_Stepper;
  /// The same for a mono filter.
  class Stepper;
  /// The stepper of this filter's channel count.
  using Section_Stepper = std::conditional_t<Channels == 1, Stepper, Pair_Stepper>;

  /// Filters both buffers in place, advancing left and right together.
  void process_block(double* left, double* right, std::uint32_t count) noexcept
    requires(Channels == 2)
  {
    Pair_Stepper stepper(*this);
    // Two frames per pass let the histories trade registers instead of being copied.
#pragma GCC unroll 2
    for (std::uint32_t i = 0; i < count; ++i) {
      const Pair y = stepper.step(Pair{left[i], right[i]});
      left[i] = y[0];
      right[i] = y[1];
    }
    stepper.finish();
  }

  BiQuad_Normalised get_normalised() const noexcept {
    return {norm_b0, norm_b1, norm_b2, norm_a1, norm_a2};
  }

 protected:
  Direct_Form_I() = default;
  ~Direct_Form_I() = default;

  /// Silences every channel's history.
  void clear_history() noexcept {
    for (History& h : history) h = History{};
  }

  double norm_a1 = 0.0, norm_a2 = 0.0;
  double norm_b0 = 0.0, norm_b1 = 0.0, norm_b2 = 0.0;

 private:
  struct History {
    double y1 = 0.0, y2 = 0.0, x1 = 0.0, x2 = 0.0;
  };

  double filter(History& h, double x) const noexcept { return filter_with(get_normalised(), h, x); }
  static double filter_with(const BiQuad_Normalised& k, History& h, double x) noexcept {
    const double y = k.b0 * x + k.b1 * h.x1 + k.b2 * h.x2 - k.a1 * h.y1 - k.a2 * h.y2;
    h.y2 = h.y1;
    h.y1 = y;
    h.x2 = h.x1;
    h.x1 = x;
    return y;
  }

  // Left and right side by side: each lane is computed with exactly the operations, in the
  // order, of filter() on that channel, so the bits are the same as two separate filters.
  struct Pair_History {
    Pair y1, y2, x1, x2;
  };

  Pair_History load_pairs() const noexcept {
    return {Pair{history[0].y1, history[1].y1}, Pair{history[0].y2, history[1].y2},
            Pair{history[0].x1, history[1].x1}, Pair{history[0].x2, history[1].x2}};
  }
  void store_pairs(const Pair_History& h) noexcept {
    for (std::size_t c = 0; c < 2; ++c) history[c] = History{h.y1[c], h.y2[c], h.x1[c], h.x2[c]};
  }

  struct Coefficient_Pairs {
    Pair b0, b1, b2, a1, a2;
  };
  Coefficient_Pairs coefficient_pairs() const noexcept {
    return {Pair{norm_b0, norm_b0}, Pair{norm_b1, norm_b1}, Pair{norm_b2, norm_b2},
            Pair{norm_a1, norm_a1}, Pair{norm_a2, norm_a2}};
  }

  static Pair filter_pair(Pair_History& h, const Coefficient_Pairs& k, Pair x) noexcept {
    const Pair y = k.b0 * x + k.b1 * h.x1 + k.b2 * h.x2 - k.a1 * h.y1 - k.a2 * h.y2;
    h.y2 = h.y1;
    h.y1 = y;
    h.x2 = h.x1;
    h.x1 = x;
    return y;
  }

  History history[Channels];

 public:
  class Pair_Stepper {
   public:
    explicit Pair_Stepper(Direct_Form_I& filter) noexcept
      requires(Channels == 2)
        : owner(filter), h(filter.load_pairs()), k(filter.coefficient_pairs()) {}
    Pair step(Pair x) noexcept { return filter_pair(h, k, x); }
    void finish() noexcept { owner.store_pairs(h); }

   private:
    Direct_Form_I& owner;
    Pair_History h;
    Coefficient_Pairs k;
  };

  class Stepper {
   public:
    explicit Stepper(Direct_Form_I& filter) noexcept
      requires(Channels == 1)
        : owner(filter), h(filter.history[0]), k(filter.get_normalised()) {}
    double step(double x) noexcept { return filter_with(k, h, x); }
    void finish() noexcept { owner.history[0] = h; }

   private:
    Direct_Form_I& owner;
    History h;
    BiQuad_Normalised k;
  };
};

template <BiQuad_Family Family, std::size_t Channels>
class BiQuad_Section : public Direct_Form_I<Channels> {
 public:
  /// `sample_period` in seconds. Starts at 10 kHz with Q 0.5 and a silent history.
  explicit BiQuad_Section(double period) noexcept
      : sample_period(period), frequency(10000.0), q(0.5) {
    // 2 pi * 10 kHz folded into one constant; 2Q is 1 at Q = 0.5.
    const double w0 = 62831.853071795864 * sample_period;
    cos_w0 = std::cos(w0);
    sin_w0 = std::sin(w0);
    alpha = sin_w0 / 1.0;
    compute_from_alpha();
  }

  virtual ~BiQuad_Section() = default;
  BiQuad_Section(const BiQuad_Section&) = delete;
  BiQuad_Section& operator=(const BiQuad_Section&) = delete;

  /// Cutoff in Hz. Recomputes the coefficients only when the value changes (NaN is ignored);
  /// the history is kept so that a sweep does not click.
  void set_frequency(double hz) noexcept {
    if (hz == frequency || std::isnan(hz)) return;
    frequency = hz;
    compute_from_w0();
  }

  /// Q, raised to at least 0.0001. Only the alpha-dependent coefficients change; NaN is ignored.
  void set_resonance(double resonance) noexcept {
    if (std::isnan(resonance)) return;
    const double r = resonance < 0.0001 ? 0.0001 : resonance;
    if (r == q) return;
    q = r;
    alpha = sin_w0 / (2.0 * r);
    compute_from_alpha();
  }

  /// Seconds per sample. Recomputes everything when the period changes and clears the history
  /// in every case: the owner calls this to restart the filter.
  void set_sample_period(double period) noexcept {
    if (period != sample_period && !std::isnan(period)) {
      sample_period = period;
      compute_from_w0();
    }
    this->clear_history();
  }

  double get_sample_period() const noexcept { return sample_period; }
  double get_frequency() const noexcept { return frequency; }
  double get_q() const noexcept { return q; }

 private:
  using Direct_Form_I<Channels>::norm_a1;
  using Direct_Form_I<Channels>::norm_a2;
  using Direct_Form_I<Channels>::norm_b0;
  using Direct_Form_I<Channels>::norm_b1;
  using Direct_Form_I<Channels>::norm_b2;

  void compute_from_w0() noexcept {
    const double w0 = frequency * sample_period * 6.283185307179586;
    cos_w0 = std::cos(w0);
    sin_w0 = std::sin(w0);
    alpha = sin_w0 / (2.0 * q);
    compute_from_alpha();
  }

  void compute_from_alpha() noexcept {
    if constexpr (Family == BiQuad_Family::low_pass) {
      b0 = 0.5 * (1.0 - cos_w0);
      b1 = 1.0 - cos_w0;
    } else {
      b0 = (cos_w0 + 1.0) * 0.5;
      b1 = -1.0 - cos_w0;
    }
    b2 = b0;
    a0 = alpha + 1.0;
    a1 = cos_w0 * -2.0;
    a2 = 1.0 - alpha;
    inverse_a0 = 1.0 / (alpha + 1.0);
    norm_b0 = b0 * inverse_a0;
    norm_b1 = b1 * inverse_a0;
    norm_b2 = b2 * inverse_a0;
    norm_a1 = a1 * inverse_a0;
    norm_a2 = inverse_a0 * (1.0 - alpha);
  }

  double sample_period;
  double frequency;
  double q;
  double alpha = 0.0;
  double cos_w0 = 0.0;
  double sin_w0 = 0.0;
  double inverse_a0 = 0.0;
  double a0 = 0.0, a1 = 0.0, a2 = 0.0;
  double b0 = 0.0, b1 = 0.0, b2 = 0.0;
};

}  // namespace ql_detail

/// Cookbook low-pass, one channel. b0 = b2 = (1 - cos w0) / 2, b1 = 1 - cos w0.
class QL_LowPass_BiQuad_Mono final
    : public ql_detail::BiQuad_Section<ql_detail::BiQuad_Family::low_pass, 1> {
 public:
  using BiQuad_Section::BiQuad_Section;
};

/// Cookbook low-pass, left and right with shared coefficients.
class QL_LowPass_BiQuad_Stereo final
    : public ql_detail::BiQuad_Section<ql_detail::BiQuad_Family::low_pass, 2> {
 public:
  using BiQuad_Section::BiQuad_Section;
};

/// Cookbook high-pass, one channel. b0 = b2 = (1 + cos w0) / 2, b1 = -1 - cos w0.
class QL_HighPass_BiQuad_Mono final
    : public ql_detail::BiQuad_Section<ql_detail::BiQuad_Family::high_pass, 1> {
 public:
  using BiQuad_Section::BiQuad_Section;
};

/// Cookbook high-pass, left and right with shared coefficients.
class QL_HighPass_BiQuad_Stereo final
    : public ql_detail::BiQuad_Section<ql_detail::BiQuad_Family::high_pass, 2> {
 public:
  using BiQuad_Section::BiQuad_Section;
};
