#include "unit/Zelkor.h"

#include <cmath>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "effects/QL_Modulation_Analog_Chorus_Effect.h"
#include "effects/QL_Modulation_Analog_Flanger_Effect.h"
#include "effects/QL_Modulation_Analog_Pan_Chorus_Effect.h"
#include "effects/QL_Modulation_Analog_Pan_Flanger_Effect.h"
#include "effects/QL_Modulation_Chorus_Effect.h"
#include "effects/QL_Modulation_Flanger_Effect.h"
#include "effects/QL_Modulation_Pan_Chorus_Effect.h"
#include "effects/QL_Modulation_Pan_Flanger_Effect.h"
#include "effects/QL_Modulation_Pan_Vibrato_Effect.h"
#include "effects/QL_Modulation_Panner_Effect.h"
#include "effects/QL_Modulation_Tremolo_Effect.h"
#include "effects/QL_Modulation_Vibrato_Effect.h"
#include "platform/core_foundation/CFBundle.h"

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

// Which of the eight mono instances each effect type runs in a mono stream: the panning
// chorus and flanger types fall back on the plain mono class of their family.
enum Mono_Slot : std::size_t {
  kMonoTremolo,
  kMonoPanner,
  kMonoVibrato,
  kMonoPanVibrato,
  kMonoChorus,
  kMonoAnalogChorus,
  kMonoFlanger,
  kMonoAnalogFlanger,
};
constexpr std::size_t kMonoSlotForType[kZelkorEffectTypeCount] = {
    kMonoTremolo, kMonoVibrato,      kMonoPanner,  kMonoPanVibrato,
    kMonoChorus,  kMonoAnalogChorus, kMonoChorus,  kMonoAnalogChorus,
    kMonoFlanger, kMonoAnalogFlanger, kMonoFlanger, kMonoAnalogFlanger,
};

// The crossover filters are limited to just below half the sample rate, where they are still
// stable; every frequency below half the sample rate is used unchanged.
constexpr double kCrossoverLimit = 0.4995;

constexpr AUChannelInfo kChannelConfigurations[] = {{1, 1}, {2, 2}};

// Four samples at a time in vector lanes (SSE2 on x86-64, generic code elsewhere), each lane
// doing the scalar loop's operations; the scalar loop takes the last n % 4.
using Float_Lanes = float __attribute__((vector_size(16)));
using Int_Lanes = std::int32_t __attribute__((vector_size(16)));
using Double_Lanes = double __attribute__((vector_size(32)));

void to_double(const float* in, double* out, std::uint32_t n) noexcept {
  // A non-finite sample is taken as silence, so that it cannot poison the delay lines: its
  // exponent bits are all ones, and its lane is cleared to +0 before the conversion.
  std::uint32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    Int_Lanes bits;
    std::memcpy(&bits, in + i, sizeof bits);
    const Int_Lanes exponent = bits & 0x7f800000;
    bits &= exponent != 0x7f800000;
    Float_Lanes x;
    std::memcpy(&x, &bits, sizeof x);
    const Double_Lanes y = __builtin_convertvector(x, Double_Lanes);
    std::memcpy(out + i, &y, sizeof y);
  }
  for (; i < n; ++i) {
    const float x = in[i];
    out[i] = std::isfinite(x) ? static_cast<double>(x) : 0.0;
  }
}

void to_float_clipped(const double* in, float* out, std::uint32_t n) noexcept {
  std::uint32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    Double_Lanes y;
    std::memcpy(&y, in + i, sizeof y);
    const Float_Lanes x = __builtin_convertvector(y, Float_Lanes);
    // x < -1 gives -1, x > 1 gives 1, anything else (NaN too) stays x.
    const Int_Lanes below = x < -1.0f;
    const Int_Lanes above = x > 1.0f;
    Int_Lanes bits, minus_one, plus_one;
    std::memcpy(&bits, &x, sizeof bits);
    const Float_Lanes m = {-1.0f, -1.0f, -1.0f, -1.0f};
    const Float_Lanes p = {1.0f, 1.0f, 1.0f, 1.0f};
    std::memcpy(&minus_one, &m, sizeof minus_one);
    std::memcpy(&plus_one, &p, sizeof plus_one);
    const Int_Lanes clipped =
        (below & minus_one) | (~below & ((above & plus_one) | (~above & bits)));
    std::memcpy(out + i, &clipped, sizeof clipped);
  }
  for (; i < n; ++i) {
    const float x = static_cast<float>(in[i]);
    out[i] = x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x);
  }
}

