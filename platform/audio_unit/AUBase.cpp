/*
 * Carries out the common work of an audio unit: one dispatcher takes a parameter block, picks the
 * operation by its selector and calls methods that a concrete unit can override. A property read
 * takes two steps, GetPropertyInfo to settle whether the property exists in that scope and how
 * large it is, then GetProperty to write it, so the two switches have to agree. Stream formats and
 * parameters live in the elements, while the initialized flag gates rendering and holds the slice
 * limit fixed. The effect base adds a one-input, one-output render path that checks the buffers
 * and then either copies the input or hands over to ProcessBufferLists.
 */
#include "platform/audio_unit/AUBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The sample rates the kit accepts for a stream format. Below 8 kHz the effects' fixed
// 2.5 kHz filters would sit above half the sample rate; above 384 kHz nothing is tested.
constexpr double kMinSampleRate = 8000.0;
constexpr double kMaxSampleRate = 384000.0;

// A NaN rate fails here too, since comparisons with NaN are false. The channel limit matters to
// the bypass path in Render, whose per-frame array holds kMaxBuffers samples, and the
// non-interleaved rule matches its one buffer per channel.
bool valid_format(const AudioStreamBasicDescription& f) {
  return f.mSampleRate >= kMinSampleRate && f.mSampleRate <= kMaxSampleRate &&
         f.mChannelsPerFrame >= 1 && f.mChannelsPerFrame <= AudioBufferList::kMaxBuffers &&
         f.mNonInterleaved;
}

// Copies bytes, so the destination need not be aligned for T. There is no size check: the caller
// must already know that sizeof(T) bytes fit.
template <class T>
void write_value(void* data, const T& value) {
  std::memcpy(data, &value, sizeof(T));
}

// Demands the exact size, not merely enough bytes, and leaves value untouched on failure.
template <class T>
bool read_value(const void* data, std::uint32_t size, T& value) {
  if (data == nullptr || size != sizeof(T)) return false;
  std::memcpy(&value, data, sizeof(T));
  return true;
}

}  // namespace

// ---- AUElement --------------------------------------------------------------------------------

void AUElement::UseIndexedParameters(std::uint32_t count) {
  // Replaces the whole array, so earlier values are lost and the valid ids become 0 to count - 1.
  // Swapping the pointer is not atomic, unlike access to the values, so this must not run while
  // another thread reads or sets parameters.
  parameters = std::make_unique<std::atomic<float>[]>(count);
  for (std::uint32_t i = 0; i < count; ++i) parameters[i].store(0.0f, std::memory_order_relaxed);
  parameter_count = count;
}

// An unknown id throws instead of returning a status. ComponentEntryDispatch has no handler, so
// the exception reaches its caller.
AudioUnitParameterValue AUElement::GetParameter(AudioUnitParameterID id) const {
  if (!HasParameter(id)) throw AUException{kAudioUnitErr_InvalidParameter};
  return parameters[id].load(std::memory_order_relaxed);
}

void AUElement::SetParameter(AudioUnitParameterID id, AudioUnitParameterValue value) {
  if (!HasParameter(id)) throw AUException{kAudioUnitErr_InvalidParameter};
  // Relaxed order suffices for values that stand alone. A reader that needs several parameters may
  // see some new and some old.
  parameters[id].store(value, std::memory_order_relaxed);
}

// ---- AUBase -----------------------------------------------------------------------------------

AUBase::AUBase(AudioComponentInstance instance, std::uint32_t input_count,
               std::uint32_t output_count)
    : ComponentBase(instance), inputs(input_count), outputs(output_count) {}

AUBase::~AUBase() = default;

OSStatus AUBase::Reset(AudioUnitScope, AudioUnitElement) { return noErr; }

// Does not return null: a bad index leaves the switch and throws InvalidElement, an unknown scope
// throws InvalidScope. Callers rely on this and use the result unchecked. The unit keeps ownership
// of the element.
AUElement* AUBase::GetElement(AudioUnitScope scope, AudioUnitElement element) {
  switch (scope) {
    case kAudioUnitScope_Global:
      if (element == 0) return &global;
      break;
    case kAudioUnitScope_Input:
      if (element < inputs.size()) return &inputs[element];
      break;
    case kAudioUnitScope_Output:
      if (element < outputs.size()) return &outputs[element];
      break;
    default:
      throw AUException{kAudioUnitErr_InvalidScope};
  }
  throw AUException{kAudioUnitErr_InvalidElement};
}

