// Flanger family: the echoes of an impulse through the feedback loop, the swept delay read off
// a ramp, the pan gains, the channel separation of the pan form, and the bound that keeps the
// analog flangers' loop gain below 1 so that every ring decays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "effect_reference_models.h"
#include "effect_test_support.h"

namespace effect_test {
namespace {

constexpr double kRate = 48000.0;
constexpr double kPeriod = 1.0 / kRate;

Effect_Handle make(const std::string& name, double period = kPeriod) {
  for (const Effect_Class& c : all_effect_classes()) {
    if (c.name == name) return c.make(period);
  }
  ADD_FAILURE() << "unknown class " << name;
  return all_effect_classes().front().make(period);
}

// ----------------------------------------------------------------------------------------------
// Echoes of an impulse: delay 25 ms, amplitude 0, depth 0

struct Echo_Case {
  const char* effect;
  double rate;      // 0 holds the LFO at its start value where the depth moves the delay
  double feedback;  // as given to set_feedback
  double gain;      // what each pass through the loop multiplies by
  std::size_t left_loop;   // frames per pass, rate * read delay
  std::size_t right_loop;
};

void PrintTo(const Echo_Case& c, std::ostream* os) {
  *os << c.effect << " at rate " << c.rate << " with feedback " << c.feedback;
}

class Flanger_Echo_Test : public testing::TestWithParam<Echo_Case> {};

TEST_P(Flanger_Echo_Test, ImpulseRepeatsOncePerLoopScaledByTheFeedback) {
  const Echo_Case& c = GetParam();
  Effect_Handle e = make(c.effect);
  e.apply({c.rate, 0.0, 25.0, 0.0, c.feedback, 0.0, 0.0});
  ASSERT_EQ(e.feedback(), c.gain);
  const std::size_t count = 6 * std::max(c.left_loop, c.right_loop) + 10;
  for (std::size_t n = 0; n < count; ++n) {
    double l = n == 0 ? 1.0 : 0.0;
    double r = n == 0 ? -2.0 : 0.0;
    e.frame(l, r);
    // The k-th echo (k >= 1) leaves the loop at frame k * loop - 1 with gain^(k - 1).
    const auto expected = [&](std::size_t loop, double scale) {
      if ((n + 1) % loop != 0) return 0.0;
      return scale * std::pow(c.gain, static_cast<double>((n + 1) / loop - 1));
    };
    ASSERT_NEAR(l, expected(c.left_loop, 1.0), 1e-9) << "left, frame " << n;
    if (e.is_stereo()) {
      ASSERT_NEAR(r, expected(c.right_loop, -2.0), 1e-9) << "right, frame " << n;
    }
  }
}

// The stereo flanger keeps depth 0 as given: 25 ms is 1200 frames per pass, whatever the LFO
// does. The mono and pan flangers raise the depth to two periods, so at rate 0 (LFO at 0.5,
// and 1 for the pan flanger's right LFO) their passes take 1201 and 1202 frames.
INSTANTIATE_TEST_SUITE_P(
    FeedbackTable, Flanger_Echo_Test,
    testing::Values(Echo_Case{"Flanger_Stereo", 3.0, 0.5, 0.5, 1200, 1200},
                    Echo_Case{"Flanger_Stereo", 3.0, -0.5, -0.5, 1200, 1200},
                    Echo_Case{"Flanger_Stereo", 3.0, 0.0, 0.0, 1200, 1200},
                    Echo_Case{"Flanger_Stereo", 3.0, 1.0, 0.999, 1200, 1200},
                    Echo_Case{"Flanger_Stereo", 3.0, 7.0, 0.999, 1200, 1200},
                    Echo_Case{"Flanger_Stereo", 3.0, -1.0, -0.999, 1200, 1200},
                    Echo_Case{"Flanger_Mono", 0.0, 0.5, 0.5, 1201, 1201},
                    Echo_Case{"Flanger_Mono", 0.0, -0.75, -0.75, 1201, 1201},
                    Echo_Case{"Flanger_Mono", 0.0, 1.0, 0.999, 1201, 1201},
                    Echo_Case{"Pan_Flanger_Stereo", 0.0, 0.5, 0.5, 1201, 1202},
                    Echo_Case{"Pan_Flanger_Stereo", 0.0, -1.0, -0.999, 1201, 1202}),
    [](const testing::TestParamInfo<Echo_Case>& param) {
      return std::string(param.param.effect) + "_" + std::to_string(param.index);
    });

// ----------------------------------------------------------------------------------------------
// Swept delay and gains

TEST(Flanger, MonoDepthZeroStillSweepsBetween1200And1202Periods) {
  // Feedback 0, amplitude 0, a ramp in: the output lags by t - 1 frames, t = 48000 D.
  QL_Modulation_Flanger_Effect_Mono e(kPeriod);
  apply_settings(e, {10.0, 0.0, 25.0, 0.0, 0.0, 0.0, 0.0});
  EXPECT_EQ(e.get_depth(), e.get_min_delay());
  const std::vector<double> in = ramp(1300 + 4800);
  double shortest = 1e9;
  double longest = 0.0;
  for (std::size_t n = 0; n < in.size(); ++n) {
    double y = in[n];
    e.process_sample(&y);
    if (n < 1300) continue;
    const double t = static_cast<double>(n + 1) - y + 1.0;
    ASSERT_NEAR(t, 1200.0 + 2.0 * sine_lfo(10.0, kRate, n, 0.0), 1e-6) << n;
    shortest = std::min(shortest, t);
    longest = std::max(longest, t);
  }
  EXPECT_NEAR(shortest, 1200.0, 1e-6);
  EXPECT_NEAR(longest, 1202.0, 1e-6);
}

TEST(Pan_Flanger, FullAmplitudeStartsCentredAndFadesLeftOutAQuarterPeriodLater) {
  {
    // Rate 0 holds m0 = 0.5: both gains 0.5 (left loop 1201 frames, right 1202).
    QL_Modulation_Pan_Flanger_Effect_Stereo e(kPeriod);
    apply_settings(e, {0.0, 1.0, 25.0, 0.0, 0.0, 0.0, 0.0});
    for (std::size_t n = 0; n < 1300; ++n) {
      double l = n == 0 ? 1.0 : 0.0;
      double r = l;
      e.process_sample(&l, &r);
      ASSERT_NEAR(l, n == 1200 ? 0.5 : 0.0, 1e-9) << n;
      ASSERT_NEAR(r, n == 1201 ? 0.5 : 0.0, 1e-9) << n;
    }
  }
  // At 12 Hz a quarter period is frame 1000: m0 = 1 (left silent, right full) and the right
  // LFO, a quarter ahead, at 0.5. With a ramp in a read at t samples gives n + 2 - t.
  QL_Modulation_Pan_Flanger_Effect_Stereo e(kPeriod);
  apply_settings(e, {12.0, 1.0, 5.0, 5.0, 0.0, 0.0, 0.0});
  const std::vector<double> in = ramp(5000);
  for (std::size_t n = 0; n < in.size(); ++n) {
    double l = in[n];
    double r = in[n];
    e.process_sample(&l, &r);
    if (n < 500) continue;
    const double m0 = sine_lfo(12.0, kRate, n, 0.0);
    const double m1 = sine_lfo(12.0, kRate, n, 0.25);
    const double yl = static_cast<double>(n) + 2.0 - kRate * (0.005 * m0 + 0.005);
    const double yr = static_cast<double>(n) + 2.0 - kRate * (0.005 + 0.005 * m1);
    ASSERT_NEAR(l, (1.0 - m0) * yl, 1e-6) << n;
    ASSERT_NEAR(r, m0 * yr, 1e-6) << n;
    if (n == 1000) {
      EXPECT_NEAR(l, 0.0, 1e-6);
      EXPECT_NEAR(r, 1002.0 - 360.0, 1e-6);
    }
  }
}

TEST(Analog_Pan_Flanger, EachChannelIsALoopOfItsOwn) {
  // A signal only in one input comes out only on that side.
  const std::vector<double> in = test_signal(8000, 6);
  for (bool left_side : {true, false}) {
    SCOPED_TRACE(left_side ? "signal on the left" : "signal on the right");
    QL_Modulation_Analog_Pan_Flanger_Effect_Stereo e(kPeriod);
    apply_settings(e, {4.0, 0.0, 3.0, 2.0, 0.0, 1.0, 2.0});
    double energy = 0.0;
    for (double x : in) {
      double l = left_side ? x : 0.0;
      double r = left_side ? 0.0 : x;
      e.process_sample(&l, &r);
      ASSERT_TRUE(same_bits(left_side ? r : l, 0.0));
      energy += left_side ? l * l : r * r;
    }
    EXPECT_GT(energy, 1.0);
  }
  // With amplitude 0 the left channel is an analog flanger of its own, feedback included: the
  // mono analog flanger (same LFO phase, same bounded depth) gives the same bits.
  QL_Modulation_Analog_Pan_Flanger_Effect_Stereo pan(kPeriod);
  QL_Modulation_Analog_Flanger_Effect_Mono mono(kPeriod);
  const Settings s{4.0, 0.0, 3.0, 2.0, 0.6, 1.0, 2.0};
  apply_settings(pan, s);
  apply_settings(mono, s);
  const std::vector<double> other = test_signal(8000, 7);
  for (std::size_t n = 0; n < in.size(); ++n) {
    double l = in[n];
    double r = other[n];
    double m = in[n];
    pan.process_sample(&l, &r);
    mono.process_sample(&m);
    ASSERT_TRUE(same_bits(l, m)) << n;
  }
}

// ----------------------------------------------------------------------------------------------
// The analog flangers' loop at the frequency where its filters lift it most

const char* const kAnalogFlangers[] = {"Analog_Flanger_Mono", "Analog_Flanger_Stereo",
                                       "Analog_Pan_Flanger_Stereo"};

double sine_780(std::size_t n) {
  return std::sin(2.0 * std::numbers::pi * 780.0 * static_cast<double>(n) / kRate);
}

/// Peak of both channels over frames [from, to) of silence after the input stopped.
double peak_of_silence(Effect_Handle& e, std::size_t from, std::size_t to) {
  double peak = 0.0;
  for (std::size_t n = 0; n < to; ++n) {
    double l = 0.0;
    double r = 0.0;
    e.frame(l, r);
    if (n >= from) peak = std::max({peak, std::fabs(l), e.is_stereo() ? std::fabs(r) : 0.0});
  }
  return peak;
}

TEST(Analog_Flanger, EveryLoopDecaysOnceTheInputStops) {
  // Feedback at either end (stored 0.999 before the loop bound), amplitude 0: the loop gain
  // would be about 1.011 near 780 Hz and ring forever. Bounded, the ring falls at least
  // 20 dB from the first to the tenth second after the input stops: at the unit's default
  // delay and depth (1 ms, 1 ms, sweeping at 1 Hz), and at a fixed 1.07 ms where one pass is
  // close to a whole period of 780 Hz.
  struct Decay_Case {
    double feedback;
    Settings settings;
  };
  const Decay_Case cases[] = {
      {1.0, {1.0, 0.0, 1.0, 1.0, 1.0, 0.0, 0.0}},
      {-1.0, {1.0, 0.0, 1.0, 1.0, -1.0, 0.0, 0.0}},
      {1.0, {0.0, 0.0, 1.07, 0.0, 1.0, 0.0, 0.0}},
      {-1.0, {0.0, 0.0, 1.07, 0.0, -1.0, 0.0, 0.0}},
  };
  for (const char* name : kAnalogFlangers) {
    for (const Decay_Case& c : cases) {
      SCOPED_TRACE(std::string(name) + ", feedback " + std::to_string(c.feedback) +
                   ", delay " + std::to_string(c.settings.delay_ms));
      Effect_Handle e = make(name);
      e.apply(c.settings);
      for (std::size_t n = 0; n < 48000; ++n) {  // a second of 780 Hz drives the loop
        double l = sine_780(n);
        double r = l;
        e.frame(l, r);
      }
      const double first = peak_of_silence(e, 0, 48000);
      const double tenth = peak_of_silence(e, 8 * 48000, 9 * 48000);
      EXPECT_GT(first, 1e-3) << "nothing rang: the case does not test the decay";
      EXPECT_LE(20.0 * std::log10(tenth / first), -20.0) << first << " -> " << tenth;
    }
  }
}

TEST(Analog_Flanger, StableLoopIsUnchangedByTheBound) {
  // Feedback inside the bound (0.5, and +-0.98, just inside the 0.98687 it allows at 48 kHz)
  // at the same frequency: the output equals the unbounded reference bit for bit.
  for (const char* name : kAnalogFlangers) {
    for (const double feedback : {0.5, 0.98, -0.98}) {
      SCOPED_TRACE(std::string(name) + ", feedback " + std::to_string(feedback));
      Effect_Handle e = make(name);
      std::unique_ptr<Reference_Effect> model = make_reference(name, kPeriod);
      const Settings s{2.0, 0.3, 1.07, 1.0, feedback, 1.0, 0.5};
      e.apply(s);
      apply_settings(*model, s);
      for (std::size_t n = 0; n < 48000; ++n) {
        double el = sine_780(n);
        double er = -el;
        double rl = el;
        double rr = er;
        e.frame(el, er);
        model->frame(rl, rr);
        ASSERT_EQ(el, rl) << n;
        if (e.is_stereo()) {
          ASSERT_EQ(er, rr) << n;
        }
      }
    }
  }
}

}  // namespace
}  // namespace effect_test