void zelkor_event_listener(void* user_data, void*, const AudioUnitEvent* event, std::uint64_t,
                           AudioUnitParameterValue value) {
  if (user_data != nullptr && event != nullptr) {
    static_cast<Zelkor*>(user_data)->parameter_changed(*event, value);
  }
}

}  // namespace

// ---- effect channel ---------------------------------------------------------------------------

void Zelkor_Effect_Channel::create(double period) {
  stereo[0] = std::make_unique<QL_Modulation_Tremolo_Effect_Stereo>(period);
  mono[kMonoTremolo] = std::make_unique<QL_Modulation_Tremolo_Effect_Mono>(period);
  stereo[2] = std::make_unique<QL_Modulation_Panner_Effect_Stereo>(period);
  mono[kMonoPanner] = std::make_unique<QL_Modulation_Panner_Effect_Mono>(period);
  stereo[1] = std::make_unique<QL_Modulation_Vibrato_Effect_Stereo>(period);
  mono[kMonoVibrato] = std::make_unique<QL_Modulation_Vibrato_Effect_Mono>(period);
  stereo[3] = std::make_unique<QL_Modulation_Pan_Vibrato_Effect_Stereo>(period);
  mono[kMonoPanVibrato] = std::make_unique<QL_Modulation_Pan_Vibrato_Effect_Mono>(period);
  stereo[4] = std::make_unique<QL_Modulation_Chorus_Effect_Stereo>(period);
  mono[kMonoChorus] = std::make_unique<QL_Modulation_Chorus_Effect_Mono>(period);
  stereo[5] = std::make_unique<QL_Modulation_Analog_Chorus_Effect_Stereo>(period);
  mono[kMonoAnalogChorus] = std::make_unique<QL_Modulation_Analog_Chorus_Effect_Mono>(period);
  stereo[6] = std::make_unique<QL_Modulation_Pan_Chorus_Effect_Stereo>(period);
  stereo[7] = std::make_unique<QL_Modulation_Analog_Pan_Chorus_Effect_Stereo>(period);
  stereo[8] = std::make_unique<QL_Modulation_Flanger_Effect_Stereo>(period);
  mono[kMonoFlanger] = std::make_unique<QL_Modulation_Flanger_Effect_Mono>(period);
  stereo[9] = std::make_unique<QL_Modulation_Analog_Flanger_Effect_Stereo>(period);
  mono[kMonoAnalogFlanger] = std::make_unique<QL_Modulation_Analog_Flanger_Effect_Mono>(period);
  stereo[10] = std::make_unique<QL_Modulation_Pan_Flanger_Effect_Stereo>(period);
  stereo[11] = std::make_unique<QL_Modulation_Analog_Pan_Flanger_Effect_Stereo>(period);
  select(0);
}

void Zelkor_Effect_Channel::set_sample_period(double period) {
  // The order the instances were built in.
  stereo[0]->set_sample_period(period);
  mono[kMonoTremolo]->set_sample_period(period);
  stereo[2]->set_sample_period(period);
  mono[kMonoPanner]->set_sample_period(period);
  stereo[1]->set_sample_period(period);
  mono[kMonoVibrato]->set_sample_period(period);
  stereo[3]->set_sample_period(period);
  mono[kMonoPanVibrato]->set_sample_period(period);
  stereo[4]->set_sample_period(period);
  mono[kMonoChorus]->set_sample_period(period);
  stereo[5]->set_sample_period(period);
  mono[kMonoAnalogChorus]->set_sample_period(period);
  stereo[6]->set_sample_period(period);
  stereo[7]->set_sample_period(period);
  stereo[8]->set_sample_period(period);
  mono[kMonoFlanger]->set_sample_period(period);
  stereo[9]->set_sample_period(period);
  mono[kMonoAnalogFlanger]->set_sample_period(period);
  stereo[10]->set_sample_period(period);
  stereo[11]->set_sample_period(period);
}

