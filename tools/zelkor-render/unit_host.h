// The renderer's side of the host API: an instance of the unit opened through its component
// entry, and the questions a host asks it (parameters, channel configurations, tail time,
// state). Everything here runs on the renderer's one thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio_unit/AUComponent.h"

namespace zelkor_render {

/// One parameter as the unit describes it.
struct ParameterDescription {
  AudioUnitParameterID id = 0;
  std::string name;
  AudioUnitParameterUnit unit = kAudioUnitParameterUnit_Generic;
  float minimum = 0.0f;
  float maximum = 0.0f;
  float default_value = 0.0f;
  /// The names of the choices of an indexed parameter, index 0 first; empty otherwise.
  std::vector<std::string> value_strings;
};

/// "what: <result code> (<description>)", for messages about a refused call.
std::string describe_status(const std::string& what, OSStatus status);

/// Every global parameter of an open unit, in the order of its parameter list; a processing
/// error naming the question the unit refused.
std::vector<ParameterDescription> describe_parameters(AudioUnit unit);

/// An open instance of the unit (ZelkorEntry), closed when this object goes.
class UnitInstance {
 public:
  /// Opens the instance; a processing error when the unit refuses to open.
  UnitInstance();
  ~UnitInstance();
  UnitInstance(const UnitInstance&) = delete;
  UnitInstance& operator=(const UnitInstance&) = delete;

  AudioUnit get() const noexcept { return unit; }

  /// Every global parameter, in the order of the unit's parameter list.
  std::vector<ParameterDescription> describe_parameters() const;
  /// The {input, output} channel counts the unit accepts.
  std::vector<AUChannelInfo> channel_configurations() const;
  /// How long the unit keeps sounding after its input stops, in seconds.
  double tail_time_seconds() const;

  /// The unit's saved state (identity and every parameter value).
  AUClassInfo state() const;
  /// Replaces the stored parameter values with `values` (id, value), through the unit's state.
  void restore_values(const std::vector<std::pair<AudioUnitParameterID, float>>& values);

 private:
  AudioUnit unit = nullptr;
};

}  // namespace zelkor_render
