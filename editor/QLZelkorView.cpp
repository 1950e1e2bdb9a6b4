/*
 * Ties the editor's widgets to an audio unit's parameters in both directions. awakeFromNib applies
 * the tables below to the widgets, and setAU then attaches an event listener and asks for one
 * event per parameter to fill in the real values. A user's edit enters through a widget callback,
 * updates the knob, strip or graph that shows the same value, and leaves through set_au_parameter.
 * A change made elsewhere enters through _eventListener, which updates the widget and then reloads
 * the knob. The one knob serves whichever strip _current_parameter_view points to, so selection,
 * edits and events have to keep the two in step.
 */
#include "editor/QLZelkorView.h"

#include <array>
#include <cmath>

#include "editor/QL_Big_Knob_View.h"
#include "editor/QL_Button_View.h"
#include "editor/QL_Label_View.h"
#include "editor/QL_Menu_View.h"
#include "editor/QL_Parameter_Control_View.h"
#include "editor/QL_Pop_Up_View.h"
#include "editor/QL_Zelkor_Preference_Controller.h"
#include "editor/QL_Zelkor_Preferences.h"
#include "editor/drawing/QL_Drawing_Kit.h"
#include "graph/QL_FM_Oscillator_Response_Interface.h"
#include "platform/log/SystemLog.h"
#include "platform/ui/GraphicsContext.h"

