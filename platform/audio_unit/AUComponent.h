// Component dispatch: how a host talks to a unit. A unit library exports one entry function
// (for this project, `ZelkorEntry`); the host opens an instance through it and every later
// call (initialise, properties, parameters, render, close) is a selector sent to that entry.
// The functions below build those calls; hosts use nothing else.
#pragma once

#include "platform/audio_unit/AUTypes.h"

enum class AUSelector : std::int16_t {
  Open,
  Close,
  Version,
  Initialize,
  Uninitialize,
  Reset,
  GetPropertyInfo,
  GetProperty,
  SetProperty,
  GetParameter,
  SetParameter,
  Render,
};

/// The arguments of one call; each selector reads the fields it needs.
struct ComponentParameters {
  AUSelector what = AUSelector::Version;
  AudioUnitPropertyID property = 0;
  AudioUnitScope scope = kAudioUnitScope_Global;
  AudioUnitElement element = 0;
  AudioUnitParameterID parameter = 0;
  AudioUnitParameterValue value = 0.0f;
  AudioUnitParameterValue* value_out = nullptr;
  void* data_out = nullptr;           // GetProperty destination
  const void* data_in = nullptr;      // SetProperty source
  std::uint32_t* data_size = nullptr; // GetPropertyInfo / GetProperty: size in and out
  std::uint32_t size_in = 0;          // SetProperty
  bool* writable = nullptr;           // GetPropertyInfo
  AudioUnitRenderActionFlags* action_flags = nullptr;
  const AudioTimeStamp* timestamp = nullptr;
  std::uint32_t frames = 0;
  const AudioBufferList* input = nullptr;
  AudioBufferList* output = nullptr;
};

class ComponentBase;
using ComponentEntryPoint = OSStatus (*)(ComponentParameters* params, AudioComponentInstance instance);

/// What the host holds for an open instance.
struct ComponentInstanceRecord {
  ComponentEntryPoint entry = nullptr;
  ComponentBase* storage = nullptr;  // the unit object, owned by the entry
};

/// Opens an instance through `entry`. On success `*out` is the instance; on failure it is
/// null and nothing is left behind.
OSStatus AudioComponentInstanceNew(ComponentEntryPoint entry, AudioComponentInstance* out);
/// Closes an instance and frees everything it holds.
OSStatus AudioComponentInstanceDispose(AudioComponentInstance instance);
/// The unit's version number (0xMMMMmmbb).
OSStatus AudioComponentGetVersion(AudioComponentInstance instance, std::uint32_t* version);

OSStatus AudioUnitInitialize(AudioUnit unit);
OSStatus AudioUnitUninitialize(AudioUnit unit);
OSStatus AudioUnitReset(AudioUnit unit, AudioUnitScope scope, AudioUnitElement element);
OSStatus AudioUnitGetPropertyInfo(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                                  AudioUnitElement element, std::uint32_t* size, bool* writable);
OSStatus AudioUnitGetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                              AudioUnitElement element, void* data, std::uint32_t* size);
OSStatus AudioUnitSetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                              AudioUnitElement element, const void* data, std::uint32_t size);
/// Reads a parameter from the unit's store.
OSStatus AudioUnitGetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue* value);
/// Writes a parameter into the unit's store. Issues no parameter-change event: use
/// AUParameterSet for a change that listeners (the unit's own included) should hear.
OSStatus AudioUnitSetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue value,
                               std::uint32_t buffer_offset);
/// Renders `frames` frames from `input` into `output` (they may share buffers). Refused with
/// kAudioUnitErr_Uninitialized before AudioUnitInitialize, with
/// kAudioUnitErr_TooManyFramesToProcess above the maximum frames per slice, and with
/// kAudioUnitErr_FormatNotSupported for buffers that are not one non-interleaved float
/// buffer per channel of at least `frames` samples.
OSStatus AudioUnitProcess(AudioUnit unit, AudioUnitRenderActionFlags* flags,
                          const AudioTimeStamp* timestamp, std::uint32_t frames,
                          const AudioBufferList* input, AudioBufferList* output);
