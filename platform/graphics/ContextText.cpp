// Text for the context, laid out by Pango.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <memory>

#include "platform/graphics/Context.h"
#include "platform/graphics/Raster.h"

namespace gfx {

namespace {

struct GObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, GObjectUnref>;

bool usableFont(const Font& font) { return std::isfinite(font.pointSize) && font.pointSize > 0.0; }

// A layout in the user space of `cr`, or, for measuring (cr null), in a user space of
// `deviceScale` pixels per unit. 72 dpi makes a point one unit. The outlines are hinted
// lightly (fitted to the pixel grid vertically only, so the glyph shapes stay the font's)
// and the advances and glyph positions are rounded to whole device pixels: small captions
// then have sharp baselines and even spacing at 1x, and at 2x the same rounding works on
// half points. Text boxes, alignment and wrapping are laid out as before, on the rounded
// advances. Measuring hints the same way as drawing at the same scale, so a measured width
// is the width drawn.
LayoutPtr makeLayout(cairo_t* cr, const std::string& utf8, const Font& font,
                     double deviceScale = 1.0) {
  PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  pango_cairo_context_set_resolution(context, 72.0);
  pango_context_set_round_glyph_positions(context, TRUE);
  if (cr != nullptr) {
    pango_cairo_update_context(cr, context);
  } else {
    PangoMatrix matrix = PANGO_MATRIX_INIT;
    pango_matrix_scale(&matrix, deviceScale, deviceScale);
    pango_context_set_matrix(context, &matrix);
  }
  LayoutPtr layout(pango_layout_new(context));
  g_object_unref(context);

  PangoFontDescription* description = pango_font_description_new();
  pango_font_description_set_family(description, font.family.c_str());
  pango_font_description_set_weight(description,
                                    font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_absolute_size(description, font.pointSize * PANGO_SCALE);
  pango_layout_set_font_description(layout.get(), description);
  pango_font_description_free(description);

  // Pango refuses malformed UTF-8 with a warning; show what can be shown instead.
  gchar* valid = g_utf8_make_valid(utf8.data(), static_cast<gssize>(utf8.size()));
  pango_layout_set_text(layout.get(), valid, -1);
  g_free(valid);
  return layout;
}

PangoAlignment pangoAlignment(TextAlignment alignment) {
  switch (alignment) {
    case TextAlignment::left:
      return PANGO_ALIGN_LEFT;
    case TextAlignment::center:
      return PANGO_ALIGN_CENTER;
    case TextAlignment::right:
      return PANGO_ALIGN_RIGHT;
  }
  return PANGO_ALIGN_LEFT;
}

}  // namespace

void Context::drawText(const std::string& utf8, const Rect& rect, const Font& font,
                       const Color& color, TextAlignment alignment) {
  if (utf8.empty() || !usableFont(font) || rect.isEmpty() || !std::isfinite(rect.x()) ||
      !std::isfinite(rect.y()) || !std::isfinite(rect.width()) || !std::isfinite(rect.height())) {
    return;
  }
  const auto rgb = color.rgb();
  const double alpha = color.alpha() > 0.0 ? (color.alpha() < 1.0 ? color.alpha() : 1.0) : 0.0;
  paintObject(
      [&](cairo_t* cr) {
        cairo_save(cr);
        cairo_new_path(cr);
        cairo_rectangle(cr, rect.x(), rect.y(), rect.width(), rect.height());
        cairo_clip(cr);
        // Pango lays lines out downwards from a top-left origin: give it one at the
        // rectangle's top edge, with y turned down.
        cairo_translate(cr, rect.minX(), rect.maxY());
        cairo_scale(cr, 1.0, -1.0);
        LayoutPtr layout = makeLayout(cr, utf8, font);
        pango_layout_set_width(layout.get(), pango_units_from_double(rect.width()));
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
        pango_layout_set_alignment(layout.get(), pangoAlignment(alignment));
        cairo_set_source_rgba(cr, rgb[0], rgb[1], rgb[2], alpha);
        cairo_move_to(cr, 0.0, 0.0);
        pango_cairo_show_layout(cr, layout.get());
        cairo_new_path(cr);
        cairo_restore(cr);
      },
      false, false, userRectBounds(rect, 0.0));
}

Size Context::measureText(const std::string& utf8, const Font& font) const {
  if (utf8.empty() || !usableFont(font)) return {};
  const double scale = userToDeviceScale();
  const LayoutPtr layout =
      makeLayout(nullptr, utf8, font, std::isfinite(scale) && scale > 0.0 ? scale : 1.0);
  PangoRectangle logical{};
  pango_layout_get_extents(layout.get(), nullptr, &logical);
  return {pango_units_to_double(logical.width), pango_units_to_double(logical.height)};
}

}  // namespace gfx
