// Properties of the modulation oscillators, measured against closed forms and the edge
// cases that matter. (Bit-exact comparisons with plain references are in
// oscillator_reference_test.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "dsp/QL_BiQuad.h"
#include "dsp/QL_FM_Live_Oscillator.h"
#include "dsp/QL_FM_Live_Phase_Oscillator.h"
#include "dsp/QL_FM_Oscillator.h"
#include "dsp/QL_Live_Oscillator.h"
#include "test_support.h"

namespace {

using zelkor_test::bits;
using zelkor_test::rt_sin;
using zelkor_test::two_pi;

constexpr double kT48 = 1.0 / 48000.0;
constexpr double kT44 = 1.0 / 44100.0;
constexpr double kT96 = 1.0 / 96000.0;

/// sin(2 pi c + n w + I sin(n r w + 2 pi c r)): the closed form for sample n.
double closed_form(long n, double w, double r, double index, double c) {
  const double nd = static_cast<double>(n);
  return std::sin(two_pi * c + nd * w + index * std::sin(nd * r * w + two_pi * c * r));
}

// ---------------------------------------------------------------------------------------------
// QL_FM_Live_Oscillator

struct LongRun {
  double period, frequency, factor, index, offset;
  long samples;
};

TEST(FMLiveOscillator, FollowsTheClosedFormOverALongRun) {
  // Ten seconds and more of audio; the running phases accumulate rounding of at most a few
  // 1e-16 rad per sample, so the output stays within 1e-8 of the closed form.
  const LongRun runs[] = {
      {kT48, 0.7, 2.5, 1.3, 0.1, 480000},  {kT44, 9.3, 0.5, 3.0, 0.3, 441000},
      {kT96, 20.0, 4.0, 0.8, 0.0, 960000}, {kT48, 0.05, 1.0, 6.0, 0.75, 480000},
      {kT48, 3.0, 0.0, 2.0, 0.6, 480000},  {kT48, 123.0, 3.3, 0.2, 0.125, 480000},
  };
  for (const LongRun& r : runs) {
    SCOPED_TRACE(::testing::Message() << "f " << r.frequency << " r " << r.factor << " I "
                                      << r.index << " c " << r.offset);
    QL_FM_Live_Oscillator osc(r.period, r.frequency, r.offset);
    osc.set_modulation_factor(r.factor);
    osc.set_modulation_index(r.index);
    const double w = r.frequency * two_pi * r.period;
    EXPECT_EQ(osc.get_carrier_increment(), w);
    EXPECT_EQ(osc.get_modulator_increment(), w * r.factor);
    double worst = 0.0;
    long worst_n = 0;
    for (long n = 0; n < r.samples; ++n) {
      const double e = std::abs(osc.next_sample() - closed_form(n, w, r.factor, r.index, r.offset));
      if (e > worst) {
        worst = e;
        worst_n = n;
      }
    }
    EXPECT_LT(worst, 1e-8) << "at sample " << worst_n;
  }
}

TEST(FMLiveOscillator, FirstSampleIsMidScaleWithOffsetZero) {
  for (double index : {0.0, 0.5, 3.0, -2.0, 100.0}) {
    for (double factor : {0.0, 0.25, 1.0, 7.5, -3.0}) {
      SCOPED_TRACE(::testing::Message() << "I " << index << " r " << factor);
      QL_FM_Live_Oscillator a(kT48, 3.0, 0.0);
      a.set_modulation_factor(factor);
      a.set_modulation_index(index);
      EXPECT_EQ(a.next_sample_zero_one(), 0.5);
      QL_FM_Live_Oscillator b(kT44, 11.0, 0.0);
      b.set_modulation_factor(factor);
      b.set_modulation_index(index);
      EXPECT_EQ(b.next_sample(), 0.0);
    }
  }
}

TEST(FMLiveOscillator, ZeroOneIsTheBipolarValueRescaled) {
  QL_FM_Live_Oscillator a(kT48, 2.0, 0.3), b(kT48, 2.0, 0.3);
  for (auto* o : {&a, &b}) {
    o->set_modulation_factor(1.5);
    o->set_modulation_index(2.0);
  }
  for (int n = 0; n < 10000; ++n) {
    const double v = a.next_sample();
    ASSERT_SAME_BITS(b.next_sample_zero_one(), (v + 1.0) * 0.5) << "sample " << n;
  }
}

TEST(FMLiveOscillator, IndexZeroGivesAPureSineWhateverTheFactor) {
  for (double factor : {0.0, 0.5, 3.0, 7.77, -2.0}) {
    for (double c : {0.0, 0.25, 0.6}) {
      SCOPED_TRACE(::testing::Message() << "r " << factor << " c " << c);
      QL_FM_Live_Oscillator osc(kT48, 5.0, c);
      osc.set_modulation_factor(factor);
      const double w = osc.get_carrier_increment();
      double worst = 0.0;
      for (long n = 0; n < 100000; ++n) {
        const double want = (std::sin(two_pi * c + static_cast<double>(n) * w) + 1.0) * 0.5;
        worst = std::max(worst, std::abs(osc.next_sample_zero_one() - want));
      }
      EXPECT_LT(worst, 1e-10);
    }
  }
}

TEST(FMLiveOscillator, ModulatorKeepsRunningWhileTheIndexIsZero) {
  // The phases run whatever the index: switching the index on later gives the closed form
  // with the modulator where it would have been.
  QL_FM_Live_Oscillator osc(kT48, 2.0, 0.1);
  osc.set_modulation_factor(2.5);
  const double w = osc.get_carrier_increment();
  long n = 0;
  for (; n < 30000; ++n) osc.next_sample();
  osc.set_modulation_index(1.5);
  double worst = 0.0;
  for (; n < 60000; ++n) {
    worst = std::max(worst, std::abs(osc.next_sample() - closed_form(n, w, 2.5, 1.5, 0.1)));
  }
  EXPECT_LT(worst, 1e-9);
}

TEST(FMLiveOscillator, FactorZeroFreezesTheModulatorUntilReset) {
  const double r = 1.7, index = 1.2;
  const long stop = 12345;
  QL_FM_Live_Oscillator osc(kT48, 3.0, 0.0);
  osc.set_modulation_factor(r);
  osc.set_modulation_index(index);
  const double w = osc.get_carrier_increment();
  long n = 0;
  for (; n < stop; ++n) osc.next_sample();
  osc.set_modulation_factor(0.0);
  EXPECT_EQ(osc.get_modulator_increment(), 0.0);
  // The carrier carries the constant extra phase index * sin(stopped modulator phase).
  const double extra = index * std::sin(static_cast<double>(stop) * r * w);
  double worst = 0.0;
  for (; n < stop + 20000; ++n) {
    const double want = std::sin(static_cast<double>(n) * w + extra);
    worst = std::max(worst, std::abs(osc.next_sample() - want));
  }
  EXPECT_LT(worst, 1e-9);
  // reset puts the modulator phase back to 0: a pure sine from sample 0.
  osc.reset(kT48);
  worst = 0.0;
  for (long k = 0; k < 20000; ++k) {
    worst = std::max(worst, std::abs(osc.next_sample() - std::sin(static_cast<double>(k) * w)));
  }
  EXPECT_LT(worst, 1e-9);
}

TEST(FMLiveOscillator, FrequencyZeroFreezesBothPhases) {
  for (double c : {0.0, 0.3, 0.85}) {
    for (double r : {0.0, 0.7, 2.0}) {
      SCOPED_TRACE(::testing::Message() << "c " << c << " r " << r);
      const double index = 1.5;
      QL_FM_Live_Oscillator osc(kT48, 0.0, c);
      osc.set_modulation_factor(r);
      osc.set_modulation_index(index);
      EXPECT_EQ(osc.get_carrier_increment(), 0.0);
      EXPECT_EQ(osc.get_modulator_increment(), 0.0);
      // sin(2 pi c + I sin(2 pi c r)), in the defined order of operations.
      const double offset_radians = two_pi * c;
      const double want =
          rt_sin(offset_radians + 0.0 + index * rt_sin(0.0 + r * offset_radians));
      for (int n = 0; n < 1000; ++n) ASSERT_SAME_BITS(osc.next_sample(), want) << n;
      osc.reset(kT44);
      for (int n = 0; n < 10; ++n) ASSERT_SAME_BITS(osc.next_sample(), want) << n;
    }
  }
}

TEST(FMLiveOscillator, SetFrequencyZeroMidRunHolds) {
  QL_FM_Live_Oscillator osc(kT48, 4.0, 0.2);
  osc.set_modulation_factor(1.5);
  osc.set_modulation_index(0.9);
  for (int n = 0; n < 7777; ++n) osc.next_sample();
  osc.set_frequency(0.0);
  EXPECT_EQ(osc.get_carrier_increment(), 0.0);
  EXPECT_EQ(osc.get_modulator_increment(), 0.0);
  const double held = osc.next_sample();
  for (int n = 0; n < 5000; ++n) ASSERT_SAME_BITS(osc.next_sample(), held) << n;
}

TEST(FMLiveOscillator, ResetRestartsThePhasesAndKeepsTheIncrements) {
  const double f = 3.0, r = 2.0, index = 1.1, c = 0.15;
  QL_FM_Live_Oscillator osc(kT48, f, c);
  osc.set_modulation_factor(r);
  osc.set_modulation_index(index);
  const double carrier_increment = osc.get_carrier_increment();
  const double modulator_increment = osc.get_modulator_increment();
  for (int n = 0; n < 10007; ++n) osc.next_sample();
  osc.reset(kT96);
  EXPECT_EQ(osc.get_sample_period(), kT96);
  EXPECT_EQ(osc.get_carrier_increment(), carrier_increment);
  EXPECT_EQ(osc.get_modulator_increment(), modulator_increment);
  // Restarted, still at the 48 kHz rate: the output of a new 48 kHz oscillator.
  QL_FM_Live_Oscillator fresh(kT48, f, c);
  fresh.set_modulation_factor(r);
  fresh.set_modulation_index(index);
  for (int n = 0; n < 5000; ++n) ASSERT_SAME_BITS(osc.next_sample(), fresh.next_sample()) << n;
  // The next set_frequency uses the new period.
  osc.set_frequency(f);
  EXPECT_EQ(osc.get_carrier_increment(), f * two_pi * kT96);
  EXPECT_EQ(osc.get_modulator_increment(), f * two_pi * kT96 * r);
  osc.reset(kT96);
  QL_FM_Live_Oscillator fresh96(kT96, f, c);
  fresh96.set_modulation_factor(r);
  fresh96.set_modulation_index(index);
  for (int n = 0; n < 5000; ++n) ASSERT_SAME_BITS(osc.next_sample(), fresh96.next_sample()) << n;
}

TEST(FMLiveOscillator, SettersKeepThePhasesRunning) {
  // A frequency change continues from the current phase (no restart, so no jump).
  QL_FM_Live_Oscillator osc(kT48, 2.0, 0.0);
  double previous = 0.0;
  for (int n = 0; n < 6000; ++n) previous = osc.next_sample();
  osc.set_frequency(2.5);
  const double next = osc.next_sample();
  EXPECT_LT(std::abs(next - previous), 2.0 * two_pi * 2.0 * kT48);
  EXPECT_GT(std::abs(next), 0.1);  // not restarted at sin(0)
}

TEST(FMLiveOscillator, QuarterOffsetRunsAQuarterPeriodAhead) {
  // 100 Hz at 48 kHz: 480 samples per carrier period, a quarter is 120 samples.
  for (double r : {0.0, 1.0, 2.5, 3.0}) {
    SCOPED_TRACE(r);
    QL_FM_Live_Oscillator first(kT48, 100.0, 0.0), second(kT48, 100.0, 0.25);
    for (auto* o : {&first, &second}) {
      o->set_modulation_factor(r);
      o->set_modulation_index(1.2);
    }
    std::vector<double> a(48000 + 120), b(48000);
    for (double& x : a) x = first.next_sample_zero_one();
    for (double& x : b) x = second.next_sample_zero_one();
    double worst = 0.0;
    for (std::size_t n = 0; n < b.size(); ++n) worst = std::max(worst, std::abs(b[n] - a[n + 120]));
    EXPECT_LT(worst, 1e-9);
  }
}

/// The wrap rule: add, then subtract 2 pi once if the result is greater than 2 pi.
double advance(double phase, double increment) {
  phase += increment;
  if (phase > two_pi) phase -= two_pi;
  return phase;
}

TEST(FMLiveOscillator, CarrierPhaseOfExactlyTwoPiIsNotWrapped) {
  // f = 1 Hz at a period of 0.25 s: the increment is 2 pi / 4 exactly and the phase lands on
  // 6.283185307179586 at sample 4.
  QL_FM_Live_Oscillator osc(0.25, 1.0, 0.0);
  const double w = osc.get_carrier_increment();
  ASSERT_EQ(w, two_pi / 4.0);
  double phase = 0.0;
  int exact_hits = 0;
  for (int n = 0; n < 40; ++n) {
    const double got = osc.next_sample();
    ASSERT_SAME_BITS(got, rt_sin(0.0 + phase)) << "sample " << n << " phase " << phase;
    if (phase == two_pi) {
      ++exact_hits;
      EXPECT_NE(got, 0.0) << "sample " << n << " used a phase wrapped to 0";
      EXPECT_SAME_BITS(got, rt_sin(two_pi));
    }
    phase = advance(phase, w);
  }
  EXPECT_GE(exact_hits, 1) << "the scenario never reached exactly 2 pi";
}

TEST(FMLiveOscillator, ModulatorPhaseOfExactlyTwoPiIsNotWrapped) {
  // Carrier 2 pi / 8 per sample, factor 2: the modulator increment is 2 pi / 4 exactly.
  // A large index makes sin(2 pi) (about -2.4e-16) visible against sin(0).
  const double index = 1.0e6;
  QL_FM_Live_Oscillator osc(0.125, 1.0, 0.0);
  osc.set_modulation_factor(2.0);
  osc.set_modulation_index(index);
  const double wc = osc.get_carrier_increment();
  const double wm = osc.get_modulator_increment();
  ASSERT_EQ(wm, two_pi / 4.0);
  double pc = 0.0, pm = 0.0;
  int exact_hits = 0;
  for (int n = 0; n < 40; ++n) {
    const double got = osc.next_sample();
    const double want = rt_sin(0.0 + pc + index * rt_sin(pm + 0.0));
    ASSERT_SAME_BITS(got, want) << "sample " << n;
    if (pm == two_pi) {
      ++exact_hits;
      const double wrapped = rt_sin(0.0 + pc + index * rt_sin(0.0));
      EXPECT_NE(bits(got), bits(wrapped)) << "sample " << n << " used a wrapped modulator";
    }
    pc = advance(pc, wc);
    pm = advance(pm, wm);
  }
  EXPECT_GE(exact_hits, 1);
}

// ---------------------------------------------------------------------------------------------
// QL_Live_Oscillator

TEST(LiveOscillator, IsAPlainSineWithOffset) {
  for (double c : {0.0, 0.25, 0.9}) {
    SCOPED_TRACE(c);
    QL_Live_Oscillator osc(kT48, 7.0, c);
    const double w = 7.0 * two_pi * kT48;
    double worst = 0.0;
    for (long n = 0; n < 480000; ++n) {
      const double want = (std::sin(two_pi * c + static_cast<double>(n) * w) + 1.0) * 0.5;
      worst = std::max(worst, std::abs(osc.next_sample_zero_one() - want));
    }
    EXPECT_LT(worst, 1e-8);
  }
}

TEST(LiveOscillator, ResetRestartsAndKeepsTheIncrement) {
  QL_Live_Oscillator osc(kT48, 5.0, 0.1), fresh(kT48, 5.0, 0.1);
  for (int n = 0; n < 3333; ++n) osc.next_sample();
  osc.reset(kT44);
  for (int n = 0; n < 3000; ++n) ASSERT_SAME_BITS(osc.next_sample(), fresh.next_sample()) << n;
  osc.set_frequency(5.0);
  osc.reset(kT44);
  QL_Live_Oscillator fresh44(kT44, 5.0, 0.1);
  for (int n = 0; n < 3000; ++n) ASSERT_SAME_BITS(osc.next_sample(), fresh44.next_sample()) << n;
}

TEST(LiveOscillator, PhaseOfExactlyTwoPiIsNotWrapped) {
  QL_Live_Oscillator osc(0.25, 1.0, 0.0);
  double phase = 0.0;
  int exact_hits = 0;
  for (int n = 0; n < 40; ++n) {
    const double got = osc.next_sample();
    ASSERT_SAME_BITS(got, rt_sin(0.0 + phase)) << "sample " << n;
    if (phase == two_pi) ++exact_hits;
    phase = advance(phase, 1.0 * two_pi * 0.25);
  }
  EXPECT_GE(exact_hits, 1);
}

TEST(LiveOscillator, FirstSampleIsMidScaleWithOffsetZero) {
  QL_Live_Oscillator osc(kT48, 3.0, 0.0);
  EXPECT_EQ(osc.next_sample_zero_one(), 0.5);
}

// ---------------------------------------------------------------------------------------------
// QL_FM_Live_Phase_Oscillator

TEST(FMLivePhaseOscillator, ConstantRawValueSettlesThroughTheSmoothing) {
  // Frequency 0 makes the raw sine the constant sin(2 pi c + I sin(2 pi c r)); the 20 Hz
  // low-pass has DC gain 1, so the output settles to it (1e-9 after one second).
  const double c = 0.3, r = 2.0, index = 1.5;
  QL_FM_Live_Phase_Oscillator osc(kT48, 0.0, c);
  osc.set_modulation_factor(r);
  osc.set_modulation_index(index);
  const double raw = std::sin(two_pi * c + index * std::sin(r * two_pi * c));
  double y = 0.0;
  for (int n = 0; n < 48000; ++n) y = osc.next_sample();
  EXPECT_NEAR(y, raw, 1e-9);
  EXPECT_NEAR(osc.next_sample_zero_one(), (raw + 1.0) * 0.5, 1e-9);
}

TEST(FMLivePhaseOscillator, StartsFromSilenceThroughTheFilter) {
  // The first output is the filter's first response: norm_b0 * raw(0).
  const double c = 0.2;
  QL_FM_Live_Phase_Oscillator osc(kT48, 1.0, c);
  QL_LowPass_BiQuad_Mono filter(kT48);
  filter.set_resonance(0.95);
  filter.set_frequency(20.0);
  const double raw0 = rt_sin(two_pi * 1.0 * c + two_pi * c + 0.0 * rt_sin(0.0));
  EXPECT_SAME_BITS(osc.next_sample(), filter.get_normalised().b0 * raw0);
}

TEST(FMLivePhaseOscillator, ResetRestartsTimeAndClearsTheFilter) {
  for (double period : {kT48, kT96}) {
    SCOPED_TRACE(period);
    QL_FM_Live_Phase_Oscillator osc(kT48, 3.0, 0.4);
    osc.set_modulation_factor(1.5);
    osc.set_modulation_index(0.7);
    for (int n = 0; n < 20000; ++n) osc.next_sample();
    osc.reset(period);
    QL_FM_Live_Phase_Oscillator fresh(period, 3.0, 0.4);
    fresh.set_modulation_factor(1.5);
    fresh.set_modulation_index(0.7);
    for (int n = 0; n < 20000; ++n) ASSERT_SAME_BITS(osc.next_sample(), fresh.next_sample()) << n;
  }
}

TEST(FMLivePhaseOscillator, FollowsTheSmoothedClosedForm) {
  // Against the smoothing filter fed with the sine of the running time, computed here from
  // n * T (no accumulation): within 1e-8 over 3 s, through two wraps of the time.
  const double f = 1.0, r = 3.0, index = 0.9, c = 0.0;
  QL_FM_Live_Phase_Oscillator osc(kT48, f, c);
  osc.set_modulation_factor(r);
  osc.set_modulation_index(index);
  QL_LowPass_BiQuad_Mono filter(kT48);
  filter.set_resonance(0.95);
  filter.set_frequency(20.0);
  double worst = 0.0;
  for (long n = 0; n < 3 * 48000; ++n) {
    const double t = std::fmod(static_cast<double>(n) * kT48, 1.0);
    double raw = std::sin(two_pi * f * t + index * std::sin(two_pi * f * r * t));
    filter.process_sample(&raw, raw);
    worst = std::max(worst, std::abs(osc.next_sample() - raw));
  }
  EXPECT_LT(worst, 1e-8);
}

// ---------------------------------------------------------------------------------------------
// QL_FM_Oscillator and the QL_Oscillator base semantics

std::unique_ptr<QL_FM_Oscillator> make_fm(double period, double f, double phase, double r,
                                          double index) {
  auto osc = std::make_unique<QL_FM_Oscillator>(period, f, phase);
  osc->set_modulation_factor(r);
  osc->set_modulation_index(index);
  return osc;
}

TEST(FMOscillator, SettingStoredValuesChangesNothing) {
  auto a = make_fm(kT48, 2.0, 0.3, 1.5, 1.0);
  auto b = make_fm(kT48, 2.0, 0.3, 1.5, 1.0);
  for (int n = 0; n < 2345; ++n) {
    a->next_sample();
    b->next_sample();
  }
  QL_Oscillator& base = *a;
  base.set_frequency(2.0);
  base.set_phase(0.3);
  base.set_frequency_and_phase(2.0, 0.3);
  a->set_modulation_factor(1.5);
  EXPECT_EQ(base.get_frequency(), 2.0);
  EXPECT_EQ(base.get_phase(), 0.3);
  for (int n = 0; n < 5000; ++n) ASSERT_SAME_BITS(a->next_sample(), b->next_sample()) << n;
}

TEST(FMOscillator, SetSamplePeriodWithTheStoredValueRestarts) {
  for (double phase : {0.0, 0.125, 0.3, 0.75}) {
    SCOPED_TRACE(phase);
    // Index 0: the restart value is exactly sin(2 pi phase).
    auto a = make_fm(kT48, 2.0, phase, 1.5, 0.0);
    for (int n = 0; n < 2345; ++n) a->next_sample();
    static_cast<QL_Oscillator&>(*a).set_sample_period(kT48);
    EXPECT_SAME_BITS(a->next_sample(), rt_sin(phase * two_pi));
    // With modulation: the whole continuation is that of a new oscillator.
    auto b = make_fm(kT48, 2.0, phase, 1.5, 2.0);
    for (int n = 0; n < 2345; ++n) b->next_sample();
    static_cast<QL_Oscillator&>(*b).set_sample_period(kT48);
    auto fresh = make_fm(kT48, 2.0, phase, 1.5, 2.0);
    const double first = b->next_sample();
    EXPECT_NEAR(first, std::sin(two_pi * phase), 1e-12);
    EXPECT_SAME_BITS(first, fresh->next_sample());
    for (int n = 0; n < 5000; ++n) ASSERT_SAME_BITS(b->next_sample(), fresh->next_sample()) << n;
  }
}

TEST(FMOscillator, SetSamplePeriodWithANewValueRestartsAtTheNewRate) {
  auto a = make_fm(kT48, 2.0, 0.2, 1.5, 1.0);
  for (int n = 0; n < 2345; ++n) a->next_sample();
  static_cast<QL_Oscillator&>(*a).set_sample_period(kT96);
  EXPECT_EQ(a->get_sample_period(), kT96);
  auto fresh = make_fm(kT96, 2.0, 0.2, 1.5, 1.0);
  for (int n = 0; n < 5000; ++n) ASSERT_SAME_BITS(a->next_sample(), fresh->next_sample()) << n;
}

TEST(FMOscillator, FrequencyOrPhaseChangesRestart) {
  struct Change {
    const char* name;
    void (*apply)(QL_Oscillator&);
    double f, phase;
  };
  const Change changes[] = {
      {"set_frequency", [](QL_Oscillator& o) { o.set_frequency(3.0); }, 3.0, 0.3},
      {"set_phase", [](QL_Oscillator& o) { o.set_phase(0.6); }, 2.0, 0.6},
      {"set_frequency_and_phase", [](QL_Oscillator& o) { o.set_frequency_and_phase(3.0, 0.6); },
       3.0, 0.6},
      {"set_frequency_and_phase, phase only",
       [](QL_Oscillator& o) { o.set_frequency_and_phase(2.0, 0.6); }, 2.0, 0.6},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    auto a = make_fm(kT48, 2.0, 0.3, 1.5, 1.0);
    for (int n = 0; n < 2345; ++n) a->next_sample();
    change.apply(*a);
    auto fresh = make_fm(kT48, change.f, change.phase, 1.5, 1.0);
    for (int n = 0; n < 5000; ++n) ASSERT_SAME_BITS(a->next_sample(), fresh->next_sample()) << n;
  }
}

TEST(FMOscillator, SetModulationFactorRestartsOnlyTheModulator) {
  // Index 0: the carrier alone is visible and must not restart.
  {
    auto a = make_fm(kT48, 2.0, 0.1, 1.5, 0.0);
    auto b = make_fm(kT48, 2.0, 0.1, 1.5, 0.0);
    for (int n = 0; n < 2345; ++n) {
      a->next_sample();
      b->next_sample();
    }
    a->set_modulation_factor(4.0);
    for (int n = 0; n < 5000; ++n) ASSERT_SAME_BITS(a->next_sample(), b->next_sample()) << n;
  }
  // With an index: the carrier runs on from sample 2345 while the modulator starts again at
  // sin(0): sample n is sin(I sin(k wm) + 2 pi p + n wc), k = n - 2345.
  {
    const double f = 2.0, p = 0.1, index = 1.3, r2 = 4.0;
    const long change = 2345;
    auto a = make_fm(kT48, f, p, 1.5, index);
    for (long n = 0; n < change; ++n) a->next_sample();
    a->set_modulation_factor(r2);
    const double wc = two_pi * f * kT48;
    const double wm = f * r2 * two_pi * kT48;
    double worst = 0.0;
    for (long n = change; n < change + 48000; ++n) {
      const double k = static_cast<double>(n - change);
      const double want =
          std::sin(index * std::sin(k * wm) + two_pi * p + static_cast<double>(n) * wc);
      worst = std::max(worst, std::abs(a->next_sample() - want));
    }
    // The modulator recursion is never renormalised and drifts by a few 1e-9 over a second.
    EXPECT_LT(worst, 1e-8);
  }
}

TEST(FMOscillator, FollowsTheClosedFormAfterARestart) {
  // The recursion gives y = sin(k w) without renormalisation; its rounding error grows with
  // time (about 4e-8 after 10 s here), so the tolerance is 2e-7.
  const double f = 1.3, p = 0.25, r = 2.5, index = 1.7;
  auto osc = make_fm(kT48, f, p, r, index);
  static_cast<QL_Oscillator&>(*osc).set_sample_period(kT48);
  const double wc = two_pi * f * kT48;
  const double wm = f * r * two_pi * kT48;
  double worst = 0.0;
  for (long n = 0; n < 480000; ++n) {
    const double k = static_cast<double>(n);
    const double want = std::sin(index * std::sin(k * wm) + two_pi * p + k * wc);
    worst = std::max(worst, std::abs(osc->next_sample() - want));
  }
  EXPECT_LT(worst, 2e-7);
}

TEST(FMOscillator, NewOscillatorHasNoModulation) {
  // Factor and index start at 0: a pure sine from sin(2 pi phase).
  QL_FM_Oscillator osc(kT48, 3.0, 0.4);
  const double w = two_pi * 3.0 * kT48;
  double worst = 0.0;
  for (long n = 0; n < 48000; ++n) {
    worst = std::max(worst, std::abs(osc.next_sample_zero_one() -
                                     (std::sin(two_pi * 0.4 + static_cast<double>(n) * w) + 1.0) *
                                         0.5));
  }
  EXPECT_LT(worst, 1e-10);
}

}  // namespace
