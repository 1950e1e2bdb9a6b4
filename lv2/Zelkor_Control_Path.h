// How control values travel from a host to the unit without clicks or dropouts. The unit
// applies a value at once (the gains at the next sample, everything else at the start of the
// next render call, the effect type, rate and oscillator values with a restart of the LFOs);
// this class sits between the host's ports and the unit and spreads every change over time:
//
//   - Ramped values (the four levels and the continuous values that restart nothing: delay,
//     depth, amplitude, feedback, split frequency, split resonance) move from where they are to
//     their new target over kRampSeconds (delay and depth: longer for large changes, see
//     kDelaySecondsPerSecond) along a smooth S-curve (zero slope at both ends; a new target
//     while the value moves keeps its current speed, so automation written block by block
//     glides instead of jerking). While any value moves, the block is rendered in sub-blocks
//     of kRampSubBlock frames and the current value of every moving control is handed to the
//     unit at the start of each. Levels move in linear gain, the split frequency on a
//     logarithmic scale, the rest linearly.
//   - Restart values (effect types, rates, oscillator mod index and mod frequency) fade the
//     unit's output down over kFadeSeconds, are handed over when it is down (only the latest
//     value of each: a dragged knob applies once per fade), wait while the delay line of a newly
//     selected effect fills (its delay plus depth, plus a margin), and fade back up.
//   - The bypass switch crossfades between the processed and the dry signal over
//     kBypassSeconds; fully bypassed, the output is the input bit for bit (a non-finite sample
//     becomes silence). The unit keeps running while bypassed, so that coming back is a
//     crossfade with a signal that never stopped.
//
// Nothing changes while settings stay fixed: the unit then renders whole slices exactly as
// when a host drives it directly, and the output is the unit's, untouched. After start_over()
// (a new instance, a reset) every value is handed over at once, without ramps or fades.
//
// Threads: construction on the instantiation thread (it allocates); everything else on the
// audio thread, or between runs: no allocation, lock or system call.
//
// For code other than the ports (a tempo follower, say):
//   - set_target(id, value, frame) sets a control's target from code, as a port change would;
//     a later port change of the same control overrides it.
//   - set_target for a restart value, or restart_oscillators(frame), starts the fade down at
//     `frame` of the next process() call (or of a later one: frames past its end carry over).
//     The change lands when the output is down, fade_frames() later at most: schedule at
//     beat - fade_frames() for it to land on the beat. Process() splits its block there.
//   - restart_oscillators_at_once(frame) restarts the LFOs exactly at `frame`, without a fade:
//     for a discontinuity the audio has anyway (the host's transport starting or jumping).
//     It hands over, at that frame, the latest value of every restart value still waiting for
//     a fade (the LFOs restart with those), and touches neither the ramps nor the bypass.
//     A fade already in progress there goes on from the level it has reached, with nothing
//     left to wait for: going down it turns back up (a fade asked for at that very frame has
//     not lowered the output yet and ends before it begins), waiting for a delay line to fill
//     or going up it goes on. Only a newly selected effect type still waiting for the bottom
//     of a fade is never brought in at a level above it: then the restart joins that fade and
//     lands at its bottom, and take_deferred_restart() says so once.
//   - fade_in_progress() tells whether the output is being faded around a restart (down,
//     waiting or up), ramp_in_progress() whether any ramped value is still moving.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/audio_unit/AUComponent.h"
#include "unit/ZelkorParameters.h"

class Zelkor;

namespace zelkor_lv2 {

class Control_Path {
 public:
  static constexpr double kRampSeconds = 0.02;
  /// Delay and depth ramps take at least this many seconds per second of change (54 ms for
  /// 2.25 ms, 1.2 s for 1 to 50 ms): a delay line's read position then glides at most about
  /// 6 % faster or slower than time, and the linear interpolation's own ripple, which moves up
  /// in frequency with the glide's speed, stays below -60 dBFS above 4 kHz.
  static constexpr double kDelaySecondsPerSecond = 24.0;
  static constexpr double kBypassSeconds = 0.02;
  static constexpr double kFadeSeconds = 0.003;
  /// Added to a newly selected effect's delay plus depth before the fade up.
  static constexpr double kFillMarginSeconds = 0.001;
  /// Frames per hand-over while a ramped value moves: every frame. The unit reads the levels
  /// per sample but everything else per render call, so a longer sub-block turns a ramp into
  /// a staircase: 2 frames leave -53 dBFS above 4 kHz on a delay ramp, 8 frames -53 dBFS on a
  /// level ramp, 1 frame less than -84 dBFS on each.
  static constexpr std::uint32_t kRampSubBlock = 1;
  /// Scheduled changes waiting for their frame; more are applied at once.
  static constexpr std::size_t kScheduleCapacity = 64;

  /// True for the effect types, rates and oscillator values, whose change restarts the LFOs.
  static constexpr bool restarts(AudioUnitParameterID id) {
    return id == kZelkorParam_EffectTypeOne || id == kZelkorParam_EffectTypeTwo ||
           id == kZelkorParam_RateOne || id == kZelkorParam_RateTwo ||
           id == kZelkorParam_ModIndexOne || id == kZelkorParam_ModIndexTwo ||
           id == kZelkorParam_FrequencyModOne || id == kZelkorParam_FrequencyModTwo;
  }

  /// `unit` is the open, initialised unit and `zelkor` its object; `max_frames` the largest
  /// slice it renders. Allocates the scratch buffers.
  Control_Path(AudioUnit unit, Zelkor& zelkor, std::uint32_t channels, std::uint32_t max_frames,
               double sample_rate);

