// The four cookbook biquads. Coefficients are checked bit for bit against the
// defined steps, the filter loop against the defined direct form I expression, and the
// response by measurement (gain q at the cutoff, DC behaviour).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "dsp/QL_BiQuad.h"
#include "test_support.h"

namespace {

using zelkor_test::Reference_DF1;
using zelkor_test::same_coefficients;

using zelkor_test::Noise;
using zelkor_test::rt_cos;
using zelkor_test::rt_sin;
using zelkor_test::two_pi;

template <class MonoT, class StereoT, bool IsLowPass>
struct Family {
  using Mono = MonoT;
  using Stereo = StereoT;
  static constexpr bool low_pass = IsLowPass;
};
using LowPass = Family<QL_LowPass_BiQuad_Mono, QL_LowPass_BiQuad_Stereo, true>;
using HighPass = Family<QL_HighPass_BiQuad_Mono, QL_HighPass_BiQuad_Stereo, false>;

struct FamilyNames {
  template <class T>
  static std::string GetName(int) {
    return T::low_pass ? "LowPass" : "HighPass";
  }
};

/// The normalised coefficients that the cookbook steps give for cos(w0), alpha.
ql_detail::BiQuad_Normalised normalised_from(bool low_pass, double cos_w0, double alpha) {
  const double b0 = low_pass ? 0.5 * (1.0 - cos_w0) : (cos_w0 + 1.0) * 0.5;
  const double b1 = low_pass ? 1.0 - cos_w0 : -1.0 - cos_w0;
  const double b2 = b0;
  const double a1 = cos_w0 * -2.0;
  const double inverse_a0 = 1.0 / (alpha + 1.0);
  return {b0 * inverse_a0, b1 * inverse_a0, b2 * inverse_a0, a1 * inverse_a0,
          inverse_a0 * (1.0 - alpha)};
}

/// Expected state of a filter's derived values (what the filter keeps in fields).
struct Design {
  double cos_w0;
  double sin_w0;
  double q;
};

/// A new filter: w0 = 62831.853071795864 * period, 2q = 1.
Design constructed(double period) {
  const double w0 = 62831.853071795864 * period;
  return {rt_cos(w0), rt_sin(w0), 0.5};
}

/// Recompute from w0 = frequency * period * 2 pi with the current q.
Design from_w0(double frequency, double period, double q) {
  const double w0 = frequency * period * two_pi;
  return {rt_cos(w0), rt_sin(w0), q};
}

ql_detail::BiQuad_Normalised expected(bool low_pass, const Design& d, bool constructor_alpha) {
  // In the constructor alpha = sin_w0 / 1 (2q is 1); otherwise sin_w0 / (2q).
  const double alpha = constructor_alpha ? d.sin_w0 / 1.0 : d.sin_w0 / (2.0 * d.q);
  return normalised_from(low_pass, d.cos_w0, alpha);
}

template <class Filter>
double filter_one(Filter& f, double x) {
  double v = x;
  f.process_sample(&v, v);
  return v;
}

/// Runs `count` noise samples through the filter and the reference; false at the first
/// differing bit.
template <class Filter>
::testing::AssertionResult run_against(Filter& f, Reference_DF1& ref, Noise& noise, int count) {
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

const double kPeriods[] = {1.0 / 8000.0,  1.0 / 11025.0, 1.0 / 22050.0, 1.0 / 32000.0,
                           1.0 / 44100.0, 1.0 / 48000.0, 1.0 / 88200.0, 1.0 / 96000.0,
                           1.0 / 176400.0, 1.0 / 192000.0, 1.0 / 384000.0};

template <class F>
class BiQuadFamily : public ::testing::Test {};
using Families = ::testing::Types<LowPass, HighPass>;
TYPED_TEST_SUITE(BiQuadFamily, Families, FamilyNames);

TYPED_TEST(BiQuadFamily, NewFilterIs10kHzWithQHalf) {
  for (double period : kPeriods) {
    SCOPED_TRACE(period);
    typename TypeParam::Mono mono(period);
    typename TypeParam::Stereo stereo(period);
    EXPECT_EQ(mono.get_frequency(), 10000.0);
    EXPECT_EQ(mono.get_q(), 0.5);
    EXPECT_EQ(mono.get_sample_period(), period);
    EXPECT_EQ(stereo.get_frequency(), 10000.0);
    EXPECT_EQ(stereo.get_q(), 0.5);
    EXPECT_EQ(stereo.get_sample_period(), period);
  }
}

TYPED_TEST(BiQuadFamily, ConstructorCoefficientsFollowTheDocumentedSteps) {
  int constant_matters = 0;
  for (double period : kPeriods) {
    SCOPED_TRACE(period);
    typename TypeParam::Mono mono(period);
    typename TypeParam::Stereo stereo(period);
    const auto want = expected(TypeParam::low_pass, constructed(period), true);
    EXPECT_TRUE(same_coefficients(mono.get_normalised(), want));
    EXPECT_TRUE(same_coefficients(stereo.get_normalised(), want));
    if (62831.853071795864 * period != 10000.0 * period * two_pi) ++constant_matters;
  }
  // The single constant is observable: for some rates it rounds differently from the general
  // recomputation, so a constructor that used the general formula would fail above.
  EXPECT_GT(constant_matters, 0);
}

TYPED_TEST(BiQuadFamily, SetFrequencyRecomputesFromW0) {
  const double frequencies[] = {20.0, 99.5, 440.0, 1000.0, 2500.0, 3999.0, 12345.678};
  for (double period : kPeriods) {
    typename TypeParam::Mono mono(period);
    typename TypeParam::Stereo stereo(period);
    for (double f : frequencies) {
      SCOPED_TRACE(::testing::Message() << "period " << period << " f " << f);
      mono.set_frequency(f);
      stereo.set_frequency(f);
      EXPECT_EQ(mono.get_frequency(), f);
      const auto want = expected(TypeParam::low_pass, from_w0(f, period, 0.5), false);
      EXPECT_TRUE(same_coefficients(mono.get_normalised(), want));
      EXPECT_TRUE(same_coefficients(stereo.get_normalised(), want));
    }
  }
}

TYPED_TEST(BiQuadFamily, SetResonanceRecomputesOnlyTheAlphaTerms) {
  const double period = 1.0 / 44100.0;
  typename TypeParam::Mono mono(period);
  typename TypeParam::Stereo stereo(period);
  // On a new filter, sin_w0 and cos_w0 still come from the constructor's constant.
  Design d = constructed(period);
  for (double q : {0.7071067811865476, 2.0, 0.3, 9.5}) {
    SCOPED_TRACE(q);
    mono.set_resonance(q);
    stereo.set_resonance(q);
    d.q = q;
    EXPECT_EQ(mono.get_q(), q);
    EXPECT_TRUE(same_coefficients(mono.get_normalised(), expected(TypeParam::low_pass, d, false)));
    EXPECT_TRUE(
        same_coefficients(stereo.get_normalised(), expected(TypeParam::low_pass, d, false)));
  }
  // Then a frequency change uses the stored q, and a further resonance change that frequency.
  mono.set_frequency(733.0);
  stereo.set_frequency(733.0);
  d = from_w0(733.0, period, 9.5);
  EXPECT_TRUE(same_coefficients(mono.get_normalised(), expected(TypeParam::low_pass, d, false)));
  mono.set_resonance(1.25);
  stereo.set_resonance(1.25);
  d.q = 1.25;
  EXPECT_TRUE(same_coefficients(mono.get_normalised(), expected(TypeParam::low_pass, d, false)));
  EXPECT_TRUE(same_coefficients(stereo.get_normalised(), expected(TypeParam::low_pass, d, false)));
}

TYPED_TEST(BiQuadFamily, SetSamplePeriodRecomputesFromW0) {
  typename TypeParam::Mono mono(1.0 / 48000.0);
  mono.set_frequency(1500.0);
  mono.set_resonance(3.0);
  for (double period : kPeriods) {
    SCOPED_TRACE(period);
    mono.set_sample_period(period);
    EXPECT_EQ(mono.get_sample_period(), period);
    const auto want = expected(TypeParam::low_pass, from_w0(1500.0, period, 3.0), false);
    EXPECT_TRUE(same_coefficients(mono.get_normalised(), want));
  }
}

TYPED_TEST(BiQuadFamily, SetResonanceClampsToTheMinimum) {
  const double period = 1.0 / 48000.0;
  const double low_values[] = {0.0, -0.0, -1.0, 1e-9, 0.0000999,
                               -std::numeric_limits<double>::infinity(), 0.0001};
  for (double r : low_values) {
    SCOPED_TRACE(r);
    typename TypeParam::Mono mono(period);
    mono.set_frequency(2000.0);
    mono.set_resonance(r);
    EXPECT_EQ(mono.get_q(), 0.0001);
    const auto want = expected(TypeParam::low_pass, from_w0(2000.0, period, 0.0001), false);
    EXPECT_TRUE(same_coefficients(mono.get_normalised(), want));
  }
}

TYPED_TEST(BiQuadFamily, NaNSettersChangeNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double period = 1.0 / 48000.0;
  typename TypeParam::Mono a(period);
  typename TypeParam::Mono b(period);
  for (auto* f : {&a, &b}) {
    f->set_frequency(900.0);
    f->set_resonance(1.7);
  }
  Noise noise_a(7), noise_b(7);
  for (int n = 0; n < 300; ++n) {
    filter_one(a, noise_a.next());
    filter_one(b, noise_b.next());
  }
  a.set_resonance(nan);
  a.set_frequency(nan);
  EXPECT_EQ(a.get_q(), 1.7);
  EXPECT_EQ(a.get_frequency(), 900.0);
  EXPECT_TRUE(same_coefficients(a.get_normalised(), b.get_normalised()));
  // History kept: the output continues exactly as the untouched twin's.
  for (int n = 0; n < 300; ++n) {
    const double x = noise_a.next();
    noise_b.next();
    ASSERT_SAME_BITS(filter_one(a, x), filter_one(b, x)) << "sample " << n;
  }
  // A NaN period counts as the same period: coefficients stay, the history is cleared.
  a.set_sample_period(nan);
  EXPECT_EQ(a.get_sample_period(), period);
  EXPECT_TRUE(same_coefficients(a.get_normalised(), b.get_normalised()));
  Reference_DF1 fresh{a.get_normalised()};
  Noise noise(99);
  EXPECT_TRUE(run_against(a, fresh, noise, 200));
}

TYPED_TEST(BiQuadFamily, FilterStepIsTheDocumentedDirectFormI) {
  typename TypeParam::Mono mono(1.0 / 44100.0);
  Reference_DF1 ref{mono.get_normalised()};
  Noise noise(1234);
  EXPECT_TRUE(run_against(mono, ref, noise, 2000));
  // Parameter changes keep the history: the reference continues with its state and the new
  // coefficients.
  mono.set_frequency(321.0);
  ref.c = mono.get_normalised();
  EXPECT_TRUE(run_against(mono, ref, noise, 2000));
  mono.set_resonance(4.0);
  ref.c = mono.get_normalised();
  EXPECT_TRUE(run_against(mono, ref, noise, 2000));
  // Setting the current frequency again changes neither coefficients nor history.
  const auto before = mono.get_normalised();
  mono.set_frequency(321.0);
  EXPECT_TRUE(same_coefficients(mono.get_normalised(), before));
  EXPECT_TRUE(run_against(mono, ref, noise, 2000));
  // The same resonance again: likewise.
  mono.set_resonance(4.0);
  EXPECT_TRUE(same_coefficients(mono.get_normalised(), before));
  EXPECT_TRUE(run_against(mono, ref, noise, 500));
}

TYPED_TEST(BiQuadFamily, SetSamplePeriodZeroesTheHistoryEvenWhenUnchanged) {
  for (double new_period : {1.0 / 48000.0, 1.0 / 96000.0}) {
    SCOPED_TRACE(new_period);
    typename TypeParam::Mono mono(1.0 / 48000.0);
    mono.set_frequency(700.0);
    mono.set_resonance(2.0);
    Noise noise(5);
    for (int n = 0; n < 500; ++n) filter_one(mono, noise.next());
    const auto before = mono.get_normalised();
    mono.set_sample_period(new_period);
    if (new_period == 1.0 / 48000.0) {
      EXPECT_TRUE(same_coefficients(mono.get_normalised(), before));
    } else {
      EXPECT_TRUE(same_coefficients(
          mono.get_normalised(),
          expected(TypeParam::low_pass, from_w0(700.0, new_period, 2.0), false)));
    }
    // Silence in gives silence out only if the history is gone.
    for (int n = 0; n < 10; ++n) EXPECT_EQ(filter_one(mono, 0.0), 0.0) << "sample " << n;
    Reference_DF1 fresh{mono.get_normalised()};
    EXPECT_TRUE(run_against(mono, fresh, noise, 500));
  }
}

TYPED_TEST(BiQuadFamily, ProcessBlockEqualsProcessSample) {
  typename TypeParam::Mono by_sample(1.0 / 48000.0);
  typename TypeParam::Mono by_block(1.0 / 48000.0);
  Noise noise(77);
  std::vector<double> buffer(777);
  const std::uint32_t sizes[] = {1, 2, 64, 777, 0, 13};
  for (int round = 0; round < 12; ++round) {
    const std::uint32_t count = sizes[round % 6];
    if (round == 5) {
      by_sample.set_frequency(2222.0);
      by_block.set_frequency(2222.0);
    }
    if (round == 8) {
      by_sample.set_resonance(0.9);
      by_block.set_resonance(0.9);
    }
    for (std::uint32_t i = 0; i < count; ++i) buffer[i] = noise.next();
    std::vector<double> expected_out(buffer.begin(), buffer.begin() + count);
    for (double& x : expected_out) x = filter_one(by_sample, x);
    by_block.process_block(buffer.data(), count);
    for (std::uint32_t i = 0; i < count; ++i) {
      ASSERT_SAME_BITS(buffer[i], expected_out[i]) << "round " << round << " element " << i;
    }
  }
}

TYPED_TEST(BiQuadFamily, StereoEqualsMonoPerChannel) {
  const double period = 1.0 / 44100.0;
  typename TypeParam::Stereo stereo(period);
  typename TypeParam::Stereo stereo_block(period);
  typename TypeParam::Mono left(period), right(period);
  typename TypeParam::Mono left_block(period), right_block(period);
  Noise noise_l(11), noise_r(12);
  std::vector<double> bl(256), br(256), ml(256), mr(256);
  for (int round = 0; round < 16; ++round) {
    // Settings change between rounds, identically on every filter.
    auto apply = [&](auto& f) {
      if (round == 3) f.set_frequency(150.0);
      if (round == 6) f.set_resonance(6.0);
      if (round == 9) f.set_sample_period(1.0 / 96000.0);
      if (round == 12) f.set_resonance(0.0);
      if (round == 14) f.set_sample_period(1.0 / 96000.0);
    };
    apply(stereo);
    apply(stereo_block);
    apply(left);
    apply(right);
    apply(left_block);
    apply(right_block);
    const std::uint32_t count = static_cast<std::uint32_t>(17 * round % 256);
    for (std::uint32_t i = 0; i < count; ++i) {
      bl[i] = ml[i] = noise_l.next();
      br[i] = mr[i] = 3.0 * noise_r.next();
    }
    for (std::uint32_t i = 0; i < count; ++i) {
      double sl = bl[i], sr = br[i];
      stereo.process_sample(&sl, &sr, sl, sr);
      const double want_l = filter_one(left, bl[i]);
      const double want_r = filter_one(right, br[i]);
      ASSERT_SAME_BITS(sl, want_l) << "round " << round << " frame " << i;
      ASSERT_SAME_BITS(sr, want_r) << "round " << round << " frame " << i;
    }
    stereo_block.process_block(bl.data(), br.data(), count);
    left_block.process_block(ml.data(), count);
    right_block.process_block(mr.data(), count);
    for (std::uint32_t i = 0; i < count; ++i) {
      ASSERT_SAME_BITS(bl[i], ml[i]) << "round " << round << " frame " << i;
      ASSERT_SAME_BITS(br[i], mr[i]) << "round " << round << " frame " << i;
    }
    EXPECT_TRUE(same_coefficients(stereo.get_normalised(), left.get_normalised()));
  }
}

TYPED_TEST(BiQuadFamily, ConstantInputSettles) {
  // Low-pass: DC gain 1, so the constant comes through; high-pass: DC gain 0.
  // Tolerance 1e-9 of the input level after 2 s of settling.
  struct Case {
    double rate, frequency, q;
  };
  const Case cases[] = {{48000.0, 1000.0, 0.7071}, {44100.0, 100.0, 5.0}, {96000.0, 40.0, 0.5},
                        {8000.0, 3000.0, 2.0}};
  for (const Case& c : cases) {
    for (double level : {1.0, -0.37}) {
      SCOPED_TRACE(::testing::Message() << c.rate << " Hz, f " << c.frequency << ", q " << c.q
                                        << ", level " << level);
      typename TypeParam::Mono mono(1.0 / c.rate);
      mono.set_frequency(c.frequency);
      mono.set_resonance(c.q);
      double y = 0.0;
      const int settle = static_cast<int>(2.0 * c.rate);
      for (int n = 0; n < settle; ++n) y = filter_one(mono, level);
      const double want = TypeParam::low_pass ? level : 0.0;
      EXPECT_NEAR(y, want, 1e-9);
    }
  }
}

/// Steady-state amplitude of a unit sine at `frequency` through a filter tuned to it.
/// The sine has a whole number of samples per period, so correlating over whole periods
/// separates it exactly from any other component.
template <class Mono>
double gain_at_cutoff(double rate, double frequency, double q) {
  Mono filter(1.0 / rate);
  filter.set_frequency(frequency);
  filter.set_resonance(q);
  const double w = two_pi * frequency / rate;
  const long period_samples = std::lround(rate / frequency);
  // The transient decays as exp(-s n) with s = w (1/(2q) - sqrt(1/(4q^2) - 1)) below q = 0.5
  // (two real poles, the slower one counts) and s = w / (2q) above; wait until it is below
  // 1e-12.
  const double h = 1.0 / (2.0 * q);
  const double decay = w * (h - std::sqrt(std::max(0.0, h * h - 1.0)));
  const long settle = static_cast<long>(std::ceil(28.0 / decay)) + period_samples;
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

TYPED_TEST(BiQuadFamily, GainAtTheCutoffIsQ) {
  // Cookbook filters have |H(e^jw0)| = Q exactly; the measurement is good to about 1e-10.
  // Tolerance: 1e-8 relative.
  struct Case {
    double rate, frequency;
  };
  const Case cases[] = {{48000.0, 1000.0}, {44100.0, 441.0}, {96000.0, 12000.0},
                        {48000.0, 6000.0}, {8000.0, 100.0},  {192000.0, 19200.0}};
  for (const Case& c : cases) {
    for (double q : {0.5, 0.7071067811865476, 1.0, 2.0, 5.0, 0.2}) {
      SCOPED_TRACE(::testing::Message() << c.rate << " Hz, f " << c.frequency << ", q " << q);
      const double gain = gain_at_cutoff<typename TypeParam::Mono>(c.rate, c.frequency, q);
      EXPECT_NEAR(gain / q, 1.0, 1e-8) << "gain " << gain;
    }
  }
}

TEST(BiQuad, DefaultFilterHalvesASineAt10kHz) {
  // The default (10 kHz, q 0.5) is about -6 dB at 10 kHz; at 40 kHz 10 kHz is 4 samples a period.
  EXPECT_NEAR(gain_at_cutoff<QL_LowPass_BiQuad_Mono>(40000.0, 10000.0, 0.5), 0.5, 1e-8);
  EXPECT_NEAR(gain_at_cutoff<QL_HighPass_BiQuad_Mono>(40000.0, 10000.0, 0.5), 0.5, 1e-8);
}

TEST(BiQuad, FamiliesDifferOnlyInTheNumerator) {
  QL_LowPass_BiQuad_Mono low(1.0 / 48000.0);
  QL_HighPass_BiQuad_Mono high(1.0 / 48000.0);
  low.set_frequency(1234.0);
  high.set_frequency(1234.0);
  EXPECT_SAME_BITS(low.get_normalised().a1, high.get_normalised().a1);
  EXPECT_SAME_BITS(low.get_normalised().a2, high.get_normalised().a2);
  EXPECT_NE(low.get_normalised().b1, high.get_normalised().b1);
}

}  // namespace
