// Fonts, paragraph styles, text attribute sets and string drawing.
#pragma once

#include <string>

#include "platform/graphics/Geometry.h"
#include "platform/graphics/Text.h"
#include "platform/ui/Color.h"

namespace ui {

using gfx::Rect;

class Font {
 public:
  Font() = default;
  explicit Font(gfx::Font f) : f_(std::move(f)) {}
  /// The interface font (DejaVu Sans) at the size in points.
  static Font systemFontOfSize(double points);
  /// The font of window titles (DejaVu Sans Bold) at the size in points.
  static Font titleBarFontOfSize(double points);
  double pointSize() const { return f_.pointSize; }
  const gfx::Font& gfxFont() const { return f_; }
  friend bool operator==(const Font&, const Font&) = default;

 private:
  gfx::Font f_;
};

enum class TextAlignment { left, center, right, natural };

struct ParagraphStyle {
  TextAlignment alignment = TextAlignment::natural;
  /// The default paragraph style (natural alignment).
  static ParagraphStyle defaultParagraphStyle() { return {}; }
  friend bool operator==(const ParagraphStyle&, const ParagraphStyle&) = default;
};

/// A mutable attribute set for drawing a string: font, foreground colour, paragraph style.
struct TextAttributes {
  Font font = Font::systemFontOfSize(12.0);
  Color foregroundColor = Color::blackColor();
  ParagraphStyle paragraphStyle;
  friend bool operator==(const TextAttributes&, const TextAttributes&) = default;
};

/// Draws the string into the rectangle of the current context's user space, as a string is
/// drawn into a rectangle in an unflipped view: from the rectangle's top edge down, wrapped
/// at its width, aligned by the paragraph style (natural is left), clipped to the rectangle.
/// Does nothing when no context is current.
void drawStringInRect(const std::string& text, const Rect& rect, const TextAttributes& attributes);

}  // namespace ui
