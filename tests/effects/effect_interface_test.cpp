// The effect interface: pass and off effects, the per-frame block loop, the feedback bound of
// the modulation base and the restart contract of set_sample_period.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "effect_test_support.h"
#include "effects/QL_Effect.h"

namespace effect_test {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

/// Values whose bits a careless copy or arithmetic would change.
const std::vector<double>& awkward_samples() {
  // The list is built on the first call and then shared, so the returned reference stays valid for
  // the whole run. 1.0e-310 is below the smallest normal double (about 2.2e-308), so flushing
  // subnormals to zero would change it. The tests compare with same_bits because == treats -0.0
  // and 0.0 as equal and NaN as unequal to itself.
  static const std::vector<double> values{0.25,  -0.0, 0.0,   1.0e-310, -1.0e-310, 1.0e300,
                                          -7.5,  kInf, -kInf, kNaN,     0.1,       -0.999};
  return values;
}

// ----------------------------------------------------------------------------------------------
// Pass and off effects

TEST(Pass_Effect, LeavesEverySampleBitIdenticalPerSampleAndPerBlock) {
  QL_Pass_Effect_Mono mono(1.0 / 48000.0);
  QL_Pass_Effect_Stereo stereo(1.0 / 48000.0);
  const std::vector<double>& in = awkward_samples();

  std::vector<double> m = in;
  std::vector<double> l = in;
  // The right channel gets the list reversed, so swapped or duplicated channels show up: r[0] must
  // stay -0.999 while l[0] stays 0.25.
  std::vector<double> r(in.rbegin(), in.rend());
  for (std::size_t i = 0; i < in.size(); ++i) {
    mono.process_sample(&m[i]);
    stereo.process_sample(&l[i], &r[i]);
  }
  // The blocks run over the samples already passed one by one, so a single comparison at the end
  // covers both paths.
  const auto count = static_cast<std::uint32_t>(in.size());
  mono.process_block(m.data(), count);
  stereo.process_block(l.data(), r.data(), count);

  for (std::size_t i = 0; i < in.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(same_bits(m[i], in[i]));
    EXPECT_TRUE(same_bits(l[i], in[i]));
    EXPECT_TRUE(same_bits(r[i], in[in.size() - 1 - i]));
  }
}

TEST(Off_Effect, TurnsEveryProcessedSampleIntoPositiveZero) {
  QL_Off_Effect_Mono mono(1.0 / 44100.0);
  QL_Off_Effect_Stereo stereo(1.0 / 44100.0);
  for (double x : awkward_samples()) {
    double m = x;
    double l = x;
    // Negating the right input gives the two channels opposite signs, so both signs of each value
    // reach the stereo effect.
    double r = -x;
    mono.process_sample(&m);
    stereo.process_sample(&l, &r);
    // A product with zero would not pass here: -7.5 * 0.0 is -0.0 and infinity * 0.0 is NaN, and
    // both differ in bits from 0.0.
    EXPECT_TRUE(same_bits(m, 0.0)) << x;
    EXPECT_TRUE(same_bits(l, 0.0)) << x;
    EXPECT_TRUE(same_bits(r, 0.0)) << x;
  }
}

TEST(Off_Effect, BlockSilencesExactlyCountSamples) {
  QL_Off_Effect_Mono mono(1.0 / 44100.0);
  QL_Off_Effect_Stereo stereo(1.0 / 44100.0);
  for (std::uint32_t count : {0U, 1U, 5U}) {
    SCOPED_TRACE(count);
    // The buffers are longer than the largest count, and the samples from index count onwards must
    // keep their fill value. With count 5, indices 5 to 7 are the guard; with count 0, all eight
    // are.
    std::vector<double> m(8, 0.5);
    std::vector<double> l(8, -0.5);
    std::vector<double> r(8, 0.75);
    mono.process_block(m.data(), count);
    stereo.process_block(l.data(), r.data(), count);
    for (std::uint32_t i = 0; i < 8; ++i) {
      const bool silenced = i < count;
      EXPECT_TRUE(same_bits(m[i], silenced ? 0.0 : 0.5)) << i;
      EXPECT_TRUE(same_bits(l[i], silenced ? 0.0 : -0.5)) << i;
      EXPECT_TRUE(same_bits(r[i], silenced ? 0.0 : 0.75)) << i;
    }
  }
}

// ----------------------------------------------------------------------------------------------
// The block loop of the interface and the restart contract, through small recording effects

/// Records what the interface calls: every processed frame (as a running frame number written
/// into the sample), and the timing fields as seen when each hook runs.
struct Call_Log {
  struct Entry {
    std::string hook;
    double sample_rate;
    double sample_period;
    double effective_rate;
    double effective_period;
  };
  std::vector<Entry> entries;
  // Kept as a double because it is written straight into the samples; it doubles as the number of
  // process_sample calls so far.
  double frames = 0.0;
};

// Replaces both hooks of Base with logging ones that do not call the Base versions. Virtual calls
// made while Base is being constructed do not reach these overrides, so the log covers only what
// happens after construction.
template <class Base>
class Recording_Effect : public Base {
 public:
  using Base::Base;
  Call_Log log;

