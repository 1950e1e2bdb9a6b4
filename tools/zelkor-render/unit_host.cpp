/*
 * Owns one open instance of the effect unit and wraps its property calls in typed results. Lists
 * are read in two steps, first the size in bytes and then the data into a vector of that size. A
 * failing status becomes a processing error that names the step, except where an invalid property
 * simply means that the unit has no such thing. Restoring values starts from a state read from the
 * same unit.
 */
#include "unit_host.h"

#include "render_error.h"
#include "unit/Zelkor.h"

namespace zelkor_render {

std::string describe_status(const std::string& what, OSStatus status) {
  return what + ": error " + std::to_string(status) + " (" + au_result_description(status) + ")";
}

namespace {

// Throws on any status but noErr, so the code after a call can rely on its output having been
// filled in.
void check(OSStatus status, const std::string& what) {
  if (status != noErr) throw processing_error(describe_status(what, status));
}

}  // namespace

UnitInstance::UnitInstance() {
  // When opening fails the constructor throws, and the destructor does not run for an object that
  // was never completed.
  check(AudioComponentInstanceNew(ZelkorEntry, &unit), "the effect unit could not be opened");
}

UnitInstance::~UnitInstance() {
  if (unit != nullptr) AudioComponentInstanceDispose(unit);
}

std::vector<ParameterDescription> UnitInstance::describe_parameters() const {
  // The namespace is spelled out because the member's own name hides the free function inside the
  // class.
  return zelkor_render::describe_parameters(unit);
}

std::vector<ParameterDescription> describe_parameters(AudioUnit unit) {
  std::uint32_t size = 0;
  check(AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global,
                                 0, &size, nullptr),
        "the unit's parameter list could not be read");
  // The size is in bytes and an id takes four, so a size of 12 makes room for 3 ids.
  std::vector<AudioUnitParameterID> ids(size / sizeof(AudioUnitParameterID));
  // An empty list needs no second call, and an empty vector may have no storage to pass.
  if (!ids.empty()) {
    check(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0,
                               ids.data(), &size),
          "the unit's parameter list could not be read");
  }

  std::vector<ParameterDescription> parameters;
  parameters.reserve(ids.size());
  for (const AudioUnitParameterID id : ids) {
    const std::string which = "parameter " + std::to_string(id);
    AudioUnitParameterInfo info;
    // Tells the unit how much room there is, and is set anew for each parameter because the call
    // can change it.
    std::uint32_t info_size = sizeof(info);
    // For this property the element argument carries the parameter's id, not a bus number.
    check(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, id,
                               &info, &info_size),
          "the unit could not describe " + which);

    ParameterDescription p;
    p.id = id;
    // The name string is the full name; the fixed-size field may be truncated.
    p.name = (info.flags & kAudioUnitParameterFlag_HasCFNameString) != 0 && info.cfNameString != nullptr
                 ? std::string(info.cfNameString)
                 : std::string(info.name);
    p.unit = info.unit;
    p.minimum = info.minValue;
    p.maximum = info.maxValue;
    p.default_value = info.defaultValue;

    // Only an indexed parameter has choices worth naming. The unit answers the size question
    // for every parameter and the read only for those that really have strings, so the read
    // decides.
    if (info.unit == kAudioUnitParameterUnit_Indexed) {
      std::vector<std::string> strings;
      // The vector object itself is the property's data, so this is the size of that object and
      // not of the strings in it. The unit must fill in exactly this type; changing it on one side
      // only would corrupt memory.
      std::uint32_t strings_size = sizeof(strings);
      const OSStatus status =
          AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterValueStrings,
                               kAudioUnitScope_Global, id, &strings, &strings_size);
      if (status == noErr) {
        p.value_strings = std::move(strings);
      } else if (status != kAudioUnitErr_InvalidProperty) {
        check(status, "the unit could not name the choices of " + which);
      }
    }
    parameters.push_back(std::move(p));
  }
  return parameters;
}

std::vector<AUChannelInfo> UnitInstance::channel_configurations() const {
  std::uint32_t size = 0;
  check(AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_SupportedNumChannels,
                                 kAudioUnitScope_Global, 0, &size, nullptr),
        "the unit's channel configurations could not be read");
  // As with the parameter ids, the byte count divided by the entry size gives the number of
  // entries.
  std::vector<AUChannelInfo> configurations(size / sizeof(AUChannelInfo));
  if (!configurations.empty()) {
    check(AudioUnitGetProperty(unit, kAudioUnitProperty_SupportedNumChannels,
                               kAudioUnitScope_Global, 0, configurations.data(), &size),
          "the unit's channel configurations could not be read");
  }
  return configurations;
}

double UnitInstance::tail_time_seconds() const {
  double seconds = 0.0;
  std::uint32_t size = sizeof(seconds);
  const OSStatus status = AudioUnitGetProperty(unit, kAudioUnitProperty_TailTime,
                                               kAudioUnitScope_Global, 0, &seconds, &size);
  // Must come before the check, which would turn this status into an error.
  if (status == kAudioUnitErr_InvalidProperty) return 0.0;  // a unit without a tail
  check(status, "the unit's tail time could not be read");
  return seconds;
}

AUClassInfo UnitInstance::state() const {
  AUClassInfo state;
  std::uint32_t size = sizeof(state);
  check(AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                             &state, &size),
        "the unit's state could not be read");
  return state;
}

void UnitInstance::restore_values(
    const std::vector<std::pair<AudioUnitParameterID, float>>& values) {
  // The state read back carries the unit's own identity, which a restore is checked against.
  AUClassInfo state = this->state();
  // Replaces the whole list and does not merge: a parameter missing from the given values is
  // missing from the state the unit receives.
  state.parameters = values;
  check(AudioUnitSetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                             &state, sizeof(state)),
        "the unit refused the parameter values");
}

}  // namespace zelkor_render
