/*
 * Builds an editor by loading its interface file with the factory as owner, picking up the view
 * that the loader leaves in uiFreshlyLoadedView, and connecting it to the unit.
 */
#include "editor/QLZelkorViewFactory.h"

#include "editor/QLZelkorView.h"
#include "editor/QL_Editor_Resources.h"
#include "platform/log/SystemLog.h"
#include "platform/ui/InterfaceFile.h"

std::shared_ptr<ui::View> QLZelkorViewFactory::uiViewForAudioUnit(AudioUnit unit,
                                                                  gfx::Size /*preferredSize*/) {
  // The loader has to know the editor's classes before it reads the file.
  ql_register_editor_classes();
  auto loaded = ui::InterfaceFile::load(ql_editor_resources::interface_file("QLZelkorView"),
                                        shared_from_this(), "QLZelkorViewFactory", nullptr);
  if (!loaded || !uiFreshlyLoadedView) {
    uiFreshlyLoadedView.reset();
    zelkor::systemLog("Zelkor: Unable to load nib for view.");
    return nullptr;
  }
  uiFreshlyLoadedView->setAU(unit);
  // Moved out so that the factory keeps no reference to the view.
  std::shared_ptr<ui::View> view = std::move(uiFreshlyLoadedView);
  uiFreshlyLoadedView.reset();
  return view;
}
