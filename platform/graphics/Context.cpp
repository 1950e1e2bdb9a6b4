/*
 * Draws paths, rectangles, ellipses, shadings and layers onto an image through Cairo. Two stacks
 * move together: Cairo's saved states hold the CTM and clip, while states_ holds colours, line
 * width, shadow and a replayable copy of the clip. Painting calls wrap their drawing in a small
 * painter function and hand it to paintObject, which runs it directly on cr_ or, with a shadow
 * set, on temporary surfaces that compositeWithShadow merges. A transparency layer swaps cr_ for a
 * context on its own surface until the matching end, so the other methods draw into it unchanged.
 */
#include "platform/graphics/Context.h"

#include <cairo.h>

#include <algorithm>
#include <limits>
#include <array>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "platform/graphics/Image.h"
#include "platform/graphics/Raster.h"

namespace gfx {

using raster::DeviceRect;

namespace {

using Rgba = std::array<double, 4>;
using DevicePath = std::shared_ptr<cairo_path_t>;

// Paths kept outside a cairo_t are in device coordinates: they keep their place whatever the
// CTM does afterwards, and can be loaded into any of the context's surfaces.
DevicePath copyDevicePath(cairo_t* cr) {
  // Cairo returns path coordinates in user space, so the CTM is identity during the copy and is
  // put back after it. The shared pointer frees the path with its last holder, which lets saved
  // states share clip paths.
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  cairo_identity_matrix(cr);
  cairo_path_t* path = cairo_copy_path(cr);
  cairo_set_matrix(cr, &m);
  return DevicePath(path, cairo_path_destroy);
}

void appendDevicePath(cairo_t* cr, const cairo_path_t* path) {
  // A failed copy carries an error status that would poison the context it is appended to.
  if (path == nullptr || path->status != CAIRO_STATUS_SUCCESS || path->num_data == 0) return;
  // The stored points are already in device space; with the CTM in place they would be transformed
  // a second time.
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  cairo_identity_matrix(cr);
  cairo_append_path(cr, path);
  cairo_set_matrix(cr, &m);
}

// Device-space bounds of a clip, kept exactly (not rounded to pixels) for clipBoundingBox.
struct DeviceBox {
  double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
  bool isEmpty() const { return !(x1 > x0) || !(y1 > y0); }
  DeviceBox intersection(const DeviceBox& o) const {
    DeviceBox r{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    // Boxes that do not meet, such as 0 to 20 and 50 to 80, would give x0 = 50 and x1 = 20; they
    // become the zero box instead.
    return r.isEmpty() ? DeviceBox{} : r;
  }
};

DeviceBox boxOf(const DeviceRect& r) {
  return {static_cast<double>(r.x), static_cast<double>(r.y), static_cast<double>(r.x + r.width),
          static_cast<double>(r.y + r.height)};
}

// Bounds of the current path in device space. A path without width or height there, or no path at
// all, gives the zero box.
DeviceBox devicePathExtents(cairo_t* cr) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  cairo_identity_matrix(cr);
  DeviceBox b;
  cairo_path_extents(cr, &b.x0, &b.y0, &b.x1, &b.y1);
  cairo_set_matrix(cr, &m);
  return b.isEmpty() ? DeviceBox{} : b;
}

double unit(double v) {
  if (!(v > 0.0)) return 0.0;
  return v < 1.0 ? v : 1.0;
}

Rgba rgbaOf(const Color& c) {
  const auto rgb = c.rgb();
  // Color::rgb() has clamped the channels already but does not cover alpha, which is limited here.
  return {rgb[0], rgb[1], rgb[2], unit(c.alpha())};
}

void setSource(cairo_t* cr, const Rgba& c) { cairo_set_source_rgba(cr, c[0], c[1], c[2], c[3]); }

bool finite(double a, double b) { return std::isfinite(a) && std::isfinite(b); }

bool finitePoint(Point p) { return finite(p.x, p.y); }

// Adds the elements under the CTM that cr has now. An element with an infinite or NaN coordinate
// is skipped whole, so it cannot reach Cairo's path; the elements after it are still added.
void appendPath(cairo_t* cr, const Path& path) {
  for (const Path::Element& e : path.elements()) {
    const Point* p = e.points;
    switch (e.op) {
      case Path::Op::move:
        if (finitePoint(p[0])) cairo_move_to(cr, p[0].x, p[0].y);
        break;
      case Path::Op::line:
        if (finitePoint(p[0])) cairo_line_to(cr, p[0].x, p[0].y);
        break;
      case Path::Op::curve:
        if (finitePoint(p[0]) && finitePoint(p[1]) && finitePoint(p[2])) {
          cairo_curve_to(cr, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
        }
        break;
      case Path::Op::close:
        cairo_close_path(cr);
        break;
    }
  }
}

cairo_surface_t* createSurface(cairo_format_t format, int width, int height) {
  // An empty region still gets one pixel, so callers have a surface to draw on. On failure Cairo
  // returns an error object rather than null, which is turned into null here; otherwise the caller
  // owns the result.
  cairo_surface_t* s = cairo_image_surface_create(format, std::max(width, 1), std::max(height, 1));
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  return s;
}

// Paints `surface` with its top-left pixel at device pixel (x, y), whatever the CTM.
void paintSurfaceAt(cairo_t* cr, cairo_surface_t* surface, int x, int y) {
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_set_source_surface(cr, surface, x, y);
  // Device pixels map one to one here, so nearest sampling copies them without blending
  // neighbours.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_restore(cr);
}

// One clip step, remembered so that replayClip can repeat it on another surface; Cairo itself can
// list a clip as rectangles at most.
struct ClipEntry {
  DevicePath path;
  cairo_fill_rule_t rule;
};

}  // namespace

// The part of the graphics state kept beside Cairo's own. A save copies the top entry and a
// restore drops it, in step with cairo_save and cairo_restore.
struct Context::State {
  Rgba fill{0.0, 0.0, 0.0, 1.0};
  Rgba stroke{0.0, 0.0, 0.0, 1.0};
  double lineWidth = 1.0;
  bool shadow = false;
  double shadowDx = 0.0;  // device pixels, Cairo's y down
  double shadowDy = 0.0;
  double shadowSigma = 0.0;  // device pixels
  Rgba shadowColor{};
  std::vector<ClipEntry> clips;
  // Bounding box of the clips so far. It can be larger than the clip's real shape, so it serves to
  // limit work while Cairo does the exact clipping.
  DeviceBox clipBox;
  // Set by a transform that left no invertible CTM: nothing can be placed or painted in
  // such a space, and handing it to Cairo would put the whole context in an error state.
  bool degenerate = false;
};

struct Context::Layer {
  cairo_t* parent = nullptr;
  cairo_surface_t* surface = nullptr;  // device offset so the layer's pixels sit in place
  DeviceRect bounds;
  std::size_t depth = 0;  // states below the layer's own
};

Context::State& Context::state() { return states_.back(); }
const Context::State& Context::state() const { return states_.back(); }

Context::Context(Image& image) {
  cairo_surface_t* surface = image.cairoSurface();
  if (surface == nullptr) throw std::invalid_argument("gfx::Context: the image has no pixels");
  cr_ = cairo_create(surface);
  deviceScale_ = image.scale();
  pixelWidth_ = image.pixelWidth();
  pixelHeight_ = image.pixelHeight();
  deviceHeight_ = pixelHeight_;
  cairo_matrix_t m;
  // User space has its origin at the bottom left with y up, Cairo's device space at the top left
  // with y down. With scale 2 and a height of 100 pixels, user (10, 20) lands on device (20, 100 -
  // 40) = (20, 60).
  cairo_matrix_init(&m, deviceScale_, 0.0, 0.0, -deviceScale_, 0.0, deviceHeight_);
  cairo_set_matrix(cr_, &m);
  states_.emplace_back();
  states_.back().clipBox = {0.0, 0.0, static_cast<double>(pixelWidth_),
                            static_cast<double>(pixelHeight_)};
}

// Layers left open are merged first, innermost first, so their drawing reaches the image. The
// flush then makes Cairo finish its writing before the pixels are read directly.
Context::~Context() {
  while (!layers_.empty()) endTransparencyLayer();
  cairo_surface_flush(cairo_get_target(cr_));
  cairo_destroy(cr_);
}

bool Context::canDraw() const { return !state().degenerate; }

// ---- graphics state ----------------------------------------------------------------------------

void Context::saveGState() {
  // Both stacks must grow together, since restoreGState pops them as a pair. The current path
  // belongs to neither, so a save or restore does not change it.
  cairo_save(cr_);
  states_.push_back(state());
}

void Context::restoreGState() {
  // A restore never reaches past the state a layer began in; the layer's end does that.
  const std::size_t floor = layers_.empty() ? 1 : layers_.back().depth + 1;
  // If two states exist when a layer begins, depth is 2, the layer's own state is the third and
  // the floor is 3: an unmatched restore is ignored, while a save inside the layer makes four and
  // can be undone.
  if (states_.size() <= floor) return;
  cairo_restore(cr_);
  states_.pop_back();
}

void Context::translateCTM(double tx, double ty) {
  if (!canDraw()) return;
  if (!finite(tx, ty)) {
    // The flag lives in the saved state, so a restore to an earlier state makes drawing possible
    // again. Until then cr_ keeps its last usable matrix.
    state().degenerate = true;
    return;
  }
  cairo_translate(cr_, tx, ty);
}

void Context::scaleCTM(double sx, double sy) {
  if (!canDraw()) return;
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  cairo_matrix_scale(&m, sx, sy);
  // The new matrix is tried on a copy, because cairo_matrix_invert overwrites its argument and
  // setting a singular matrix would put cr_ in a lasting error state. A factor of 0 fails here.
  cairo_matrix_t inverse = m;
  if (!finite(sx, sy) || cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS) {
    state().degenerate = true;
    return;
  }
  cairo_set_matrix(cr_, &m);
}

double Context::userToDeviceScale() const {
  if (!canDraw()) return 0.0;
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  // Length in device pixels of one user unit along x. It describes y as well while the scaling is
  // uniform, but scaleCTM(3, 1) triples it although y is unchanged.
  return std::hypot(m.xx, m.yx);
}

Point Context::convertPointToDeviceSpace(Point p) const {
  double x = p.x, y = p.y;
  cairo_user_to_device(cr_, &x, &y);
  // The result counts y from the bottom of the image: Cairo's (20, 60) in an image 100 pixels high
  // comes back as (20, 40).
  return {x, deviceHeight_ - y};
}

void Context::setLineWidth(double width) {
  // A negative, infinite or NaN width leaves the earlier one in force; 0 is accepted.
  if (std::isfinite(width) && width >= 0.0) state().lineWidth = width;
}

void Context::setFillColor(const Color& color) { state().fill = rgbaOf(color); }
void Context::setStrokeColor(const Color& color) { state().stroke = rgbaOf(color); }

void Context::setRGBFillColor(double r, double g, double b, double a) {
  setFillColor(Color::deviceRGB(r, g, b, a));
}

void Context::setRGBStrokeColor(double r, double g, double b, double a) {
  setStrokeColor(Color::deviceRGB(r, g, b, a));
}

void Context::setShadowWithColor(Size offset, double blur, const Color& color) {
  State& s = state();
  const Rgba c = rgbaOf(color);
  if (!finite(offset.width, offset.height) || !std::isfinite(blur) || c[3] <= 0.0) {
    s.shadow = false;  // an invisible shadow costs nothing to leave out
    return;
  }
  // The offset and blur are in the unscaled, unflipped base space, not the CTM: a shadow
  // falls the same way however the drawing is transformed.
  s.shadow = true;
  s.shadowDx = offset.width * deviceScale_;
  // A positive height means up for the caller but down in Cairo, hence the sign. At scale 2 an
  // offset of (3, -4) gives dx 6 and dy 8.
  s.shadowDy = -offset.height * deviceScale_;
  // Past this a shadow is a faint haze; the cap bounds the blur's work and its margins.
  constexpr double widestSigma = 64.0;
  // Sigma is half the blur in device pixels: at scale 2 a blur of 10 gives 10, and one of 200
  // would give 200 but is held to 64. A negative blur counts as 0.
  s.shadowSigma = std::min(std::max(blur, 0.0) * deviceScale_ * 0.5, widestSigma);
  s.shadowColor = c;
}

void Context::clearShadow() { state().shadow = false; }

// ---- the current path --------------------------------------------------------------------------

void Context::beginPath() { cairo_new_path(cr_); }

void Context::moveToPoint(double x, double y) {
  if (canDraw() && finite(x, y)) cairo_move_to(cr_, x, y);
}

void Context::addLineToPoint(double x, double y) {
  if (canDraw() && finite(x, y)) cairo_line_to(cr_, x, y);
}

void Context::addArcToPoint(double x1, double y1, double x2, double y2, double radius) {
  if (!canDraw() || !finite(x1, y1) || !finite(x2, y2)) return;
  // Without a current point there is no incoming line to round, so the corner becomes the start of
  // the path.
  if (!cairo_has_current_point(cr_)) {
    cairo_move_to(cr_, x1, y1);
    return;
  }
  double x0 = 0.0, y0 = 0.0;
  cairo_get_current_point(cr_, &x0, &y0);
  // Unit vectors from the corner back towards the current point and on towards p2.
  const double ax = x0 - x1, ay = y0 - y1, bx = x2 - x1, by = y2 - y1;
  const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
  const double cross = ax * by - ay * bx;
  // No arc fits when the radius is 0, points coincide or the three lie on one line. Dividing cross
  // by both lengths gives the sine of the corner angle, so the tolerance does not depend on how
  // long the lines are.
  if (!(radius > 0.0) || !std::isfinite(radius) || la == 0.0 || lb == 0.0 ||
      std::fabs(cross) <= 1e-12 * la * lb) {
    cairo_line_to(cr_, x1, y1);
    return;
  }
  const double ux = ax / la, uy = ay / la, vx = bx / lb, vy = by / lb;
  // Half the angle at the corner; the tangent points lie radius / tan(half) along each line.
  const double half = std::acos(std::clamp(ux * vx + uy * vy, -1.0, 1.0)) * 0.5;
  // From (0, 0) with the corner at (10, 0), the next point at (10, 10) and radius 2, half is 45
  // degrees and along is 2. The tangent points are (8, 0) and (10, 2), the centre is (8, 2), and
  // the arc runs from -90 to 0 degrees.
  const double along = radius / std::tan(half);
  const double t1x = x1 + ux * along, t1y = y1 + uy * along;
  const double t2x = x1 + vx * along, t2y = y1 + vy * along;
  const double bisx = ux + vx, bisy = uy + vy, lbis = std::hypot(bisx, bisy);
  // The centre lies on the corner's bisector. Straight and folded-back corners were handled above,
  // so neither the sine nor lbis is 0 here.
  const double toCentre = radius / std::sin(half);
  const double cx = x1 + bisx / lbis * toCentre, cy = y1 + bisy / lbis * toCentre;
  const double a1 = std::atan2(t1y - cy, t1x - cx), a2 = std::atan2(t2y - cy, t2x - cx);
  cairo_line_to(cr_, t1x, t1y);
  // Turning left along p0 -> p1 -> p2 (cross of the incoming and outgoing directions > 0)
  // runs the arc with growing angle.
  const double turn = (x1 - x0) * (y2 - y1) - (y1 - y0) * (x2 - x1);
  if (turn > 0.0) {
    cairo_arc(cr_, cx, cy, radius, a1, a2);
  } else {
    cairo_arc_negative(cr_, cx, cy, radius, a1, a2);
  }
}

void Context::addCurveToPoint(double c1x, double c1y, double c2x, double c2y, double x, double y) {
  if (canDraw() && finite(c1x, c1y) && finite(c2x, c2y) && finite(x, y)) {
    cairo_curve_to(cr_, c1x, c1y, c2x, c2y, x, y);
  }
}

void Context::closePath() { cairo_close_path(cr_); }

void Context::addRect(const Rect& r) {
  if (!canDraw() || !finite(r.x(), r.y()) || !finite(r.width(), r.height())) return;
  cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
}

void Context::addEllipseInRect(const Rect& r) {
  Path p;
  p.addEllipseInRect(r);
  addPath(p);
}

void Context::addPath(const Path& path) {
  if (canDraw()) appendPath(cr_, path);
}

// A path with a starting point but no segment yet already counts as non-empty.
bool Context::isPathEmpty() const { return !cairo_has_current_point(cr_); }

// ---- painting ----------------------------------------------------------------------------------

DeviceRect Context::visibleDeviceBounds() const {
  const DeviceRect target =
      layers_.empty() ? DeviceRect{0, 0, pixelWidth_, pixelHeight_} : layers_.back().bounds;
  const DeviceBox& b = state().clipBox;
  // Inside a layer the drawable area is the layer's surface, not the whole image. A clip without
  // area gives an empty rectangle before any rounding to pixels.
  if (b.isEmpty()) return {};
  return raster::pixelsCovering(b.x0, b.y0, b.x1, b.y1).intersection(target);
}

// Rebuilds the current clip on another context. Clips intersect, so applying them one after
// another gives the combined shape, and as their paths are in device space the CTM of target does
// not matter. The path target had before is lost.
void Context::replayClip(cairo_t* target) const {
  for (const ClipEntry& clip : state().clips) {
    cairo_new_path(target);
    appendDevicePath(target, clip.path.get());
    cairo_set_fill_rule(target, clip.rule);
    cairo_clip(target);
  }
}

// Draws one object alone on a transparent surface. The painter finds the CTM, the path and, if
// clipped, the clip set up, but no colour, fill rule or line width, so it must set what it needs.
// Returns null on failure; otherwise the caller destroys the surface.
cairo_surface_t* Context::renderObject(const Painter& paint, const cairo_path_t* path,
                                       const DeviceRect& region, bool clipped) const {
  cairo_surface_t* surface = createSurface(CAIRO_FORMAT_ARGB32, region.width, region.height);
  if (surface == nullptr) return nullptr;
  // With this offset device point (region.x, region.y) falls on pixel (0, 0), so the unchanged CTM
  // and device paths still fit.
  cairo_surface_set_device_offset(surface, -region.x, -region.y);
  cairo_t* cr = cairo_create(surface);
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  cairo_set_matrix(cr, &m);
  if (clipped) replayClip(cr);
  cairo_new_path(cr);
  appendDevicePath(cr, path);
  paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  // Callers place the surface by its top-left pixel; an offset left in force would shift it a
  // second time.
  cairo_surface_set_device_offset(surface, 0.0, 0.0);
  return surface;
}

// Builds shadow and object in one picture and paints that onto cr_. The object and caster may be
// the same surface; their regions say where each sits in device space, and casterArea says which
// part casts. The shadow goes first so that the object covers it. If the mask cannot be made, the
// object still appears without a shadow.
void Context::compositeWithShadow(cairo_surface_t* object, const DeviceRect& objectRegion,
                                  cairo_surface_t* caster, const DeviceRect& casterRegion,
                                  const DeviceRect& casterArea, const DeviceRect& picture) {
  const State& s = state();
  cairo_surface_t* pixels = createSurface(CAIRO_FORMAT_ARGB32, picture.width, picture.height);
  if (pixels == nullptr) return;
  cairo_t* cr = cairo_create(pixels);
  if (!casterArea.isEmpty()) {
    const int pad = raster::shadowSpread(s.shadowSigma);
    const DeviceRect area{casterArea.x - casterRegion.x, casterArea.y - casterRegion.y,
                          casterArea.width, casterArea.height};
    if (cairo_surface_t* mask = raster::makeShadowMask(caster, area, pad, s.shadowSigma)) {
      setSource(cr, s.shadowColor);
      // The mask has a margin of pad around the caster area, so it starts that much earlier: with
      // the area at x 20, pad 6, the picture at 10 and dx 5 it goes to 20 - 6 - 10 + 5 = 9.
      cairo_mask_surface(cr, mask, casterArea.x - pad - picture.x + s.shadowDx,
                         casterArea.y - pad - picture.y + s.shadowDy);
      cairo_surface_destroy(mask);
    }
  }
  if (!objectRegion.isEmpty()) {
    cairo_set_source_surface(cr, object, objectRegion.x - picture.x, objectRegion.y - picture.y);
    cairo_paint(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(pixels);
  // The shadow and the object go through the clip together, as one picture.
  paintSurfaceAt(cr_, pixels, picture.x, picture.y);
  cairo_surface_destroy(pixels);
}

namespace {

// What a shadowed object needs: the picture of object and shadow that the clip can show,
// the part of the object inside it, and the part of the object whose shadow falls into it.
struct ShadowPlan {
  DeviceRect picture, object, caster;
};

// Along x, take 0 to 100 as visible, an object from 90 to 130, dx -50 and spread 4. The shadow
// lands on 36 to 84, so the picture is 36 to 100 and the object part 90 to 100. Moved back and
// widened, the picture spans 82 to 154, so the caster is the whole 90 to 130, hidden part
// included.
ShadowPlan planShadow(const DeviceRect& visible, const DeviceRect& bounds, double dx, double dy,
                      int spread) {
  ShadowPlan plan;
  const DeviceRect landing = bounds.offsetBy(dx, dy).expandedBy(spread);
  plan.picture = visible.intersection(bounds).unionWith(visible.intersection(landing));
  plan.object = plan.picture.intersection(bounds);
  plan.caster = plan.picture.offsetBy(-dx, -dy).expandedBy(spread).intersection(bounds);
  return plan;
}

}  // namespace

// Takes the path out of cr_ first, so the painter starts with an empty path or with exactly that
// one. With usesCurrentPath the path is used up, even if nothing could be drawn; otherwise it is
// put back at the end. For shadowed drawing, bounds must cover whatever the painter can touch, or
// the picture is cut off.
void Context::paintObject(const Painter& paint, bool usesCurrentPath, bool confined,
                          const DeviceRect& bounds) {
  const DevicePath path = copyDevicePath(cr_);
  cairo_new_path(cr_);
  const cairo_path_t* objectPath = usesCurrentPath ? path.get() : nullptr;
  const State& s = state();
  if (canDraw() && !s.shadow) {
    appendDevicePath(cr_, objectPath);
    paint(cr_);
    cairo_new_path(cr_);
  } else if (canDraw()) {
    const DeviceRect visible = visibleDeviceBounds();
    // A confined object has no pixels outside the clip to cast a shadow from.
    const DeviceRect extent = confined ? bounds.intersection(visible) : bounds;
    const ShadowPlan plan =
        planShadow(visible, extent, s.shadowDx, s.shadowDy, raster::shadowSpread(s.shadowSigma));
    if (!plan.picture.isEmpty()) {
      const DeviceRect both = plan.object.unionWith(plan.caster);
      // One rendering serves both roles if the joint rectangle is no larger than the two parts
      // together. Two parts of 10 by 10 that start 100 pixels apart would need 110 by 10, or 1100
      // pixels, against 200 for two surfaces.
      if (both.area() <= plan.object.area() + plan.caster.area()) {
        if (cairo_surface_t* object = renderObject(paint, objectPath, both, confined)) {
          compositeWithShadow(object, both, object, both, plan.caster, plan.picture);
          cairo_surface_destroy(object);
        }
      } else {
        // Far apart (a long offset): two small pictures rather than one that spans both.
        cairo_surface_t* object = renderObject(paint, objectPath, plan.object, confined);
        cairo_surface_t* caster = renderObject(paint, objectPath, plan.caster, confined);
        if (object != nullptr && caster != nullptr) {
          compositeWithShadow(object, plan.object, caster, plan.caster, plan.caster, plan.picture);
        }
        if (object != nullptr) cairo_surface_destroy(object);
        if (caster != nullptr) cairo_surface_destroy(caster);
      }
    }
  }
  if (!usesCurrentPath) appendDevicePath(cr_, path.get());
}

namespace {

// Slack for antialiasing and rounding, in device pixels.
constexpr int edgeSlack = 2;

DeviceRect boundsOfPoints(const double* xy, int count) {
  // Inverted infinities let the first point set both edges. With a count of 0 the box would stay
  // inverted, so callers pass at least one point.
  const double inf = std::numeric_limits<double>::infinity();
  double x0 = inf, y0 = inf, x1 = -inf, y1 = -inf;
  for (int i = 0; i < count; ++i) {
    x0 = std::min(x0, xy[2 * i]);
    x1 = std::max(x1, xy[2 * i]);
    y0 = std::min(y0, xy[2 * i + 1]);
    y1 = std::max(y1, xy[2 * i + 1]);
  }
  return raster::pixelsCovering(x0, y0, x1, y1);
}

// An upper bound for how much the CTM stretches any vector.
double stretch(cairo_t* cr) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  return std::sqrt(m.xx * m.xx + m.yx * m.yx + m.xy * m.xy + m.yy * m.yy);
}

int deviceMargin(cairo_t* cr, double userMargin) {
  const double d = std::ceil(userMargin * stretch(cr));
  // A margin of 5 user units at scale 2 has a stretch of about 2.83 and gives ceil(14.14) = 15,
  // plus the slack of 2. The limit keeps a huge value or NaN from being converted to an int that
  // cannot hold it.
  return edgeSlack + (d < (1 << 20) ? static_cast<int>(d) : (1 << 20));
}

}  // namespace

// Curve control points are counted like end points. A curve stays within their hull, so the result
// may be larger than the path but does not cut it.
DeviceRect Context::currentPathBounds(double margin) const {
  const DevicePath path = copyDevicePath(cr_);
  if (path->status != CAIRO_STATUS_SUCCESS || path->num_data == 0) return {};
  std::vector<double> points;
  // A Cairo path is a run of records: a header, whose length includes itself, and then its points.
  // A curve has length 4 and three points; a close has length 1 and adds none.
  for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
    const cairo_path_data_t& header = path->data[i];
    for (int j = 1; j < header.header.length; ++j) {
      points.push_back(path->data[i + j].point.x);
      points.push_back(path->data[i + j].point.y);
    }
  }
  if (points.empty()) return {};
  return boundsOfPoints(points.data(), static_cast<int>(points.size() / 2))
      .expandedBy(deviceMargin(cr_, margin));
}

DeviceRect Context::userRectBounds(const Rect& r, double margin) const {
  double xy[8] = {r.minX(), r.minY(), r.maxX(), r.minY(), r.minX(), r.maxY(), r.maxX(), r.maxY()};
  // The flipped y axis turns the smallest user y into the largest device y, so the bounds are
  // found anew from the transformed corners.
  for (int i = 0; i < 4; ++i) cairo_user_to_device(cr_, &xy[2 * i], &xy[2 * i + 1]);
  return boundsOfPoints(xy, 4).expandedBy(deviceMargin(cr_, margin));
}

// With Cairo's default miter limit of 10, a width of 2 gives 2 * 0.5 * 10 = 10 user units. A
// smaller margin could cut sharp corners off in the shadow pictures.
double Context::strokeReach() const {
  // Half the width, stretched by the longest miter the join may draw.
  return state().lineWidth * 0.5 * std::max(1.0, cairo_get_miter_limit(cr_));
}

// The bounds argument is worked out before paintObject starts, while the path is still in cr_.
void Context::fillPath() {
  const Rgba c = state().fill;
  paintObject(
      [c](cairo_t* cr) {
        setSource(cr, c);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
      },
      true, false, currentPathBounds(0.0));
}

void Context::eoFillPath() {
  const Rgba c = state().fill;
  paintObject(
      [c](cairo_t* cr) {
        setSource(cr, c);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill(cr);
      },
      true, false, currentPathBounds(0.0));
}

void Context::strokePath() { drawPath(PathDrawingMode::stroke); }

void Context::drawPath(PathDrawingMode mode) {
  const State& s = state();
  const Rgba fill = s.fill, stroke = s.stroke;
  const double width = s.lineWidth;
  const bool fills = mode != PathDrawingMode::stroke;
  const bool strokes = mode == PathDrawingMode::stroke || mode == PathDrawingMode::fillStroke ||
                       mode == PathDrawingMode::eoFillStroke;
  const cairo_fill_rule_t rule =
      mode == PathDrawingMode::eoFill || mode == PathDrawingMode::eoFillStroke
          ? CAIRO_FILL_RULE_EVEN_ODD
          : CAIRO_FILL_RULE_WINDING;
  // Fill and stroke share one painter so that they cast one shadow together. The preserve calls
  // keep the path for the next step, and the stroke comes second so that it covers the edge of the
  // fill.
  paintObject(
      [=](cairo_t* cr) {
        if (fills) {
          setSource(cr, fill);
          cairo_set_fill_rule(cr, rule);
          cairo_fill_preserve(cr);
        }
        if (strokes) {
          setSource(cr, stroke);
          cairo_set_line_width(cr, width);
          cairo_stroke_preserve(cr);
        }
        cairo_new_path(cr);
      },
      true, false, currentPathBounds(strokes ? strokeReach() : 0.0));
}

void Context::fillRect(const Rect& r) {
  if (!finite(r.x(), r.y()) || !finite(r.width(), r.height())) return;
  const Rgba c = state().fill;
  paintObject(
      [c, r](cairo_t* cr) {
        // The rectangle is built inside the painter, so the caller's own path stays out of it and
        // can be put back afterwards.
        cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
        setSource(cr, c);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
      },
      false, false, userRectBounds(r, 0.0));
}

void Context::strokeRect(const Rect& r) {
  if (!finite(r.x(), r.y()) || !finite(r.width(), r.height())) return;
  const Rgba c = state().stroke;
  const double width = state().lineWidth;
  paintObject(
      [c, r, width](cairo_t* cr) {
        cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
        setSource(cr, c);
        cairo_set_line_width(cr, width);
        cairo_stroke(cr);
      },
      false, false, userRectBounds(r, strokeReach()));
}

void Context::fillEllipseInRect(const Rect& r) {
  Path ellipse;
  ellipse.addEllipseInRect(r);
  const Rgba c = state().fill;
  // The ellipse can be captured by reference because paintObject runs the painter before it
  // returns.
  paintObject(
      [c, &ellipse](cairo_t* cr) {
        appendPath(cr, ellipse);
        setSource(cr, c);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
      },
      false, false, userRectBounds(r, 0.0));
}

// The shading is computed as pixels for the visible area and then painted like a picture. It is
// passed as confined, so a temporary rendering is clipped too and the shadow follows the shape of
// the clip.
void Context::drawShading(const Shading& shading) {
  if (!canDraw()) return;
  const DeviceRect visible = visibleDeviceBounds();
  if (visible.isEmpty()) return;
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  cairo_surface_t* pixels = raster::rasterizeShading(shading, m, visible);
  if (pixels == nullptr) return;
  paintObject([&](cairo_t* cr) { paintSurfaceAt(cr, pixels, visible.x, visible.y); }, false, true,
              visible);
  cairo_surface_destroy(pixels);
}

// ---- clipping ----------------------------------------------------------------------------------

void Context::clipWithRule(int fillRule) {
  const auto rule = static_cast<cairo_fill_rule_t>(fillRule);
  State& s = state();
  if (!canDraw()) {
    cairo_new_path(cr_);
    return;
  }
  // The extents and the copy are taken before cairo_clip, which consumes the path. An empty path
  // gives an empty box, so nothing is visible until a restore.
  const DeviceBox extents = devicePathExtents(cr_);
  DevicePath path = copyDevicePath(cr_);
  cairo_set_fill_rule(cr_, rule);
  cairo_clip(cr_);
  s.clipBox = s.clipBox.intersection(extents);
  s.clips.push_back({std::move(path), rule});
}

void Context::clip() { clipWithRule(CAIRO_FILL_RULE_WINDING); }
void Context::eoClip() { clipWithRule(CAIRO_FILL_RULE_EVEN_ODD); }

void Context::clipToRect(const Rect& r) {
  const DevicePath path = copyDevicePath(cr_);
  cairo_new_path(cr_);
  if (finite(r.x(), r.y()) && finite(r.width(), r.height())) {
    cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
  }
  clipWithRule(CAIRO_FILL_RULE_WINDING);
  appendDevicePath(cr_, path.get());  // clipping to a rectangle leaves the path alone
}

Rect Context::clipBoundingBox() const {
  const DeviceRect target =
      layers_.empty() ? DeviceRect{0, 0, pixelWidth_, pixelHeight_} : layers_.back().bounds;
  const DeviceBox b = state().clipBox.intersection(boxOf(target));
  if (b.isEmpty() || !canDraw()) return {};
  cairo_matrix_t inverse;
  cairo_get_matrix(cr_, &inverse);
  if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS) return {};
  const double inf = std::numeric_limits<double>::infinity();
  double x0 = inf, y0 = inf, x1 = -inf, y1 = -inf;
  // The corners go back to user space through the inverse CTM. For an unclipped image of 200 by
  // 100 pixels at scale 2, device (0, 0) becomes (0, 50) and (200, 100) becomes (100, 0), so the
  // result is (0, 0, 100, 50).
  for (const auto& [cx, cy] : {std::pair{b.x0, b.y0}, std::pair{b.x1, b.y0}, std::pair{b.x0, b.y1},
                               std::pair{b.x1, b.y1}}) {
    double x = cx, y = cy;
    cairo_matrix_transform_point(&inverse, &x, &y);
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

// ---- transparency layers -----------------------------------------------------------------------

void Context::beginTransparencyLayer() {
  Layer layer;
  layer.parent = cr_;
  layer.bounds = visibleDeviceBounds();
  layer.depth = states_.size();
  layer.surface = createSurface(CAIRO_FORMAT_ARGB32, layer.bounds.width, layer.bounds.height);
  if (layer.surface == nullptr) {
    // Keep begin and end balanced: draw into a pixel nobody will see.
    layer.bounds = {};
    layer.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  }
  cairo_surface_set_device_offset(layer.surface, -layer.bounds.x, -layer.bounds.y);
  cairo_t* cr = cairo_create(layer.surface);
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  cairo_set_matrix(cr, &m);
  replayClip(cr);
  // The path belongs to the context, not to the layer: it carries over both ways.
  const DevicePath path = copyDevicePath(cr_);
  // The parent's path is emptied because the end of the layer appends the layer's path to it;
  // otherwise the old segments would appear twice.
  cairo_new_path(cr_);
  cairo_new_path(cr);
  appendDevicePath(cr, path.get());
  states_.push_back(state());
  // The shadow belongs to the layer as a whole. It is off inside so that single objects do not
  // cast it too, and it stays in the state below for the end to use.
  state().shadow = false;
  layers_.push_back(layer);
  cr_ = cr;
}

// Ends the innermost layer and paints its surface through the parent's clip, with the parent's
// shadow if one is set. Without an open layer it does nothing.
void Context::endTransparencyLayer() {
  if (layers_.empty()) return;
  const Layer layer = layers_.back();
  // Popped before painting so that visibleDeviceBounds below refers to the parent's area.
  layers_.pop_back();
  const DevicePath path = copyDevicePath(cr_);
  cairo_destroy(cr_);
  cr_ = layer.parent;
  // Saves left open inside the layer end with it.
  states_.resize(layer.depth);
  appendDevicePath(cr_, path.get());
  cairo_surface_flush(layer.surface);
  cairo_surface_set_device_offset(layer.surface, 0.0, 0.0);
  if (!layer.bounds.isEmpty() && canDraw()) {
    const State& s = state();
    if (s.shadow) {
      // Only the drawn part of the layer casts; blurring its empty rest would change nothing.
      DeviceRect ink = raster::inkBounds(layer.surface);
      // inkBounds counts in the surface's own pixels, and adding the layer's corner gives device
      // coordinates: with the corner at (40, 10), ink at (5, 5) lies at (45, 15).
      ink = {ink.x + layer.bounds.x, ink.y + layer.bounds.y, ink.width, ink.height};
      const ShadowPlan plan = planShadow(visibleDeviceBounds(), ink, s.shadowDx, s.shadowDy,
                                         raster::shadowSpread(s.shadowSigma));
      if (!plan.picture.isEmpty()) {
        // The layer's surface is both object and caster. plan.caster limits what is blurred, and
        // the edges of the picture cut off the rest.
        compositeWithShadow(layer.surface, layer.bounds, layer.surface, layer.bounds, plan.caster,
                            plan.picture);
      }
    } else {
      paintSurfaceAt(cr_, layer.surface, layer.bounds.x, layer.bounds.y);
    }
  }
  cairo_surface_destroy(layer.surface);
}

}  // namespace gfx
