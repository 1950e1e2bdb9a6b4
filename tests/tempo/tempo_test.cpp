/*
 * Checks the tempo arithmetic: note values to cycle lengths in beats and rates in Hz, then song
 * positions to the next shared cycle start and to sample frames. A Tempo of beats per minute and
 * the two numbers of a time signature goes into nearly all of it, and a beat is the signature's
 * own unit, so a quarter note is two beats in 6/8. Results that cannot be computed have fixed
 * answers, 0 or a negative number, and the tests pin those beside the ordinary values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tempo/beat_grid.h"
#include "tempo/note_value.h"

namespace {

using namespace zelkor_tempo;

TEST(NoteValues, NamesAndNumbersGoBothWays) {
  for (std::uint32_t i = 0; i < kNoteValueCount; ++i) {
    const auto value = static_cast<NoteValue>(i);
    ASSERT_EQ(note_value_named(name_of(value)), value) << name_of(value);
    EXPECT_EQ(note_value_from_number(number_of(value)), value);
  }
  EXPECT_FALSE(note_value_named("1/8 dotted"));  // names are exact
  EXPECT_FALSE(note_value_named("1/64"));
  // A fractional number still finds a note value, while a negative one, 19 and NaN all fall back
  // to off instead of failing.
  EXPECT_EQ(note_value_from_number(11.6f), NoteValue::eighth);
  EXPECT_EQ(note_value_from_number(-1.0f), NoteValue::off);
  EXPECT_EQ(note_value_from_number(19.0f), NoteValue::off);
  EXPECT_EQ(note_value_from_number(std::numeric_limits<float>::quiet_NaN()), NoteValue::off);
  // A value cast from outside the enum must still give a printable name.
  EXPECT_STREQ(name_of(static_cast<NoteValue>(200)), "Off");
}

struct RateCase {
  NoteValue value;
  Tempo tempo;
  double beats;  // one cycle
  double hz;
  // True when the tempo asks for more than 20 Hz and hz was held at that limit.
  bool limited;
};

TEST(NoteValues, OneCyclePerNoteValueWithinTheRateRange) {
  const Tempo common{120.0, 4.0, 4.0};
  const Tempo waltz{90.0, 3.0, 4.0};
  const Tempo six_eight{180.0, 6.0, 8.0};  // eighth-note beats
  // The rate is beats per second over beats per cycle: a bar of the waltz is 3 beats at 90 / 60 =
  // 1.5 beats per second, so 0.5 Hz. At 151 BPM a 1/32 would need about 20.13 Hz, so it reports 20
  // and limited.
  const RateCase cases[] = {
      {NoteValue::off, common, 0.0, 0.0, false},
      {NoteValue::bars_8, common, 32.0, 120.0 / 60.0 / 32.0, false},
      {NoteValue::bar_1, common, 4.0, 0.5, false},
      {NoteValue::bar_1, waltz, 3.0, 0.5, false},
      {NoteValue::bars_2, six_eight, 12.0, 0.25, false},
      {NoteValue::half_dotted, common, 3.0, 2.0 / 3.0, false},
      {NoteValue::quarter, common, 1.0, 2.0, false},
      {NoteValue::quarter, six_eight, 2.0, 1.5, false},
      {NoteValue::quarter_triplet, common, 2.0 / 3.0, 3.0, false},
      {NoteValue::eighth, common, 0.5, 4.0, false},
      {NoteValue::eighth, six_eight, 1.0, 3.0, false},
      {NoteValue::eighth_dotted, waltz, 0.75, 2.0, false},
      {NoteValue::sixteenth_triplet, common, 1.0 / 6.0, 12.0, false},
      {NoteValue::thirty_second_dotted, common, 0.1875, 2.0 / 0.1875, false},
      {NoteValue::thirty_second, common, 0.125, 16.0, false},
      // 1/32 at 150 BPM is exactly 20 Hz; faster asks for more than Rate takes.
      {NoteValue::thirty_second, {150.0, 4.0, 4.0}, 0.125, 20.0, false},
      {NoteValue::thirty_second, {151.0, 4.0, 4.0}, 0.125, 20.0, true},
      {NoteValue::sixteenth_triplet, {300.0, 4.0, 4.0}, 1.0 / 6.0, 20.0, true},
      // No tempo to follow.
      {NoteValue::eighth, {0.0, 4.0, 4.0}, 0.0, 0.0, false},
      {NoteValue::eighth, {std::numeric_limits<double>::quiet_NaN(), 4.0, 4.0}, 0.0, 0.0, false},
      {NoteValue::bar_1, {120.0, 0.0, 4.0}, 0.0, 0.0, false},
  };
  for (const RateCase& c : cases) {
    SCOPED_TRACE(std::string(name_of(c.value)) + " at " + std::to_string(c.tempo.beats_per_minute));
    EXPECT_DOUBLE_EQ(cycle_beats(c.value, c.tempo), c.beats);
    const SyncedRate rate = synced_rate(c.value, c.tempo);
    EXPECT_DOUBLE_EQ(rate.hz, c.hz);
    EXPECT_EQ(rate.limited, c.limited);
  }
  // The limit solved for tempo: 20 Hz * 0.125 beats * 60 = 150 BPM.
  EXPECT_DOUBLE_EQ(highest_tempo(NoteValue::thirty_second, common), 150.0);
  EXPECT_DOUBLE_EQ(highest_tempo(NoteValue::off, common), 0.0);
}

struct StartCase {
  const char* what;
  double position;
  // Cycle length of two channels in beats; 0 means that channel takes no part.
  double lengths[2];
  double beats_ahead;
};

TEST(BeatGrid, NextCycleStartSharedByTheSyncedChannels) {
  const double tolerance = 1e-6;
  // A shared start is a common multiple of both lengths: 0.5 * 4 and 2/3 * 3 both make 2, so from
  // 2.1 the next is at 4, 1.9 ahead.
  const StartCase cases[] = {
      {"on a start", 8.0, {0.5, 0.0}, 0.0},
      {"just after a start counts as on it", 8.0 + 1e-7, {0.5, 0.0}, 0.0},
      {"just before a start counts as on it", 8.0 - 1e-7, {0.5, 0.0}, 0.0},
      {"between eighths", 8.1, {0.5, 0.0}, 0.4},
      {"the second channel alone", 1.25, {0.0, 1.0}, 0.75},
      {"eighth and quarter triplet meet every two beats", 2.1, {0.5, 2.0 / 3.0}, 1.9},
      {"dotted 1/32 and quarter triplet meet every six beats", 0.5, {0.1875, 2.0 / 3.0}, 5.5},
      {"8 bars in 4/4 from bar 9", 36.0, {32.0, 0.5}, 28.0},
      {"far into the song", 4.0e5 + 0.3, {1.0 / 6.0, 0.0}, 1.0 / 3.0 - 0.3},
      {"no common start: the longest decides", 0.1, {1.0, std::sqrt(2.0) / 10.0}, 0.9},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.what);
    // This margin is tighter than the 1e-7 offsets above, so those cases must return 0 and not the
    // small remainder.
    EXPECT_NEAR(beats_to_cycle_start(c.position, c.lengths, 2, tolerance), c.beats_ahead, 1e-9);
  }
  const double none[2] = {0.0, 0.0};
  // With no cycle at all the answer is negative, since 0 already means "start now".
  EXPECT_LT(beats_to_cycle_start(1.0, none, 2, tolerance), 0.0);
  EXPECT_DOUBLE_EQ(song_beats(3.0, 1.5, 4.0), 13.5);
}

TEST(BeatGrid, FramesAndBeatsAtATempo) {
  const Tempo t{120.0, 4.0, 4.0};
  // Half a beat at 2 beats per second is 0.25 s, or 12000 frames at 48 kHz. The third argument is
  // a speed factor: at 2.0 below, a whole beat takes the same 12000 frames.
  EXPECT_EQ(frames_for_beats(0.5, t, 1.0, 48000.0), 12000);
  EXPECT_EQ(frames_for_beats(1.0 / 3.0, t, 1.0, 44100.0), 7350);
  EXPECT_EQ(frames_for_beats(1e-5, t, 1.0, 48000.0), 0);  // 0.24 frames: now
  EXPECT_EQ(frames_for_beats(1.0, t, 2.0, 48000.0), 12000);
  // -1 stands for "no such frame": zero speed, zero tempo or a negative distance.
  EXPECT_EQ(frames_for_beats(1.0, t, 0.0, 48000.0), -1);
  EXPECT_EQ(frames_for_beats(1.0, {0.0, 4.0, 4.0}, 1.0, 48000.0), -1);
  EXPECT_EQ(frames_for_beats(-1.0, t, 1.0, 48000.0), -1);
  EXPECT_DOUBLE_EQ(beats_in_frames(24000.0, t, 1.0, 48000.0), 1.0);
  EXPECT_DOUBLE_EQ(beats_in_frames(24000.0, t, 0.0, 48000.0), 0.0);
}

}  // namespace
