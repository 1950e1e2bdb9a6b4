// Reference models of the twenty modulation effects, written from their per-frame algorithms
// with a plain LFO written from its formulas and the library's delay lines and biquads as
// building blocks (those are tested on their own). Each model evaluates every expression in the order the algorithm fixes, so
// an effect that reorders an operation, reads the LFO at another time or forgets a state
// variable differs from its model in the last bits. The models contain no safety bounds: where the
// effect bounds a value, it must not change the output of a stable setting.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>

#include "dsp/QL_BiQuad.h"
#include "dsp/QL_Fractional_Delay_Line_Linear_Interpolation.h"
#include "effect_test_support.h"
#include "tests/dsp/fm_live_reference.h"

namespace effect_test {

/// Timing, feedback bound and the setter interface shared by all models.
class Reference_Effect {
 public:
  // Runs before the members of the derived models are built, so their initialisers can already use
  // effective_period and effective_rate.
  explicit Reference_Effect(double period) { store_period(period); }
  virtual ~Reference_Effect() = default;
  Reference_Effect(const Reference_Effect&) = delete;
  Reference_Effect& operator=(const Reference_Effect&) = delete;

  virtual void set_rate(double hz) = 0;
  virtual void set_amplitude(double a) { amplitude = a; }
  virtual void set_delay(double ms) = 0;
  virtual void set_depth(double ms) = 0;
  // The two ends behave differently from a plain clamp to 0.999: 1.0 and 7.0 are stored as 0.999
  // and -1.0 as -0.999, but 0.9995 is below 1.0 and stays as given. The negated test also sends
  // NaN to -0.999.
  void set_feedback(double v) {
    if (v >= 1.0) {
      feedback = 0.999;
    } else if (!(v > -1.0)) {
      feedback = -0.999;
    } else {
      feedback = v;
    }
  }
  virtual void set_modulation_index(double index) = 0;
  virtual void set_modulation_frequency(double factor) = 0;
  virtual void reset() = 0;
  /// One frame in place; mono models use only `left`.
  virtual void frame(double& left, double& right) = 0;

  // The reset runs even when the period is unchanged, because handing back the same period is how
  // an effect is restarted. The new period is stored first, so reset() passes the updated values
  // on to the LFOs, lines and filters.
  void set_sample_period(double period) {
    if (period != sample_period) store_period(period);
    reset();
  }

 protected:
  // Dividing and multiplying by 1.0 is exact, so the effective values equal the plain ones bit for
  // bit. The models hand effective_period to LFOs and filters and effective_rate to delay lines.
  void store_period(double period) {
    sample_period = period;
    sample_rate = 1.0 / period;
    effective_period = period / 1.0;
    effective_rate = sample_rate * 1.0;
  }

