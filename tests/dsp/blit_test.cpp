// The band-limited impulse-train oscillators: the BLIT, the BLIT square and sawtooth, and the
// fast BLIT built from two recursive sines. Each is compared bit for bit with a reference
// written from its defining steps (single-precision rounding points included, and shown to
// matter), then checked for the period and mean its kernel gives, for its value at the
// singular points, and for finite output at out-of-range settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <type_traits>
#include <vector>

#include "dsp/QL_BLIT_Oscillator.h"
#include "dsp/QL_BLIT_Sawtooth_Oscillator.h"
#include "dsp/QL_BLIT_Square_Oscillator.h"
#include "dsp/QL_Fast_BLIT_Oscillator.h"
#include "library_oscillator_reference.h"
#include "test_support.h"

namespace {

using zelkor_test::Ref_Oscillator;
using zelkor_test::Ref_Sine;
using zelkor_test::rt_sin;
using zelkor_test::Start;
using zelkor_test::Step;

constexpr double kPi = std::numbers::pi;
constexpr double kT48 = 1.0 / 48000.0;
constexpr double kT44 = 1.0 / 44100.0;
constexpr double kT96 = 1.0 / 96000.0;
constexpr double kEpsilon = 2.220446049250313e-16;

// ---------------------------------------------------------------------------------------------
// References. `single_precision` = false is a test hook: the same steps with sin(theta) and
// M sin(theta) left in double precision, to show that the rounding points are observable.

double rounded(double x, bool single_precision) {
  return single_precision ? static_cast<double>(static_cast<float>(x)) : x;
}

std::uint32_t odd_kernel(std::uint32_t h, double period_samples) {
  return h != 0 ? 2u * h + 1u
                : static_cast<std::uint32_t>(2.0 * std::floor(period_samples * 0.5) + 1.0);
}

struct Ref_BLIT final : Ref_Oscillator {
  std::uint32_t harmonics = 0, m = 1;
  double increment = 0.0, period_samples = 0.0, angle = 0.0;
  bool single_precision = true;

  Ref_BLIT(double t, double f, double p) : Ref_Oscillator(t, f, p) {
    period_samples = 1.0 / (frequency * sample_period);
    increment = frequency * sample_period * kPi;
    m = odd_kernel(0, period_samples);
  }
  double next_sample() override {
    const double s = rounded(rt_sin(angle), single_precision);
    const double out = (s > kEpsilon || s < -kEpsilon)
                           ? rt_sin(m * angle) * (frequency * sample_period) / s
                           : 1.0;
    angle += increment;
    if (angle >= kPi) angle -= kPi;
    return out;
  }
  void frequency_changed() override {
    period_samples = 1.0 / (frequency * sample_period);
    increment = frequency * sample_period * kPi;
    m = odd_kernel(harmonics, period_samples);
  }
  void sample_period_changed() override {
    angle = 0.0;
    frequency_changed();
  }
  void reset() override { angle = 0.0; }
  void set_harmonics(std::uint32_t h) {
    if (h == harmonics) return;
    harmonics = h;
    m = odd_kernel(h, period_samples);
  }
  void update_kernel() { m = odd_kernel(harmonics, period_samples); }
};

struct Ref_BLIT_Square final : Ref_Oscillator {
  std::uint32_t harmonics = 0, m = 2;
  double increment = 0.0, double_period = 0.0, angle = 0.0, integrator = 0.0;
  double double_normalised_frequency = 0.0, dc_offset = 0.0;
  bool single_precision = true;

  Ref_BLIT_Square(double t, double f, double p) : Ref_Oscillator(t, f, p) { retune(); }
  void retune() {
    double_period = 2.0 / (frequency * sample_period);
    double_normalised_frequency = 2.0 * (frequency * sample_period);
    increment = kPi * double_normalised_frequency;
    kernel();
  }
  void kernel() {
    m = harmonics != 0 ? 2u * harmonics
                       : static_cast<std::uint32_t>(2.0 * std::floor(double_period * 0.5));
    dc_offset = 1.0 - 0.5 * m * double_normalised_frequency;
  }
  double next_sample() override {
    const double s = rounded(rt_sin(angle), single_precision);
    double y;
    if (s > kEpsilon || s < -kEpsilon) {
      const double m_sin = single_precision ? static_cast<double>(static_cast<float>(m) *
                                                                  static_cast<float>(s))
                                            : m * s;
      y = rt_sin(m * angle) / m_sin;
    } else {
      y = (angle < 0.1 || angle > 6.183185307179587) ? 1.0 : -1.0;
    }
    angle += increment;
    if (angle >= 2.0 * kPi) angle -= 2.0 * kPi;
    integrator += y;
    return integrator - dc_offset;
  }
  void frequency_changed() override { retune(); }
  void sample_period_changed() override { retune(); }
  void reset() override {
    angle = 0.0;
    integrator = 0.0;
  }
  void set_harmonics(std::uint32_t h) {
    if (h == harmonics) return;
    harmonics = h;
    kernel();
  }
  void update_kernel() { kernel(); }
};

struct Ref_BLIT_Sawtooth final : Ref_Oscillator {
  std::uint32_t harmonics = 0, m = 1;
  double increment = 0.0, period_samples = 0.0, angle = 0.0, normalised_frequency = 0.0;
  double impulse_peak = 0.0, integrator = 0.0;
  bool single_precision = true;

