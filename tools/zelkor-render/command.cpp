#include "command.h"

#include <algorithm>
#include <chrono>
#include <iomanip>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "render_error.h"
#include "renderer.h"
#include "state_file.h"
#include "sync_settings.h"
#include "unit/ZelkorParameters.h"
#include "unit_host.h"

namespace zelkor_render {

namespace {

/// Shows how far a long render has come, on one line that rewrites itself. Short renders
/// print nothing: the line appears only once a render has taken half a second.
class ProgressMeter {
 public:
  ProgressMeter(std::ostream& stream, std::string label) : err(stream), name(std::move(label)) {}
  /// A render that failed after showing progress ends the line, so that the message that
  /// follows starts on a line of its own.
  ~ProgressMeter() {
    if (shown && !finished) err << "\n" << std::flush;
  }
  ProgressMeter(const ProgressMeter&) = delete;
  ProgressMeter& operator=(const ProgressMeter&) = delete;

  void update(std::int64_t done, std::int64_t total) {
    const auto now = Clock::now();
    if (now - start < kQuietPeriod || now - last < kInterval) return;
    last = now;
    shown = true;
    err << "\rzelkor-render: rendering " << name << " ";
    if (total > 0) {
      const auto percent = std::min<std::int64_t>(100, done * 100 / total);
      err << std::setw(3) << percent << "%";
    } else {
      err << done << " frames";
    }
    err.flush();
  }

  void finish() {
    if (shown) err << "\rzelkor-render: rendering " << name << " done\n" << std::flush;
    finished = true;
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kQuietPeriod = std::chrono::milliseconds(500);
  static constexpr auto kInterval = std::chrono::milliseconds(100);

  std::ostream& err;
  std::string name;
  Clock::time_point start = Clock::now();
  Clock::time_point last{};
  bool shown = false;
  bool finished = false;
};

std::string padded(const std::string& text, std::size_t width) {
  return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

void check_command(const CommandLine& command) {
  if (command.list) {
    if (command.input || command.output || !command.settings.empty() || command.block_size ||
        command.tail || command.sample_format || command.preset || command.save_preset ||
        command.allow_truncated || command.tempo || command.beats_per_bar) {
      throw usage_error("--list takes no other arguments");
    }
    return;
  }
  if (!command.input && !command.save_preset) {
    throw usage_error("missing INPUT and OUTPUT (zelkor-render INPUT OUTPUT [options]; --help "
                      "shows the options)");
  }
  if (command.input && !command.output) {
    throw usage_error("missing OUTPUT (zelkor-render INPUT OUTPUT [options])");
  }
}

}  // namespace

void print_parameter_list(const ParameterTable& table, std::ostream& out) {
  out << "Parameters (set them with --set NAME=VALUE, by exact name or by id):\n\n";
  out << "  id  " << padded("name", 30) << padded("unit", 13) << padded("range", 16)
      << "default\n";
  for (std::size_t i = 0; i < table.size(); ++i) {
    const ParameterDescription& p = table[i];
    std::string default_text = format_number(p.default_value);
    if (!p.value_strings.empty()) {
      default_text = table.value_text(i, p.default_value) + " (" + default_text + ")";
    }
    out << std::setw(4) << p.id << "  " << padded(p.name, 30) << padded(unit_label(p.unit), 13)
        << padded(format_number(p.minimum) + " to " + format_number(p.maximum), 16)
        << default_text << "\n";
  }

  // Parameters with the same choices share one list.
  std::vector<bool> listed(table.size(), false);
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i].value_strings.empty() || listed[i]) continue;
    std::string owners;
    for (std::size_t j = i; j < table.size(); ++j) {
      if (table[j].value_strings == table[i].value_strings) {
        listed[j] = true;
        owners += (owners.empty() ? "" : ", ") + table[j].name;
      }
    }
    out << "\nEffect types (values of " << owners << "; give the name or the index):\n\n";
    for (std::size_t k = 0; k < table[i].value_strings.size(); ++k) {
      out << std::setw(4) << k << "  " << table[i].value_strings[k] << "\n";
    }
  }
  print_sync_list(out);
}