namespace {

// Ids run from 0 to 21. The count bounds the registration loop, the refresh loop and the lookup in
// kStripOfParameter, so the three stay in agreement; the host's sync parameters are registered
// apart from these, in connect_sync.
constexpr AudioUnitParameterID kParameterCount = 22;

/// The plain function the listener calls; the user data is the view.
void EventListenerDispatcher(void* user_data, void* object, const AudioUnitEvent* event,
                             std::uint64_t /*host_time*/, AudioUnitParameterValue value) {
  // The cast has to name the same type as the pointer given to AUEventListenerCreate, which is a
  // QLZelkorView*.
  static_cast<QLZelkorView*>(user_data)->_eventListener(object, event, value);
}

// One row of widget settings. The row holds a pointer to a member instead of a widget, so the
// table can be a compile-time constant and awakeFromNib can resolve it against its own view.
struct StripSetup {
  std::shared_ptr<QL_Parameter_Control_View> QLZelkorView::*field;
  // The unit's parameter id, which the strip hands back when it is edited. Row order does not
  // follow it: "Dry Level Two (dB)" is the fourth row but has id 21.
  int parameter;
  // The range and default are in the unit shown by the description. The frequency strip, for
  // instance, runs from 40 to 16000 Hz and starts at 1200.
  double minimum, maximum, default_value;
  int scale_type;
  const char* description;
};

// The strips in the order they are configured.
constexpr std::array<StripSetup, 20> kStrips = {{
    {&QLZelkorView::_split_filter_frequency, 16, 40, 16000, 1200, 1, "Frequency (Hz)"},
    {&QLZelkorView::_split_filter_resonance, 17, 0, 1, 0.5, 0, "Resonance"},
    {&QLZelkorView::_ouput_dry_level_one, 18, -80, 0, -80, 0, "Dry Level One (dB)"},
    {&QLZelkorView::_ouput_dry_level_two, 21, -80, 0, -80, 0, "Dry Level Two (dB)"},
    {&QLZelkorView::_output_level_one_parameter, 0, -80, 12, 0, 0, "Level One (dB)"},
    {&QLZelkorView::_effect_amplitude_one, 2, 0, 1, 0, 0, "Amplitude"},
    {&QLZelkorView::_effect_frequency_one, 3, 0, 20, 1, 2, "Rate (Hz)"},
    {&QLZelkorView::_effect_delay_one, 4, 0, 50, 1, 0, "Delay (ms)"},
    {&QLZelkorView::_effect_depth_one, 5, 0, 20, 1, 2, "Depth (ms)"},
    {&QLZelkorView::_oscillator_one_index_parameter, 6, 0, 20, 0, 2, "Oscillator Mod Index"},
    {&QLZelkorView::_oscillator_one_beta_parameter, 7, 0, 20, 0, 2, "Oscillator Mod Freq"},
    {&QLZelkorView::_output_level_two_parameter, 8, -80, 12, 0, 0, "Level Two (dB)"},
    {&QLZelkorView::_effect_amplitude_two, 10, 0, 1, 0, 0, "Amplitude"},
    {&QLZelkorView::_effect_frequency_two, 11, 0, 20, 1, 2, "Rate (Hz)"},
    {&QLZelkorView::_effect_delay_two, 12, 0, 50, 1, 0, "Delay (ms)"},
    {&QLZelkorView::_effect_depth_two, 13, 0, 20, 1, 2, "Depth (ms)"},
    {&QLZelkorView::_oscillator_two_index_parameter, 14, 0, 20, 0, 2, "Oscillator Mod Index"},
    {&QLZelkorView::_oscillator_two_beta_parameter, 15, 0, 20, 0, 2, "Oscillator Mod Freq"},
    {&QLZelkorView::_effect_feedback_gain_one, 19, -1, 1, 0, 0, "Feedback Level"},
    {&QLZelkorView::_effect_feedback_gain_two, 20, -1, 1, 0, 0, "Feedback Level"},
}};

// The position of a name is the parameter value: choosing "Chorus" sends 4, and an event carrying
// 4 selects "Chorus" again. Reordering the list would change what the menus send.
constexpr const char* kEffectTypeNames[12] = {
    "Tremolo", "Vibrato",        "Pan",     "Pan Vibrato",    "Chorus",      "Analog Chorus",
    "Pan Chorus", "Analog Pan Chorus", "Flanger", "Analog Flanger", "Pan Flanger",
    "Analog Pan Flanger"};

// The strip that shows each parameter (none for the two effect types, which menus show).
using StripField = std::shared_ptr<QL_Parameter_Control_View> QLZelkorView::*;
// Indexed by parameter id, so position matters: entry 19 is the first feedback strip and entry 21
// the second dry level. It must agree with the ids in kStrips, or events would move a different
// strip from the one whose edits send that id.
constexpr StripField kStripOfParameter[kParameterCount] = {
    &QLZelkorView::_output_level_one_parameter,     nullptr,
    &QLZelkorView::_effect_amplitude_one,           &QLZelkorView::_effect_frequency_one,
    &QLZelkorView::_effect_delay_one,               &QLZelkorView::_effect_depth_one,
    &QLZelkorView::_oscillator_one_index_parameter, &QLZelkorView::_oscillator_one_beta_parameter,
    &QLZelkorView::_output_level_two_parameter,     nullptr,
    &QLZelkorView::_effect_amplitude_two,           &QLZelkorView::_effect_frequency_two,
    &QLZelkorView::_effect_delay_two,               &QLZelkorView::_effect_depth_two,
    &QLZelkorView::_oscillator_two_index_parameter, &QLZelkorView::_oscillator_two_beta_parameter,
    &QLZelkorView::_split_filter_frequency,         &QLZelkorView::_split_filter_resonance,
    &QLZelkorView::_ouput_dry_level_one,            &QLZelkorView::_effect_feedback_gain_one,
    &QLZelkorView::_effect_feedback_gain_two,       &QLZelkorView::_ouput_dry_level_two,
};

}  // namespace

QLZelkorView::QLZelkorView(const gfx::Rect& frame) : ui::View(frame) {
  // A lone stored colour is reset with the other, so the two always come from one choice.
  // A stored value that does not read back as a colour is left as it is; reading it gives
  // the default.
  if (!ql_preferences::is_stored(ql_preferences::info_color_key) ||
      !ql_preferences::is_stored(ql_preferences::readout_color_key)) {
    ql_preferences::write_color(ql_preferences::info_color_key,
                                ql_preferences::default_info_color());
    ql_preferences::write_color(ql_preferences::readout_color_key,
                                ql_preferences::default_readout_color());
    ql_preferences::synchronize();
  }
}

// The listener holds a bare pointer to this view, so it has to be disposed of before the view's
// members go away; otherwise a later event would call into a destroyed object.
QLZelkorView::~QLZelkorView() {
  _removeListeners();
  _preferences_controller.reset();
}

