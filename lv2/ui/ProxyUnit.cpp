#include "lv2/ui/ProxyUnit.h"

#include <algorithm>
#include <cmath>

#include "unit/ZelkorParameters.h"

namespace zelkor_lv2 {

namespace {

static_assert(kControlPortCount == kZelkorParameterCount);

OSStatus check_address(const ComponentParameters& p) {
  if (p.scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
  if (p.element != 0) return kAudioUnitErr_InvalidElement;
  if (p.parameter >= kControlPortCount) return kAudioUnitErr_InvalidParameter;
  return noErr;
}

float clamped(AudioUnitParameterID id, float value) {
  const ZelkorParameterRecord& record = kZelkorParameters[id];
  return std::clamp(value, record.minimum, record.maximum);
}

}  // namespace

ProxyUnit::ProxyUnit(PortWriteFunction write, void* controller)
    : ComponentInstanceRecord{&ProxyUnit::dispatch, nullptr},
      write_(write),
      controller_(controller) {
  for (std::uint32_t id = 0; id < kControlPortCount; ++id) {
    values_[id] = kZelkorParameters[id].default_value;
  }
}

bool ProxyUnit::take_host_value(std::uint32_t port, float value) {
  if (port >= kControlPortCount || std::isnan(value)) return false;
  const float v = clamped(port, value);
  if (v == values_[port]) return false;
  values_[port] = v;
  return true;
}

OSStatus ProxyUnit::dispatch(ComponentParameters* params, AudioComponentInstance instance) {
  if (params == nullptr || instance == nullptr || instance->entry != &ProxyUnit::dispatch) {
    return paramErr;
  }
  auto* self = static_cast<ProxyUnit*>(instance);
  switch (params->what) {
    case AUSelector::GetParameter:
      return self->get_parameter(*params);
    case AUSelector::SetParameter:
      return self->set_parameter(*params);
    default:
      // No stream, no render, no properties: the editor asks for none of them, and a
      // stand-in that pretended to have them would only mislead.
      return badComponentSelector;
  }
}

OSStatus ProxyUnit::get_parameter(const ComponentParameters& p) const {
  if (p.value_out == nullptr) return paramErr;
  const OSStatus address = check_address(p);
  if (address != noErr) return address;
  *p.value_out = values_[p.parameter];
  return noErr;
}

OSStatus ProxyUnit::set_parameter(const ComponentParameters& p) {
  const OSStatus address = check_address(p);
  if (address != noErr) return address;
  // Refused before anything is stored or written, so the host never sees a value that is
  // not a number; AUParameterSet then announces nothing either.
  if (std::isnan(p.value)) return paramErr;
  const float v = clamped(p.parameter, p.value);
  values_[p.parameter] = v;
  // Every edit goes out, also one that repeats the last value: the editor reports each step
  // of a gesture, and hosts that record automation expect to see them.
  if (write_ != nullptr) write_(controller_, p.parameter, sizeof(float), 0, &v);
  return noErr;
}

}  // namespace zelkor_lv2
