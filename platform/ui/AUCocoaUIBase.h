// The protocol of an editor factory: what a host asks of the factory class named in a unit's
// editor description.
#pragma once

#include <memory>
#include <string>

#include "platform/audio_unit/AUTypes.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Object.h"

namespace ui {
class View;
}

class AUCocoaUIBase {
 public:
  virtual ~AUCocoaUIBase() = default;
  /// The protocol version the factory speaks (0).
  virtual unsigned interfaceVersion() = 0;
  /// A name for the editor, for the host's menus.
  virtual std::string description() = 0;
  /// A new editor view for the unit, or null when it cannot be made. The preferred size may
  /// be ignored; the view has the size it is made with. Main thread.
  virtual std::shared_ptr<ui::View> uiViewForAudioUnit(AudioUnit unit, gfx::Size preferredSize) = 0;
};
