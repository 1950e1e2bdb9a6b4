// Image surfaces: 32-bit premultiplied ARGB pixels, for tests, pictures and the headless
// view backend.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics/Geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace gfx {

/// One pixel, not premultiplied, each channel 0..255.
struct Pixel {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Pixel&, const Pixel&) = default;
};

class Image {
 public:
  /// An image of width × height points at `scale` device pixels per point, cleared to
  /// transparent. Throws std::invalid_argument for a size or scale that is not positive and
  /// finite, or larger than 16384 pixels on a side.
  Image(double width, double height, double scale = 1.0);
  ~Image();
  Image(Image&&) noexcept;
  Image& operator=(Image&&) noexcept;
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  int pixelWidth() const;
  int pixelHeight() const;
  double scale() const { return scale_; }
  Size size() const { return size_; }

  /// The pixel at device column px and row py counted from the TOP of the image.
  Pixel pixel(int px, int py) const;
  /// The pixel under the point p in unflipped coordinates (y up from the bottom edge).
  Pixel pixelAt(Point p) const;
  void clear(Pixel colour);

  /// Writes the image as PNG. Returns false (and leaves any earlier file in place) when the
  /// file cannot be written; the file appears complete or not at all.
  bool writePNG(const std::string& path) const;

  cairo_surface_t* cairoSurface() const { return surface_; }

 private:
  cairo_surface_t* surface_ = nullptr;
  double scale_ = 1.0;
  Size size_;
};

}  // namespace gfx
