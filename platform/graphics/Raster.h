// Pixel work behind the context: shadings sampled per device pixel and shadow masks.
// Internal to the graphics layer.
#pragma once

#include <cairo.h>

#include "platform/graphics/Shading.h"

namespace gfx::raster {

/// A rectangle of whole device pixels (y down, as Cairo counts).
struct DeviceRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  bool isEmpty() const { return width <= 0 || height <= 0; }
  long long area() const { return isEmpty() ? 0 : static_cast<long long>(width) * height; }
  DeviceRect intersection(const DeviceRect& o) const;
  /// The smallest rectangle holding both (an empty one holds nothing).
  DeviceRect unionWith(const DeviceRect& o) const;
  DeviceRect expandedBy(int d) const { return {x - d, y - d, width + 2 * d, height + 2 * d}; }
  /// The pixels touched by this rectangle moved by a (possibly fractional) offset.
  DeviceRect offsetBy(double dx, double dy) const;
};

/// The whole pixels touched by the box (x0, y0)-(x1, y1) in device coordinates.
DeviceRect pixelsCovering(double x0, double y0, double x1, double y1);

/// The shading sampled at the centre of every pixel of `region`: each centre is mapped back
/// to user space through the inverse of `userToDevice`, its parameter t found by the
/// shading's geometry, and the function's clamped outputs stored premultiplied. Pixels with
/// no parameter (before or after an end that is not extended, outside every circle) stay
/// transparent. The surface (ARGB32, region-sized, no device offset) belongs to the caller;
/// null when the transform is singular or memory runs out.
cairo_surface_t* rasterizeShading(const Shading& shading, const cairo_matrix_t& userToDevice,
                                  const DeviceRect& region);

/// The margin a shadow of this Gaussian sigma (device pixels) spreads beyond its shape.
int shadowSpread(double sigma);

/// The alpha of the pixels `area` of `source` (ARGB32; area in the surface's own pixels)
/// blurred with a Gaussian of `sigma` device pixels, as an A8 surface `pad` pixels larger
/// than the area on every side. Null when memory runs out.
cairo_surface_t* makeShadowMask(cairo_surface_t* source, const DeviceRect& area, int pad,
                                double sigma);

/// The pixels of `surface` (ARGB32) with any alpha, in the surface's own pixels.
DeviceRect inkBounds(cairo_surface_t* surface);

}  // namespace gfx::raster
