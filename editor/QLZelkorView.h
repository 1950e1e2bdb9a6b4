// The editor's main view: configures every widget once its interface file is loaded, sends
// the user's edits to the unit through the parameter services, and follows the unit's
// parameter-change events so that automation, presets and other editors move the widgets.
// Main thread only.
#pragma once

#include <memory>
#include <span>

#include "platform/audio_unit/AUEventServices.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Context.h"
#include "platform/ui/Box.h"
#include "platform/ui/Color.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/View.h"

class QL_Big_Knob_View;
class QL_Button_View;
class QL_FM_Oscillator_Response_Interface;
class QL_Label_View;
class QL_Menu_View;
class QL_Parameter_Control_View;
class QL_Pop_Up_View;
class QL_Zelkor_Preference_Controller;

class QLZelkorView : public ui::View {
 public:
  /// Writes the default colour preferences when either is missing.
  explicit QLZelkorView(const gfx::Rect& frame);
  /// Disposes of the listener and releases the preferences controller.
  ~QLZelkorView() override;

  /// Configures every widget: colours, ranges, callbacks, menus, the initial selection.
  void awakeFromNib() override;
  /// Connects the view to a unit (null disconnects): a listener for its 22 parameters on
  /// this thread's run loop, then a change event for each, so every widget and the unit's
  /// own signal path take the current values.
  void setAU(AudioUnit unit);
  AudioUnit au() const { return mAU; }

  // ---- widget callbacks ----
  void parameter_view_selected(ui::Object& sender);
  void parameter_view_value_edited(ui::Object& sender);
  void knob_callback(ui::Object& sender);
  void menu_callback(ui::Object& sender);
  /// A sync menu's selection: sends the channel's sync setting to the host.
  void sync_menu_callback(ui::Object& sender);
  void show_preferences(ui::Object& sender);

  // ---- events from the unit ----
  void _eventListener(void* listener_object, const AudioUnitEvent* event,
                      AudioUnitParameterValue value);
  void sync_big_knob();
  void set_au_parameter(AudioUnitParameterID parameter, float value);
  void property_update_from_au(AudioUnitPropertyID property);

  void drawRect(const gfx::Rect& dirtyRect) override;
  void do_2d_bg(gfx::Context& context, const gfx::Rect& area);
  static std::shared_ptr<const gfx::ColorSpace> get_RGB_color_space();

  /// The selected strip, or null.
  QL_Parameter_Control_View* current_parameter_view() const { return _current_parameter_view; }
  /// The preferences controller, once the title has been pressed.
  QL_Zelkor_Preference_Controller* preferences_controller() const {
    return _preferences_controller.get();
  }

