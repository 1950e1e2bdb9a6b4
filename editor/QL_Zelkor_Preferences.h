// The two colour preferences of the editor: where they are stored and how they are read and
// written. Every editor of the plug-in, in any host, shares them.
#pragma once

#include <optional>

#include "platform/ui/Color.h"

namespace ql_preferences {

/// The keys, in the any-application / current-user / current-host domain.
inline constexpr const char* info_color_key = "org.zelkor.tarrow_info_color";
inline constexpr const char* readout_color_key = "org.zelkor.tarrow_readout_color";

/// The colours used when a preference is missing or does not read back.
ui::Color default_info_color();     // (0, 0.15, 0.8, 1)
ui::Color default_readout_color();  // (0.8, 0.65, 0.2, 1)

/// Whether anything is stored under the key (a colour or not).
bool is_stored(const char* key);
/// The colour stored under the key, or nothing when it is missing or not a colour.
std::optional<ui::Color> read_color(const char* key);
/// Archives the colour under the key (in memory until synchronize).
void write_color(const char* key, const ui::Color& color);
/// Writes the domain to persistent storage; false when it could not be written.
bool synchronize();

}  // namespace ql_preferences
