/*
 * Turns one command line into one session with the unit and its editor. run() has parse() either
 * fill an Options or settle the exit code, and only a filled Options reaches run_editor(). That
 * function opens the unit, applies tempo and settings, then shows the editor until its window
 * closes or its picture is written. Failures in run_editor() travel as exceptions and become a
 * message and an exit code in run(). The order in which run_editor() creates its objects matters,
 * because they are destroyed in reverse.
 */
#include "editor_command.h"

#include <CLI/CLI.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor_host.h"
#include "platform/ui/Backend.h"
#include "platform/ui/Window.h"
#include "platform/ui/x11/X11Backend.h"
#include "render_error.h"
#include "sync_settings.h"

namespace zelkor_editor {

namespace {

constexpr const char* kProgram = "zelkor-editor";

constexpr const char* kDescription =
    "zelkor-editor: the Zelkor two-band modulation effect and its editor in one window, on the\n"
    "X display that DISPLAY names. The unit and the editor are opened from the LV2 bundle as a\n"
    "host opens them; no audio is played. Closing the window quits.";

constexpr const char* kFooter =
    "Parameters start at their defaults, then every --set in order, as zelkor-render reads\n"
    "them: NAME is a parameter's exact name or its id; an effect type's VALUE is its name or\n"
    "its index (--list shows them all).\n"
    "\n"
    "Examples:\n"
    "  zelkor-editor --set \"Effect Type One=Chorus\" --set \"Rate One=3\"\n"
    "  zelkor-editor --scale 2 --screenshot editor.png\n"
    "  zelkor-editor --set \"Sync One=1/8\" --set \"Sync Two=1/4 Triplet\" --tempo 96\n"
    "\n"
    "Exit status: 0 success, 1 something is missing (the display, the bundle, the editor) or\n"
    "the picture could not be written, 2 a usage error (options, parameter values).";

// The accepted command line. An optional without a value means the option was not given, and an
// empty bundle selects default_bundle_dir().
struct Options {
  std::string bundle;
  std::vector<std::string> settings;
  double scale = 1.0;
  std::optional<std::string> screenshot;
  std::optional<std::string> tempo;
  bool list = false;
};

/// Reads the command line; the exit code instead when there is nothing to run (after --help,
/// or a usage error already reported).
std::optional<Options> parse(int argc, const char* const* argv, std::ostream& out,
                             std::ostream& err, int& exit_code) {
  Options options;
  // Plain strings receive these two values first. They move into the optionals only when the
  // option was counted, which keeps "not given" apart from "given but empty".
  std::string screenshot;
  std::string tempo;
  CLI::App app(kDescription, kProgram);
  app.footer(kFooter);
  app.get_formatter()->column_width(26);
  app.add_option("--bundle", options.bundle,
                 "The zelkor.lv2 folder to open (default: the one this program was built or "
                 "installed with)")
      ->type_name("DIR");
  // Without allow_extra_args(false) a vector option would also swallow the words after its first
  // value. This way each --set takes exactly one NAME=VALUE, and repeats append in order.
  auto* set_option =
      app.add_option("--set", options.settings,
                     "Sets a parameter before the editor opens: NAME is its exact name (\"Rate "
                     "One\") or its id, VALUE a number or, for an effect type, its name or "
                     "index; repeatable")
          ->type_name("NAME=VALUE")
          ->allow_extra_args(false);
  auto* scale_option =
      app.add_option("--scale", options.scale,
                     "Device pixels per point of the window, 0.5 to 8 (default 1)")
          ->type_name("F")
          ->check(CLI::Validator(
              [](const std::string& text) {
                double scale = 0.0;
                // The range is tested as a negated "inside" so that NaN, which fails both
                // comparisons, is refused along with 0.4 and 9.
                if (!CLI::detail::lexical_cast(text, scale) || !(scale >= 0.5 && scale <= 8.0)) {
                  return std::string("a number from 0.5 to 8, not ") + text;
                }
                // To CLI11 an empty result means the value is accepted; other text is the error
                // message.
                return std::string();
              },
              ""));
  auto* screenshot_option =
      app.add_option("--screenshot", screenshot,
                     "Writes a PNG picture of the editor once it shows the unit's values, then "
                     "quits")
          ->type_name("FILE");
  auto* tempo_option =
      app.add_option("--tempo", tempo,
                     "A tempo for the sync settings (--set \"Sync One=1/8\"), 1 to 999 beats "
                     "(quarter notes) per minute: a synced channel's Rate follows it")
          ->type_name("BPM");
  app.add_flag("--list", options.list,
               "Lists the unit's parameters (ids, units, ranges, defaults) and the effect types");

  try {
    // CLI11 reports --help as an exception too. CallForHelp derives from ParseError, so it has to
    // be caught first or asking for help would count as a usage error.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    exit_code = app.exit(e, out, err);
    return std::nullopt;
  } catch (const CLI::ParseError& e) {
    err << kProgram << ": " << e.what() << "\n"
        << "Run " << kProgram << " --help for the options.\n";
    // Replaces CLI11's own error numbers, so that every parse error ends with the documented
    // status 2.
    exit_code = kExitUsageError;
    return std::nullopt;
  }
  // Counts are compared, not values: scale holds 1.0 even when it was not given, and "--list
  // --scale 1" is refused as well.
  if (options.list &&
      (set_option->count() + scale_option->count() + screenshot_option->count() +
       tempo_option->count()) > 0) {
    err << kProgram << ": --list takes no other option but --bundle\n";
    exit_code = kExitUsageError;
    return std::nullopt;
  }
  if (screenshot_option->count() > 0) {
    if (screenshot.empty()) {
      err << kProgram << ": --screenshot needs a file name\n";
      exit_code = kExitUsageError;
      return std::nullopt;
    }
    options.screenshot = screenshot;
  }
  if (tempo_option->count() > 0) options.tempo = tempo;
  return options;
}

/// Installs the X11 backend for as long as it lives, and the previous backend again after.
class DisplayConnection {
 public:
  // If the display cannot be opened this throws before setBackend(), so the previous backend stays
  // installed and the destructor does not run.
  explicit DisplayConnection(double scale) {
    std::unique_ptr<ui::X11Backend> opened;
    try {
      opened = std::make_unique<ui::X11Backend>(nullptr, scale);
    } catch (const ui::X11Error& e) {
      throw HostError(std::string(e.what()) + " " + kProgram +
                      " shows its window on an X display.");
    }
    // The raw pointer is taken before the move, since opened is null afterwards. From then on the
    // UI layer owns the backend.
    x11 = opened.get();
    previous = ui::setBackend(std::move(opened));
  }
  // Windows shown through this backend must be gone by now, which is why run_editor() creates its
  // EditorWindow after the DisplayConnection.
  ~DisplayConnection() { ui::setBackend(std::move(previous)); }
  DisplayConnection(const DisplayConnection&) = delete;
  DisplayConnection& operator=(const DisplayConnection&) = delete;