  double sample_period = 0.0;
  double sample_rate = 0.0;
  double effective_period = 0.0;
  double effective_rate = 0.0;
  // At 0 both gain forms used by the models, 1 - amplitude * v and (v - 1) * amplitude + 1, are
  // exactly 1.
  double amplitude = 0.0;
  double feedback = 0.0;
};

/// The sine the models' LFOs evaluate: the LFOs' own vector sine unless a
/// Library_Sine_Models is in scope, in which case the models built meanwhile use the library
/// sine.
inline zelkor_test::Sine& reference_sine() {
  // A static in an inline function is one object for the whole program. It is returned by
  // reference so that Library_Sine_Models can replace it for every model built afterwards.
  static zelkor_test::Sine sine = zelkor_test::lfo_sine;
  return sine;
}

struct Library_Sine_Models {
  Library_Sine_Models() { reference_sine() = zelkor_test::library_sine; }
  // Goes back to lfo_sine, not to the value found on entry, so when two scopes are nested the end
  // of the inner one ends the effect of the outer one too.
  ~Library_Sine_Models() { reference_sine() = zelkor_test::lfo_sine; }
  // A copy would switch the sine back when it is destroyed, while the first object is still in
  // scope.
  Library_Sine_Models(const Library_Sine_Models&) = delete;
  Library_Sine_Models& operator=(const Library_Sine_Models&) = delete;
};

/// A bank of LFOs at one rate with fixed phase offsets, factor and index 0 at the start,
/// each a plain oscillator written from the formulas that takes one sine per call.
template <std::size_t N>
class Lfo_Bank {
 public:
  // Offsets are in cycles, so 0.25 starts an oscillator a quarter period ahead. The sine is picked
  // up here, once per oscillator; a later change of reference_sine() does not reach a bank that
  // already exists.
  Lfo_Bank(double period, const std::array<double, N>& offsets) {
    for (std::size_t i = 0; i < N; ++i) {
      lfo[i] = std::make_unique<zelkor_test::Ref_FM_Live_Oscillator>(period, 1.0, offsets[i],
                                                                     reference_sine());
      lfo[i]->set_modulation_factor(0.0);
      lfo[i]->set_modulation_index(0.0);
    }
  }
  void set_frequency(double hz) {
    for (auto& o : lfo) o->set_frequency(hz);
  }
  void set_index(double i) {
    for (auto& o : lfo) o->set_modulation_index(i);
  }
  void set_factor(double f) {
    for (auto& o : lfo) o->set_modulation_factor(f);
  }
  // Takes the period again so that a changed sample period reaches the oscillators; their rate,
  // index and factor are not sent again.
  void reset(double period) {
    for (auto& o : lfo) o->reset(period);
  }
  // Advances oscillator i alone. A frame therefore has to call this exactly once for each i, or
  // the oscillators lose their fixed phase distance. The value runs from 0 to 1 and is 0.5 at
  // phase 0.
  double next(std::size_t i) { return lfo[i]->next_sample_zero_one(); }

 private:
  std::array<std::unique_ptr<zelkor_test::Ref_FM_Live_Oscillator>, N> lfo;
};

/// Models that keep the LFO parameters but no delay: tremolo and panner.
class Reference_Level_Effect : public Reference_Effect {
 public:
  // The mono law scales the left sample, the stereo tremolo scales both by one gain, and the
  // panner moves the two gains in opposite directions.
  enum class Law { tremolo_mono, tremolo_stereo, panner_stereo };
  Reference_Level_Effect(double period, Law l)
      : Reference_Effect(period), law(l), lfo(effective_period, {0.0}) {}

  void set_rate(double hz) override { lfo.set_frequency(hz); }
  // Delay and depth have no meaning here but are accepted, so that the same seven setter calls
  // work on every model. Feedback is likewise stored by the base class and not read by frame().
  void set_delay(double) override {}
  void set_depth(double) override {}
  void set_modulation_index(double i) override { lfo.set_index(i); }
  void set_modulation_frequency(double f) override { lfo.set_factor(f); }
  void reset() override { lfo.reset(effective_period); }

  void frame(double& left, double& right) override {
    // Read once before the branch, so the LFO advances by one step per frame under every law.
    const double v = lfo.next(0);
    if (law == Law::panner_stereo) {
      // With amplitude 1, v = 0.5 gives both sides 0.5, v = 1 silences the left and leaves the
      // right at full level, and v = 0 does the reverse.
      left = left * (1.0 - amplitude * v);
      right = right * ((v - 1.0) * amplitude + 1.0);
      return;
    }
    // Ranges from 1 - amplitude at v = 0 to 1 at v = 1, for example 0.4 to 1 with amplitude 0.6.
    // Rewriting it as 1 - amplitude * (1 - v) is equal on paper but can round differently, which
    // would break a bitwise comparison.
    const double g = (v - 1.0) * amplitude + 1.0;
    left = left * g;
    if (law == Law::tremolo_stereo) right = right * g;
  }

