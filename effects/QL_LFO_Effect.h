// What every modulation effect has in common: the rate, amplitude, delay and depth fields and
// a bank of FM live oscillators that run at one rate a fixed fraction of a period apart.
// The concrete effects derive from LFO_Effect<their modulation base, oscillator count> and add
// their own delay lines, filters, delay and depth policy, reset and per-frame law.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "dsp/QL_BiQuad.h"
#include "dsp/QL_FM_Live_Oscillator.h"
#include "dsp/QL_Fractional_Delay_Line_Linear_Interpolation.h"
#include "dsp/QL_Sample_Pairs.h"
#include "effects/QL_Effect.h"

namespace ql_detail {

/// `value` if it is at least `floor`, otherwise `floor` (also for NaN).
inline double at_least(double value, double floor) noexcept {
  return value >= floor ? value : floor;
}

template <class Modulation_Base, std::size_t Oscillator_Count>
class LFO_Effect : public Modulation_Base {
 public:
  /// LFO rate in Hz for every oscillator; the phases keep running.
  void set_rate(double hz) noexcept override {
    rate = hz;
    for (auto& o : oscillators) o->set_frequency(hz);
  }
  /// Amount of amplitude modulation, used unchanged (the unit sends 0..1).
  void set_amplitude(double amount) noexcept override { amplitude = amount; }
  /// Modulation index of every oscillator.
  void set_modulation_index(double index) noexcept override {
    for (auto& o : oscillators) o->set_modulation_index(index);
  }
  /// Modulation frequency (as a multiple of the rate) of every oscillator.
  void set_modulation_frequency(double factor) noexcept override {
    for (auto& o : oscillators) o->set_modulation_factor(factor);
  }

  /// The oscillators back at their phase offsets; the audio history stays.
  void restart_oscillators() noexcept override { reset_oscillators(); }

  double get_rate() const noexcept { return rate; }
  double get_amplitude() const noexcept { return amplitude; }
  /// Seconds in the delay-based effects; as given in the others.
  double get_delay() const noexcept { return delay; }
  double get_depth() const noexcept { return depth; }

 protected:
  /// Builds the oscillators at `rate` with the given phase offsets (cycles), factor and index 0.
  LFO_Effect(double period, double initial_delay, double initial_depth,
             const std::array<double, Oscillator_Count>& phase_offsets)
      : Modulation_Base(period), delay(initial_delay), depth(initial_depth) {
    for (std::size_t i = 0; i < Oscillator_Count; ++i) {
      oscillators[i] =
          std::make_unique<QL_FM_Live_Oscillator>(this->effective_period, rate, phase_offsets[i]);
      oscillators[i]->set_modulation_factor(0.0);
      oscillators[i]->set_modulation_index(0.0);
    }
  }

  /// The LFO values of one frame, oscillator 0 first.
  using LFO_Values = std::array<double, Oscillator_Count>;

  /// The LFO values of a run of frames: element [k][i] is oscillator k's at the run's frame i.
  static constexpr std::uint32_t kRun = 64;
  using Run_Values = std::array<std::array<double, kRun>, Oscillator_Count>;

  /// Calls run(start, n, values) for consecutive runs of at most kRun frames that cover
  /// frames 0 .. count - 1 in order, `values` holding the unipolar values the oscillators give
  /// for frames start .. start + n - 1: what one next_sample_zero_one call per oscillator and
  /// frame would give. Nothing is kept between calls, so a setter or reset between two calls
  /// takes effect from the next frame.
  template <class Run>
  void for_each_run(std::uint32_t count, Run&& run) noexcept {
    Run_Values values;
    std::array<QL_FM_Live_Oscillator*, Oscillator_Count> bank;
    std::array<double*, Oscillator_Count> outputs;
    for (std::size_t k = 0; k < Oscillator_Count; ++k) {
      bank[k] = oscillators[k].get();
      outputs[k] = values[k].data();
    }
    for (std::uint32_t start = 0; start < count; start += kRun) {
      const std::uint32_t n = count - start < kRun ? count - start : kRun;
      QL_FM_Live_Oscillator::next_block_zero_one(bank.data(), Oscillator_Count, outputs.data(), n);
      run(start, n, static_cast<const Run_Values&>(values));
    }
  }

  /// Calls frame(i, m) for i = 0 .. count - 1 in order, m holding the oscillators' values
  /// for frame i (see for_each_run).
  template <class Frame>
  void for_each_frame(std::uint32_t count, Frame&& frame) noexcept {
    for_each_run(count, [&](std::uint32_t start, std::uint32_t n, const Run_Values& values) {
      for (std::uint32_t i = 0; i < n; ++i) frame(start + i, values_at(values, i));
    });
  }

