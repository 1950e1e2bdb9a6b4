// State files: the unit's parameter values as a small JSON document that people can read and
// edit, and that --preset reads and --save-preset writes.
//
//   {
//     "format": "zelkor-state",
//     "version": 1,
//     "description": "optional free text",
//     "parameters": {
//       "Effect Type Two": "Chorus",
//       "Rate Two": 0.8,
//       "3": 1.5
//     }
//   }
//
// Parameters are named exactly as the unit names them, or by their id in decimal; an
// indexed parameter takes one of its choice names or its index. Parameters the file leaves
// out keep the values they had. Anything else (another format, a newer version, unknown
// keys, a parameter given twice, wrong types, values outside a parameter's range) is refused
// as a whole: a file is applied completely or not at all.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "parameter_table.h"

namespace zelkor_render {

inline constexpr std::string_view kStateFormatName = "zelkor-state";
inline constexpr int kStateFormatVersion = 1;

/// `base` with the values the state document `text` names replaced; a usage error naming the
/// problem (and, for a parameter, its range) when the document is not a valid state.
ParameterValues parse_state(std::string_view text, const ParameterTable& table,
                            const ParameterValues& base);
/// The same for the file at `path`; messages start with "preset <path>".
ParameterValues read_state_file(const std::filesystem::path& path, const ParameterTable& table,
                                const ParameterValues& base);

/// The state document for `values`: every parameter by name, in table order, indexed
/// parameters by their choice name.
std::string state_text(const ParameterTable& table, const ParameterValues& values);
}  // namespace zelkor_render
