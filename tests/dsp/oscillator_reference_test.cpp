// Every oscillator against a straightforward reference written from the defining formulas,
// bit for bit (the FM live oscillator with the LFOs' vector sine in its reference, and within
// an ulp of each sine of a reference on the library sine). The references take no shortcuts (they evaluate every sine
// the algorithm calls for), so the scenarios below also prove that the library's sine-skipping shortcuts never
// change a bit: index 0 with a moving modulator, factor 0 with a non-zero index, rate 0,
// changes mid-run, resets, phase offsets, exact 2 pi phases, fast and non-finite phases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <ostream>
#include <type_traits>
#include <string>
#include <vector>

#include "dsp/QL_BiQuad.h"
#include "dsp/QL_FM_Live_Oscillator.h"
#include "dsp/QL_FM_Live_Phase_Oscillator.h"
#include "dsp/QL_FM_Oscillator.h"
#include "dsp/QL_Live_Oscillator.h"
#include "test_support.h"
#include "tests/dsp/fm_live_reference.h"

namespace {

using zelkor_test::Ref_FM_Live_Oscillator;
using zelkor_test::rt_cos;
using zelkor_test::rt_sin;

// ---------------------------------------------------------------------------------------------
// References, written from the oscillators' defining formulas.

struct Ref_Live_Oscillator {
  double sample_period;
  double frequency;
  double phase = 0.0;
  // Radians per sample. 2.5 Hz at 48 kHz gives 2 pi * 2.5 / 48000, about 0.000327.
  double increment;
  double two_pi = 2.0 * std::numbers::pi;
  // Fixed at construction and added inside the sine, so phase itself runs from 0 and the wrap
  // never involves the offset.
  double offset_radians;

  // The increment is multiplied in the same order as in set_frequency (hz, then 2 pi, then the
  // period). Floating-point products depend on the grouping, so another order could change the
  // last bit and break an exact comparison.
  Ref_Live_Oscillator(double period, double hz, double phase_offset)
      : sample_period(period),
        frequency(hz),
        increment(hz * (2.0 * std::numbers::pi) * period),
        offset_radians((2.0 * std::numbers::pi) * phase_offset) {}
  // Recomputes without comparing with the old value, so setting the current frequency again still
  // picks up a period changed by reset. The phase is kept, and the sine continues from where it
  // was.
  void set_frequency(double hz) {
    frequency = hz;
    increment = frequency * two_pi * sample_period;
  }
  // Restarts the phase but leaves increment as it was; the new period counts from the next
  // set_frequency. At 5 Hz, going from 1/48000 to 1/96000 keeps about 0.000654 radians per sample
  // until set_frequency(5.0) halves it.
  void reset(double period) {
    sample_period = period;
    phase = 0.0;
  }
  double next_sample() {
    // The value is taken before the phase advances, so the first sample after construction or
    // reset is the sine of the offset alone.
    const double v = rt_sin(offset_radians + phase);
    phase += increment;
    // At most one turn is removed per sample, and a phase of exactly 2 pi stays. With an increment
    // of 1.3 turns the phase after successive samples is 0.3, 0.6, 0.9 turns and keeps growing. A
    // negative increment never meets this test, so the phase runs on downwards.
    if (phase > two_pi) phase -= two_pi;
    return v;
  }
  // Maps -1, 0 and 1 to 0, 0.5 and 1. It advances the same state as next_sample, so calls to the
  // two can be mixed within one run.
  double next_sample_zero_one() { return (next_sample() + 1.0) * 0.5; }
};

// Computes both sine arguments from a running time in seconds instead of accumulating phases. A
// frequency or factor change therefore applies to the whole elapsed time and can make the angle
// jump: at t = 0.5, going from 1 Hz to 2 Hz moves the carrier term from pi to 2 pi.
struct Ref_FM_Live_Phase_Oscillator {
  static constexpr double two_pi = 2.0 * std::numbers::pi;
  // This is the library's own filter class, so the reference is independent in its time, phase and
  // sine arithmetic but not in the filter's.
  QL_LowPass_BiQuad_Mono smoothing_filter;
  double sample_period;
  double frequency;
  double carrier_angular_frequency;
  // Stays 0 until a factor is set, as does modulator_offset; the modulator is then the sine of 0
  // and the index has nothing to scale.
  double modulator_angular_frequency = 0.0;
  // Running time in seconds. It starts at the phase offset, not at 0, and wraps by one second.
  double modulator_time;
  double phase_offset;
  double modulator_offset = 0.0;
  double offset_radians;
  double modulation_factor = 0.0;
  double modulation_index = 0.0;
  // Test hooks to prove the scenarios are sensitive to the defined details.
  bool wrap_at_one_or_more = true;  // false: wrap only above 1.0
  bool smooth = true;               // false: return the raw sine

