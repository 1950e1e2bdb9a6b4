// The editor's tempo sync: one menu of note values per channel, below that channel's strips.
// The sync settings are the host's, not the unit's; the editor reaches them as host
// parameters (tempo/sync_parameters.h) through the same parameter services as the unit's
// own, and shows the menus only when the host answers them. While a channel is synced its
// Rate strip shows the rate the channel runs at, which the host announces.
#include <cmath>

#include "editor/QLZelkorView.h"
#include "editor/QL_Label_View.h"
#include "editor/QL_Menu_View.h"
#include "editor/QL_Parameter_Control_View.h"
#include "platform/audio_unit/AUComponent.h"
#include "tempo/note_value.h"
#include "tempo/sync_parameters.h"

namespace {

// Addresses one parameter in the global scope, element 0, where the view's other parameter calls
// look too.
AudioUnitEvent parameter_event(AudioUnit unit, AudioUnitParameterID id) {
  AudioUnitEvent event;
  event.mEventType = kAudioUnitEvent_ParameterValueChange;
  event.mArgument.mParameter = {unit, id, kAudioUnitScope_Global, 0};
  return event;
}

}  // namespace

void QLZelkorView::configure_sync_menus(const ui::Color& readout_color, const ui::Color& info_color) {
  configure_menu(_effect_one_sync_menu.get(), _hidden_one_sync_menu_button, zelkor_tempo::kNoteValueNames,
                 readout_color, ui::Action(&QLZelkorView::sync_menu_callback));
  configure_menu(_effect_two_sync_menu.get(), _hidden_two_sync_menu_button, zelkor_tempo::kNoteValueNames,
                 readout_color, ui::Action(&QLZelkorView::sync_menu_callback));
  for (QL_Label_View* label : {_effect_one_sync_label.get(), _effect_two_sync_label.get()}) {
    if (!label) continue;
    label->set_colors_for_info(&info_color);
    const std::string description = "Rate Sync";
    label->set_description(&description);
  }
  connect_sync();  // hidden until a host that syncs is connected
}

// Run once while the widgets are configured, when no unit is connected and the menus get hidden,
// and again by setAU for every change of unit.
void QLZelkorView::connect_sync() {
  float probe = 0.0f;
  // Only the status counts: a host without tempo sync fails the read, and the probed value is
  // dropped.
  _host_syncs = mAU != nullptr &&
                AudioUnitGetParameter(mAU, zelkor_tempo::kSyncParameter, kAudioUnitScope_Global, 0,
                                      &probe) == noErr;
  for (ui::View* view : std::initializer_list<ui::View*>{
           _effect_one_sync_label.get(), _effect_one_sync_menu.get(), _effect_two_sync_label.get(),
           _effect_two_sync_menu.get()}) {
    if (view) view->setHidden(!_host_syncs);
  }
  // Forgets the previous unit's settings before the events requested below bring the new ones.
  _sync[0] = _sync[1] = 0;
  _effective_known[0] = _effective_known[1] = false;
  if (!_host_syncs || !mAUEventListener) return;
  // Covers the ids from the first sync setting through the second channel's effective rate.
  // Registering each id before notifying lets this view receive its current value.
  for (AudioUnitParameterID id = zelkor_tempo::kSyncParameter;
       id < zelkor_tempo::kEffectiveRateParameter + 2; ++id) {
    const AudioUnitEvent event = parameter_event(mAU, id);
    AUEventListenerAddEventType(mAUEventListener, this, &event);
    AUEventListenerNotify(nullptr, nullptr, &event);
  }
}

QL_Parameter_Control_View* QLZelkorView::rate_strip(int channel) const {
  return channel == 0 ? _effect_frequency_one.get() : _effect_frequency_two.get();
}

// Shows the effective rate only if the host syncs, the channel's setting is not 0 and a rate has
// been announced. With a parameter of 1 and an announced rate of 2, a synced channel shows 2;
// before the announcement it shows 1.
void QLZelkorView::show_rate(int channel) {
  QL_Parameter_Control_View* strip = rate_strip(channel);
  if (!strip) return;
  const bool synced = _host_syncs && _sync[channel] != 0 && _effective_known[channel];
  strip->set_current_value(
      static_cast<double>(synced ? _effective_rate[channel] : _rate_parameter[channel]));
}

bool QLZelkorView::sync_event(AudioUnitParameterID id, AudioUnitParameterValue value) {
  for (int c = 0; c < 2; ++c) {
    if (id == zelkor_tempo::kSyncedRateParameters[c]) {
      // Kept even while the channel is synced, so that setting the sync back to 0 brings this rate
      // back on the strip.
      _rate_parameter[c] = value;
      show_rate(c);
      return true;
    }
  }
  if (!zelkor_tempo::is_sync_parameter(id)) return false;
  // Still reported as handled, so the caller does not look the id up among the unit's own
  // parameters.
  if (!_host_syncs) return true;
  if (id < zelkor_tempo::kEffectiveRateParameter) {
    // The distance from the first id is the channel, here and for the effective rates below.
    const int c = static_cast<int>(id - zelkor_tempo::kSyncParameter);
    const zelkor_tempo::NoteValue note = zelkor_tempo::note_value_from_number(value);
    _sync[c] = static_cast<int>(note);
    if (QL_Menu_View* menu = c == 0 ? _effect_one_sync_menu.get() : _effect_two_sync_menu.get()) {
      menu->select_index(_sync[c]);
    }
    show_rate(c);
  } else {
    const int c = static_cast<int>(id - zelkor_tempo::kEffectiveRateParameter);
    // A value that is not finite is dropped, and the last good rate stays in use.
    if (!std::isfinite(value)) return true;
    _effective_rate[c] = value;
    _effective_known[c] = true;
    show_rate(c);
  }
  return true;
}

void QLZelkorView::sync_menu_callback(ui::Object& sender) {
  for (int c = 0; c < 2; ++c) {
    QL_Menu_View* menu = c == 0 ? _effect_one_sync_menu.get() : _effect_two_sync_menu.get();
    if (&sender != menu || menu == nullptr) continue;
    const int index = menu->indexOfSelectedItem();
    // With nothing selected there is no setting to send.
    if (index < 0) return;
    // Stored here because the view gets no event for a change it sends itself. The strip switches
    // at once, using the last announced rate if there is one, until the host announces another.
    _sync[c] = index;
    show_rate(c);
    set_au_parameter(zelkor_tempo::kSyncParameter + static_cast<AudioUnitParameterID>(c),
                     static_cast<float>(index));
  }
}