void Zelkor_Effect_Channel::select(std::size_t index) noexcept {
  active_stereo_effect.store(stereo[index].get(), kRelaxed);
  active_mono_effect.store(mono[kMonoSlotForType[index]].get(), kRelaxed);
}

// ---- construction -----------------------------------------------------------------------------

Zelkor::Zelkor(AudioComponentInstance instance) : AUEffectBase(instance, true) {
  CFBundleRegisterModule(kZelkorBundleIdentifier, reinterpret_cast<const void*>(&ZelkorEntry));
  Globals()->UseIndexedParameters(kZelkorParameterCount);
  for (const ZelkorParameterRecord& p : kZelkorParameters) SetParameter(p.id, p.default_value);
  const AudioStreamBasicDescription& format = GetOutput(0)->GetStreamFormat();
  channel_count = static_cast<std::int32_t>(format.mChannelsPerFrame);
  max_frames = GetMaxFramesPerSlice();
  sample_rate = format.mSampleRate;
  sample_period = 1.0 / sample_rate;
}

Zelkor::~Zelkor() {
  if (event_listener != nullptr) AUListenerDispose(event_listener);
  event_listener = nullptr;
  resources_created = false;
}

AUComponentDescription Zelkor::GetComponentDescription() const {
  return {four_char_code("aufx"), four_char_code("Zlkr"), four_char_code("Zlkr"), "Zelkor"};
}

std::uint32_t Zelkor::SupportedNumChannels(const AUChannelInfo** configurations) {
  if (configurations != nullptr) *configurations = kChannelConfigurations;
  return 2;
}

void Zelkor::allocate_buffers() {
  const std::size_t n = static_cast<std::size_t>(max_frames) + 2;
  input_left = std::make_unique<double[]>(n);
  input_right = std::make_unique<double[]>(n);
  output_left = std::make_unique<double[]>(n);
  output_right = std::make_unique<double[]>(n);
}

void Zelkor::set_sample_period_everywhere() {
  high_pass_stereo->set_sample_period(sample_period);
  high_pass_mono->set_sample_period(sample_period);
  low_pass_stereo->set_sample_period(sample_period);
  low_pass_mono->set_sample_period(sample_period);
  channel_one.set_sample_period(sample_period);
  channel_two.set_sample_period(sample_period);
}

void Zelkor::post_all_parameters() {
  for (AudioUnitParameterID id = 0; id < kZelkorParameterCount; ++id) {
    AudioUnitEvent event;
    event.mEventType = kAudioUnitEvent_ParameterValueChange;
    event.mArgument.mParameter = {GetComponentInstance(), id, kAudioUnitScope_Global, 0};
    AUEventListenerNotify(nullptr, nullptr, &event);
  }
}

