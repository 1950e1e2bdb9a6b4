// Parameter-change events between a unit, its editor and its host. A listener is made on a
// run loop and registers for parameters; a notification for a parameter reaches every
// listener registered for it except the sender, on each listener's own run loop, with the
// parameter's value as it is when the event is delivered. Events for one parameter that
// arrive faster than the listener's notification interval are coalesced into one delivery,
// and one listener hears one parameter at most once per granularity.
#pragma once

#include <cstdint>

#include "platform/audio_unit/AUTypes.h"
#include "platform/audio_unit/RunLoop.h"

enum AudioUnitEventType : std::uint32_t {
  kAudioUnitEvent_ParameterValueChange = 0,
  kAudioUnitEvent_BeginParameterChangeGesture = 1,
  kAudioUnitEvent_EndParameterChangeGesture = 2,
  kAudioUnitEvent_PropertyChange = 3,
};

struct AudioUnitProperty {
  AudioUnit mAudioUnit = nullptr;
  AudioUnitPropertyID mPropertyID = 0;
  AudioUnitScope mScope = kAudioUnitScope_Global;
  AudioUnitElement mElement = 0;
};

struct AudioUnitEvent {
  AudioUnitEventType mEventType = kAudioUnitEvent_ParameterValueChange;
  union Argument {
    AudioUnitParameter mParameter;
    AudioUnitProperty mProperty;
    Argument() : mParameter() {}
  } mArgument;
};

/// A listener's callback: the user data given at creation, the object given when the event
/// type was added, the event, a host time (0 here) and the parameter's current value.
using AUEventListenerProc = void (*)(void* user_data, void* object, const AudioUnitEvent* event,
                                     std::uint64_t host_time, AudioUnitParameterValue value);

struct AUListenerBase;
using AUEventListenerRef = AUListenerBase*;
using AUParameterListenerRef = AUListenerBase*;

/// Makes a listener whose callbacks run on `run_loop`. `interval` (seconds) is how long the
/// listener collects events before delivering them; `granularity` (seconds) is the shortest
/// time between two deliveries of one parameter to it. paramErr for a null proc, run loop
/// or result location.
OSStatus AUEventListenerCreate(AUEventListenerProc proc, void* user_data, CFRunLoopRef run_loop,
                               CFStringRef run_loop_mode, float interval, float granularity,
                               AUEventListenerRef* out_listener);
/// Registers the listener for one event (parameter value changes of one parameter, say);
/// `object` is handed back to the callback with every such event.
OSStatus AUEventListenerAddEventType(AUEventListenerRef listener, void* object,
                                     const AudioUnitEvent* event);
OSStatus AUEventListenerRemoveEventType(AUEventListenerRef listener, void* object,
                                        const AudioUnitEvent* event);
/// Announces an event to every listener registered for it except `sending_listener`.
OSStatus AUEventListenerNotify(AUEventListenerRef sending_listener, void* sending_object,
                               const AudioUnitEvent* event);
/// Stores `value` in the unit (AudioUnitSetParameter) and announces the change to every
/// listener of the parameter except `sending_listener`.
OSStatus AUParameterSet(AUEventListenerRef sending_listener, void* sending_object,
                        const AudioUnitParameter* parameter, AudioUnitParameterValue value,
                        std::uint32_t buffer_offset);
/// Removes the listener; events not yet delivered to it are dropped. Safe to call from its
/// own callback.
OSStatus AUListenerDispose(AUEventListenerRef listener);