int run_command(const CommandLine& command, std::ostream& out, std::ostream& err,
                bool show_progress) {
  try {
    check_command(command);
    UnitInstance unit;
    const ParameterTable table(unit.describe_parameters());
    if (command.list) {
      print_parameter_list(table, out);
      return kExitSuccess;
    }

    // Every value of the command line is checked before any file is opened for writing.
    SyncSettings sync;
    const ParameterValues values = resolve_values(table, command, sync);
    const std::optional<double> tempo =
        command.tempo ? std::optional<double>(parse_tempo(*command.tempo)) : std::nullopt;
    const double beats_per_bar = command.beats_per_bar ? parse_beats_per_bar(*command.beats_per_bar) : 4.0;
    if (command.beats_per_bar && !command.tempo) throw usage_error("--beats-per-bar needs --tempo");
    RenderRequest request;
    request.block_size =
        command.block_size ? parse_block_size(*command.block_size) : kDefaultBlockSize;
    if (command.tail) request.tail_seconds = parse_tail(*command.tail);
    if (command.sample_format) request.sample_format = parse_sample_format(*command.sample_format);
    // The render runs at the synced rates; a saved preset keeps the Rates as set, beside
    // the sync settings.
    request.values = command.input ? synced_values(table, values, sync, tempo, beats_per_bar, err) : values;
    request.allow_truncated = command.allow_truncated;

    if (command.save_preset) {
      std::error_code ec;
      if (std::filesystem::is_directory(*command.save_preset, ec)) {
        throw usage_error("--save-preset " + command.save_preset->string() +
                          " is a folder; give a file name");
      }
      for (const auto& other : {command.input, command.output}) {
        if (other && same_file(*other, *command.save_preset)) {
          throw usage_error("--save-preset " + command.save_preset->string() +
                            " would overwrite " + other->string());
        }
      }
    }

    std::optional<RenderJob> job;
    if (command.input) {
      request.input = *command.input;
      request.output = *command.output;
      job.emplace(unit, table, request);
    } else {
      unit.restore_values(table.as_id_values(values));
    }

    // The preset holds the state the unit renders with, read back from it. It is written
    // beside its destination before the render and takes its name only after the output has:
    // a failed render leaves both as they were.
    std::optional<AtomicFile> preset;
    if (command.save_preset) {
      ParameterValues saved = table.from_id_values(unit.state().parameters, values);
      // The unit holds the synced Rates; the preset keeps the Rates as set.
      saved[kZelkorParam_RateOne] = values[kZelkorParam_RateOne];
      saved[kZelkorParam_RateTwo] = values[kZelkorParam_RateTwo];
      preset.emplace(*command.save_preset);
      preset->write(state_text(table, saved, sync));
    }

    if (job) {
      ProgressMeter meter(err, command.input->filename().string());
      const bool progress = show_progress && !command.quiet;
      const std::int64_t rendered =
          job->run(progress ? ProgressCallback([&meter](std::int64_t done, std::int64_t total) {
                     meter.update(done, total);
                   })
                            : ProgressCallback());
      meter.finish();
      const std::optional<std::int64_t> promised = job->promised_frames();
      if (promised && rendered < *promised) {
        err << "zelkor-render: " << truncation_text(*command.input, *promised, rendered)
            << "; rendered those " << rendered << " frames and the tail\n";
      }
    }
    if (preset) preset->commit();
    return kExitSuccess;
  } catch (const RenderError& e) {
    err << "zelkor-render: " << e.what() << "\n";
    return e.exit_code();
  } catch (const std::exception& e) {
    err << "zelkor-render: " << e.what() << "\n";
    return kExitProcessingError;
  }
}

}  // namespace zelkor_render