  // ---- outlets, connected by the interface file ----
  std::shared_ptr<QL_Button_View> _main_title;
  std::shared_ptr<QL_Big_Knob_View> _knob;
  std::shared_ptr<QL_Menu_View> _effect_one_type_menu;
  std::shared_ptr<ui::PopUpButton> _hidden_one_effect_type_menu_button;
  std::shared_ptr<QL_Menu_View> _effect_two_type_menu;
  std::shared_ptr<ui::PopUpButton> _hidden_two_effect_type_menu_button;
  std::shared_ptr<QL_Label_View> _filter_box_label;
  std::shared_ptr<QL_Label_View> _effect_one_box_label;
  std::shared_ptr<QL_Label_View> _effect_two_box_label;
  std::shared_ptr<QL_Label_View> _effect_one_type_label;
  std::shared_ptr<QL_Label_View> _effect_two_type_label;
  std::shared_ptr<QL_Parameter_Control_View> _output_level_one_parameter;
  std::shared_ptr<QL_Parameter_Control_View> _effect_amplitude_one;
  std::shared_ptr<QL_Parameter_Control_View> _effect_frequency_one;
  std::shared_ptr<QL_Parameter_Control_View> _effect_delay_one;
  std::shared_ptr<QL_Parameter_Control_View> _effect_depth_one;
  std::shared_ptr<QL_Parameter_Control_View> _oscillator_one_index_parameter;
  std::shared_ptr<QL_Parameter_Control_View> _oscillator_one_beta_parameter;
  std::shared_ptr<QL_Parameter_Control_View> _effect_feedback_gain_one;
  std::shared_ptr<QL_Parameter_Control_View> _effect_feedback_gain_two;
  std::shared_ptr<QL_Parameter_Control_View> _output_level_two_parameter;
  std::shared_ptr<QL_Parameter_Control_View> _effect_amplitude_two;
  std::shared_ptr<QL_Parameter_Control_View> _effect_frequency_two;
  std::shared_ptr<QL_Parameter_Control_View> _effect_delay_two;
  std::shared_ptr<QL_Parameter_Control_View> _effect_depth_two;
  std::shared_ptr<QL_Parameter_Control_View> _oscillator_two_index_parameter;
  std::shared_ptr<QL_Parameter_Control_View> _oscillator_two_beta_parameter;
  std::shared_ptr<QL_Parameter_Control_View> _split_filter_frequency;
  std::shared_ptr<QL_Parameter_Control_View> _split_filter_resonance;
  std::shared_ptr<QL_Parameter_Control_View> _ouput_dry_level_one;
  std::shared_ptr<QL_Parameter_Control_View> _ouput_dry_level_two;
  // The two graphs are of the unit bundle's class QL_FM_Oscillator_Response_View, which the
  // editor knows only through the interface it implements.
  std::shared_ptr<QL_FM_Oscillator_Response_Interface> _oscillator_one_response_view;
  std::shared_ptr<QL_FM_Oscillator_Response_Interface> _oscillator_two_response_view;
  std::shared_ptr<ui::Box> _effect_one_box;
  std::shared_ptr<ui::Box> _effect_two_box;
  std::shared_ptr<ui::Box> _split_box;
  std::shared_ptr<QL_Pop_Up_View> _text_entry_popup_view;
  // Tempo sync, per channel: a caption and a menu of note values below the strips, shown
  // only when the host answers the sync parameters.
  std::shared_ptr<QL_Label_View> _effect_one_sync_label;
  std::shared_ptr<QL_Menu_View> _effect_one_sync_menu;
  std::shared_ptr<ui::PopUpButton> _hidden_one_sync_menu_button;
  std::shared_ptr<QL_Label_View> _effect_two_sync_label;
  std::shared_ptr<QL_Menu_View> _effect_two_sync_menu;
  std::shared_ptr<ui::PopUpButton> _hidden_two_sync_menu_button;

  /// Whether the host offers tempo sync (the sync menus show).
  bool host_syncs() const { return _host_syncs; }

 private:
  /// One menu of the editor: the callback on this view, the hidden button, `items`, the
  /// readout colour for its title, the first item selected.
  void configure_menu(QL_Menu_View* menu, const std::shared_ptr<ui::PopUpButton>& button,
                      std::span<const char* const> items, const ui::Color& readout_color,
                      ui::Action action);
  // Tempo sync (QLZelkorViewSync.cpp).
  void configure_sync_menus(const ui::Color& readout_color, const ui::Color& info_color);
  void connect_sync();
  /// Takes an event of a sync parameter or of a Rate; true when `id` was a sync parameter.
  bool sync_event(AudioUnitParameterID id, AudioUnitParameterValue value);
  void show_rate(int channel);
  QL_Parameter_Control_View* rate_strip(int channel) const;

  bool _host_syncs = false;
  int _sync[2] = {0, 0};
  float _rate_parameter[2] = {1.0f, 1.0f};
  float _effective_rate[2] = {1.0f, 1.0f};
  bool _effective_known[2] = {false, false};

  void _addListeners();
  void _removeListeners();
  void _synchronizeUIWithParameterValues();
  void load_knob_from(const QL_Parameter_Control_View& strip);
  QL_FM_Oscillator_Response_Interface* graph_for_index_strip(
      const QL_Parameter_Control_View* s) const;
  QL_FM_Oscillator_Response_Interface* graph_for_beta_strip(
      const QL_Parameter_Control_View* s) const;

  QL_Parameter_Control_View* _current_parameter_view = nullptr;  // not retained
  AudioUnit mAU = nullptr;
  AUEventListenerRef mAUEventListener = nullptr;
  std::shared_ptr<QL_Zelkor_Preference_Controller> _preferences_controller;
};
