/*
 * Carries two colours between the stored preferences and the colour wells. windowDidLoad fills the
 * wells from the store, with defaults for what cannot be read, and changeColor goes the other way
 * for the one well that changed.
 */
#include "editor/QL_Zelkor_Preference_Controller.h"

#include "editor/QL_Editor_Resources.h"
#include "editor/QL_Zelkor_Preferences.h"
#include "platform/ui/ColorWell.h"
#include "platform/ui/Window.h"

QL_Zelkor_Preference_Controller::QL_Zelkor_Preference_Controller()
    : ui::WindowController(ql_editor_resources::interface_file("QL_Zelkor_Preferences"),
                           "QL_Zelkor_Preference_Controller") {}

void QL_Zelkor_Preference_Controller::windowDidLoad() {
  if (ui::Window* w = window()) w->setLevel(ui::WindowLevel::status);
  const ui::Color info = ql_preferences::read_color(ql_preferences::info_color_key)
                             .value_or(ql_preferences::default_info_color());
  const ui::Color readout = ql_preferences::read_color(ql_preferences::readout_color_key)
                                .value_or(ql_preferences::default_readout_color());
  // Either well may be unset, so each is checked on its own.
  if (_info_color_well) _info_color_well->setColor(info);
  if (_readout_color_well) _readout_color_well->setColor(readout);
}

void QL_Zelkor_Preference_Controller::changeColor(ui::Object& sender) {
  // Compares addresses. An unset well yields null, which never equals the address of the sender,
  // so a branch is entered only with a well to read.
  if (&sender == _info_color_well.get()) {
    ql_preferences::write_color(ql_preferences::info_color_key, _info_color_well->color());
  } else if (&sender == _readout_color_well.get()) {
    ql_preferences::write_color(ql_preferences::readout_color_key, _readout_color_well->color());
  } else {
    return;
  }
  ql_preferences::synchronize();
}
