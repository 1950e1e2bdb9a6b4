// Types, constants and result codes of our Audio Unit kit layer: what a host and a unit
// exchange. The values follow the Audio Unit conventions that saved states, hosts and the
// unit rely on (scopes, property and parameter ids, units, flags, result codes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using OSStatus = std::int32_t;
using AudioUnitPropertyID = std::uint32_t;
using AudioUnitScope = std::uint32_t;
using AudioUnitElement = std::uint32_t;
using AudioUnitParameterID = std::uint32_t;
using AudioUnitParameterValue = float;
using AudioUnitRenderActionFlags = std::uint32_t;
using AudioUnitParameterUnit = std::uint32_t;
using AudioUnitParameterOptions = std::uint32_t;

// ---- result codes --------------------------------------------------------------------------
inline constexpr OSStatus noErr = 0;
inline constexpr OSStatus fnfErr = -43;    // file (bundle or resource) not found
inline constexpr OSStatus paramErr = -50;  // a null or malformed argument
inline constexpr OSStatus badComponentSelector = -2147450878;  // 0x80008002
inline constexpr OSStatus kAudioUnitErr_InvalidProperty = -10879;
inline constexpr OSStatus kAudioUnitErr_InvalidParameter = -10878;
inline constexpr OSStatus kAudioUnitErr_InvalidElement = -10877;
inline constexpr OSStatus kAudioUnitErr_FailedInitialization = -10875;
inline constexpr OSStatus kAudioUnitErr_TooManyFramesToProcess = -10874;
inline constexpr OSStatus kAudioUnitErr_InvalidFile = -10871;
inline constexpr OSStatus kAudioUnitErr_FormatNotSupported = -10868;
inline constexpr OSStatus kAudioUnitErr_Uninitialized = -10867;
inline constexpr OSStatus kAudioUnitErr_InvalidScope = -10866;
inline constexpr OSStatus kAudioUnitErr_PropertyNotWritable = -10865;
inline constexpr OSStatus kAudioUnitErr_InvalidPropertyValue = -10851;
inline constexpr OSStatus kAudioUnitErr_Initialized = -10849;

/// A short English description of a result code, for messages.
const char* au_result_description(OSStatus status) noexcept;

// ---- scopes ---------------------------------------------------------------------------------
inline constexpr AudioUnitScope kAudioUnitScope_Global = 0;
inline constexpr AudioUnitScope kAudioUnitScope_Input = 1;
inline constexpr AudioUnitScope kAudioUnitScope_Output = 2;

// ---- properties -----------------------------------------------------------------------------
inline constexpr AudioUnitPropertyID kAudioUnitProperty_ClassInfo = 0;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_SampleRate = 2;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_ParameterList = 3;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_ParameterInfo = 4;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_StreamFormat = 8;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_ElementCount = 11;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_Latency = 12;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_SupportedNumChannels = 13;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_MaximumFramesPerSlice = 14;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_ParameterValueStrings = 16;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_TailTime = 20;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_BypassEffect = 21;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_CocoaUI = 31;

// ---- parameter units and flags --------------------------------------------------------------
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Generic = 0;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Indexed = 1;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Hertz = 8;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Decibels = 13;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_LinearGain = 14;
inline constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Milliseconds = 24;

inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_HasCFNameString = 0x08000000u;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_IsReadable = 0x40000000u;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_IsWritable = 0x80000000u;

/// What a unit says about one parameter. `cfNameString` points at a constant string owned by
/// the unit (no ownership passes); `name` holds the same text as UTF-8, truncated to fit.
struct AudioUnitParameterInfo {
  char name[52] = {};
  const char* unitName = nullptr;
  AudioUnitParameterOptions clumpID = 0;
  const char* cfNameString = nullptr;
  AudioUnitParameterUnit unit = 0;
  AudioUnitParameterValue minValue = 0.0f;
  AudioUnitParameterValue maxValue = 0.0f;
  AudioUnitParameterValue defaultValue = 0.0f;
  AudioUnitParameterOptions flags = 0;
};

// ---- render ---------------------------------------------------------------------------------
inline constexpr AudioUnitRenderActionFlags kAudioUnitRenderAction_OutputIsSilence = 0x10;

/// One buffer of 32-bit float samples; the kit accepts non-interleaved buffers only, so
/// mNumberChannels is 1 and mDataByteSize is frames * 4.
struct AudioBuffer {
  std::uint32_t mNumberChannels = 1;
  std::uint32_t mDataByteSize = 0;
  float* mData = nullptr;
};

/// Up to two buffers (left, right): the unit's largest configuration.
struct AudioBufferList {
  static constexpr std::uint32_t kMaxBuffers = 2;
  std::uint32_t mNumberBuffers = 0;
  AudioBuffer mBuffers[kMaxBuffers];
};

struct AudioTimeStamp {
  double mSampleTime = 0.0;
};

/// Stream format of an element: 32-bit float, non-interleaved, `mChannelsPerFrame` buffers.
struct AudioStreamBasicDescription {
  double mSampleRate = 44100.0;
  std::uint32_t mChannelsPerFrame = 2;
  bool mNonInterleaved = true;
};

/// One supported {input channels, output channels} configuration.
struct AUChannelInfo {
  std::int16_t inChannels;
  std::int16_t outChannels;
};

/// The editor description: where the editor bundle is (a path the caller frees with
/// CFRelease) and which factory class to open (a constant string).
struct AudioUnitCocoaViewInfo {
  char* mCocoaAUViewBundleLocation;
  const char* mCocoaAUViewClass[1];
};

/// The saved state of a unit: its identity and the values of its global parameters.
struct AUClassInfo {
  std::int32_t version = 0;
  std::uint32_t type = 0;
  std::uint32_t subtype = 0;
  std::uint32_t manufacturer = 0;
  std::string name;
  std::vector<std::pair<AudioUnitParameterID, AudioUnitParameterValue>> parameters;
};

/// Identity of a parameter that events refer to.
struct ComponentInstanceRecord;
using AudioComponentInstance = ComponentInstanceRecord*;
using AudioUnit = AudioComponentInstance;

struct AudioUnitParameter {
  AudioUnit mAudioUnit = nullptr;
  AudioUnitParameterID mParameterID = 0;
  AudioUnitScope mScope = kAudioUnitScope_Global;
  AudioUnitElement mElement = 0;
};
