// The renderer's command line: the options zelkor-render takes, read into a CommandLine.
// Only reading happens here (which options, how many, their raw values); every value is
// checked later by run_command, before anything is written.
#pragma once

#include <optional>
#include <ostream>

#include "render_options.h"

namespace zelkor_render {

/// What reading a command line came to: the command to carry out, or, when there is none,
/// the exit code (0 after --help, 2 after a usage error, whose message went to `err`).
struct ParsedCommandLine {
  std::optional<CommandLine> command;
  int exit_code = 0;
};

/// Reads `argv` (argv[0] is the program's name). --help prints the help text to `out`.
ParsedCommandLine parse_command_line(int argc, const char* const* argv, std::ostream& out,
                                     std::ostream& err);

}  // namespace zelkor_render
