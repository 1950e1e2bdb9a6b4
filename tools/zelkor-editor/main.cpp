// zelkor-editor: the Zelkor unit and its editor in one window, without a DAW. A host of both:
// it opens the unit through the entry the LV2 bundle's module exports and the editor through
// the unit's own editor description, as any host does. It plays no audio.
//
//   zelkor-editor [--bundle DIR] [--set NAME=VALUE]... [--scale F] [--screenshot FILE]
//   zelkor-editor [--bundle DIR] --list
#include <iostream>

#include "editor_command.h"

int main(int argc, char** argv) { return zelkor_editor::run(argc, argv, std::cout, std::cerr); }
