// The kit's unit classes: ComponentBase (an instance opened through a component entry),
// AUBase (elements and stream formats, the global parameter store, properties, state, the
// initialise / reset / render plumbing) and AUEffectBase (an effect with matching input and
// output, channel-configuration check, bypass). A unit derives from AUEffectBase, overrides
// the operations it needs, and is published through AUComponentEntry<Unit>.
//
// Threads: everything except Render (and the parameter get that the render thread may use)
// runs on the host's control thread. Render is real-time safe: no allocation, lock or throw.
#pragma once

#include <atomic>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/audio_unit/AUComponent.h"

/// A result code thrown by the kit's lookups (a missing element: kAudioUnitErr_InvalidElement)
/// and returned to the host by the dispatch.
struct AUException {
  OSStatus status;
};

/// Who a unit is: the component description a host and a saved state identify it by.
struct AUComponentDescription {
  std::uint32_t type = 0;
  std::uint32_t subtype = 0;
  std::uint32_t manufacturer = 0;
  const char* name = "";
};

/// Four-character code, as component descriptions use them.
constexpr std::uint32_t four_char_code(const char (&c)[5]) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(c[0])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(c[1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(c[2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(c[3]));
}

class ComponentBase {
 public:
  explicit ComponentBase(AudioComponentInstance instance) noexcept : mComponentInstance(instance) {}
  virtual ~ComponentBase() = default;
  ComponentBase(const ComponentBase&) = delete;
  ComponentBase& operator=(const ComponentBase&) = delete;

  /// Runs once after construction, before any other call.
  virtual void PostConstructor() {}
  /// Runs once before destruction.
  virtual void PreDestructor() {}
  /// The unit's version number.
  virtual OSStatus Version() { return 0; }
  /// Every selector but open and close.
  virtual OSStatus ComponentEntryDispatch(ComponentParameters& params) = 0;

  AudioComponentInstance GetComponentInstance() const noexcept { return mComponentInstance; }

 private:
  AudioComponentInstance mComponentInstance;
};

/// One element of a scope: its stream format and, in the global scope, the parameter store.
/// Parameter values are atomics so that the render thread may read while a host writes.
class AUElement {
 public:
  const AudioStreamBasicDescription& GetStreamFormat() const noexcept { return format; }
  void SetStreamFormat(const AudioStreamBasicDescription& f) noexcept { format = f; }

  /// Declares `count` parameters with ids 0 .. count - 1, all 0.0.
  void UseIndexedParameters(std::uint32_t count);
  std::uint32_t GetNumberOfParameters() const noexcept { return parameter_count; }
  bool HasParameter(AudioUnitParameterID id) const noexcept { return id < parameter_count; }
  /// Throws AUException{kAudioUnitErr_InvalidParameter} for an unknown id.
  AudioUnitParameterValue GetParameter(AudioUnitParameterID id) const;
  void SetParameter(AudioUnitParameterID id, AudioUnitParameterValue value);

 private:
  AudioStreamBasicDescription format;
  std::unique_ptr<std::atomic<float>[]> parameters;
  std::uint32_t parameter_count = 0;
};

class AUBase : public ComponentBase {
 public:
  /// The default maximum number of frames per render call.
  static constexpr std::uint32_t kDefaultMaxFramesPerSlice = 1156;
  /// The largest maximum frames per render call the kit accepts (about 22 s at 48 kHz). A
  /// buffer of that many samples has a byte size far inside AudioBuffer::mDataByteSize, and
  /// the unit's own buffers for it (made at Initialize) stay at a few tens of megabytes.
  static constexpr std::uint32_t kLargestMaxFramesPerSlice = 1u << 20;

  AUBase(AudioComponentInstance instance, std::uint32_t input_count, std::uint32_t output_count);
  ~AUBase() override;

  // ---- operations a unit may override ------------------------------------------------------
  /// Creates what rendering needs. Called by the host's AudioUnitInitialize when the unit is
  /// not initialised yet; an error leaves it uninitialised.
  virtual OSStatus Initialize() { return noErr; }
  /// Undoes the initialised state (the host's AudioUnitUninitialize).
  virtual void Cleanup() {}
  /// Clears the signal state (the host's AudioUnitReset).
  virtual OSStatus Reset(AudioUnitScope scope, AudioUnitElement element);
  virtual OSStatus GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope,
                                   AudioUnitElement element, std::uint32_t& size, bool& writable);
  /// `data` has room for the size GetPropertyInfo gave.
  virtual OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                               AudioUnitElement element, void* data);
  virtual OSStatus SetProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                               AudioUnitElement element, const void* data, std::uint32_t size);
  virtual OSStatus GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id,
                                    AudioUnitParameterInfo& info);
  /// `strings` null: only asks whether value strings exist.
  virtual OSStatus GetParameterValueStrings(AudioUnitScope scope, AudioUnitParameterID id,
                                            std::vector<std::string>* strings);
  virtual double GetLatency() { return 0.0; }
  virtual double GetTailTime() { return 0.0; }
  virtual bool SupportsTail() { return false; }
  /// The supported {input, output} channel configurations; 0 means "any matching pair".
  virtual std::uint32_t SupportedNumChannels(const AUChannelInfo** configurations);
  /// The unit's description, stored in and checked against saved states.
  virtual AUComponentDescription GetComponentDescription() const { return {}; }
  /// Writes the class-information state: identity and every global parameter value.
  virtual OSStatus SaveState(AUClassInfo& state);
  /// Restores a state saved by SaveState. The whole state is checked first (identity, known
  /// parameter ids, finite values); a state that fails leaves every stored value as it was.
  /// Values go into the store without parameter-change events.
  virtual OSStatus RestoreState(const AUClassInfo& state);
  /// The render call proper; AUEffectBase implements it.
  virtual OSStatus Render(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& timestamp,
                          std::uint32_t frames, const AudioBufferList& input,
                          AudioBufferList& output) noexcept = 0;

  // ---- kit services ------------------------------------------------------------------------
  AUElement* Globals() noexcept { return &global; }
  /// Throws AUException{kAudioUnitErr_InvalidElement} when the element does not exist.
  AUElement* GetElement(AudioUnitScope scope, AudioUnitElement element);
  AUElement* GetOutput(AudioUnitElement element) { return GetElement(kAudioUnitScope_Output, element); }
  AUElement* GetInput(AudioUnitElement element) { return GetElement(kAudioUnitScope_Input, element); }
  AudioUnitParameterValue GetParameter(AudioUnitParameterID id) { return global.GetParameter(id); }
  /// Stores a value without any event.
  void SetParameter(AudioUnitParameterID id, AudioUnitParameterValue value) {
    global.SetParameter(id, value);
  }
  std::uint32_t GetMaxFramesPerSlice() const noexcept { return max_frames_per_slice; }
  bool IsInitialized() const noexcept { return initialized; }
  bool IsBypassed() const noexcept { return bypassed.load(std::memory_order_relaxed); }

  OSStatus ComponentEntryDispatch(ComponentParameters& params) override;

 private:
  OSStatus dispatch_render(ComponentParameters& params) noexcept;

  AUElement global;
  std::vector<AUElement> inputs;
  std::vector<AUElement> outputs;
  std::uint32_t max_frames_per_slice = kDefaultMaxFramesPerSlice;
  bool initialized = false;
  std::atomic<bool> bypassed{false};
};

