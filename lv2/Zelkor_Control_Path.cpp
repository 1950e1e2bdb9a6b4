#include "lv2/Zelkor_Control_Path.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "platform/audio_unit/AUEventServices.h"
#include "unit/Zelkor.h"

namespace zelkor_lv2 {

namespace {

/// The S-curve every movement follows: 0 at 0, 1 at 1, zero slope at both ends.
double smooth(double t) noexcept { return t * t * (3.0 - 2.0 * t); }

std::uint32_t frames_of(double seconds, double rate) {
  const double frames = std::ceil(seconds * rate);
  return frames < 1.0 ? 1u : static_cast<std::uint32_t>(frames);
}

constexpr std::uint32_t bit(AudioUnitParameterID id) { return 1u << id; }

/// The levels (in decibels, as the unit takes them) that move in linear gain.
constexpr bool is_level(AudioUnitParameterID id) {
  return id == kZelkorParam_OutputLevelOne || id == kZelkorParam_OutputLevelTwo ||
         id == kZelkorParam_DryLevelOne || id == kZelkorParam_DryLevelTwo;
}

}  // namespace

Control_Path::Control_Path(AudioUnit audio_unit, Zelkor& unit_object, std::uint32_t channel_count,
                           std::uint32_t slice, double rate)
    : unit(audio_unit),
      zelkor(unit_object),
      channels(channel_count),
      max_frames(slice),
      sample_rate(rate),
      ramp_length(frames_of(kRampSeconds, rate)),
      fade_length(frames_of(kFadeSeconds, rate)),
      bypass_length(frames_of(kBypassSeconds, rate)) {
  for (AudioUnitParameterID id = 0; id < kZelkorParameterCount; ++id) {
    targets[id] = kZelkorParameters[id].default_value;
    scales[id] = is_level(id) ? Scale::gain
                 : id == kZelkorParam_SplitFrequency ? Scale::logarithmic
                                                     : Scale::linear;
  }
  for (std::uint32_t c = 0; c < channels; ++c) dry[c].assign(max_frames, 0.0f);
  start_over();
}

void Control_Path::start_over() noexcept {
  snap_all = true;
  for (Ramp& r : ramps) r.moving = false;
  moving_ramps = 0;
  fade_state = Fade::steady;
  fade_position = fade_length;
  wait_left = 0;
  restart_waiting = false;
  restart_pending = 0;
  oscillators_pending = false;
  restart_deferred = false;
  scheduled = 0;
}

// ---- ramps ------------------------------------------------------------------------------------

double Control_Path::Ramp::value() const noexcept {
  // Cubic Hermite: from with slope `slope`, to with slope 0.
  const double t = static_cast<double>(done) / length;
  const double t2 = t * t;
  const double t3 = t2 * t;
  return (2.0 * t3 - 3.0 * t2 + 1.0) * from + (t3 - 2.0 * t2 + t) * slope + (3.0 * t2 - 2.0 * t3) * to;
}

double Control_Path::Ramp::speed() const noexcept {
  const double t = static_cast<double>(done) / length;
  const double t2 = t * t;
  return ((6.0 * t2 - 6.0 * t) * from + (3.0 * t2 - 4.0 * t + 1.0) * slope + (6.0 * t - 6.0 * t2) * to) /
         length;
}

// ---- scales -----------------------------------------------------------------------------------

double Control_Path::to_scale(AudioUnitParameterID id, double value) const noexcept {
  switch (scales[id]) {
    case Scale::gain: return zelkor_decibels_to_gain(value);
    case Scale::logarithmic: return std::log(value);
    case Scale::linear: break;
  }
  return value;
}

float Control_Path::from_scale(AudioUnitParameterID id, double value) const noexcept {
  switch (scales[id]) {
    case Scale::gain: {
      // Below -80 dB the unit's gain is 0 anyway.
      const double decibels = value > 1e-4 ? 20.0 * std::log10(value) : -80.0;
      return static_cast<float>(decibels);
    }
    case Scale::logarithmic: return static_cast<float>(std::exp(value));
    case Scale::linear: break;
  }
  return static_cast<float>(value);
}

// ---- changes ----------------------------------------------------------------------------------

void Control_Path::hand_over(AudioUnitParameterID id, float value) noexcept {
  handed[id] = std::bit_cast<std::uint32_t>(value);
  AudioUnitEvent event;
  event.mEventType = kAudioUnitEvent_ParameterValueChange;
  event.mArgument.mParameter = {unit, id, kAudioUnitScope_Global, 0};
  zelkor.parameter_changed(event, value);
}

void Control_Path::set_target(AudioUnitParameterID id, float value, std::uint32_t frame) noexcept {
  if (id >= kZelkorParameterCount) return;
  if (frame > 0 && scheduled < kScheduleCapacity) {
    schedule[scheduled++] = {frame, id, value};
    return;
  }
  apply_now(id, value);
}

void Control_Path::restart_oscillators(std::uint32_t frame) noexcept {
  if (frame > 0 && scheduled < kScheduleCapacity) {
    schedule[scheduled++] = {frame, kFadedRestart, 0.0f};
    return;
  }
  oscillators_pending = true;
  request_restart();
}

void Control_Path::restart_oscillators_at_once(std::uint32_t frame) noexcept {
  if (frame > 0 && scheduled < kScheduleCapacity) {
    schedule[scheduled++] = {frame, kRestartAtOnce, 0.0f};
    return;
  }
  restart_at_once();
}

void Control_Path::restart_at_once() noexcept {
  // Everything is handed over at the start of the next process(): the LFOs restart there.
  if (snap_all) return;
  oscillators_pending = true;
  if (restart_waiting && fade_position > 0) {
    for (const AudioUnitParameterID id : {kZelkorParam_EffectTypeOne, kZelkorParam_EffectTypeTwo}) {
      if ((restart_pending & bit(id)) != 0 && std::bit_cast<std::uint32_t>(targets[id]) != handed[id]) {
        // A new effect comes in only at the bottom of a fade: the restart lands there too.
        restart_deferred = true;
        return;
      }
    }
  }
  // The latest restart values (or the Rate again) now; a fade in progress has nothing left to
  // wait for and comes up from where it is.
  apply_restart_values();
  if (fade_state == Fade::up && fade_position >= fade_length) fade_state = Fade::steady;
}

void Control_Path::set_processing(bool processing) noexcept {
  bypass_goal = processing ? 0 : bypass_length;
}

void Control_Path::apply_now(AudioUnitParameterID id, float value) noexcept {
  // The store holds the target: that is what a host saves and reads back.
  AudioUnitSetParameter(unit, id, kAudioUnitScope_Global, 0, value, 0);
  targets[id] = value;
  if (snap_all) return;  // handed over with all the others at the next process()
  if (restarts(id)) {
    // The value the unit already runs with, and nothing else waiting for this control:
    // there is nothing to restart.
    if (std::bit_cast<std::uint32_t>(value) == handed[id] && (restart_pending & bit(id)) == 0) return;
    restart_pending |= bit(id);
    request_restart();
    return;
  }

  if (std::isnan(value)) {
    hand_over(id, value);  // the unit ignores it; nothing moves
    return;
  }
  // A ramp from where the value is now (the middle of a ramp, or the value last handed over)
  // to the target, taken inside the parameter's range as the unit takes it.
  const ZelkorParameterRecord& p = kZelkorParameters[id];
  const float goal = std::clamp(value, p.minimum, p.maximum);
  Ramp& r = ramps[id];
  if (!r.moving && std::bit_cast<std::uint32_t>(value) == handed[id]) return;
  double from;
  double speed = 0.0;  // per frame
  if (r.moving) {
    from = r.value();
    speed = r.speed();
  } else {
    const float last = std::bit_cast<float>(handed[id]);
    from = to_scale(id, std::isnan(last) ? goal : std::clamp(last, p.minimum, p.maximum));
  }
  const double to = to_scale(id, goal);
  if ((from == to && speed == 0.0) || !std::isfinite(from)) {
    if (r.moving) --moving_ramps;
    r.moving = false;
    hand_over(id, value);
    return;
  }
  std::uint32_t length = ramp_length;
  if (id == kZelkorParam_DelayOne || id == kZelkorParam_DelayTwo || id == kZelkorParam_DepthOne ||
      id == kZelkorParam_DepthTwo) {
    const double seconds = std::fabs(to - from) * 0.001 * kDelaySecondsPerSecond;
    length = std::max(length, frames_of(seconds, sample_rate));
  }
  if (!r.moving) ++moving_ramps;
  r = {from, to, speed * length, 0, length, true};
}

void Control_Path::request_restart() noexcept {
  restart_waiting = true;
  if (fade_state == Fade::steady || fade_state == Fade::up) fade_state = Fade::down;
}

std::uint32_t Control_Path::fill_frames(AudioUnitParameterID type_id) const noexcept {
  const double index = std::nearbyint(static_cast<double>(targets[type_id]));
  // The tremolo and the panner read no delay line; an index outside 0 .. 11 selects nothing.
  if (!(index >= 1.0 && index <= 11.0) || index == 2.0) return 0;
  const bool one = type_id == kZelkorParam_EffectTypeOne;
  const AudioUnitParameterID delay_id = one ? kZelkorParam_DelayOne : kZelkorParam_DelayTwo;
  const AudioUnitParameterID depth_id = one ? kZelkorParam_DepthOne : kZelkorParam_DepthTwo;
  // The longer of where the value is and where it goes.
  const auto longest = [this](AudioUnitParameterID id) {
    const ZelkorParameterRecord& p = kZelkorParameters[id];
    const float now = std::bit_cast<float>(handed[id]);
    const float goal = targets[id];
    const float a = std::isnan(now) ? p.minimum : std::clamp(now, p.minimum, p.maximum);
    const float b = std::isnan(goal) ? p.minimum : std::clamp(goal, p.minimum, p.maximum);
    return static_cast<double>(std::max(a, b));
  };
  const double seconds = (longest(delay_id) + longest(depth_id)) * 0.001 + kFillMarginSeconds;
  return frames_of(seconds, sample_rate);
}

void Control_Path::apply_restart_values() noexcept {
  std::uint32_t wait = 0;
  bool restarted = false;
  for (AudioUnitParameterID id = 0; id < kZelkorParameterCount; ++id) {
    if ((restart_pending & bit(id)) == 0) continue;
    // A value that came back to where it was changes nothing and restarts nothing.
    if (std::bit_cast<std::uint32_t>(targets[id]) == handed[id]) continue;
    hand_over(id, targets[id]);
    restarted = true;
    if (zelkor_is_effect_type(id)) wait = std::max(wait, fill_frames(id));
  }
  if (oscillators_pending && !restarted) {
    // The rate handed over again: the unit restarts both channels' LFOs.
    hand_over(kZelkorParam_RateOne, std::bit_cast<float>(handed[kZelkorParam_RateOne]));
  }
  restart_pending = 0;
  oscillators_pending = false;
  restart_waiting = false;
  wait_left = std::max(wait_left, wait);
  fade_state = wait_left > 0 ? Fade::waiting : Fade::up;
}

void Control_Path::take_due_events(std::uint32_t position) noexcept {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < scheduled; ++i) {
    const Scheduled e = schedule[i];
    if (e.frame > position) {
      schedule[kept++] = e;
    } else if (e.id == kFadedRestart) {
      oscillators_pending = true;
      request_restart();
    } else if (e.id == kRestartAtOnce) {
      restart_at_once();
    } else {
      apply_now(e.id, e.value);
    }
  }
  scheduled = kept;
}