// The widgets are set up here and not in the constructor because the outlets are not connected yet
// during construction, and shared_from_this needs the view to be owned by a shared_ptr already. A
// missing outlet is skipped, so the view also works with only some of its widgets.
void QLZelkorView::awakeFromNib() {
  auto self = std::static_pointer_cast<ui::Object>(shared_from_this());

  // 1. Colours.
  const ui::Color info_color = ql_preferences::read_color(ql_preferences::info_color_key)
                                   .value_or(ql_preferences::default_info_color());
  const ui::Color readout_color = ql_preferences::read_color(ql_preferences::readout_color_key)
                                      .value_or(ql_preferences::default_readout_color());
  const ui::Color title_color = ui::Color::colorWithDeviceRed(0.95, 0.95, 0.95, 0.67);
  const ui::Color graph_color = ui::Color::colorWithDeviceRed(0.2, 0.3, 0.8, 0.666);

  // 2. The title.
  if (_main_title) {
    _main_title->set_callback(ui::Action(&QLZelkorView::show_preferences), self);
    _main_title->set_colors_for_info(&title_color);
    const std::string title = "Zelkor";
    _main_title->set_description(&title);
  }

  // 3. The graphs.
  for (auto* graph : {_oscillator_one_response_view.get(), _oscillator_two_response_view.get()}) {
    if (!graph) continue;
    graph->set_text_color(&readout_color);
    graph->set_curve_color(&graph_color, &graph_color);
    graph->set_y_minimum(-1.1f, 1.1f);
  }

  // 4. The effect-type menus.
  configure_menu(_effect_one_type_menu.get(), _hidden_one_effect_type_menu_button, kEffectTypeNames,
                 readout_color, ui::Action(&QLZelkorView::menu_callback));
  configure_menu(_effect_two_type_menu.get(), _hidden_two_effect_type_menu_button, kEffectTypeNames,
                 readout_color, ui::Action(&QLZelkorView::menu_callback));

  configure_sync_menus(readout_color, info_color);

  // 5. The knob.
  if (_knob) {
    _knob->set_callback(ui::Action(&QLZelkorView::knob_callback), self);
    // A provisional range. Selecting the split frequency strip further down replaces it with that
    // strip's 40 to 16000; it stays only if that strip is missing.
    _knob->set_values_minimum(-80, 12, 0, 0);
    _knob->set_current_value(0);
  }

  // 6. The captions.
  const std::pair<QL_Label_View*, const char*> labels[] = {
      {_filter_box_label.get(), "Mix"},
      {_effect_one_box_label.get(), "Effect One"},
      {_effect_two_box_label.get(), "Effect Two"},
      {_effect_one_type_label.get(), "Effect Type"},
      {_effect_two_type_label.get(), "Effect Type"}};
  for (const auto& [label, text] : labels) {
    if (!label) continue;
    label->set_colors_for_info(&info_color);
    const std::string description = text;
    label->set_description(&description);
  }

  // 7. The strips; the editor opens with the split frequency selected.
  for (const StripSetup& setup : kStrips) {
    QL_Parameter_Control_View* strip = (this->*setup.field).get();
    if (!strip) continue;
    strip->set_parameter_number(setup.parameter);
    strip->set_colors_for_readout(&readout_color, &info_color);
    strip->set_values_minimum(setup.minimum, setup.maximum, setup.default_value,
                              setup.scale_type);
    // Shown until setAU requests the unit's current values.
    strip->set_current_value(setup.default_value);
    strip->set_callback(ui::Action(&QLZelkorView::parameter_view_value_edited), self);
    strip->set_selection_callback(ui::Action(&QLZelkorView::parameter_view_selected), self);
    strip->set_description(setup.description);
    // Compares members, not ids, so exactly one row of the table matches. It is the first row,
    // which means the knob is loaded before the other strips are configured.
    const bool selected = setup.field == &QLZelkorView::_split_filter_frequency;
    strip->set_selected(selected);
    strip->set_pop_up_view(_text_entry_popup_view);
    // Comes after the range and value are set, because the selection copies both from the strip
    // into the knob.
    if (selected) parameter_view_selected(*strip);
  }

  // 8. Boxes, title and knob in front of everything else.
  for (const std::shared_ptr<ui::View>& view :
       {std::static_pointer_cast<ui::View>(_effect_one_box),
        std::static_pointer_cast<ui::View>(_effect_two_box),
        std::static_pointer_cast<ui::View>(_split_box),
        std::static_pointer_cast<ui::View>(_main_title),
        std::static_pointer_cast<ui::View>(_knob)}) {
    if (view) addSubview(view);
  }
  setNeedsDisplay(true);
}

