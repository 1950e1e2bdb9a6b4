// The unit library's view classes, made known to the interface-file loader on request. The
// editor's loader asks for them by name when its file names a class it does not know; the
// entry below is exported so that the editor finds it in whichever module holds the unit.
#include <memory>

#include "graph/QL_FM_Oscillator_Response_View.h"
#include "platform/ui/InterfaceFile.h"

extern "C" __attribute__((visibility("default"))) void ZelkorRegisterViewClasses() {
  ui::ClassRegistry::registerClass({
      QL_FM_Oscillator_Response_View::class_name,
      "View",
      [](const gfx::Rect& frame) { return std::make_shared<QL_FM_Oscillator_Response_View>(frame); },
      {},
      {},
      {},
      {},
  });
}
