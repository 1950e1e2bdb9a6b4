#include "editor/QLZelkorViewFactory.h"

#include "editor/QLZelkorView.h"
#include "editor/QL_Editor_Resources.h"
#include "platform/log/SystemLog.h"
#include "platform/ui/InterfaceFile.h"

std::shared_ptr<ui::View> QLZelkorViewFactory::uiViewForAudioUnit(AudioUnit unit,
                                                                  gfx::Size /*preferredSize*/) {
  ql_register_editor_classes();
  std::string error;
  auto loaded = ui::InterfaceFile::load(ql_editor_resources::interface_file("QLZelkorView"),
                                        shared_from_this(), "QLZelkorViewFactory", &error);
  if (!loaded || !uiFreshlyLoadedView) {
    uiFreshlyLoadedView.reset();
    // The loader's reason goes first, so whoever reads the log learns what is missing.
    if (!error.empty()) zelkor::systemLog(error);
    zelkor::systemLog("Zelkor: Unable to load nib for view.");
    return nullptr;
  }
  uiFreshlyLoadedView->setAU(unit);
  std::shared_ptr<ui::View> view = std::move(uiFreshlyLoadedView);
  uiFreshlyLoadedView.reset();
  return view;
}