  Ref_BLIT_Sawtooth(double t, double f, double p) : Ref_Oscillator(t, f, p) { retune(); }
  void retune() {
    period_samples = 1.0 / (frequency * sample_period);
    normalised_frequency = frequency * sample_period;
    increment = kPi * normalised_frequency;
    kernel();
  }
  void kernel() {
    m = odd_kernel(harmonics, period_samples);
    impulse_peak = m * normalised_frequency;
  }
  double next_sample() override {
    const double s = rounded(rt_sin(angle), single_precision);
    double b = 1.0;
    if (s > kEpsilon || s < -kEpsilon) {
      const double m_sin = single_precision ? static_cast<double>(static_cast<float>(m) *
                                                                  static_cast<float>(s))
                                            : m * s;
      b = rt_sin(m * angle) / m_sin;
    }
    const double out = b + integrator - normalised_frequency;
    integrator = 0.995 * out;
    angle += increment;
    if (angle >= kPi) angle -= kPi;
    return out;
  }
  void frequency_changed() override { retune(); }
  void sample_period_changed() override { retune(); }
  void reset() override {
    angle = 0.0;
    integrator = 0.0;
  }
  void set_harmonics(std::uint32_t h) {
    if (h == harmonics) return;
    harmonics = h;
    kernel();
    integrator = -0.5 * impulse_peak;
  }
  void update_kernel() { kernel(); }
};

/// The fast BLIT, with the singular rule this library defines: where |denominator| is at
/// most min(pi |f T| / 100, pi / (400 M)), the sample is M f T.
struct Ref_Fast_BLIT final : Ref_Oscillator {
  std::uint32_t harmonics = 0;
  double m = 1.0;
  Ref_Sine numerator;
  Ref_Sine denominator;

