/*
 * Turns a result code into a short fixed phrase for messages, by one switch that keeps no state.
 */
#include "platform/audio_unit/AUTypes.h"

// The result points at a string literal, so it stays valid for the whole run and must not be
// freed; nothing is allocated, so the call suits error paths.
const char* au_result_description(OSStatus status) noexcept {
  switch (status) {
    case noErr: return "no error";
    case fnfErr: return "bundle or resource not found";
    case paramErr: return "invalid argument";
    case badComponentSelector: return "call not supported by this component";
    case kAudioUnitErr_InvalidProperty: return "invalid property";
    case kAudioUnitErr_InvalidParameter: return "invalid parameter";
    case kAudioUnitErr_InvalidElement: return "invalid element";
    case kAudioUnitErr_FailedInitialization: return "initialisation failed";
    case kAudioUnitErr_TooManyFramesToProcess: return "too many frames for one render call";
    case kAudioUnitErr_InvalidFile: return "invalid state data";
    case kAudioUnitErr_FormatNotSupported: return "unsupported channel configuration or format";
    case kAudioUnitErr_Uninitialized: return "unit not initialised";
    case kAudioUnitErr_InvalidScope: return "invalid scope";
    case kAudioUnitErr_PropertyNotWritable: return "property not writable";
    case kAudioUnitErr_InvalidPropertyValue: return "invalid property value";
    case kAudioUnitErr_Initialized: return "not allowed while the unit is initialised";
    // A code with no case of its own, positive ones included, ends here, so callers get printable
    // text and need no null check.
    default: return "unknown error";
  }
}
