/*
 * Turns the program's arguments into a CommandLine, or into an exit code when help was asked for
 * or the arguments do not parse. CLI11 only splits and recognises the arguments here: option
 * values are gathered as text in local strings and copied into the command after a successful
 * parse. Their ranges and the combinations of options are checked later by run_command(), so those
 * errors do not come from CLI11.
 */
#include "command_line.h"

#include <CLI/CLI.hpp>
#include <string>

#include "command.h"

namespace zelkor_render {

namespace {

constexpr const char* kDescription =
    "zelkor-render: renders an audio file through the Zelkor two-band modulation effect.\n"
    "INPUT is anything libsndfile reads (WAV, FLAC, AIFF, Ogg ...), mono or stereo; it is\n"
    "rendered at its own sample rate and OUTPUT gets the input's container.";

// The exit statuses named here have to agree with the kExit constants in command.h.
constexpr const char* kFooter =
    "Parameters start at their defaults; --preset replaces those it names, then every --set\n"
    "in order. NAME is a parameter's exact name or its id; an effect type's VALUE is its\n"
    "name or its index (zelkor-render --list shows them all).\n"
    "\n"
    "Examples:\n"
    "  zelkor-render in.wav out.wav --set \"Effect Type Two=Chorus\" --set \"Amplitude Two=0.8\"\n"
    "  zelkor-render in.flac out.flac --preset presets/jet-flanger.json --tail 2\n"
    "  zelkor-render --preset presets/pan-vibrato.json --set \"Rate One=3\" --save-preset mine.json\n"
    "  zelkor-render in.wav out.wav --set \"Amplitude One=1\" --set \"Sync One=1/8\" --tempo 96\n"
    "\n"
    "OUTPUT is written under a temporary name beside it and renamed into place when complete;\n"
    "it is never the input. Exit status: 0 success, 1 the files could not be processed, 2 a\n"
    "usage error (options, values, the preset). Nothing is written when there is an error.";

}  // namespace

ParsedCommandLine parse_command_line(int argc, const char* const* argv, std::ostream& out,
                                     std::ostream& err) {
  CommandLine command;
  // CLI11 keeps references to these strings and to the fields of `command`, and fills them during
  // parse(), so they must live until then.
  std::string input, output, block_size, tail, sample_format, preset, save_preset, tempo,
      beats_per_bar;

  CLI::App app(kDescription, "zelkor-render");
  app.footer(kFooter);
  app.get_formatter()->column_width(26);
  // Neither positional is marked required, because --list takes none and --save-preset can work
  // without them; check_command() reports what is missing.
  app.add_option("INPUT", input, "The audio file to render")->type_name("");
  app.add_option("OUTPUT", output, "Where to write the result")->type_name("");
  // Without allow_extra_args(false) one --set could take the words after it as well, and "--set
  // 3=1 in.wav out.wav" would lose its files to the settings.
  app.add_option("--set", command.settings,
                 "Sets a parameter: NAME is its exact name (\"Rate One\") or its id, VALUE a "
                 "number or, for an effect type, its name or index; repeatable")
      ->type_name("NAME=VALUE")
      ->allow_extra_args(false);
  // The returned pointer is kept so that count() can tell after parsing whether the option was
  // given.
  auto* preset_option =
      app.add_option("--preset", preset, "Reads parameter values from a state file, before any --set")
          ->type_name("FILE");
  auto* save_option = app.add_option("--save-preset", save_preset,
                                     "Writes the resulting parameter values as a state file")
                          ->type_name("FILE");
  auto* block_option =
      app.add_option("--block-size", block_size, "Frames per render call, 1 to 8192 (default 512)")
          ->type_name("N");
  // Kept as text so that "--tail 0" stays distinct from no --tail, which leaves the request's tail
  // length unset.
  auto* tail_option = app.add_option("--tail", tail,
                                     "Seconds of silence rendered after the input so that "
                                     "repeats ring out, 0 to 60 (default: the unit's tail time, "
                                     "1 s); 0 gives exactly the input's length")
                          ->type_name("SECONDS");
  // The word is not checked here; parse_sample_format() refuses unknown ones.
  auto* format_option = app.add_option("--format", sample_format,
                                       "Output sample format: pcm16, pcm24, pcm32, float, double "
                                       "(default: the input's)")
                            ->type_name("FORMAT");
  auto* tempo_option =
      app.add_option("--tempo", tempo,
                     "The song's tempo, 1 to 999 beats (quarter notes) per minute, for the sync "
                     "settings (--set \"Sync One=1/8\"): playing from bar 0 at the render's start")
          ->type_name("BPM");
  // run_command() refuses this option without --tempo, and uses 4 when it is absent.
  auto* beats_option = app.add_option("--beats-per-bar", beats_per_bar,
                                      "Beats per bar for the bar values of the sync settings, 1 to "
                                      "64 (default 4)")
                           ->type_name("N");
  app.add_flag("--list", command.list,
               "Lists the parameters (ids, units, ranges, defaults) and the effect types");
  app.add_flag("--allow-truncated", command.allow_truncated,
               "Renders the frames an input cut short holds (by default an input that ends "
               "before the length its header promises is refused)");
  // The one option besides --list itself that check_command() lets stand next to --list.
  app.add_flag("-q,--quiet", command.quiet, "Shows no progress");

  ParsedCommandLine parsed;
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    parsed.exit_code = app.exit(e, out, err);
    return parsed;
  } catch (const CLI::ParseError& e) {
    // Printed here instead of through app.exit(), so that the message has the program's usual
    // prefix and the exit code is 2 instead of one of CLI11's own.
    err << "zelkor-render: " << e.what() << "\n"
        << "Run zelkor-render --help for the options.\n";
    parsed.exit_code = kExitUsageError;
    return parsed;
  }

  // An empty INPUT or OUTPUT counts as missing, so check_command() reports it.
  if (!input.empty()) command.input = input;
  if (!output.empty()) command.output = output;
  // The options go by count() instead of by content: one that was given is passed on whatever its
  // text, and its parser in run_command() judges it.
  if (preset_option->count() > 0) command.preset = preset;
  if (save_option->count() > 0) command.save_preset = save_preset;
  if (block_option->count() > 0) command.block_size = block_size;
  if (tail_option->count() > 0) command.tail = tail;
  if (format_option->count() > 0) command.sample_format = sample_format;
  if (tempo_option->count() > 0) command.tempo = tempo;
  if (beats_option->count() > 0) command.beats_per_bar = beats_per_bar;
  // Moved only now, after the flags and settings bound directly to `command` and the copied
  // strings are all in place.
  parsed.command = std::move(command);
  return parsed;
}

}  // namespace zelkor_render