OSStatus Zelkor::Initialize() {
  const OSStatus status = AUEffectBase::Initialize();
  if (status != noErr) return status;

  const std::uint32_t kit_max_frames = GetMaxFramesPerSlice();
  const double kit_sample_rate = GetOutput(0)->GetStreamFormat().mSampleRate;
  if (resources_created) {
    if (max_frames != kit_max_frames || sample_rate != kit_sample_rate) {
      max_frames = kit_max_frames;
      sample_rate = kit_sample_rate;
      sample_period = 1.0 / sample_rate;
      set_sample_period_everywhere();
      allocate_buffers();
    }
  } else {
    sample_rate = kit_sample_rate;
    sample_period = 1.0 / sample_rate;
    max_frames = kit_max_frames;
    allocate_buffers();
    high_pass_stereo = std::make_unique<QL_HighPass_BiQuad_Stereo>(sample_period);
    high_pass_mono = std::make_unique<QL_HighPass_BiQuad_Mono>(sample_period);
    low_pass_stereo = std::make_unique<QL_LowPass_BiQuad_Stereo>(sample_period);
    low_pass_mono = std::make_unique<QL_LowPass_BiQuad_Mono>(sample_period);
    channel_one.create(sample_period);
    channel_two.create(sample_period);
    if (GetComponentInstance() != nullptr && event_listener == nullptr) {
      const OSStatus created =
          AUEventListenerCreate(zelkor_event_listener, this, CFRunLoopGetCurrent(),
                                kCFRunLoopDefaultMode, 0.005f, 0.05f, &event_listener);
      if (created != noErr) return created;
      for (AudioUnitParameterID id = 0; id < kZelkorParameterCount; ++id) {
        AudioUnitEvent event;
        event.mEventType = kAudioUnitEvent_ParameterValueChange;
        event.mArgument.mParameter = {GetComponentInstance(), id, kAudioUnitScope_Global, 0};
        AUEventListenerAddEventType(event_listener, this, &event);
      }
    }
  }
  post_all_parameters();
  channel_count = static_cast<std::int32_t>(GetOutput(0)->GetStreamFormat().mChannelsPerFrame);
  resources_created = true;
  return noErr;
}

OSStatus Zelkor::Reset(AudioUnitScope, AudioUnitElement) {
  channel_count = static_cast<std::int32_t>(GetOutput(0)->GetStreamFormat().mChannelsPerFrame);
  const std::uint32_t kit_max_frames = GetMaxFramesPerSlice();
  const double kit_sample_rate = GetOutput(0)->GetStreamFormat().mSampleRate;
  if (max_frames != kit_max_frames || sample_rate != kit_sample_rate) {
    max_frames = kit_max_frames;
    sample_rate = kit_sample_rate;
    sample_period = 1.0 / sample_rate;
    allocate_buffers();
  }
  if (resources_created) {
    set_sample_period_everywhere();
    const std::size_t n = static_cast<std::size_t>(max_frames) + 2;
    std::fill_n(input_left.get(), n, 0.0);
    std::fill_n(input_right.get(), n, 0.0);
    std::fill_n(output_left.get(), n, 0.0);
    std::fill_n(output_right.get(), n, 0.0);
    post_all_parameters();
  }
  return noErr;
}

// ---- properties and metadata ------------------------------------------------------------------

OSStatus Zelkor::GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope,
                                 AudioUnitElement element, std::uint32_t& size, bool& writable) {
  if (id == kAudioUnitProperty_CocoaUI && scope == kAudioUnitScope_Global) {
    size = sizeof(AudioUnitCocoaViewInfo);
    writable = false;
    return noErr;
  }
  return AUEffectBase::GetPropertyInfo(id, scope, element, size, writable);
}

OSStatus Zelkor::GetProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                             AudioUnitElement element, void* data) {
  if (id == kAudioUnitProperty_CocoaUI && scope == kAudioUnitScope_Global) {
    CFBundleRef bundle = CFBundleGetBundleWithIdentifier(kZelkorBundleIdentifier);
    if (bundle == nullptr) return fnfErr;
    CFURLRef location = CFBundleCopyResourceURL(bundle, "QLZelkorViewFactory", "bundle", nullptr);
    if (location == nullptr) return fnfErr;
    AudioUnitCocoaViewInfo info{location, {"QLZelkorViewFactory"}};
    std::memcpy(data, &info, sizeof(info));
    return noErr;
  }
  return AUEffectBase::GetProperty(id, scope, element, data);
}