  ui::X11Backend& backend() const { return *x11; }

 private:
  // Not owned; usable only while this object keeps the backend installed.
  ui::X11Backend* x11 = nullptr;
  std::unique_ptr<ui::Backend> previous;
};

// Each stage needs the one before it: bundle, unit, tempo and settings, editor module, display,
// window. A failure throws, and the objects made so far are released in reverse.
int run_editor(const Options& options, std::ostream& out) {
  const std::filesystem::path bundle =
      options.bundle.empty() ? default_bundle_dir() : std::filesystem::path(options.bundle);
  HostedUnit unit(bundle);
  // Returns before anything touches the display, so --list works without an X server.
  if (options.list) {
    unit.print_parameters(out);
    return kExitSuccess;
  }
  if (options.tempo) {
    try {
      unit.set_tempo(zelkor_render::parse_tempo(*options.tempo));
    } catch (const zelkor_render::RenderError& e) {
      // Rethrown with the usage code because a bad --tempo is a mistake on the command line, and
      // HostError carries its exit code up to run().
      throw HostError(e.what(), kExitUsageError);
    }
  }
  unit.apply_settings(options.settings);

  // The editor's module is found before the display is needed, so a missing piece of the
  // bundle is named even without one. The windows go before the backend that shows them, the
  // editor before the unit it edits.
  EditorFactory factory(unit.get());
  DisplayConnection display(options.scale);
  ui::X11Backend& backend = display.backend();
  EditorWindow editor(factory.make_view());
  // The result only decides whether a picture may be taken. An interactive window carries on even
  // if it has not settled in time.
  const bool settled = show_and_settle(backend, editor.window());
  if (options.screenshot) {
    // A picture taken before every value has reached its widget would show defaults.
    if (!settled) throw HostError("the editor did not finish drawing within 10 seconds");
    if (!snapshot(backend, editor.window()).writePNG(*options.screenshot)) {
      throw HostError("cannot write the picture " + *options.screenshot);
    }
    return kExitSuccess;
  }
  run_until_closed(backend, editor);
  return kExitSuccess;
}

}  // namespace

int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  // Means something only when parse() returns no options.
  int exit_code = kExitSuccess;
  const std::optional<Options> options = parse(argc, argv, out, err, exit_code);
  if (!options) return exit_code;
  try {
    return run_editor(*options, out);
  } catch (const HostError& e) {
    err << kProgram << ": " << e.what() << "\n";
    return e.exit_code();
  } catch (const std::exception& e) {
    err << kProgram << ": " << e.what() << "\n";
    return kExitFailure;
  }
}

}  // namespace zelkor_editor