  /// The oscillators' values at frame i of a run.
  static LFO_Values values_at(const Run_Values& values, std::uint32_t i) noexcept {
    LFO_Values m;
    for (std::size_t k = 0; k < Oscillator_Count; ++k) m[k] = values[k][i];
    return m;
  }

  /// The mono tremolo over a block: each sample times (v - 1) * amplitude + 1, v oscillator
  /// 0's value, two frames at a time. The mono panner computes the same.
  [[gnu::always_inline]] void run_tremolo_loop(double* buffer, std::uint32_t count) noexcept {
    const double a = amplitude;
    const auto run = [&](std::uint32_t start, std::uint32_t n, const Run_Values& lfo)
        __attribute__((always_inline)) {
      double* const x = buffer + start;
      for_sample_pairs(n, [&](std::uint32_t i, auto w) {
        put(w, x + i, ((get(w, lfo[0].data() + i) - 1.0) * a + 1.0) * get(w, x + i));
      });
    };
    for_each_run(count, run);
  }

  /// Restarts every oscillator at its phase offset, in order.
  void reset_oscillators() noexcept {
    for (auto& o : oscillators) o->reset(this->effective_period);
  }
  /// Lets a derived destructor delete the oscillators before its own objects.
  void release_oscillators() noexcept {
    for (auto& o : oscillators) o.reset();
  }

  double rate = 1.0;
  double amplitude = 0.0;
  double delay;
  double depth;
  std::array<std::unique_ptr<QL_FM_Live_Oscillator>, Oscillator_Count> oscillators;
};

/// The two low-pass sections in front of the delay lines of the analog chorus and flanger
/// classes: 2500 Hz then 2200 Hz, with the family's Q.
template <class Filter>
struct Analog_Filter_Pair {
  Analog_Filter_Pair(double period, double q) {
    first_filter = std::make_unique<Filter>(period);
    first_filter->set_frequency(2500.0);
    first_filter->set_resonance(q);
    second_filter = std::make_unique<Filter>(period);
    second_filter->set_frequency(2200.0);
    second_filter->set_resonance(q);
  }
  /// Clears both histories (and follows a new period).
  void reset(double period) noexcept {
    first_filter->set_sample_period(period);
    second_filter->set_sample_period(period);
  }
  void release() noexcept {
    first_filter.reset();
    second_filter.reset();
  }
  /// The largest gain of the two sections in series, |H1 H2| over 0 .. half the sample rate,
  /// at `period` seconds per sample (1 at DC, about 1.012 near 780 Hz at the usual rates).
  /// Evaluates the response on a grid and refines around its largest point: once per sample
  /// rate, never per sample. No allocation.
  double peak_gain(double period) const noexcept {
    Filter first(period);
    first.set_frequency(first_filter->get_frequency());
    first.set_resonance(first_filter->get_q());
    Filter second(period);
    second.set_frequency(second_filter->get_frequency());
    second.set_resonance(second_filter->get_q());
    const BiQuad_Normalised c[2] = {first.get_normalised(), second.get_normalised()};
    const auto squared_gain = [&c](double w) noexcept {
      const double c1 = std::cos(w), s1 = std::sin(w), c2 = std::cos(2.0 * w),
                   s2 = std::sin(2.0 * w);
      double g = 1.0;
      for (const BiQuad_Normalised& k : c) {
        const double nr = k.b0 + k.b1 * c1 + k.b2 * c2, ni = k.b1 * s1 + k.b2 * s2;
        const double dr = 1.0 + k.a1 * c1 + k.a2 * c2, di = k.a1 * s1 + k.a2 * s2;
        g *= (nr * nr + ni * ni) / (dr * dr + di * di);
      }
      return g;
    };
    constexpr int kSteps = 2048;
    constexpr double kPi = 3.141592653589793;
    const double step = kPi / kSteps;
    int best = 0;
    double best_gain = squared_gain(0.0);
    for (int i = 1; i < kSteps; ++i) {
      const double g = squared_gain(step * i);
      if (g > best_gain) {
        best_gain = g;
        best = i;
      }
    }
    // The response is smooth and has one peak: a ternary search between the grid neighbours.
    double low = step * (best > 0 ? best - 1 : 0);
    double high = step * (best + 1);
    for (int i = 0; i < 80; ++i) {
      const double a = low + (high - low) / 3.0;
      const double b = high - (high - low) / 3.0;
      if (squared_gain(a) < squared_gain(b)) {
        low = a;
      } else {
        high = b;
      }
    }
    const double refined = squared_gain(0.5 * (low + high));
    return std::sqrt(refined > best_gain ? refined : best_gain);
  }

