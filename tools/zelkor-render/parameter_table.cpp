/*
 * Turns setting text into checked parameter values and values back into text, addressing each
 * parameter by its position in one vector of descriptions. A setting runs from apply_setting
 * through split_setting and resolve, which finds the position, to value_from_text, which tries a
 * number first and a choice name second. The check of a number and the writing of a value both ask
 * choice_index, so they agree on which floats count as choices. Input that is refused leaves as a
 * usage RenderError worded from the table's own names and ranges.
 */
#include "parameter_table.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "render_error.h"

namespace zelkor_render {

namespace {

template <class T>
std::string shortest_text(T value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return std::string(buffer, result.ptr);
}

// The result is a view into the caller's characters, so it must not outlive them. Text made only
// of blanks comes back empty.
std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  // The size test comes first because std::equal is given no end for `b` and would read past a
  // shorter one.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // std::tolower is undefined for negative values, which a plain char can hold for
           // non-ASCII bytes, hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string in_quotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

/// The whole of `text` as a number, accepting a leading '+'; false when it is not one.
bool parse_number(std::string_view text, double& number) {
  // std::from_chars refuses a leading '+', so one is dropped here. The second sign test is needed
  // because "+-5" would otherwise be read as -5.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) return false;
  }
  if (text.empty()) return false;
  // Comparing the end pointer refuses trailing text such as "5 Hz". The words "inf" and "nan" do
  // parse here; checked_number turns them away.
  const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

}  // namespace

std::string format_number(float value) { return shortest_text(value); }
std::string format_number(double value) { return shortest_text(value); }

std::string unit_symbol(AudioUnitParameterUnit unit) {
  switch (unit) {
    case kAudioUnitParameterUnit_Hertz: return "Hz";
    case kAudioUnitParameterUnit_Decibels: return "dB";
    case kAudioUnitParameterUnit_Milliseconds: return "ms";
    default: return "";
  }
}

std::string unit_label(AudioUnitParameterUnit unit) {
  switch (unit) {
    case kAudioUnitParameterUnit_Indexed: return "index";
    case kAudioUnitParameterUnit_LinearGain: return "linear gain";
    case kAudioUnitParameterUnit_Generic: return "generic";
    default: {
      const std::string symbol = unit_symbol(unit);
      // A unit without a symbol is shown by its numeric code, so the label is never empty.
      return symbol.empty() ? "unit " + std::to_string(unit) : symbol;
    }
  }
}

ParameterTable::ParameterTable(std::vector<ParameterDescription> parameters)
    : entries(std::move(parameters)) {}

// Exact names are tried before ids, so a parameter whose name is all digits would still be found
// by that name.
std::size_t ParameterTable::resolve(std::string_view key) const {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].name == key) return i;
  }

  const auto id_range = [this] {
    // With no entries std::minmax_element returns the end iterator, which must not be
    // dereferenced.
    if (entries.empty()) return std::string("none");
    const auto [lowest, highest] = std::minmax_element(
        entries.begin(), entries.end(),
        [](const ParameterDescription& a, const ParameterDescription& b) { return a.id < b.id; });
    return std::to_string(lowest->id) + " to " + std::to_string(highest->id);
  };

  const bool all_digits = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
    return c >= '0' && c <= '9';
  });
  if (all_digits) {
    AudioUnitParameterID id = 0;
    const auto result = std::from_chars(key.data(), key.data() + key.size(), id);
    // Leading zeros are accepted, so "003" finds id 3. A number too large for the id type sets
    // `ec` and ends in the same error as an id that no entry has.
    if (result.ec == std::errc() && result.ptr == key.data() + key.size()) {
      for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].id == id) return i;
      }
    }
    throw usage_error("unknown parameter id " + std::string(key) + " (ids run from " + id_range() +
                      ")");
  }

  std::string hint;
  for (const ParameterDescription& p : entries) {
    // A name that differs only in case is suggested, not accepted. If several match, the last one
    // is suggested.
    if (equal_ignoring_case(p.name, key)) hint = " (did you mean " + in_quotes(p.name) + "?)";
  }
  const std::string example = entries.empty() ? std::string("Rate One") : entries.front().name;
  throw usage_error("unknown parameter " + in_quotes(key) + hint +
                    "; give a parameter's exact name, such as " + in_quotes(example) +
                    ", or its id, " + id_range() + " (--list shows them all)");
}

ParameterValues ParameterTable::defaults() const {
  ParameterValues values;
  values.reserve(entries.size());
  for (const ParameterDescription& p : entries) values.push_back(p.default_value);
  return values;
}

std::string ParameterTable::range_text(std::size_t index) const {
  const ParameterDescription& p = entries.at(index);
  const std::string symbol = unit_symbol(p.unit);
  return format_number(p.minimum) + " to " + format_number(p.maximum) +
         (symbol.empty() ? "" : " " + symbol);
}

std::string ParameterTable::accepted_text(std::size_t index) const {
  const ParameterDescription& p = entries.at(index);
  if (p.value_strings.empty()) return "a number from " + range_text(index);
  std::string choices;
  for (const std::string& s : p.value_strings) choices += in_quotes(s) + ", ";
  return "one of " + choices + "or an index from " + range_text(index);
}