  void sample_period_changed() noexcept override { note("sample_period_changed"); }
  void reset() override { note("reset"); }

 protected:
  void note(const char* hook) {
    // The getters are read at the moment the hook runs, which is what lets a test check that the
    // timing was updated first. The this-> is required because Base is a template parameter and
    // its members are not found by plain lookup.
    log.entries.push_back({hook, this->get_sample_rate(), this->get_sample_period(),
                           this->get_effective_rate(), this->get_effective_period()});
  }
};

class Recording_Mono : public Recording_Effect<QL_Pass_Effect_Mono> {
 public:
  using Recording_Effect::Recording_Effect;
  // The base block loop must see the frames in order, one call each.
  void process_sample(double* sample) noexcept override { *sample = log.frames++; }
  void process_block(double* buffer, std::uint32_t count) noexcept override {
    // The qualified call is not virtual: it runs the interface's own loop even if the pass effect
    // overrides process_block. That loop must then come back to process_sample above through
    // virtual dispatch.
    QL_Effect_Mono::process_block(buffer, count);
  }
};

class Recording_Stereo : public Recording_Effect<QL_Pass_Effect_Stereo> {
 public:
  using Recording_Effect::Recording_Effect;
  // Opposite signs tell the channels apart, and the counter advances once per frame, after both
  // writes. Frame 3 gives left 3 and right -3.
  void process_sample(double* left, double* right) noexcept override {
    *left = log.frames;
    *right = -log.frames;
    ++log.frames;
  }
  void process_block(double* left, double* right, std::uint32_t count) noexcept override {
    QL_Effect_Stereo::process_block(left, right, count);
  }
};

template <class Effect>
class Effect_Base_Test : public testing::Test {};
using Recording_Types = testing::Types<Recording_Mono, Recording_Stereo>;
TYPED_TEST_SUITE(Effect_Base_Test, Recording_Types);

// Gives the typed tests one call for both channel layouts. The branch must be if constexpr, since
// the two process_block signatures take different numbers of arguments and the unused branch would
// not compile.
template <class Effect>
void process_block(Effect& e, std::vector<double>& l, std::vector<double>& r, std::uint32_t n) {
  if constexpr (std::is_same_v<Effect, Recording_Mono>) {
    (void)r;
    e.process_block(l.data(), n);
  } else {
    e.process_block(l.data(), r.data(), n);
  }
}

TYPED_TEST(Effect_Base_Test, ConstructorDerivesTheTimingFromThePeriod) {
  const double period = 1.0 / 44100.0;
  TypeParam effect(period);
  EXPECT_EQ(effect.get_sample_period(), period);
  // The expected rate is computed as 1.0 / period instead of written as 44100.0, so the exact
  // comparison does not depend on how the reciprocal rounds.
  EXPECT_EQ(effect.get_sample_rate(), 1.0 / period);
  EXPECT_EQ(effect.get_effective_period(), period);
  EXPECT_EQ(effect.get_effective_rate(), 1.0 / period);
  EXPECT_TRUE(effect.log.entries.empty());
}

TYPED_TEST(Effect_Base_Test, BlockCallsProcessSampleOncePerFrameInOrder) {
  TypeParam effect(1.0 / 48000.0);
  std::vector<double> l(6, 99.0);
  std::vector<double> r(6, 99.0);
  // The empty block comes first: it must neither touch the buffer nor advance the counter, so the
  // next block still starts numbering at 0.
  process_block(effect, l, r, 0);
  EXPECT_EQ(effect.log.frames, 0.0);
  EXPECT_EQ(l[0], 99.0);

  process_block(effect, l, r, 5);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(l[i], static_cast<double>(i)) << i;
  EXPECT_EQ(l[5], 99.0);  // one past the count is not touched
  if constexpr (std::is_same_v<TypeParam, Recording_Stereo>) {
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(r[i], -static_cast<double>(i)) << i;
    EXPECT_EQ(r[5], 99.0);
  }
}

TYPED_TEST(Effect_Base_Test, SamePeriodStillResetsWithoutAnnouncingAChange) {
  const double period = 1.0 / 48000.0;
  TypeParam effect(period);
  effect.set_sample_period(period);
  effect.set_sample_period(period);
  // Two calls must leave exactly two entries, both resets; a sample_period_changed entry would
  // raise the count and fail the hook check.
  ASSERT_EQ(effect.log.entries.size(), 2U);
  for (const auto& e : effect.log.entries) {
    EXPECT_EQ(e.hook, "reset");
    EXPECT_EQ(e.sample_period, period);
  }
}

TYPED_TEST(Effect_Base_Test, NewPeriodUpdatesTheTimingBeforeTheHooksRun) {
  TypeParam effect(1.0 / 44100.0);
  const double period = 1.0 / 96000.0;
  effect.set_sample_period(period);
  // The size is asserted, not just expected, because the lines below index into the entries.
  ASSERT_EQ(effect.log.entries.size(), 2U);
  EXPECT_EQ(effect.log.entries[0].hook, "sample_period_changed");
  EXPECT_EQ(effect.log.entries[1].hook, "reset");
  for (const auto& e : effect.log.entries) {
    SCOPED_TRACE(e.hook);
    EXPECT_EQ(e.sample_period, period);
    EXPECT_EQ(e.sample_rate, 1.0 / period);
    EXPECT_EQ(e.effective_period, period);
    EXPECT_EQ(e.effective_rate, 1.0 / period);
  }
  // Back to the first period: again a change.
  effect.set_sample_period(1.0 / 44100.0);
  // Each change adds a pair of entries, so indices 2 and 3 belong to the second call.
  ASSERT_EQ(effect.log.entries.size(), 4U);
  EXPECT_EQ(effect.log.entries[2].hook, "sample_period_changed");
  EXPECT_EQ(effect.log.entries[3].effective_rate, 44100.0);
}

// ----------------------------------------------------------------------------------------------
// The modulation base

template <class Base>
class Bare_Modulation_Effect : public Base {
 public:
  using Base::Base;
  // The other setters are stubbed out and set_feedback is left alone, so the tests reach the
  // base's own version.
  void set_rate(double) noexcept override {}
  void set_amplitude(double) noexcept override {}
  void set_delay(double) noexcept override {}
  void set_depth(double) noexcept override {}
  void set_modulation_index(double) noexcept override {}
  void set_modulation_frequency(double) noexcept override {}
  void restart_oscillators() noexcept override {}
};

struct Feedback_Case {
  double given;
  double stored;
};

TEST(Modulation_Base, FeedbackIsBoundedToJustInsidePlusMinusOne) {
  const Feedback_Case cases[] = {
      {1.0, 0.999},
      {7.0, 0.999},
      {kInf, 0.999},
      {-1.0, -0.999},
      {-7.0, -0.999},
      {-kInf, -0.999},
      {kNaN, -0.999},
      {0.5, 0.5},
      {0.0, 0.0},
      {-0.9995, -0.9995},  // strictly inside (-1, 1): kept, although beyond 0.999
      {0.9995, 0.9995},
      {std::nextafter(1.0, 0.0), std::nextafter(1.0, 0.0)},
      {std::nextafter(-1.0, 0.0), std::nextafter(-1.0, 0.0)},
  };
  Bare_Modulation_Effect<QL_Modulation_Pass_Effect_Mono> mono(1.0 / 48000.0);
  Bare_Modulation_Effect<QL_Modulation_Pass_Effect_Stereo> stereo(1.0 / 48000.0);
  EXPECT_EQ(mono.get_feedback(), 0.0);
  EXPECT_EQ(stereo.get_feedback(), 0.0);
  for (const Feedback_Case& c : cases) {
    SCOPED_TRACE(c.given);
    mono.set_feedback(c.given);
    stereo.set_feedback(c.given);
    EXPECT_EQ(mono.get_feedback(), c.stored);
    EXPECT_EQ(stereo.get_feedback(), c.stored);
  }
}

TEST(Modulation_Base, FeedbackBoundIsInheritedByEveryEffect) {
  for (const Effect_Class& c : all_effect_classes()) {
    SCOPED_TRACE(c.name);
    Effect_Handle effect = c.make(1.0 / 48000.0);
    EXPECT_TRUE(same_bits(effect.feedback(), 0.0));
    // The analog flangers then bound their loop gain below 1 (their filters peak about
    // 1.2 % above unity): 0.999 divided by that peak, about 0.98687 at 48 kHz.
    const bool analog_flanger = std::string(c.name).find("Analog_") != std::string::npos &&
                                std::string(c.name).find("Flanger") != std::string::npos;
    // Both name parts must match, so the analog choruses and the plain flangers keep the 0.999
    // bound. That bound is checked with tolerance 0.0, meaning exactly, while 0.98687 is a rounded
    // figure and gets 1e-5.
    const double full = analog_flanger ? 0.98687 : 0.999;
    effect.set_feedback(1.0);
    EXPECT_NEAR(effect.feedback(), full, analog_flanger ? 1e-5 : 0.0);
    // NaN follows a positive setting, so a setter that merely ignored it would leave the positive
    // bound in place and fail.
    effect.set_feedback(kNaN);
    EXPECT_NEAR(effect.feedback(), -full, analog_flanger ? 1e-5 : 0.0);
    // -0.25 lies inside both bounds and must be stored exactly, which shows that the analog
    // flangers clamp and do not scale: scaling would give about -0.247.
    effect.set_feedback(-0.25);
    EXPECT_EQ(effect.feedback(), -0.25);
  }
}

}  // namespace
}  // namespace effect_test
