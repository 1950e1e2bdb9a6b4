// Chorus family: the four voices seen through impulse responses with the LFOs held at their
// start values (rate 0), the delay mapping with depth 0, the pan gains read off a ramp, and the
// analog filters' unity gain at DC.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <map>
#include <type_traits>
#include <utility>
#include <vector>

#include "dsp/QL_BiQuad.h"
#include "effect_test_support.h"

namespace effect_test {
namespace {

constexpr double kRate = 48000.0;
constexpr double kPeriod = 1.0 / kRate;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

template <class Effect>
constexpr bool is_mono = std::is_base_of_v<QL_Modulation_Pass_Effect_Mono, Effect>;

/// Runs `left` (and `right`, for stereo) through the effect and returns the outputs.
template <class Effect>
std::pair<std::vector<double>, std::vector<double>> process(Effect& e, std::vector<double> left,
                                                            std::vector<double> right) {
  for (std::size_t n = 0; n < left.size(); ++n) {
    if constexpr (is_mono<Effect>) {
      e.process_sample(&left[n]);
    } else {
      e.process_sample(&left[n], &right[n]);
    }
  }
  return {left, right};
}

/// Expects `y` to be zero except at the frames listed, where it takes the listed values.
void expect_impulse_response(const std::vector<double>& y, const std::map<std::size_t, double>& taps,
                             double tolerance) {
  for (std::size_t n = 0; n < y.size(); ++n) {
    const auto it = taps.find(n);
    const double expected = it == taps.end() ? 0.0 : it->second;
    ASSERT_NEAR(y[n], expected, tolerance) << "frame " << n;
  }
}

std::vector<double> impulse(std::size_t count) {
  std::vector<double> x(count, 0.0);
  x[0] = 1.0;
  return x;
}

// ----------------------------------------------------------------------------------------------
// Delay and depth values, all six classes

template <class Effect>
class Chorus_Family_Test : public testing::Test {};
using Chorus_Types =
    testing::Types<QL_Modulation_Chorus_Effect_Mono, QL_Modulation_Chorus_Effect_Stereo,
                   QL_Modulation_Analog_Chorus_Effect_Mono,
                   QL_Modulation_Analog_Chorus_Effect_Stereo,
                   QL_Modulation_Pan_Chorus_Effect_Stereo,
                   QL_Modulation_Analog_Pan_Chorus_Effect_Stereo>;
TYPED_TEST_SUITE(Chorus_Family_Test, Chorus_Types);

TYPED_TEST(Chorus_Family_Test, DelayIsBoundedBelowAndDepthIsStoredAsGiven) {
  TypeParam e(kPeriod);
  EXPECT_EQ(e.get_delay(), 0.025);
  EXPECT_EQ(e.get_depth(), 0.005);
  EXPECT_EQ(e.get_min_delay(), 2.0 * kPeriod);
  EXPECT_EQ(e.get_max_delay(), is_mono<TypeParam> ? 0.1 : 0.5);
  for (double low : {0.0, -3.0, kNaN}) {
    e.set_delay(low);
    EXPECT_EQ(e.get_delay(), 2.0 * kPeriod) << low;
  }
  e.set_delay(12.0);
  EXPECT_EQ(e.get_delay(), 12.0 * 0.001);
  e.set_depth(0.0);
  EXPECT_EQ(e.get_depth(), 0.0);
  e.set_depth(0.01);  // below two periods: no bound on the depth
  EXPECT_EQ(e.get_depth(), 0.01 * 0.001);
}

TYPED_TEST(Chorus_Family_Test, OutputIsSilentAfterRestartUntilTheShortestVoiceDelay) {
  TypeParam e(kPeriod);  // delay 25 ms: no voice reads closer than 1199 frames back
  process(e, test_signal(4000, 1), test_signal(4000, 2));
  e.set_sample_period(kPeriod);
  const auto [l, r] = process(e, std::vector<double>(1400, 0.5), std::vector<double>(1400, 0.5));
  for (std::size_t n = 0; n < 1199; ++n) {
    ASSERT_EQ(l[n], 0.0) << n;
    if (!is_mono<TypeParam>) {
      ASSERT_EQ(r[n], 0.0) << n;
    }
  }
  EXPECT_NE(l[1399], 0.0);
}

// ----------------------------------------------------------------------------------------------
// Plain chorus

template <class Effect>
class Chorus_Test : public testing::Test {};
using Plain_Chorus_Types =
    testing::Types<QL_Modulation_Chorus_Effect_Mono, QL_Modulation_Chorus_Effect_Stereo>;
TYPED_TEST_SUITE(Chorus_Test, Plain_Chorus_Types);

TYPED_TEST(Chorus_Test, LfosStartAtHalfFullHalfAndZero) {
  // Rate 0 holds the four LFOs at their first-frame values m = 0.5, 1, 0.5, 0. With delay and
  // depth 10 ms (480 samples each) voice i answers an impulse at 480 (1 + m_i) - 1 frames.
  for (double amplitude : {0.0, 1.0}) {
    SCOPED_TRACE(amplitude);
    TypeParam e(kPeriod);
    apply_settings(e, {0.0, amplitude, 10.0, 10.0, 0.0, 0.0, 0.0});
    e.set_sample_period(kPeriod);
    const auto [l, r] = process(e, impulse(1200), impulse(1200));
    // Each voice contributes half its gain; the gain (m - 1) a + 1 is m at full amplitude.
    const std::map<std::size_t, double> taps =
        amplitude == 0.0 ? std::map<std::size_t, double>{{479, 0.5}, {719, 1.0}, {959, 0.5}}
                         : std::map<std::size_t, double>{{479, 0.0}, {719, 0.5}, {959, 0.5}};
    expect_impulse_response(l, taps, 1e-9);
    if (!is_mono<TypeParam>) expect_impulse_response(r, taps, 1e-9);
  }
}

TYPED_TEST(Chorus_Test, DepthZeroGivesTwiceTheInputDelayedByRateTimesDelayMinusOne) {
  const std::vector<double> in_l = test_signal(3000, 3);
  const std::vector<double> in_r = test_signal(3000, 4);
  for (double delay_ms : {10.0, 7.3, 0.0}) {
    SCOPED_TRACE(delay_ms);
    TypeParam e(kPeriod);
    apply_settings(e, {6.0, 0.0, delay_ms, 0.0, 0.8, 4.0, 2.0});
    const auto [l, r] = process(e, in_l, in_r);
    // Delay 0 is raised to two periods: one sample back.
    const double t = delay_ms == 0.0 ? 2.0 : kRate * (delay_ms * 0.001);
    const double whole = std::floor(t);
    const double f = t - whole;
    const auto lag = static_cast<std::size_t>(whole);
    for (std::size_t n = lag; n < in_l.size(); ++n) {
      // The input interpolated t - 1 samples back, from the older and the newer neighbour.
      const double expected_l = 2.0 * (f * in_l[n - lag] + (1.0 - f) * in_l[n - lag + 1]);
      ASSERT_NEAR(l[n], expected_l, 1e-12) << n;
      if (!is_mono<TypeParam>) {
        const double expected_r = 2.0 * (f * in_r[n - lag] + (1.0 - f) * in_r[n - lag + 1]);
        ASSERT_NEAR(r[n], expected_r, 1e-12) << n;
      }
    }
  }
}

TEST(Analog_Chorus, DepthZeroGivesTwiceTheFilteredInputDelayed) {
  QL_Modulation_Analog_Chorus_Effect_Mono e(kPeriod);
  apply_settings(e, {6.0, 0.0, 10.0, 0.0, 0.0, 4.0, 2.0});
  QL_LowPass_BiQuad_Mono first(kPeriod);
  QL_LowPass_BiQuad_Mono second(kPeriod);
  first.set_frequency(2500.0);
  first.set_resonance(0.95);
  second.set_frequency(2200.0);
  second.set_resonance(0.95);
  std::vector<double> in = test_signal(3000, 5);
  std::vector<double> filtered = in;
  for (double& x : filtered) {
    first.process_sample(&x, x);
    second.process_sample(&x, x);
  }
  const auto [out, unused] = process(e, in, {});
  for (std::size_t n = 479; n < in.size(); ++n) {
    ASSERT_NEAR(out[n], 2.0 * filtered[n - 479], 1e-12) << n;
  }
}

TEST(Analog_Chorus, AmplitudeZeroSettlesToTwiceAConstantInput) {
  QL_Modulation_Analog_Chorus_Effect_Mono mono(kPeriod);
  QL_Modulation_Analog_Chorus_Effect_Stereo stereo(kPeriod);
  QL_Modulation_Analog_Pan_Chorus_Effect_Stereo pan(kPeriod);
  const Settings s{3.0, 0.0, 20.0, 15.0, 0.0, 5.0, 2.0};
  apply_settings(mono, s);
  apply_settings(stereo, s);
  apply_settings(pan, s);
  const std::size_t count = 9600;
  const auto [m, unused] = process(mono, std::vector<double>(count, 0.3), {});
  const auto [sl, sr] =
      process(stereo, std::vector<double>(count, 0.3), std::vector<double>(count, -0.2));
  const auto [pl, pr] =
      process(pan, std::vector<double>(count, 0.3), std::vector<double>(count, -0.2));
  for (std::size_t n = count - 2000; n < count; ++n) {
    ASSERT_NEAR(m[n], 0.6, 1e-9) << n;
    ASSERT_NEAR(sl[n], 0.6, 1e-9) << n;
    ASSERT_NEAR(sr[n], -0.4, 1e-9) << n;
    // Two voices per channel, halved: the input level itself.
    ASSERT_NEAR(pl[n], 0.3, 1e-9) << n;
    ASSERT_NEAR(pr[n], -0.2, 1e-9) << n;
  }
}

// ----------------------------------------------------------------------------------------------
// Pan chorus

TEST(Pan_Chorus, LfosStartWithBothLeftVoicesCentredAndTheRightOnesApart) {
  // Rate 0: m0 = m1 = 0.5 (left voices, delay 720), m2 = 1 (right, 960), m3 = 0 (right, 480).
  // With full amplitude every gain is 0.5 from m0 and m1.
  for (double amplitude : {0.0, 1.0}) {
    SCOPED_TRACE(amplitude);
    QL_Modulation_Pan_Chorus_Effect_Stereo e(kPeriod);
    apply_settings(e, {0.0, amplitude, 10.0, 10.0, 0.0, 0.0, 0.0});
    const double g = amplitude == 0.0 ? 1.0 : 0.5;
    const auto [l, r] = process(e, impulse(1200), impulse(1200));
    expect_impulse_response(l, {{719, 0.5 * (g + g)}}, 1e-9);
    expect_impulse_response(r, {{479, 0.5 * g}, {959, 0.5 * g}}, 1e-9);
  }
}

TEST(Pan_Chorus, FullAmplitudeGainsPanWithTheFirstTwoLfos) {
  // With a ramp in, a voice reading at t samples gives n + 2 - t. At 12 Hz, a quarter period
  // (frame 1000) after the start m0 = 1 and m1 = 0: voice A silent, B full on the left, C full
  // and D silent on the right, while C reads at m2 = 0.5.
  QL_Modulation_Pan_Chorus_Effect_Stereo e(kPeriod);
  apply_settings(e, {12.0, 1.0, 5.0, 5.0, 0.0, 0.0, 0.0});
  const std::vector<double> in = ramp(8000);
  const auto [l, r] = process(e, in, in);
  EXPECT_NEAR(l[1000], 0.5 * (1000.0 + 2.0 - 240.0), 1e-6);  // voice B alone, at `delay`
  EXPECT_NEAR(r[1000], 0.5 * (1000.0 + 2.0 - 360.0), 1e-6);  // voice C alone, mid-sweep
  for (std::size_t n = 500; n < in.size(); ++n) {
    std::array<double, 4> m{};
    std::array<double, 4> y{};
    const double offsets[4] = {0.0, 0.5, 0.25, 0.75};
    for (std::size_t i = 0; i < 4; ++i) {
      m[i] = sine_lfo(12.0, kRate, n, offsets[i]);
      y[i] = static_cast<double>(n) + 2.0 - kRate * (0.005 * m[i] + 0.005);
    }
    ASSERT_NEAR(l[n], 0.5 * ((1.0 - m[0]) * y[0] + (1.0 - m[1]) * y[1]), 1e-6) << n;
    ASSERT_NEAR(r[n], 0.5 * (m[0] * y[2] + m[1] * y[3]), 1e-6) << n;
  }
}

}  // namespace
}  // namespace effect_test
