// The editor's factory: the class a host creates by the name in the unit's editor
// description, and asks for an editor view of a unit. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/AUCocoaUIBase.h"
#include "platform/ui/Object.h"

class QLZelkorView;

class QLZelkorViewFactory : public ui::Object, public AUCocoaUIBase {
 public:
  unsigned interfaceVersion() override { return 0; }
  std::string description() override { return "Quorlane: Zelkor"; }
  /// Loads the interface file "QLZelkorView" with this factory as owner and connects the
  /// view it makes to the unit; logs "Zelkor: Unable to load nib for view." and returns null
  /// when the file cannot be loaded.
  std::shared_ptr<ui::View> uiViewForAudioUnit(AudioUnit unit, gfx::Size preferredSize) override;

  /// Filled by the interface file while it loads; empty between loads.
  std::shared_ptr<QLZelkorView> uiFreshlyLoadedView;
};

/// Makes every class of the editor known to the interface-file loader (idempotent).
void ql_register_editor_classes();
