// How parameter values reach the signal path: decibels to gain, values outside a range taken
// at its nearest end, NaN ignored, effect selection by rounding, which changes restart the
// effects of both channels, values stored without an event waiting for Reset or Initialize,
// and successive changes each applied.
#include <gtest/gtest.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "reference_unit.h"
#include "unit/ZelkorParameters.h"
#include "unit_test_host.h"

namespace unit_test {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

double db(double decibels) { return std::pow(10.0, 0.05 * decibels); }

// ---- decibels to gain ---------------------------------------------------------------------------

struct Gain_Case {
  AudioUnitParameterID id;
  float decibels;
  double gain;
};

double& gain_field(Reference_Unit& m, AudioUnitParameterID id) {
  switch (id) {
    case kZelkorParam_OutputLevelOne: return m.output_gain_one;
    case kZelkorParam_OutputLevelTwo: return m.output_gain_two;
    case kZelkorParam_DryLevelOne: return m.dry_gain_one;
    default: return m.dry_gain_two;
  }
}

TEST(ParameterDelivery, DecibelsBecomeGainsAndNothingAtMinus79OrBelow) {
  const Gain_Case cases[] = {
      {kZelkorParam_OutputLevelOne, -80.0f, 0.0},
      {kZelkorParam_OutputLevelOne, -79.0f, 0.0},
      {kZelkorParam_OutputLevelOne, -78.9f, db(static_cast<double>(-78.9f))},
      {kZelkorParam_OutputLevelOne, -20.0f, 0.1},
      {kZelkorParam_OutputLevelOne, 0.0f, 1.0},
      {kZelkorParam_OutputLevelOne, 12.0f, db(12.0)},
      {kZelkorParam_OutputLevelTwo, -79.5f, 0.0},
      {kZelkorParam_OutputLevelTwo, -78.9f, db(static_cast<double>(-78.9f))},
      {kZelkorParam_OutputLevelTwo, 12.0f, db(12.0)},
      {kZelkorParam_DryLevelOne, -80.0f, 0.0},
      {kZelkorParam_DryLevelOne, -79.0f, 0.0},
      {kZelkorParam_DryLevelOne, -78.9f, db(static_cast<double>(-78.9f))},
      {kZelkorParam_DryLevelOne, 0.0f, 1.0},
      {kZelkorParam_DryLevelTwo, -6.0f, db(-6.0)},
      {kZelkorParam_DryLevelTwo, 0.0f, 1.0},
      // Outside the range: taken at the nearest end first.
      {kZelkorParam_OutputLevelOne, 30.0f, db(12.0)},
      {kZelkorParam_OutputLevelTwo, -1000.0f, 0.0},
      {kZelkorParam_DryLevelOne, 6.0f, 1.0},
      {kZelkorParam_DryLevelTwo, kInf, 1.0},
  };
  // 12 dB is 10^0.6 as far as any float output can tell.
  ASSERT_NEAR(db(12.0), std::pow(10.0, 0.6), 1e-15);
  for (const Gain_Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "parameter " << c.id << " at " << c.decibels << " dB");
    Twin twin(8000.0, 2, 29);  // a low rate keeps the delay lines small; gains do not care
    twin.signal = Test_Signal(29, 0.9);
    twin.set(kZelkorParam_AmplitudeOne, 0.5f);
    twin.set(c.id, c.decibels);
    twin.initialize();
    twin.deliver();
    gain_field(twin.model, c.id) = c.gain;
    twin.render(600);
    twin.render(600);
  }
}

// ---- out-of-range and NaN values ---------------------------------------------------------------

struct Clamp_Case {
  AudioUnitParameterID id;
  float value;
  float nearest_end;
};

std::vector<Block> render_blocks(Unit_Host& host, std::uint32_t seed) {
  Test_Signal signal(seed);
  std::vector<Block> out;
  for (int i = 0; i < 3; ++i) out.push_back(host.render(signal.next(512, host.channels() != 1)));
  return out;
}

