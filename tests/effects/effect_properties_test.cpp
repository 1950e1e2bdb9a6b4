// Properties that hold for every effect class: the block loop equals the frame loop, a restart
// forgets all history, the channels of a stereo effect never mix, the stereo classes that are
// built as two mono effects side by side are exactly that, the values an effect ignores
// change nothing, and no parameter the unit can send makes the output non-finite.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "effect_test_support.h"

namespace effect_test {
namespace {

constexpr double kPeriod = 1.0 / 48000.0;

Effect_Handle make(const std::string& name, double period = kPeriod) {
  for (const Effect_Class& c : all_effect_classes()) {
    if (c.name == name) return c.make(period);
  }
  ADD_FAILURE() << "unknown class " << name;
  return all_effect_classes().front().make(period);
}

template <class Keep>
std::vector<Effect_Class> classes_where(Keep keep) {
  std::vector<Effect_Class> out;
  for (const Effect_Class& c : all_effect_classes()) {
    if (keep(c)) out.push_back(c);
  }
  return out;
}

class Every_Effect : public testing::TestWithParam<Effect_Class> {};
class Every_Stereo_Effect : public testing::TestWithParam<Effect_Class> {};
// The flangers use all seven values; every other effect ignores some of them.
class Every_Non_Flanger : public testing::TestWithParam<Effect_Class> {};

// ----------------------------------------------------------------------------------------------

TEST_P(Every_Effect, BlockProcessingEqualsFrameByFrameProcessing) {
  Effect_Handle by_frame = GetParam().make(kPeriod);
  Effect_Handle by_block = GetParam().make(kPeriod);
  by_frame.apply(kBusySettings);
  by_block.apply(kBusySettings);
  std::vector<double> frame_l = test_signal(6000, 31);
  std::vector<double> frame_r = test_signal(6000, 32);
  std::vector<double> block_l = frame_l;
  std::vector<double> block_r = frame_r;

  const std::uint32_t sizes[] = {0, 1, 7, 64, 0, 256, 13, 1000, 511, 2};
  std::size_t start = 0;
  for (std::size_t k = 0; start < frame_l.size(); ++k) {
    const auto size = static_cast<std::uint32_t>(
        std::min<std::size_t>(sizes[k % std::size(sizes)], frame_l.size() - start));
    if (k == 6) {  // settings change and restart between blocks, on both
      by_frame.apply(kOtherSettings);
      by_block.apply(kOtherSettings);
    }
    if (k == 12) {
      by_frame.restart();
      by_block.restart();
    }
    by_block.block(block_l.data() + start, block_r.data() + start, size);
    for (std::size_t n = start; n < start + size; ++n) by_frame.frame(frame_l[n], frame_r[n]);
    start += size;
  }
  for (std::size_t n = 0; n < frame_l.size(); ++n) {
    ASSERT_TRUE(same_bits(block_l[n], frame_l[n])) << "left, frame " << n;
    ASSERT_TRUE(same_bits(block_r[n], frame_r[n])) << "right, frame " << n;
  }
}

TEST_P(Every_Effect, RestartForgetsAllHistoryAndStartsLikeANewEffect) {
  // A used effect, restarted, must answer silence with silence (nothing left in its lines,
  // filters or feedback memory) and then behave exactly as a new one with the same settings.
  Effect_Handle used = GetParam().make(kPeriod);
  Effect_Handle fresh = GetParam().make(kPeriod);
  Settings loud = kBusySettings;
  loud.feedback = 0.95;
  used.apply(loud);
  fresh.apply(loud);
  for (double x : test_signal(5000, 41)) {
    double l = x;
    double r = -x;
    used.frame(l, r);
  }
  used.restart();

  std::vector<double> in(6000, 0.0);
  const std::vector<double> tail = test_signal(3000, 42);
  std::copy(tail.begin(), tail.end(), in.begin() + 3000);
  for (std::size_t n = 0; n < in.size(); ++n) {
    double ul = in[n];
    double ur = 0.5 * in[n];
    double fl = ul;
    double fr = ur;
    used.frame(ul, ur);
    fresh.frame(fl, fr);
    if (n < 3000) {
      ASSERT_TRUE(same_bits(ul, 0.0)) << "silence in, frame " << n;
      ASSERT_TRUE(same_bits(ur, 0.0)) << "silence in, frame " << n;
    }
    ASSERT_TRUE(same_bits(ul, fl)) << "frame " << n;
    ASSERT_TRUE(same_bits(ur, fr)) << "frame " << n;
  }
}

TEST_P(Every_Stereo_Effect, ASignalOnOneSideNeverReachesTheOther) {
  const std::vector<double> in = test_signal(5000, 51);
  for (bool on_left : {true, false}) {
    SCOPED_TRACE(on_left ? "signal on the left" : "signal on the right");
    Effect_Handle e = GetParam().make(kPeriod);
    e.apply(kBusySettings);
    for (std::size_t n = 0; n < in.size(); ++n) {
      double l = on_left ? in[n] : 0.0;
      double r = on_left ? 0.0 : in[n];
      e.frame(l, r);
      ASSERT_TRUE(same_bits(on_left ? r : l, 0.0)) << n;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(StereoEffects, Every_Stereo_Effect,
                         testing::ValuesIn(classes_where([](const Effect_Class& c) {
                           return c.stereo;
                         })),
                         Effect_Class_Name());

// ----------------------------------------------------------------------------------------------

struct Stereo_Mono_Pair {
  const char* stereo;
  const char* mono;
  bool depth_unbounded_in_stereo;  // then only depths of two periods or more are comparable
};

TEST(Stereo_Effects, TwoChannelClassesAreTwoMonoEffectsSideBySide) {
  const Stereo_Mono_Pair pairs[] = {
      {"Tremolo_Stereo", "Tremolo_Mono", false},
      {"Vibrato_Stereo", "Vibrato_Mono", false},
      {"Chorus_Stereo", "Chorus_Mono", false},
      {"Analog_Chorus_Stereo", "Analog_Chorus_Mono", false},
      {"Flanger_Stereo", "Flanger_Mono", true},
      {"Analog_Flanger_Stereo", "Analog_Flanger_Mono", true},
  };
  struct Named_Settings {
    const char* what;
    Settings settings;
    bool depth_below_two_periods;
  };
  const Named_Settings settings[] = {
      {"busy", kBusySettings, false},
      {"other", kOtherSettings, false},
      {"depth just above two periods", {5.0, 0.4, 2.0, 0.05, 0.8, 3.0, 1.0}, false},
      {"delay and depth 0", {5.0, 0.4, 0.0, 0.0, -0.8, 3.0, 1.0}, true},
  };
  const std::vector<double> x = test_signal(5000, 61);
  const std::vector<double> y = test_signal(5000, 62);
  for (const Stereo_Mono_Pair& p : pairs) {
    for (const Named_Settings& s : settings) {
      if (p.depth_unbounded_in_stereo && s.depth_below_two_periods) continue;
      SCOPED_TRACE(std::string(p.stereo) + ", " + s.what);
      Effect_Handle stereo = make(p.stereo);
      Effect_Handle mono_left = make(p.mono);
      Effect_Handle mono_right = make(p.mono);
      for (Effect_Handle* e : {&stereo, &mono_left, &mono_right}) e->apply(s.settings);
      for (std::size_t n = 0; n < x.size(); ++n) {
        if (n == 3000) {
          for (Effect_Handle* e : {&stereo, &mono_left, &mono_right}) e->restart();
        }
        double l = x[n];
        double r = y[n];
        double ml = x[n];
        double mr = y[n];
        double unused = 0.0;
        stereo.frame(l, r);
        mono_left.frame(ml, unused);
        mono_right.frame(mr, unused);
        ASSERT_TRUE(same_bits(l, ml)) << "left, frame " << n;
        ASSERT_TRUE(same_bits(r, mr)) << "right, frame " << n;
      }
    }
  }
}

// ----------------------------------------------------------------------------------------------

TEST_P(Every_Non_Flanger, ValuesTheEffectDoesNotUseChangeNothing) {
  enum Ignored { delay = 1, depth = 2, feedback = 4 };
  int ignored = 0;
  switch (GetParam().family) {
    case Family::tremolo:
    case Family::panner:
      ignored = delay | depth | feedback;
      break;
    case Family::vibrato:
    case Family::pan_vibrato:
      ignored = delay | feedback;
      break;
    case Family::chorus:
      ignored = feedback;
      break;
    case Family::flanger:
      FAIL() << "the flangers use all seven values";
  }
  Effect_Handle plain = GetParam().make(kPeriod);
  Effect_Handle poked = GetParam().make(kPeriod);
  plain.apply(kBusySettings);
  poked.apply(kBusySettings);
  const double values[] = {0.0, 50.0, 0.999, -1.0, 17.5, 1.0e-3};
  const std::vector<double> in = test_signal(4000, 71);
  for (std::size_t n = 0; n < in.size(); ++n) {
    if (n % 500 == 0) {
      const double v = values[(n / 500) % std::size(values)];
      if (ignored & delay) poked.set_delay(v);
      if (ignored & depth) poked.set_depth(v);
      if (ignored & feedback) poked.set_feedback(v);
    }
    double pl = in[n];
    double pr = -in[n];
    double ql = pl;
    double qr = pr;
    plain.frame(pl, pr);
    poked.frame(ql, qr);
    ASSERT_TRUE(same_bits(pl, ql)) << n;
    ASSERT_TRUE(same_bits(pr, qr)) << n;
  }
}

// ----------------------------------------------------------------------------------------------
// Safety at the edges of the unit's parameter ranges and of the supported sample rates

struct Rate_Case {
  double build_rate;  // the rate the effect is built at
  double run_rate;    // the rate it runs at (set_sample_period when different)
};

TEST_P(Every_Effect, OutputStaysFiniteAtEveryRateAndEveryExtremeSetting) {
  const Settings extremes[] = {
      {0.0, 0.0, 0.0, 0.0, -1.0, 0.0, 0.0},        // all minimums
      {20.0, 1.0, 50.0, 20.0, 1.0, 20.0, 20.0},    // all maximums
      {20.0, 0.0, 0.0, 0.0, 1.0, 20.0, 20.0},      // strongest feedback, shortest loop
      {0.0, 1.0, 50.0, 20.0, -1.0, 0.0, 0.0},      // negative feedback, longest delay
      {20.0, 1.0, 0.0, 20.0, 1.0, 20.0, 20.0},     // fastest, deepest sweep from the shortest delay
      {20.0, 0.0, 50.0, 0.0, 1.0, 0.0, 0.0},       // full feedback at amplitude 0
      {0.5, 0.5, 1.07, 0.0, 1.0, 20.0, 0.0},       // index 20 with a stopped modulator
  };
  const Rate_Case rates[] = {{8000.0, 8000.0},     {44100.0, 44100.0}, {48000.0, 48000.0},
                             {96000.0, 96000.0},   {192000.0, 192000.0},
                             {384000.0, 384000.0}, {384000.0, 8000.0}, {8000.0, 384000.0}};
  for (const Rate_Case& rc : rates) {
    Effect_Handle e = GetParam().make(1.0 / rc.build_rate);
    if (rc.run_rate != rc.build_rate) e.set_sample_period(1.0 / rc.run_rate);
    // Long enough for the longest read (70 ms) to return input.
    const auto frames = static_cast<std::size_t>(std::max(4000.0, 0.08 * rc.run_rate));
    for (std::size_t k = 0; k < std::size(extremes); ++k) {
      SCOPED_TRACE("built at " + std::to_string(rc.build_rate) + " Hz, run at " +
                   std::to_string(rc.run_rate) + " Hz, extreme setting " + std::to_string(k));
      e.apply(extremes[k]);
      e.restart();
      Noise noise(static_cast<std::uint32_t>(k + 1));
      for (std::size_t n = 0; n < frames; ++n) {
        // Full-scale noise with a full-scale click every 997 frames.
        double l = n % 997 == 0 ? 1.0 : noise.next();
        double r = n % 997 == 0 ? -1.0 : noise.next();
        e.frame(l, r);
        if (!std::isfinite(l) || !std::isfinite(r)) {
          FAIL() << "non-finite output at frame " << n << ": " << l << ", " << r;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllEffects, Every_Effect, testing::ValuesIn(all_effect_classes()),
                         Effect_Class_Name());
INSTANTIATE_TEST_SUITE_P(NonFlangers, Every_Non_Flanger,
                         testing::ValuesIn(classes_where([](const Effect_Class& c) {
                           return c.family != Family::flanger;
                         })),
                         Effect_Class_Name());

}  // namespace
}  // namespace effect_test
