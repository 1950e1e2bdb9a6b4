// The unit's parameters as the renderer's settings see them: finding a parameter by its name
// or id, reading a value from text (a number, or a choice name for an indexed parameter),
// checking it against the parameter's range, and writing values and ranges for people.
//
// The table is filled from the unit's own answers (UnitInstance::describe_parameters), so the
// renderer never keeps a second copy of the parameter set.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "unit_host.h"

namespace zelkor_render {

/// The shortest decimal text that reads back as exactly `value` ("1.5", "-80", "0.1").
std::string format_number(float value);
/// The same for a double ("25", "1e+300").
std::string format_number(double value);

/// A parameter unit in a range message: "dB", "Hz", "ms", or empty for plain numbers.
std::string unit_symbol(AudioUnitParameterUnit unit);
/// A parameter unit in the parameter list: "dB", "Hz", "ms", "linear gain", "index", "generic".
std::string unit_label(AudioUnitParameterUnit unit);

/// One value per parameter of a table, in the table's order.
using ParameterValues = std::vector<float>;

class ParameterTable {
 public:
  explicit ParameterTable(std::vector<ParameterDescription> parameters);

  const std::vector<ParameterDescription>& parameters() const noexcept { return entries; }
  std::size_t size() const noexcept { return entries.size(); }
  const ParameterDescription& operator[](std::size_t index) const { return entries.at(index); }

  /// The position of the parameter that `key` names: its exact name ("Rate One") or its id
  /// in decimal ("3"). A usage error naming `key` when there is none.
  std::size_t resolve(std::string_view key) const;

  /// Every parameter's default value.
  ParameterValues defaults() const;

  /// A parameter's range for messages: "0 to 20 Hz", "-80 to 12 dB".
  std::string range_text(std::size_t index) const;
  /// What a parameter accepts, for messages: "a number from 0 to 20 Hz", or for a choice
  /// parameter "one of "Tremolo", ..., or an index from 0 to 11".
  std::string accepted_text(std::size_t index) const;

  /// `number` as the parameter's value; a usage error naming the parameter and its range when
  /// it is not finite or outside the range, or not a whole index for a choice parameter.
  /// `given` is how the value was written, for the message (the number itself when empty).
  float checked_number(std::size_t index, double number, std::string_view given = {}) const;
  /// The value of a choice parameter's choice `name` (exact); a usage error listing the choices.
  float choice_value(std::size_t index, std::string_view name) const;
  /// A value written as text: a number, or for a choice parameter a choice name or its index.
  float value_from_text(std::size_t index, std::string_view text) const;

  /// A value for people and state files: a choice parameter's choice name when the value is
  /// one of its indices, the number otherwise.
  std::string value_text(std::size_t index, float value) const;

  /// `values` as (id, value) pairs, for the unit's state.
  std::vector<std::pair<AudioUnitParameterID, float>> as_id_values(const ParameterValues& values) const;
  /// The values of a unit state, in table order; parameters the state lacks keep `fallback`'s.
  ParameterValues from_id_values(const std::vector<std::pair<AudioUnitParameterID, float>>& state,
                                 const ParameterValues& fallback) const;

 private:
  /// The choice index `value` stands for, or -1 when it is not one.
  long choice_index(std::size_t index, float value) const;

  std::vector<ParameterDescription> entries;
};

/// Splits "NAME=VALUE" at its first '=' and trims blanks around both parts; a usage error
/// when there is no '=' or a part is empty.
std::pair<std::string, std::string> split_setting(std::string_view setting);

/// Applies one "NAME=VALUE" setting to `values`; usage errors start with the setting itself.
void apply_setting(const ParameterTable& table, std::string_view setting, ParameterValues& values);

}  // namespace zelkor_render