TEST(ParameterDelivery, ValuesOutsideTheRangeAreTakenAtItsNearestEnd) {
  const Clamp_Case cases[] = {
      {kZelkorParam_OutputLevelOne, 40.0f, 12.0f},
      {kZelkorParam_OutputLevelTwo, -500.0f, -80.0f},
      {kZelkorParam_AmplitudeOne, 3.0f, 1.0f},
      {kZelkorParam_AmplitudeTwo, -1.0f, 0.0f},
      {kZelkorParam_RateOne, 100.0f, 20.0f},
      {kZelkorParam_RateTwo, -5.0f, 0.0f},
      {kZelkorParam_DelayOne, 80.0f, 50.0f},
      {kZelkorParam_DelayTwo, -2.0f, 0.0f},
      {kZelkorParam_DepthOne, 50.0f, 20.0f},
      {kZelkorParam_DepthTwo, -3.0f, 0.0f},
      {kZelkorParam_ModIndexOne, 1.0e30f, 20.0f},
      {kZelkorParam_ModIndexTwo, -1.0f, 0.0f},
      {kZelkorParam_FrequencyModOne, 25.0f, 20.0f},
      {kZelkorParam_FrequencyModTwo, -kInf, 0.0f},
      {kZelkorParam_SplitFrequency, 1.0e6f, 16000.0f},
      {kZelkorParam_SplitFrequency, 0.0f, 40.0f},
      {kZelkorParam_SplitFrequency, kInf, 16000.0f},
      {kZelkorParam_SplitResonance, 5.0f, 1.0f},
      {kZelkorParam_SplitResonance, -1.0f, 0.0f},
      {kZelkorParam_DryLevelOne, 10.0f, 0.0f},
      {kZelkorParam_DryLevelTwo, kInf, 0.0f},
      {kZelkorParam_FeedbackOne, -7.0f, -1.0f},
      {kZelkorParam_FeedbackTwo, 1.5f, 1.0f},
  };
  const Parameter_Values base = busy_settings(8, 9);
  Unit_Host base_host;
  base_host.set_parameters(base);
  ASSERT_EQ(base_host.initialize(), noErr);
  deliver_events();
  const std::vector<Block> base_output = render_blocks(base_host, 31);

  for (const Clamp_Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "parameter " << c.id << " = " << c.value);
    Unit_Host outside;
    outside.set_parameters(base);
    ASSERT_EQ(outside.set_parameter(c.id, c.value), noErr);
    ASSERT_EQ(outside.initialize(), noErr);
    Twin at_end(44100.0, 2, 31);
    at_end.set_all(base);
    at_end.set(c.id, c.nearest_end);
    at_end.initialize();
    at_end.deliver();
    const std::vector<Block> got = render_blocks(outside, 31);
    bool changed = false;
    for (std::size_t b = 0; b < got.size(); ++b) {
      const Block expected = at_end.render(512);
      EXPECT_TRUE(identical(got[b], expected)) << "block " << b;
      changed = changed || differ(expected, base_output[b]);
    }
    EXPECT_TRUE(changed) << "the row does not change the output; it proves nothing";
  }
}

// A NaN is ignored: before the first delivery the placeholder stays, later the last value
// stays, and no restart follows.
TEST(ParameterDelivery, NaNValuesAreIgnored) {
  const AudioUnitParameterID ids[] = {
      kZelkorParam_OutputLevelOne, kZelkorParam_AmplitudeOne,   kZelkorParam_RateOne,
      kZelkorParam_DelayOne,       kZelkorParam_DepthOne,       kZelkorParam_ModIndexTwo,
      kZelkorParam_FrequencyModTwo, kZelkorParam_SplitFrequency, kZelkorParam_SplitResonance,
      kZelkorParam_DryLevelOne,    kZelkorParam_FeedbackTwo,    kZelkorParam_DryLevelTwo,
  };
  std::vector<std::unique_ptr<Twin>> first, later;
  for (AudioUnitParameterID id : ids) {
    auto& f = first.emplace_back(std::make_unique<Twin>(8000.0, 2, 37));
    f->set_all(busy_settings(9, 6));
    f->set(id, kNaN);
    f->initialize();
    auto& l = later.emplace_back(std::make_unique<Twin>(8000.0, 2, 37));
    l->set_all(busy_settings(9, 6));
    l->initialize();
  }
  deliver_events();
  for (auto* group : {&first, &later}) {
    for (auto& t : *group) {
      t->model.deliver_pending();
      t->render(512);
    }
  }
  for (std::size_t i = 0; i < later.size(); ++i) later[i]->send(ids[i], kNaN);
  deliver_events();
  for (std::size_t i = 0; i < later.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "parameter " << ids[i]);
    later[i]->model.deliver_pending();
    EXPECT_FALSE(later[i]->model.parameters_changed);
    later[i]->render(512);
    first[i]->render(512);
  }
}