OSStatus Zelkor::SetProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                             AudioUnitElement element, const void* data, std::uint32_t size) {
  return AUEffectBase::SetProperty(id, scope, element, data, size);
}

OSStatus Zelkor::GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id,
                                  AudioUnitParameterInfo& info) {
  info.flags = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable;
  if (scope != kAudioUnitScope_Global || id >= kZelkorParameterCount) {
    return kAudioUnitErr_InvalidParameter;
  }
  const char* name = kZelkorParameterNames[id];
  info.cfNameString = name;
  info.flags = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable |
               kAudioUnitParameterFlag_HasCFNameString;
  std::memset(info.name, 0, sizeof(info.name));
  std::strncpy(info.name, name, sizeof(info.name) - 1);
  const ZelkorParameterRecord& p = kZelkorParameters[id];
  info.unit = p.unit;
  info.minValue = p.minimum;
  info.maxValue = p.maximum;
  info.defaultValue = p.default_value;
  return noErr;
}

OSStatus Zelkor::GetParameterValueStrings(AudioUnitScope scope, AudioUnitParameterID id,
                                          std::vector<std::string>* strings) {
  if (scope == kAudioUnitScope_Global && strings == nullptr) return noErr;
  if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidProperty;
  if (!zelkor_is_effect_type(id)) return kAudioUnitErr_InvalidProperty;
  strings->assign(std::begin(kZelkorEffectTypeNames), std::end(kZelkorEffectTypeNames));
  return noErr;
}

// ---- parameter delivery (run-loop thread) -----------------------------------------------------

void Zelkor::parameter_changed(const AudioUnitEvent& event, AudioUnitParameterValue v) noexcept {
  if (event.mEventType != kAudioUnitEvent_ParameterValueChange) return;
  const AudioUnitParameterID id = event.mArgument.mParameter.mParameterID;
  if (id >= kZelkorParameterCount) return;

  const auto raise = [this](bool restart) {
    if (restart) effects_need_restart.store(true, std::memory_order_release);
    parameters_changed.store(true, std::memory_order_release);
  };

  if (zelkor_is_effect_type(id)) {
    // Nearest index, ties to even; anything outside 0..11 (NaN included) selects nothing
    // but still restarts, as a selection does.
    // A selection makes that channel's effect start clean (its history is stale); the other
    // channel's effect, and both when nothing was selected, only restart their LFOs.
    const double index = std::nearbyint(static_cast<double>(v));
    if (index >= 0.0 && index <= 11.0) {
      const bool one = id == kZelkorParam_EffectTypeOne;
      (one ? channel_one : channel_two).select(static_cast<std::size_t>(index));
      (one ? type_switched_one : type_switched_two).store(true, std::memory_order_release);
    }
    raise(true);
    return;
  }

  // The store may hold anything a host wrote. A value outside the parameter's range is
  // taken at the nearest end of it, and a NaN is ignored, so that no setting can drive the
  // signal path to infinity or NaN; every value inside the range passes unchanged.
  if (std::isnan(v)) return;
  const ZelkorParameterRecord& p = kZelkorParameters[id];
  v = v < p.minimum ? p.minimum : (v > p.maximum ? p.maximum : v);
  const double x = static_cast<double>(v);

  switch (id) {
    case kZelkorParam_OutputLevelOne: output_gain_one.store(zelkor_decibels_to_gain(v), kRelaxed); break;
    case kZelkorParam_OutputLevelTwo: output_gain_two.store(zelkor_decibels_to_gain(v), kRelaxed); break;
    case kZelkorParam_DryLevelOne: dry_gain_one.store(zelkor_decibels_to_gain(v), kRelaxed); break;
    case kZelkorParam_DryLevelTwo: dry_gain_two.store(zelkor_decibels_to_gain(v), kRelaxed); break;
    case kZelkorParam_AmplitudeOne: amplitude_one.store(x, kRelaxed); raise(false); break;
    case kZelkorParam_RateOne: rate_one.store(x, kRelaxed); raise(true); break;
    case kZelkorParam_DelayOne: delay_one.store(x, kRelaxed); raise(false); break;
    case kZelkorParam_DepthOne: depth_one.store(x, kRelaxed); raise(false); break;
    case kZelkorParam_ModIndexOne: modulation_index_one.store(x, kRelaxed); raise(true); break;
    case kZelkorParam_FrequencyModOne: modulation_frequency_one.store(x, kRelaxed); raise(true); break;
    case kZelkorParam_AmplitudeTwo: amplitude_two.store(x, kRelaxed); raise(false); break;
    case kZelkorParam_RateTwo: rate_two.store(x, kRelaxed); raise(true); break;
    case kZelkorParam_DelayTwo: delay_two.store(x, kRelaxed); raise(false); break;
    case kZelkorParam_DepthTwo: depth_two.store(x, kRelaxed); raise(false); break;
    case kZelkorParam_ModIndexTwo: modulation_index_two.store(x, kRelaxed); raise(true); break;
    case kZelkorParam_FrequencyModTwo: modulation_frequency_two.store(x, kRelaxed); raise(true); break;
    case kZelkorParam_SplitFrequency: split_frequency.store(x, kRelaxed); raise(false); break;
    case kZelkorParam_SplitResonance: split_resonance.store(x, kRelaxed); raise(false); break;
    case kZelkorParam_FeedbackOne: feedback_one.store(x, kRelaxed); raise(false); break;
    case kZelkorParam_FeedbackTwo: feedback_two.store(x, kRelaxed); raise(false); break;
    default: break;
  }
}

