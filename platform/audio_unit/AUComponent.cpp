/*
 * Turns each host call into a stack-allocated ComponentParameters block, fills in the fields its
 * selector needs and leaves the rest at their defaults. The block goes synchronously through the
 * entry pointer kept in the instance record, and the entry's result comes back as the host's
 * result, except that a version number is split from error codes first. No state is kept here
 * beyond that record, which is created on open and deleted on dispose, so a handle must not be
 * used after disposal.
 */
#include "platform/audio_unit/AUComponent.h"

namespace {

// Gives paramErr for a null instance or a record without an entry, which is why the wrappers below
// don't test their unit argument themselves.
OSStatus call(AudioComponentInstance instance, ComponentParameters& p) {
  if (instance == nullptr || instance->entry == nullptr) return paramErr;
  return instance->entry(&p, instance);
}

}  // namespace

OSStatus AudioComponentInstanceNew(ComponentEntryPoint entry, AudioComponentInstance* out) {
  if (entry == nullptr || out == nullptr) return paramErr;
  *out = nullptr;
  // The record has to exist before Open is sent, because the entry stores the unit object it
  // builds in the record's storage field.
  auto* record = new ComponentInstanceRecord{entry, nullptr};
  ComponentParameters p;
  p.what = AUSelector::Open;
  const OSStatus status = entry(&p, record);
  // AUComponentEntry fills storage only once PostConstructor has returned, so after a failed Open
  // there is just the record to free.
  if (status != noErr) {
    delete record;
    return status;
  }
  *out = record;
  return noErr;
}

OSStatus AudioComponentInstanceDispose(AudioComponentInstance instance) {
  if (instance == nullptr) return paramErr;
  ComponentParameters p;
  p.what = AUSelector::Close;
  // Close goes first, since the entry reaches the unit through the record. The record is then
  // deleted whatever the status, so the handle is dead even when an error is returned.
  const OSStatus status = call(instance, p);
  delete instance;
  return status;
}

OSStatus AudioComponentGetVersion(AudioComponentInstance instance, std::uint32_t* version) {
  if (version == nullptr) return paramErr;
  ComponentParameters p;
  p.what = AUSelector::Version;
  const OSStatus result = call(instance, p);
  // Version and error share one signed result: 0x00010203 comes back as 66051 and is stored, while
  // paramErr (-50) is returned with *version untouched. A version with its top bit set would read
  // as an error.
  if (result < 0) return result;
  *version = static_cast<std::uint32_t>(result);
  return noErr;
}

OSStatus AudioUnitInitialize(AudioUnit unit) {
  ComponentParameters p;
  p.what = AUSelector::Initialize;
  return call(unit, p);
}

OSStatus AudioUnitUninitialize(AudioUnit unit) {
  ComponentParameters p;
  p.what = AUSelector::Uninitialize;
  return call(unit, p);
}

OSStatus AudioUnitReset(AudioUnit unit, AudioUnitScope scope, AudioUnitElement element) {
  ComponentParameters p;
  p.what = AUSelector::Reset;
  p.scope = scope;
  p.element = element;
  return call(unit, p);
}

OSStatus AudioUnitGetPropertyInfo(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                                  AudioUnitElement element, std::uint32_t* size, bool* writable) {
  ComponentParameters p;
  p.what = AUSelector::GetPropertyInfo;
  p.property = id;
  p.scope = scope;
  p.element = element;
  p.data_size = size;
  p.writable = writable;
  return call(unit, p);
}

OSStatus AudioUnitGetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                              AudioUnitElement element, void* data, std::uint32_t* size) {
  if (data == nullptr || size == nullptr) return paramErr;
  ComponentParameters p;
  p.what = AUSelector::GetProperty;
  p.property = id;
  p.scope = scope;
  p.element = element;
  p.data_out = data;
  p.data_size = size;
  return call(unit, p);
}

OSStatus AudioUnitSetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                              AudioUnitElement element, const void* data, std::uint32_t size) {
  ComponentParameters p;
  p.what = AUSelector::SetProperty;
  p.property = id;
  p.scope = scope;
  p.element = element;
  p.data_in = data;
  p.size_in = size;
  return call(unit, p);
}

OSStatus AudioUnitGetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue* value) {
  if (value == nullptr) return paramErr;
  ComponentParameters p;
  p.what = AUSelector::GetParameter;
  p.parameter = id;
  p.scope = scope;
  p.element = element;
  p.value_out = value;
  return call(unit, p);
}

OSStatus AudioUnitSetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue value,
                               std::uint32_t buffer_offset) {
  ComponentParameters p;
  p.what = AUSelector::SetParameter;
  p.parameter = id;
  p.scope = scope;
  p.element = element;
  p.value = value;
  // The offset travels in the frames field, which Render uses for its frame count.
  p.frames = buffer_offset;
  return call(unit, p);
}

OSStatus AudioUnitProcess(AudioUnit unit, AudioUnitRenderActionFlags* flags,
                          const AudioTimeStamp* timestamp, std::uint32_t frames,
                          const AudioBufferList* input, AudioBufferList* output) {
  // A null timestamp is not refused here; it reaches the entry as null.
  if (flags == nullptr || input == nullptr || output == nullptr) return paramErr;
  ComponentParameters p;
  p.what = AUSelector::Render;
  p.action_flags = flags;
  p.timestamp = timestamp;
  p.frames = frames;
  p.input = input;
  p.output = output;
  return call(unit, p);
}
