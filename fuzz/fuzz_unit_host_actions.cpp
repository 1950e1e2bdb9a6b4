// Fuzz target: a host driving the unit through ZelkorEntry and the kit's host API, one action
// after another, as the input says: parameter values stored with and without change events
// (and the events delivered), effect-type switches, render calls of any size up to the
// maximum and beyond it, with separate, shared and crossed buffers and hostile input
// signals, Reset, Initialize and Uninitialize in any order, stream formats (8 kHz to
// 384 kHz, mono and stereo, and formats the kit must refuse), maximum frames per slice,
// bypass, saved states, and property reads into buffers of every size.
//
// Checked after every action: the result code is the one the kit documents for the state
// the unit is in; a render that succeeds writes only finite samples inside [-1, 1], exactly
// `frames` of them per buffer, allocates and frees nothing and leaves the caller's floating
// point mode as it was; bypassed, the output is the input bit for bit (beyond full scale
// too), a non-finite sample silenced. The sanitizers watch everything else.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/audio_unit/AUComponent.h"
#include "platform/audio_unit/AUEventServices.h"
#include "platform/audio_unit/RunLoop.h"
#include "unit/Zelkor.h"
#include "unit/ZelkorParameters.h"

namespace {

using zelkor_fuzz::AllocationWatch;

constexpr const char* kTarget = "fuzz_unit_host_actions";

// The largest maximum frames per slice the target asks for in the ordinary way; beyond it
// only values the kit must refuse.
constexpr std::uint32_t kLargestSlice = 8192;
constexpr int kMaxActions = 96;
// Work per input, so that one input takes a fraction of a second: Initialize and Reset may
// build or clear every effect (about 200 MB of delay lines at 384 kHz), and frames cost time
// at every rate.
constexpr int kMaxRebuilds = 4;
constexpr std::uint64_t kFrameBudget = 40000;

[[noreturn]] void fail(const std::string& what) { zelkor_fuzz::fail(kTarget, what.c_str()); }

void expect_status(OSStatus actual, OSStatus expected, const char* action) {
  if (actual != expected) {
    fail(std::string(action) + ": result " + std::to_string(actual) + ", expected " +
         std::to_string(expected));
  }
}

constexpr double kRates[] = {8000.0,  11025.0,  16000.0,  22050.0,  32000.0,  44100.0,
                             48000.0, 88200.0,  96000.0,  176400.0, 192000.0, 352800.0,
                             384000.0};

bool valid_rate(double rate) { return rate >= 8000.0 && rate <= 384000.0; }

double fuzzed_rate(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 7)) {
    case 0: return in.ConsumeFloatingPointInRange<double>(8000.0, 384000.0);
    case 1: return 7999.999;
    case 2: return 384000.5;
    case 3: return std::nan("");
    case 4: return in.ConsumeFloatingPoint<double>();
    default: return kRates[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kRates) - 1)];
  }
}

/// What the host knows of the unit: enough to predict every result code.
struct Model {
  bool initialized = false;
  std::uint32_t max_frames = AUBase::kDefaultMaxFramesPerSlice;
  AudioStreamBasicDescription input;
  AudioStreamBasicDescription output;
  bool bypassed = false;
};

/// One render call's buffers: every buffer exactly as large as the host says it is, so that
/// the sanitizer sees any access past what the host handed over.
struct RenderBuffers {
  std::vector<std::unique_ptr<float[]>> storage;

  float* make(std::uint32_t floats) {
    storage.push_back(std::make_unique<float[]>(std::max<std::uint32_t>(floats, 1)));
    return storage.back().get();
  }
};

class HostSession {
 public:
  explicit HostSession(FuzzedDataProvider& input) : in(input) {
    expect_status(AudioComponentInstanceNew(ZelkorEntry, &unit), noErr, "open");
    zelkor = static_cast<Zelkor*>(unit->storage);
  }
  ~HostSession() { AudioComponentInstanceDispose(unit); }
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;