  Ref_Fast_BLIT(double t, double f, double p)
      : Ref_Oscillator(t, f, p), numerator(t, 1.0 * f * 0.5, p), denominator(t, f * 0.5, p) {
    frequency_changed();
  }
  void kernel() {
    m = harmonics != 0 ? 2.0 * harmonics + 1.0
                       : 2.0 * std::floor(0.125 / (frequency * sample_period)) + 1.0;
  }
  double next_sample() override {
    const double d = denominator.next_sample();
    const double n = numerator.next_sample();
    const double ft = frequency * sample_period;
    const double limit = std::min(0.01 * (kPi * std::abs(ft)), 0.0025 * kPi / m);
    if (!(std::abs(d) > limit)) return m * ft;
    return ft * n / d;
  }
  void frequency_changed() override {
    kernel();
    numerator.set_frequency_and_phase(m * frequency * 0.5, phase);
    denominator.set_frequency_and_phase(frequency * 0.5, phase);
  }
  void sample_period_changed() override { frequency_changed(); }
  void reset() override {
    numerator.set_sample_period(sample_period);
    denominator.set_sample_period(sample_period);
  }
  void set_harmonics(std::uint32_t h) {
    if (h == harmonics) return;
    harmonics = h;
    kernel();
    numerator.set_frequency_and_phase(m * frequency * 0.5, phase);
  }
  void update_kernel() { kernel(); }
};

// ---------------------------------------------------------------------------------------------
// Every class against its reference

template <class LibT, class RefT>
struct Pair {
  using Lib = LibT;
  using Ref = RefT;
};

using BLIT_Pairs =
    ::testing::Types<Pair<QL_BLIT_Oscillator, Ref_BLIT>,
                     Pair<QL_BLIT_Square_Oscillator, Ref_BLIT_Square>,
                     Pair<QL_BLIT_Sawtooth_Oscillator, Ref_BLIT_Sawtooth>,
                     Pair<QL_Fast_BLIT_Oscillator, Ref_Fast_BLIT>>;

struct BLIT_Names {
  template <class P>
  static std::string GetName(int) {
    if constexpr (std::is_same_v<typename P::Lib, QL_BLIT_Oscillator>) return "BLIT";
    if constexpr (std::is_same_v<typename P::Lib, QL_BLIT_Square_Oscillator>) return "Square";
    if constexpr (std::is_same_v<typename P::Lib, QL_BLIT_Sawtooth_Oscillator>) {
      return "Sawtooth";
    }
    if constexpr (std::is_same_v<typename P::Lib, QL_Fast_BLIT_Oscillator>) return "Fast";
    return "unknown";
  }
};

template <class P>
class BLITLibrary : public ::testing::Test {};
TYPED_TEST_SUITE(BLITLibrary, BLIT_Pairs, BLIT_Names);

const Start kStarts[] = {
    {kT48, 440.0, 0.0},   {kT44, 100.0, 0.25},  // P = 441 samples
    {kT96, 1234.5, 0.0},  {kT48, 6000.0, 0.0},  // P = 8
    {kT48, 20.0, 0.6},    {kT48, 3333.0, 0.0},
};

const Start kGeneric_Starts[] = {
    {kT48, 437.1234, 0.0}, {kT44, 2345.678, 0.0}, {kT96, 97.531, 0.0}, {kT48, 9876.54321, 0.0}};

/// Frequency changes (angles and integrators keep running), fixed and automatic harmonics,
/// no-op setters, the same and a new sample period, and the hooks called directly.
std::vector<Step> blit_scenario(const Start& s) {
  using namespace zelkor_test;
  return {run(3000),
          freq(s.frequency * 1.25),
          run(2000),
          harmonics(5),
          run(2000),
          harmonics(5),  // nothing
          run(500),
          freq(s.frequency * 0.8),  // M stays 2h + 1 (2h)
          run(2000),
          update_kernel(),
          run(300),
          harmonics(0),  // automatic again
          run(2000),
          phase(0.3),
          run(1000),
          freq(s.frequency * 0.8),  // nothing
          run(500),
          period(s.sample_period),  // unchanged: reset only
          run(1500),
          period(s.sample_period == kT44 ? kT48 : kT44),
          run(3000),
          freq_phase(s.frequency, 0.0),
          run(2000),
          // Each hook on its own, as a derived owner might call it.
          hook_frequency(),
          run(700),
          hook_sample_period(),
          run(700),
          hook_reset(),
          run(700)};
}

TYPED_TEST(BLITLibrary, FollowsItsDefiningStepsBitForBit) {
  for (const Start& s : kStarts) {
    SCOPED_TRACE(::testing::Message() << s);
    typename TypeParam::Lib lib(s.sample_period, s.frequency, s.phase);
    typename TypeParam::Ref ref(s.sample_period, s.frequency, s.phase);
    EXPECT_TRUE(zelkor_test::follow_identically(lib, ref, blit_scenario(s)));
  }
}

// The three classes that round sin(theta) (and M sin(theta)) to single precision.
template <class P>
class BLITSinglePrecision : public ::testing::Test {};
using Single_Precision_Pairs =
    ::testing::Types<Pair<QL_BLIT_Oscillator, Ref_BLIT>,
                     Pair<QL_BLIT_Square_Oscillator, Ref_BLIT_Square>,
                     Pair<QL_BLIT_Sawtooth_Oscillator, Ref_BLIT_Sawtooth>>;
TYPED_TEST_SUITE(BLITSinglePrecision, Single_Precision_Pairs, BLIT_Names);

TYPED_TEST(BLITSinglePrecision, TheRoundingPointsAreObservable) {
  // The same steps with sin(theta) (and M sin(theta)) in double precision differ from the
  // library somewhere, so the bit-exact comparison above does check them. At an integer
  // period the kernel between impulses is rounding noise that vanishes in the integrators,
  // so the frequencies are the generic ones of the train tests.
  for (const Start& s : kGeneric_Starts) {
    SCOPED_TRACE(::testing::Message() << s);
    typename TypeParam::Lib lib(s.sample_period, s.frequency, s.phase);
    typename TypeParam::Ref in_double(s.sample_period, s.frequency, s.phase);
    in_double.single_precision = false;
    int differing = 0;
    for (int n = 0; n < 2000; ++n) {
      if (zelkor_test::bits(lib.next_sample()) != zelkor_test::bits(in_double.next_sample())) {
        ++differing;
      }
    }
    EXPECT_GT(differing, 100);
  }
}

TYPED_TEST(BLITLibrary, SetSamplePeriodWithTheStoredValueRestarts) {
  // reset puts the angle (and the square's and sawtooth's integrator) back to 0: the
  // output continues as a new oscillator's.
  typename TypeParam::Lib a(kT48, 523.25, 0.0);
  for (int n = 0; n < 3210; ++n) a.next_sample();
  static_cast<QL_Oscillator&>(a).set_sample_period(kT48);
  typename TypeParam::Lib fresh(kT48, 523.25, 0.0);
  for (int n = 0; n < 5000; ++n) ASSERT_SAME_BITS(a.next_sample(), fresh.next_sample()) << n;
}

TYPED_TEST(BLITLibrary, SetHarmonicsWithTheStoredValueChangesNothing) {
  typename TypeParam::Lib a(kT48, 300.0, 0.0), b(kT48, 300.0, 0.0);
  a.set_harmonics(7);
  b.set_harmonics(7);
  for (int n = 0; n < 1234; ++n) {
    a.next_sample();
    b.next_sample();
  }
  a.set_harmonics(7);
  for (int n = 0; n < 3000; ++n) ASSERT_SAME_BITS(a.next_sample(), b.next_sample()) << n;
}

TYPED_TEST(BLITLibrary, StaysFiniteAtOutOfRangeSettings) {
  struct Case {
    double frequency, phase;
    std::uint32_t harmonics;
  };
  const Case cases[] = {
      {0.0, 0.0, 0},      {0.0, 0.3, 0},      {1e-3, 0.0, 0},        {-440.0, 0.0, 0},
      {24000.0, 0.0, 0},  {30000.0, 0.1, 0},  {48000.0, 0.0, 0},     {100000.0, 0.7, 0},
      {440.0, 0.0, 4000000000u},              {440.0, 0.25, 0x80000000u},
      {440.0, 0.5, 0xffffffffu},              {12000.0, 0.9, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "f " << c.frequency << " phase " << c.phase << " h "
                                      << c.harmonics);
    typename TypeParam::Lib lib(kT48, c.frequency, c.phase);
    lib.set_harmonics(c.harmonics);
    for (int n = 0; n < 20000; ++n) ASSERT_TRUE(std::isfinite(lib.next_sample())) << n;
  }
}

// ---------------------------------------------------------------------------------------------
// QL_BLIT_Oscillator

/// f T sin(M theta) / sin(theta) at theta = pi frac(n f T), from the sample index (not a
/// running angle); M f T, the limit, at a multiple of pi.
double dirichlet(long n, double ft, double m) {
  const double cycles = static_cast<double>(n) * ft;
  const double theta = (cycles - std::floor(cycles)) * kPi;
  const double s = std::sin(theta);
  if (std::abs(s) < 1e-15) return m * ft;
  return ft * std::sin(m * theta) / s;
}

TEST(BLITOscillator, IsOneWhereTheSingleSineIsWithinTheLimit) {
  for (double f : {20.0, 440.0, 6000.0, 21000.0}) {
    QL_BLIT_Oscillator blit(kT48, f, 0.0);
    EXPECT_SAME_BITS(blit.next_sample(), 1.0) << f;
  }
  // An angle whose sine is just above 2.220446049250313e-16 in double precision but rounds
  // to it in single precision: the sample is 1, where the double test would form the
  // quotient (about 3 f T with M = 3).
  double ft = kEpsilon / kPi;
  while (!(ft * kPi > kEpsilon)) ft = std::nextafter(ft, 1.0);
  const double angle = ft * kPi;
  ASSERT_GT(rt_sin(angle), kEpsilon);
  ASSERT_EQ(static_cast<double>(static_cast<float>(rt_sin(angle))), kEpsilon);
  QL_BLIT_Oscillator blit(1.0, ft, 0.0);  // T = 1 s, so f T = f
  blit.set_harmonics(1);
  EXPECT_SAME_BITS(blit.next_sample(), 1.0);
  EXPECT_EQ(blit.get_angle(), angle);
  EXPECT_SAME_BITS(blit.next_sample(), 1.0);
}

TEST(BLITOscillator, AnExactEightSamplePeriodRepeatsBitForBit) {
  // T = 2^-16 s and f = 8192 Hz: f T = 1/8, the angle steps by pi / 8 exactly and lands on
  // pi exactly, so every period is the same. P is even (M = 9), so the singular sample 1
  // stands for the limit M f T = 9/8 and the mean is f T - (f T)^2 = 7/64 rather than 1/8.
  QL_BLIT_Oscillator blit(1.0 / 65536.0, 8192.0, 0.0);
  ASSERT_EQ(blit.get_kernel_factor(), 9u);
  double first[8];
  double sum = 0.0;
  for (double& v : first) {
    v = blit.next_sample();
    sum += v;
  }
  EXPECT_SAME_BITS(first[0], 1.0);
  // Within the single-precision sine's relative 6e-8 on each sample.
  EXPECT_NEAR(sum / 8.0, 7.0 / 64.0, 1e-8);
  for (int k = 1; k < 1000; ++k) {
    for (int n = 0; n < 8; ++n) ASSERT_SAME_BITS(blit.next_sample(), first[n]) << k << " " << n;
  }
}

struct Train_Case {
  double period, frequency;
};

/// Samples [begin, end): whole periods of P samples within `seconds`, from half a period
/// after `skip` samples, so that both ends fall between impulses and a mean over them has no
/// partial impulse.
struct Window {
  long begin, end;
};
Window whole_periods(double period_samples, double seconds, double sample_period,
                     long skip = 0) {
  const double first = std::ceil(static_cast<double>(skip) / period_samples) + 0.5;
  const double last = std::floor(seconds / sample_period / period_samples) - 0.5;
  return {std::lround(first * period_samples), std::lround(last * period_samples)};
}

// Frequencies with no sample near a multiple of pi after the first in 10 s.
const Train_Case kTrainCases[] = {
    {kT48, 437.1234}, {kT44, 2345.678}, {kT96, 97.531}, {kT48, 31.4159}, {kT48, 9876.54321},
};

TEST(BLITOscillator, IsTheDirichletTrainWithPeriodPAndMeanFT) {
  // The kernel f T sin(M theta) / sin(theta) has period P = 1 / (f T) samples. After the
  // first sample (1, where the kernel's limit is M f T) the error is the single-precision
  // sine (a relative 6e-8) and the running angle's rounding: measured 6e-8, bound 1e-6. The
  // mean over whole periods is f T to within the sampling of the kernel (measured: a
  // relative 2e-6 at most; bound 1e-5).
  for (const Train_Case& c : kTrainCases) {
    SCOPED_TRACE(c.frequency);
    QL_BLIT_Oscillator blit(c.period, c.frequency, 0.0);
    const double ft = c.frequency * c.period;
    EXPECT_EQ(blit.get_period_samples(), 1.0 / ft);
    const double m = blit.get_kernel_factor();
    EXPECT_EQ(m, 2.0 * std::floor(0.5 / ft) + 1.0);
    EXPECT_SAME_BITS(blit.next_sample(), 1.0);
    const Window window = whole_periods(1.0 / ft, 10.0, c.period);
    double worst = 0.0, sum = 0.0;
    for (long n = 1; n < window.end; ++n) {
      const double v = blit.next_sample();
      if (n >= window.begin) sum += v;
      worst = std::max(worst, std::abs(v - dirichlet(n, ft, m)));
    }
    EXPECT_LT(worst, 1e-6);
    const double mean = sum / static_cast<double>(window.end - window.begin);
    EXPECT_NEAR(mean / ft, 1.0, 1e-5);
  }
}

TEST(BLITOscillator, FrequencyChangesKeepTheAngleAndPeriodChangesRestartIt) {
  QL_BLIT_Oscillator blit(kT48, 440.0, 0.0);
  for (int n = 0; n < 1000; ++n) blit.next_sample();
  const double angle = blit.get_angle();
  ASSERT_NE(angle, 0.0);
  static_cast<QL_Oscillator&>(blit).set_frequency(660.0);
  EXPECT_EQ(blit.get_angle(), angle);
  EXPECT_EQ(blit.get_angle_increment(), 660.0 * kT48 * kPi);
  EXPECT_EQ(blit.get_kernel_factor(), 2.0 * std::floor(0.5 / (660.0 * kT48)) + 1.0);
  static_cast<QL_Oscillator&>(blit).set_sample_period(kT96);
  EXPECT_EQ(blit.get_angle(), 0.0);
  EXPECT_EQ(blit.get_period_samples(), 1.0 / (660.0 * kT96));
}

// ---------------------------------------------------------------------------------------------
// QL_BLIT_Square_Oscillator

/// Mean and worst deviation from period-to-period repetition after `settle` samples.
struct Periodicity {
  double mean = 0.0;
  double worst_repeat = 0.0;
};

template <class Osc>
Periodicity measure(Osc& osc, long period, long periods, long settle) {
  for (long n = 0; n < settle; ++n) osc.next_sample();
  std::vector<double> previous(static_cast<std::size_t>(period));
  Periodicity p;
  double sum = 0.0;
  for (long k = 0; k < periods; ++k) {
    for (long n = 0; n < period; ++n) {
      const double v = osc.next_sample();
      sum += v;
      double& last = previous[static_cast<std::size_t>(n)];
      if (k > 0) p.worst_repeat = std::max(p.worst_repeat, std::abs(v - last));
      last = v;
    }
  }
  p.mean = sum / static_cast<double>(period * periods);
  return p;
}

TEST(BLITSquareOscillator, HasPeriodPAndMeanMFTMinusAHalf) {
  // The train sin(M theta) / (M sin theta) with M = 2h is (1/h) sum_j cos((2j - 1) theta):
  // no DC, so the running sum has mean 1/2 and the output, the sum minus 1 - M f T, has mean
  // M f T - 1/2 (0 for M = P / 2). T = 2^-16 s and f = 8192 Hz give P = 8 samples with exact
  // angles (steps of pi / 4 that land on pi and 2 pi).
  struct Case {
    std::uint32_t harmonics;  // 0: automatic, M = 2 floor(P) = 16 here
    std::uint32_t m;
  };
  for (const Case& c : {Case{2, 4}, Case{1, 2}, Case{3, 6}, Case{0, 16}}) {
    SCOPED_TRACE(c.harmonics);
    QL_BLIT_Square_Oscillator square(1.0 / 65536.0, 8192.0, 0.0);
    square.set_harmonics(c.harmonics);
    ASSERT_EQ(square.get_kernel_factor(), c.m);
    EXPECT_EQ(square.get_dc_offset(), 1.0 - 0.5 * c.m * 0.25);
    const Periodicity p = measure(square, 8, 2000, 0);
    EXPECT_NEAR(p.mean, c.m * 0.125 - 0.5, 1e-9);
    EXPECT_LT(p.worst_repeat, 1e-12);
  }
}

TEST(BLITSquareOscillator, ABandLimitedSquareHasNoDriftAtAnyFrequency) {
  // M = 2h with (2h - 1) f T below 1/2: the mean over whole periods is M f T - 1/2 (measured
  // to within 7e-6), and the same in the tenth second as in the first.
  for (const Train_Case& c : kTrainCases) {
    SCOPED_TRACE(c.frequency);
    const double ft = c.frequency * c.period;
    const auto h = static_cast<std::uint32_t>(std::floor(0.25 / ft));
    if (h == 0) continue;
    QL_BLIT_Square_Oscillator square(c.period, c.frequency, 0.0);
    square.set_harmonics(h);
    const double want = 2.0 * h * ft - 0.5;
    const Window window = whole_periods(1.0 / ft, 1.0, c.period);
    const long length = window.end - window.begin;
    double first_mean = 0.0, last_mean = 0.0;
    for (int s = 0; s < 10; ++s) {
      double sum = 0.0;
      for (long n = 0; n < length; ++n) sum += square.next_sample();
      if (s == 0) first_mean = sum / static_cast<double>(length);
      if (s == 9) last_mean = sum / static_cast<double>(length);
    }
    EXPECT_NEAR(first_mean, want, 5e-5);
    EXPECT_NEAR(last_mean, want, 5e-5);
  }
}

TEST(BLITSquareOscillator, SingularSamplesAreTheImpulseSigns) {
  // Angle 0 gives +1 (the first sample: integrator 1, output 1 - dc_offset); with P = 8 the
  // angle reaches pi exactly at sample 4, where sin(pi) rounds to 1.2e-16, inside the limit:
  // -1, so the sum is back to the value before the impulse.
  QL_BLIT_Square_Oscillator square(1.0 / 65536.0, 8192.0, 0.0);
  square.set_harmonics(2);
  const double dc = square.get_dc_offset();
  EXPECT_SAME_BITS(square.next_sample(), 1.0 - dc);
  double integrator = 1.0;
  for (int n = 1; n < 4; ++n) integrator = square.next_sample() + dc;
  ASSERT_EQ(square.get_angle(), kPi);
  EXPECT_SAME_BITS(square.next_sample(), (integrator + -1.0) - dc);
}

// ---------------------------------------------------------------------------------------------
// QL_BLIT_Sawtooth_Oscillator

TEST(BLITSawtoothOscillator, HasPeriodPAndTheMeanOfItsKernel) {
  // The train sin(M theta) / (M sin theta) has mean 1/M; the leaky integrator turns
  // 1/M - f T into a steady mean (1/M - f T) / (1 - 0.995), 0 when M = P. P = 8 with exact
  // angles (T = 2^-16 s, f = 8192 Hz), after 10000 samples of settling (0.995^10000 is
  // 2e-22). The single-precision sine's relative 6e-8, times the integrator's gain of 200,
  // leaves the mean within 1e-6 of that (bound 5e-6).
  struct Case {
    std::uint32_t harmonics;  // 0: automatic, M = 9 here
    std::uint32_t m;
  };
  for (const Case& c : {Case{0, 9}, Case{1, 3}, Case{2, 5}, Case{3, 7}}) {
    SCOPED_TRACE(c.harmonics);
    QL_BLIT_Sawtooth_Oscillator saw(1.0 / 65536.0, 8192.0, 0.0);
    saw.set_harmonics(c.harmonics);
    ASSERT_EQ(saw.get_kernel_factor(), c.m);
    const Periodicity p = measure(saw, 8, 2000, 10000);
    EXPECT_NEAR(p.mean, (1.0 / c.m - 0.125) / 0.005, 5e-6);
    EXPECT_LT(p.worst_repeat, 1e-12);
  }
}

TEST(BLITSawtoothOscillator, IsTheLeakyIntegralOfTheMeanFreeTrain) {
  // Against the same integrator fed with the kernel computed from the sample index: the
  // single-precision sine's relative 6e-8 is integrated with a gain of up to 200 (measured:
  // 1e-7 to 8e-7), so 1e-5.
  for (const Train_Case& c : kTrainCases) {
    SCOPED_TRACE(c.frequency);
    QL_BLIT_Sawtooth_Oscillator saw(c.period, c.frequency, 0.0);
    const double ft = c.frequency * c.period;
    const double m = saw.get_kernel_factor();
    EXPECT_EQ(saw.get_impulse_peak(), m * ft);
    double integrator = 0.0, sum = 0.0, worst = 0.0;
    // The mean is taken after the integrator has settled (0.995^10000 is 2e-22).
    const Window window = whole_periods(1.0 / ft, 10.0, c.period, 10000);
    for (long n = 0; n < window.end; ++n) {
      const double b = dirichlet(n, ft, m) / (m * ft);
      const double out = b + integrator - ft;
      integrator = 0.995 * out;
      const double v = saw.next_sample();
      if (n >= window.begin) sum += v;
      worst = std::max(worst, std::abs(v - out));
    }
    EXPECT_LT(worst, 1e-5);
    // The steady mean (1/M - f T) / 0.005; M = 2 floor(P / 2) + 1 is not P here. The
    // kernel's sampled mean is 1/M to a relative 2e-6, times 200 / M (measured: 1e-7).
    const double mean = sum / static_cast<double>(window.end - window.begin);
    EXPECT_NEAR(mean, (1.0 / m - ft) / 0.005, 2e-6);
  }
}

TEST(BLITSawtoothOscillator, SetHarmonicsPresetsTheIntegratorAndUpdateKernelDoesNot) {
  QL_BLIT_Sawtooth_Oscillator saw(kT48, 250.0, 0.0);
  for (int n = 0; n < 777; ++n) saw.next_sample();
  const double ft = 250.0 * kT48;
  saw.set_harmonics(10);
  EXPECT_EQ(saw.get_kernel_factor(), 21u);
  EXPECT_EQ(saw.get_impulse_peak(), 21.0 * ft);
  EXPECT_EQ(saw.get_integrator(), -0.5 * (21.0 * ft));
  for (int n = 0; n < 333; ++n) saw.next_sample();
  const double integrator = saw.get_integrator();
  saw.update_kernel();
  EXPECT_EQ(saw.get_integrator(), integrator);
  saw.set_harmonics(0);
  EXPECT_EQ(saw.get_kernel_factor(), 2.0 * std::floor(0.5 / ft) + 1.0);
}

// ---------------------------------------------------------------------------------------------
// Kernel factors

TEST(BLITKernels, FollowTheHarmonicSettingAndTheirLimits) {
  const double ft = 440.0 * kT48;
  QL_BLIT_Oscillator blit(kT48, 440.0, 0.0);
  QL_BLIT_Square_Oscillator square(kT48, 440.0, 0.0);
  QL_BLIT_Sawtooth_Oscillator saw(kT48, 440.0, 0.0);
  QL_Fast_BLIT_Oscillator fast(kT48, 440.0, 0.0);
  // Automatic: 2 floor(P / 2) + 1, 2 floor(2 / (f T) / 2), 2 floor(0.125 / (f T)) + 1.
  EXPECT_EQ(blit.get_kernel_factor(), 2.0 * std::floor(1.0 / ft * 0.5) + 1.0);
  EXPECT_EQ(square.get_kernel_factor(), 2.0 * std::floor(2.0 / ft * 0.5));
  EXPECT_EQ(saw.get_kernel_factor(), 2.0 * std::floor(1.0 / ft * 0.5) + 1.0);
  EXPECT_EQ(fast.get_kernel_factor(), 2.0 * std::floor(0.125 / ft) + 1.0);
  for (std::uint32_t h : {1u, 6u, 1000u, 2147483647u}) {
    SCOPED_TRACE(h);
    blit.set_harmonics(h);
    square.set_harmonics(h);
    saw.set_harmonics(h);
    fast.set_harmonics(h);
    EXPECT_EQ(blit.get_kernel_factor(), 2u * h + 1u);
    EXPECT_EQ(square.get_kernel_factor(), 2u * h);
    EXPECT_EQ(saw.get_kernel_factor(), 2u * h + 1u);
    EXPECT_EQ(fast.get_kernel_factor(), 2.0 * h + 1.0);
    EXPECT_EQ(square.get_dc_offset(), 1.0 - 0.5 * (2.0 * h) * (2.0 * ft));
  }
  // 2h + 1 and 2h saturate instead of wrapping round in 32 bits.
  blit.set_harmonics(0x80000000u);
  square.set_harmonics(0xffffffffu);
  EXPECT_EQ(blit.get_kernel_factor(), 4294967295u);
  EXPECT_EQ(square.get_kernel_factor(), 4294967294u);
  // Frequency 0: an infinite period gives the largest factor; above the sample rate the
  // square's automatic 2 floor(1 / (f T)) would be 0 and is 2.
  QL_BLIT_Oscillator still(kT48, 0.0, 0.0);
  QL_BLIT_Square_Oscillator fast_square(kT48, 60000.0, 0.0);
  QL_Fast_BLIT_Oscillator still_fast(kT48, 0.0, 0.0);
  EXPECT_EQ(still.get_kernel_factor(), 4294967295u);
  EXPECT_EQ(fast_square.get_kernel_factor(), 2u);
  EXPECT_EQ(still_fast.get_kernel_factor(), 4294967295.0);
  for (int n = 0; n < 100; ++n) EXPECT_EQ(still_fast.next_sample(), 0.0) << n;
}

// ---------------------------------------------------------------------------------------------
// QL_Fast_BLIT_Oscillator

TEST(FastBLITOscillator, GivesTheKernelLimitWhereTheDenominatorVanishes) {
  // f = 100 Hz at 48 kHz: P = 480, and theta reaches a multiple of pi at every n = 480 k.
  // There the recursions leave only rounding noise (up to 1e-9 after 10 s), and the plain
  // quotient of the two noises is far from the limit; the oscillator gives M f T itself.
  const double ft = 100.0 * kT48;
  QL_Fast_BLIT_Oscillator fast(kT48, 100.0, 0.0);
  const double m = fast.get_kernel_factor();
  ASSERT_EQ(m, 121.0);
  EXPECT_EQ(fast.get_singular_limit(), std::min(0.01 * (kPi * ft), 0.0025 * kPi / m));
  Ref_Sine numerator(kT48, m * 100.0 * 0.5, 0.0), denominator(kT48, 100.0 * 0.5, 0.0);
  int far_off = 0;
  for (long n = 0; n < 480000; ++n) {
    const double d = denominator.next_sample();
    const double q = ft * numerator.next_sample() / d;
    const double v = fast.next_sample();
    if (n % 480 == 0) {
      ASSERT_SAME_BITS(v, m * ft) << n;
      if (n > 0 && !(std::abs(q - m * ft) < 0.01 * m * ft)) ++far_off;
    } else {
      ASSERT_SAME_BITS(v, q) << n;
    }
  }
  EXPECT_GT(far_off, 0) << "the unguarded quotient never strayed; the scenario shows nothing";
}

TEST(FastBLITOscillator, IsTheDirichletTrainWithPeriodPAndMeanFT) {
  // Phase 0: f T sin(M theta) / sin(theta) with M about P / 4, M f T at theta = 0. The
  // recursions drift (no renormalisation), most visibly next to an impulse, where the
  // denominator is small: measured over 10 s the error reaches 4e-5 (97.5 Hz at 96 kHz), so
  // 2e-4. The mean over whole periods is f T to within the sampling of the kernel (measured:
  // a relative 2e-6 at most; bound 1e-5).
  for (const Train_Case& c : kTrainCases) {
    SCOPED_TRACE(c.frequency);
    QL_Fast_BLIT_Oscillator fast(c.period, c.frequency, 0.0);
    const double ft = c.frequency * c.period;
    const double m = fast.get_kernel_factor();
    EXPECT_SAME_BITS(fast.next_sample(), m * ft);
    const Window window = whole_periods(1.0 / ft, 10.0, c.period);
    double worst = 0.0, sum = 0.0;
    for (long n = 1; n < window.end; ++n) {
      const double v = fast.next_sample();
      if (n >= window.begin) sum += v;
      worst = std::max(worst, std::abs(v - dirichlet(n, ft, m)));
    }
    EXPECT_LT(worst, 2e-4);
    const double mean = sum / static_cast<double>(window.end - window.begin);
    EXPECT_NEAR(mean / ft, 1.0, 1e-5);
  }
}

TEST(FastBLITOscillator, ReadsTheDenominatorBeforeTheNumeratorAndRetunesBoth) {
  QL_Fast_BLIT_Oscillator fast(kT48, 440.0, 0.2);
  const double m = fast.get_kernel_factor();
  EXPECT_EQ(fast.get_numerator().get_frequency(), m * 440.0 * 0.5);
  EXPECT_EQ(fast.get_denominator().get_frequency(), 440.0 * 0.5);
  EXPECT_EQ(fast.get_numerator().get_phase(), 0.2);
  EXPECT_EQ(fast.get_denominator().get_phase(), 0.2);
  fast.set_harmonics(3);
  EXPECT_EQ(fast.get_numerator().get_frequency(), 7.0 * 440.0 * 0.5);
  static_cast<QL_Oscillator&>(fast).set_frequency_and_phase(220.0, 0.6);
  EXPECT_EQ(fast.get_numerator().get_frequency(), 7.0 * 220.0 * 0.5);
  EXPECT_EQ(fast.get_denominator().get_frequency(), 220.0 * 0.5);
  EXPECT_EQ(fast.get_denominator().get_phase(), 0.6);
  static_cast<QL_Oscillator&>(fast).set_sample_period(kT96);
  EXPECT_EQ(fast.get_numerator().get_sample_period(), kT96);
  EXPECT_EQ(fast.get_denominator().get_sample_period(), kT96);
}

TEST(FastBLITOscillator, NeverGivesInfinityOrNaN) {
  // Phases other than 0 put true poles into the quotient; frequencies from 0 to far above
  // the sample rate. Every sample stays finite and within the bound the singular limit
  // gives.
  for (double f : {0.0, 1e-3, 1.0, 55.0, 440.0, 7000.0, 23999.0, 24000.0, 47000.0, 1e6,
                   -300.0}) {
    for (double p : {0.0, 0.1, 0.25, 0.5, 0.77}) {
      SCOPED_TRACE(::testing::Message() << "f " << f << " phase " << p);
      QL_Fast_BLIT_Oscillator fast(kT48, f, p);
      const double m = fast.get_kernel_factor();
      // |f T n / d| with |d| above min(pi |f T| / 100, pi / (400 M)) and |n| about 1.
      const double bound =
          std::max(100.0 / kPi, 400.0 * m * std::abs(f * kT48) / kPi) * 1.01 +
          std::abs(m * f * kT48);
      for (int n = 0; n < 48000; ++n) {
        const double v = fast.next_sample();
        ASSERT_TRUE(std::isfinite(v)) << n;
        ASSERT_LE(std::abs(v), bound) << n;
      }
    }
  }
}

}  // namespace