// Shared by the effect-type and sync menus. The order of `items` becomes the index that the
// callbacks read and the events select, so callers must pass the names in the order of the
// parameter's values.
void QLZelkorView::configure_menu(QL_Menu_View* menu, const std::shared_ptr<ui::PopUpButton>& button,
                                  std::span<const char* const> items, const ui::Color& readout_color,
                                  ui::Action action) {
  if (!menu) return;
  menu->set_callback(action, std::static_pointer_cast<ui::Object>(shared_from_this()));
  menu->set_menu_button(button);
  // Clearing first keeps a second configuration from doubling the items and shifting their
  // indices.
  menu->remove_all_items();
  for (const char* name : items) menu->append_item(name);
  menu->set_colors_for_line(&readout_color);
  menu->select_index(0);
}

// The order of the calls matters. _removeListeners also clears mAU, so it runs before the new unit
// is stored. connect_sync needs the new listener to register with, and it must settle whether the
// host syncs before the refresh delivers Rate events, which show_rate displays according to that
// state. With null, the listener and refresh steps return early and connect_sync hides the sync
// menus.
void QLZelkorView::setAU(AudioUnit unit) {
  if (mAU) _removeListeners();
  mAU = unit;
  _addListeners();
  connect_sync();
  _synchronizeUIWithParameterValues();
}

void QLZelkorView::_addListeners() {
  if (!mAU) return;
  // Events arrive on the run loop of the thread that calls this, which must therefore be the main
  // thread. The two 0.05 values are the notification interval and the value-change granularity,
  // both in seconds.
  if (AUEventListenerCreate(&EventListenerDispatcher, this, CFRunLoopGetCurrent(),
                            kCFRunLoopDefaultMode, 0.05f, 0.05f, &mAUEventListener) != noErr) {
    // mAU stays set, so edits are still sent to the unit; connect_sync checks the null listener
    // and registers nothing.
    mAUEventListener = nullptr;
    return;
  }
  AudioUnitEvent event;
  event.mEventType = kAudioUnitEvent_ParameterValueChange;
  event.mArgument.mParameter.mAudioUnit = mAU;
  event.mArgument.mParameter.mScope = kAudioUnitScope_Global;
  event.mArgument.mParameter.mElement = 0;
  for (AudioUnitParameterID id = 0; id < kParameterCount; ++id) {
    event.mArgument.mParameter.mParameterID = id;
    // `this` is the object registered here and also the sender named in set_au_parameter, which is
    // how the service recognises the view's own changes.
    AUEventListenerAddEventType(mAUEventListener, this, &event);
  }
}

// Can be called with nothing connected. It forgets the unit as well as the listener, so after it
// set_au_parameter does nothing until setAU stores a unit again.
void QLZelkorView::_removeListeners() {
  if (mAUEventListener) AUListenerDispose(mAUEventListener);
  mAUEventListener = nullptr;
  mAU = nullptr;
}

void QLZelkorView::_synchronizeUIWithParameterValues() {
  if (!mAU) return;
  AudioUnitEvent event;
  event.mEventType = kAudioUnitEvent_ParameterValueChange;
  event.mArgument.mParameter.mAudioUnit = mAU;
  event.mArgument.mParameter.mScope = kAudioUnitScope_Global;
  event.mArgument.mParameter.mElement = 0;
  for (AudioUnitParameterID id = 0; id < kParameterCount; ++id) {
    event.mArgument.mParameter.mParameterID = id;
    // Null for listener and object means that no one is excluded as the sender, so this view's own
    // listener receives the event too and _eventListener fills in the widgets.
    AUEventListenerNotify(nullptr, nullptr, &event);
  }
}

// The range and scale go in before the value, so a value such as 1200 is not set while the knob
// still has another strip's range, say -80 to 12.
void QLZelkorView::load_knob_from(const QL_Parameter_Control_View& strip) {
  if (!_knob) return;
  _knob->set_values_minimum(strip.minimum_value(), strip.maximum_value(), strip.default_value(),
                            strip.scale_type());
  _knob->set_current_value(strip.current_value());
}

