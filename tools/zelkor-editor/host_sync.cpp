/*
 * Stands in for the unit's entry: parameter calls for the sync settings are answered here, and
 * other calls go on to the entry saved at construction. A stored note value becomes a Rate when
 * there is a tempo, sent back through the unit as an ordinary parameter change. An entry is a
 * plain function with no context of its own, so a file-wide pointer leads it to the one object.
 */
#include "host_sync.h"

#include <cmath>

#include "platform/audio_unit/AUEventServices.h"
#include "tempo/sync_parameters.h"
#include "unit/ZelkorParameters.h"

namespace zelkor_editor {

namespace {

HostSync* installed = nullptr;

using zelkor_tempo::kSyncedRateParameters;

void announce(AudioUnit unit, AudioUnitParameterID id) {
  AudioUnitEvent event;
  event.mEventType = kAudioUnitEvent_ParameterValueChange;
  event.mArgument.mParameter = {unit, id, kAudioUnitScope_Global, 0};
  AUEventListenerNotify(nullptr, nullptr, &event);
}

}  // namespace

HostSync::HostSync(AudioUnit hosted, std::optional<double> bpm)
    : unit(hosted), unit_entry(hosted->entry), tempo(bpm) {
  // Set before the entry is swapped, because dispatch answers paramErr while nothing is installed.
  installed = this;
  unit->entry = &HostSync::dispatch;
}

HostSync::~HostSync() {
  unit->entry = unit_entry;
  installed = nullptr;
}

OSStatus HostSync::set_sync(std::uint32_t channel, float value) {
  // NaN is refused before the note is stored, so the earlier setting stays.
  if (std::isnan(value)) return paramErr;
  notes[channel] = zelkor_tempo::note_value_from_number(value);
  if (!tempo || notes[channel] == zelkor_tempo::NoteValue::off) return noErr;
  const zelkor_tempo::SyncedRate rate = zelkor_tempo::synced_rate(notes[channel], {*tempo, 4.0, 4.0});
  // As automation would: the unit and every editor hear the new Rate.
  const AudioUnitParameter parameter{unit, kSyncedRateParameters[channel], kAudioUnitScope_Global, 0};
  AUParameterSet(nullptr, nullptr, &parameter, static_cast<float>(rate.hz), 0);
  // The effective rate is read from the Rate but has its own id, so its listeners need a notice of
  // their own.
  announce(unit, zelkor_tempo::kEffectiveRateParameter + channel);
  return noErr;
}

OSStatus HostSync::dispatch(ComponentParameters* params, AudioComponentInstance instance) {
  HostSync* self = installed;
  if (self == nullptr || instance != self->unit) return paramErr;
  const bool parameter_call =
      params != nullptr && (params->what == AUSelector::GetParameter || params->what == AUSelector::SetParameter);
  if (!parameter_call || !zelkor_tempo::is_sync_parameter(params->parameter)) {
    return self->unit_entry(params, instance);
  }
  if (params->scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
  if (params->element != 0) return kAudioUnitErr_InvalidElement;
  // This test needs the effective ids to lie above the sync ids.
  const bool effective = params->parameter >= zelkor_tempo::kEffectiveRateParameter;
  const std::uint32_t channel =
      params->parameter - (effective ? zelkor_tempo::kEffectiveRateParameter : zelkor_tempo::kSyncParameter);
  if (params->what == AUSelector::SetParameter) {
    if (effective) return kAudioUnitErr_InvalidParameter;  // the unit's Rate says it
    return self->set_sync(channel, params->value);
  }
  if (params->value_out == nullptr) return paramErr;
  if (!effective) {
    *params->value_out = zelkor_tempo::number_of(self->notes[channel]);
    return noErr;
  }
  // Only the copy's id changes: the unit still writes through the caller's value_out, and the
  // caller's own params stay as they were.
  ComponentParameters rate = *params;
  rate.parameter = kSyncedRateParameters[channel];
  return self->unit_entry(&rate, instance);
}

}  // namespace zelkor_editor