  /// Forgets every movement: at the next process() every control's target is handed over at
  /// once, in id order, and the bypass switch takes its position without a crossfade. Call
  /// after the unit was initialised or reset.
  void start_over() noexcept;

  /// The target of control `id` (0 .. 21) from `frame` of the next process() on, written into
  /// the unit's store then (what a host saves). A NaN for a ramped value is handed over as it
  /// is (the unit ignores it) and moves nothing; for a restart value it is faded like any.
  void set_target(AudioUnitParameterID id, float value, std::uint32_t frame = 0) noexcept;
  /// The bypass switch: true processes, false bypasses. Crossfades from the current frame on.
  void set_processing(bool processing) noexcept;
  /// Restarts both channels' LFOs (as a change of rate does), faded like any restart, the
  /// fade down starting at `frame` of the next process().
  void restart_oscillators(std::uint32_t frame = 0) noexcept;
  /// Restarts both channels' LFOs at `frame` of the next process() without a fade (see above).
  void restart_oscillators_at_once(std::uint32_t frame = 0) noexcept;
  /// True once after a restart_oscillators_at_once() that had to join a fade in progress
  /// (the LFOs restarted at the fade's bottom instead of at its frame).
  bool take_deferred_restart() noexcept {
    const bool deferred = restart_deferred;
    restart_deferred = false;
    return deferred;
  }

  float target(AudioUnitParameterID id) const noexcept { return targets[id]; }
  bool fade_in_progress() const noexcept { return fade_state != Fade::steady || restart_waiting; }
  bool ramp_in_progress() const noexcept { return moving_ramps != 0; }
  bool bypass_in_progress() const noexcept { return bypass_position != bypass_goal; }
  std::uint32_t fade_frames() const noexcept { return fade_length; }

  /// Renders n frames of `inputs` into `outputs` (one buffer per channel; an output may share
  /// any input's buffer) through the unit, handing over every change on the way.
  void process(const float* const* inputs, float* const* outputs, std::uint32_t n) noexcept;

 private:
  enum class Fade { steady, down, waiting, up };
  enum class Scale { linear, gain, logarithmic };
  /// A cubic from `from` (leaving it with slope `slope`, per ramp length) to `to` (arriving
  /// with slope 0) over `length` frames: the S-curve when it starts at rest, and a curve that
  /// keeps the current speed when a new target arrives while the value still moves.
  struct Ramp {
    double from = 0.0;  // in the ramp's scale
    double to = 0.0;
    double slope = 0.0;
    std::uint32_t done = 0;
    std::uint32_t length = 1;
    bool moving = false;

    double value() const noexcept;
    /// Change per frame at the current point.
    double speed() const noexcept;
  };
  struct Scheduled {
    std::uint32_t frame;
    AudioUnitParameterID id;  // kFadedRestart, kRestartAtOnce: an LFO restart without a value
    float value;
  };
  static constexpr AudioUnitParameterID kFadedRestart = kZelkorParameterCount;
  static constexpr AudioUnitParameterID kRestartAtOnce = kZelkorParameterCount + 1;

  void hand_over(AudioUnitParameterID id, float value) noexcept;
  void apply_now(AudioUnitParameterID id, float value) noexcept;
  void request_restart() noexcept;
  void restart_at_once() noexcept;
  void apply_restart_values() noexcept;
  std::uint32_t fill_frames(AudioUnitParameterID type_id) const noexcept;
  void take_due_events(std::uint32_t position) noexcept;
  void hand_over_ramps() noexcept;
  void advance_ramps(std::uint32_t frames) noexcept;
  std::uint32_t sub_block_length(std::uint32_t position, std::uint32_t n) const noexcept;
  void render(const float* const* inputs, float* const* outputs, std::uint32_t position,
              std::uint32_t frames) noexcept;
  double to_scale(AudioUnitParameterID id, double value) const noexcept;
  float from_scale(AudioUnitParameterID id, double value) const noexcept;

  AudioUnit unit;
  Zelkor& zelkor;
  std::uint32_t channels;
  std::uint32_t max_frames;
  double sample_rate;
  std::uint32_t ramp_length;
  std::uint32_t fade_length;
  std::uint32_t bypass_length;

  std::array<float, kZelkorParameterCount> targets{};
  std::array<std::uint32_t, kZelkorParameterCount> handed{};  // bits of the value last handed over
  std::array<Scale, kZelkorParameterCount> scales{};
  std::array<Ramp, kZelkorParameterCount> ramps{};
  std::uint32_t moving_ramps = 0;
  bool snap_all = true;

  // The restart fade: a position 0 (down) .. fade_length (up) on the S-curve.
  Fade fade_state = Fade::steady;
  std::uint32_t fade_position = 0;
  std::uint32_t wait_left = 0;
  bool restart_waiting = false;  // a restart value or an LFO restart waits for the fade
  std::uint32_t restart_pending = 0;  // bit per id: its latest target waits for the fade
  bool oscillators_pending = false;
  bool restart_deferred = false;  // an at-once restart joined a fade (take_deferred_restart)
  std::uint32_t switched_types = 0;  // bit per effect-type id handed over at the last bottom

  // Bypass: a position 0 (processing) .. bypass_length (bypassed).
  std::uint32_t bypass_position = 0;
  std::uint32_t bypass_goal = 0;

  std::array<Scheduled, kScheduleCapacity> schedule{};
  std::size_t scheduled = 0;

  std::vector<float> dry[2];
};

}  // namespace zelkor_lv2