// Moves the knob to the sender. The previous strip is deselected here, but the new one is not
// marked selected: awakeFromNib does that itself before calling. Selecting the current strip again
// only reloads the knob.
void QLZelkorView::parameter_view_selected(ui::Object& sender) {
  auto* strip = dynamic_cast<QL_Parameter_Control_View*>(&sender);
  if (!strip) return;
  if (_current_parameter_view && _current_parameter_view != strip)
    _current_parameter_view->set_selected(false);
  _current_parameter_view = strip;
  load_knob_from(*strip);
}

// Matches by identity. The test of `s` keeps a null argument from matching an outlet that is
// itself null. A strip that drives no modulation index gives null, which callers take as nothing
// to redraw.
QL_FM_Oscillator_Response_Interface* QLZelkorView::graph_for_index_strip(
    const QL_Parameter_Control_View* s) const {
  if (s && s == _oscillator_one_index_parameter.get()) return _oscillator_one_response_view.get();
  if (s && s == _oscillator_two_index_parameter.get()) return _oscillator_two_response_view.get();
  return nullptr;
}

QL_FM_Oscillator_Response_Interface* QLZelkorView::graph_for_beta_strip(
    const QL_Parameter_Control_View* s) const {
  if (s && s == _oscillator_one_beta_parameter.get()) return _oscillator_one_response_view.get();
  if (s && s == _oscillator_two_beta_parameter.get()) return _oscillator_two_response_view.get();
  return nullptr;
}

void QLZelkorView::parameter_view_value_edited(ui::Object& sender) {
  auto* strip = dynamic_cast<QL_Parameter_Control_View*>(&sender);
  if (!strip) return;
  // The edit must reach the knob first. The next step copies the knob back into the selected
  // strip, and without this line that would restore the value from before the edit.
  if (strip == _current_parameter_view && _knob) _knob->set_current_value(strip->current_value());
  // The selected strip takes the value exactly as the knob holds it.
  if (_current_parameter_view && _knob)
    _current_parameter_view->set_current_value(_knob->current_value());
  // Read after the exchange with the knob, so the graph and the unit get the value the strip ends
  // up showing. If the edited strip is not the selected one, its own value is sent and the knob
  // keeps its setting.
  const float value = static_cast<float>(strip->current_value());
  if (auto* graph = graph_for_index_strip(strip)) graph->set_modulation_index(value);
  if (auto* graph = graph_for_beta_strip(strip)) graph->set_modulation_factor(value);
  set_au_parameter(static_cast<AudioUnitParameterID>(strip->parameter_number()), value);
}

// The reverse path: the knob's value goes to the selected strip, its graph if it has one, and the
// unit. A missing knob also ends here, since the sender's address cannot equal null.
void QLZelkorView::knob_callback(ui::Object& sender) {
  if (&sender != _knob.get() || !_current_parameter_view) return;
  const double v = _knob->current_value();
  const int parameter = _current_parameter_view->parameter_number();
  // Needed because the change is sent with this view as its sender, so no event comes back to move
  // the strip.
  _current_parameter_view->set_current_value(v);
  if (auto* graph = graph_for_index_strip(_current_parameter_view))
    graph->set_modulation_index(static_cast<float>(v));
  if (auto* graph = graph_for_beta_strip(_current_parameter_view))
    graph->set_modulation_factor(static_cast<float>(v));
  set_au_parameter(static_cast<AudioUnitParameterID>(parameter), static_cast<float>(v));
}

void QLZelkorView::menu_callback(ui::Object& sender) {
  if (&sender == _effect_one_type_menu.get()) {
    set_au_parameter(1, static_cast<float>(_effect_one_type_menu->indexOfSelectedItem()));
  } else if (&sender == _effect_two_type_menu.get()) {
    set_au_parameter(9, static_cast<float>(_effect_two_type_menu->indexOfSelectedItem()));
  }
}