  void process(double* x) noexcept {
    first_filter->process_sample(x, *x);
    second_filter->process_sample(x, *x);
  }
  void process(double* left, double* right) noexcept {
    first_filter->process_sample(left, right, *left, *right);
    second_filter->process_sample(left, right, *left, *right);
  }

  /// process() for a run of frames with both sections' state held in locals (in registers,
  /// where a loop keeps it); finish() stores it back. Nothing else may use the sections until
  /// then.
  class Stepper {
   public:
    explicit Stepper(Analog_Filter_Pair& pair) noexcept
        : first(*pair.first_filter), second(*pair.second_filter) {}
    void process(double* x) noexcept { *x = second.step(first.step(*x)); }
    void process(double* left, double* right) noexcept {
      using Pair = typename Filter::Pair;
      const Pair y = second.step(first.step(Pair{*left, *right}));
      *left = y[0];
      *right = y[1];
    }
    void finish() noexcept {
      first.finish();
      second.finish();
    }

   private:
    typename Filter::Section_Stepper first;
    typename Filter::Section_Stepper second;
  };

  std::unique_ptr<Filter> first_filter;
  std::unique_ptr<Filter> second_filter;
};

/// The analog flangers' loop: feedback, the two low-pass sections, the delay line (linear
/// interpolation never amplifies) and the amplitude gain (at most 1). The sections peak about
/// 1.2 % above unity, so a feedback near +-0.999 alone would give a loop gain above 1 and an
/// oscillation that never ends. The feedback that the loop runs with is bounded so that
/// |feedback| x peak gain stays at or below this, and every setting decays once the input
/// stops; a feedback inside the bound is used unchanged.
inline constexpr double kLoopGainLimit = 0.999;

/// The remembered output that is fed back is held within this bound, 120 dB above full
/// scale, as a last guard; no loop within kLoopGainLimit comes near it.
inline constexpr double kFeedbackMemoryLimit = 1.0e6;

inline double bound_feedback_memory(double v) noexcept {
  return v > kFeedbackMemoryLimit ? kFeedbackMemoryLimit
                                  : (v < -kFeedbackMemoryLimit ? -kFeedbackMemoryLimit : v);
}

}  // namespace ql_detail

namespace ql_detail {

/// No filters in front of the delay lines: every step passes the samples through.
struct No_Filters {
  No_Filters(double, double) noexcept {}
  void reset(double) noexcept {}
  void release() noexcept {}
  void process(double*) noexcept {}
  void process(double*, double*) noexcept {}
  struct Stepper {
    explicit Stepper(No_Filters&) noexcept {}
    void process(double*) noexcept {}
    void process(double*, double*) noexcept {}
    void finish() noexcept {}
  };
};

/// The plain flangers remember their output unchanged for the feedback.
struct Unbounded_Memory {
  double operator()(double v) const noexcept { return v; }
};
/// The analog ones hold it within kFeedbackMemoryLimit.
struct Bounded_Memory {
  double operator()(double v) const noexcept { return bound_feedback_memory(v); }
};

/// One delay line of type `Line`, mono or stereo.
template <class Line>
struct One_Delay_Line {
  using Line_Type = Line;
  One_Delay_Line(double rate, double capacity)
      : delay_line(std::make_unique<Line>(rate, capacity)) {}
  void reset(double rate) { delay_line->reset(rate); }
  void release() noexcept { delay_line.reset(); }
  std::unique_ptr<Line> delay_line;
};

/// A mono delay line per channel, for the effects that read left and right at different
/// delays.
struct Delay_Line_Pair {
  Delay_Line_Pair(double rate, double capacity)
      : delay_line_left(
            std::make_unique<QL_Fractional_Delay_Line_Linear_Interpolation_Mono>(rate, capacity)),
        delay_line_right(
            std::make_unique<QL_Fractional_Delay_Line_Linear_Interpolation_Mono>(rate, capacity)) {}
  void reset(double rate) {
    delay_line_left->reset(rate);
    delay_line_right->reset(rate);
  }
  void release() noexcept {
    delay_line_left.reset();
    delay_line_right.reset();
  }
  std::unique_ptr<QL_Fractional_Delay_Line_Linear_Interpolation_Mono> delay_line_left;
  std::unique_ptr<QL_Fractional_Delay_Line_Linear_Interpolation_Mono> delay_line_right;
};

/// The delay-based effects (vibrato, chorus and flanger families). Delay and depth arrive in
/// milliseconds and are kept in seconds, with the delay (and, where `Bounded_Depth`, the
/// depth) raised to at least `min_delay`, two effective sample periods fixed at construction.
/// `max_delay` is the capacity in seconds of each delay line in `Lines`; `Filters` sit in
/// front of the lines in the analog classes. The effect owns all of it and deletes it in the
/// order oscillators, delay lines, filters.
template <class Modulation_Base, std::size_t Oscillator_Count, bool Bounded_Depth, class Lines,
          class Filters = No_Filters>
class Swept_Delay_Effect : public LFO_Effect<Modulation_Base, Oscillator_Count> {
 public:
  ~Swept_Delay_Effect() override {
    this->release_oscillators();
    lines.release();
    filters.release();
  }