// ---- which changes restart the effects ---------------------------------------------------------

struct Change_Case {
  AudioUnitParameterID id;
  float value;
  bool restarts;
  int type_one_after;  // -1: not an effect-type change
  int type_two_after;
};

class ParameterChanges : public ::testing::TestWithParam<std::uint32_t> {};

// Both channels run from the base setting for a block; one change is then delivered and the
// next block shows it. The reference applies the change as the table says (restarting both
// channels' active effects or not); a variant that decides the other way must give a
// different block, so each row really observes the restart.
TEST_P(ParameterChanges, RestartBothChannelsOnlyForRateOscillatorAndType) {
  const std::uint32_t channels = GetParam();
  const Change_Case cases[] = {
      {kZelkorParam_RateOne, 7.0f, true, -1, -1},
      {kZelkorParam_ModIndexOne, 2.0f, true, -1, -1},
      {kZelkorParam_FrequencyModOne, 3.0f, true, -1, -1},
      {kZelkorParam_RateTwo, 0.5f, true, -1, -1},
      {kZelkorParam_ModIndexTwo, 4.0f, true, -1, -1},
      {kZelkorParam_FrequencyModTwo, 1.5f, true, -1, -1},
      {kZelkorParam_EffectTypeOne, 6.0f, true, 6, 2},
      {kZelkorParam_EffectTypeOne, 2.5f, true, 2, 2},
      {kZelkorParam_EffectTypeOne, 3.5f, true, 4, 2},
      {kZelkorParam_EffectTypeOne, 10.4f, true, 10, 2},
      {kZelkorParam_EffectTypeTwo, 11.5f, true, 4, 2},
      {kZelkorParam_EffectTypeTwo, 12.0f, true, 4, 2},
      {kZelkorParam_EffectTypeTwo, -1.0f, true, 4, 2},
      {kZelkorParam_EffectTypeOne, kNaN, true, 4, 2},
      {kZelkorParam_EffectTypeTwo, 0.0f, true, 4, 0},
      {kZelkorParam_DelayOne, 20.0f, false, -1, -1},
      {kZelkorParam_DepthOne, 8.0f, false, -1, -1},
      {kZelkorParam_AmplitudeOne, 1.0f, false, -1, -1},
      {kZelkorParam_FeedbackOne, 0.6f, false, -1, -1},
      {kZelkorParam_DelayTwo, 30.0f, false, -1, -1},
      {kZelkorParam_DepthTwo, 6.0f, false, -1, -1},
      {kZelkorParam_AmplitudeTwo, 0.2f, false, -1, -1},
      {kZelkorParam_FeedbackTwo, -0.9f, false, -1, -1},
      {kZelkorParam_SplitFrequency, 2500.0f, false, -1, -1},
      {kZelkorParam_SplitResonance, 0.9f, false, -1, -1},
      {kZelkorParam_DryLevelOne, -6.0f, false, -1, -1},
      {kZelkorParam_DryLevelTwo, 0.0f, false, -1, -1},
      {kZelkorParam_OutputLevelOne, 3.0f, false, -1, -1},
      {kZelkorParam_OutputLevelTwo, -12.0f, false, -1, -1},
  };
  constexpr double kRate = 22050.0;
  const Parameter_Values base = busy_settings(4, 2);
  struct Row {
    std::unique_ptr<Twin> twin;
    std::unique_ptr<Reference_Unit> other_way;
  };
  std::vector<Row> rows;
  for (std::size_t r = 0; r < std::size(cases); ++r) {
    Row row{std::make_unique<Twin>(kRate, channels, 41), std::make_unique<Reference_Unit>(kRate)};
    row.twin->set_all(base);
    for (const auto& [id, v] : base) row.other_way->store(id, v);
    row.twin->initialize();
    row.other_way->post_all();
    rows.push_back(std::move(row));
  }
  deliver_events();
  for (Row& row : rows) {
    row.twin->model.deliver_pending();
    row.other_way->deliver_pending();
    const Test_Signal before = row.twin->signal;
    row.twin->render(512);
    Test_Signal copy = before;
    row.other_way->render(copy.next(512, channels == 2));
  }
  for (std::size_t r = 0; r < rows.size(); ++r) {
    rows[r].twin->send(cases[r].id, cases[r].value);
    rows[r].other_way->send(cases[r].id, cases[r].value);
  }
  deliver_events();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const Change_Case& c = cases[r];
    SCOPED_TRACE(::testing::Message() << "parameter " << c.id << " -> " << c.value);
    Twin& twin = *rows[r].twin;
    Reference_Unit& other_way = *rows[r].other_way;
    twin.model.deliver_pending();
    other_way.deliver_pending();
    ASSERT_EQ(twin.model.effects_need_restart, c.restarts);
    if (c.type_one_after >= 0) {
      ASSERT_EQ(twin.model.channel_one.type, static_cast<std::size_t>(c.type_one_after));
      ASSERT_EQ(twin.model.channel_two.type, static_cast<std::size_t>(c.type_two_after));
    }
    other_way.parameters_changed = true;
    other_way.effects_need_restart = !c.restarts;

    Test_Signal copy = twin.signal;
    const Block actual = twin.render(512);
    EXPECT_TRUE(differ(actual, other_way.render(copy.next(512, channels == 2))));
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ParameterChanges, ::testing::Values(2u, 1u),
                         [](const auto& case_info) { return case_info.param == 2 ? "Stereo" : "Mono"; });