// ---- rendering (render thread) ----------------------------------------------------------------

Zelkor::Pending Zelkor::take_pending() noexcept {
  // Taking the flag before reading the values means a value that arrives while this block
  // reads them raises the flag again for the next block: nothing is lost.
  if (!parameters_changed.exchange(false, std::memory_order_acq_rel)) return {};
  const bool restart = effects_need_restart.exchange(false, std::memory_order_acq_rel);
  // A switch is recorded before its restart flag: a restart taken here brings its switches
  // with it. A switch seen without a restart (its flags raised while this block took them)
  // is acted on now, and its restart flag makes the next block restart the LFOs once more.
  const bool one = type_switched_one.exchange(false, std::memory_order_acq_rel);
  const bool two = type_switched_two.exchange(false, std::memory_order_acq_rel);
  return {true, restart || one || two, one, two};
}

double Zelkor::crossover_frequency(double hz) const noexcept {
  return hz < 0.5 * sample_rate ? hz : kCrossoverLimit * sample_rate;
}

template <class Effect, class HighPass, class LowPass>
void Zelkor::hand_over_pending(const Pending& pending, Effect* one, Effect* two,
                               HighPass& high_pass, LowPass& low_pass,
                               double split_offset) noexcept {
  one->set_amplitude(amplitude_one.load(kRelaxed));
  one->set_delay(delay_one.load(kRelaxed));
  one->set_depth(depth_one.load(kRelaxed));
  one->set_rate(rate_one.load(kRelaxed));
  one->set_modulation_frequency(modulation_frequency_one.load(kRelaxed));
  one->set_modulation_index(modulation_index_one.load(kRelaxed));
  one->set_feedback(feedback_one.load(kRelaxed));
  two->set_amplitude(amplitude_two.load(kRelaxed));
  two->set_delay(delay_two.load(kRelaxed));
  two->set_depth(depth_two.load(kRelaxed));
  two->set_rate(rate_two.load(kRelaxed));
  two->set_modulation_frequency(modulation_frequency_two.load(kRelaxed));
  two->set_modulation_index(modulation_index_two.load(kRelaxed));
  two->set_feedback(feedback_two.load(kRelaxed));
  // In stereo both filters sit at the split; in mono the bands overlap by twice the offset.
  const double split = split_frequency.load(kRelaxed);
  const double resonance = split_resonance.load(kRelaxed);
  high_pass.set_frequency(crossover_frequency(split - split_offset));
  low_pass.set_frequency(crossover_frequency(split + split_offset));
  high_pass.set_resonance(resonance);
  low_pass.set_resonance(resonance);
  if (pending.restart) {
    // Same period, so nothing is reallocated: set_sample_period only restarts a switched
    // effect, with its history cleared.
    if (pending.switched_one) {
      one->set_sample_period(sample_period);
    } else {
      one->restart_oscillators();
    }
    if (pending.switched_two) {
      two->set_sample_period(sample_period);
    } else {
      two->restart_oscillators();
    }
  }
}

