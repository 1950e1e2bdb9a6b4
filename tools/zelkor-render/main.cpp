// zelkor-render: renders audio files through the Zelkor unit, offline, exactly as the unit
// computes them. A host of the unit: it talks to it only through the component entry.
//
//   zelkor-render INPUT OUTPUT [--set NAME=VALUE]... [--preset FILE] [--save-preset FILE]
//                 [--block-size N] [--tail SECONDS] [--format FORMAT] [--quiet]
//   zelkor-render --list
//   zelkor-render [--preset FILE] [--set NAME=VALUE]... --save-preset FILE
#include <unistd.h>

#include <csignal>
#include <iostream>

#include "command.h"
#include "command_line.h"
#include "renderer.h"

namespace {

void stop_on_signal(int) { zelkor_render::request_stop(); }

}  // namespace

int main(int argc, char** argv) {
  const zelkor_render::ParsedCommandLine parsed =
      zelkor_render::parse_command_line(argc, argv, std::cout, std::cerr);
  if (!parsed.command) return parsed.exit_code;

  // An interrupted render stops at the end of a block and removes its temporary file.
  std::signal(SIGINT, stop_on_signal);
  std::signal(SIGTERM, stop_on_signal);
  std::signal(SIGHUP, stop_on_signal);

  return zelkor_render::run_command(*parsed.command, std::cout, std::cerr,
                                    ::isatty(STDERR_FILENO) == 1);
}
