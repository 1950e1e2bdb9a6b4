// Where the editor's interface files are: beside the editor's module in its bundle.
#pragma once

#include <string>

namespace ql_editor_resources {

/// The folder holding the editor's resources: the folder of the module this code is linked
/// into, unless set_directory chose another (for programs and tests that link the editor in).
std::string directory();
void set_directory(std::string directory);
/// The path of the interface file `name` ("QLZelkorView", "QL_Zelkor_Preferences").
std::string interface_file(const char* name);

}  // namespace ql_editor_resources