float ParameterTable::checked_number(std::size_t index, double number, std::string_view given) const {
  const ParameterDescription& p = entries.at(index);
  // The magnitude is tested before the cast, since converting a double beyond float's range is
  // undefined; 1e300 is refused here and `value` becomes a placeholder 0.
  bool accepted = std::isfinite(number) && std::fabs(number) <= static_cast<double>(std::numeric_limits<float>::max());
  float value = accepted ? static_cast<float>(number) : 0.0f;
  // -0 (also a tiny negative number that rounds to it) is 0: as an index it is choice 0,
  // whose state text ("Tremolo") reads back as +0, and every value must read back from a
  // saved state as the very float it was.
  if (value == 0.0f) value = 0.0f;
  // The range is checked on the value the unit will hold, so that every value a state file
  // saved (the shortest text of a stored float) reads back as accepted.
  accepted = accepted && value >= p.minimum && value <= p.maximum;
  // For a choice parameter, being in range is not enough: 2.5 is refused. The test sees the
  // rounded float, so 1.00000001 becomes 1 and is accepted as index 1.
  if (accepted && !p.value_strings.empty()) accepted = choice_index(index, value) >= 0;
  if (!accepted) {
    throw usage_error(p.name + " takes " + accepted_text(index) + " (got " +
                      (given.empty() ? format_number(number) : std::string(given)) + ")");
  }
  return value;
}

float ParameterTable::choice_value(std::size_t index, std::string_view name) const {
  const ParameterDescription& p = entries.at(index);
  for (std::size_t i = 0; i < p.value_strings.size(); ++i) {
    // A choice's value is its position in the list, so the third name gives 2.
    if (p.value_strings[i] == name) return static_cast<float>(i);
  }
  std::string hint;
  for (const std::string& s : p.value_strings) {
    if (equal_ignoring_case(s, name)) hint = " (did you mean " + in_quotes(s) + "?)";
  }
  throw usage_error(p.name + " takes " + accepted_text(index) + " (got " + in_quotes(name) + ")" +
                    hint);
}

float ParameterTable::value_from_text(std::size_t index, std::string_view text) const {
  const ParameterDescription& p = entries.at(index);
  const std::string_view value = trim(text);
  double number = 0.0;
  // Numbers come first, so a choice whose name is itself a number cannot be picked by that name;
  // the text is taken as an index.
  if (parse_number(value, number)) return checked_number(index, number, value);
  if (!p.value_strings.empty()) return choice_value(index, value);
  throw usage_error(p.name + " takes " + accepted_text(index) + " (got " + in_quotes(value) + ")");
}

long ParameterTable::choice_index(std::size_t index, float value) const {
  const ParameterDescription& p = entries.at(index);
  // Written as a negated "inside" test so that NaN, which fails both comparisons, also gives -1.
  if (p.value_strings.empty() || !(value >= p.minimum && value <= p.maximum)) return -1;
  // Fractions and negatives must be gone before the cast to an unsigned index below.
  if (std::nearbyint(value) != value || value < 0.0f) return -1;
  const auto i = static_cast<std::size_t>(value);
  // The range may reach beyond the list of names; giving -1 there keeps value_text from indexing
  // past its end.
  return i < p.value_strings.size() ? static_cast<long>(i) : -1;
}

std::string ParameterTable::value_text(std::size_t index, float value) const {
  const long choice = choice_index(index, value);
  if (choice >= 0) return entries.at(index).value_strings[static_cast<std::size_t>(choice)];
  return format_number(value);
}

std::vector<std::pair<AudioUnitParameterID, float>> ParameterTable::as_id_values(
    const ParameterValues& values) const {
  std::vector<std::pair<AudioUnitParameterID, float>> pairs;
  pairs.reserve(entries.size());
  // Stops at the shorter of the two, so a short `values` yields fewer pairs and surplus values are
  // ignored.
  for (std::size_t i = 0; i < entries.size() && i < values.size(); ++i) {
    pairs.emplace_back(entries[i].id, values[i]);
  }
  return pairs;
}

ParameterValues ParameterTable::from_id_values(
    const std::vector<std::pair<AudioUnitParameterID, float>>& state,
    const ParameterValues& fallback) const {
  ParameterValues values = fallback;
  // Makes the result match the table even if `fallback` does not: missing places become 0 and
  // extra ones are cut.
  values.resize(entries.size());
  for (const auto& [id, value] : state) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // Ids that no entry has are skipped, and when the state repeats an id its last value stays.
      // No range check happens here.
      if (entries[i].id == id) values[i] = value;
    }
  }
  return values;
}

std::pair<std::string, std::string> split_setting(std::string_view setting) {
  // Only the first '=' splits, so "A=B=C" gives the name "A" and the value "B=C".
  const std::size_t equals = setting.find('=');
  if (equals == std::string_view::npos) {
    throw usage_error("expected NAME=VALUE, such as \"Rate One=1.5\"");
  }
  const std::string_view name = trim(setting.substr(0, equals));
  const std::string_view value = trim(setting.substr(equals + 1));
  if (name.empty()) throw usage_error("the parameter name before '=' is missing");
  if (value.empty()) throw usage_error("the value after '=' is missing");
  return {std::string(name), std::string(value)};
}

void apply_setting(const ParameterTable& table, std::string_view setting, ParameterValues& values) {
  try {
    const auto [name, value] = split_setting(setting);
    const std::size_t index = table.resolve(name);
    const float v = table.value_from_text(index, value);
    // Resized and written only after every step that can refuse the setting, so a usage error
    // leaves `values` as it was.
    values.resize(table.size());
    values[index] = v;
  } catch (const RenderError& e) {
    // with_context keeps the failure kind, and with it the exit code.
    throw with_context("--set " + in_quotes(setting), e);
  }
}

}  // namespace zelkor_render
