// The editor bundle's module. A host opens it from the location the unit's editor description
// gives and then asks the view layer's class registry for the factory class that description
// names; opening the module is what makes the editor's classes known, so nothing in it has to
// be looked up by symbol name.
#include "editor/QLZelkorViewFactory.h"

namespace {

struct EditorClassesOnLoad {
  EditorClassesOnLoad() { ql_register_editor_classes(); }
};

const EditorClassesOnLoad register_on_load;

}  // namespace