void Control_Path::hand_over_ramps() noexcept {
  if (moving_ramps == 0) return;
  for (AudioUnitParameterID id = 0; id < kZelkorParameterCount; ++id) {
    Ramp& r = ramps[id];
    if (!r.moving) continue;
    if (r.done >= r.length) {
      r.moving = false;
      --moving_ramps;
      hand_over(id, targets[id]);  // exactly the target, as the port holds it
      continue;
    }
    const float value = from_scale(id, r.value());
    if (std::bit_cast<std::uint32_t>(value) != handed[id]) hand_over(id, value);
  }
}

void Control_Path::advance_ramps(std::uint32_t frames) noexcept {
  if (moving_ramps == 0) return;
  for (Ramp& r : ramps) {
    if (r.moving) r.done = std::min(r.length, r.done + frames);
  }
}

// ---- rendering --------------------------------------------------------------------------------

std::uint32_t Control_Path::sub_block_length(std::uint32_t position, std::uint32_t n) const noexcept {
  std::uint32_t frames = std::min(n - position, max_frames);
  if (moving_ramps != 0) frames = std::min(frames, kRampSubBlock);
  for (std::size_t i = 0; i < scheduled; ++i) {
    if (schedule[i].frame > position && schedule[i].frame < n) {
      frames = std::min(frames, schedule[i].frame - position);
    }
  }
  // A fade down ends at a sub-block's end, so that the restart lands on the next one's start.
  if (fade_state == Fade::down && fade_position > 0) frames = std::min(frames, fade_position);
  if (fade_state == Fade::waiting) frames = std::min(frames, wait_left);
  return frames;
}