  Ref_FM_Live_Phase_Oscillator(double period, double hz, double offset)
      : smoothing_filter(period),
        sample_period(period),
        frequency(hz),
        carrier_angular_frequency(two_pi * hz),
        modulator_time(offset),
        phase_offset(offset),
        offset_radians(two_pi * offset) {
    smoothing_filter.set_resonance(0.95);
    smoothing_filter.set_frequency(20.0);
  }
  // The modulator rate is derived from the carrier rate, so it has to be refreshed here too, after
  // the carrier. The running time and both offsets do not depend on the frequency and stay.
  void set_frequency(double hz) {
    frequency = hz;
    carrier_angular_frequency = two_pi * hz;
    modulator_angular_frequency = carrier_angular_frequency * modulation_factor;
  }
  void set_modulation_factor(double r) {
    modulation_factor = r;
    modulator_angular_frequency = carrier_angular_frequency * r;
    // The modulator's offset scales with the factor: an offset of 0.25 cycles and a factor of 2
    // shift the modulator by half a cycle, pi radians.
    modulator_offset = r * offset_radians;
  }
  void set_modulation_index(double i) { modulation_index = i; }
  // Rebuilds every derived value from the stored frequency, factor and offset, which survive a
  // reset, as does the index. The time goes back to the phase offset, and the filter must be told
  // the new period because its 20 Hz cutoff depends on it.
  void reset(double period) {
    sample_period = period;
    carrier_angular_frequency = two_pi * frequency;
    modulator_angular_frequency = carrier_angular_frequency * modulation_factor;
    offset_radians = two_pi * phase_offset;
    modulator_offset = offset_radians * modulation_factor;
    modulator_time = phase_offset;
    smoothing_filter.set_sample_period(period);
  }
  double next_sample() {
    double t = modulator_time;
    // The offset enters twice, through the starting time and through the added radians. With 3 Hz
    // and an offset of 0.3 the first carrier angle is 3 * 0.3 + 0.3 = 1.2 cycles before
    // modulation.
    const double m = rt_sin(modulator_angular_frequency * t + modulator_offset);
    const double raw =
        rt_sin(carrier_angular_frequency * t + offset_radians + modulation_index * m);
    t += sample_period;
    // The two forms part only when t lands on exactly 1.0: the first goes to 0 at once, the second
    // uses 1.0 for one sample and then returns to the same times. At a non-integer rate the two
    // angles differ by a fraction of a cycle, 0.3 of one at 0.3 Hz.
    if (wrap_at_one_or_more ? t >= 1.0 : t > 1.0) t -= 1.0;
    modulator_time = t;
    double out = raw;
    // The filter is fed even when smooth is false, so that switch changes the returned value and
    // nothing in the state.
    smoothing_filter.process_sample(&out, raw);
    return smooth ? out : raw;
  }
  double next_sample_zero_one() { return (next_sample() + 1.0) * 0.5; }
};

// The carrier accumulates a phase, while the modulator is a two-term recursion that needs no sine
// call per sample. The recursion only holds for a constant angle step, so a change of frequency,
// factor or period has to reseed it through restart_modulator.
struct Ref_FM_Oscillator {
  // QL_Oscillator base fields.
  double sample_period;
  double frequency;
  double phase;
  // QL_FM_Oscillator fields.
  double two_pi = 2.0 * std::numbers::pi;
  double modulation_index = 0.0;
  double modulator_frequency = 0.0;
  double modulation_factor = 0.0;
  // Already contains the start phase, so a restart sets it to that phase rather than to 0.
  double carrier_phase;
  double carrier_increment;
  double resonator_coefficient;
  double modulator_y1;
  double modulator_y2;
  double modulator_increment = 0.0;

  // The factor starts at 0, so the modulator is seeded for 0 Hz: coefficient 2 and a history of
  // zeros, which the recursion keeps at zero. The seeds go through the same sine and cosine calls
  // as a restart, with a step of 0.
  Ref_FM_Oscillator(double period, double hz, double start_phase)
      : sample_period(period),
        frequency(hz),
        phase(start_phase),
        carrier_phase(start_phase * (2.0 * std::numbers::pi)),
        carrier_increment((2.0 * std::numbers::pi) * hz * period),
        resonator_coefficient(2.0 * rt_cos(0.0)),
        modulator_y1(-rt_sin(0.0)),
        modulator_y2(rt_sin(-0.0)) {}

