// A graphics context in the Core Graphics model, drawn with Cairo.
//
// The user space is unflipped (y up); the context maps it to device pixels. The context owns
// a current path in device geometry: transforms change how later points are placed, not the
// path already built, and save/restore leave the path alone. Clipping consumes the current
// path. Shadows and transparency layers follow Core Graphics: a shadow set in the graphics
// state falls behind every later fill, stroke, shading, text or ended layer; the clip cuts
// an object and its shadow together (a shadow may fall into the clip from an object outside
// it). A layer begins with no shadow and full alpha and is composited as one object, with
// the shadow of the state it began in, when it ends.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Path.h"
#include "platform/graphics/Shading.h"
#include "platform/graphics/Text.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct cairo_path cairo_path_t;

namespace gfx {

class Image;
namespace raster {
struct DeviceRect;
}

enum class PathDrawingMode { fill, eoFill, stroke, fillStroke, eoFillStroke };

class Context {
 public:
  /// A context that draws into the image, its user space unflipped with the origin at the
  /// image's bottom-left corner and one unit per point (the image's scale applies).
  explicit Context(Image& image);
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // ---- graphics state ----
  void saveGState();
  void restoreGState();
  /// A transform that leaves no invertible CTM (a zero or non-finite factor) makes the
  /// state degenerate: nothing is added, clipped or painted until it is restored.
  void translateCTM(double tx, double ty);
  void scaleCTM(double sx, double sy);
  /// Device pixels per unit of the current user space along x (for sampling decisions).
  double userToDeviceScale() const;
  /// The point in device pixels of the image, unflipped like user space (y up from the
  /// image's bottom edge).
  Point convertPointToDeviceSpace(Point p) const;

  void setLineWidth(double width);
  void setFillColor(const Color& color);
  void setStrokeColor(const Color& color);
  void setRGBFillColor(double r, double g, double b, double a);
  void setRGBStrokeColor(double r, double g, double b, double a);
  /// A shadow offset in points of the unflipped base space (y up: a negative height falls
  /// below; the CTM neither turns nor scales it, the image's scale does), a blur in points
  /// (a Gaussian of standard deviation blur / 2) and a colour; every later drawing
  /// operation casts it until the state is restored. blur 0 gives a hard shadow.
  void setShadowWithColor(Size offset, double blur, const Color& color);
  void clearShadow();

  // ---- the current path ----
  void beginPath();
  void moveToPoint(double x, double y);
  void addLineToPoint(double x, double y);
  /// Core Graphics' arc-to: a line from the current point towards (x1, y1) ending where an
  /// arc of the radius, tangent to both lines (current point – p1 and p1 – p2), begins; then
  /// the arc. Degenerate cases (collinear points, radius 0) add a line to (x1, y1).
  void addArcToPoint(double x1, double y1, double x2, double y2, double radius);
  void addCurveToPoint(double c1x, double c1y, double c2x, double c2y, double x, double y);
  void closePath();
  void addRect(const Rect& r);
  void addEllipseInRect(const Rect& r);
  void addPath(const Path& path);
  bool isPathEmpty() const;

  // ---- painting ----
  void fillPath();  // non-zero winding; consumes the path
  void eoFillPath();
  void strokePath();                    // consumes the path
  void drawPath(PathDrawingMode mode);  // fill then stroke in one pass; consumes the path
  void fillRect(const Rect& r);
  void strokeRect(const Rect& r);
  void fillEllipseInRect(const Rect& r);
  /// Paints the shading within the current clip. Outside [0, 1] nothing is painted unless
  /// the shading extends that end. The function is sampled at the centre of every device
  /// pixel, so a step in it stays a step; its four outputs are red, green, blue and alpha
  /// whatever the shading's colour space.
  void drawShading(const Shading& shading);

  // ---- clipping ----
  void clip();  // intersects the clip with the current path, non-zero winding; consumes it
  void eoClip();
  void clipToRect(const Rect& r);
  /// The bounding box of the current clip in user space (an empty clip gives an empty rect).
  Rect clipBoundingBox() const;

  // ---- transparency layers ----
  void beginTransparencyLayer();
  void endTransparencyLayer();

  // ---- text ----
  /// Draws text into rect the way a string is drawn into a rectangle in an unflipped view:
  /// lines start at the rectangle's top edge and wrap at its width, aligned as asked, and
  /// nothing outside the rectangle is painted. Points are font units (72 per inch).
  void drawText(const std::string& utf8, const Rect& rect, const Font& font, const Color& color,
                TextAlignment alignment);
  /// The size the text takes when laid out unwrapped.
  Size measureText(const std::string& utf8, const Font& font) const;

  /// The Cairo context of the current target: the image's, or while a transparency layer is
  /// open the layer's. Its matrix is the CTM; the context's own state (colours, line width,
  /// shadow, clip record) is not kept in it.
  cairo_t* cairoContext() const { return cr_; }

 private:
  struct State;
  struct Layer;
  using Painter = std::function<void(cairo_t*)>;

  State& state();
  const State& state() const;
  /// Paints one object into the current target with the state's shadow, if any. The painter
  /// draws into whatever context it is given (same user space, the object's path already
  /// loaded when `usesCurrentPath`). The current path is consumed when the object uses it
  /// and kept otherwise. `bounds` holds every device pixel the object may touch. A
  /// `confined` object (a shading) exists only within the clip; any other object casts its
  /// shadow from its unclipped shape.
  void paintObject(const Painter& paint, bool usesCurrentPath, bool confined,
                   const raster::DeviceRect& bounds);
  /// The object drawn alone into a new surface covering `region` (device pixels), through
  /// the current clip when `clipped`. Null when memory runs out.
  cairo_surface_t* renderObject(const Painter& paint, const cairo_path_t* path,
                                const raster::DeviceRect& region, bool clipped) const;
  /// Paints, as one picture over the device pixels `picture` and through the current clip,
  /// the shadow cast by the pixels `casterArea` of `caster` (a surface covering
  /// `casterRegion`) and then `object` (a surface covering `objectRegion`) over it.
  void compositeWithShadow(cairo_surface_t* object, const raster::DeviceRect& objectRegion,
                           cairo_surface_t* caster, const raster::DeviceRect& casterRegion,
                           const raster::DeviceRect& casterArea, const raster::DeviceRect& picture);
  /// Device bounds of the current path, widened by `margin` user units for a stroke.
  raster::DeviceRect currentPathBounds(double margin) const;
  /// Device bounds of a user-space rectangle widened by `margin` user units.
  raster::DeviceRect userRectBounds(const Rect& r, double margin) const;
  /// How far (in user units) a stroke of the current line width may reach past its path.
  double strokeReach() const;
  /// The device pixels the current clip can reach in the current target.
  raster::DeviceRect visibleDeviceBounds() const;
  void replayClip(cairo_t* target) const;
  void clipWithRule(int fillRule);
  bool canDraw() const;

  cairo_t* cr_ = nullptr;  // the current target: the image, or the innermost layer
  double deviceScale_ = 1.0;
  double deviceHeight_ = 0.0;
  int pixelWidth_ = 0;
  int pixelHeight_ = 0;
  std::vector<State> states_;
  std::vector<Layer> layers_;
};

}  // namespace gfx