  void run() {
    for (int n = 0; n < kMaxActions && in.remaining_bytes() > 0; ++n) {
      switch (in.ConsumeIntegralInRange<int>(0, 18)) {
        case 0: set_parameter(); break;
        case 1: send_parameter(); break;
        case 2: deliver_parameter(); break;
        case 3: deliver_all(); break;
        case 4: RunLoop::current()->run_due(); break;  // the change events that are due
        case 5: switch_effect_type(); break;
        case 6:
        case 7:
        case 8: render(); break;
        case 9: reset(); break;
        case 10: initialize(); break;
        case 11: uninitialize(); break;
        case 12: set_sample_rate(); break;
        case 13: set_stream_format(); break;
        case 14: set_max_frames(); break;
        case 15: set_bypass(); break;
        case 16: restore_state(); break;
        case 17: save_state(); break;
        default: read_property(); break;
      }
    }
  }

 private:
  // ---- parameters ----------------------------------------------------------------------------

  AudioUnitParameterID parameter_id() {
    // Now and then one past the end, or far beyond it.
    const auto id = in.ConsumeIntegralInRange<AudioUnitParameterID>(0, kZelkorParameterCount + 1);
    return id <= kZelkorParameterCount ? id : in.ConsumeIntegral<AudioUnitParameterID>();
  }

  void set_parameter() {
    const AudioUnitParameterID id = parameter_id();
    const float value = zelkor_fuzz::hostile_float(in);
    const OSStatus status =
        AudioUnitSetParameter(unit, id, kAudioUnitScope_Global, 0, value, 0);
    expect_status(status, id < kZelkorParameterCount ? noErr : kAudioUnitErr_InvalidParameter,
                  "AudioUnitSetParameter");
    if (id < kZelkorParameterCount) check_stored(id, value);
  }

  void send_parameter() {
    const AudioUnitParameterID id = parameter_id();
    const float value = zelkor_fuzz::hostile_float(in);
    const AudioUnitParameter parameter{unit, id, kAudioUnitScope_Global, 0};
    expect_status(AUParameterSet(nullptr, nullptr, &parameter, value, 0),
                  id < kZelkorParameterCount ? noErr : kAudioUnitErr_InvalidParameter,
                  "AUParameterSet");
  }

  /// What the run loop does when a change event falls due: the parameter's current value
  /// from the store to the unit's listener. Done here at once, so that the run needs no
  /// waiting and does the same for the same input every time.
  void deliver(AudioUnitParameterID id) {
    AudioUnitParameterValue value = 0.0f;
    if (AudioUnitGetParameter(unit, id, kAudioUnitScope_Global, 0, &value) != noErr) return;
    AudioUnitEvent event;
    event.mEventType = kAudioUnitEvent_ParameterValueChange;
    event.mArgument.mParameter = {unit, id, kAudioUnitScope_Global, 0};
    zelkor->parameter_changed(event, value);
  }

  void deliver_parameter() { deliver(parameter_id()); }

  void deliver_all() {
    for (AudioUnitParameterID id = 0; id < kZelkorParameterCount; ++id) deliver(id);
  }

  void switch_effect_type() {
    const AudioUnitParameterID id =
        in.ConsumeBool() ? kZelkorParam_EffectTypeOne : kZelkorParam_EffectTypeTwo;
    const float value = in.ConsumeIntegralInRange<int>(0, 15) < 12
                            ? static_cast<float>(in.ConsumeIntegralInRange<int>(0, 11))
                            : zelkor_fuzz::hostile_float(in);
    expect_status(AudioUnitSetParameter(unit, id, kAudioUnitScope_Global, 0, value, 0), noErr,
                  "AudioUnitSetParameter (effect type)");
    if (in.ConsumeBool()) deliver(id);
  }

  void check_stored(AudioUnitParameterID id, float value) {
    AudioUnitParameterValue stored = 0.0f;
    expect_status(AudioUnitGetParameter(unit, id, kAudioUnitScope_Global, 0, &stored), noErr,
                  "AudioUnitGetParameter");
    if (std::memcmp(&stored, &value, sizeof(value)) != 0) {
      fail("parameter " + std::to_string(id) + " does not hold the value stored");
    }
  }

  // ---- lifecycle -----------------------------------------------------------------------------

