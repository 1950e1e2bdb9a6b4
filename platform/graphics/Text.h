// Fonts and text layout for drawing strings into rectangles.
#pragma once

#include <string>

namespace gfx {

/// A font by family, size in points and weight. Families are looked up through fontconfig;
/// the editor uses DejaVu Sans.
struct Font {
  std::string family = "DejaVu Sans";
  double pointSize = 12.0;
  bool bold = false;
  friend bool operator==(const Font&, const Font&) = default;
};

enum class TextAlignment { left, center, right };

}  // namespace gfx
