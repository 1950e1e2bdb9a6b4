// The LFO library: the simple shapes (none, ramp, saw, square), the recursive sines and the
// composite LFOs. Every class is driven through the same scenario as a plain reference
// written from its defining steps and compared bit for bit; the properties that matter
// (first values, wraps, long-run accuracy of the recursion, ranges) are checked on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <type_traits>
#include <vector>

#include "dsp/QL_Funky_Oscillator.h"
#include "dsp/QL_NO_LFO.h"
#include "dsp/QL_Ramp_LFO.h"
#include "dsp/QL_Saw_LFO.h"
#include "dsp/QL_Sin_Ramp_LFO.h"
#include "dsp/QL_Sinusoidal_Oscillator.h"
#include "dsp/QL_Sinusoidal_Zero_One_Oscillator.h"
#include "dsp/QL_Square_Zero_One_LFO.h"
#include "dsp/QL_Toothed_LFO.h"
#include "library_oscillator_reference.h"
#include "test_support.h"

namespace {

using zelkor_test::Ref_Oscillator;
using zelkor_test::Ref_Ramp;
using zelkor_test::Ref_Sine;
using zelkor_test::rt_cos;
using zelkor_test::rt_sin;
using zelkor_test::Start;
using zelkor_test::Step;
using zelkor_test::two_pi;

constexpr double kT48 = 1.0 / 48000.0;
constexpr double kT44 = 1.0 / 44100.0;
constexpr double kT96 = 1.0 / 96000.0;

// ---------------------------------------------------------------------------------------------
// References for the classes of this file (the sine and the ramp are shared with the BLIT
// tests).

struct Ref_NO final : Ref_Oscillator {
  using Ref_Oscillator::Ref_Oscillator;
  double next_sample() override { return 0.0; }
  void frequency_changed() override {}
  void sample_period_changed() override {}
  void reset() override {}
};

/// Saw -1..1 (square = saw >= 0): increment 2 f T, value 2 phase - 1, wrap by 2 above 1.
template <bool Square>
struct Ref_Saw_Family final : Ref_Oscillator {
  double value = 0.0, increment = 0.0;

  Ref_Saw_Family(double t, double f, double p) : Ref_Oscillator(t, f, p) { restart(); }
  void restart() {
    increment = 2.0 * (frequency * sample_period);
    value = 2.0 * phase - 1.0;
  }
  void restart_phase() { value = 2.0 * phase - 1.0; }
  double next_sample() override {
    const double out = Square ? (value >= 0.0 ? 1.0 : 0.0) : value;
    value += increment;
    if (value > 1.0) value -= 2.0;
    return out;
  }
  void frequency_changed() override { restart(); }
  void sample_period_changed() override { restart(); }
  void reset() override { restart(); }
};
using Ref_Saw = Ref_Saw_Family<false>;
using Ref_Square = Ref_Saw_Family<true>;

/// The recursive sine at f * 0.5 and phase * 0.5, squared.
struct Ref_Sine_Zero_One final : Ref_Oscillator {
  double coefficient = 0.0, y1 = 0.0, y2 = 0.0;

  Ref_Sine_Zero_One(double t, double f, double p) : Ref_Oscillator(t, f, p) { restart(); }
  void restart() {
    const double half_frequency = frequency * 0.5;
    const double half_phase = phase * 0.5;
    const double w = half_frequency * sample_period * (2.0 * std::numbers::pi);
    const double p = half_phase * (2.0 * std::numbers::pi);
    coefficient = 2.0 * rt_cos(w);
    y1 = rt_sin(p - w);
    y2 = rt_sin(p - 2.0 * w);
  }
  double next_sample() override {
    const double y = coefficient * y1 - y2;
    y2 = y1;
    y1 = y;
    return y * y;
  }
  void frequency_changed() override { restart(); }
  void sample_period_changed() override { restart(); }
  void reset() override { restart(); }
};

struct Ref_Funky final : Ref_Oscillator {
  Ref_Sine low, high;