// ---- what a restart keeps ------------------------------------------------------------------------

struct Restart_Case {
  const char* what;
  AudioUnitParameterID id;
  float value;
  bool one_clean;  // channel one's effect starts clean (its delay line empty)
  bool two_clean;
};

// Both channels run a chorus reading 40 to 42 ms back. A change of rate or an oscillator value
// restarts the LFOs and keeps the delay lines' audio: the channel sounds on. A switch of one
// channel's type starts that channel's new effect with an empty line (silent until the input
// reaches the read delay), and the other channel sounds on. Each channel is listened to alone,
// 10 to 30 ms after the change (past the crossover filter's own ring).
TEST_P(ParameterChanges, ARestartKeepsTheAudioAndOnlyASwitchedTypeStartsClean) {
  const std::uint32_t channels = GetParam();
  const Restart_Case cases[] = {
      {"rate one", kZelkorParam_RateOne, 3.0f, false, false},
      {"rate two", kZelkorParam_RateTwo, 0.2f, false, false},
      {"mod index one", kZelkorParam_ModIndexOne, 2.0f, false, false},
      {"mod freq two", kZelkorParam_FrequencyModTwo, 1.5f, false, false},
      {"type two to flanger", kZelkorParam_EffectTypeTwo, 8.0f, false, true},
      {"type one to pan chorus", kZelkorParam_EffectTypeOne, 6.0f, true, false},
      {"type one to chorus again", kZelkorParam_EffectTypeOne, 4.0f, true, false},
      {"type two out of range", kZelkorParam_EffectTypeTwo, 12.0f, false, false},
  };
  constexpr double kRate = 44100.0;
  for (const Restart_Case& c : cases) {
    for (const bool listen_to_one : {true, false}) {
      SCOPED_TRACE(::testing::Message() << c.what << ", channel " << (listen_to_one ? "one" : "two"));
      Unit_Host host(kRate, channels);
      host.set_parameters({{kZelkorParam_EffectTypeOne, 4.0f}, {kZelkorParam_EffectTypeTwo, 4.0f},
                           {kZelkorParam_DelayOne, 40.0f}, {kZelkorParam_DelayTwo, 40.0f},
                           {kZelkorParam_DepthOne, 2.0f}, {kZelkorParam_DepthTwo, 2.0f},
                           {kZelkorParam_SplitFrequency, 16000.0f},
                           {listen_to_one ? kZelkorParam_OutputLevelTwo : kZelkorParam_OutputLevelOne, -80.0f}});
      if (!listen_to_one) host.set_parameter(kZelkorParam_SplitFrequency, 40.0f);
      ASSERT_EQ(host.initialize(), noErr);
      deliver_events();
      Test_Signal signal(7);
      for (int b = 0; b < 50; ++b) host.render(signal.next(441, channels == 2));
      ASSERT_EQ(host.send_parameter(c.id, c.value), noErr);
      deliver_events();
      float peak = 0.0f;
      for (int b = 0; b < 4; ++b) {  // 10 ms each; the second and the third are measured
        const Block block = host.render(signal.next(441, channels == 2));
        for (std::size_t i = 0; i < block.frames() && (b == 1 || b == 2); ++i) {
          peak = std::max({peak, std::fabs(block.left[i]), block.stereo() ? std::fabs(block.right[i]) : 0.0f});
        }
      }
      const bool clean = listen_to_one ? c.one_clean : c.two_clean;
      if (clean) {
        EXPECT_LT(peak, 0.01f);  // the crossover filter's ring, no more
      } else {
        EXPECT_GT(peak, 0.05f);
      }
    }
  }
}

