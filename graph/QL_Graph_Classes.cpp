/*
 * Gives the class registry a factory that builds the graph view from a frame, once, however often
 * registration is asked for.
 */
#include "graph/QL_Graph_Classes.h"

#include <memory>

#include "graph/QL_FM_Oscillator_Response_View.h"
#include "platform/ui/InterfaceFile.h"

void ql_register_graph_classes() {
  static bool done = false;
  if (done) return;
  done = true;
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
