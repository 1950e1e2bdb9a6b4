// zelkor-editor's command line and what it does: read the options, open the unit and its
// editor, show the editor in a window until it is closed, or write a picture of it and quit.
#pragma once

#include <ostream>

namespace zelkor_editor {

/// Exit codes: success, something missing or refused, a usage error.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsageError = 2;

/// Runs zelkor-editor with `argv` (argv[0] is the program's name). The help text and --list go
/// to `out`, messages to `err` as "zelkor-editor: <what is wrong>". Returns the exit code.
int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace zelkor_editor