 private:
  Law law;
  Lfo_Bank<1> lfo;
};

/// Delay and depth in seconds with the lower bound of two effective periods.
class Reference_Delay_Effect : public Reference_Effect {
 public:
  // The initial values are in seconds, while the setters take milliseconds, and they are stored
  // without applying the lower bound.
  Reference_Delay_Effect(double period, double initial_delay, double initial_depth,
                         bool bounded_depth)
      : Reference_Effect(period),
        delay(initial_delay),
        depth(initial_depth),
        min_delay(2.0 * effective_period),
        depth_is_bounded(bounded_depth) {}

  // Multiplies by 0.001 instead of dividing by 1000, because the two round differently for some
  // values. At 48 kHz the bound is 2 / 48000 s, about 0.042 ms, so a delay of 0 becomes two
  // frames. The negated comparison also turns NaN into the bound.
  void set_delay(double ms) override {
    delay = ms * 0.001;
    if (!(delay >= min_delay)) delay = min_delay;
  }
  // With the bound, a depth of 0 still sweeps the delay by two periods: 25 ms at 48 kHz then moves
  // between 1200 and 1202 frames. Without it, 0 is kept and the delay stands still.
  void set_depth(double ms) override {
    depth = ms * 0.001;
    if (depth_is_bounded && !(depth >= min_delay)) depth = min_delay;
  }

 protected:
  double delay;
  double depth;
  double min_delay;
  bool depth_is_bounded;
};

/// Vibrato (mono, stereo) and pan vibrato (stereo); the mono pan vibrato is the mono vibrato.
class Reference_Vibrato : public Reference_Delay_Effect {
 public:
  // The initial delay of 0 has no effect, since frame() derives its read position from the depth
  // alone. Both lines are built, but frame() uses just the one that matches is_stereo; is_pan
  // matters only in stereo.
  Reference_Vibrato(double period, bool is_stereo, bool is_pan)
      : Reference_Delay_Effect(period, 0.0, 0.001, true),
        stereo(is_stereo),
        pan(is_pan),
        lfo(effective_period, {0.0}),
        mono_line(effective_rate, 0.1),
        stereo_line(effective_rate, 0.1) {}

  void set_rate(double hz) override { lfo.set_frequency(hz); }
  void set_modulation_index(double i) override { lfo.set_index(i); }
  void set_modulation_frequency(double f) override { lfo.set_factor(f); }
  // Restarts the LFO and both lines and leaves amplitude, depth and the other settings as they
  // are.
  void reset() override {
    lfo.reset(effective_period);
    mono_line.reset(effective_rate);
    stereo_line.reset(effective_rate);
  }

  void frame(double& left, double& right) override {
    if (stereo) {
      // The write comes before the read, so the newest sample counts as one period of delay: a
      // read at two periods returns the input of the previous frame.
      stereo_line.write(left, right);
    } else {
      mono_line.write(left);
    }
    const double v = lfo.next(0);
    // Bounding the depth is not enough, because v can approach 0, so the product is bounded again.
    // With a depth of 1 ms at 48 kHz, v = 0.5 reads 24 frames back, while v = 0.01 would give 0.48
    // frames and is raised to 2.
    const double d = min_delay > v * depth ? min_delay : v * depth;
    double yl = 0.0;
    double yr = 0.0;
    if (stereo) {
      stereo_line.read(d, &yl, &yr);
    } else {
      mono_line.read(d, &yl);
    }
    // The same v drives delay and level, so the left output is quietest where the delay is
    // longest.
    left = yl * (1.0 - amplitude * v);
    // The pan form gives the right side the opposite gain: with amplitude 1 and v = 0.25 the left
    // is scaled by 0.75 and the right by 0.25. The plain stereo form uses the left gain on both
    // sides.
    if (stereo) right = pan ? yr * ((v - 1.0) * amplitude + 1.0) : yr * (1.0 - amplitude * v);
  }

