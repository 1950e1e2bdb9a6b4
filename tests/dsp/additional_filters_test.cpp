// The Zölzer low- and high-pass sections, the Chamberlain state-variable low-pass and the
// cookbook peaking equaliser, mono and stereo. Coefficients are checked bit for bit against
// the defining formulas, the per-sample recursions against plain references, the responses
// by measurement (DC, half the sample rate, the peaking centre), and the out-of-range
// limits for finite, bounded output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <type_traits>
#include <vector>

#include "dsp/QL_BiQuad.h"
#include "dsp/QL_Chamberlain.h"
#include "dsp/QL_Peaking_Tone.h"
#include "dsp/QL_Zoelzer.h"
#include "test_support.h"

namespace {

using zelkor_test::Reference_DF1;
using zelkor_test::same_coefficients;

using zelkor_test::Noise;
using zelkor_test::rt_cos;
using zelkor_test::rt_sin;
using zelkor_test::two_pi;
using Normalised = ql_detail::BiQuad_Normalised;

constexpr double kPi = std::numbers::pi;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kT48 = 1.0 / 48000.0;
constexpr double kT44 = 1.0 / 44100.0;
constexpr double kT96 = 1.0 / 96000.0;

[[gnu::noinline]] double rt_tan(double x) {
  volatile double v = x;
  return std::tan(v);
}
[[gnu::noinline]] double rt_pow(double x, double y) {
  volatile double v = x;
  return std::pow(v, y);
}

const double kPeriods[] = {1.0 / 8000.0,  1.0 / 22050.0, 1.0 / 32000.0, 1.0 / 44100.0,
                           1.0 / 48000.0, 1.0 / 88200.0, 1.0 / 96000.0, 1.0 / 192000.0};

/// The Chamberlain recursion as defined.
struct Reference_SVF {
  double tuning, damping;
  double low = 0.0, band = 0.0, high = 0.0;
  double step(double x) {
    low = low + tuning * band;
    high = x - low - damping * band;
    band = band + tuning * high;
    return low;
  }
};

template <class Filter>
double filter_one(Filter& f, double x) {
  double v = x;
  f.process_sample(&v, v);
  return v;
}

template <class Filter, class Reference>
::testing::AssertionResult run_against(Filter& f, Reference& ref, Noise& noise, int count) {
  for (int n = 0; n < count; ++n) {
    const double x = noise.next();
    const double got = filter_one(f, x);
    const double want = ref.step(x);
    if (zelkor_test::bits(got) != zelkor_test::bits(want)) {
      return ::testing::AssertionFailure() << "sample " << n << ": filter gave "
                                           << zelkor_test::describe(got) << ", reference "
                                           << zelkor_test::describe(want);
    }
  }
  return ::testing::AssertionSuccess();
}

/// Steady-state amplitude of a unit sine at `frequency` through `filter`, correlated over
/// whole periods after the transient (as in the biquad tests).
template <class Filter>
double gain_at(Filter& filter, double rate, double frequency, long settle) {
  const double w = two_pi * frequency / rate;
  const long period_samples = std::lround(rate / frequency);
  const long measure = period_samples * 50;
  double s = 0.0, c = 0.0;
  for (long n = 0; n < settle + measure; ++n) {
    const double phase = w * static_cast<double>(n);
    const double y = filter_one(filter, std::sin(phase));
    if (n >= settle) {
      s += y * std::sin(phase);
      c += y * std::cos(phase);
    }
  }
  return 2.0 * std::hypot(s, c) / static_cast<double>(measure);
}

// ---------------------------------------------------------------------------------------------
// Behaviour shared by every family

struct Zoelzer_High {
  using Mono = QL_HighPass_Zoelzer_Mono;
  using Stereo = QL_HighPass_Zoelzer_Stereo;
  static constexpr double resonance = 2.0;  // a Q
  static constexpr const char* name = "HighPass_Zoelzer";
};
struct Zoelzer_Low {
  using Mono = QL_LowPass_Zoelzer_Mono;
  using Stereo = QL_LowPass_Zoelzer_Stereo;
  static constexpr double resonance = 2.0;
  static constexpr const char* name = "LowPass_Zoelzer";
};
struct Chamberlain {
  using Mono = QL_LowPass_Chamberlain_Mono;
  using Stereo = QL_LowPass_Chamberlain_Stereo;
  static constexpr double resonance = 0.8;  // damping 0.16
  static constexpr const char* name = "LowPass_Chamberlain";
};
struct Peaking {
  using Mono = QL_Peaking_Tone_Mono;
  using Stereo = QL_Peaking_Tone_Stereo;
  static constexpr double resonance = 0.9;
  static constexpr const char* name = "Peaking_Tone";
};

struct Family_Names {
  template <class F>
  static std::string GetName(int) {
    return F::name;
  }
};

template <class F>
class AdditionalFilter : public ::testing::Test {};
using Families = ::testing::Types<Zoelzer_High, Zoelzer_Low, Chamberlain, Peaking>;
TYPED_TEST_SUITE(AdditionalFilter, Families, Family_Names);

/// Setting changes applied between rounds, identically to every filter compared.
template <class F, class Filter>
void change_settings(Filter& f, int round) {
  if (round == 3) f.set_frequency(150.0);
  if (round == 5) f.set_resonance(F::resonance);
  if constexpr (requires { f.set_gain(0.0); }) {
    if (round == 7) f.set_gain(9.0);
    if (round == 13) f.set_gain(-15.0);
  }
  if (round == 9) f.set_sample_period(kT96);
  if (round == 11) f.set_frequency(3210.0);
  if (round == 14) f.set_sample_period(kT96);  // unchanged: clears the history only
}

TYPED_TEST(AdditionalFilter, StereoEqualsMonoPerChannel) {
  typename TypeParam::Stereo stereo(kT44), stereo_block(kT44);
  typename TypeParam::Mono left(kT44), right(kT44), left_block(kT44), right_block(kT44);
  Noise noise_l(11), noise_r(12);
  std::vector<double> bl(256), br(256), ml(256), mr(256);
  for (int round = 0; round < 16; ++round) {
    change_settings<TypeParam>(stereo, round);
    change_settings<TypeParam>(stereo_block, round);
    change_settings<TypeParam>(left, round);
    change_settings<TypeParam>(right, round);
    change_settings<TypeParam>(left_block, round);
    change_settings<TypeParam>(right_block, round);
    const auto count = static_cast<std::uint32_t>(17 * round % 256);
    for (std::uint32_t i = 0; i < count; ++i) {
      bl[i] = ml[i] = noise_l.next();
      br[i] = mr[i] = 3.0 * noise_r.next();
    }
    for (std::uint32_t i = 0; i < count; ++i) {
      double sl = bl[i], sr = br[i];
      stereo.process_sample(&sl, &sr, sl, sr);
      ASSERT_SAME_BITS(sl, filter_one(left, bl[i])) << "round " << round << " frame " << i;
      ASSERT_SAME_BITS(sr, filter_one(right, br[i])) << "round " << round << " frame " << i;
    }
    stereo_block.process_block(bl.data(), br.data(), count);
    left_block.process_block(ml.data(), count);
    right_block.process_block(mr.data(), count);
    for (std::uint32_t i = 0; i < count; ++i) {
      ASSERT_SAME_BITS(bl[i], ml[i]) << "round " << round << " frame " << i;
      ASSERT_SAME_BITS(br[i], mr[i]) << "round " << round << " frame " << i;
    }
  }
}

TYPED_TEST(AdditionalFilter, ProcessBlockEqualsProcessSample) {
  typename TypeParam::Mono by_sample(kT48), by_block(kT48);
  Noise noise(77);
  std::vector<double> buffer(777);
  const std::uint32_t sizes[] = {1, 2, 64, 777, 0, 13};
  for (int round = 0; round < 16; ++round) {
    change_settings<TypeParam>(by_sample, round);
    change_settings<TypeParam>(by_block, round);
    const std::uint32_t count = sizes[round % 6];
    for (std::uint32_t i = 0; i < count; ++i) buffer[i] = noise.next();
    std::vector<double> want(buffer.begin(), buffer.begin() + count);
    for (double& x : want) x = filter_one(by_sample, x);
    by_block.process_block(buffer.data(), count);
    for (std::uint32_t i = 0; i < count; ++i) {
      ASSERT_SAME_BITS(buffer[i], want[i]) << "round " << round << " element " << i;
    }
  }
}

TYPED_TEST(AdditionalFilter, SetSamplePeriodClearsTheHistoryEvenWhenUnchanged) {
  // After set_sample_period the filter continues exactly as a new one with the same
  // settings: the history is gone and the coefficients are those of the settings (kept when
  // the period is unchanged, recomputed when it is new).
  for (double new_period : {kT48, kT96}) {
    SCOPED_TRACE(new_period);
    typename TypeParam::Mono used(kT48), fresh(new_period);
    for (auto* f : {&used, &fresh}) {
      f->set_frequency(700.0);
      f->set_resonance(TypeParam::resonance);
    }
    Noise noise(5);
    for (int n = 0; n < 500; ++n) filter_one(used, noise.next());
    used.set_sample_period(new_period);
    EXPECT_EQ(used.get_sample_period(), new_period);
    for (int n = 0; n < 10; ++n) EXPECT_EQ(filter_one(used, 0.0), 0.0) << "sample " << n;
    for (int n = 0; n < 10; ++n) filter_one(fresh, 0.0);
    for (int n = 0; n < 1000; ++n) {
      const double x = noise.next();
      ASSERT_SAME_BITS(filter_one(used, x), filter_one(fresh, x)) << n;
    }
  }
}

TYPED_TEST(AdditionalFilter, SettersKeepTheHistoryAndNoOpsChangeNothing) {
  // A setter with the stored value (or a value that is not a number, except the peaking
  // resonance, where NaN means 0.1) leaves the filter as its untouched twin.
  typename TypeParam::Mono a(kT48), b(kT48);
  for (auto* f : {&a, &b}) {
    f->set_frequency(900.0);
    f->set_resonance(TypeParam::resonance);
  }
  Noise noise_a(7), noise_b(7);
  for (int n = 0; n < 300; ++n) {
    filter_one(a, noise_a.next());
    filter_one(b, noise_b.next());
  }
  a.set_frequency(900.0);
  a.set_frequency(kNaN);
  a.set_resonance(TypeParam::resonance);
  if constexpr (!std::is_same_v<TypeParam, Peaking>) a.set_resonance(kNaN);
  if constexpr (std::is_same_v<TypeParam, Peaking>) {
    a.set_gain(0.0);
    a.set_gain(kNaN);
  }
  EXPECT_EQ(a.get_frequency(), 900.0);
  for (int n = 0; n < 500; ++n) {
    const double x = noise_a.next();
    noise_b.next();
    ASSERT_SAME_BITS(filter_one(a, x), filter_one(b, x)) << n;
  }
  // A NaN period counts as the same period: settings kept, history cleared.
  a.set_sample_period(kNaN);
  EXPECT_EQ(a.get_sample_period(), kT48);
  b.set_sample_period(kT48);
  for (int n = 0; n < 500; ++n) {
    const double x = noise_a.next();
    ASSERT_SAME_BITS(filter_one(a, x), filter_one(b, x)) << n;
  }
  // A frequency change keeps the history: the output continues from the state, which a
  // filter restarted with the new frequency does not.
  typename TypeParam::Mono restarted(kT48);
  restarted.set_frequency(1800.0);
  restarted.set_resonance(TypeParam::resonance);
  a.set_frequency(1800.0);
  EXPECT_NE(filter_one(a, 0.0), 0.0);
  EXPECT_EQ(filter_one(restarted, 0.0), 0.0);
}

TYPED_TEST(AdditionalFilter, StaysFiniteAtOutOfRangeSettings) {
  // Frequencies at and beyond half the sample rate, negative and infinite ones, extreme
  // resonances and gains, fed with loud noise for a second.
  const double frequencies[] = {0.0,     -100.0,  23999.0, 24000.0, 24001.0, 30000.0,
                                47999.0, 48000.0, 96000.0, 1e9,     kInf,    -kInf};
  const double resonances[] = {-5.0, 0.0, 1.0, 2.0, 1e6, kInf};
  for (double f : frequencies) {
    for (double r : resonances) {
      SCOPED_TRACE(::testing::Message() << "f " << f << " resonance " << r);
      typename TypeParam::Mono filter(kT48);
      filter.set_frequency(f);
      filter.set_resonance(r);
      if constexpr (std::is_same_v<TypeParam, Peaking>) filter.set_gain(r > 1.0 ? 1e6 : -1e6);
      Noise noise(3);
      double peak = 0.0;
      for (int n = 0; n < 48000; ++n) {
        const double y = filter_one(filter, 4.0 * noise.next());
        ASSERT_TRUE(std::isfinite(y)) << "sample " << n;
        peak = std::max(peak, std::abs(y));
      }
      EXPECT_LT(peak, 1e15);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Zölzer sections

/// K = tan(f pi T), the angle limited to 0 ... 0.49999 pi; numerator k^2, +-2k^2, k^2;
/// a0 = k/q + k^2 + 1, a1 = 2(k^2 - 1), a2 = 1 - k/q + k^2; everything times 1/a0.
Normalised zoelzer(bool high_pass, double period, double frequency, double q) {
  const double pi_period = kPi * period;
  const double k = rt_tan(std::clamp(frequency * pi_period, 0.0, 0.49999 * kPi));
  const double b0 = k * k;
  const double b1 = high_pass ? 2.0 * (k * k) : -2.0 * (k * k);
  const double b2 = k * k;
  const double a0 = k / q + k * k + 1.0;
  const double a1 = 2.0 * (k * k - 1.0);
  const double a2 = 1.0 - k / q + k * k;
  const double inverse_a0 = 1.0 / a0;
  return {b0 * inverse_a0, b1 * inverse_a0, b2 * inverse_a0, a1 * inverse_a0, a2 * inverse_a0};
}

template <class Mono, class Stereo, bool HighPass>
void check_zoelzer_coefficients() {
  for (double period : kPeriods) {
    SCOPED_TRACE(period);
    Mono mono(period);
    Stereo stereo(period);
    EXPECT_EQ(mono.get_frequency(), 5000.0);
    EXPECT_EQ(mono.get_q(), 0.5);
    // (At 8 kHz the default 5 kHz lies above half the sample rate and is designed at the
    // limit.)
    EXPECT_TRUE(same_coefficients(mono.get_normalised(), zoelzer(HighPass, period, 5000.0, 0.5)));
    EXPECT_TRUE(
        same_coefficients(stereo.get_normalised(), zoelzer(HighPass, period, 5000.0, 0.5)));
    for (double f : {20.0, 99.5, 440.0, 1000.0, 3999.0}) {
      for (double q : {0.5, 0.7071067811865476, 3.0, 0.2}) {
        SCOPED_TRACE(::testing::Message() << "f " << f << " q " << q);
        mono.set_frequency(f);
        mono.set_resonance(q);
        stereo.set_resonance(q);
        stereo.set_frequency(f);
        EXPECT_EQ(mono.get_k(), rt_tan(f * (kPi * period)));
        EXPECT_TRUE(same_coefficients(mono.get_normalised(), zoelzer(HighPass, period, f, q)));
        EXPECT_TRUE(same_coefficients(stereo.get_normalised(), zoelzer(HighPass, period, f, q)));
      }
    }
    // A new period recomputes pi T and K with the stored frequency and Q.
    mono.set_sample_period(period * 0.5);
    EXPECT_TRUE(same_coefficients(mono.get_normalised(), zoelzer(HighPass, period * 0.5, 3999.0, 0.2)));
  }
}

TEST(ZoelzerFilters, CoefficientsFollowTheTangentDesign) {
  check_zoelzer_coefficients<QL_HighPass_Zoelzer_Mono, QL_HighPass_Zoelzer_Stereo, true>();
  check_zoelzer_coefficients<QL_LowPass_Zoelzer_Mono, QL_LowPass_Zoelzer_Stereo, false>();
}

TEST(ZoelzerFilters, TheNumeratorsAreKSquaredWithTheirSigns) {
  // High-pass classes: k^2, 2k^2, k^2; low-pass classes: k^2, -2k^2, k^2 (not 1, -2, 1 and
  // not k^2, 2k^2, k^2 respectively).
  QL_HighPass_Zoelzer_Mono high(kT48);
  QL_LowPass_Zoelzer_Mono low(kT48);
  high.set_frequency(1234.0);
  low.set_frequency(1234.0);
  const Normalised h = high.get_normalised(), l = low.get_normalised();
  EXPECT_SAME_BITS(h.b0, l.b0);
  EXPECT_SAME_BITS(h.b2, l.b2);
  EXPECT_SAME_BITS(h.b1, 2.0 * h.b0);
  EXPECT_SAME_BITS(l.b1, -2.0 * l.b0);
  EXPECT_SAME_BITS(h.a1, l.a1);
  EXPECT_SAME_BITS(h.a2, l.a2);
}

TEST(ZoelzerFilters, SetResonanceRaisesQToAtLeastAThousandth) {
  for (double r : {0.0, -0.0, -1.0, 1e-9, 0.000999, -kInf, 0.001}) {
    SCOPED_TRACE(r);
    QL_LowPass_Zoelzer_Mono low(kT48);
    QL_HighPass_Zoelzer_Mono high(kT48);
    low.set_frequency(2000.0);
    high.set_frequency(2000.0);
    low.set_resonance(r);
    high.set_resonance(r);
    EXPECT_EQ(low.get_q(), 0.001);
    EXPECT_EQ(high.get_q(), 0.001);
    EXPECT_TRUE(same_coefficients(low.get_normalised(), zoelzer(false, kT48, 2000.0, 0.001)));
    EXPECT_TRUE(same_coefficients(high.get_normalised(), zoelzer(true, kT48, 2000.0, 0.001)));
  }
}

TEST(ZoelzerFilters, FilterStepIsTheDirectFormI) {
  QL_HighPass_Zoelzer_Mono high(kT44);
  QL_LowPass_Zoelzer_Mono low(kT44);
  Reference_DF1 ref_high{high.get_normalised()}, ref_low{low.get_normalised()};
  Noise noise_high(1234), noise_low(4321);
  EXPECT_TRUE(run_against(high, ref_high, noise_high, 2000));
  EXPECT_TRUE(run_against(low, ref_low, noise_low, 2000));
  // Parameter changes keep the history: the references continue with the new coefficients.
  high.set_frequency(321.0);
  low.set_resonance(4.0);
  ref_high.c = high.get_normalised();
  ref_low.c = low.get_normalised();
  EXPECT_TRUE(run_against(high, ref_high, noise_high, 2000));
  EXPECT_TRUE(run_against(low, ref_low, noise_low, 2000));
}

TEST(ZoelzerFilters, ResponsesAtZeroAndHalfTheSampleRate) {
  // High-pass classes: unit gain at 0 Hz, none at half the sample rate. Low-pass classes:
  // none at 0 Hz, gain k^2 at half the sample rate. Measured with a constant and with the
  // alternating sequence +1, -1, ... after 2 s of settling: 1e-9.
  struct Case {
    double rate, frequency, q;
  };
  const Case cases[] = {{48000.0, 1000.0, 0.7071}, {44100.0, 100.0, 5.0},
                        {96000.0, 12000.0, 0.5},   {8000.0, 3000.0, 2.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rate << " Hz, f " << c.frequency << ", q " << c.q);
    QL_HighPass_Zoelzer_Mono high_dc(1.0 / c.rate), high_nyquist(1.0 / c.rate);
    QL_LowPass_Zoelzer_Mono low_dc(1.0 / c.rate), low_nyquist(1.0 / c.rate);
    for (auto* f : {&high_dc, &high_nyquist}) {
      f->set_frequency(c.frequency);
      f->set_resonance(c.q);
    }
    for (auto* f : {&low_dc, &low_nyquist}) {
      f->set_frequency(c.frequency);
      f->set_resonance(c.q);
    }
    const double k = low_dc.get_k();
    const int settle = static_cast<int>(2.0 * c.rate);
    double hd = 0.0, hn = 0.0, ld = 0.0, ln = 0.0;
    for (int n = 0; n < settle; ++n) {
      const double alternating = n % 2 == 0 ? 1.0 : -1.0;
      hd = filter_one(high_dc, 0.37);
      ld = filter_one(low_dc, 0.37);
      hn = filter_one(high_nyquist, alternating) * alternating;
      ln = filter_one(low_nyquist, alternating) * alternating;
    }
    EXPECT_NEAR(hd, 0.37, 1e-9);
    EXPECT_NEAR(ld, 0.0, 1e-9);
    EXPECT_NEAR(hn, 0.0, 1e-9);
    EXPECT_NEAR(ln / (k * k), 1.0, 1e-9);
  }
}

TEST(ZoelzerFilters, FrequenciesBeyondTheBandAreDesignedAtItsEdges) {
  // The pre-warped angle is limited to 0 ... 0.49999 pi: frequencies up to 0.49999 times
  // the sample rate are designed as given, higher ones at the limit, negative ones at 0 Hz.
  QL_LowPass_Zoelzer_Mono low(kT48);
  low.set_frequency(0.49999 * 48000.0 * 0.999);
  EXPECT_EQ(low.get_warped_angle(), 0.49999 * 48000.0 * 0.999 * (kPi * kT48));
  for (double f : {24000.0, 30000.0, 48000.0, 1e12, kInf}) {
    SCOPED_TRACE(f);
    low.set_frequency(f);
    EXPECT_EQ(low.get_frequency(), f);
    EXPECT_EQ(low.get_warped_angle(), 0.49999 * kPi);
    EXPECT_EQ(low.get_k(), rt_tan(0.49999 * kPi));
    EXPECT_GT(low.get_k(), 0.0);
  }
  low.set_frequency(-300.0);
  EXPECT_EQ(low.get_warped_angle(), 0.0);
  EXPECT_EQ(low.get_k(), 0.0);
  // The stored frequency is the value set: a new period designs it afresh.
  low.set_frequency(30000.0);
  low.set_sample_period(1.0 / 192000.0);
  EXPECT_EQ(low.get_warped_angle(), 30000.0 * (kPi * (1.0 / 192000.0)));
}

// ---------------------------------------------------------------------------------------------
// Chamberlain state-variable filter

TEST(ChamberlainFilter, TuningAndDampingFollowTheirFormulas) {
  for (double period : kPeriods) {
    SCOPED_TRACE(period);
    QL_LowPass_Chamberlain_Mono mono(period);
    QL_LowPass_Chamberlain_Stereo stereo(period);
    EXPECT_EQ(mono.get_frequency(), 1000.0);
    EXPECT_EQ(mono.get_resonance(), 0.5);
    EXPECT_EQ(mono.get_damping(), 0.4);
    EXPECT_SAME_BITS(mono.get_tuning(), 2.0 * rt_sin(kPi * period * 1000.0));
    EXPECT_SAME_BITS(stereo.get_tuning(), 2.0 * rt_sin(kPi * period * 1000.0));
    for (double f : {20.0, 440.0, 1234.5}) {
      mono.set_frequency(f);
      EXPECT_SAME_BITS(mono.get_tuning(), 2.0 * rt_sin(kPi * period * f)) << f;
    }
  }
  QL_LowPass_Chamberlain_Mono filter(kT48);
  for (double r : {0.0, 0.25, 0.5, 0.9, 1.0}) {
    filter.set_resonance(r);
    EXPECT_EQ(filter.get_resonance(), r);
    EXPECT_SAME_BITS(filter.get_damping(), (1.0 - r) * 0.8) << r;
  }
  // A new period recomputes pi T and the tuning with the stored frequency.
  filter.set_frequency(500.0);
  filter.set_sample_period(kT96);
  EXPECT_SAME_BITS(filter.get_tuning(), 2.0 * rt_sin(kPi * kT96 * 500.0));
}

TEST(ChamberlainFilter, StepIsTheStateVariableRecursion) {
  QL_LowPass_Chamberlain_Mono filter(kT44);
  Reference_SVF ref{filter.get_tuning(), filter.get_damping()};
  Noise noise(99);
  EXPECT_TRUE(run_against(filter, ref, noise, 3000));
  // Changes keep the state.
  filter.set_frequency(2500.0);
  filter.set_resonance(0.9);
  ref.tuning = filter.get_tuning();
  ref.damping = filter.get_damping();
  EXPECT_TRUE(run_against(filter, ref, noise, 3000));
}

TEST(ChamberlainFilter, PassesAConstantAndAttenuatesHighFrequencies) {
  // Low-pass: a constant settles to itself (1e-9 after 2 s); a sine two octaves above the
  // cutoff comes out at about a sixteenth (12 dB per octave), whatever the resonance.
  for (double r : {0.0, 0.5, 0.9}) {
    SCOPED_TRACE(r);
    QL_LowPass_Chamberlain_Mono dc(kT48), sine(kT48);
    for (auto* f : {&dc, &sine}) {
      f->set_frequency(500.0);
      f->set_resonance(r);
    }
    double y = 0.0;
    for (int n = 0; n < 96000; ++n) y = filter_one(dc, -0.6);
    EXPECT_NEAR(y, -0.6, 1e-9);
    const double g = gain_at(sine, 48000.0, 2000.0, 48000);
    EXPECT_GT(g, 1.0 / 32.0);
    EXPECT_LT(g, 1.0 / 8.0);
  }
}

/// Whether the recursion with this tuning and damping has both poles strictly inside the unit
/// circle: 0 < t d and t^2 + 2 t d < 4, evaluated in long double so that a case a few ulps
/// from the edge is still classified correctly.
bool strictly_stable(double t, double d) {
  const long double lt = t, ld = d;
  return lt * ld > 0.0L && lt * lt + 2.0L * lt * ld < 4.0L;
}

/// Largest magnitude over one second of noise at 48 kHz.
template <class Filter>
double noise_peak(Filter& filter) {
  Noise noise(4);
  double peak = 0.0;
  for (int n = 0; n < 48000; ++n) peak = std::max(peak, std::abs(filter_one(filter, noise.next())));
  return peak;
}

TEST(ChamberlainFilter, StableSettingsAreUsedAsWritten) {
  // Frequencies 0.01 Hz below the stability limit of each damping at 48 kHz, a resonance
  // below 0 (more damping than 0.8), and the undamped resonance 1: each runs exactly the
  // recursion with tuning 2 sin(pi f T) and damping (1 - r) 0.8, bit for bit, from a
  // model that knows nothing of the class.
  struct Case {
    double resonance, frequency;
  };
  const Case cases[] = {{0.5, 14674.0},   {0.5, 14684.04}, {0.0, 11363.25}, {-1.0, 1000.0},
                        {-1.0, 7660.32},  {0.9, 19707.79}, {-3.0, 4444.33}, {1.0, 23999.99},
                        {0.25, 3000.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "resonance " << c.resonance << " f " << c.frequency);
    QL_LowPass_Chamberlain_Mono filter(kT48);
    filter.set_resonance(c.resonance);
    filter.set_frequency(c.frequency);
    Reference_SVF model{2.0 * rt_sin(kPi * kT48 * c.frequency), (1.0 - c.resonance) * 0.8};
    ASSERT_TRUE(c.resonance == 1.0 || strictly_stable(model.tuning, model.damping));
    EXPECT_EQ(filter.get_resonance(), c.resonance);
    EXPECT_SAME_BITS(filter.get_damping(), model.damping);
    EXPECT_SAME_BITS(filter.get_tuning(), model.tuning);
    Noise noise(17);
    EXPECT_TRUE(run_against(filter, model, noise, 4800));
  }
  // Resonance -1 damps by 1.6, twice as much as resonance 0.
  QL_LowPass_Chamberlain_Mono filter(kT48);
  filter.set_resonance(-1.0);
  EXPECT_EQ(filter.get_damping(), 1.6);
}

TEST(ChamberlainFilter, UnstableSettingsAreGuardedAndStayBounded) {
  // Tuning at or past the limit (the first 0.01 Hz step beyond it, half the sample rate
  // undamped), negative damping (resonance above 1), infinite damping and negative
  // tuning. The guarded filter is still the recursion with the tuning and damping in use,
  // and a second of noise stays bounded: by the damping where there is some; resonance 1
  // and above is lossless, and the noise accumulates in it like a random walk.
  constexpr double kMax = std::numeric_limits<double>::max();
  struct Case {
    double resonance, frequency;
    double damping;  // in use
    enum { kAsWritten, kJustInside, kHeld } tuning;
  };
  const Case cases[] = {
      {0.5, 14684.05, 0.4, Case::kJustInside},        {0.5, 15500.0, 0.4, Case::kJustInside},
      {0.0, 11363.26, 0.8, Case::kJustInside},        {-1.0, 7660.33, 1.6, Case::kJustInside},
      {1.0, 24000.0, 0.0, Case::kJustInside},         {1.5, 1000.0, 0.0, Case::kAsWritten},
      {kInf, 23000.0, 0.0, Case::kAsWritten},         {-kInf, 1000.0, kMax, Case::kJustInside},
      {-1e300, 5.0, (1.0 + 1e300) * 0.8, Case::kJustInside},
      {0.5, -1000.0, 0.4, Case::kHeld}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "resonance " << c.resonance << " f " << c.frequency);
    QL_LowPass_Chamberlain_Mono filter(kT48);
    filter.set_resonance(c.resonance);
    filter.set_frequency(c.frequency);
    EXPECT_EQ(filter.get_resonance(), c.resonance);
    EXPECT_SAME_BITS(filter.get_damping(), c.damping);
    const double written = 2.0 * rt_sin(kPi * kT48 * c.frequency);
    const double t = filter.get_tuning();
    const long double d = c.damping;
    const double limit = static_cast<double>(4.0L / (std::sqrt(d * d + 4.0L) + d));
    switch (c.tuning) {
      case Case::kAsWritten:
        EXPECT_SAME_BITS(t, written);
        break;
      case Case::kJustInside:
        EXPECT_GE(written, limit * (1.0 - 1e-15));
        EXPECT_NEAR(t / limit, 0.999, 1e-12);
        EXPECT_TRUE(c.damping == 0.0 || strictly_stable(t, c.damping));
        break;
      case Case::kHeld:
        EXPECT_EQ(t, 0.0);
        break;
    }
    Reference_SVF model{t, c.damping};
    Noise noise(23);
    EXPECT_TRUE(run_against(filter, model, noise, 4800));
    EXPECT_LT(noise_peak(filter), c.damping == 0.0 ? 1e5 : 1e3);
  }
  // The guard follows the damping: a resonance change checks the stored design tuning anew.
  QL_LowPass_Chamberlain_Mono filter(kT48);
  filter.set_resonance(1.0);
  filter.set_frequency(15500.0);
  const double written = 2.0 * rt_sin(kPi * kT48 * 15500.0);
  EXPECT_EQ(filter.get_tuning(), written);
  filter.set_resonance(0.0);
  EXPECT_LT(filter.get_tuning(), written);
  EXPECT_TRUE(strictly_stable(filter.get_tuning(), 0.8));
  filter.set_resonance(1.0);
  EXPECT_EQ(filter.get_tuning(), written);
}

// ---------------------------------------------------------------------------------------------
// Peaking equaliser

/// The cookbook peaking coefficients as defined.
Normalised peaking(double period, double frequency, double q, double gain_db) {
  const double a = rt_pow(10.0, gain_db * 0.025);
  const double w0 = 2.0 * (kPi * period) * frequency;
  const double cos_w0 = rt_cos(w0);
  const double alpha = rt_sin(w0) / (2.0 * q);
  const double a0 = 1.0 + alpha / a;
  return {(1.0 + alpha * a) / a0, -2.0 * cos_w0 / a0, (1.0 - alpha * a) / a0,
          -2.0 * cos_w0 / a0, (1.0 - alpha / a) / a0};
}

TEST(PeakingTone, CoefficientsFollowTheCookbook) {
  for (double period : kPeriods) {
    SCOPED_TRACE(period);
    QL_Peaking_Tone_Mono mono(period);
    QL_Peaking_Tone_Stereo stereo(period);
    EXPECT_EQ(mono.get_frequency(), 1200.0);
    EXPECT_EQ(mono.get_q(), 0.5);
    EXPECT_EQ(mono.get_gain_db(), 0.0);
    EXPECT_EQ(mono.get_gain_factor(), 1.0);
    EXPECT_TRUE(same_coefficients(mono.get_normalised(), peaking(period, 1200.0, 0.5, 0.0)));
    EXPECT_TRUE(same_coefficients(stereo.get_normalised(), peaking(period, 1200.0, 0.5, 0.0)));
    for (double db : {-18.0, -3.5, 6.0, 12.0}) {
      for (double f : {50.0, 1000.0, 3333.0}) {
        for (double q : {0.1, 0.7, 0.95}) {
          SCOPED_TRACE(::testing::Message() << db << " dB, f " << f << ", q " << q);
          mono.set_gain(db);
          mono.set_frequency(f);
          mono.set_resonance(q);
          stereo.set_resonance(q);
          stereo.set_gain(db);
          stereo.set_frequency(f);
          EXPECT_EQ(mono.get_gain_factor(), rt_pow(10.0, db * 0.025));
          EXPECT_TRUE(same_coefficients(mono.get_normalised(), peaking(period, f, q, db)));
          EXPECT_TRUE(same_coefficients(stereo.get_normalised(), peaking(period, f, q, db)));
        }
      }
    }
    mono.set_sample_period(period * 0.5);
    EXPECT_TRUE(
        same_coefficients(mono.get_normalised(), peaking(period * 0.5, 3333.0, 0.95, 12.0)));
  }
}

TEST(PeakingTone, FilterStepIsTheDirectFormI) {
  QL_Peaking_Tone_Mono filter(kT48);
  filter.set_gain(7.0);
  filter.set_frequency(800.0);
  Reference_DF1 ref{filter.get_normalised()};
  Noise noise(31);
  EXPECT_TRUE(run_against(filter, ref, noise, 3000));
  filter.set_gain(-4.0);
  ref.c = filter.get_normalised();
  EXPECT_TRUE(run_against(filter, ref, noise, 3000));
}

TEST(PeakingTone, ZeroDecibelsPassesTheSignalUnchanged) {
  // Numerator and denominator are equal at 0 dB: the output is the input up to the
  // rounding of the five products, fed back through the poles; near z = 1 (30 Hz) that
  // reaches about 1e-12 for a signal of 1, elsewhere 1e-15 (bound 1e-11).
  for (double f : {30.0, 1200.0, 9000.0}) {
    for (double q : {0.1, 0.5, 0.95}) {
      SCOPED_TRACE(::testing::Message() << "f " << f << " q " << q);
      QL_Peaking_Tone_Mono filter(kT48);
      filter.set_frequency(f);
      filter.set_resonance(q);
      const Normalised c = filter.get_normalised();
      EXPECT_EQ(c.b0, 1.0);
      EXPECT_SAME_BITS(c.b1, c.a1);
      EXPECT_SAME_BITS(c.b2, c.a2);
      Noise noise(8);
      double worst = 0.0;
      for (int n = 0; n < 48000; ++n) {
        const double x = noise.next();
        worst = std::max(worst, std::abs(filter_one(filter, x) - x));
      }
      EXPECT_LT(worst, 1e-11);
    }
  }
}

TEST(PeakingTone, GainIsOneAtZeroHertzAndASquaredAtTheCentre) {
  // A^2 = 10^(dB / 20) at the centre (|H(e^jw0)| = A^2 exactly; measured to 1e-10, bound a
  // relative 1e-8), 1 at 0 Hz (a constant settles to itself, 1e-9).
  struct Case {
    double rate, frequency, q, gain_db;
  };
  const Case cases[] = {{48000.0, 1000.0, 0.7, 6.0},   {48000.0, 1000.0, 0.7, -6.0},
                        {44100.0, 441.0, 0.3, 12.0},   {96000.0, 12000.0, 0.95, -18.0},
                        {48000.0, 6000.0, 0.1, 3.0},   {8000.0, 100.0, 0.5, 24.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rate << " Hz, f " << c.frequency << ", q " << c.q
                                      << ", " << c.gain_db << " dB");
    QL_Peaking_Tone_Mono centre(1.0 / c.rate), dc(1.0 / c.rate);
    for (auto* f : {&centre, &dc}) {
      f->set_frequency(c.frequency);
      f->set_resonance(c.q);
      f->set_gain(c.gain_db);
    }
    const double a = centre.get_gain_factor();
    // The poles' radius is about 1 - alpha / A for a boost (less for a cut); settle to 1e-12.
    const double w0 = two_pi * c.frequency / c.rate;
    const double decay = std::sin(w0) / (2.0 * c.q) / std::max(a, 1.0);
    const long settle = static_cast<long>(std::ceil(28.0 / decay)) + 1000;
    EXPECT_NEAR(gain_at(centre, c.rate, c.frequency, settle) / (a * a), 1.0, 1e-8);
    double y = 0.0;
    for (long n = 0; n < settle + 2 * static_cast<long>(c.rate); ++n) y = filter_one(dc, 0.55);
    EXPECT_NEAR(y, 0.55, 1e-9);
  }
}

TEST(PeakingTone, ResonanceAndGainAreLimited) {
  struct Resonance_Case {
    double set, stored;
  };
  const Resonance_Case resonances[] = {{0.05, 0.1}, {2.0, 0.95}, {kNaN, 0.1}, {-1.0, 0.1},
                                       {0.1, 0.1},  {0.95, 0.95}, {0.5, 0.5}, {kInf, 0.95}};
  for (const Resonance_Case& c : resonances) {
    SCOPED_TRACE(c.set);
    QL_Peaking_Tone_Mono filter(kT48);
    filter.set_gain(5.0);
    filter.set_resonance(c.set);
    EXPECT_EQ(filter.get_q(), c.stored);
    EXPECT_TRUE(same_coefficients(filter.get_normalised(), peaking(kT48, 1200.0, c.stored, 5.0)));
  }
  struct Gain_Case {
    double set, stored;
  };
  const Gain_Case gains[] = {{250.0, 200.0}, {-1e6, -200.0}, {kInf, 200.0}, {-200.0, -200.0},
                             {199.0, 199.0}};
  for (const Gain_Case& c : gains) {
    SCOPED_TRACE(c.set);
    QL_Peaking_Tone_Mono filter(kT48);
    filter.set_gain(c.set);
    EXPECT_EQ(filter.get_gain_db(), c.stored);
    EXPECT_TRUE(same_coefficients(filter.get_normalised(), peaking(kT48, 1200.0, 0.5, c.stored)));
  }
}

TEST(PeakingTone, FrequenciesBeyondTheBandAreDesignedAtItsEdges) {
  // w0 is limited to 0 ... 0.99998 pi (0.49999 times the sample rate); 0 Hz passes the
  // signal unchanged.
  QL_Peaking_Tone_Mono filter(kT48);
  filter.set_gain(6.0);
  for (double f : {24000.0, 30000.0, 1e9, kInf}) {
    SCOPED_TRACE(f);
    filter.set_frequency(f);
    EXPECT_EQ(filter.get_frequency(), f);
    EXPECT_EQ(filter.get_w0(), 0.99998 * kPi);
  }
  filter.set_frequency(-50.0);
  EXPECT_EQ(filter.get_w0(), 0.0);
  const Normalised c = filter.get_normalised();
  EXPECT_EQ(c.b0, 1.0);
  EXPECT_EQ(c.b1, c.a1);
  EXPECT_EQ(c.b2, c.a2);
}

}  // namespace
