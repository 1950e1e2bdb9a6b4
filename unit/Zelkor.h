// The Zelkor effect unit: two effect channels, each running one of twelve modulation effects,
// a crossover (channel one low-passed, channel two high-passed at the split frequency), dry
// and output levels, double-precision processing and a hard clip on the way out.
//
// Threads: the host's control thread constructs, initialises, resets and destroys the unit and
// pumps the run loop on which the unit's parameter listener delivers values; the render
// thread calls ProcessBufferLists. They share only atomics: the four gains (read per sample),
// the raw parameter values, the two pending flags and the two type-switch flags (taken at the
// start of each block). A restart puts the LFOs back at their phase offsets and keeps the
// audio; only the effect of a channel whose type was switched starts clean.
#pragma once

#include <array>
#include <atomic>
#include <memory>

#include "dsp/QL_BiQuad.h"
#include "effects/QL_Effect.h"
#include "platform/audio_unit/AUBase.h"
#include "platform/audio_unit/AUEventServices.h"
#include "unit/ZelkorParameters.h"

/// The bundle identifier the unit finds its own bundle (and the editor inside it) by.
inline constexpr const char* kZelkorBundleIdentifier = "org.zelkor.Zelkor";

/// One effect channel: an instance of every effect class and the two the render path uses.
struct Zelkor_Effect_Channel {
  static constexpr std::size_t kMonoClassCount = 8;

  /// Builds all twenty instances at `period` seconds per sample, in a fixed order, and makes
  /// the tremolos active.
  void create(double period);
  /// set_sample_period on all twenty instances (restarts every one).
  void set_sample_period(double period);
  /// Makes the instances of effect type `index` (0..11) active.
  void select(std::size_t index) noexcept;

  std::atomic<QL_Modulation_Pass_Effect_Stereo*> active_stereo_effect{nullptr};
  std::atomic<QL_Modulation_Pass_Effect_Mono*> active_mono_effect{nullptr};
  std::array<std::unique_ptr<QL_Modulation_Pass_Effect_Stereo>, kZelkorEffectTypeCount> stereo;
  std::array<std::unique_ptr<QL_Modulation_Pass_Effect_Mono>, kMonoClassCount> mono;
};

class Zelkor : public AUEffectBase {
 public:
  explicit Zelkor(AudioComponentInstance instance);
  ~Zelkor() override;

  OSStatus Version() override { return 0x00010100; }
  OSStatus Initialize() override;
  OSStatus Reset(AudioUnitScope scope, AudioUnitElement element) override;
  OSStatus GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                           std::uint32_t& size, bool& writable) override;
  OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                       void* data) override;
  OSStatus SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                       const void* data, std::uint32_t size) override;
  OSStatus GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id,
                            AudioUnitParameterInfo& info) override;
  OSStatus GetParameterValueStrings(AudioUnitScope scope, AudioUnitParameterID id,
                                    std::vector<std::string>* strings) override;
  double GetLatency() override { return 0.0; }
  double GetTailTime() override { return 1.0; }
  bool SupportsTail() override { return true; }
  std::uint32_t SupportedNumChannels(const AUChannelInfo** configurations) override;
  AUComponentDescription GetComponentDescription() const override;
  OSStatus ProcessBufferLists(AudioUnitRenderActionFlags& flags, const AudioBufferList& input,
                              AudioBufferList& output, std::uint32_t frames) noexcept override;

  /// One block of the mono path (render thread).
  virtual void process_mono(const double* in, double* out, std::uint32_t n) noexcept;
  /// One block of the stereo path (render thread).
  virtual void process_stereo(const double* in_left, double* out_left, const double* in_right,
                              double* out_right, std::uint32_t n) noexcept;

  /// The listener's callback for the unit's own parameters (run-loop thread).
  void parameter_changed(const AudioUnitEvent& event, AudioUnitParameterValue value) noexcept;

 private:
  void allocate_buffers();
  void set_sample_period_everywhere();
  void post_all_parameters();
  /// Pending values for the next block: true when there were any.
  struct Pending {
    bool changed;
    bool restart;            // the LFOs of both channels restart
    bool switched_one;       // channel one's type was switched: its effect restarts clean
    bool switched_two;
  };
  Pending take_pending() noexcept;
  /// At the start of a block with pending values: hands them to the two active effects and
  /// the crossover pair (high-pass at split - offset, low-pass at split + offset). A restart
  /// restarts the LFOs of both active effects and keeps their audio history; the effect of a
  /// channel whose type was switched restarts clean instead (set_sample_period).
  template <class Effect, class HighPass, class LowPass>
  void hand_over_pending(const Pending& pending, Effect* one, Effect* two, HighPass& high_pass,
                         LowPass& low_pass, double split_offset) noexcept;
  /// The split frequency limited into the range the crossover filters are stable in.
  double crossover_frequency(double hz) const noexcept;

  bool resources_created = false;
  std::int32_t channel_count = 2;
  std::uint32_t max_frames = 0;
  double sample_rate = 44100.0;
  double sample_period = 1.0 / 44100.0;
  std::unique_ptr<double[]> input_left, input_right, output_left, output_right;
  AUEventListenerRef event_listener = nullptr;
  std::atomic<double> output_gain_two{0.0}, output_gain_one{0.0};
  std::atomic<bool> parameters_changed{false};
  std::atomic<bool> effects_need_restart{false};
  // A type event selected channel one's (two's) effect: set before effects_need_restart.
  std::atomic<bool> type_switched_one{false}, type_switched_two{false};
  std::atomic<double> amplitude_one{0.0}, rate_one{1.0}, delay_one{0.1}, depth_one{0.1},
      modulation_index_one{0.0}, modulation_frequency_one{0.0}, feedback_one{0.0};
  std::atomic<double> amplitude_two{0.0}, rate_two{1.0}, delay_two{0.1}, depth_two{0.1},
      modulation_index_two{0.0}, modulation_frequency_two{0.0}, feedback_two{0.0};
  std::atomic<double> dry_gain_one{0.0}, dry_gain_two{0.0};
  std::atomic<double> split_frequency{1200.0};
  std::atomic<double> split_resonance{0.6};
  std::unique_ptr<QL_HighPass_BiQuad_Stereo> high_pass_stereo;
  std::unique_ptr<QL_HighPass_BiQuad_Mono> high_pass_mono;
  std::unique_ptr<QL_LowPass_BiQuad_Stereo> low_pass_stereo;
  std::unique_ptr<QL_LowPass_BiQuad_Mono> low_pass_mono;
  Zelkor_Effect_Channel channel_one;
  Zelkor_Effect_Channel channel_two;
};

/// The component entry every host opens the unit through.
extern "C" OSStatus ZelkorEntry(ComponentParameters* params, AudioComponentInstance instance);