  void reset() {
    const auto scope = in.ConsumeIntegralInRange<AudioUnitScope>(0, 3);
    const auto element = in.ConsumeIntegralInRange<AudioUnitElement>(0, 1);
    if (++rebuilds > kMaxRebuilds) return;
    expect_status(AudioUnitReset(unit, scope, element), noErr, "AudioUnitReset");
  }

  void initialize() {
    if (!model.initialized && ++rebuilds > kMaxRebuilds) return;
    const bool matching = model.input.mChannelsPerFrame == model.output.mChannelsPerFrame;
    const OSStatus status = AudioUnitInitialize(unit);
    if (model.initialized) {
      expect_status(status, noErr, "AudioUnitInitialize (again)");
      return;
    }
    expect_status(status, matching ? noErr : kAudioUnitErr_FormatNotSupported,
                  "AudioUnitInitialize");
    model.initialized = status == noErr;
  }

  void uninitialize() {
    expect_status(AudioUnitUninitialize(unit), noErr, "AudioUnitUninitialize");
    model.initialized = false;
  }

  // ---- properties ----------------------------------------------------------------------------

  AudioStreamBasicDescription& format_of(AudioUnitScope scope) {
    return scope == kAudioUnitScope_Input ? model.input : model.output;
  }

  void set_sample_rate() {
    const auto scope = in.ConsumeIntegralInRange<AudioUnitScope>(0, 2);
    const auto element = in.ConsumeIntegralInRange<AudioUnitElement>(0, 1);
    const double rate = fuzzed_rate(in);
    const OSStatus status = AudioUnitSetProperty(unit, kAudioUnitProperty_SampleRate, scope,
                                                 element, &rate, sizeof(rate));
    OSStatus expected = noErr;
    if (scope == kAudioUnitScope_Global) {
      expected = kAudioUnitErr_InvalidScope;
    } else if (element != 0) {
      expected = kAudioUnitErr_InvalidElement;
    } else if (!valid_rate(rate)) {
      expected = kAudioUnitErr_FormatNotSupported;
    }
    expect_status(status, expected, "set sample rate");
    if (status == noErr) format_of(scope).mSampleRate = rate;
  }

