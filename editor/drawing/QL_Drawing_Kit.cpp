/*
 * Paints backgrounds, end caps and gloss as gradient shadings. A law turns a position t, 0 at the
 * start and 1 at the end, into four colour components; make_function binds it to a heap block of
 * colours, and the draw functions wrap the result in a shading and paint it. A block changes owner
 * when it is passed: the callee frees it on failure, otherwise the finished function releases it.
 * A step that fails is logged and ends that drawing call, leaving whatever was already painted.
 */
#include "editor/drawing/QL_Drawing_Kit.h"

#include <cmath>
#include <memory>
#include <new>
#include <numbers>

#include "platform/log/SystemLog.h"

namespace ql_drawing {

namespace {

constexpr double pi = std::numbers::pi;

// 0 at both ends, 1 in the middle.
double tent(double t) { return 1.0 - std::abs(1.0 - 2.0 * t); }

// The looks were tuned with single-precision trigonometry; keeping it reproduces the exact
// curves (the difference shows in the last bits of the 8-bit output near the extremes).
double cos_single(double x) { return static_cast<double>(std::cos(static_cast<float>(x))); }
double pow_single(double x, float exponent) {
  return static_cast<double>(std::pow(static_cast<float>(x), exponent));
}

// Undoes the type erasure of the callback's info pointer. Most blocks hold two colours of four
// doubles, the second at offset 4; two_color_span_evaluate_menu reads two colours of three
// instead.
const double* block_of(void* info) { return static_cast<const double*>(info); }

// The gloss formula shared by every shine form; only the band differs. Outside the band the
// gloss is absent, inside it the alpha is a parabola that starts at 0.75 of the peak, so the
// narrow band has hard edges and the wide one fades out through negative (clamped) alpha.
void shine_in_band(double t, double low, double high, double alpha_factor, double* out) {
  const double g = tent(t);
  double alpha = 0.0;
  if (t >= low && t <= high) {
    // At t 0.35 and 0.65 u is -0.5 and 0.5, giving alpha 0.1125; at 0.5 it is 0, giving the peak
    // of 0.15. Alpha crosses zero at t 0.2 and 0.8, inside the wide band of 0.15 to 0.85.
    const double u = (t - 0.35) * 3.333333 - 0.5;
    alpha = 0.15 * (1.0 - u * u);
  }
  out[0] = g;
  out[1] = g;
  out[2] = g;
  out[3] = alpha * alpha_factor;
}

// out = a·wa + b·(1 − wa) over all four components.
void blend4(const double* a, const double* b, double wa, double* out) {
  // The weight is not limited to 0..1; knob_shine_evaluate passes negative ones, which push the
  // result past b, away from a.
  for (int i = 0; i < 4; ++i) out[i] = a[i] * wa + b[i] * (1.0 - wa);
}

void log_function_error() { zelkor::systemLog(function_error); }
void log_shading_error() { zelkor::systemLog(shading_error); }

// Clip to the rectangle, then to the ellipse inscribed in the second rectangle.
void apply_clip(gfx::Context& ctx, const Rect* clip_rect, const Rect* clip_ellipse) {
  if (clip_rect) ctx.clipToRect(*clip_rect);
  if (clip_ellipse) {
    // Starts from an empty path, so that nothing left over from earlier drawing joins the ellipse
    // in the clip.
    ctx.beginPath();
    ctx.addEllipseInRect(*clip_ellipse);
    ctx.clip();
  }
}

void paint(gfx::Context& ctx, const gfx::Shading& shading, const Rect* clip_rect,
           const Rect* clip_ellipse) {
  // Clips can only shrink the drawable area, so the state is saved and restored to keep this
  // element's clip from cutting the next one.
  ctx.saveGState();
  apply_clip(ctx, clip_rect, clip_ellipse);
  ctx.drawShading(shading);
  ctx.restoreGState();
}

// The rectangle whose inscribed ellipse, cut by the cap rectangle, leaves a rounded end: the
// cap mirrored across its inner edge to twice its width.
Rect cap_ellipse(const Rect& cap, Side side) {
  // A left cap from 0 to 5 gives an ellipse from 0 to 10, a right cap from 95 to 100 one from 90
  // to 100. Both are centred on the cap's inner edge.
  if (side == Side::left) return {cap.x(), cap.y(), 2.0 * cap.width(), cap.height()};
  return {cap.x() - cap.width(), cap.y(), 2.0 * cap.width(), cap.height()};
}

}  // namespace

// ---- the laws --------------------------------------------------------------------------------

void bg_panel_evaluate_editor_view(void*, const double* in, double* out) {
  // Brightness runs from 0.35 at both ends to 1 in the middle, so blue goes from 0.28 to 0.8 and
  // back.
  const double v = 0.35 + 0.65 * tent(in[0]);
  out[0] = 0.2 * v;
  out[1] = 0.3 * v;
  out[2] = 0.8 * v;
  out[3] = 1.0;
}

void bg_panel_evaluate_strip(void*, const double* in, double* out) {
  const double g = 0.1 * tent(in[0]);
  out[0] = g;
  out[1] = g;
  out[2] = g;
  out[3] = 1.0;
}

void bg_panel_evaluate_panel_view(void* info, const double* in, double* out) {
  const double* c0 = block_of(info);
  // Squeezes the tent's 0..1 into 0.5..1: a red of 0.9 becomes 0.45 at the edges and stays 0.9 in
  // the middle.
  const double s = (tent(in[0]) + 1.0) / 2.0;
  out[0] = s * c0[0];
  out[1] = s * c0[1];
  out[2] = s * c0[2];
  out[3] = c0[3];
}

void bg_sidebars_evaluate_editor_view(void*, const double* in, double* out) {
  // The cosine's magnitude is 1 at both ends and 0 in the middle, so v goes 0.25, 1, 0.25.
  const double v = 0.25 + 0.75 * (1.0 - std::abs(cos_single(pi * in[0])));
  out[0] = 0.2 * v;
  out[1] = 0.3 * v;
  out[2] = 0.8 * v;
  out[3] = 1.0;
}

void bg_sidebars_evaluate_strip(void* info, const double* in, double* out) {
  const double* c0 = block_of(info);
  const double* c1 = c0 + 4;
  // The squared cosine gives c0 all the weight at t 0, half at 0.5 and none at 1. It is flat at
  // both ends, so the blend starts and finishes gently.
  const double k = cos_single(in[0] * pi / 2.0);
  const double w = k * k;
  for (int i = 0; i < 3; ++i) out[i] = c0[i] * w + c1[i] * (1.0 - w);
  out[3] = 1.0;
}

void bg_sidebars_evaluate_panel_view(void* info, const double* in, double* out) {
  const double* c0 = block_of(info);
  // The same brightness curve as bg_sidebars_evaluate_editor_view, but tinted by the block's first
  // colour, whose alpha passes through unchanged.
  const double v = 0.25 + 0.75 * (1.0 - std::abs(cos_single(pi * in[0])));
  out[0] = v * c0[0];
  out[1] = v * c0[1];
  out[2] = v * c0[2];
  out[3] = c0[3];
}

void shine_overlay_evaluate(void*, const double* in, double* out) {
  shine_in_band(in[0], 0.35, 0.65, 1.0, out);
}

void shine_overlay_evaluate_button(void* info, const double* in, double* out) {
  // The alpha of the block's first colour scales the gloss, so it fades along with a translucent
  // button.
  shine_in_band(in[0], 0.35, 0.65, block_of(info)[3], out);
}

void shine_overlay_evaluate_graph(void*, const double* in, double* out) {
  shine_in_band(in[0], 0.15, 0.85, 1.0, out);
}

void body_panel_evaluate(void* info, const double* in, double* out) {
  const double* c0 = block_of(info);
  // The weight is 1 at both ends and 0 in the middle: c0 at the edges, c1 along the centre.
  blend4(c0, c0 + 4, std::abs(1.0 - 2.0 * in[0]), out);
}

void knob_shine_evaluate(void* info, const double* in, double* out) {
  const double* c0 = block_of(info);
  // w is 1 at t 0.5, reaches 0 near t 0.34 and 0.66, and falls to about -1.38 at the ends, where
  // the blend overshoots c0.
  const double w = 1.0 - 4.0 * pow_single(std::abs(in[0] - 0.5), 0.75f);
  // c1 weighted by w: the streak is c1 in the middle of the knob.
  blend4(c0 + 4, c0, w, out);
}

void two_color_span_evaluate_knob(void* info, const double* in, double* out) {
  const double* c0 = block_of(info);
  // Eight full swings across the span: c0 at t 0, 1/8, 2/8 and so on up to 1, with c1 halfway
  // between each pair.
  blend4(c0, c0 + 4, std::abs(cos_single(8.0 * pi * in[0])), out);
}

void two_color_span_evaluate_menu(void* info, const double* in, double* out) {
  const double* start = block_of(info);
  // This block has no alpha components, so the second colour starts at 3. It needs the layout that
  // create_radial_shader_function builds, not that of make_two_color_block.
  const double* end = start + 3;
  const double t = in[0];
  const double s = t < 0.15 ? t : t * t;
  for (int i = 0; i < 3; ++i) out[i] = start[i] * (1.0 - s) + end[i] * s;
  out[3] = 1.0;
}

// Must list each law that calls block_of. make_function relies on it to refuse a null block, which
// such a law would otherwise dereference while the shading is being painted.
bool law_reads_block(Law law) {
  return law == bg_panel_evaluate_panel_view || law == bg_sidebars_evaluate_strip ||
         law == bg_sidebars_evaluate_panel_view || law == shine_overlay_evaluate_button ||
         law == body_panel_evaluate || law == knob_shine_evaluate ||
         law == two_color_span_evaluate_knob || law == two_color_span_evaluate_menu;
}

// ---- blocks and functions --------------------------------------------------------------------

void release_two_color_info(void* info) { delete[] static_cast<double*>(info); }

double* make_two_color_block(const double c0[4], const double c1[4]) {
  // Running out of memory gives null instead of an exception; make_function then refuses the null
  // block for a law that needs one, and the draw call logs it.
  double* block = new (std::nothrow) double[8];
  if (!block) return nullptr;
  for (int i = 0; i < 4; ++i) {
    block[i] = c0[i];
    block[4 + i] = c1[i];
  }
  return block;
}

// Owns the block from the call onwards, whatever the outcome: it is freed here on failure, or by
// the release callback once the function is done with it. Callers must not touch or free it
// afterwards.
std::shared_ptr<gfx::Function> make_function(Law law, double* block) {
  if (!law || (!block && law_reads_block(law))) {
    release_two_color_info(block);
    return nullptr;
  }
  gfx::FunctionCallbacks callbacks;
  callbacks.version = 0;
  callbacks.evaluate = law;
  callbacks.releaseInfo = block ? release_two_color_info : nullptr;
  auto function = gfx::Function::create(block, callbacks);
  // A function that was not made never took the block over.
  if (!function) release_two_color_info(block);
  return function;
}

std::shared_ptr<gfx::Function> create_radial_shader_function(const double start[3],
                                                             const double end[3]) {
  double* block = new (std::nothrow) double[6];
  if (!block) return nullptr;
  for (int i = 0; i < 3; ++i) {
    block[i] = start[i];
    block[3 + i] = end[i];
  }
  return make_function(two_color_span_evaluate_menu, block);
}

// ---- strip geometry --------------------------------------------------------------------------

Strip_Geometry Strip_Geometry::from_bounds(const Rect& bounds, double cap_width) {
  // Bounds 111 wide with caps of 5 give a left cap from 0 to 5, a centre from 5 to 106 and a right
  // cap from 106 to 111. Bounds narrower than two caps make the centre's width negative.
  const double x = bounds.x(), y = bounds.y(), w = bounds.width(), h = bounds.height();
  Strip_Geometry g;
  g.body = bounds;
  g.left = {x, y, cap_width, h};
  g.right = {x + w - cap_width, y, cap_width, h};
  g.centre = {x + cap_width, y, w - 2.0 * cap_width, h};
  return g;
}

// ---- the element recipe ----------------------------------------------------------------------

bool draw_axial(gfx::Context& ctx, const std::shared_ptr<const gfx::ColorSpace>& space, Law law,
                double* block, Point start, Point end, const Rect* clip_rect,
                const Rect* clip_ellipse) {
  // The block is given up here, so neither failure path below has to free it.
  auto function = make_function(law, block);
  if (!function) {
    log_function_error();
    return false;
  }
  // The shading holds the function; ours goes at once.
  auto shading = gfx::Shading::createAxial(space, start, end, std::move(function), false, false);
  if (!shading) {
    log_shading_error();
    return false;
  }
  // The shading does not extend past its start or end, so colour lands only in the band between
  // the two points, cut down further by the clips.
  paint(ctx, *shading, clip_rect, clip_ellipse);
  return true;
}

bool draw_radial(gfx::Context& ctx, const std::shared_ptr<const gfx::ColorSpace>& space,
                 std::shared_ptr<gfx::Function> function, Point start_centre, double start_radius,
                 Point end_centre, double end_radius, const Rect* clip_rect,
                 const Rect* clip_ellipse) {
  // A failed create_radial_shader_function arrives here as null, so callers can nest the two calls
  // and leave the logging to this check.
  if (!function) {
    log_function_error();
    return false;
  }
  auto shading = gfx::Shading::createRadial(space, start_centre, start_radius, end_centre,
                                            end_radius, std::move(function), false, false);
  if (!shading) {
    log_shading_error();
    return false;
  }
  paint(ctx, *shading, clip_rect, clip_ellipse);
  return true;
}

bool draw_body_panel(gfx::Context& ctx, const std::shared_ptr<const gfx::ColorSpace>& space,
                     const Rect& rect) {
  // The axis is vertical, so the law's bright middle lies at half height. No block is needed,
  // because this law computes its greys itself.
  return draw_axial(ctx, space, bg_panel_evaluate_strip, nullptr, {rect.x(), rect.y()},
                    {rect.x(), rect.maxY()}, &rect, nullptr);
}

bool draw_axial_end_cap(gfx::Context& ctx, const std::shared_ptr<const gfx::ColorSpace>& space,
                        const Rect& cap, Side side, const double inner[4], const double outer[4]) {
  // The axis runs from the seam outwards on either side, which makes the two caps mirror images: a
  // left cap from 0 to 5 starts at 5 and ends at 0.
  const double inner_x = side == Side::left ? cap.maxX() : cap.minX();
  const double outer_x = side == Side::left ? cap.minX() : cap.maxX();
  const Rect ellipse = cap_ellipse(cap, side);
  return draw_axial(ctx, space, bg_sidebars_evaluate_strip, make_two_color_block(inner, outer),
                    {inner_x, cap.y()}, {outer_x, cap.y()}, &cap, &ellipse);
}

bool draw_radial_end_cap(gfx::Context& ctx, const std::shared_ptr<const gfx::ColorSpace>& space,
                         const Rect& cap, Side side, const double start[3], const double end[3]) {
  const double mid_y = cap.y() + cap.height() / 2.0;
  const Point start_centre =
      side == Side::left ? Point{cap.x() + cap.width(), mid_y} : Point{cap.x(), mid_y};
  // The circles shrink from a radius of one cap width around the inner edge to a point 5% in from
  // the outer edge. For a left cap from 0 to 20 the centre moves from 20 to 1, so the end colour
  // gathers near the tip.
  const Point end_centre = side == Side::left ? Point{cap.x() + 0.05 * cap.width(), mid_y}
                                              : Point{cap.x() + 0.95 * cap.width(), mid_y};
  const Rect ellipse = cap_ellipse(cap, side);
  return draw_radial(ctx, space, create_radial_shader_function(start, end), start_centre,
                     cap.width(), end_centre, 0.0, &cap, &ellipse);
}

bool draw_shine(gfx::Context& ctx, const std::shared_ptr<const gfx::ColorSpace>& space,
                const Rect& rect, Law law, double* block) {
  // Runs the law down the rectangle's height, so its band positions are fractions of that height:
  // 0.35 to 0.65 of a strip 20 high covers 7 to 13.
  return draw_axial(ctx, space, law, block, {rect.x(), rect.y()}, {rect.x(), rect.maxY()}, &rect,
                    nullptr);
}

void draw_2d_bg(gfx::Context& ctx, const std::shared_ptr<const gfx::ColorSpace>& space,
                const Rect& area, Law panel_law, double* panel_block, Law sidebar_law,
                double* sidebar_block) {
  // Owned from here on: an early end must not leak the sidebar block.
  std::unique_ptr<double[]> pending_sidebar_block(sidebar_block);

  // The area's height is not used. These shadings vary along x only and are drawn without a clip
  // of their own, so vertically they fill whatever clip the context already has.
  const double x = area.x(), y = area.y(), w = area.width();
  auto panel_function = make_function(panel_law, panel_block);
  if (!panel_function) {
    log_function_error();
    return;
  }
  auto panel =
      gfx::Shading::createAxial(space, {x, y}, {x + w, y}, std::move(panel_function), false, false);
  if (!panel) {
    log_shading_error();
    return;
  }
  // The panel goes first because the sidebars are painted over its outer 20 units.
  ctx.drawShading(*panel);
  panel.reset();

  // One function serves both sidebars.
  auto sidebar_function = make_function(sidebar_law, pending_sidebar_block.release());
  if (!sidebar_function) {
    log_function_error();
    return;
  }
  // The function is copied into this shading, not moved, because the right sidebar still needs it.
  auto left =
      gfx::Shading::createAxial(space, {x, y}, {x + 20.0, y}, sidebar_function, false, false);
  if (!left) {
    log_shading_error();
    return;
  }
  ctx.drawShading(*left);
  left.reset();

  auto right = gfx::Shading::createAxial(space, {x + w - 20.0, y}, {x + w, y},
                                         std::move(sidebar_function), false, false);
  if (!right) {
    log_shading_error();
    return;
  }
  ctx.drawShading(*right);
}

void add_rounded_rect_to_path(gfx::Context& context, const Rect& rect, float oval_width,
                              float oval_height) {
  // An oval with no width or height has no corners to round, and the divisions below would be by
  // zero.
  if (oval_width == 0.0f || oval_height == 0.0f) {
    context.addRect(rect);
    return;
  }
  const double ow = static_cast<double>(oval_width);
  const double oh = static_cast<double>(oval_height);
  // In a space where the oval is the unit square every corner is an arc of radius 0.5,
  // however unequal the oval's sides are; the path keeps its device geometry after the
  // restore.
  context.saveGState();
  // The translation has to precede the scaling, or the rectangle's origin would be multiplied by
  // the oval's size.
  context.translateCTM(rect.minX(), rect.minY());
  context.scaleCTM(ow, oh);
  // The rectangle measured in ovals: 100 by 50 with an oval of 20 by 10 becomes 5 by 5, and each
  // corner spans 10 by 5 once scaled back.
  const double fw = rect.width() / ow;
  const double fh = rect.height() / oh;
  // Starts halfway along one side, clear of the corners. Each arc call then adds the straight run
  // up to its corner and the rounding, aiming at the middle of the next side.
  context.moveToPoint(fw, fh / 2.0);
  context.addArcToPoint(fw, fh, fw / 2.0, fh, 0.5);
  context.addArcToPoint(0.0, fh, 0.0, fh / 2.0, 0.5);
  context.addArcToPoint(0.0, 0.0, fw / 2.0, 0.0, 0.5);
  context.addArcToPoint(fw, 0.0, fw, fh / 2.0, 0.5);
  // Joins the last arc to the starting point. The outline is added to the context's current path,
  // so beginning, filling or clipping is left to the caller.
  context.closePath();
  context.restoreGState();
}

}  // namespace ql_drawing
