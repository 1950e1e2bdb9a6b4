// Drawing helpers shared by the layer's own controls (not part of the view layer's interface).
#pragma once

#include <string>

#include "platform/graphics/Context.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Text.h"

namespace ui::detail {

/// Appends a rectangle with circular corners of the radius (limited to half the shorter side)
/// to the context's current path.
void addRoundedRect(gfx::Context& context, const gfx::Rect& rect, double radius);

/// The height of one line of text in the font.
double lineHeight(const gfx::Context& context, const gfx::Font& font);

/// A context for measuring text outside the drawing cycle.
const gfx::Context& measuringContext();

}  // namespace ui::detail
