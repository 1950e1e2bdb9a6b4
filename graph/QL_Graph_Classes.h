// The unit bundle's view classes, made known to the interface-file loader.
#pragma once

/// Registers QL_FM_Oscillator_Response_View with the view layer's class registry
/// (idempotent). The graph module does this when it is loaded; a program that links the graph
/// code in calls it before loading an interface file that names the class.
void ql_register_graph_classes();
