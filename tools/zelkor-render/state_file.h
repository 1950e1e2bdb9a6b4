// State files: the unit's parameter values as a small JSON document that people can read and
// edit, and that --preset reads and --save-preset writes.
//
//   {
//     "format": "zelkor-state",
//     "version": 2,
//     "description": "optional free text",
//     "parameters": {
//       "Effect Type Two": "Chorus",
//       "Rate Two": 0.8,
//       "3": 1.5,
//       "Sync One": "1/8"
//     }
//   }
//
// Version 1 holds the unit's parameters only. Version 2 adds the tempo-sync settings "Sync
// One" and "Sync Two" (a note value's name or number) among them; a state with both off is
// written as version 1, so that it reads everywhere version 1 does, and version 1 files read
// with both off.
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
#include "sync_settings.h"

namespace zelkor_render {

inline constexpr std::string_view kStateFormatName = "zelkor-state";
inline constexpr int kStateFormatVersion = 2;  ///< the newest version read and written

/// `base` with the values the state document `text` names replaced; a usage error naming the
/// problem (and, for a parameter, its range) when the document is not a valid state.
ParameterValues parse_state(std::string_view text, const ParameterTable& table,
                            const ParameterValues& base);
/// The same, and `sync` with the sync settings the document names replaced.
ParameterValues parse_state(std::string_view text, const ParameterTable& table,
                            const ParameterValues& base, SyncSettings& sync);
/// The same for the file at `path`; messages start with "preset <path>".
ParameterValues read_state_file(const std::filesystem::path& path, const ParameterTable& table,
                                const ParameterValues& base);
ParameterValues read_state_file(const std::filesystem::path& path, const ParameterTable& table,
                                const ParameterValues& base, SyncSettings& sync);

/// The state document for `values` and `sync`: every parameter by name, in table order,
/// indexed parameters by their choice name, then the sync settings when one is on.
std::string state_text(const ParameterTable& table, const ParameterValues& values,
                       const SyncSettings& sync = {});
}  // namespace zelkor_render