  // Seeds the recursion with the two samples before time zero, sin(-w) and sin(-2w), so the first
  // output is sin(0). For w = pi / 2 the coefficient is about 0 and the history -1 and 0, which
  // gives 0, 1, 0, -1 up to rounding.
  void restart_modulator() {
    const double w = modulator_frequency * two_pi * sample_period;
    modulator_increment = w;
    resonator_coefficient = 2.0 * rt_cos(w);
    modulator_y1 = -rt_sin(w);
    modulator_y2 = rt_sin(-2.0 * w);
  }
  // Takes everything from the settings and nothing from the running state, so calling it twice in
  // a row gives the same result as once. The modulator frequency must be updated before
  // restart_modulator, which reads it.
  void restart() {
    carrier_phase = phase * two_pi;
    carrier_increment = two_pi * frequency * sample_period;
    modulator_frequency = frequency * modulation_factor;
    restart_modulator();
  }
  // Base class rules, then the hooks (all three hooks restart).
  void set_frequency_and_phase(double f, double p) {
    // The comparison is exact, with no tolerance: repeating the current values leaves the run
    // undisturbed. NaN differs from itself, so setting NaN restarts each time.
    if (f != frequency || p != phase) {
      frequency = f;
      phase = p;
      restart();
    }
  }
  void set_frequency(double f) {
    if (f != frequency) {
      frequency = f;
      restart();
    }
  }
  void set_phase(double p) {
    if (p != phase) {
      phase = p;
      restart();
    }
  }
  // Unlike the other setters, this one restarts even when the value is unchanged, so
  // set_sample_period(1/48000) at 48 kHz still sends the carrier back to its start phase.
  void set_sample_period(double t) {
    if (t != sample_period) {
      sample_period = t;
      restart();  // sample_period_changed
    }
    restart();  // reset, in every case
  }
  // Restarts the modulator alone; the carrier phase runs on. The modulator returns to sin(0), so
  // the next sample is the unmodulated carrier, up to rounding.
  void set_modulation_factor(double r) {
    if (r != modulation_factor) {
      modulation_factor = r;
      modulator_frequency = r * frequency;
      restart_modulator();
    }
  }
  // Only scales the modulator's output, so no recursion state depends on it and nothing restarts.
  // It applies from the next sample.
  void set_modulation_index(double i) { modulation_index = i; }
  double next_sample() {
    const double y = resonator_coefficient * modulator_y1 - modulator_y2;
    // The older value has to be overwritten first; storing y before this shift would lose the
    // previous sample and break the recursion.
    modulator_y2 = modulator_y1;
    modulator_y1 = y;
    const double v = rt_sin(y * modulation_index + carrier_phase);
    carrier_phase += carrier_increment;
    // One subtraction at most, and a phase of exactly 2 pi is kept until the following sample, as
    // in the live reference.
    if (carrier_phase > two_pi) carrier_phase -= two_pi;
    return v;
  }
  double next_sample_zero_one() { return (next_sample() + 1.0) * 0.5; }
};

// ---------------------------------------------------------------------------------------------
// Scenarios: a construction and a list of steps applied to the library object and the
// reference alike; every output is compared bit for bit.

enum class Op {
  run,            // `count` calls of next_sample
  run_zero_one,   // `count` calls of next_sample_zero_one
  frequency,      // set_frequency(a)
  factor,         // set_modulation_factor(a)
  index,          // set_modulation_index(a)
  reset,          // reset(a), live classes
  phase,          // set_phase(a), QL_Oscillator
  frequency_and_phase,  // set_frequency_and_phase(a, b), QL_Oscillator
  sample_period,        // set_sample_period(a), QL_Oscillator
};

// The meaning of a and b depends on op, and the run steps read count instead. Fields an operation
// does not use stay 0.
struct Step {
  Op op;
  double a = 0.0;
  double b = 0.0;
  long count = 0;
};

// The two zeros fill a and b so that n reaches count, the fourth field.
Step run(long n) { return {Op::run, 0.0, 0.0, n}; }
Step run01(long n) { return {Op::run_zero_one, 0.0, 0.0, n}; }
Step freq(double f) { return {Op::frequency, f}; }
Step factor(double r) { return {Op::factor, r}; }
Step index(double i) { return {Op::index, i}; }
Step reset(double t) { return {Op::reset, t}; }
Step phase(double p) { return {Op::phase, p}; }
Step freq_phase(double f, double p) { return {Op::frequency_and_phase, f, p}; }
Step period(double t) { return {Op::sample_period, t}; }

struct Scenario {
  // Becomes part of the test's name, so it must be unique within its list and use only letters,
  // digits and underscores, as GoogleTest requires.
  std::string name;
  double sample_period;
  double frequency;
  double offset;  // phase offset (live classes) or start phase (QL_FM_Oscillator), cycles
  std::vector<Step> steps;
};

// GoogleTest prints parameters through this operator, so a failing test shows the scenario's name
// instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const Scenario& s) { return out << s.name; }

std::string scenario_name(const ::testing::TestParamInfo<Scenario>& p) { return p.param.name; }

// Counts the samples that agreed. The tests require more than 0, so a scenario without a run step
// cannot pass by comparing nothing.
struct Outcome {
  long samples = 0;
};

/// How the library oscillator is driven through a run: a call per sample, or (where the
/// class has them) one next_block call per run.
enum class Drive { samples, blocks };

/// Bit for bit, or within the reference's bound for the difference of two sines (and NaN
/// where the reference is NaN).
enum class Agreement { bits, sine_bound };

template <class Ref>
bool agree(double got, double want, const Ref& ref, Agreement agreement) {
  // Stricter than ==: 0.0 and -0.0 count as different, while two NaNs agree if their bits are the
  // same.
  if (agreement == Agreement::bits) return zelkor_test::bits(got) == zelkor_test::bits(want);
  // Only a reference that offers a bound can be compared this way. With any other, the function
  // falls through to false, so asking for sine_bound by mistake fails at the first sample.
  if constexpr (requires { ref.sine_difference_bound(); }) {
    // NaN needs its own case because every comparison with it is false. A NaN from the library
    // against a finite reference fails the bound below for the same reason.
    if (std::isnan(want)) return std::isnan(got);
    return std::fabs(got - want) <= ref.sine_difference_bound();
  }
  return false;
}

// Builds the library object itself, while the caller passes a reference newly constructed from the
// same scenario; a reference that has already run would start out of step. Steps are applied in
// order to one pair of objects, so state carries over from step to step.
template <class Lib, class Ref>
Outcome expect_identical(const Scenario& s, Ref& ref, Drive drive = Drive::samples,
                         Agreement agreement = Agreement::bits) {
  Lib lib(s.sample_period, s.frequency, s.offset);
  Outcome outcome;
  for (std::size_t k = 0; k < s.steps.size(); ++k) {
    const Step& st = s.steps[k];
    switch (st.op) {
      case Op::run:
      case Op::run_zero_one: {
        const bool zo = st.op == Op::run_zero_one;
        // Stays empty when driving by samples, for a class without next_block, and for a count of
        // 0. The loop below takes an empty block as the sign to call the library once per sample.
        std::vector<double> block;
        // Tests for next_block alone, so a class that has it must also have next_block_zero_one or
        // this branch will not compile.
        if constexpr (requires(Lib& l, double* out) { l.next_block(out, 1u); }) {
          if (drive == Drive::blocks) {
            block.resize(static_cast<std::size_t>(st.count));
            const auto count = static_cast<std::uint32_t>(st.count);
            // The whole run is produced before any comparison. The reference still advances one
            // sample at a time below, so a block is checked against single steps.
            zo ? lib.next_block_zero_one(block.data(), count) : lib.next_block(block.data(), count);
          }
        }
        for (long n = 0; n < st.count; ++n) {
          const double got = !block.empty() ? block[static_cast<std::size_t>(n)]
                             : zo           ? lib.next_sample_zero_one()
                                            : lib.next_sample();
          const double want = zo ? ref.next_sample_zero_one() : ref.next_sample();
          if (!agree(got, want, ref, agreement)) {
            ADD_FAILURE() << s.name << ": step " << k << ", sample " << n << " of the step ("
                          << outcome.samples << " overall): library "
                          << zelkor_test::describe(got) << ", reference "
                          << zelkor_test::describe(want);
            // Stops at the first difference: once the states part, later samples would mostly
            // repeat the same failure.
            return outcome;
          }
          ++outcome.samples;
        }
        break;
      }
      case Op::frequency:
        lib.set_frequency(st.a);
        ref.set_frequency(st.a);
        break;
      case Op::factor:
        // Lets one function serve classes with different setters. A step the class does not
        // support is reported as a test failure instead of being skipped, so a misplaced scenario
        // cannot pass unnoticed.
        if constexpr (requires(Lib& l) { l.set_modulation_factor(0.0); }) {
          lib.set_modulation_factor(st.a);
          ref.set_modulation_factor(st.a);
        } else {
          ADD_FAILURE() << s.name << ": no modulation factor on this class";
        }
        break;
      case Op::index:
        if constexpr (requires(Lib& l) { l.set_modulation_index(0.0); }) {
          lib.set_modulation_index(st.a);
          ref.set_modulation_index(st.a);
        } else {
          ADD_FAILURE() << s.name << ": no modulation index on this class";
        }
        break;
      case Op::reset:
        if constexpr (requires(Lib& l) { l.reset(0.0); }) {
          lib.reset(st.a);
          ref.reset(st.a);
        } else {
          ADD_FAILURE() << s.name << ": no reset(period) on this class";
        }
        break;
      case Op::phase:
      case Op::frequency_and_phase:
      case Op::sample_period:
        // The setters are checked at compile time by base class, because the reference has these
        // methods only where the library class is a QL_Oscillator.
        if constexpr (std::is_base_of_v<QL_Oscillator, Lib>) {
          // Through the base class, as the LFO library's owners call them.
          QL_Oscillator& base = lib;
          if (st.op == Op::phase) {
            base.set_phase(st.a);
            ref.set_phase(st.a);
          } else if (st.op == Op::frequency_and_phase) {
            base.set_frequency_and_phase(st.a, st.b);
            ref.set_frequency_and_phase(st.a, st.b);
          } else {
            base.set_sample_period(st.a);
            ref.set_sample_period(st.a);
          }
        } else {
          ADD_FAILURE() << s.name << ": not a QL_Oscillator";
        }
        break;
    }
  }
  return outcome;
}

// Sample periods in seconds. None of the three is an exact binary fraction, so scenarios that need
// a phase or time to land exactly on its limit use periods such as 0.25 or 1/1024.
constexpr double kT48 = 1.0 / 48000.0;
constexpr double kT44 = 1.0 / 44100.0;
constexpr double kT96 = 1.0 / 96000.0;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------------------------------------
// QL_FM_Live_Oscillator

std::vector<Scenario> fm_live_scenarios() {
  // Each entry gives name, period, frequency, offset and steps. Several pairs switch a value to 0
  // and back during a run, so a shortcut taken at 0 must still leave the phases where full
  // evaluation would have them.
  return {
      {"index0_moving_modulator", kT48, 2.5, 0.0,
       {factor(3.7), index(0.0), run(20000), run01(1000), factor(0.3), run(5000)}},
      {"index0_after_modulated_run", kT48, 4.0, 0.0,
       {factor(2.0), index(1.5), run(5000), index(0.0), run(5000), index(0.8), run(3000),
        index(-0.0), run(2000)}},
      {"factor0_with_index", kT48, 3.0, 0.0,
       {index(2.2), factor(0.0), run(5000), factor(1.3), run(7000), factor(0.0), run(5000),
        factor(0.5), run(2000), factor(0.0), run01(3000)}},
      {"factor0_with_index_and_offset", kT44, 1.5, 0.35,
       {index(1.1), factor(0.0), run(4000), factor(2.0), run(4000), factor(0.0), run(4000)}},
      {"rate0_from_construction", kT48, 0.0, 0.3,
       {factor(2.0), index(1.5), run(3000), freq(4.0), run(3000), freq(0.0), run(3000)}},
      {"rate0_offset0", kT48, 0.0, 0.0, {index(3.0), factor(0.7), run(2000), run01(10)}},
      {"rate0_index0", kT48, 0.0, 0.6, {factor(0.7), run(100), index(0.5), run(100)}},
      {"mid_run_changes", kT48, 1.1, 0.1,
       {factor(1.0), index(0.5), run(997), index(2.5), run(997), factor(3.25), run(997),
        freq(7.5), run(997), freq(0.2), index(0.0), run(997), factor(0.0), run(997),
        index(4.0), run(997), freq(19.0), factor(5.0), run(5000)}},
      {"after_reset", kT48, 3.0, 0.0,
       {factor(1.5), index(0.9), run(4000), reset(kT44), run(3000), freq(3.0), run(3000),
        reset(kT96), factor(2.5), run(3000), reset(kT96), run(2000), index(0.0), reset(kT48),
        run(2000)}},
      {"offset_quarter", kT48, 2.0, 0.25, {factor(2.0), index(1.0), run(30000)}},
      {"offset_0_6", kT48, 5.0, 0.6, {factor(0.75), index(2.0), run(20000), reset(kT48),
                                      run(1000)}},
      {"offset_negative", kT44, 1.0, -0.3, {factor(1.5), index(0.5), run(20000)}},
      {"offset_above_one", kT48, 0.5, 1.75, {factor(3.0), index(1.0), run(20000)}},
      {"offset_negative_zero", kT48, 2.0, -0.0,
       {run(100), factor(1.0), run(100), index(1.0), run(100)}},
      {"index0_offsets", kT48, 6.0, 0.125, {factor(4.0), run(10000)}},
      // Carrier increment 2 pi / 4 exactly: the phase lands on exactly 2 pi every 4 samples.
      {"exact_two_pi_carrier", 0.25, 1.0, 0.0,
       {run(64), factor(1.0), index(1.0e6), run(64)}},
      // Modulator increment 2 pi / 4 exactly with a large index, so its wrap is visible.
      {"exact_two_pi_modulator", 0.125, 1.0, 0.0, {factor(2.0), index(1.0e6), run(64)}},
      // Increments above pi and above 2 pi: one subtraction per sample only.
      {"fast_phases", kT48, 0.45 * 48000.0, 0.0, {factor(2.9), index(0.7), run(2000)}},
      {"increment_above_two_pi", kT48, 1.3 * 48000.0, 0.1,
       {factor(1.7), index(0.4), run(2000)}},
      {"negative_frequency", kT48, -2.0, 0.2, {factor(1.5), index(1.0), run(5000)}},
      {"non_finite_frequency", kT48, 1.0, 0.0,
       {index(1.0), factor(1.0), run(10), freq(kNaN), run(10), freq(kInf), run(10)}},
      {"non_finite_index", kT48, 1.0, 0.0,
       {factor(1.0), run(10), index(kInf), run(10), index(kNaN), run(10), index(0.0),
        run(10)}},
      {"non_finite_factor", kT48, 1.0, 0.25, {index(1.0), factor(kInf), run(10)}},
  };
}

class FMLiveReference : public ::testing::TestWithParam<Scenario> {};

// With the sine the LFOs use, the oscillator agrees with the reference bit for bit, sample
// by sample and a run at a time: the runs and the skipped sines change nothing.
TEST_P(FMLiveReference, BitIdentical) {
  const Scenario& s = GetParam();
  for (const Drive drive : {Drive::samples, Drive::blocks}) {
    // A new reference for each drive, matching the new library object built inside
    // expect_identical; both drives start from the same state.
    Ref_FM_Live_Oscillator ref(s.sample_period, s.frequency, s.offset);
    const Outcome o = expect_identical<QL_FM_Live_Oscillator>(s, ref, drive);
    EXPECT_GT(o.samples, 0);
  }
}

// The vector sine may differ from the library sine by an ulp: against a reference on the
// library sine the values agree within what that ulp can make of them.
TEST_P(FMLiveReference, WithinAnUlpOfEachSineOfTheLibrarySine) {
  const Scenario& s = GetParam();
  // The fourth argument selects the sine the reference uses. The exact test above leaves it at its
  // default.
  Ref_FM_Live_Oscillator ref(s.sample_period, s.frequency, s.offset, zelkor_test::library_sine);
  const Outcome o =
      expect_identical<QL_FM_Live_Oscillator>(s, ref, Drive::blocks, Agreement::sine_bound);
  EXPECT_GT(o.samples, 0);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, FMLiveReference, ::testing::ValuesIn(fm_live_scenarios()),
                         scenario_name);

// ---------------------------------------------------------------------------------------------
// QL_Live_Oscillator

std::vector<Scenario> live_scenarios() {
  // In reset_keeps_increment, freq(5.0) repeats the current rate on purpose: it is the call that
  // brings the 96 kHz period into the increment.
  return {
      {"plain", kT48, 2.5, 0.0, {run(20000), run01(1000)}},
      {"offsets_quarter", kT48, 3.0, 0.25, {run(20000)}},
      {"offset_negative", kT44, 1.0, -0.7, {run(20000)}},
      {"offset_negative_zero", kT44, 1.0, -0.0, {run(10)}},
      {"frequency_changes", kT48, 1.0, 0.1,
       {run(1000), freq(7.0), run(1000), freq(0.0), run(1000), freq(0.3), run(1000)}},
      {"rate0", kT48, 0.0, 0.4, {run(500), reset(kT44), run(500)}},
      {"reset_keeps_increment", kT48, 5.0, 0.0,
       {run(3000), reset(kT96), run(3000), freq(5.0), run(3000), reset(kT96), run(100)}},
      {"exact_two_pi", 0.25, 1.0, 0.0, {run(64)}},
      {"fast", kT48, 0.9 * 48000.0, 0.0, {run(1000)}},
      {"increment_above_two_pi", kT48, 1.3 * 48000.0, 0.0, {run(1000)}},
      {"negative_frequency", kT48, -3.0, 0.0, {run(3000)}},
      {"non_finite", kT48, 1.0, 0.0, {run(5), freq(kNaN), run(5)}},
  };
}

class LiveReference : public ::testing::TestWithParam<Scenario> {};

TEST_P(LiveReference, BitIdentical) {
  const Scenario& s = GetParam();
  Ref_Live_Oscillator ref(s.sample_period, s.frequency, s.offset);
  // Uses the default drive and agreement: one call per sample, compared bit for bit.
  const Outcome o = expect_identical<QL_Live_Oscillator>(s, ref);
  EXPECT_GT(o.samples, 0);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, LiveReference, ::testing::ValuesIn(live_scenarios()),
                         scenario_name);

// ---------------------------------------------------------------------------------------------
// QL_FM_Live_Phase_Oscillator

std::vector<Scenario> live_phase_scenarios() {
  // Run lengths are chosen against the one-second wrap. 60000 samples at 48 kHz last 1.25 s and
  // wrap once; 150000 samples from 0.25 s reach 3.375 s and wrap three times.
  return {
      {"modulated", kT48, 2.0, 0.0, {factor(2.0), index(1.5), run(60000), run01(1000)}},
      {"index0_moving_modulator", kT48, 3.0, 0.0, {factor(3.5), run(20000)}},
      {"index0_with_offset", kT48, 3.0, 0.3, {factor(2.0), run(5000), index(1.0), run(5000)}},
      {"factor0_with_index", kT48, 3.0, 0.2,
       {index(2.0), run(5000), factor(1.25), run(5000), factor(0.0), run(5000)}},
      {"rate0", kT48, 0.0, 0.3, {factor(2.0), index(1.0), run(5000), freq(2.0), run(2000),
                                 freq(0.0), run(2000)}},
      {"mid_run_changes", kT44, 1.0, 0.0,
       {factor(1.0), index(0.5), run(997), index(2.0), run(997), factor(4.0), run(997),
        freq(9.0), run(997), index(0.0), run(997), factor(0.0), index(1.0), run(997)}},
      {"reset_same_and_new_period", kT48, 4.0, 0.1,
       {factor(1.5), index(1.0), run(5000), reset(kT48), run(3000), reset(kT96), run(3000),
        freq(4.0), run(3000), reset(kT44), run(2000)}},
      {"offset_0_6", kT48, 1.0, 0.6, {factor(2.0), index(1.0), run(50000)}},
      {"offset_negative_zero", kT48, 1.0, -0.0, {run(100), index(1.0), run(100)}},
      // Period 2^-10 s: the running time reaches exactly 1.0 and must wrap to 0.
      {"time_wraps_at_exactly_one", 1.0 / 1024.0, 0.3, 0.0,
       {factor(1.7), index(0.8), run(5000)}},
      {"time_wraps_at_48k", kT48, 0.37, 0.25, {factor(0.5), index(2.0), run(150000)}},
      {"non_finite", kT48, 1.0, 0.0, {index(1.0), factor(1.0), run(10), freq(kInf), run(10)}},
  };
}

class LivePhaseReference : public ::testing::TestWithParam<Scenario> {};

TEST_P(LivePhaseReference, BitIdentical) {
  const Scenario& s = GetParam();
  Ref_FM_Live_Phase_Oscillator ref(s.sample_period, s.frequency, s.offset);
  const Outcome o = expect_identical<QL_FM_Live_Phase_Oscillator>(s, ref);
  EXPECT_GT(o.samples, 0);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, LivePhaseReference,
                         ::testing::ValuesIn(live_phase_scenarios()),
                         scenario_name);

// The wrap and smoothing scenarios are sensitive: a reference that wrapped only above 1.0, or
// did not smooth, would not match the library.
TEST(LivePhaseReferenceSensitivity, WrapAboveOneWouldDiffer) {
  // 1/1024 is an exact binary fraction, so 1024 additions give exactly 1.0 with no rounding. A
  // period of 1/48000 carries a rounding error and could step past 1.0 without touching it.
  const double period = 1.0 / 1024.0;
  QL_FM_Live_Phase_Oscillator lib(period, 0.3, 0.0);
  Ref_FM_Live_Phase_Oscillator wrong(period, 0.3, 0.0);
  wrong.wrap_at_one_or_more = false;
  for (auto* o : {&wrong}) {
    o->set_modulation_factor(1.7);
    o->set_modulation_index(0.8);
  }
  lib.set_modulation_factor(1.7);
  lib.set_modulation_index(0.8);
  int differing = 0;
  // Long enough to meet t = 1.0 twice, at samples 1024 and 2048. Those are the only samples whose
  // raw values can differ, though the filter carries the difference into later ones.
  for (int n = 0; n < 3000; ++n) {
    if (zelkor_test::bits(lib.next_sample()) != zelkor_test::bits(wrong.next_sample())) {
      ++differing;
    }
  }
  EXPECT_GT(differing, 0);
}

TEST(LivePhaseReferenceSensitivity, OutputIsSmoothed) {
  QL_FM_Live_Phase_Oscillator lib(kT48, 2.0, 0.0);
  Ref_FM_Live_Phase_Oscillator raw(kT48, 2.0, 0.0);
  // Only the reference's return value changes; with factor and index left at 0 both sides run the
  // same plain 2 Hz sine.
  raw.smooth = false;
  double max_difference = 0.0;
  // 48000 samples are one second, two full cycles, so the largest difference covers the peaks and
  // the steepest parts as well as the filter's start.
  for (int n = 0; n < 48000; ++n) {
    max_difference = std::max(max_difference, std::abs(lib.next_sample() - raw.next_sample()));
  }
  // A 2 Hz sine through a 20 Hz low-pass changes visibly, but only a little.
  EXPECT_GT(max_difference, 1e-4);
  // The upper limit shows that the output still follows the sine; the lower one alone would also
  // accept an unrelated signal.
  EXPECT_LT(max_difference, 0.2);
}

// ---------------------------------------------------------------------------------------------
// QL_FM_Oscillator (through its QL_Oscillator interface where the base defines the call)

std::vector<Scenario> fm_scenarios() {
  // The restart scenario changes one value at a time: freq_phase(3.0, 0.1) alters the phase alone
  // and freq_phase(4.0, 0.1) the frequency alone, so each half of the setter's condition is
  // exercised. The same-values scenario repeats the current settings, which must not disturb the
  // run.
  return {
      {"plain", kT48, 2.0, 0.0, {factor(2.0), index(1.5), run(30000), run01(1000)}},
      {"index0_moving_modulator", kT48, 3.0, 0.0, {factor(3.0), run(20000)}},
      {"factor0_with_index", kT48, 3.0, 0.1,
       {index(2.0), run(3000), factor(1.5), run(3000), factor(0.0), run(3000)}},
      {"rate0", kT48, 0.0, 0.3, {factor(2.0), index(1.0), run(2000), freq(2.0), run(2000),
                                 freq(0.0), run(2000)}},
      {"same_values_change_nothing", kT48, 2.0, 0.2,
       {factor(1.5), index(1.0), run(1234), freq(2.0), run(1000), phase(0.2), run(1000),
        freq_phase(2.0, 0.2), run(1000), factor(1.5), run(1000)}},
      {"restarts_on_changes", kT48, 2.0, 0.2,
       {factor(1.5), index(1.0), run(1234), freq(3.0), run(1000), phase(0.7), run(1000),
        freq_phase(3.0, 0.1), run(1000), freq_phase(4.0, 0.1), run(1000), factor(2.5),
        run(1000), index(3.0), run(1000)}},
      {"set_sample_period_same_and_new", kT48, 2.0, 0.4,
       {factor(2.0), index(1.0), run(1500), period(kT48), run(1500), period(kT96), run(1500),
        period(kT44), run(1500)}},
      {"phase_offsets", kT44, 1.0, 0.75, {factor(0.5), index(2.0), run(20000)}},
      {"exact_two_pi", 0.25, 1.0, 0.0, {run(64), factor(1.0), index(1.0e3), run(64)}},
      {"fast", kT48, 0.45 * 48000.0, 0.0, {factor(0.3), index(0.5), run(2000)}},
      {"long_run", kT48, 0.9, 0.0, {factor(3.0), index(1.0), run(200000)}},
      {"non_finite", kT48, 1.0, 0.0, {index(1.0), factor(1.0), run(10), freq(kNaN), run(10)}},
  };
}

class FMOscillatorReference : public ::testing::TestWithParam<Scenario> {};

TEST_P(FMOscillatorReference, BitIdentical) {
  const Scenario& s = GetParam();
  Ref_FM_Oscillator ref(s.sample_period, s.frequency, s.offset);
  const Outcome o = expect_identical<QL_FM_Oscillator>(s, ref);
  EXPECT_GT(o.samples, 0);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, FMOscillatorReference, ::testing::ValuesIn(fm_scenarios()),
                         scenario_name);

}  // namespace

