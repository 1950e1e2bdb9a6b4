/*
 * Supplies the interface fonts at a given size and draws attributed strings by translating font,
 * colour and alignment into their graphics-layer forms for the current context.
 */
#include "platform/ui/Text.h"

#include "platform/ui/GraphicsContext.h"

namespace ui {

Font Font::systemFontOfSize(double points) { return Font(gfx::Font{"DejaVu Sans", points, false}); }

Font Font::titleBarFontOfSize(double points) {
  return Font(gfx::Font{"DejaVu Sans", points, true});
}

namespace {

// Left and natural leave the switch together and share the final return, which also makes left the
// result for a value outside the enumerators.
gfx::TextAlignment toGfx(TextAlignment alignment) {
  switch (alignment) {
    case TextAlignment::center:
      return gfx::TextAlignment::center;
    case TextAlignment::right:
      return gfx::TextAlignment::right;
    case TextAlignment::left:
    case TextAlignment::natural:
      break;
  }
  return gfx::TextAlignment::left;  // natural is left for the left-to-right interface
}

}  // namespace

void drawStringInRect(const std::string& text, const Rect& rect, const TextAttributes& attributes) {
  gfx::Context* ctx = GraphicsContext::currentContext();
  if (!ctx) return;
  ctx->drawText(text, rect, attributes.font.gfxFont(), attributes.foregroundColor.gfxColor(),
                toGfx(attributes.paragraphStyle.alignment));
}

}  // namespace ui
