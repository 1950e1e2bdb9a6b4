// Tremolo and panner: gains that follow the LFO, checked at the points of the sine where the
// gain is known, against an LFO driven by the test, and for the values they must ignore.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "dsp/QL_FM_Live_Oscillator.h"
#include "effect_test_support.h"

namespace effect_test {
namespace {

// Divided by the 12 Hz LFO rate, this gives a whole 4000 frames per period, so the peak, midpoint
// and trough of the sine fall exactly on frames and can be tested to 1e-12.
constexpr double kRate = 48000.0;
constexpr double kPeriod = 1.0 / kRate;
// At 12 Hz one LFO period is 4000 frames: a quarter period is frame 1000.
constexpr double kLfoHz = 12.0;
// Written out rather than computed: 48000 / 12 / 4 = 1000, so it must change along with the sample
// rate or the LFO rate.
constexpr std::size_t kQuarter = 1000;

const char* const kLevelClasses[] = {"Tremolo_Mono", "Tremolo_Stereo", "Panner_Mono",
                                     "Panner_Stereo"};

// Finds the class by exact name. An unknown name records a non-fatal failure and still returns an
// effect, the first in the list, so the caller runs on with a usable handle; the list must
// therefore not be empty.
Effect_Handle make(const char* name) {
  for (const Effect_Class& c : all_effect_classes()) {
    if (std::string(c.name) == name) return c.make(kPeriod);
  }
  ADD_FAILURE() << "unknown class " << name;
  return all_effect_classes().front().make(kPeriod);
}

TEST(Tremolo_And_Panner, AmplitudeZeroPassesEverySampleBitIdentical) {
  std::vector<double> in = test_signal(3000, 5);
  // -0.0 == 0.0 holds, so a lost sign would slip past ASSERT_EQ; the checks below go through
  // same_bits instead.
  in[10] = -0.0;
  in[11] = 1.0e-310;  // subnormal
  in[12] = -3.5;      // beyond full scale
  for (const char* name : kLevelClasses) {
    SCOPED_TRACE(name);
    Effect_Handle effect = make(name);
    // Only the amplitude is zero. The other settings are nonzero, so a gain that still followed
    // the LFO would show.
    effect.apply({7.0, 0.0, 10.0, 5.0, 0.9, 12.0, 3.0});
    for (std::size_t n = 0; n < in.size(); ++n) {
      double l = in[n];
      // The right channel reads the input backwards, so the two channels carry different positions
      // in every frame. It is checked for the mono classes too, which must leave it as it was.
      double r = in[in.size() - 1 - n];
      effect.frame(l, r);
      ASSERT_TRUE(same_bits(l, in[n])) << "frame " << n;
      ASSERT_TRUE(same_bits(r, in[in.size() - 1 - n])) << "frame " << n;
    }
  }
}

// The gain is 1 - a (1 - v), which at a = 1 is v itself. Panner_Stereo is left out because its
// left gain runs the other way.
TEST(Tremolo, FullAmplitudeGainIsTheLfoValue) {
  for (const char* name : {"Tremolo_Mono", "Tremolo_Stereo", "Panner_Mono"}) {
    SCOPED_TRACE(name);
    Effect_Handle effect = make(name);
    effect.set_rate(kLfoHz);
    effect.set_amplitude(1.0);
    for (int pass = 0; pass < 2; ++pass) {  // after construction, then after a restart
      SCOPED_TRACE(pass == 0 ? "after construction" : "after restart");
      // One frame more than a period, so that index 4000 holds the start value again.
      std::vector<double> gain(4001);
      for (double& g : gain) {
        double l = 1.0;
        double r = 1.0;
        effect.frame(l, r);
        g = l;
        if (effect.is_stereo()) {
          EXPECT_EQ(r, l);
        }
      }
      EXPECT_NEAR(gain[0], 0.5, 1e-15);
      EXPECT_GT(gain[1], gain[0]);  // rising first
      EXPECT_NEAR(gain[kQuarter], 1.0, 1e-12);
      EXPECT_NEAR(gain[2 * kQuarter], 0.5, 1e-12);
      EXPECT_NEAR(gain[3 * kQuarter], 0.0, 1e-12);
      EXPECT_NEAR(gain[4 * kQuarter], 0.5, 1e-12);
      // Without this the second pass would begin one frame into a new period, at a gain of about
      // 0.5008 instead of 0.5.
      effect.restart();
    }
  }
}

TEST(Tremolo, RateZeroHoldsTheGainAtOneMinusHalfTheAmplitude) {
  for (const char* name : {"Tremolo_Mono", "Tremolo_Stereo", "Panner_Mono"}) {
    SCOPED_TRACE(name);
    Effect_Handle effect = make(name);
    // The LFO stays at its start value 0.5, so the gain is 1 - 0.6 · 0.5 = 0.7.
    effect.set_rate(0.0);
    effect.set_amplitude(0.6);
    effect.restart();
    for (std::size_t n = 0; n < 2000; ++n) {
      double l = 0.5;
      double r = -0.25;
      effect.frame(l, r);
      ASSERT_NEAR(l, 0.5 * 0.7, 1e-15) << n;
      if (effect.is_stereo()) {
        ASSERT_NEAR(r, -0.25 * 0.7, 1e-15) << n;
      }
    }
  }
}

// At a = 2 the gain is 2 v - 1: 1 at the peak, and -1 at the trough, where the signal comes out
// inverted at full level.
TEST(Tremolo, AmplitudeTwoSwingsTheGainFromMinusOneToOne) {
  Effect_Handle effect = make("Tremolo_Mono");
  effect.set_rate(kLfoHz);
  effect.set_amplitude(2.0);
  // Both start outside the expected range, so the first frame replaces them.
  double lowest = 2.0;
  double highest = -2.0;
  for (std::size_t n = 0; n < 4000; ++n) {
    double l = 1.0;
    double r = 0.0;
    effect.frame(l, r);
    if (n == kQuarter) {
      EXPECT_NEAR(l, 1.0, 1e-12);
    }
    if (n == 3 * kQuarter) {
      EXPECT_NEAR(l, -1.0, 1e-12);
    }
    lowest = std::min(lowest, l);
    highest = std::max(highest, l);
  }
  // No tolerance here: rounding must not push the gain past full scale. The two checks after these
  // show that both extremes are reached.
  EXPECT_GE(lowest, -1.0);
  EXPECT_LE(highest, 1.0);
  EXPECT_NEAR(lowest, -1.0, 1e-12);
  EXPECT_NEAR(highest, 1.0, 1e-12);
}

TEST(Panner, StereoGainsAreMirroredAsWritten) {
  // An LFO driven by the test alongside the panner gives the same v per frame; the gains are
  // then left 1 - a v and right (v - 1) a + 1, bit for bit.
  const double amplitude = 0.8;
  QL_Modulation_Panner_Effect_Stereo panner(kPeriod);
  QL_FM_Live_Oscillator lfo(kPeriod, 1.0, 0.0);
  panner.set_rate(7.0);
  lfo.set_frequency(7.0);
  panner.set_amplitude(amplitude);
  panner.set_modulation_index(1.5);
  lfo.set_modulation_index(1.5);
  // The panner's modulation frequency is the oscillator's modulation factor, so both take the same
  // number.
  panner.set_modulation_frequency(2.0);
  lfo.set_modulation_factor(2.0);
  const std::vector<double> left = test_signal(4000, 3);
  const std::vector<double> right = test_signal(4000, 4);
  for (std::size_t n = 0; n < left.size(); ++n) {
    // Exactly one LFO step per panner frame; an extra or missing call would shift v against the
    // panner for the rest of the run.
    const double v = lfo.next_sample_zero_one();
    double l = left[n];
    double r = right[n];
    panner.process_sample(&l, &r);
    ASSERT_EQ(l, left[n] * (1.0 - amplitude * v)) << n;
    // Keep this form: 1 - a (1 - v) is equal on paper but may round differently, and the
    // comparison is exact. For v = 0.75 the gains are 0.4 left and 0.8 right.
    ASSERT_EQ(r, right[n] * ((v - 1.0) * amplitude + 1.0)) << n;
  }
}

TEST(Panner, FullAmplitudeStartsCentredAndReachesTheRightAQuarterPeriodLater) {
  QL_Modulation_Panner_Effect_Stereo panner(kPeriod);
  panner.set_rate(kLfoHz);
  panner.set_amplitude(1.0);
  panner.set_sample_period(kPeriod);
  // The bound is inclusive because the trough check needs frame 3000 itself.
  for (std::size_t n = 0; n <= 3 * kQuarter; ++n) {
    double l = 0.8;
    double r = -0.6;
    panner.process_sample(&l, &r);
    if (n == 0) {
      EXPECT_NEAR(l, 0.4, 1e-15);
      EXPECT_NEAR(r, -0.3, 1e-15);
    }
    if (n == kQuarter) {
      EXPECT_NEAR(l, 0.0, 1e-12);  // left silent
      EXPECT_NEAR(r, -0.6, 1e-12);  // right unchanged
    }
    if (n == 3 * kQuarter) {
      EXPECT_NEAR(l, 0.8, 1e-12);
      EXPECT_NEAR(r, 0.0, 1e-12);
    }
    // A linear law: the two gains always add up to 2 - amplitude.
    ASSERT_NEAR(l / 0.8 + r / -0.6, 1.0, 1e-12) << n;
  }
}

TEST(Panner, MonoPannerComputesExactlyWhatTheMonoTremoloComputes) {
  QL_Modulation_Panner_Effect_Mono panner(kPeriod);
  QL_Modulation_Tremolo_Effect_Mono tremolo(kPeriod);
  const std::vector<double> in = test_signal(6000, 9);
  for (std::size_t n = 0; n < in.size(); ++n) {
    if (n == 0) {
      apply_settings(panner, kBusySettings);
      apply_settings(tremolo, kBusySettings);
    }
    // New settings arrive mid-run without a restart, so frames 2500 to 3999 also compare the state
    // carried over from the first settings.
    if (n == 2500) {
      apply_settings(panner, kOtherSettings);
      apply_settings(tremolo, kOtherSettings);
    }
    if (n == 4000) {
      panner.set_sample_period(kPeriod);
      tremolo.set_sample_period(kPeriod);
    }
    double p = in[n];
    double t = in[n];
    panner.process_sample(&p);
    tremolo.process_sample(&t);
    ASSERT_TRUE(same_bits(p, t)) << n;
  }
}

}  // namespace
}  // namespace effect_test