  void set_delay(double milliseconds) noexcept override {
    this->delay = at_least(milliseconds * 0.001, min_delay);
  }
  void set_depth(double milliseconds) noexcept override {
    const double seconds = milliseconds * 0.001;
    this->depth = Bounded_Depth ? at_least(seconds, min_delay) : seconds;
  }
  /// Restarts the oscillators and empties the delay lines (left before right) and filters.
  /// A new effective rate resizes the lines, which allocates.
  void reset() override {
    this->reset_oscillators();
    lines.reset(this->effective_rate);
    filters.reset(this->effective_period);
  }

  double get_min_delay() const noexcept { return min_delay; }
  double get_max_delay() const noexcept { return max_delay; }

  using Phase_Offsets = std::array<double, Oscillator_Count>;

 protected:
  using Line_Set = Lines;
  using Filter_Set = Filters;

  Swept_Delay_Effect(double period, double initial_delay, double initial_depth,
                     double line_capacity,
                     const std::array<double, Oscillator_Count>& phase_offsets,
                     double filter_resonance = 0.0)
      : LFO_Effect<Modulation_Base, Oscillator_Count>(period, initial_delay, initial_depth,
                                                      phase_offsets),
        min_delay(2.0 * this->effective_period),
        max_delay(line_capacity),
        lines(this->effective_rate, max_delay),
        filters(this->effective_period, filter_resonance) {}

  double min_delay;
  double max_delay;
  Lines lines;
  Filters filters;
};

/// An analog flanger (a Swept_Delay_Effect with an Analog_Filter_Pair in its loop) whose
/// loop gain is held to kLoopGainLimit: set_feedback stores the bounded feedback, and a new
/// sample period recomputes the sections' peak gain and bounds the feedback again. Nothing
/// here runs per sample.
template <class Swept>
class Bounded_Analog_Loop : public Swept {
 public:
  void set_feedback(double v) noexcept override {
    requested_feedback = clamp_feedback(v);
    this->feedback = bounded(requested_feedback);
  }
  void sample_period_changed() noexcept override {
    feedback_limit = limit_for(this->effective_period);
    this->feedback = bounded(requested_feedback);
  }
  /// The largest |feedback| the loop runs with at the current sample period.
  double get_feedback_limit() const noexcept { return feedback_limit; }

 protected:
  Bounded_Analog_Loop(double period, double initial_delay, double initial_depth,
                      double line_capacity, const typename Swept::Phase_Offsets& phase_offsets,
                      double filter_resonance)
      : Swept(period, initial_delay, initial_depth, line_capacity, phase_offsets, filter_resonance),
        feedback_limit(limit_for(this->effective_period)) {}

 private:
  double limit_for(double period) const noexcept {
    const double peak = this->filters.peak_gain(period);
    return peak > kLoopGainLimit ? kLoopGainLimit / peak : 1.0;
  }
  double bounded(double v) const noexcept {
    return v > feedback_limit ? feedback_limit : (v < -feedback_limit ? -feedback_limit : v);
  }

  double requested_feedback = 0.0;  // as set_feedback stored it before the loop bound
  double feedback_limit;
};

/// The flangers' feedback loop on a Swept_Delay_Effect (or a Bounded_Analog_Loop of one):
/// the remembered outputs, and the per-block loops that the concrete classes run. `Memory`
/// maps an output to what is remembered of it (Unbounded_Memory or Bounded_Memory).
template <class Base, class Memory>
class Flanger_Loop : public Base {
 public:
  /// Also forgets the fed-back outputs, first.
  void reset() override {
    last_output = {0.0, 0.0};
    Base::reset();
  }

 protected:
  using Base::Base;
  using Run_Values = typename Base::Run_Values;
  using LFO_Values = typename Base::LFO_Values;

