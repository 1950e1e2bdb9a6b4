#include "lv2/ui/ProxyUnit.h"

#include <algorithm>
#include <cmath>

#include "tempo/note_value.h"
#include "tempo/sync_parameters.h"
#include "unit/ZelkorParameters.h"

namespace zelkor_lv2 {

namespace {

static_assert(kControlPortCount == kZelkorParameterCount);

OSStatus check_address(const ComponentParameters& p, bool syncs) {
  if (p.scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
  if (p.element != 0) return kAudioUnitErr_InvalidElement;
  if (syncs && zelkor_tempo::is_sync_parameter(p.parameter)) return noErr;
  if (p.parameter >= kControlPortCount) return kAudioUnitErr_InvalidParameter;
  return noErr;
}

/// A sync setting as the port takes it: a note value's number, anything else off.
float note_number(float value) {
  return zelkor_tempo::number_of(zelkor_tempo::note_value_from_number(value));
}

float clamped(AudioUnitParameterID id, float value) {
  const ZelkorParameterRecord& record = kZelkorParameters[id];
  return std::clamp(value, record.minimum, record.maximum);
}

}  // namespace

ProxyUnit::ProxyUnit(PortWriteFunction write, void* controller, const PluginLayout* layout)
    : ComponentInstanceRecord{&ProxyUnit::dispatch, nullptr},
      layout_(layout),
      write_(write),
      controller_(controller) {
  for (std::uint32_t id = 0; id < kControlPortCount; ++id) {
    values_[id] = kZelkorParameters[id].default_value;
  }
}

AudioUnitParameterID ProxyUnit::parameter_of_port(std::uint32_t port) const {
  if (layout_ != nullptr) {
    for (std::uint32_t c = 0; c < 2; ++c) {
      if (port == layout_->sync_port(c)) return zelkor_tempo::kSyncParameter + c;
      if (port == layout_->effective_rate_port(c)) return zelkor_tempo::kEffectiveRateParameter + c;
    }
  }
  return port;
}

bool ProxyUnit::take_host_value(std::uint32_t port, float value) {
  const AudioUnitParameterID id = parameter_of_port(port);
  if (zelkor_tempo::is_sync_parameter(id)) {
    if (std::isnan(value)) return false;
    const std::size_t slot = id - zelkor_tempo::kSyncParameter;
    const float v = id < zelkor_tempo::kEffectiveRateParameter ? note_number(value) : value;
    if (v == sync_values_[slot]) return false;
    sync_values_[slot] = v;
    return true;
  }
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
  const OSStatus address = check_address(p, layout_ != nullptr);
  if (address != noErr) return address;
  *p.value_out = zelkor_tempo::is_sync_parameter(p.parameter)
                     ? sync_values_[p.parameter - zelkor_tempo::kSyncParameter]
                     : values_[p.parameter];
  return noErr;
}

OSStatus ProxyUnit::set_parameter(const ComponentParameters& p) {
  const OSStatus address = check_address(p, layout_ != nullptr);
  if (address != noErr) return address;
  // Refused before anything is stored or written, so the host never sees a value that is
  // not a number; AUParameterSet then announces nothing either.
  if (std::isnan(p.value)) return paramErr;
  if (zelkor_tempo::is_sync_parameter(p.parameter)) {
    // The effective rates are the plug-in's outputs: read only.
    if (p.parameter >= zelkor_tempo::kEffectiveRateParameter) return kAudioUnitErr_InvalidParameter;
    const std::uint32_t c = p.parameter - zelkor_tempo::kSyncParameter;
    const float v = note_number(p.value);
    sync_values_[c] = v;
    if (write_ != nullptr) write_(controller_, layout_->sync_port(c), sizeof(float), 0, &v);
    return noErr;
  }
  const float v = clamped(p.parameter, p.value);
  values_[p.parameter] = v;
  // Every edit goes out, also one that repeats the last value: the editor reports each step
  // of a gesture, and hosts that record automation expect to see them.
  if (write_ != nullptr) write_(controller_, p.parameter, sizeof(float), 0, &v);
  return noErr;
}

}  // namespace zelkor_lv2
