// The graph module of the unit's bundle. An editor opens it by the name of the class it holds
// when its interface file names that class; opening it makes the class known to the view
// layer's class registry, so nothing in it is looked up by symbol name.
#include "graph/QL_Graph_Classes.h"

namespace {

struct GraphClassesOnLoad {
  GraphClassesOnLoad() { ql_register_graph_classes(); }
};

const GraphClassesOnLoad register_on_load;

}  // namespace
