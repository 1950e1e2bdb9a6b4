// A reference model of the unit, written from how the unit is meant to behave and built from
// the same signal classes: a parameter store, the listener's conversions (clamped into each
// parameter's range, NaN ignored, decibels to gain, effect selection), the pending flags and
// the per-block and per-frame processing of both paths, with the conversion back to float
// and the clip. Tests drive it in step with a real unit and compare the output bit for bit.
//
// Every field is public so that a test can state an expectation directly (a gain, a filter
// frequency) or build the "what if it were wrong" variant it must tell apart.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "dsp/QL_BiQuad.h"
#include "effects/QL_Effect.h"
#include "platform/audio_unit/AUTypes.h"
#include "unit_test_host.h"

namespace unit_test {

/// A new instance of the stereo class of effect type `index` (0..11).
std::unique_ptr<QL_Modulation_Pass_Effect_Stereo> make_stereo_effect(std::size_t index,
                                                                      double period);
/// A new instance of the mono class that effect type `index` runs in a mono stream.
std::unique_ptr<QL_Modulation_Pass_Effect_Mono> make_mono_effect(std::size_t index,
                                                                  double period);
/// Which mono class each effect type runs: the panning chorus and flanger types share the
/// instance of their plain family member.
inline constexpr std::size_t kMonoInstanceOfType[12] = {0, 1, 2, 3, 4, 5, 4, 5, 8, 9, 8, 9};

/// Decibels to linear gain: exactly 0 at -79 dB and below.
double decibels_to_gain(float decibels);

class Reference_Unit {
 public:
  explicit Reference_Unit(double sample_rate);

  // ---- host side ------------------------------------------------------------------------------
  /// Writes the store only (no event).
  void store(AudioUnitParameterID id, float value) { stored[id] = value; }
  /// Marks an event pending for `id`; deliver_pending hands it to the listener.
  void post(AudioUnitParameterID id) { posted[id] = true; }
  void post_all() { posted.fill(true); }
  /// Store and event, as AUParameterSet.
  void send(AudioUnitParameterID id, float value) {
    store(id, value);
    post(id);
  }
  /// The listener called with the stored value of every posted parameter.
  void deliver_pending();
  /// The listener for one value.
  void listen(AudioUnitParameterID id, float value);

  /// Reset: every instance restarted, every filter cleared, all parameters posted. A new
  /// sample rate is taken first.
  void reset(double new_sample_rate);
  /// Initialize after a clean-up: a new sample rate or slice size restarts everything; all
  /// parameters posted.
  void initialize_again(double new_sample_rate, bool new_slice_size);

  // ---- render side ----------------------------------------------------------------------------
  Block render_stereo(const Block& input);
  Block render_mono(const Block& input);
  /// The path a unit of `input`'s shape takes.
  Block render(const Block& input) { return input.stereo() ? render_stereo(input) : render_mono(input); }

  // ---- state --------------------------------------------------------------------------------
  double sample_rate;
  double sample_period;
  std::array<float, kParameterCount> stored{};
  std::array<bool, kParameterCount> posted{};

  // Placeholders until the first values are delivered.
  double output_gain_one = 0.0, output_gain_two = 0.0;
  double dry_gain_one = 0.0, dry_gain_two = 0.0;
  struct Channel_Values {
    double amplitude = 0.0, rate = 1.0, delay = 0.1, depth = 0.1;
    double modulation_index = 0.0, modulation_frequency = 0.0, feedback = 0.0;
  } one, two;
  double split_frequency = 1200.0;
  double split_resonance = 0.6;
  bool parameters_changed = false;
  bool effects_need_restart = false;
  /// A type event selected the channel's effect since the last restart: that effect restarts
  /// clean, where a restart otherwise only puts the LFOs back at their phase offsets.
  bool type_switched_one = false, type_switched_two = false;

  /// When set, the crossover filters of the path that applies values get these frequencies
  /// instead of the ones derived from the split.
  std::optional<double> forced_low_pass_hz, forced_high_pass_hz;

  /// One effect channel. An instance is built when it first becomes the one that runs: until
  /// then it could only have been restarted, which leaves it as built.
  struct Channel {
    std::array<std::unique_ptr<QL_Modulation_Pass_Effect_Stereo>, 12> stereo;
    std::array<std::unique_ptr<QL_Modulation_Pass_Effect_Mono>, 12> mono;  // slots of kMonoInstanceOfType
    std::size_t type = 0;
    QL_Modulation_Pass_Effect_Stereo* active_stereo(double period);
    QL_Modulation_Pass_Effect_Mono* active_mono(double period);
  };
  Channel channel_one, channel_two;
  std::unique_ptr<QL_LowPass_BiQuad_Stereo> low_pass_stereo;
  std::unique_ptr<QL_HighPass_BiQuad_Stereo> high_pass_stereo;
  std::unique_ptr<QL_LowPass_BiQuad_Mono> low_pass_mono;
  std::unique_ptr<QL_HighPass_BiQuad_Mono> high_pass_mono;

 private:
  void restart_everything();
  double crossover(double hz) const;
};

/// A unit and its reference, driven in step: every call goes to both, and every render is
/// compared bit for bit.
class Twin {
 public:
  explicit Twin(double sample_rate = 44100.0, std::uint32_t channels = 2, std::uint32_t seed = 1);

  void set(AudioUnitParameterID id, float value);   // store only
  void set_all(const Parameter_Values& values);
  void send(AudioUnitParameterID id, float value);  // store and event
  void initialize();
  /// Initialize after a clean-up, with the format and slice size the host set meanwhile.
  void initialize_again(double sample_rate, bool new_slice_size);
  void reset();
  /// Delivers the unit's events, then the model's.
  void deliver();
  /// Renders the next `frames` of the test signal through both and expects them identical.
  Block render(std::uint32_t frames);

  Unit_Host host;
  Reference_Unit model;
  Test_Signal signal;
};

}  // namespace unit_test
