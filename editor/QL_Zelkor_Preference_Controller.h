// The colour preferences window: two colour wells for the info and the readout colour, each
// stored in the user's preferences the moment it changes. Main thread only.
#pragma once

#include <memory>

#include "platform/ui/WindowController.h"

namespace ui {
class ColorWell;
}

class QL_Zelkor_Preference_Controller : public ui::WindowController {
 public:
  /// A controller for the window of the interface file "QL_Zelkor_Preferences".
  QL_Zelkor_Preference_Controller();

  /// Floats the window at the status level and shows the stored colours in the wells.
  void windowDidLoad() override;
  /// The wells' action: stores the sender's colour under its key and synchronises.
  void changeColor(ui::Object& sender);

  std::shared_ptr<ui::ColorWell> _info_color_well;
  std::shared_ptr<ui::ColorWell> _readout_color_well;
};