// The controller is created on the first press and kept, so later presses show the same one.
void QLZelkorView::show_preferences(ui::Object& /*sender*/) {
  if (!_preferences_controller)
    _preferences_controller = std::make_shared<QL_Zelkor_Preference_Controller>();
  _preferences_controller->showWindow(*this);
}

void QLZelkorView::set_au_parameter(AudioUnitParameterID parameter, float value) {
  if (!mAU) return;
  AudioUnitParameter p;
  p.mAudioUnit = mAU;
  p.mParameterID = parameter;
  p.mScope = kAudioUnitScope_Global;
  p.mElement = 0;
  // Naming the listener and this view as the sender stops the service from echoing the change
  // back. Callers therefore have to update the other widgets that show the value themselves.
  AUParameterSet(mAUEventListener, this, &p, value, 0);
}

void QLZelkorView::property_update_from_au(AudioUnitPropertyID /*property*/) {}

void QLZelkorView::_eventListener(void* /*listener_object*/, const AudioUnitEvent* event,
                                  AudioUnitParameterValue value) {
  if (!event) return;
  if (event->mEventType == kAudioUnitEvent_PropertyChange) {
    property_update_from_au(event->mArgument.mProperty.mPropertyID);
    return;
  }
  if (event->mEventType != kAudioUnitEvent_ParameterValueChange) {
    zelkor::systemLog("Error: Got an update for an unknown parameter.");
    return;
  }
  const AudioUnitParameterID id = event->mArgument.mParameter.mParameterID;
  // Sync parameters and the two Rates are handled there, before the table lookup. A Rate must not
  // go straight to its strip, because a synced channel shows another rate than the parameter's.
  // The knob is still reloaded, as a Rate strip may be the selected one.
  if (sync_event(id, value)) {
    sync_big_knob();
    return;
  }
  if (id < kParameterCount) {
    if (auto strip_field = kStripOfParameter[id]) {
      if (auto& strip = this->*strip_field) strip->set_current_value(static_cast<double>(value));
    }
    // Effect types arrive as floats; the menu shows the index the value truncates to. A value
    // that is not a number or lies far outside the items shows nothing selected rather than
    // overflowing the conversion.
    const int index =
        std::isfinite(value) && value > -1.0f && value < 4096.0f ? static_cast<int>(value) : -1;
    // Meaningful only for the modulation cases below: ids 6 and 7 belong to the first oscillator,
    // 14 and 15 to the second.
    QL_FM_Oscillator_Response_Interface* graph =
        id < 8 ? _oscillator_one_response_view.get() : _oscillator_two_response_view.get();
    switch (id) {
      case 1:
        if (_effect_one_type_menu) _effect_one_type_menu->select_index(index);
        break;
      case 9:
        if (_effect_two_type_menu) _effect_two_type_menu->select_index(index);
        break;
      case 6:
      case 14:
        if (graph) graph->set_modulation_index(value);
        break;
      case 7:
      case 15:
        if (graph) graph->set_modulation_factor(value);
        break;
      default:
        break;
    }
  }
  // Runs whichever parameter changed. If it was not the selected strip's, the knob is simply given
  // the values that strip already holds.
  sync_big_knob();
}

void QLZelkorView::sync_big_knob() {
  if (_current_parameter_view) load_knob_from(*_current_parameter_view);
}

std::shared_ptr<const gfx::ColorSpace> QLZelkorView::get_RGB_color_space() {
  // Created on the first call and shared by all views from then on.
  static const std::shared_ptr<const gfx::ColorSpace> space = gfx::ColorSpace::createDeviceRGB();
  return space;
}

void QLZelkorView::do_2d_bg(gfx::Context& context, const gfx::Rect& area) {
  ql_drawing::draw_2d_bg(context, get_RGB_color_space(), area,
                         &ql_drawing::bg_panel_evaluate_editor_view, nullptr,
                         &ql_drawing::bg_sidebars_evaluate_editor_view, nullptr);
}

void QLZelkorView::drawRect(const gfx::Rect& /*dirtyRect*/) {
  gfx::Context* context = ui::GraphicsContext::currentContext();
  if (!context) return;
  // Paints the full bounds whatever part is dirty, so the background is laid out over the same
  // area on every redraw.
  do_2d_bg(*context, gfx::Rect(0, 0, bounds().width(), bounds().height()));
}