// ---- delivery order ------------------------------------------------------------------------------

// Each delivered change reaches the next block, also a second change of the same parameter.
TEST(ParameterDelivery, SuccessiveChangesAreEachApplied) {
  Twin twin(44100.0, 2, 43);
  twin.set_all(busy_settings(0, 1));
  twin.initialize();
  twin.deliver();
  twin.render(512);
  const Parameter_Values changes = {{kZelkorParam_AmplitudeOne, 0.3f},
                                    {kZelkorParam_RateTwo, 7.0f},
                                    {kZelkorParam_AmplitudeOne, 0.95f},
                                    {kZelkorParam_SplitFrequency, 3000.0f},
                                    {kZelkorParam_EffectTypeTwo, 9.0f}};
  for (const auto& [id, v] : changes) {
    twin.send(id, v);
    twin.deliver();
    twin.render(512);
  }
}

// Values written without an event (AudioUnitSetParameter, a restored state) sit in the store
// and reach the signal path when Reset or Initialize posts all parameters.
TEST(ParameterDelivery, StoredValuesWaitForResetOrInitialize) {
  Twin twin(44100.0, 2, 47);
  twin.set_all(busy_settings(2, 8));
  twin.initialize();
  twin.deliver();
  twin.render(512);

  twin.set(kZelkorParam_OutputLevelOne, -80.0f);
  twin.set(kZelkorParam_AmplitudeTwo, 0.95f);
  twin.set(kZelkorParam_EffectTypeOne, 5.0f);
  twin.deliver();
  EXPECT_EQ(twin.host.parameter(kZelkorParam_OutputLevelOne), -80.0f);
  twin.render(512);  // still the old values: the reference has not been told either
  twin.reset();
  twin.deliver();
  twin.render(512);

  twin.set(kZelkorParam_OutputLevelTwo, -20.0f);
  twin.set(kZelkorParam_EffectTypeTwo, 11.0f);
  twin.deliver();
  twin.render(512);
  ASSERT_EQ(twin.host.uninitialize(), noErr);
  twin.initialize_again(44100.0, false);  // only the posted values restart anything
  twin.deliver();
  twin.render(512);
}

// ---- levels within a block ----------------------------------------------------------------------