/// An effect: as many outputs as inputs, processed buffer list to buffer list.
class AUEffectBase : public AUBase {
 public:
  /// `in_place`: the unit accepts output buffers that are its input buffers.
  AUEffectBase(AudioComponentInstance instance, bool in_place);

  /// Checks the input and output channel counts of element 0 against SupportedNumChannels:
  /// kAudioUnitErr_FormatNotSupported when no configuration matches.
  OSStatus Initialize() override;
  /// The effect's processing of `frames` frames; the kit has checked the buffers.
  virtual OSStatus ProcessBufferLists(AudioUnitRenderActionFlags& flags,
                                      const AudioBufferList& input, AudioBufferList& output,
                                      std::uint32_t frames) noexcept = 0;
  OSStatus Render(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& timestamp,
                  std::uint32_t frames, const AudioBufferList& input,
                  AudioBufferList& output) noexcept override;

  bool ProcessesInPlace() const noexcept { return processes_in_place; }

 private:
  bool processes_in_place;
};

/// The component entry for unit class `Unit` (constructed from its instance handle).
template <class Unit>
OSStatus AUComponentEntry(ComponentParameters* params, AudioComponentInstance instance) {
  if (params == nullptr || instance == nullptr) return paramErr;
  try {
    switch (params->what) {
      case AUSelector::Open: {
        if (instance->storage != nullptr) return noErr;
        auto unit = std::make_unique<Unit>(instance);
        unit->PostConstructor();
        instance->storage = unit.release();
        return noErr;
      }
      case AUSelector::Close: {
        ComponentBase* unit = instance->storage;
        instance->storage = nullptr;
        if (unit != nullptr) {
          unit->PreDestructor();
          delete unit;
        }
        return noErr;
      }
      default:
        if (instance->storage == nullptr) return paramErr;
        return instance->storage->ComponentEntryDispatch(*params);
    }
  } catch (const AUException& e) {
    return e.status;
  } catch (const std::bad_alloc&) {
    return kAudioUnitErr_FailedInitialization;
  } catch (...) {
    return kAudioUnitErr_FailedInitialization;
  }
}