namespace {
/// Frames an effect renders at a time, on copies of the input on the stack.
constexpr std::uint32_t kRenderChunk = 64;
}  // namespace

void Zelkor::process_stereo(const double* in_left, double* out_left, const double* in_right,
                            double* out_right, std::uint32_t n) noexcept {
  // Flags first, then the selection: a switch is written before its flags are raised, so
  // the effects read here are the ones the taken values are meant for.
  const Pending pending = take_pending();
  QL_Modulation_Pass_Effect_Stereo* const one = channel_one.active_stereo_effect.load(kRelaxed);
  QL_Modulation_Pass_Effect_Stereo* const two = channel_two.active_stereo_effect.load(kRelaxed);
  if (pending.changed) {
    hand_over_pending(pending, one, two, *high_pass_stereo, *low_pass_stereo, 0.0);
  }

  // Each effect, then each crossover filter, runs over a chunk of frames at a time on copies
  // of the input; the gains are still read at every frame.
  for (std::uint32_t start = 0; start < n; start += kRenderChunk) {
    const std::uint32_t count = n - start < kRenderChunk ? n - start : kRenderChunk;
    const double* const a = in_left + start;
    const double* const b = in_right + start;
    double l1[kRenderChunk], r1[kRenderChunk], l2[kRenderChunk], r2[kRenderChunk];
    std::memcpy(l1, a, count * sizeof(double));
    std::memcpy(l2, a, count * sizeof(double));
    std::memcpy(r1, b, count * sizeof(double));
    std::memcpy(r2, b, count * sizeof(double));
    one->process_block(l1, r1, count);
    two->process_block(l2, r2, count);
    // Per frame: the dry signal added, channel one low-passed and channel two high-passed,
    // the two weighted by their output gains; left and right side by side in each step.
    using Pair = QL_LowPass_BiQuad_Stereo::Pair;
    QL_LowPass_BiQuad_Stereo::Pair_Stepper low_pass(*low_pass_stereo);
    QL_HighPass_BiQuad_Stereo::Pair_Stepper high_pass(*high_pass_stereo);
    double* const left = out_left + start;
    double* const right = out_right + start;
    for (std::uint32_t i = 0; i < count; ++i) {
      const double dry_one = dry_gain_one.load(kRelaxed);
      const double dry_two = dry_gain_two.load(kRelaxed);
      const Pair x{a[i], b[i]};
      const Pair one_in = Pair{dry_one, dry_one} * x + Pair{l1[i], r1[i]};
      const Pair two_in = Pair{dry_two, dry_two} * x + Pair{l2[i], r2[i]};
      const Pair one_out = low_pass.step(one_in);
      const Pair two_out = high_pass.step(two_in);
      const double gain_one = output_gain_one.load(kRelaxed);
      const double gain_two = output_gain_two.load(kRelaxed);
      const Pair y = Pair{gain_one, gain_one} * one_out + Pair{gain_two, gain_two} * two_out;
      left[i] = y[0];
      right[i] = y[1];
    }
    low_pass.finish();
    high_pass.finish();
  }
}