 private:
  bool stereo;
  bool pan;
  Lfo_Bank<1> lfo;
  QL_Fractional_Delay_Line_Linear_Interpolation_Mono mono_line;
  QL_Fractional_Delay_Line_Linear_Interpolation_Stereo stereo_line;
};

/// The two low-pass sections of the analog classes, mono or stereo.
template <class Filter>
struct Reference_Filters {
  // Both sections share one resonance, which the callers choose: 0.95 for the choruses and 0.75
  // for the flangers.
  Reference_Filters(double period, double q) : first(period), second(period) {
    first.set_frequency(2500.0);
    first.set_resonance(q);
    second.set_frequency(2200.0);
    second.set_resonance(q);
  }
  // Only the period is passed on. Cutoffs and resonance are not set again, so the models rely on
  // the filters keeping them across this call.
  void reset(double period) {
    first.set_sample_period(period);
    second.set_sample_period(period);
  }
  Filter first;
  Filter second;
};

/// Chorus and analog chorus, mono and stereo.
class Reference_Chorus : public Reference_Delay_Effect {
 public:
  // Four voices a quarter cycle apart, shared by both channels in stereo. The depth is not
  // bounded, so a depth of 0 gives four voices at the same fixed delay.
  Reference_Chorus(double period, bool is_stereo, bool is_analog)
      : Reference_Delay_Effect(period, 0.025, 0.005, false),
        stereo(is_stereo),
        analog(is_analog),
        lfo(effective_period, {0.0, 0.25, 0.5, 0.75}),
        mono_line(effective_rate, 0.1),
        stereo_line(effective_rate, 0.5),
        mono_filters(effective_period, 0.95),
        stereo_filters(effective_period, 0.95) {}

  void set_rate(double hz) override { lfo.set_frequency(hz); }
  void set_modulation_index(double i) override { lfo.set_index(i); }
  void set_modulation_frequency(double f) override { lfo.set_factor(f); }
  void reset() override {
    lfo.reset(effective_period);
    mono_line.reset(effective_rate);
    stereo_line.reset(effective_rate);
    mono_filters.reset(effective_period);
    stereo_filters.reset(effective_period);
  }

  void frame(double& left, double& right) override {
    double l = left;
    double r = right;
    // Filtering happens before the write, so all four voices read the filtered signal. The first
    // section feeds the second, and swapping them would change the rounding.
    if (analog) {
      if (stereo) {
        stereo_filters.first.process_sample(&l, &r, l, r);
        stereo_filters.second.process_sample(&l, &r, l, r);
      } else {
        mono_filters.first.process_sample(&l, l);
        mono_filters.second.process_sample(&l, l);
      }
    }
    if (stereo) {
      stereo_line.write(l, r);
    } else {
      mono_line.write(l);
    }
    std::array<double, 4> m{};
    // Each LFO value is kept because it sets both the delay and the gain of its voice; a second
    // call to next() would advance the phase.
    for (std::size_t i = 0; i < 4; ++i) m[i] = lfo.next(i);
    std::array<double, 4> yl{};
    std::array<double, 4> yr{};
    for (std::size_t i = 0; i < 4; ++i) {
      // For a delay of 7 ms, a depth of 1.3 ms and m = 0.5 this is 7.65 ms, or 367.2 frames at 48
      // kHz; the line interpolates the fraction.
      const double d = depth * m[i] + delay;
      if (stereo) {
        stereo_line.read(d, &yl[i], &yr[i]);
      } else {
        mono_line.read(d, &yl[i]);
      }
    }
    std::array<double, 4> g{};
    for (std::size_t i = 0; i < 4; ++i) g[i] = (m[i] - 1.0) * amplitude + 1.0;
    // The sum is grouped from left to right and halved last, since floating-point addition is not
    // associative. The output holds no dry signal. With index 0 the four LFO values add up to 2,
    // so a constant input is scaled by 2 - amplitude, for example by 1.4 at amplitude 0.6.
    left = (((g[0] * yl[0] + g[1] * yl[1]) + g[2] * yl[2]) + g[3] * yl[3]) * 0.5;
    if (stereo) right = (((g[0] * yr[0] + g[1] * yr[1]) + g[2] * yr[2]) + g[3] * yr[3]) * 0.5;
  }