/// The processor time `thread` has used so far; nullopt once it has ended.
std::optional<std::chrono::nanoseconds> cpu_time(std::thread& thread) {
  clockid_t clock{};
  timespec now{};
  if (::pthread_getcpuclockid(thread.native_handle(), &clock) != 0 || ::clock_gettime(clock, &now) != 0) {
    return std::nullopt;
  }
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

std::chrono::nanoseconds this_thread_cpu_time() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// The four levels are read sample by sample: a level delivered while a long block is being
// rendered on another thread changes the rest of that very block. A second unit that never
// hears of the change renders the same input: the two agree up to some frame inside the block
// and differ from there on.
//
// Where the render thread is in its block is told by its processor time, not by the clock:
// the per-sample loop is nearly all of the block's work, so a change that lands after a tenth
// and before nine tenths of it lands inside the loop, however the threads are scheduled. A
// change that lands elsewhere shows nothing and the attempt is repeated.
TEST(ParameterDelivery, LevelsChangeWithinTheBlockBeingRendered) {
  constexpr std::uint32_t kFrames = 480000;  // two analog choruses: some 100 ms of work
  const struct {
    AudioUnitParameterID id;
    float value;
    bool silent_after;  // the change leaves nothing to hear
  } cases[] = {{kZelkorParam_OutputLevelOne, -80.0f, true}, {kZelkorParam_DryLevelTwo, 0.0f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "parameter " << c.id);
    bool seen = false;
    for (int attempt = 0; attempt < 20 && !seen; ++attempt) {
      Unit_Host changed(8000.0, 2), unchanged(8000.0, 2);
      for (Unit_Host* h : {&changed, &unchanged}) {
        ASSERT_EQ(h->set_max_frames(kFrames), noErr);
        h->set_parameters(busy_settings(5, 5));
        ASSERT_EQ(h->set_parameter(kZelkorParam_OutputLevelTwo, c.silent_after ? -80.0f : 0.0f), noErr);
        ASSERT_EQ(h->set_parameter(kZelkorParam_DryLevelTwo, -80.0f), noErr);
        ASSERT_EQ(h->initialize(), noErr);
      }
      deliver_events();

      const Block in = Test_Signal(107).next(kFrames, true);
      const std::chrono::nanoseconds reference_start = this_thread_cpu_time();
      const Block reference = unchanged.render(in);
      const std::chrono::nanoseconds block_work = this_thread_cpu_time() - reference_start;

      Block out;
      std::atomic<bool> started{false};
      std::atomic<bool> finished{false};
      OSStatus status = -1;
      std::chrono::nanoseconds render_start{}, render_work{};  // the render thread's processor time
      std::thread render([&] {
        render_start = this_thread_cpu_time();
        started.store(true);
        status = changed.process(in, out);
        render_work = this_thread_cpu_time() - render_start;
        finished.store(true);
      });
      while (!started.load()) std::this_thread::yield();
      // About a quarter of the way into the block by its work (as the unchanged unit took it).
      for (;;) {
        const std::optional<std::chrono::nanoseconds> used = cpu_time(render);
        if (finished.load() || !used || *used - render_start >= block_work / 4) break;
        std::this_thread::yield();
      }
      ASSERT_EQ(changed.send_parameter(c.id, c.value), noErr);
      const std::optional<std::chrono::nanoseconds> before_delivery = cpu_time(render);
      deliver_events();
      const std::optional<std::chrono::nanoseconds> after_delivery = cpu_time(render);
      render.join();
      ASSERT_EQ(status, noErr);

      std::size_t first = 0;
      while (first < kFrames && out.left[first] == reference.left[first] &&
             out.right[first] == reference.right[first]) {
        ++first;
      }
      if (!before_delivery || !after_delivery || *before_delivery - render_start < render_work / 10 ||
          *after_delivery - render_start > render_work * 9 / 10) {
        continue;  // the change did not land inside the loop
      }
      seen = true;
      ASSERT_GT(first, 0u) << "the change applied to frames rendered before it arrived";
      ASSERT_LT(first, kFrames) << "the change waited for the next block";
      if (c.silent_after) {
        for (std::size_t i = first; i < kFrames; ++i) {
          ASSERT_EQ(out.left[i], 0.0f) << i;
          ASSERT_EQ(out.right[i], 0.0f) << i;
        }
      }
    }
    EXPECT_TRUE(seen) << "the change was never seen arriving in the middle of a block";
  }
}

}  // namespace
}  // namespace unit_test