  Ref_Funky(double t, double f, double p)
      : Ref_Oscillator(t, f, p), low(t, f * 0.5, p * 0.5), high(t, 2.0 * f, p * 0.5) {}
  void retune() {
    low.set_frequency(frequency * 0.5);
    high.set_frequency(2.0 * frequency);
    low.set_phase(phase * 0.5);
    high.set_phase(phase * 0.5);
  }
  double next_sample() override {
    const double a = low.next_sample();
    const double b = high.next_sample();
    return (a + 0.2 * b) * (a + 0.2 * b) * 0.76776;
  }
  void frequency_changed() override { retune(); }
  void sample_period_changed() override { retune(); }
  void reset() override {
    low.set_sample_period(sample_period);
    high.set_sample_period(sample_period);
  }
};

struct Ref_Toothed final : Ref_Oscillator {
  Ref_Sine sine;

  Ref_Toothed(double t, double f, double p) : Ref_Oscillator(t, f, p), sine(t, f, p) {}
  double next_sample() override {
    const double s = sine.next_sample();
    return ((1.0 - s) * s + 2.0) * 0.44486;
  }
  void frequency_changed() override {
    sine.set_frequency(frequency);
    sine.set_phase(phase);
  }
  void sample_period_changed() override { frequency_changed(); }
  void reset() override { sine.set_sample_period(sample_period); }
};

struct Ref_Sin_Ramp final : Ref_Oscillator {
  Ref_Ramp ramp;
  Ref_Sine sine;

