/*
 * Converts between a small JSON document and the unit's parameter values with the two sync
 * settings. Reading takes the bytes to text, to a JSON tree, through the checks on the top-level
 * keys, and then entry by entry into working copies that reach the caller only when every entry
 * has passed. A fault in the document is thrown as a usage error, to which reading by path adds
 * the path. Writing runs the other way and takes the lowest version that can hold the settings.
 */
#include "state_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "render_error.h"

namespace zelkor_render {

namespace {

using nlohmann::json;

// State files are a few hundred bytes; anything far larger is not one.
constexpr std::size_t kLargestStateFile = 1 << 20;

std::string in_quotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

/// The parse error without the library's "[json.exception.parse_error.101] " prefix.
std::string plain_message(const json::exception& e) {
  std::string message = e.what();
  // The search is for the bracket with its space, and the erase takes both. A message that does
  // not start with a bracket, or has no such end, is passed on whole.
  const std::size_t end = message.find("] ");
  if (!message.empty() && message.front() == '[' && end != std::string::npos) {
    message.erase(0, end + 2);
  }
  return message;
}

// Builds the tree while keeping a stack with one set of keys per open object, so a name counts as
// repeated only within its own object: {"a":1,"b":{"a":2}} passes and {"a":1,"a":2} is refused.
json parse_document(std::string_view text) {
  // The library keeps the last of repeated keys silently; a state that names something twice
  // is ambiguous, so repeats are refused here.
  std::vector<std::set<std::string>> keys_per_object;
  std::string repeated;
  const json::parser_callback_t watch_keys = [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        keys_per_object.emplace_back();
        break;
      case json::parse_event_t::object_end:
        if (!keys_per_object.empty()) keys_per_object.pop_back();
        break;
      case json::parse_event_t::key:
        // The insert reports false when the key is already in the innermost set. Only the first
        // repeat is remembered, and parsing goes on.
        if (!keys_per_object.empty() && !keys_per_object.back().insert(parsed.get<std::string>()).second &&
            repeated.empty()) {
          repeated = parsed.get<std::string>();
        }
        break;
      default:
        break;
    }
    // True tells the library to keep what it has just parsed; false would drop it from the
    // document.
    return true;
  };

  json document;
  try {
    document = json::parse(text.begin(), text.end(), watch_keys);
  } catch (const json::exception& e) {
    throw usage_error("not valid JSON: " + plain_message(e));
  }
  // Tested after the parse, so a syntax error anywhere in the text is reported ahead of a repeated
  // key.
  if (!repeated.empty()) throw usage_error("the key " + in_quotes(repeated) + " appears twice");
  return document;
}

std::string describe_json(const json& value) {
  if (value.is_string()) return "the text " + value.dump();
  return value.dump();
}

// A number goes through the table's check together with its JSON text for the message. Text is
// taken only by a parameter that has choice names, so "0.8" in quotes is refused for a plain one,
// as are true, null, arrays and objects for all of them.
float value_of(const ParameterTable& table, std::size_t index, const json& value) {
  if (value.is_number()) return table.checked_number(index, value.get<double>(), value.dump());
  if (value.is_string() && !table[index].value_strings.empty()) {
    return table.choice_value(index, value.get<std::string>());
  }
  throw usage_error(table[index].name + " takes " + table.accepted_text(index) + " (got " +
                    describe_json(value) + ")");
}

}  // namespace

ParameterValues parse_state(std::string_view text, const ParameterTable& table,
                            const ParameterValues& base) {
  // The settings land in a local that is dropped: sync entries are still checked, but their values
  // do not reach the caller.
  SyncSettings sync;
  return parse_state(text, table, base, sync);
}