  /// The flanger loop over a block, on one line (mono or stereo) and oscillator 0:
  /// u = x + feedback * last, through the filters into the line, read back at
  /// depth * m + delay with the gain (m - 1) * amplitude + 1. `Memory` turns each output into
  /// the value remembered in `last_output` for the next frame's feedback. The settings, the
  /// filters' and the line's state are held in locals for each run of frames. (The loops are
  /// forced inline so that they compile as they would written out in each class.)
  [[gnu::always_inline]] void run_flanger_loop(double* buffer, std::uint32_t count) noexcept {
    const auto run = [&](std::uint32_t start, std::uint32_t n, const Run_Values& lfo)
        __attribute__((always_inline)) {
      typename Base::Filter_Set::Stepper sections(this->filters);
      typename Base::Line_Set::Line_Type::Cursor line(*this->lines.delay_line);
      const double f = this->feedback;
      const double a = this->amplitude;
      const double d = this->depth;
      const double base = this->delay;
      double last = last_output[0];
      double* const x = buffer + start;
      for (std::uint32_t i = 0; i < n; ++i) {
        double u = x[i] + f * last;
        sections.process(&u);
        line.write(u);
        const double m = lfo[0][i];
        const double g = (m - 1.0) * a + 1.0;
        double y;
        line.read(d * m + base, &y);
        const double out = g * y;
        last = Memory{}(out);
        x[i] = out;
      }
      last_output[0] = last;
      line.finish();
      sections.finish();
    };
    this->for_each_run(count, run);
  }
  [[gnu::always_inline]] void run_flanger_loop(double* left, double* right,
                                               std::uint32_t count) noexcept {
    const auto run = [&](std::uint32_t start, std::uint32_t n, const Run_Values& lfo)
        __attribute__((always_inline)) {
      typename Base::Filter_Set::Stepper sections(this->filters);
      typename Base::Line_Set::Line_Type::Cursor line(*this->lines.delay_line);
      const double f = this->feedback;
      const double a = this->amplitude;
      const double d = this->depth;
      const double base = this->delay;
      double last_left = last_output[0];
      double last_right = last_output[1];
      double* const l = left + start;
      double* const r = right + start;
      for (std::uint32_t i = 0; i < n; ++i) {
        double ul = l[i] + f * last_left;
        double ur = r[i] + f * last_right;
        sections.process(&ul, &ur);
        line.write(ul, ur);
        const double m = lfo[0][i];
        const double g = (m - 1.0) * a + 1.0;
        double yl;
        double yr;
        line.read(d * m + base, &yl, &yr);
        const double out_left = g * yl;
        const double out_right = g * yr;
        last_left = Memory{}(out_left);
        last_right = Memory{}(out_right);
        l[i] = out_left;
        r[i] = out_right;
      }
      last_output[0] = last_left;
      last_output[1] = last_right;
      line.finish();
      sections.finish();
    };
    this->for_each_run(count, run);
  }

  /// The panning flanger loop over a block, a line per channel: oscillator 0 sweeps the left
  /// line, oscillator 1 the right one, and both gains follow oscillator 0, the left one falling
  /// (1 - amplitude * m0) as the right one rises ((m0 - 1) * amplitude + 1). `Memory` as in
  /// run_flanger_loop.
  [[gnu::always_inline]] void run_pan_flanger_loop(double* left, double* right,
                                                   std::uint32_t count) noexcept {
    const auto frame = [&](std::uint32_t i, const LFO_Values& lfo) __attribute__((always_inline)) {
      double ul = left[i] + last_output[0] * this->feedback;
      double ur = right[i] + last_output[1] * this->feedback;
      this->filters.process(&ul, &ur);
      this->lines.delay_line_left->write(ul);
      this->lines.delay_line_right->write(ur);
      const double m0 = lfo[0];
      const double m1 = lfo[1];
      double yl;
      double yr;
      this->lines.delay_line_left->read(this->depth * m0 + this->delay, &yl);
      this->lines.delay_line_right->read(this->delay + this->depth * m1, &yr);
      const double out_left = (1.0 - this->amplitude * m0) * yl;
      const double out_right = ((m0 - 1.0) * this->amplitude + 1.0) * yr;
      last_output[0] = Memory{}(out_left);
      last_output[1] = Memory{}(out_right);
      left[i] = out_left;
      right[i] = out_right;
    };
    this->for_each_frame(count, frame);
  }

  std::array<double, 2> last_output{};  // the previous outputs (left, right; mono uses left)
};

}  // namespace ql_detail