  Ref_Sin_Ramp(double t, double f, double p)
      : Ref_Oscillator(t, f, p), ramp(t, f, p), sine(t, f, p) {}
  double next_sample() override {
    const double s = sine.next_sample();
    const double r = ramp.next_sample();
    return r + 0.5 * s;
  }
  void frequency_changed() override {
    ramp.set_frequency(frequency);
    sine.set_frequency(frequency);
    ramp.set_phase(phase);
    sine.set_phase(phase);
  }
  void sample_period_changed() override { frequency_changed(); }
  void reset() override {
    ramp.set_sample_period(sample_period);
    sine.set_sample_period(sample_period);
  }
};

// ---------------------------------------------------------------------------------------------
// Every class against its reference

template <class LibT, class RefT>
struct Pair {
  using Lib = LibT;
  using Ref = RefT;
};

using LFO_Pairs = ::testing::Types<
    Pair<QL_NO_LFO, Ref_NO>, Pair<QL_Ramp_LFO, Ref_Ramp>, Pair<QL_Saw_LFO, Ref_Saw>,
    Pair<QL_Square_Zero_One_LFO, Ref_Square>, Pair<QL_Sinusoidal_Oscillator, Ref_Sine>,
    Pair<QL_Sinusoidal_Zero_One_Oscillator, Ref_Sine_Zero_One>,
    Pair<QL_Funky_Oscillator, Ref_Funky>, Pair<QL_Toothed_LFO, Ref_Toothed>,
    Pair<QL_Sin_Ramp_LFO, Ref_Sin_Ramp>>;

struct LFO_Names {
  template <class P>
  static std::string GetName(int) {
    if constexpr (std::is_same_v<typename P::Lib, QL_NO_LFO>) return "NO_LFO";
    if constexpr (std::is_same_v<typename P::Lib, QL_Ramp_LFO>) return "Ramp_LFO";
    if constexpr (std::is_same_v<typename P::Lib, QL_Saw_LFO>) return "Saw_LFO";
    if constexpr (std::is_same_v<typename P::Lib, QL_Square_Zero_One_LFO>) {
      return "Square_Zero_One_LFO";
    }
    if constexpr (std::is_same_v<typename P::Lib, QL_Sinusoidal_Oscillator>) {
      return "Sinusoidal_Oscillator";
    }
    if constexpr (std::is_same_v<typename P::Lib, QL_Sinusoidal_Zero_One_Oscillator>) {
      return "Sinusoidal_Zero_One_Oscillator";
    }
    if constexpr (std::is_same_v<typename P::Lib, QL_Funky_Oscillator>) return "Funky_Oscillator";
    if constexpr (std::is_same_v<typename P::Lib, QL_Toothed_LFO>) return "Toothed_LFO";
    if constexpr (std::is_same_v<typename P::Lib, QL_Sin_Ramp_LFO>) return "Sin_Ramp_LFO";
    return "unknown";
  }
};

template <class P>
class LFOLibrary : public ::testing::Test {};
TYPED_TEST_SUITE(LFOLibrary, LFO_Pairs, LFO_Names);

const Start kStarts[] = {
    {kT48, 2.0, 0.0},   {kT44, 440.0, 0.25}, {kT96, 0.37, 0.6}, {kT48, 3000.0, 0.9},
    {0.25, 1.0, 0.0},   // f T = 1/4 exactly: the ramp lands on 1, the saw on 1
    {kT48, 0.0, 0.4},   // frequency 0: everything holds
    {kT48, 17.5, 1.0},  // a start phase of a whole cycle
};

/// Restarts by every setter, no-op setters, the same and new sample periods, restart_phase,
/// and the hooks called directly.
std::vector<Step> common_scenario(const Start& s) {
  using namespace zelkor_test;
  return {run(3000),
          freq(s.frequency * 1.5),
          run(2000),
          phase(0.3),
          run(2000),
          freq_phase(s.frequency * 0.75, 0.8),
          run(2000),
          freq_phase(s.frequency * 0.75, 0.1),  // phase only
          run(1500),
          freq_phase(s.frequency * 0.75, 0.1),  // nothing
          freq(s.frequency * 0.75),             // nothing
          phase(0.1),                           // nothing
          run(777),
          period(s.sample_period),  // unchanged: reset only
          run(1000),
          period(kT44 == s.sample_period ? kT48 : kT44),
          run(2000),
          restart_phase(),
          run(1000),
          period(kT96),
          run(2500),
          // Each hook on its own, as a derived owner might call it.
          hook_frequency(),
          run(600),
          hook_sample_period(),
          run(600),
          hook_reset(),
          run(600)};
}

TYPED_TEST(LFOLibrary, FollowsItsDefiningStepsBitForBit) {
  for (const Start& s : kStarts) {
    SCOPED_TRACE(::testing::Message() << s);
    typename TypeParam::Lib lib(s.sample_period, s.frequency, s.phase);
    typename TypeParam::Ref ref(s.sample_period, s.frequency, s.phase);
    EXPECT_TRUE(zelkor_test::follow_identically(lib, ref, common_scenario(s)));
  }
}

TYPED_TEST(LFOLibrary, SettingTheStoredValuesChangesNothing) {
  typename TypeParam::Lib a(kT48, 5.0, 0.35), b(kT48, 5.0, 0.35);
  for (int n = 0; n < 2345; ++n) {
    a.next_sample();
    b.next_sample();
  }
  QL_Oscillator& base = a;
  base.set_frequency(5.0);
  base.set_phase(0.35);
  base.set_frequency_and_phase(5.0, 0.35);
  EXPECT_EQ(base.get_frequency(), 5.0);
  EXPECT_EQ(base.get_phase(), 0.35);
  for (int n = 0; n < 5000; ++n) ASSERT_SAME_BITS(a.next_sample(), b.next_sample()) << n;
}

TYPED_TEST(LFOLibrary, SetSamplePeriodRestartsLikeANewOscillator) {
  for (double new_period : {kT48, kT96}) {
    SCOPED_TRACE(new_period);
    typename TypeParam::Lib a(kT48, 3.0, 0.2);
    for (int n = 0; n < 4321; ++n) a.next_sample();
    static_cast<QL_Oscillator&>(a).set_sample_period(new_period);
    EXPECT_EQ(a.get_sample_period(), new_period);
    typename TypeParam::Lib fresh(new_period, 3.0, 0.2);
    for (int n = 0; n < 5000; ++n) ASSERT_SAME_BITS(a.next_sample(), fresh.next_sample()) << n;
  }
}

// ---------------------------------------------------------------------------------------------
// Simple shapes

TEST(NOLFO, IsAlwaysZero) {
  QL_NO_LFO lfo(kT48, 5.0, 0.3);
  QL_Oscillator& base = lfo;
  for (int n = 0; n < 100; ++n) ASSERT_SAME_BITS(base.next_sample(), 0.0);
  base.set_frequency_and_phase(100.0, 0.9);
  base.set_sample_period(kT96);
  for (int n = 0; n < 100; ++n) ASSERT_SAME_BITS(base.next_sample(), 0.0);
}

TEST(RampLFO, StartsAtThePhaseAndRises) {
  for (double p : {0.0, 0.25, 0.5, 0.999}) {
    SCOPED_TRACE(p);
    QL_Ramp_LFO ramp(kT48, 10.0, p);
    EXPECT_EQ(ramp.next_sample(), p);
    EXPECT_EQ(ramp.get_increment(), 10.0 * kT48);
    double previous = p;
    for (int n = 1; n < 20000; ++n) {
      const double v = ramp.next_sample();
      ASSERT_GE(v, 0.0);
      ASSERT_LE(v, 1.0);
      // Rising, except at the wrap, where it drops by 1 - increment.
      if (v < previous) {
        ASSERT_NEAR(previous - v, 1.0 - 10.0 * kT48, 1e-12) << n;
      }
      previous = v;
    }
  }
}

TEST(SawAndSquareLFO, StartFromTheBottomWithPhaseZero) {
  QL_Saw_LFO saw(kT48, 4.0, 0.0);
  EXPECT_EQ(saw.next_sample(), -1.0);
  QL_Saw_LFO saw_quarter(kT48, 4.0, 0.25);
  EXPECT_EQ(saw_quarter.next_sample(), -0.5);
  QL_Square_Zero_One_LFO square(kT48, 4.0, 0.0);
  EXPECT_EQ(square.next_sample(), 0.0);
}

TEST(SimpleLFOs, AValueLandingExactlyOnOneIsReturnedBeforeTheWrap) {
  // T = 0.25 s and f = 1 Hz: f T = 1/4 and every value is exact. The wrap test is "greater
  // than 1", so 1 itself comes out and the next value is one increment past the wrap.
  struct Case {
    const char* name;
    std::unique_ptr<QL_Oscillator> lfo;
    std::vector<double> want;
  };
  Case cases[] = {
      {"ramp", std::make_unique<QL_Ramp_LFO>(0.25, 1.0, 0.0),
       {0.0, 0.25, 0.5, 0.75, 1.0, 0.25, 0.5, 0.75, 1.0, 0.25}},
      {"saw", std::make_unique<QL_Saw_LFO>(0.25, 1.0, 0.0),
       {-1.0, -0.5, 0.0, 0.5, 1.0, -0.5, 0.0, 0.5, 1.0, -0.5}},
      {"square", std::make_unique<QL_Square_Zero_One_LFO>(0.25, 1.0, 0.0),
       {0.0, 0.0, 1.0, 1.0, 1.0, 0.0, 1.0, 1.0, 1.0, 0.0}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t n = 0; n < c.want.size(); ++n) {
      EXPECT_SAME_BITS(c.lfo->next_sample(), c.want[n]) << "sample " << n;
    }
  }
}

TEST(SquareZeroOneLFO, IsZeroForTheFirstHalfPeriodAndOneForTheSecond) {
  // T = 1/1024 s, f = 4 Hz: 256 samples a period, increment 1/128 exactly.
  QL_Square_Zero_One_LFO square(1.0 / 1024.0, 4.0, 0.0);
  for (int n = 0; n < 128; ++n) ASSERT_EQ(square.next_sample(), 0.0) << n;
  for (int n = 128; n < 256; ++n) ASSERT_EQ(square.next_sample(), 1.0) << n;
  // A quarter phase starts half-way up the saw's lower half: 64 zeros, then ones.
  QL_Square_Zero_One_LFO quarter(1.0 / 1024.0, 4.0, 0.25);
  for (int n = 0; n < 64; ++n) ASSERT_EQ(quarter.next_sample(), 0.0) << n;
  for (int n = 64; n < 192; ++n) ASSERT_EQ(quarter.next_sample(), 1.0) << n;
}

TEST(SimpleLFOs, RestartPhaseReturnsToTheStartValueAndKeepsTheRate) {
  const double p = 0.3;
  QL_Ramp_LFO ramp(kT48, 7.0, p), fresh_ramp(kT48, 7.0, p);
  QL_Saw_LFO saw(kT48, 7.0, p), fresh_saw(kT48, 7.0, p);
  QL_Square_Zero_One_LFO square(kT48, 7.0, p), fresh_square(kT48, 7.0, p);
  for (int n = 0; n < 3333; ++n) {
    ramp.next_sample();
    saw.next_sample();
    square.next_sample();
  }
  ramp.restart_phase();
  saw.restart_phase();
  square.restart_phase();
  EXPECT_EQ(ramp.get_value(), p);
  EXPECT_EQ(saw.get_value(), 2.0 * p - 1.0);
  EXPECT_EQ(square.get_value(), 2.0 * p - 1.0);
  for (int n = 0; n < 10000; ++n) {
    ASSERT_SAME_BITS(ramp.next_sample(), fresh_ramp.next_sample()) << n;
    ASSERT_SAME_BITS(saw.next_sample(), fresh_saw.next_sample()) << n;
    ASSERT_SAME_BITS(square.next_sample(), fresh_square.next_sample()) << n;
  }
}

// ---------------------------------------------------------------------------------------------
// Recursive sines

TEST(SinusoidalOscillator, FirstSampleIsTheSineOfTheStartPhase) {
  // The seeds are sin(p - w) and sin(p - 2w); 2 cos(w) sin(p - w) - sin(p - 2w) equals
  // sin(p) up to the rounding of the three terms (a few 1e-16).
  for (double p : {0.0, 0.1, 0.25, 0.5, 0.75, 0.9}) {
    for (double f : {0.5, 440.0, 9000.0}) {
      SCOPED_TRACE(::testing::Message() << "phase " << p << " f " << f);
      QL_Sinusoidal_Oscillator sine(kT48, f, p);
      EXPECT_NEAR(sine.next_sample(), std::sin(two_pi * p), 1e-15);
    }
  }
}

struct Drift_Case {
  double period, frequency, phase;
  long samples;
  double tolerance;  // |output - library sine|, whole run
};

// The recursion is never renormalised. Its rounding error grows about linearly with the
// number of samples and inversely with the angle step w; measured over 10 s it is 2.0e-7 at
// 0.5 Hz (w = 6.5e-5), 1.6e-8 at 7 Hz, 2.5e-10 at 440 Hz, 4.1e-10 at 1 kHz and 96 kHz, and
// 6.4e-11 at 12 kHz. The bounds are about four times that.
const Drift_Case kDriftCases[] = {
    {kT48, 0.5, 0.0, 480000, 8e-7},    {kT48, 7.0, 0.3, 480000, 8e-8},
    {kT44, 440.0, 0.25, 441000, 1e-9}, {kT96, 1000.0, 0.8, 960000, 2e-9},
    {kT48, 12000.0, 0.6, 480000, 3e-10},
};

TEST(SinusoidalOscillator, TracksTheLibrarySineOverALongRun) {
  for (const Drift_Case& c : kDriftCases) {
    SCOPED_TRACE(::testing::Message() << "f " << c.frequency << " phase " << c.phase);
    QL_Sinusoidal_Oscillator sine(c.period, c.frequency, c.phase);
    const double w = c.frequency * c.period * two_pi;
    const double p = two_pi * c.phase;
    EXPECT_EQ(sine.get_angle_increment(), w);
    EXPECT_EQ(sine.get_start_angle(), p);
    double worst = 0.0;
    long worst_n = 0;
    for (long n = 0; n < c.samples; ++n) {
      // n w rounded once per sample, not accumulated: good to about n * 1e-16 * w.
      const double want = std::sin(p + static_cast<double>(n) * w);
      const double e = std::abs(sine.next_sample() - want);
      if (e > worst) {
        worst = e;
        worst_n = n;
      }
    }
    EXPECT_LT(worst, c.tolerance) << "at sample " << worst_n;
  }
}

TEST(SinusoidalZeroOneOscillator, FirstSampleIsTheSquaredSineOfHalfThePhase) {
  struct Case {
    double phase, want, tolerance;
  };
  // sin^2(pi phase): 0 for phase 0 (the seeds' rounding squared), 0.5 for a quarter, 1 for a
  // half cycle.
  const Case cases[] = {{0.0, 0.0, 1e-30}, {0.25, 0.5, 1e-15}, {0.5, 1.0, 1e-15},
                        {0.1, std::pow(std::sin(std::numbers::pi * 0.1), 2.0), 1e-15}};
  for (const Case& c : cases) {
    for (double f : {0.5, 100.0, 5000.0}) {
      SCOPED_TRACE(::testing::Message() << "phase " << c.phase << " f " << f);
      QL_Sinusoidal_Zero_One_Oscillator lfo(kT48, f, c.phase);
      EXPECT_NEAR(lfo.next_sample(), c.want, c.tolerance);
    }
  }
}

TEST(SinusoidalZeroOneOscillator, IsTheRaisedCosineOverALongRun) {
  // (1 - cos(2 pi phase + n 2 pi f T)) / 2, within the recursion's drift at half the
  // frequency (at most twice the sine's bound: the square doubles the error).
  for (const Drift_Case& c : kDriftCases) {
    SCOPED_TRACE(::testing::Message() << "f " << c.frequency << " phase " << c.phase);
    QL_Sinusoidal_Zero_One_Oscillator lfo(c.period, c.frequency, c.phase);
    EXPECT_EQ(lfo.get_half_frequency(), c.frequency * 0.5);
    EXPECT_EQ(lfo.get_half_phase(), c.phase * 0.5);
    const double w = c.frequency * c.period * two_pi;
    double worst = 0.0, lowest = 1.0, highest = 0.0;
    for (long n = 0; n < c.samples; ++n) {
      const double v = lfo.next_sample();
      const double want = (1.0 - std::cos(two_pi * c.phase + static_cast<double>(n) * w)) * 0.5;
      worst = std::max(worst, std::abs(v - want));
      lowest = std::min(lowest, v);
      highest = std::max(highest, v);
    }
    EXPECT_LT(worst, 2.0 * 2.0 * c.tolerance);
    EXPECT_GE(lowest, 0.0);
    EXPECT_LE(highest, 1.0 + 4.0 * c.tolerance);
  }
}

// ---------------------------------------------------------------------------------------------
// Composite LFOs

TEST(CompositeLFOs, FollowTheirClosedForms) {
  // With the recursive sines' drift as the only error: at 1.5 to 6 Hz it reaches a few 1e-8
  // over 10 s, so the bound is 2e-7.
  const double f = 3.0, p = 0.3;
  QL_Funky_Oscillator funky(kT48, f, p);
  QL_Toothed_LFO toothed(kT48, f, p);
  QL_Sin_Ramp_LFO sin_ramp(kT48, f, p);
  EXPECT_EQ(funky.get_low_sine().get_frequency(), f * 0.5);
  EXPECT_EQ(funky.get_high_sine().get_frequency(), 2.0 * f);
  EXPECT_EQ(funky.get_low_sine().get_phase(), p * 0.5);
  EXPECT_EQ(funky.get_high_sine().get_phase(), p * 0.5);
  const double wt = f * kT48 * two_pi;
  double worst_funky = 0.0, worst_toothed = 0.0, worst_sin_ramp = 0.0;
  for (long n = 0; n < 480000; ++n) {
    const double nd = static_cast<double>(n);
    const double a = std::sin(std::numbers::pi * p + nd * wt * 0.5);
    const double b = std::sin(std::numbers::pi * p + nd * wt * 2.0);
    const double s = std::sin(two_pi * p + nd * wt);
    const double ramp = std::fmod(p + nd * f * kT48, 1.0);
    worst_funky = std::max(worst_funky, std::abs(funky.next_sample() -
                                                 (a + 0.2 * b) * (a + 0.2 * b) * 0.76776));
    worst_toothed =
        std::max(worst_toothed, std::abs(toothed.next_sample() - ((1.0 - s) * s + 2.0) * 0.44486));
    const double e = std::abs(sin_ramp.next_sample() - (ramp + 0.5 * s));
    // The running ramp and fmod may fall on either side of a wrap.
    worst_sin_ramp = std::max(worst_sin_ramp, std::min(e, std::abs(e - 1.0)));
  }
  EXPECT_LT(worst_funky, 2e-7);
  EXPECT_LT(worst_toothed, 2e-7);
  EXPECT_LT(worst_sin_ramp, 2e-7);
}

TEST(CompositeLFOs, StayInTheirRanges) {
  struct Case {
    const char* name;
    std::unique_ptr<QL_Oscillator> lfo;
    double low, high;  // documented range
    double reached_low, reached_high;  // what a full period must come close to (1e-4)
  };
  Case cases[] = {
      // (a + 0.2 b)^2 * 0.76776 peaks slightly above 1.
      {"funky", std::make_unique<QL_Funky_Oscillator>(kT48, 2.0, 0.0), 0.0, 1.05, 0.0, 1.0},
      {"toothed", std::make_unique<QL_Toothed_LFO>(kT48, 2.0, 0.0), 0.0, 2.25 * 0.44486, 0.0,
       2.25 * 0.44486},
      // r + 0.5 sin(2 pi r) over one period of r runs from 0 up to just below 1.
      {"sin_ramp", std::make_unique<QL_Sin_Ramp_LFO>(kT48, 2.0, 0.0), -0.5, 1.5, 0.0, 0.999},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    double lowest = 1e9, highest = -1e9;
    // Two seconds: four periods of the funky LFO's half-rate sine.
    for (int n = 0; n < 96000; ++n) {
      const double v = c.lfo->next_sample();
      lowest = std::min(lowest, v);
      highest = std::max(highest, v);
    }
    // The recursions' amplitude drifts by a few 1e-10 over two seconds.
    EXPECT_GE(lowest, c.low - 1e-8);
    EXPECT_LE(highest, c.high + 1e-8);
    EXPECT_LE(lowest, c.reached_low + 1e-4);
    EXPECT_GE(highest, c.reached_high - 1e-4);
  }
}

TEST(ToothedLFO, HasItsDocumentedValuesAtTheKeyPoints) {
  // Phase 0.75 starts the sine at -1, 1/12 at 0.5 and 0.25 at 1 (up to the seeds' rounding).
  struct Case {
    double phase, want;
  };
  const Case cases[] = {{0.75, 0.0}, {1.0 / 12.0, 2.25 * 0.44486}, {0.25, 2.0 * 0.44486}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase);
    QL_Toothed_LFO lfo(kT48, 1.0, c.phase);
    EXPECT_NEAR(lfo.next_sample(), c.want, 1e-14);
  }
}

}  // namespace
