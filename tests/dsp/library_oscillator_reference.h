// Plain references for the LFO and BLIT library tests, written from the defining formulas:
// the QL_Oscillator setter rules, the recursive sine and the ramp (children of the composite
// oscillators), and a scenario runner that drives a library oscillator and its reference
// through the same steps and compares every sample bit for bit.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "dsp/QL_Oscillator.h"
#include "test_support.h"

namespace zelkor_test {

/// The base class rules: exact comparisons, frequency_changed on a frequency or phase change,
/// sample_period_changed on a period change, and reset after every set_sample_period.
struct Ref_Oscillator {
  double sample_period;
  double frequency;
  double phase;

  Ref_Oscillator(double t, double f, double p) : sample_period(t), frequency(f), phase(p) {}
  virtual ~Ref_Oscillator() = default;
  Ref_Oscillator(const Ref_Oscillator&) = delete;
  Ref_Oscillator& operator=(const Ref_Oscillator&) = delete;

  virtual double next_sample() = 0;
  virtual void frequency_changed() = 0;
  virtual void sample_period_changed() = 0;
  virtual void reset() = 0;

  void set_frequency_and_phase(double f, double p) {
    if (f != frequency || p != phase) {
      frequency = f;
      phase = p;
      frequency_changed();
    }
  }
  void set_frequency(double f) {
    if (f != frequency) {
      frequency = f;
      frequency_changed();
    }
  }
  void set_phase(double p) {
    if (p != phase) {
      phase = p;
      frequency_changed();
    }
  }
  void set_sample_period(double t) {
    if (t != sample_period) {
      sample_period = t;
      sample_period_changed();
    }
    reset();
  }
};

/// Recursive sine: w = f T 2 pi, p = 2 pi phase, coefficient 2 cos w, y1 = sin(p - w),
/// y2 = sin(p - 2w) at every restart; y = coefficient y1 - y2 per sample.
struct Ref_Sine final : Ref_Oscillator {
  double coefficient = 0.0, y1 = 0.0, y2 = 0.0;

  Ref_Sine(double t, double f, double p) : Ref_Oscillator(t, f, p) { restart(); }
  void restart() {
    const double w = frequency * sample_period * (2.0 * std::numbers::pi);
    const double p = (2.0 * std::numbers::pi) * phase;
    coefficient = 2.0 * rt_cos(w);
    y1 = rt_sin(p - w);
    y2 = rt_sin(p - 2.0 * w);
  }
  double next_sample() override {
    const double y = coefficient * y1 - y2;
    y2 = y1;
    y1 = y;
    return y;
  }
  void frequency_changed() override { restart(); }
  void sample_period_changed() override { restart(); }
  void reset() override { restart(); }
};

/// Ramp 0..1: increment f T, value = phase at every restart; wrap by 1 above 1.
struct Ref_Ramp final : Ref_Oscillator {
  double value = 0.0, increment = 0.0;

  Ref_Ramp(double t, double f, double p) : Ref_Oscillator(t, f, p) { restart(); }
  void restart() {
    increment = frequency * sample_period;
    value = phase;
  }
  void restart_phase() { value = phase; }
  double next_sample() override {
    const double out = value;
    value += increment;
    if (value > 1.0) value -= 1.0;
    return out;
  }
  void frequency_changed() override { restart(); }
  void sample_period_changed() override { restart(); }
  void reset() override { restart(); }
};

// ---------------------------------------------------------------------------------------------
// Scenarios

enum class Op {
  run,                  // `count` calls of next_sample, compared bit for bit
  frequency,            // set_frequency(a)
  phase,                // set_phase(a)
  frequency_and_phase,  // set_frequency_and_phase(a, b)
  sample_period,        // set_sample_period(a)
  harmonics,            // set_harmonics(a), BLIT classes
  update_kernel,        // update_kernel(), BLIT classes
  restart_phase,        // restart_phase(), ramp, saw and square LFOs
  hook_frequency,       // frequency_changed() called directly
  hook_sample_period,   // sample_period_changed() called directly
  hook_reset,           // reset() called directly
};

struct Step {
  Op op;
  double a = 0.0;
  double b = 0.0;
  long count = 0;
};

inline Step run(long n) { return {Op::run, 0.0, 0.0, n}; }
inline Step freq(double f) { return {Op::frequency, f}; }
inline Step phase(double p) { return {Op::phase, p}; }
inline Step freq_phase(double f, double p) { return {Op::frequency_and_phase, f, p}; }
inline Step period(double t) { return {Op::sample_period, t}; }
inline Step harmonics(std::uint32_t h) { return {Op::harmonics, static_cast<double>(h)}; }
inline Step update_kernel() { return {Op::update_kernel}; }
inline Step restart_phase() { return {Op::restart_phase}; }
inline Step hook_frequency() { return {Op::hook_frequency}; }
inline Step hook_sample_period() { return {Op::hook_sample_period}; }
inline Step hook_reset() { return {Op::hook_reset}; }

/// Applies `steps` to the library oscillator (through its QL_Oscillator interface where the
/// base declares the operation) and to the reference; fails at the first differing sample.
template <class Lib, class Ref>
::testing::AssertionResult follow_identically(Lib& lib, Ref& ref, const std::vector<Step>& steps) {
  QL_Oscillator& base = lib;
  long overall = 0;
  for (std::size_t k = 0; k < steps.size(); ++k) {
    const Step& st = steps[k];
    switch (st.op) {
      case Op::run:
        for (long n = 0; n < st.count; ++n, ++overall) {
          const double got = base.next_sample();
          const double want = ref.next_sample();
          if (bits(got) != bits(want)) {
            return ::testing::AssertionFailure()
                   << "step " << k << ", sample " << n << " of the step (" << overall
                   << " overall): library " << describe(got) << ", reference " << describe(want);
          }
        }
        break;
      case Op::frequency:
        base.set_frequency(st.a);
        ref.set_frequency(st.a);
        break;
      case Op::phase:
        base.set_phase(st.a);
        ref.set_phase(st.a);
        break;
      case Op::frequency_and_phase:
        base.set_frequency_and_phase(st.a, st.b);
        ref.set_frequency_and_phase(st.a, st.b);
        break;
      case Op::sample_period:
        base.set_sample_period(st.a);
        ref.set_sample_period(st.a);
        break;
      case Op::harmonics:
        if constexpr (requires { lib.set_harmonics(0u); }) {
          lib.set_harmonics(static_cast<std::uint32_t>(st.a));
          ref.set_harmonics(static_cast<std::uint32_t>(st.a));
        }
        break;
      case Op::update_kernel:
        if constexpr (requires { lib.update_kernel(); }) {
          lib.update_kernel();
          ref.update_kernel();
        }
        break;
      case Op::restart_phase:
        if constexpr (requires { lib.restart_phase(); }) {
          lib.restart_phase();
          ref.restart_phase();
        }
        break;
      case Op::hook_frequency:
        base.frequency_changed();
        ref.frequency_changed();
        break;
      case Op::hook_sample_period:
        base.sample_period_changed();
        ref.sample_period_changed();
        break;
      case Op::hook_reset:
        base.reset();
        ref.reset();
        break;
    }
  }
  return ::testing::AssertionSuccess();
}

/// Start settings of the bit-exact scenarios.
struct Start {
  double sample_period;
  double frequency;
  double phase;
};

inline std::ostream& operator<<(std::ostream& out, const Start& s) {
  return out << "T " << s.sample_period << ", f " << s.frequency << ", phase " << s.phase;
}

}  // namespace zelkor_test
