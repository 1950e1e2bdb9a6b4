// The widgets' shared drawing vocabulary: the shading laws, the colour blocks they read, and
// the recipe that draws one shaded element (body panel, end caps, shine, two-dimensional
// background, the big knob's face).
//
// Every law has the evaluator signature of a shading function: (colour block, pointer to the
// input t, pointer to four outputs red, green, blue, alpha). The laws are written once here;
// each widget picks the forms its look needs. Outputs outside [0, 1] are clamped by the
// shading, not by the laws.
#pragma once

#include <memory>

#include "platform/graphics/Color.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Shading.h"

namespace ql_drawing {

using gfx::Point;
using gfx::Rect;

using Law = void (*)(void* info, const double* in, double* out);

// ---- the laws --------------------------------------------------------------------------------
void bg_panel_evaluate_editor_view(void* info, const double* in, double* out);
void bg_panel_evaluate_strip(void* info, const double* in, double* out);
void bg_panel_evaluate_panel_view(void* info, const double* in, double* out);  // block: c0
void bg_sidebars_evaluate_editor_view(void* info, const double* in, double* out);
void bg_sidebars_evaluate_strip(void* info, const double* in, double* out);  // c0 inner, c1 outer
void bg_sidebars_evaluate_panel_view(void* info, const double* in, double* out);  // block: c0
/// The gloss band of the strip widgets, 0.35 <= t <= 0.65.
void shine_overlay_evaluate(void* info, const double* in, double* out);
/// The button's form: alpha multiplied by the block's first colour's alpha.
void shine_overlay_evaluate_button(void* info, const double* in, double* out);
/// The response graph's form: the band 0.15 <= t <= 0.85 with the same formula.
void shine_overlay_evaluate_graph(void* info, const double* in, double* out);
void body_panel_evaluate(void* info, const double* in, double* out);           // c0, c1
void knob_shine_evaluate(void* info, const double* in, double* out);           // c0, c1
void two_color_span_evaluate_knob(void* info, const double* in, double* out);  // c0, c1
void two_color_span_evaluate_menu(void* info, const double* in, double* out);  // six doubles

/// Frees a colour block made by make_two_color_block or create_radial_shader_function; a
/// null block is ignored.
void release_two_color_info(void* info);

/// A heap block of eight doubles holding c0 then c1 (each red, green, blue, alpha), or null
/// when it cannot be allocated.
double* make_two_color_block(const double c0[4], const double c1[4]);

/// The menu caps' function: both colours copied into a six-double block, the menu form of
/// two_color_span_evaluate, release_two_color_info. Null when the block or the function
/// cannot be made (the block is then freed).
std::shared_ptr<gfx::Function> create_radial_shader_function(const double start[3],
                                                             const double end[3]);

/// Whether the law reads a colour block (and so cannot be built without one).
bool law_reads_block(Law law);

/// Builds a shading function for the law: with a block, the function owns it from here on
/// (even when null is returned the block is freed). Null on failure, and for a law that
/// reads a block when the block is null: a block that could not be allocated fails here,
/// where the element's recipe reports it, instead of in the law.
std::shared_ptr<gfx::Function> make_function(Law law, double* block);

// ---- the messages ----------------------------------------------------------------------------
inline constexpr const char* function_error = "Error: couldn't create function for shading.";
inline constexpr const char* shading_error = "Error: couldn't create shading.";

// ---- strip geometry --------------------------------------------------------------------------
struct Strip_Geometry {
  Rect body;    // the bounds
  Rect left;    // (x, y, cap, h)
  Rect right;   // (x + w - cap, y, cap, h)
  Rect centre;  // (x + cap, y, w - 2 cap, h)
  /// Cap width 5 for the label, button, parameter control, volume and graph views, 15 for
  /// the menu.
  static Strip_Geometry from_bounds(const Rect& bounds, double cap_width);
};

enum class Side { left, right };

// ---- the element recipe ----------------------------------------------------------------------
// Each draws one element by the recipe: make the block, then the function (on failure log
// function_error and draw nothing), then the shading in `space`, never extended past its ends
// (on failure log shading_error and draw nothing), then save the state, clip, draw the
// shading, restore. Each returns false when the element was skipped. A block passed in is
// owned from here on; a null block for a law that reads one is taken for a failed allocation.

/// Body panel: axial from the bottom edge (t = 0) to the top edge (t = 1) of rect, strip form
/// of bg_panel_evaluate, clipped to rect.
bool draw_body_panel(gfx::Context& ctx, const std::shared_ptr<const gfx::ColorSpace>& space,
                     const Rect& rect);
/// Axial end cap: from the inner edge (t = 0) to the outer edge (t = 1), strip form of
/// bg_sidebars_evaluate with the inner and outer colours, clipped to the cap and to the half
/// of the ellipse inscribed in the cap mirrored to twice its width.
bool draw_axial_end_cap(gfx::Context& ctx, const std::shared_ptr<const gfx::ColorSpace>& space,
                        const Rect& cap, Side side, const double inner[4], const double outer[4]);
/// Radial end cap of the menu: from the circle centred on the inner edge through the outer
/// edge (t = 0) to a point 5 % of the cap width inside the outer edge (t = 1), function from
/// create_radial_shader_function, same clip as the axial cap.
bool draw_radial_end_cap(gfx::Context& ctx, const std::shared_ptr<const gfx::ColorSpace>& space,
                         const Rect& cap, Side side, const double start[3], const double end[3]);
/// Shine: axial from the bottom edge to the top edge of rect with the law (and block, which
/// may be null), clipped to rect.
bool draw_shine(gfx::Context& ctx, const std::shared_ptr<const gfx::ColorSpace>& space,
                const Rect& rect, Law law, double* block = nullptr);
/// The general axial element: clip to clip_rect and then to the ellipse inscribed in
/// clip_ellipse when given.
bool draw_axial(gfx::Context& ctx, const std::shared_ptr<const gfx::ColorSpace>& space, Law law,
                double* block, Point start, Point end, const Rect* clip_rect,
                const Rect* clip_ellipse);
bool draw_radial(gfx::Context& ctx, const std::shared_ptr<const gfx::ColorSpace>& space,
                 std::shared_ptr<gfx::Function> function, Point start_centre, double start_radius,
                 Point end_centre, double end_radius, const Rect* clip_rect,
                 const Rect* clip_ellipse);
/// The two-dimensional background over area (x, y, w, h): the panel from (x, y) to
/// (x + w, y), then the left sidebar from (x, y) to (x + 20, y) and the right sidebar from
/// (x + w - 20, y) to (x + w, y) with one sidebar function; no clip, no save or restore. The
/// blocks (null for a law that reads none) are owned from here on; a null block for a law
/// that reads one counts as a block that could not be allocated, and fails at that shading.
/// A failure ends it with its message; what was drawn stays.
void draw_2d_bg(gfx::Context& ctx, const std::shared_ptr<const gfx::ColorSpace>& space,
                const Rect& area, Law panel_law, double* panel_block, Law sidebar_law,
                double* sidebar_block);

/// Appends a rounded rectangle to the current path: each corner a quarter of an oval of
/// oval_width × oval_height (the plain rectangle when either is 0), built in a space scaled
/// to the oval so every corner is an arc of radius 0.5; the graphics state is left as it was.
void add_rounded_rect_to_path(gfx::Context& context, const Rect& rect, float oval_width,
                              float oval_height);

}  // namespace ql_drawing