 private:
  bool stereo;
  bool analog;
  Lfo_Bank<4> lfo;
  QL_Fractional_Delay_Line_Linear_Interpolation_Mono mono_line;
  QL_Fractional_Delay_Line_Linear_Interpolation_Stereo stereo_line;
  Reference_Filters<QL_LowPass_BiQuad_Mono> mono_filters;
  Reference_Filters<QL_LowPass_BiQuad_Stereo> stereo_filters;
};

/// Pan chorus and analog pan chorus (stereo only).
class Reference_Pan_Chorus : public Reference_Delay_Effect {
 public:
  // Voices 0 and 1 belong to the left line and are half a cycle apart. Voices 2 and 3 belong to
  // the right line and run a quarter cycle ahead of them.
  Reference_Pan_Chorus(double period, bool is_analog)
      : Reference_Delay_Effect(period, 0.025, 0.005, false),
        analog(is_analog),
        lfo(effective_period, {0.0, 0.5, 0.25, 0.75}),
        line_left(effective_rate, 0.5),
        line_right(effective_rate, 0.5),
        filters(effective_period, 0.95) {}

  void set_rate(double hz) override { lfo.set_frequency(hz); }
  void set_modulation_index(double i) override { lfo.set_index(i); }
  void set_modulation_frequency(double f) override { lfo.set_factor(f); }
  void reset() override {
    lfo.reset(effective_period);
    line_left.reset(effective_rate);
    line_right.reset(effective_rate);
    filters.reset(effective_period);
  }

  void frame(double& left, double& right) override {
    if (analog) {
      filters.first.process_sample(&left, &right, left, right);
      filters.second.process_sample(&left, &right, left, right);
    }
    // Two mono lines are needed because the channels are read at different delays in the same
    // frame.
    line_left.write(left);
    line_right.write(right);
    const double m0 = lfo.next(0);
    const double m1 = lfo.next(1);
    const double m2 = lfo.next(2);
    const double m3 = lfo.next(3);
    double ya = 0.0;
    double yb = 0.0;
    double yc = 0.0;
    double yd = 0.0;
    line_left.read(depth * m0 + delay, &ya);
    line_left.read(depth * m1 + delay, &yb);
    line_right.read(depth * m2 + delay, &yc);
    // Swapping the two operands of a single addition does not change the result; it is the
    // grouping of longer sums that has to be preserved.
    line_right.read(delay + depth * m3, &yd);
    left = ((1.0 - amplitude * m0) * ya + (1.0 - amplitude * m1) * yb) * 0.5;
    // The right gains use m0 and m1, the LFOs of the left voices, so each pair is panned in
    // opposition: with amplitude 1 and m0 = 0.75, ya is scaled by 0.25 and yc by 0.75. m2 and m3
    // move only the right delays.
    right = (((m0 - 1.0) * amplitude + 1.0) * yc + ((m1 - 1.0) * amplitude + 1.0) * yd) * 0.5;
  }

 private:
  bool analog;
  Lfo_Bank<4> lfo;
  QL_Fractional_Delay_Line_Linear_Interpolation_Mono line_left;
  QL_Fractional_Delay_Line_Linear_Interpolation_Mono line_right;
  Reference_Filters<QL_LowPass_BiQuad_Stereo> filters;
};

/// Flanger and analog flanger, mono (depth bounded, 0.1 s line) and stereo (depth as given,
/// 0.5 s line).
class Reference_Flanger : public Reference_Delay_Effect {
 public:
  Reference_Flanger(double period, bool is_stereo, bool is_analog)
      : Reference_Delay_Effect(period, 0.025, 0.005, !is_stereo),
        stereo(is_stereo),
        analog(is_analog),
        lfo(effective_period, {0.0}),
        mono_line(effective_rate, 0.1),
        stereo_line(effective_rate, 0.5),
        mono_filters(effective_period, 0.75),
        stereo_filters(effective_period, 0.75) {}