  void set_stream_format() {
    const auto scope = in.ConsumeIntegralInRange<AudioUnitScope>(0, 2);
    AudioStreamBasicDescription format;
    format.mSampleRate = fuzzed_rate(in);
    format.mChannelsPerFrame = in.ConsumeIntegralInRange<std::uint32_t>(0, 3);
    format.mNonInterleaved = in.ConsumeIntegralInRange<int>(0, 7) != 0;
    // Both elements of a stream at once, as hosts do, or only one of them.
    const bool both = scope != kAudioUnitScope_Global && in.ConsumeBool();
    const bool valid = valid_rate(format.mSampleRate) && format.mChannelsPerFrame >= 1 &&
                       format.mChannelsPerFrame <= 2 && format.mNonInterleaved;
    for (const AudioUnitScope s : {scope, both ? kAudioUnitScope_Input + kAudioUnitScope_Output - scope : scope}) {
      const OSStatus status = AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, s, 0,
                                                   &format, sizeof(format));
      const OSStatus expected = s == kAudioUnitScope_Global ? kAudioUnitErr_InvalidScope
                                : valid                     ? noErr
                                                            : kAudioUnitErr_FormatNotSupported;
      expect_status(status, expected, "set stream format");
      if (status == noErr) format_of(s) = format;
      if (!both) break;
    }
  }

  void set_max_frames() {
    std::uint32_t frames = 0;
    switch (in.ConsumeIntegralInRange<int>(0, 9)) {
      case 0: frames = 0; break;
      case 1: frames = 1; break;
      case 2: frames = kLargestSlice; break;
      case 3: frames = in.ConsumeIntegral<std::uint32_t>() | 0x40000000u; break;  // never honoured
      default: frames = in.ConsumeIntegralInRange<std::uint32_t>(1, kLargestSlice); break;
    }
    const OSStatus status =
        AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice,
                             kAudioUnitScope_Global, 0, &frames, sizeof(frames));
    OSStatus expected = noErr;
    if (frames == 0 || frames > AUBase::kLargestMaxFramesPerSlice) {
      expected = kAudioUnitErr_InvalidPropertyValue;
    } else if (model.initialized && frames != model.max_frames) {
      expected = kAudioUnitErr_Initialized;
    }
    expect_status(status, expected, "set maximum frames per slice");
    if (status == noErr) model.max_frames = frames;
  }

  void set_bypass() {
    const std::uint32_t on = in.ConsumeBool() ? in.ConsumeIntegral<std::uint32_t>() : 0u;
    const bool right_size = in.ConsumeIntegralInRange<int>(0, 15) != 0;
    const std::uint64_t wide = on;
    const OSStatus status =
        right_size ? AudioUnitSetProperty(unit, kAudioUnitProperty_BypassEffect,
                                          kAudioUnitScope_Global, 0, &on, sizeof(on))
                   : AudioUnitSetProperty(unit, kAudioUnitProperty_BypassEffect,
                                          kAudioUnitScope_Global, 0, &wide, sizeof(wide));
    expect_status(status, right_size ? noErr : kAudioUnitErr_InvalidPropertyValue,
                  "set bypass");
    if (status == noErr) model.bypassed = on != 0;
  }

  void restore_state() {
    AUClassInfo state;
    std::uint32_t size = sizeof(state);
    expect_status(AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo,
                                       kAudioUnitScope_Global, 0, &state, &size),
                  noErr, "read the state");
    const bool foreign = in.ConsumeIntegralInRange<int>(0, 7) == 0;
    if (foreign) state.subtype ^= 1u;
    state.parameters.clear();
    const std::size_t count = in.ConsumeIntegralInRange<std::size_t>(0, 24);
    bool acceptable = !foreign;
    for (std::size_t i = 0; i < count; ++i) {
      const AudioUnitParameterID id = parameter_id();
      const float value = zelkor_fuzz::hostile_float(in);
      if (id >= kZelkorParameterCount || !std::isfinite(value)) acceptable = false;
      state.parameters.emplace_back(id, value);
    }
    std::array<float, kZelkorParameterCount> before{};
    for (AudioUnitParameterID id = 0; id < kZelkorParameterCount; ++id) {
      AudioUnitGetParameter(unit, id, kAudioUnitScope_Global, 0, &before[id]);
    }
    const OSStatus status = AudioUnitSetProperty(unit, kAudioUnitProperty_ClassInfo,
                                                 kAudioUnitScope_Global, 0, &state, sizeof(state));
    expect_status(status, acceptable ? noErr : kAudioUnitErr_InvalidPropertyValue,
                  "restore a state");
    if (status == noErr) {
      for (const auto& [id, value] : state.parameters) before[id] = value;
    }
    // Applied completely or not at all.
    for (AudioUnitParameterID id = 0; id < kZelkorParameterCount; ++id) check_stored(id, before[id]);
  }

  void save_state() {
    AUClassInfo state;
    std::uint32_t size = sizeof(state);
    expect_status(AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo,
                                       kAudioUnitScope_Global, 0, &state, &size),
                  noErr, "save the state");
    if (state.parameters.size() != kZelkorParameterCount) fail("a saved state lacks parameters");
  }

  /// A plain-data property read into a buffer of exactly the size the host claims: the kit
  /// must refuse a buffer that is too small rather than write past it.
  void read_property() {
    static constexpr AudioUnitPropertyID kPlainProperties[] = {
        kAudioUnitProperty_SampleRate,       kAudioUnitProperty_ParameterList,
        kAudioUnitProperty_ParameterInfo,    kAudioUnitProperty_StreamFormat,
        kAudioUnitProperty_ElementCount,     kAudioUnitProperty_Latency,
        kAudioUnitProperty_SupportedNumChannels, kAudioUnitProperty_MaximumFramesPerSlice,
        kAudioUnitProperty_TailTime,         kAudioUnitProperty_BypassEffect};
    const AudioUnitPropertyID id =
        kPlainProperties[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kPlainProperties) - 1)];
    const auto scope = in.ConsumeIntegralInRange<AudioUnitScope>(0, 3);
    const auto element = in.ConsumeIntegralInRange<AudioUnitElement>(0, 24);
    std::uint32_t size = 0;
    bool writable = false;
    const OSStatus info =
        AudioUnitGetPropertyInfo(unit, id, scope, element, &size, &writable);
    const std::uint32_t claimed =
        in.ConsumeBool() ? size : in.ConsumeIntegralInRange<std::uint32_t>(1, 256);
    auto buffer = std::make_unique<unsigned char[]>(claimed);
    std::uint32_t given = claimed;
    const OSStatus status = AudioUnitGetProperty(unit, id, scope, element, buffer.get(), &given);
    if (info != noErr) {
      expect_status(status, info, "read a property the unit does not describe");
    } else if (claimed < size) {
      expect_status(status, kAudioUnitErr_InvalidPropertyValue, "read into a small buffer");
    } else if (status == noErr && given != size) {
      fail("a property read reports another size than its description");
    }
  }

  // ---- rendering -----------------------------------------------------------------------------

  void render() {
    const std::uint32_t channels = model.output.mChannelsPerFrame;
    std::uint32_t frames = 0;
    switch (in.ConsumeIntegralInRange<int>(0, 9)) {
      case 0: frames = 0; break;
      case 1: frames = model.max_frames; break;
      case 2: frames = model.max_frames + 1; break;
      case 3: frames = 1; break;
      default: frames = in.ConsumeIntegralInRange<std::uint32_t>(1, std::min(model.max_frames, 1024u)); break;
    }
    if (rendered_frames + frames > kFrameBudget) frames %= 64;
    rendered_frames += frames;

    // How the host lays the buffers out: what the kit accepts (one non-interleaved buffer
    // per channel, separate, in place or crossed) or, now and then, what it must refuse.
    enum Layout { kSeparate, kInPlace, kCrossed, kWrongCount, kShortBuffer, kNullData, kInterleaved };
    const int draw = in.ConsumeIntegralInRange<int>(0, 15);
    Layout layout = draw < 6 ? kSeparate : draw < 10 ? kInPlace : draw < 12 ? kCrossed
                  : static_cast<Layout>(draw - 12 + kWrongCount);
    if (layout == kCrossed && channels != 2) layout = kInPlace;
    const std::uint32_t buffer_count =
        layout == kWrongCount ? (channels == 1 ? 2u : in.ConsumeIntegralInRange<std::uint32_t>(0, 1))
                              : channels;
    const std::uint32_t spare = in.ConsumeIntegralInRange<std::uint32_t>(0, 3);

    RenderBuffers buffers;
    AudioBufferList input;
    AudioBufferList output;
    input.mNumberBuffers = buffer_count;
    output.mNumberBuffers = buffer_count;
    const int kind = in.ConsumeIntegralInRange<int>(0, zelkor_fuzz::kSignalKinds - 1);
    const float level = zelkor_fuzz::hostile_float(in);
    std::uint32_t noise = in.ConsumeIntegral<std::uint32_t>();
    for (std::uint32_t c = 0; c < buffer_count; ++c) {
      std::uint32_t floats = frames + spare;
      if (layout == kShortBuffer && c == buffer_count - 1 && frames > 0) floats = frames - 1;
      float* in_data = buffers.make(floats);
      for (std::uint32_t i = 0; i < floats; ++i) {
        in_data[i] = zelkor_fuzz::signal_sample(kind, i + c * 31, level, noise);
      }
      float* out_data = layout == kInPlace ? in_data : buffers.make(floats);
      if (layout != kInPlace) std::fill_n(out_data, floats, 7.0f);
      const auto bytes = static_cast<std::uint32_t>(floats * sizeof(float));
      input.mBuffers[c] = {1, bytes, in_data};
      output.mBuffers[c] = {layout == kInterleaved ? 2u : 1u, bytes, out_data};
      if (layout == kNullData && c == 0 && frames > 0) input.mBuffers[c].mData = nullptr;
    }
    if (layout == kCrossed) {
      // Each channel's output is the other channel's input buffer.
      output.mBuffers[0].mData = input.mBuffers[1].mData;
      output.mBuffers[1].mData = input.mBuffers[0].mData;
    }

    // The input as it was, to check a bypassed render against.
    std::vector<std::vector<float>> original(buffer_count);
    for (std::uint32_t c = 0; c < buffer_count; ++c) {
      const AudioBuffer& b = input.mBuffers[c];
      const std::uint32_t floats = b.mDataByteSize / static_cast<std::uint32_t>(sizeof(float));
      if (b.mData != nullptr) original[c].assign(b.mData, b.mData + std::min(frames, floats));
    }
    // What lies past `frames` in each output buffer, which the render must not touch.
    std::vector<std::vector<float>> beyond(buffer_count);
    for (std::uint32_t c = 0; c < buffer_count; ++c) {
      const AudioBuffer& b = output.mBuffers[c];
      const std::uint32_t floats = b.mDataByteSize / static_cast<std::uint32_t>(sizeof(float));
      if (b.mData != nullptr && floats > frames) beyond[c].assign(b.mData + frames, b.mData + floats);
    }

    OSStatus expected = noErr;
    if (!model.initialized) {
      expected = kAudioUnitErr_Uninitialized;
    } else if (frames > model.max_frames) {
      expected = kAudioUnitErr_TooManyFramesToProcess;
    } else if (layout == kWrongCount || layout == kInterleaved ||
               (frames > 0 && (layout == kShortBuffer || layout == kNullData))) {
      expected = kAudioUnitErr_FormatNotSupported;
    }

    AudioUnitRenderActionFlags flags = 0;
    AudioTimeStamp timestamp;
    timestamp.mSampleTime = static_cast<double>(rendered);
    const unsigned int csr_before = zelkor_fuzz::float_mode();
    OSStatus status = 0;
    std::size_t allocations = 0;
    {
      const AllocationWatch watch;
      status = AudioUnitProcess(unit, &flags, &timestamp, frames, &input, &output);
      allocations = watch.count();
    }
    const unsigned int csr_after = zelkor_fuzz::float_mode();
    expect_status(status, expected, "AudioUnitProcess");
    if (allocations != 0) fail("the render call allocated or freed memory");
    if (csr_before != csr_after) fail("the render call left the floating-point mode changed");
    if (status != noErr) return;
    rendered += frames;

    for (std::uint32_t c = 0; c < buffer_count; ++c) {
      const AudioBuffer& b = output.mBuffers[c];
      if (b.mDataByteSize != frames * sizeof(float)) fail("an output buffer's size is not frames * 4");
      for (std::uint32_t i = 0; i < frames; ++i) {
        const float y = b.mData[i];
        // Bypassed, the input passes as it is, beyond full scale too; processed, the
        // output is held to full scale.
        if (!std::isfinite(y) || (!model.bypassed && (y < -1.0f || y > 1.0f))) {
          char message[160];
          std::snprintf(message, sizeof(message), "output sample %u of channel %u is %g", i, c,
                        static_cast<double>(y));
          fail(message);
        }
        if (model.bypassed) {
          const float x = original[c][i];
          const float passed = std::isfinite(x) ? x : 0.0f;
          if (std::memcmp(&y, &passed, sizeof(y)) != 0) {
            char message[160];
            std::snprintf(message, sizeof(message),
                          "bypassed: output sample %u of channel %u is %g for the input %g", i,
                          c, static_cast<double>(y), static_cast<double>(x));
            fail(message);
          }
        }
      }
    }
    for (std::uint32_t c = 0; c < buffer_count; ++c) {
      const float* data = output.mBuffers[c].mData;
      if (!beyond[c].empty() &&
          std::memcmp(data + frames, beyond[c].data(), beyond[c].size() * sizeof(float)) != 0) {
        fail("the render call wrote past `frames` samples");
      }
    }
  }

  FuzzedDataProvider& in;
  AudioUnit unit = nullptr;
  Zelkor* zelkor = nullptr;
  Model model;
  std::uint64_t rendered = 0;
  std::uint64_t rendered_frames = 0;
  int rebuilds = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  {
    HostSession session(in);
    session.run();
  }
  // A closed unit leaves nothing behind on the run loop: its listener's deliveries that were
  // still queued went with it.
  if (!RunLoop::current()->idle()) fail("the closed unit left work queued on the run loop");
  return 0;
}
