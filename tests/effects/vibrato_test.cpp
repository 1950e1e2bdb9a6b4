// Vibrato and pan vibrato: the swept delay read off a ramp input, the tremolo and pan gains
// locked to the LFO, and the bounds of the delay and depth values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <type_traits>
#include <vector>

#include "effect_test_support.h"

namespace effect_test {
namespace {

constexpr double kRate = 48000.0;
constexpr double kPeriod = 1.0 / kRate;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

template <class Effect>
class Vibrato_Test : public testing::Test {};
using Vibrato_Types =
    testing::Types<QL_Modulation_Vibrato_Effect_Mono, QL_Modulation_Vibrato_Effect_Stereo,
                   QL_Modulation_Pan_Vibrato_Effect_Mono, QL_Modulation_Pan_Vibrato_Effect_Stereo>;
TYPED_TEST_SUITE(Vibrato_Test, Vibrato_Types);

/// One frame with the same sample on both channels (a mono effect sees only the left one);
/// returns the left output and stores the right one (the left one for mono) in `right_out`.
template <class Effect>
double run(Effect& e, double x, double* right_out = nullptr) {
  double l = x;
  double r = x;
  if constexpr (std::is_base_of_v<QL_Modulation_Pass_Effect_Mono, Effect>) {
    e.process_sample(&l);
    r = l;
  } else {
    e.process_sample(&l, &r);
  }
  if (right_out != nullptr) *right_out = r;
  return l;
}

TYPED_TEST(Vibrato_Test, DelayAndDepthAreBoundedBelowByTwoPeriods) {
  TypeParam e(kPeriod);
  const double min_delay = 2.0 * kPeriod;
  EXPECT_EQ(e.get_min_delay(), min_delay);
  EXPECT_EQ(e.get_depth(), 0.001);

  e.set_depth(5.0);
  EXPECT_EQ(e.get_depth(), 5.0 * 0.001);
  e.set_delay(30.0);
  EXPECT_EQ(e.get_delay(), 30.0 * 0.001);
  for (double low : {0.0, 0.03, -4.0, kNaN}) {
    SCOPED_TRACE(low);
    e.set_depth(low);
    e.set_delay(low);
    EXPECT_EQ(e.get_depth(), min_delay);
    EXPECT_EQ(e.get_delay(), min_delay);
  }
  // The bound is the construction period's, whatever the period becomes.
  e.set_sample_period(1.0 / 96000.0);
  e.set_depth(0.0);
  EXPECT_EQ(e.get_depth(), min_delay);
}

TYPED_TEST(Vibrato_Test, DepthAtItsBoundDelaysByExactlyOneFrame) {
  const std::vector<double> in = test_signal(2000, 7);
  for (double depth : {0.0, 0.03, kNaN}) {
    SCOPED_TRACE(depth);
    TypeParam e(kPeriod);
    e.set_rate(5.0);
    e.set_depth(depth);
    e.set_modulation_index(3.0);
    e.set_modulation_frequency(2.0);
    double previous = 0.0;
    for (std::size_t n = 0; n < in.size(); ++n) {
      double right = 0.0;
      const double left = run(e, in[n], &right);
      ASSERT_NEAR(left, previous, 1e-15) << n;
      ASSERT_NEAR(right, previous, 1e-15) << n;
      previous = in[n];
    }
  }
}

TYPED_TEST(Vibrato_Test, SweepsFromOneTo959SamplesAt20MsStartingAt479AndRising) {
  // With a ramp in, the output lags the input by the delay in samples: d = n + 1 - y.
  // Expected: D = max(min_delay, v depth), d = 48000 D - 1, v the sine LFO from the restart.
  TypeParam e(kPeriod);
  e.set_rate(1.0);
  e.set_depth(20.0);
  for (double x : test_signal(3000, 1)) run(e, x);  // history that the restart must clear
  e.set_sample_period(kPeriod);

  const std::vector<double> in = ramp(49000);
  double shortest = 1e9;
  double longest = 0.0;
  std::vector<double> lag(in.size());
  for (std::size_t n = 0; n < in.size(); ++n) {
    const double y = run(e, in[n]);
    const double v = sine_lfo(1.0, kRate, n, 0.0);
    const double expected = std::max(1.0, kRate * (v * 0.02) - 1.0);
    if (static_cast<double>(n) < expected - 1.0) {
      // The line does not yet hold input at this delay: silence, not earlier history.
      ASSERT_EQ(y, 0.0) << n;
      continue;
    }
    if (n < 960) continue;  // interpolating between silence and the first input
    lag[n] = static_cast<double>(n + 1) - y;
    ASSERT_NEAR(lag[n], expected, 1e-6) << n;
    shortest = std::min(shortest, lag[n]);
    longest = std::max(longest, lag[n]);
  }
  EXPECT_NEAR(shortest, 1.0, 1e-9);
  EXPECT_NEAR(longest, 959.0, 1e-6);
  EXPECT_NEAR(lag[48000], 479.0, 1e-6);  // one LFO period on: the start value again
  EXPECT_GT(lag[48001], lag[48000]);
  EXPECT_NEAR(lag[12000], 959.0, 1e-6);
  EXPECT_NEAR(lag[36000], 1.0, 1e-9);
}

TYPED_TEST(Vibrato_Test, OutputIsSilentAfterRestartUntilTheLineHoldsInput) {
  TypeParam e(kPeriod);
  e.set_rate(0.0);  // the LFO holds its start value 0.5: a delay of 479 samples
  e.set_depth(20.0);
  for (double x : test_signal(2000, 2)) run(e, x);
  e.set_sample_period(kPeriod);
  for (std::size_t n = 0; n < 600; ++n) {
    double right = 0.0;
    const double left = run(e, 1.0, &right);
    if (n < 479) {
      ASSERT_EQ(left, 0.0) << n;
      ASSERT_EQ(right, 0.0) << n;
    } else {
      ASSERT_NEAR(left, 1.0, 1e-12) << n;
    }
  }
}

TYPED_TEST(Vibrato_Test, FullAmplitudeIsSilentAtTheLfoPeakAndFullAtItsTrough) {
  // At 12 Hz an LFO period is 4000 frames: peak at 1000, trough at 3000.
  TypeParam e(kPeriod);
  e.set_rate(12.0);
  e.set_depth(1.0);
  e.set_amplitude(1.0);
  constexpr bool pan_stereo = std::is_same_v<TypeParam, QL_Modulation_Pan_Vibrato_Effect_Stereo>;
  for (std::size_t n = 0; n < 4001; ++n) {
    double right = 0.0;
    const double left = run(e, 1.0, &right);
    if (n < 100) continue;  // the line fills for 48 frames
    const double v = sine_lfo(12.0, kRate, n, 0.0);
    ASSERT_NEAR(left, 1.0 - v, 1e-12) << n;
    ASSERT_NEAR(right, pan_stereo ? v : 1.0 - v, 1e-12) << n;
    if (n == 1000) {
      EXPECT_NEAR(left, 0.0, 1e-12);
    }
    if (n == 3000) {
      EXPECT_NEAR(left, 1.0, 1e-12);
    }
  }
}

TEST(Pan_Vibrato, StereoChannelsShareOneDelay) {
  QL_Modulation_Pan_Vibrato_Effect_Stereo e(kPeriod);
  apply_settings(e, {4.0, 0.0, 3.0, 15.0, 0.0, 2.0, 1.5});
  for (double x : test_signal(5000, 8)) {
    double l = x;
    double r = x;
    e.process_sample(&l, &r);
    ASSERT_TRUE(same_bits(l, r));
  }
}

TEST(Pan_Vibrato, MonoPanVibratoComputesExactlyWhatTheMonoVibratoComputes) {
  QL_Modulation_Pan_Vibrato_Effect_Mono pan(kPeriod);
  QL_Modulation_Vibrato_Effect_Mono vibrato(kPeriod);
  const std::vector<double> in = test_signal(6000, 9);
  for (std::size_t n = 0; n < in.size(); ++n) {
    if (n == 0) {
      apply_settings(pan, kBusySettings);
      apply_settings(vibrato, kBusySettings);
    }
    if (n == 2500) {
      apply_settings(pan, kOtherSettings);
      apply_settings(vibrato, kOtherSettings);
    }
    if (n == 4000) {
      pan.set_sample_period(kPeriod);
      vibrato.set_sample_period(kPeriod);
    }
    double p = in[n];
    double v = in[n];
    pan.process_sample(&p);
    vibrato.process_sample(&v);
    ASSERT_TRUE(same_bits(p, v)) << n;
  }
}

}  // namespace
}  // namespace effect_test
