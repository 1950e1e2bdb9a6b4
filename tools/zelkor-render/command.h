// The renderer's commands: list the parameters, write a preset, render a file. Every check
// runs before anything is written; a failure is reported as "zelkor-render: <what is wrong>"
// and leaves every existing file as it was.
#pragma once

#include <ostream>

#include "parameter_table.h"
#include "render_options.h"

namespace zelkor_render {

/// Exit codes: success, a processing failure, a usage error.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitProcessingError = 1;
inline constexpr int kExitUsageError = 2;

/// Prints the parameters (id, name, unit, range, default) and the choices of the indexed
/// parameters, as --list shows them.
void print_parameter_list(const ParameterTable& table, std::ostream& out);

/// Carries out `command`. Results go to `out`, messages and progress to `err`; progress only
/// when `show_progress` and the command is not --quiet. Returns the exit code.
int run_command(const CommandLine& command, std::ostream& out, std::ostream& err,
                bool show_progress);

}  // namespace zelkor_render