// ---------------------------------------------------------------------------------------------
// A bank of FM live oscillators advanced together

namespace {

// A bank in step (one rate, factor and index, offsets apart, as an effect builds it) steps
// its phases once; a bank out of step (a different rate, a restart of one member) falls back
// to one run each. Either way every member gives what it gives alone, bit for bit, and keeps
// its state for the next call.
TEST(FMLiveBank, EveryMemberGivesWhatItGivesAlone) {
  const double offsets[] = {0.0, 0.25, 0.5, 0.75};
  // Two sets with identical settings: one is advanced as a bank, the other member by member. The
  // oscillators are held by pointer, so the addresses collected in members stay valid.
  std::vector<std::unique_ptr<QL_FM_Live_Oscillator>> bank, alone;
  for (double c : offsets) {
    for (auto* v : {&bank, &alone}) {
      v->push_back(std::make_unique<QL_FM_Live_Oscillator>(kT48, 1.7, c));
      v->back()->set_modulation_factor(0.6);
      v->back()->set_modulation_index(2.5);
    }
  }
  std::vector<QL_FM_Live_Oscillator*> members;
  for (auto& o : bank) members.push_back(o.get());
  // The steps build on each other, since neither set is rebuilt between them. A null change means
  // the samples simply continue from the state the previous step left.
  const struct {
    const char* what;
    std::uint32_t count;
    void (*change)(QL_FM_Live_Oscillator&, std::size_t);
  } steps[] = {
      {"in step", 700, nullptr},
      {"one member faster", 300, [](QL_FM_Live_Oscillator& o, std::size_t k) {
         // Only the third member leaves the common rate, so the bank no longer shares one
         // increment.
         if (k == 2) o.set_frequency(3.0);
       }},
      {"all at one rate, phases apart", 200, [](QL_FM_Live_Oscillator& o, std::size_t) {
         // Restores the common rate, but the third member has spent 300 samples at 3.0 Hz. Equal
         // rates therefore no longer mean that the members' phases moved together.
         o.set_frequency(1.7);
       }},
      {"restarted together", 129, [](QL_FM_Live_Oscillator& o, std::size_t) { o.reset(kT48); }},
      {"index 0", 65, [](QL_FM_Live_Oscillator& o, std::size_t) { o.set_modulation_index(0.0); }},
      {"one sample", 1, nullptr},
      {"none", 0, nullptr},
  };
  for (const auto& st : steps) {
    SCOPED_TRACE(st.what);
    if (st.change != nullptr) {
      for (std::size_t k = 0; k < bank.size(); ++k) {
        // The same change goes to both copies of a member, with the same index, before either
        // produces a sample; otherwise the comparison would measure the change and not the bank
        // call.
        st.change(*bank[k], k);
        st.change(*alone[k], k);
      }
    }
    // One extra slot per member holds 7.0, a value outside the 0 to 1 output range, to reveal a
    // write past the end. It also gives the zero-count step a valid buffer.
    std::vector<std::vector<double>> got(bank.size(), std::vector<double>(st.count + 1, 7.0));
    std::vector<double*> outputs;
    for (auto& g : got) outputs.push_back(g.data());
    QL_FM_Live_Oscillator::next_block_zero_one(members.data(), members.size(), outputs.data(),
                                               st.count);
    for (std::size_t k = 0; k < bank.size(); ++k) {
      for (std::uint32_t i = 0; i < st.count; ++i) {
        // The single oscillator advances inside the assertion, once per sample. The first mismatch
        // ends the test, because every later step depends on both sets being in the same state.
        ASSERT_EQ(zelkor_test::bits(got[k][i]), zelkor_test::bits(alone[k]->next_sample_zero_one()))
            << "member " << k << ", sample " << i;
      }
      // For the step with count 0 this is the first slot, so the check then says that nothing was
      // written at all.
      EXPECT_EQ(got[k][st.count], 7.0) << "written past the end";
    }
  }
}

}  // namespace