void Zelkor::process_mono(const double* in, double* out, std::uint32_t n) noexcept {
  const Pending pending = take_pending();
  QL_Modulation_Pass_Effect_Mono* const one = channel_one.active_mono_effect.load(kRelaxed);
  QL_Modulation_Pass_Effect_Mono* const two = channel_two.active_mono_effect.load(kRelaxed);
  if (pending.changed) hand_over_pending(pending, one, two, *high_pass_mono, *low_pass_mono, 10.0);

  for (std::uint32_t start = 0; start < n; start += kRenderChunk) {
    const std::uint32_t count = n - start < kRenderChunk ? n - start : kRenderChunk;
    const double* const x = in + start;
    double c1[kRenderChunk], c2[kRenderChunk];
    std::memcpy(c1, x, count * sizeof(double));
    std::memcpy(c2, x, count * sizeof(double));
    one->process_block(c1, count);
    two->process_block(c2, count);
    // Per frame as in the stereo path, on one channel.
    QL_LowPass_BiQuad_Mono::Stepper low_pass(*low_pass_mono);
    QL_HighPass_BiQuad_Mono::Stepper high_pass(*high_pass_mono);
    double* const y = out + start;
    for (std::uint32_t i = 0; i < count; ++i) {
      const double one_in = dry_gain_one.load(kRelaxed) * x[i] + c1[i];
      const double two_in = dry_gain_two.load(kRelaxed) * x[i] + c2[i];
      const double one_out = low_pass.step(one_in);
      const double two_out = high_pass.step(two_in);
      const double gain_one = output_gain_one.load(kRelaxed);
      const double gain_two = output_gain_two.load(kRelaxed);
      y[i] = gain_one * one_out + gain_two * two_out;
    }
    low_pass.finish();
    high_pass.finish();
  }
}

OSStatus Zelkor::ProcessBufferLists(AudioUnitRenderActionFlags& flags,
                                    const AudioBufferList& input, AudioBufferList& output,
                                    std::uint32_t frames) noexcept {
  if (!resources_created) {
    flags &= kAudioUnitRenderAction_OutputIsSilence;
    return noErr;
  }
  if (frames > max_frames) return kAudioUnitErr_TooManyFramesToProcess;

#if defined(__SSE__)
  const unsigned int saved_csr = _mm_getcsr();
  _mm_setcsr(saved_csr | 0x8040u);  // flush-to-zero and denormals-are-zero
#endif

  // A stream that became mono after the last Initialize or Reset has only one buffer: it is
  // rendered on the mono path rather than read past its end.
  const bool stereo = channel_count != 1 && input.mNumberBuffers >= 2 && output.mNumberBuffers >= 2;
  if (!stereo) {
    to_double(input.mBuffers[0].mData, input_left.get(), frames);
    process_mono(input_left.get(), output_left.get(), frames);
    to_float_clipped(output_left.get(), output.mBuffers[0].mData, frames);
    // Any further output buffer gets the same channel rather than being left unwritten.
    for (std::uint32_t c = 1; c < output.mNumberBuffers; ++c) {
      if (frames > 0 && output.mBuffers[c].mData != output.mBuffers[0].mData) {
        std::memcpy(output.mBuffers[c].mData, output.mBuffers[0].mData, frames * sizeof(float));
      }
    }
  } else {
    // All input is read before any output is written: the buffers may be shared.
    to_double(input.mBuffers[0].mData, input_left.get(), frames);
    to_double(input.mBuffers[1].mData, input_right.get(), frames);
    process_stereo(input_left.get(), output_left.get(), input_right.get(), output_right.get(),
                   frames);
    to_float_clipped(output_left.get(), output.mBuffers[0].mData, frames);
    to_float_clipped(output_right.get(), output.mBuffers[1].mData, frames);
  }
  flags &= ~kAudioUnitRenderAction_OutputIsSilence;

#if defined(__SSE__)
  _mm_setcsr(saved_csr);
#endif
  return noErr;
}

// ---- entry point ------------------------------------------------------------------------------

extern "C" OSStatus ZelkorEntry(ComponentParameters* params, AudioComponentInstance instance) {
  return AUComponentEntry<Zelkor>(params, instance);
}
