// The plug-in's control path driven from code, as a tempo follower drives it: a target set at
// a frame of the next block, an LFO restart at a frame, what carries into the next block, and
// whether a fade is in progress. Each case runs a real unit through a Control_Path beside a
// twin that gets no change, on the same input, and compares them sample for sample.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "lv2/Zelkor_Control_Path.h"
#include "lv2_test_host.h"
#include "unit/Zelkor.h"

namespace lv2_test {
namespace {

using zelkor_lv2::Control_Path;

constexpr double kRate = 48000.0;
constexpr std::uint32_t kMaxFrames = 4096;

/// A stereo unit with a chorus in both channels, behind a control path.
struct Path_Host {
  Path_Host() : unit(2, kRate, kMaxFrames) {
    path = std::make_unique<Control_Path>(unit.get(), *static_cast<Zelkor*>(unit.get()->storage), 2,
                                          kMaxFrames, kRate);
    for (AudioUnitParameterID id = 0; id < kZelkorParameterCount; ++id) {
      path->set_target(id, kZelkorParameters[id].default_value);
    }
    path->set_target(kZelkorParam_EffectTypeOne, 4.0f);
    path->set_target(kZelkorParam_EffectTypeTwo, 8.0f);
    path->set_processing(true);
  }
  Block run(const Block& input) {
    Block out = input;
    const float* in[2] = {input.channels[0].data(), input.channels[1].data()};
    float* o[2] = {out.channels[0].data(), out.channels[1].data()};
    path->process(in, o, static_cast<std::uint32_t>(input.frames()));
    return out;
  }
  DirectUnit unit;
  std::unique_ptr<Control_Path> path;
};

/// The first frame at which the two blocks differ, or the block length.
std::size_t first_difference(const Block& a, const Block& b) {
  for (std::size_t i = 0; i < a.frames(); ++i) {
    if (a.channels[0][i] != b.channels[0][i] || a.channels[1][i] != b.channels[1][i]) return i;
  }
  return a.frames();
}

TEST(Lv2ControlPath, ATargetSetFromCodeTakesEffectAtItsFrame) {
  Path_Host changed, same;
  const Block warm = test_signal(2, 2000);
  EXPECT_EQ(changed.run(warm).channels, same.run(warm).channels);
  changed.path->set_target(kZelkorParam_OutputLevelOne, -20.0f, 300);
  EXPECT_EQ(changed.path->target(kZelkorParam_OutputLevelOne), 0.0f) << "not before its frame";
  const Block input = test_signal(2, 1000, 2000);
  const Block a = changed.run(input);
  const Block b = same.run(input);
  EXPECT_EQ(first_difference(a, b), 301u) << "the ramp starts at frame 300, at its first step";
  EXPECT_TRUE(changed.path->ramp_in_progress());
  EXPECT_FALSE(changed.path->fade_in_progress());
  EXPECT_EQ(changed.path->target(kZelkorParam_OutputLevelOne), -20.0f);
}

TEST(Lv2ControlPath, AnLfoRestartFadesDownFromItsFrameAndBackUp) {
  struct Restart_Case {
    const char* what;
    std::uint32_t frame;
    std::size_t first_block;  // frames in the block the restart is requested for
  };
  const Restart_Case cases[] = {
      {"inside the block", 200, 512},
      {"past the block: carried into the next", 700, 512},
  };
  for (const Restart_Case& c : cases) {
    SCOPED_TRACE(c.what);
    Path_Host restarted, same;
    const Block warm = test_signal(2, 4000);
    restarted.run(warm);
    same.run(warm);
    restarted.path->restart_oscillators(c.frame);
    const std::uint32_t fade = restarted.path->fade_frames();
    ASSERT_GT(fade, 100u);
    Block a = restarted.run(test_signal(2, c.first_block, 4000));
    Block b = same.run(test_signal(2, c.first_block, 4000));
    const Block a2 = restarted.run(test_signal(2, 2048, 4000 + c.first_block));
    const Block b2 = same.run(test_signal(2, 2048, 4000 + c.first_block));
    for (std::size_t ch = 0; ch < 2; ++ch) {
      a.channels[ch].insert(a.channels[ch].end(), a2.channels[ch].begin(), a2.channels[ch].end());
      b.channels[ch].insert(b.channels[ch].end(), b2.channels[ch].begin(), b2.channels[ch].end());
    }
    // Untouched up to the frame; silent at the bottom of the fade, where the LFOs restart.
    EXPECT_EQ(first_difference(a, b), c.frame);
    const std::size_t bottom = c.frame + fade - 1;
    EXPECT_EQ(a.channels[0][bottom], 0.0f);
    EXPECT_EQ(a.channels[1][bottom], 0.0f);
    EXPECT_NE(a.channels[0][bottom + 2 * fade], 0.0f) << "back up";
    EXPECT_FALSE(restarted.path->fade_in_progress()) << "over after the second block";
  }
}

TEST(Lv2ControlPath, FadeInProgressCoversDownWaitingAndUp) {
  Path_Host host;
  host.run(test_signal(2, 4000));
  EXPECT_FALSE(host.path->fade_in_progress());
  host.path->set_target(kZelkorParam_EffectTypeOne, 8.0f);  // a flanger: its line fills first
  EXPECT_TRUE(host.path->fade_in_progress());
  std::size_t frames = 0;
  while (host.path->fade_in_progress() && frames < 48000) {
    host.run(test_signal(2, 16, 4000 + frames));
    frames += 16;
  }
  // Down, the flanger's 1 + 1 ms and the margin, up: 3 + 3 + 3 ms at 48 kHz.
  EXPECT_GE(frames, 3u * 144u);
  EXPECT_LT(frames, 3u * 144u + 64u);
  // A value that is already the running one starts no fade.
  host.path->set_target(kZelkorParam_RateOne, 1.0f);
  EXPECT_FALSE(host.path->fade_in_progress());
}

TEST(Lv2ControlPath, AnLfoRestartAtOnceLandsOnItsFrameWithoutAFade) {
  // What may be under way at the restart's frame. The restart must land exactly there (the
  // same inside a block as at the first frame of a block that starts there) with nothing
  // faded: a fade already going down turns back up.
  struct At_Once_Case {
    const char* what;
    AudioUnitParameterID id;  // kZelkorParameterCount: nothing
    float value;
    std::uint32_t before;  // frames before the restart that the change is set for
  };
  constexpr std::uint32_t kFrame = 300;
  const At_Once_Case cases[] = {
      {"nothing in progress", kZelkorParameterCount, 0.0f, 0},
      {"a new rate at the same frame", kZelkorParam_RateOne, 2.0f, 0},
      {"a fade halfway down for a new rate", kZelkorParam_RateTwo, 3.0f, 72},
      {"a level ramp under way", kZelkorParam_OutputLevelOne, -20.0f, 100},
  };
  for (const At_Once_Case& c : cases) {
    SCOPED_TRACE(c.what);
    Path_Host at_frame, split, none;
    const Block warm = test_signal(2, 4000);
    for (Path_Host* h : {&at_frame, &split, &none}) {
      h->run(warm);
      if (c.id < kZelkorParameterCount) h->path->set_target(c.id, c.value, kFrame - c.before);
    }
    const Block input = test_signal(2, 1024, 4000);
    at_frame.path->restart_oscillators_at_once(kFrame);
    const Block a = at_frame.run(input);
    EXPECT_FALSE(at_frame.path->fade_in_progress());
    EXPECT_FALSE(at_frame.path->take_deferred_restart());
    // The twin's block ends at the frame: the restart (after the change) carries into the
    // next block and lands at its first frame.
    split.path->restart_oscillators_at_once(kFrame);
    Block b = split.run(test_signal(2, kFrame, 4000));
    const Block b2 = split.run(test_signal(2, 1024 - kFrame, 4000 + kFrame));
    for (std::size_t ch = 0; ch < 2; ++ch) {
      b.channels[ch].insert(b.channels[ch].end(), b2.channels[ch].begin(), b2.channels[ch].end());
    }
    EXPECT_EQ(a.channels, b.channels);
    const Block n = none.run(input);
    EXPECT_EQ(first_difference(a, n), std::size_t{kFrame}) << "untouched before the frame, restarted at it";
    // Never down to silence: the faded restart is 0 at the bottom of its fade.
    const std::uint32_t fade = at_frame.path->fade_frames();
    for (std::size_t i = kFrame - c.before; i < kFrame + 2 * fade; ++i) {
      ASSERT_TRUE(a.channels[0][i] != 0.0f || input.channels[0][i] == 0.0f) << "faded out at frame " << i;
    }
  }
}

TEST(Lv2ControlPath, AnLfoRestartAtOnceJoinsAFadeThatBringsInANewEffect) {
  // A new effect type comes in only at the bottom of a fade; a restart at once in the same
  // moment lands there with it, and says so once.
  Path_Host host;
  host.run(test_signal(2, 4000));
  host.path->set_target(kZelkorParam_EffectTypeOne, 8.0f, 100);
  host.path->restart_oscillators_at_once(120);
  const Block a = host.run(test_signal(2, 1024, 4000));
  EXPECT_TRUE(host.path->take_deferred_restart());
  EXPECT_FALSE(host.path->take_deferred_restart()) << "once";
  const std::size_t bottom = 100 + host.path->fade_frames() - 1;
  EXPECT_EQ(a.channels[0][bottom], 0.0f);
  EXPECT_EQ(a.channels[1][bottom], 0.0f);
}

}  // namespace
}  // namespace lv2_test