void Control_Path::render(const float* const* inputs, float* const* outputs, std::uint32_t position,
                          std::uint32_t frames) noexcept {
  // The unit reads a copy of the input: it is also the dry signal of a bypass, and an output
  // buffer may be any input's.
  AudioBufferList in;
  AudioBufferList out;
  in.mNumberBuffers = out.mNumberBuffers = channels;
  const auto bytes = static_cast<std::uint32_t>(frames * sizeof(float));
  for (std::uint32_t c = 0; c < channels; ++c) {
    if (frames > 0) std::memcpy(dry[c].data(), inputs[c] + position, bytes);
    in.mBuffers[c] = {1, bytes, dry[c].data()};
    out.mBuffers[c] = {1, bytes, outputs[c] + position};
  }
  AudioUnitRenderActionFlags flags = 0;
  if (AudioUnitProcess(unit, &flags, nullptr, frames, &in, &out) != noErr) {
    for (std::uint32_t c = 0; c < channels; ++c) std::fill_n(outputs[c] + position, frames, 0.0f);
  }

  if (fade_state == Fade::steady && bypass_position == 0 && bypass_goal == 0) return;
  for (std::uint32_t i = 0; i < frames; ++i) {
    switch (fade_state) {
      case Fade::down:
        if (fade_position > 0) --fade_position;
        break;
      case Fade::up:
        if (++fade_position >= fade_length) {
          fade_position = fade_length;
          fade_state = Fade::steady;
        }
        break;
      case Fade::waiting:
        if (wait_left > 0) --wait_left;
        break;
      case Fade::steady: break;
    }
    if (bypass_position < bypass_goal) {
      ++bypass_position;
    } else if (bypass_position > bypass_goal) {
      --bypass_position;
    }
    const double gain = smooth(static_cast<double>(fade_position) / fade_length);
    const double wet = 1.0 - smooth(static_cast<double>(bypass_position) / bypass_length);
    for (std::uint32_t c = 0; c < channels; ++c) {
      const float x = dry[c][i];
      const float d = std::isfinite(x) ? x : 0.0f;
      float& o = outputs[c][position + i];
      if (wet <= 0.0) {
        o = d;  // fully bypassed: the input bit for bit
      } else {
        o = static_cast<float>(wet * gain * static_cast<double>(o) + (1.0 - wet) * static_cast<double>(d));
      }
    }
  }
}

void Control_Path::process(const float* const* inputs, float* const* outputs, std::uint32_t n) noexcept {
  if (snap_all) {
    snap_all = false;
    for (AudioUnitParameterID id = 0; id < kZelkorParameterCount; ++id) hand_over(id, targets[id]);
    bypass_position = bypass_goal;
  }
  std::uint32_t position = 0;
  do {
    take_due_events(position);
    if (restart_waiting && fade_position == 0 &&
        (fade_state == Fade::down || fade_state == Fade::waiting)) {
      apply_restart_values();
    }
    if (fade_state == Fade::waiting && wait_left == 0) fade_state = Fade::up;
    hand_over_ramps();
    // Also runs for n = 0: the unit still takes the pending values then.
    const std::uint32_t frames = sub_block_length(position, n);
    render(inputs, outputs, position, frames);
    advance_ramps(frames);
    position += frames;
  } while (position < n);
  // What is scheduled past this block moves into the next one.
  for (std::size_t i = 0; i < scheduled; ++i) schedule[i].frame -= std::min(schedule[i].frame, n);
}

}  // namespace zelkor_lv2