ParameterValues parse_state(std::string_view text, const ParameterTable& table,
                            const ParameterValues& base, SyncSettings& sync) {
  const json document = parse_document(text);
  if (!document.is_object()) {
    throw usage_error("a state file is a JSON object with \"format\": " + in_quotes(kStateFormatName) +
                      ", \"version\" and \"parameters\"");
  }
  for (const auto& [key, value] : document.items()) {
    if (key != "format" && key != "version" && key != "parameters" && key != "description") {
      throw usage_error("unknown key " + in_quotes(key) +
                        " (a state file has \"format\", \"version\", \"parameters\" and "
                        "optionally \"description\")");
    }
  }

  const auto format = document.find("format");
  // The test for a missing key must come first, because the end iterator may not be dereferenced;
  // the later checks follow the same order.
  if (format == document.end() || !format->is_string() || format->get<std::string>() != kStateFormatName) {
    throw usage_error("\"format\" must be " + in_quotes(kStateFormatName) +
                      (format == document.end() ? " (it is missing)" : " (got " + format->dump() + ")"));
  }
  const auto version = document.find("version");
  // A number written with a fraction or exponent is not an integer to the library, so 2.0 is
  // refused here although it equals 2.
  if (version == document.end() || !version->is_number_integer()) {
    throw usage_error("\"version\" must be the whole number 1 or " + std::to_string(kStateFormatVersion) +
                      (version == document.end() ? " (it is missing)" : " (got " + version->dump() + ")"));
  }
  // A whole number too large for the signed type, such as 18446744073709551615, turns negative
  // here (-1) and is then refused by the lower bound.
  const std::int64_t version_number = version->get<std::int64_t>();
  if (version_number < 1 || version_number > kStateFormatVersion) {
    throw usage_error("version " + version->dump() + " is not supported (this renderer reads versions 1 to " +
                      std::to_string(kStateFormatVersion) + ")");
  }
  const auto description = document.find("description");
  if (description != document.end() && !description->is_string()) {
    throw usage_error("\"description\" must be text (got " + description->dump() + ")");
  }
  const auto parameters = document.find("parameters");
  if (parameters == document.end() || !parameters->is_object()) {
    throw usage_error("\"parameters\" must be an object of parameter names and values" +
                      std::string(parameters == document.end() ? " (it is missing)" : ""));
  }

  ParameterValues values = base;
  // Gives the result one entry per table parameter whatever the length of the base, so that any
  // index the table resolves can be written below.
  values.resize(table.size());
  // Starts from the caller's settings, so a channel the document does not name keeps its note
  // value. Working on a copy leaves the caller's settings untouched when a later entry throws.
  SyncSettings new_sync = sync;
  std::vector<bool> given(table.size(), false);
  for (const auto& [key, value] : parameters->items()) {
    // Sync names are taken out before the table lookup, since they are not parameters of the unit
    // and have no index there.
    if (const auto channel = sync_channel_named(key)) {
      if (version_number < 2) {
        throw usage_error(in_quotes(key) + " needs \"version\": 2 (version 1 holds the unit's parameters only)");
      }
      if (value.is_string()) {
        new_sync.notes[*channel] = parse_note_value(key, value.get<std::string>());
      } else if (value.is_number()) {
        // The number is turned back into text so that one function checks both spellings: 3 and
        // 3.0 both select note value 3.
        new_sync.notes[*channel] = parse_note_value(key, value.dump());
      } else {
        parse_note_value(key, describe_json(value));  // throws, naming the values
      }
      continue;
    }
    const std::size_t index = table.resolve(key);
    // A name and an id are different keys that can resolve to one index, which the check on
    // repeated key text cannot see.
    if (given[index]) {
      throw usage_error(table[index].name + " is given twice (by name and by id)");
    }
    given[index] = true;
    values[index] = value_of(table, index, value);
  }
  sync = new_sync;
  return values;
}

ParameterValues read_state_file(const std::filesystem::path& path, const ParameterTable& table,
                                const ParameterValues& base) {
  SyncSettings sync;
  return read_state_file(path, table, base, sync);
}

ParameterValues read_state_file(const std::filesystem::path& path, const ParameterTable& table,
                                const ParameterValues& base, SyncSettings& sync) {
  const std::string what = "preset " + path.string();
  std::error_code ec;
  // Opening a folder for reading can succeed, with only the read failing later, so it is caught
  // here for a clearer message. A path that does not exist gives false and is reported by the
  // open.
  if (std::filesystem::is_directory(path, ec)) throw usage_error(what + ": it is a folder");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw usage_error("cannot read " + what + ": " + std::strerror(errno));
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof(buffer));
    // A signal that interrupts the read before any data arrives is no failure; the same read is
    // tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // Saved first because closing the file may overwrite errno.
      const int error = errno;
      ::close(fd);
      throw usage_error("cannot read " + what + ": " + std::strerror(error));
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    // Checked after each block, so an endless source is given up once the text exceeds the limit,
    // by at most one buffer of 4096 bytes.
    if (text.size() > kLargestStateFile) {
      ::close(fd);
      throw usage_error(what + ": too large for a state file");
    }
  }
  ::close(fd);
  try {
    return parse_state(text, table, base, sync);
  } catch (const RenderError& e) {
    throw with_context(what, e);
  }
}

std::string state_text(const ParameterTable& table, const ParameterValues& values,
                       const SyncSettings& sync) {
  // The ordered type keeps keys as they are inserted, here in table order; the plain type would
  // sort them by name.
  nlohmann::ordered_json parameters = nlohmann::ordered_json::object();
  for (std::size_t i = 0; i < table.size() && i < values.size(); ++i) {
    const std::string text = table.value_text(i, values[i]);
    // A text equal to the formatted number is no choice name, so such a value is stored as a JSON
    // number and not as quoted digits.
    if (!table[i].value_strings.empty() && text != format_number(values[i])) {
      parameters[table[i].name] = text;
    } else {
      // The shortest text that reads back as the stored float, so that 0.1 is written as 0.1
      // and not as the double nearest to the float nearest to 0.1. The library writes every
      // double with a fraction ("3.0"), so whole numbers go in as integers ("3").
      const std::string number = format_number(values[i]);
      double shortest = 0.0;
      std::from_chars(number.data(), number.data() + number.size(), shortest);
      // Below 2 to the power 53 a double holds every whole number exactly and the cast fits. A
      // stored 3 becomes the integer 3, while 0.8 has a fraction and stays a double.
      if (std::trunc(shortest) == shortest && std::fabs(shortest) < 0x1p53) {
        parameters[table[i].name] = static_cast<std::int64_t>(shortest);
      } else {
        parameters[table[i].name] = shortest;
      }
    }
  }
  if (sync.any()) {
    // With either channel on, both are written, the one that is off included, so reading the text
    // back sets both whatever the caller had before.
    for (std::size_t c = 0; c < 2; ++c) parameters[kSyncNames[c]] = zelkor_tempo::name_of(sync.notes[c]);
  }
  nlohmann::ordered_json document;
  document["format"] = kStateFormatName;
  document["version"] = sync.any() ? kStateFormatVersion : 1;
  document["parameters"] = std::move(parameters);
  return document.dump(2) + "\n";
}

}  // namespace zelkor_render
