// Colours as bytes, for storing them where only data can go (the user's preferences).
//
// The bytes are a short line of text that names its format and version, the colour's device
// space and its components:
//
//   zelkor-color 1 rgb 0 0.15 0.8 1
//   zelkor-color 1 gray 0.5 1
//   zelkor-color 1 cmyk 0 0.2 0.4 0.1 1
//
// Numbers are written in their shortest form that reads back to the same double, in the C
// locale whatever the host's locale is, so a colour comes back exactly as it was archived.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/ui/Color.h"

namespace ui {

/// The colour as archive bytes. Components outside [0, 1] are clamped into it (not-a-number
/// as 0) so that everything archived can be read back.
std::vector<std::uint8_t> archiveColor(const Color& color);

/// The colour the bytes hold, or nothing when they are not exactly an archive of this format:
/// another format or version, an unknown space, the wrong number of components, a component
/// that is not a finite number in [0, 1], extra or missing spaces, or trailing bytes.
std::optional<Color> unarchiveColor(const std::vector<std::uint8_t>& bytes);

}  // namespace ui