  void set_rate(double hz) override { lfo.set_frequency(hz); }
  void set_modulation_index(double i) override { lfo.set_index(i); }
  void set_modulation_frequency(double f) override { lfo.set_factor(f); }
  // The fed-back samples are cleared along with the line; otherwise the first frame after a
  // restart would still contain the old output.
  void reset() override {
    last_left = 0.0;
    last_right = 0.0;
    lfo.reset(effective_period);
    mono_line.reset(effective_rate);
    stereo_line.reset(effective_rate);
    mono_filters.reset(effective_period);
    stereo_filters.reset(effective_period);
  }

  void frame(double& left, double& right) override {
    // Feeds back the previous frame's output, taken after the LFO gain. The signal thus passes
    // gain, feedback and, in the analog form, both filters on every trip round the loop. In mono
    // ur is computed but not used.
    double ul = left + feedback * last_left;
    double ur = right + feedback * last_right;
    if (analog) {
      if (stereo) {
        stereo_filters.first.process_sample(&ul, &ur, ul, ur);
        stereo_filters.second.process_sample(&ul, &ur, ul, ur);
      } else {
        mono_filters.first.process_sample(&ul, ul);
        mono_filters.second.process_sample(&ul, ul);
      }
    }
    if (stereo) {
      stereo_line.write(ul, ur);
    } else {
      mono_line.write(ul);
    }
    const double m = lfo.next(0);
    const double g = (m - 1.0) * amplitude + 1.0;
    double yl = 0.0;
    double yr = 0.0;
    if (stereo) {
      stereo_line.read(depth * m + delay, &yl, &yr);
    } else {
      mono_line.read(depth * m + delay, &yl);
    }
    // Saved for the next frame's input. In stereo at 48 kHz with a 25 ms delay, depth 0, amplitude
    // 0 and feedback 0.5, an impulse of 1 leaves at frame 1199, re-enters at frame 1200 and leaves
    // again at frame 2399 as 0.5.
    last_left = g * yl;
    left = last_left;
    if (stereo) {
      last_right = g * yr;
      right = last_right;
    }
  }

 private:
  bool stereo;
  bool analog;
  Lfo_Bank<1> lfo;
  QL_Fractional_Delay_Line_Linear_Interpolation_Mono mono_line;
  QL_Fractional_Delay_Line_Linear_Interpolation_Stereo stereo_line;
  Reference_Filters<QL_LowPass_BiQuad_Mono> mono_filters;
  Reference_Filters<QL_LowPass_BiQuad_Stereo> stereo_filters;
  double last_left = 0.0;
  double last_right = 0.0;
};

/// Pan flanger and analog pan flanger (stereo only, depth bounded).
class Reference_Pan_Flanger : public Reference_Delay_Effect {
 public:
  // The right LFO runs a quarter cycle ahead. At rate 0 and 48 kHz, a 25 ms delay with depth 0,
  // raised to two periods, gives 1201 frames on the left (m0 = 0.5) and 1202 on the right (m1 =
  // 1).
  Reference_Pan_Flanger(double period, bool is_analog)
      : Reference_Delay_Effect(period, 0.025, 0.005, true),
        analog(is_analog),
        lfo(effective_period, {0.0, 0.25}),
        line_left(effective_rate, 0.5),
        line_right(effective_rate, 0.5),
        filters(effective_period, 0.75) {}

  void set_rate(double hz) override { lfo.set_frequency(hz); }
  void set_modulation_index(double i) override { lfo.set_index(i); }
  void set_modulation_frequency(double f) override { lfo.set_factor(f); }
  void reset() override {
    last_left = 0.0;
    last_right = 0.0;
    lfo.reset(effective_period);
    line_left.reset(effective_rate);
    line_right.reset(effective_rate);
    filters.reset(effective_period);
  }