// Zero means that no list of channel layouts exists. GetPropertyInfo then reports the property as
// invalid, and AUEffectBase::Initialize accepts equal input and output counts.
std::uint32_t AUBase::SupportedNumChannels(const AUChannelInfo** configurations) {
  if (configurations != nullptr) *configurations = nullptr;
  return 0;
}

OSStatus AUBase::GetParameterInfo(AudioUnitScope, AudioUnitParameterID, AudioUnitParameterInfo&) {
  return kAudioUnitErr_InvalidParameter;
}

// GetPropertyInfo passes a null vector just to learn whether strings exist, so an override must
// accept null and return the same status as it would with a real one.
OSStatus AUBase::GetParameterValueStrings(AudioUnitScope, AudioUnitParameterID,
                                          std::vector<std::string>*) {
  return kAudioUnitErr_InvalidProperty;
}

// Besides answering queries, this is the gate for GetProperty and the fallback of SetProperty. On
// an error status size may be left unset, so callers use it after noErr alone.
OSStatus AUBase::GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope,
                                 AudioUnitElement element, std::uint32_t& size, bool& writable) {
  writable = false;
  switch (id) {
    case kAudioUnitProperty_ClassInfo:
      if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
      size = sizeof(AUClassInfo);
      writable = true;
      return noErr;
    case kAudioUnitProperty_SampleRate:
      if (scope == kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
      // Called for its check alone: a missing element throws here, before any size is reported.
      GetElement(scope, element);
      size = sizeof(double);
      writable = true;
      return noErr;
    case kAudioUnitProperty_StreamFormat:
      if (scope == kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
      GetElement(scope, element);
      size = sizeof(AudioStreamBasicDescription);
      writable = true;
      return noErr;
    case kAudioUnitProperty_ParameterList:
      // Other scopes succeed with a size of zero, an empty list rather than an error. GetProperty
      // matches this by writing nothing for them.
      size = scope == kAudioUnitScope_Global
                 ? global.GetNumberOfParameters() * static_cast<std::uint32_t>(sizeof(AudioUnitParameterID))
                 : 0;
      return noErr;
    case kAudioUnitProperty_ParameterInfo: {
      AudioUnitParameterInfo probe;
      // For this property the element argument carries the parameter id. The probe is filled and
      // dropped, as the status is what counts.
      const OSStatus status = GetParameterInfo(scope, element, probe);
      if (status != noErr) return status;
      size = sizeof(AudioUnitParameterInfo);
      return noErr;
    }
    case kAudioUnitProperty_ParameterValueStrings: {
      const OSStatus status = GetParameterValueStrings(scope, element, nullptr);
      if (status != noErr) return status;
      // This is the size of the vector object itself, not of its strings: the caller hands over a
      // live vector to be filled.
      size = sizeof(std::vector<std::string>);
      return noErr;
    }
    case kAudioUnitProperty_ElementCount:
      size = sizeof(std::uint32_t);
      return noErr;
    case kAudioUnitProperty_Latency:
      if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
      size = sizeof(double);
      return noErr;
    case kAudioUnitProperty_TailTime:
      if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
      if (!SupportsTail()) return kAudioUnitErr_InvalidProperty;
      size = sizeof(double);
      return noErr;
    case kAudioUnitProperty_SupportedNumChannels: {
      if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
      const std::uint32_t count = SupportedNumChannels(nullptr);
      if (count == 0) return kAudioUnitErr_InvalidProperty;
      size = count * static_cast<std::uint32_t>(sizeof(AUChannelInfo));
      return noErr;
    }
    case kAudioUnitProperty_MaximumFramesPerSlice:
      if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
      size = sizeof(std::uint32_t);
      writable = true;
      return noErr;
    case kAudioUnitProperty_BypassEffect:
      if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
      size = sizeof(std::uint32_t);
      writable = true;
      return noErr;
    default:
      return kAudioUnitErr_InvalidProperty;
  }
}

// Expects data to be non-null and at least as large as GetPropertyInfo reported.
// ComponentEntryDispatch ensures both before calling, so nothing is checked again here.
OSStatus AUBase::GetProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                             AudioUnitElement element, void* data) {
  switch (id) {
    case kAudioUnitProperty_ClassInfo:
      // The state is assigned member by member, so data must point to a constructed AUClassInfo,
      // not raw bytes.
      return SaveState(*static_cast<AUClassInfo*>(data));
    case kAudioUnitProperty_SampleRate:
      write_value(data, GetElement(scope, element)->GetStreamFormat().mSampleRate);
      return noErr;
    case kAudioUnitProperty_StreamFormat:
      write_value(data, GetElement(scope, element)->GetStreamFormat());
      return noErr;
    case kAudioUnitProperty_ParameterList: {
      if (scope != kAudioUnitScope_Global) return noErr;
      auto* ids = static_cast<AudioUnitParameterID*>(data);
      for (std::uint32_t i = 0; i < global.GetNumberOfParameters(); ++i) ids[i] = i;
      return noErr;
    }
    case kAudioUnitProperty_ParameterInfo: {
      AudioUnitParameterInfo info;
      const OSStatus status = GetParameterInfo(scope, element, info);
      if (status == noErr) write_value(data, info);
      return status;
    }
    case kAudioUnitProperty_ParameterValueStrings:
      return GetParameterValueStrings(scope, element, static_cast<std::vector<std::string>*>(data));
    case kAudioUnitProperty_ElementCount: {
      // The global scope has a single element, so 1 stands unless the scope is input or output.
      std::uint32_t count = 1;
      if (scope == kAudioUnitScope_Input) count = static_cast<std::uint32_t>(inputs.size());
      if (scope == kAudioUnitScope_Output) count = static_cast<std::uint32_t>(outputs.size());
      write_value(data, count);
      return noErr;
    }
    case kAudioUnitProperty_Latency:
      write_value(data, GetLatency());
      return noErr;
    case kAudioUnitProperty_TailTime:
      write_value(data, GetTailTime());
      return noErr;
    case kAudioUnitProperty_SupportedNumChannels: {
      const AUChannelInfo* configurations = nullptr;
      // A count of zero was already refused by GetPropertyInfo. The count must be the same in both
      // calls, because the caller's buffer was checked against the first.
      const std::uint32_t count = SupportedNumChannels(&configurations);
      std::memcpy(data, configurations, count * sizeof(AUChannelInfo));
      return noErr;
    }
    case kAudioUnitProperty_MaximumFramesPerSlice:
      write_value(data, max_frames_per_slice);
      return noErr;
    case kAudioUnitProperty_BypassEffect:
      write_value(data, static_cast<std::uint32_t>(IsBypassed() ? 1 : 0));
      return noErr;
    default:
      return kAudioUnitErr_InvalidProperty;
  }
}

// The dispatcher passes data and size on unchecked, so each case has to validate them before use.
OSStatus AUBase::SetProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                             AudioUnitElement element, const void* data, std::uint32_t size) {
  switch (id) {
    case kAudioUnitProperty_ClassInfo:
      if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
      if (data == nullptr || size != sizeof(AUClassInfo)) return kAudioUnitErr_InvalidPropertyValue;
      return RestoreState(*static_cast<const AUClassInfo*>(data));
    case kAudioUnitProperty_SampleRate: {
      if (scope == kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
      AUElement* e = GetElement(scope, element);
      double rate = 0.0;
      if (!read_value(data, size, rate)) return kAudioUnitErr_InvalidPropertyValue;
      // The rate is changed in a copy and the whole format is checked before it is stored, so a
      // refused rate leaves the element as it was.
      AudioStreamBasicDescription f = e->GetStreamFormat();
      f.mSampleRate = rate;
      if (!valid_format(f)) return kAudioUnitErr_FormatNotSupported;
      e->SetStreamFormat(f);
      return noErr;
    }
    case kAudioUnitProperty_StreamFormat: {
      if (scope == kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
      AUElement* e = GetElement(scope, element);
      AudioStreamBasicDescription f;
      if (!read_value(data, size, f)) return kAudioUnitErr_InvalidPropertyValue;
      if (!valid_format(f)) return kAudioUnitErr_FormatNotSupported;
      e->SetStreamFormat(f);
      return noErr;
    }
    case kAudioUnitProperty_MaximumFramesPerSlice: {
      if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
      std::uint32_t frames = 0;
      if (!read_value(data, size, frames) || frames == 0 || frames > kLargestMaxFramesPerSlice) {
        return kAudioUnitErr_InvalidPropertyValue;
      }
      // The unit sizes its buffers at Initialize: a larger slice must wait for the next one.
      if (initialized && frames != max_frames_per_slice) return kAudioUnitErr_Initialized;
      // On an initialized unit this is reached when the value is unchanged: setting 512 again on a
      // unit already at 512 succeeds.
      max_frames_per_slice = frames;
      return noErr;
    }
    case kAudioUnitProperty_BypassEffect: {
      if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
      std::uint32_t on = 0;
      if (!read_value(data, size, on)) return kAudioUnitErr_InvalidPropertyValue;
      bypassed.store(on != 0, std::memory_order_relaxed);
      return noErr;
    }
    default: {
      std::uint32_t ignored_size = 0;
      bool writable = false;
      // Tells a read-only property from an unknown one: Latency in the global scope gives
      // PropertyNotWritable, while an unknown id keeps its InvalidProperty status.
      const OSStatus status = GetPropertyInfo(id, scope, element, ignored_size, writable);
      return status != noErr ? status : kAudioUnitErr_PropertyNotWritable;
    }
  }
}

OSStatus AUBase::SaveState(AUClassInfo& state) {
  const AUComponentDescription d = GetComponentDescription();
  state.version = Version();
  state.type = d.type;
  state.subtype = d.subtype;
  state.manufacturer = d.manufacturer;
  state.name = d.name;
  // Without this, saving twice into the same state would list each parameter twice.
  state.parameters.clear();
  for (std::uint32_t i = 0; i < global.GetNumberOfParameters(); ++i) {
    state.parameters.emplace_back(i, global.GetParameter(i));
  }
  return noErr;
}

OSStatus AUBase::RestoreState(const AUClassInfo& state) {
  const AUComponentDescription d = GetComponentDescription();
  if (state.type != d.type || state.subtype != d.subtype || state.manufacturer != d.manufacturer) {
    return kAudioUnitErr_InvalidPropertyValue;
  }
  // Everything is checked before anything is written, so a bad state changes no parameter. In a
  // unit with three parameters, a list holding ids 0 and 9 fails at 9 and leaves 0 alone.
  // Parameters the list omits keep their values, and a repeated id ends with its last value.
  for (const auto& [id, value] : state.parameters) {
    if (!global.HasParameter(id) || !std::isfinite(value)) return kAudioUnitErr_InvalidPropertyValue;
  }
  for (const auto& [id, value] : state.parameters) global.SetParameter(id, value);
  return noErr;
}

OSStatus AUBase::ComponentEntryDispatch(ComponentParameters& p) {
  switch (p.what) {
    case AUSelector::Version:
      // The version number travels back through the status return.
      return Version();
    case AUSelector::Initialize: {
      // A repeated call does nothing. After a failure the flag stays false, so the call can be
      // retried, but Uninitialize will not run Cleanup for that attempt.
      if (initialized) return noErr;
      const OSStatus status = Initialize();
      if (status == noErr) initialized = true;
      return status;
    }
    case AUSelector::Uninitialize:
      if (initialized) {
        Cleanup();
        initialized = false;
      }
      return noErr;
    case AUSelector::Reset:
      return Reset(p.scope, p.element);
    case AUSelector::GetPropertyInfo: {
      std::uint32_t size = 0;
      bool writable = false;
      const OSStatus status = GetPropertyInfo(p.property, p.scope, p.element, size, writable);
      if (status == noErr) {
        if (p.data_size != nullptr) *p.data_size = size;
        if (p.writable != nullptr) *p.writable = writable;
      }
      return status;
    }
    case AUSelector::GetProperty: {
      if (p.data_out == nullptr || p.data_size == nullptr) return paramErr;
      std::uint32_t size = 0;
      bool writable = false;
      OSStatus status = GetPropertyInfo(p.property, p.scope, p.element, size, writable);
      if (status != noErr) return status;
      // data_size is the buffer's capacity on entry and the bytes written on return: reading
      // Latency into 16 bytes succeeds and sets it to sizeof(double).
      if (*p.data_size < size) return kAudioUnitErr_InvalidPropertyValue;
      status = GetProperty(p.property, p.scope, p.element, p.data_out);
      if (status == noErr) *p.data_size = size;
      return status;
    }
    case AUSelector::SetProperty:
      return SetProperty(p.property, p.scope, p.element, p.data_in, p.size_in);
    case AUSelector::GetParameter:
      if (p.value_out == nullptr) return paramErr;
      *p.value_out = GetElement(p.scope, p.element)->GetParameter(p.parameter);
      return noErr;
    case AUSelector::SetParameter:
      GetElement(p.scope, p.element)->SetParameter(p.parameter, p.value);
      return noErr;
    case AUSelector::Render:
      return dispatch_render(p);
    default:
      return badComponentSelector;
  }
}

// Being noexcept, an exception escaping from here would end the process, so failures come back as
// statuses. The frame limit protects buffers that the unit sized at Initialize.
OSStatus AUBase::dispatch_render(ComponentParameters& p) noexcept {
  if (p.action_flags == nullptr || p.input == nullptr || p.output == nullptr) return paramErr;
  if (!initialized) return kAudioUnitErr_Uninitialized;
  if (p.frames > max_frames_per_slice) return kAudioUnitErr_TooManyFramesToProcess;
  // Stands in for a missing timestamp, because Render takes a reference.
  const AudioTimeStamp zero{};
  return Render(*p.action_flags, p.timestamp != nullptr ? *p.timestamp : zero, p.frames, *p.input,
                *p.output);
}

// ---- AUEffectBase -----------------------------------------------------------------------------

AUEffectBase::AUEffectBase(AudioComponentInstance instance, bool in_place)
    : AUBase(instance, 1, 1), processes_in_place(in_place) {}

OSStatus AUEffectBase::Initialize() {
  const auto in = static_cast<std::int32_t>(GetInput(0)->GetStreamFormat().mChannelsPerFrame);
  const auto out = static_cast<std::int32_t>(GetOutput(0)->GetStreamFormat().mChannelsPerFrame);
  const AUChannelInfo* configurations = nullptr;
  const std::uint32_t count = SupportedNumChannels(&configurations);
  // With no list, any equal pair passes. With one, the pair must match an entry exactly: given 1-1
  // and 2-2, one channel in and two out is refused.
  if (count == 0) return in == out ? noErr : kAudioUnitErr_FormatNotSupported;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (configurations[i].inChannels == in && configurations[i].outChannels == out) return noErr;
  }
  return kAudioUnitErr_FormatNotSupported;
}

OSStatus AUEffectBase::Render(AudioUnitRenderActionFlags& flags, const AudioTimeStamp&,
                              std::uint32_t frames, const AudioBufferList& input,
                              AudioBufferList& output) noexcept {
  const std::uint32_t channels = GetOutput(0)->GetStreamFormat().mChannelsPerFrame;
  // In 64 bits, so that no frame count can wrap the size a buffer is checked against.
  const std::uint64_t bytes = std::uint64_t{frames} * sizeof(float);
  // Must come before the loop, which indexes both lists up to channels.
  if (input.mNumberBuffers != channels || output.mNumberBuffers != channels) {
    return kAudioUnitErr_FormatNotSupported;
  }
  for (std::uint32_t c = 0; c < channels; ++c) {
    const AudioBuffer& in = input.mBuffers[c];
    const AudioBuffer& out = output.mBuffers[c];
    if (in.mNumberChannels != 1 || out.mNumberChannels != 1) return kAudioUnitErr_FormatNotSupported;
    // With zero frames no sample is touched, so null or empty buffers are accepted.
    if (frames > 0 && (in.mData == nullptr || out.mData == nullptr || in.mDataByteSize < bytes ||
                       out.mDataByteSize < bytes)) {
      return kAudioUnitErr_FormatNotSupported;
    }
    // This comes before the bypass branch, so switching bypass does not change which buffers are
    // accepted.
    if (!processes_in_place && in.mData == out.mData && frames > 0) {
      return kAudioUnitErr_FormatNotSupported;
    }
  }
  // Frames never exceed the maximum frames per slice, so the size fits the field.
  const auto byte_size = static_cast<std::uint32_t>(bytes);
  // Read once per slice, so a change of the flag takes effect at a slice boundary.
  if (IsBypassed()) {
    // The input passes bit for bit, samples beyond full scale included (float mixes carry
    // them); only non-finite samples, which no unit may put out, become silence. Frame by
    // frame, every channel read before any is written: the buffers may be shared, one
    // channel's output being another channel's input.
    for (std::uint32_t i = 0; i < frames; ++i) {
      // Say output 0 shares memory with input 1 and output 1 with input 0, holding 0.5 and -0.25.
      // Copying channel by channel would write 0.5 over the -0.25 before it was read, leaving 0.5
      // in both; reading the frame first keeps both values.
      float frame[AudioBufferList::kMaxBuffers] = {};
      for (std::uint32_t c = 0; c < channels; ++c) frame[c] = input.mBuffers[c].mData[i];
      for (std::uint32_t c = 0; c < channels; ++c) {
        const float x = frame[c];
        output.mBuffers[c].mData[i] = std::isfinite(x) ? x : 0.0f;
      }
    }
    for (std::uint32_t c = 0; c < channels; ++c) output.mBuffers[c].mDataByteSize = byte_size;
    return noErr;
  }
  // Set before processing, so the unit sees output sizes that match this slice even when the
  // buffers are larger. The sizes stay changed if processing then fails.
  for (std::uint32_t c = 0; c < channels; ++c) output.mBuffers[c].mDataByteSize = byte_size;
  return ProcessBufferLists(flags, input, output, frames);
}