  void frame(double& left, double& right) override {
    // Each channel takes back only its own output, so the two loops stay separate even though they
    // share the stereo filters.
    double ul = left + last_left * feedback;
    double ur = right + last_right * feedback;
    if (analog) {
      filters.first.process_sample(&ul, &ur, ul, ur);
      filters.second.process_sample(&ul, &ur, ul, ur);
    }
    line_left.write(ul);
    line_right.write(ur);
    const double m0 = lfo.next(0);
    const double m1 = lfo.next(1);
    double yl = 0.0;
    double yr = 0.0;
    line_left.read(depth * m0 + delay, &yl);
    line_right.read(delay + depth * m1, &yr);
    left = (1.0 - amplitude * m0) * yl;
    // Both gains follow m0, while m1 moves only the right delay. At amplitude 1 and m0 = 1 the
    // left is silent and the right is at full level.
    right = ((m0 - 1.0) * amplitude + 1.0) * yr;
    // Stored after panning, so a side that is faded out also feeds less back into its own loop.
    last_left = left;
    last_right = right;
  }

 private:
  bool analog;
  Lfo_Bank<2> lfo;
  QL_Fractional_Delay_Line_Linear_Interpolation_Mono line_left;
  QL_Fractional_Delay_Line_Linear_Interpolation_Mono line_right;
  Reference_Filters<QL_LowPass_BiQuad_Stereo> filters;
  double last_left = 0.0;
  double last_right = 0.0;
};

/// The model of the class named `name` (as in all_effect_classes()).
inline std::unique_ptr<Reference_Effect> make_reference(const std::string& name, double period) {
  using Law = Reference_Level_Effect::Law;
  // The mono panner shares the mono tremolo's model, as one channel has no opposite side to move
  // to.
  if (name == "Tremolo_Mono" || name == "Panner_Mono") {
    return std::make_unique<Reference_Level_Effect>(period, Law::tremolo_mono);
  }
  if (name == "Tremolo_Stereo") {
    return std::make_unique<Reference_Level_Effect>(period, Law::tremolo_stereo);
  }
  if (name == "Panner_Stereo") {
    return std::make_unique<Reference_Level_Effect>(period, Law::panner_stereo);
  }
  // The flags are stereo first and then pan for the vibrato, and stereo first and then analog for
  // the chorus and flanger. Two bools swapped by mistake would still compile.
  if (name == "Vibrato_Mono" || name == "Pan_Vibrato_Mono") {
    return std::make_unique<Reference_Vibrato>(period, false, false);
  }
  if (name == "Vibrato_Stereo") return std::make_unique<Reference_Vibrato>(period, true, false);
  if (name == "Pan_Vibrato_Stereo") {
    return std::make_unique<Reference_Vibrato>(period, true, true);
  }
  if (name == "Chorus_Mono") return std::make_unique<Reference_Chorus>(period, false, false);
  if (name == "Chorus_Stereo") return std::make_unique<Reference_Chorus>(period, true, false);
  if (name == "Analog_Chorus_Mono") {
    return std::make_unique<Reference_Chorus>(period, false, true);
  }
  if (name == "Analog_Chorus_Stereo") {
    return std::make_unique<Reference_Chorus>(period, true, true);
  }
  if (name == "Pan_Chorus_Stereo") return std::make_unique<Reference_Pan_Chorus>(period, false);
  if (name == "Analog_Pan_Chorus_Stereo") {
    return std::make_unique<Reference_Pan_Chorus>(period, true);
  }
  if (name == "Flanger_Mono") return std::make_unique<Reference_Flanger>(period, false, false);
  if (name == "Flanger_Stereo") return std::make_unique<Reference_Flanger>(period, true, false);
  if (name == "Analog_Flanger_Mono") {
    return std::make_unique<Reference_Flanger>(period, false, true);
  }
  if (name == "Analog_Flanger_Stereo") {
    return std::make_unique<Reference_Flanger>(period, true, true);
  }
  if (name == "Pan_Flanger_Stereo") return std::make_unique<Reference_Pan_Flanger>(period, false);
  if (name == "Analog_Pan_Flanger_Stereo") {
    return std::make_unique<Reference_Pan_Flanger>(period, true);
  }
  // A name that matches none of the above gives a null pointer, so the caller has to pass a listed
  // name or check the result before using it.
  return nullptr;
}

}  // namespace effect_test
