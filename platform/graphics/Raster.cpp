/*
 * Fills ARGB32 surfaces with shadings and turns the alpha of a surface into blurred A8 masks,
 * working directly on Cairo's pixel memory. For a shading, each pixel centre goes through the
 * inverse matrix into user space, Geometry finds its parameter, and the shading's function
 * supplies the colour. For a mask, the source alpha is copied into a padded float buffer, blurred
 * along rows and then columns, and rounded to bytes. Pixel access needs a flush first and, after
 * writing, a mark-dirty.
 */
#include "platform/graphics/Raster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace gfx::raster {

namespace {

// Colour is multiplied by alpha before rounding, so inputs in [0, 1] never give a channel above
// the alpha byte. Red at half alpha, (1, 0, 0, 0.5), gives 0.5 * 255 + 0.5 = 128 for both alpha
// and red: 0x80800000.
std::uint32_t premultipliedARGB(const double c[4]) {
  const double a = c[3];
  // Rounds half up: the values are never negative, so this is lround without its call.
  auto channel = [](double v) {
    return static_cast<std::uint32_t>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5);
  };
  return (channel(a) << 24) | (channel(c[0] * a) << 16) | (channel(c[1] * a) << 8) |
         channel(c[2] * a);
}

std::uint32_t colourAt(const Function& f, double t) {
  double out[4];
  f.evaluate(t, out);
  return premultipliedARGB(out);
}

// The parameter an axial or radial shading gives a user-space point, or false where the
// shading paints nothing.
class Geometry {
 public:
  // Keeps a reference to the shading, which must outlive this object, and works out once what does
  // not change from pixel to pixel.
  explicit Geometry(const Shading& s) : s_(s) {
    const Point a = s.start(), b = s.end();
    dx_ = b.x - a.x;
    dy_ = b.y - a.y;
    if (s.kind() == Shading::Kind::axial) {
      length2_ = dx_ * dx_ + dy_ * dy_;
    } else {
      dr_ = s.endRadius() - s.startRadius();
      a_ = dx_ * dx_ + dy_ * dy_ - dr_ * dr_;
      // Below this the quadratic is a linear equation in disguise (a cone whose side is
      // parallel to the view); dividing by a would only amplify rounding.
      linearBelow_ = 1e-12 * (dx_ * dx_ + dy_ * dy_ + dr_ * dr_);
    }
  }

  // The negated comparisons make a NaN length degenerate too. Check this before asking for a
  // parameter, because axial() divides by length2_. Concentric circles with different radii are
  // not degenerate, since dr_ alone makes the sum positive.
  bool degenerate() const {
    if (s_.kind() == Shading::Kind::axial) return !(length2_ > 0.0);
    return !(dx_ * dx_ + dy_ * dy_ + dr_ * dr_ > 0.0);
  }

  bool parameter(double x, double y, double& t) const {
    return s_.kind() == Shading::Kind::axial ? axial(x, y, t) : radial(x, y, t);
  }

 private:
  // The extends are tested on the raw s; only then is it clamped, so an extended side takes the
  // colour of its end. t is left untouched on refusal.
  bool accept(double s, double& t) const {
    if (s < 0.0 && !s_.extendStart()) return false;
    if (s > 1.0 && !s_.extendEnd()) return false;
    t = std::clamp(s, 0.0, 1.0);
    return true;
  }

  bool axial(double x, double y, double& t) const {
    // Projects the point onto the axis. From (0, 0) to (10, 0), the point (5, 3) gives 50 / 100 =
    // 0.5; the distance from the axis drops out.
    const double s = ((x - s_.start().x) * dx_ + (y - s_.start().y) * dy_) / length2_;
    return accept(s, t);
  }

  // The two-circle model: the point lies on the circle (centre c0 + s (c1 - c0), radius
  // r0 + s (r1 - r0)); of the s that solve |p - c(s)| = r(s) with r(s) >= 0 the largest one
  // allowed by the extends wins, so later circles paint over earlier ones.
  bool radial(double x, double y, double& t) const {
    const double px = x - s_.start().x, py = y - s_.start().y, r0 = s_.startRadius();
    // Squaring the circle equation gives a s^2 - 2 b s + c = 0, with b already halved. For
    // concentric circles of radius 0 and 10 and a point 5 away, a = -100, b = 0 and c = 25, so q =
    // 50, the roots are -0.5 and 0.5, and 0.5 wins.
    const double b = px * dx_ + py * dy_ + r0 * dr_;
    const double c = px * px + py * py - r0 * r0;
    double roots[2];
    int count = 0;
    if (std::fabs(a_) <= linearBelow_) {
      if (b == 0.0) return false;
      roots[count++] = c / (2.0 * b);
    } else {
      const double discriminant = b * b - a_ * c;
      if (discriminant < 0.0) return false;
      const double root = std::sqrt(discriminant);
      const double q = b >= 0.0 ? b + root : b - root;  // no cancellation
      roots[count++] = q / a_;
      // q is zero only when b and the discriminant both are; the one root is then 0 and already
      // stored, and c / q would divide by zero.
      if (q != 0.0) roots[count++] = c / q;
      if (count == 2 && roots[1] > roots[0]) std::swap(roots[0], roots[1]);
    }
    // The larger root comes first; the smaller is used only if the larger has a negative radius or
    // lies beyond an end that is not extended.
    for (int i = 0; i < count; ++i) {
      const double s = roots[i];
      if (r0 + s * dr_ >= 0.0 && accept(s, t)) return true;
    }
    return false;
  }

  const Shading& s_;
  double dx_ = 0.0, dy_ = 0.0;
  double length2_ = 0.0;
  double dr_ = 0.0, a_ = 0.0, linearBelow_ = 0.0;
};

// Cuts the Gaussian off at three sigma: sigma 2 gives 6 pixels to each side. A result of 0 means
// no blur.
int kernelRadius(double sigma) {
  return sigma > 0.05 ? static_cast<int>(std::ceil(3.0 * sigma)) : 0;
}

}  // namespace

DeviceRect DeviceRect::intersection(const DeviceRect& o) const {
  const int x0 = std::max(x, o.x), y0 = std::max(y, o.y);
  const int x1 = std::min(x + width, o.x + o.width), y1 = std::min(y + height, o.y + o.height);
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

DeviceRect DeviceRect::unionWith(const DeviceRect& o) const {
  // Empty rectangles are skipped so that their position cannot stretch the result.
  if (isEmpty()) return o;
  if (o.isEmpty()) return *this;
  const int x0 = std::min(x, o.x), y0 = std::min(y, o.y);
  const int x1 = std::max(x + width, o.x + o.width), y1 = std::max(y + height, o.y + o.height);
  return {x0, y0, x1 - x0, y1 - y0};
}

// A fractional offset can widen the rectangle: pixels 0 to 10 moved by 0.5 cover 0.5 to 10.5,
// which touches 11 pixels.
DeviceRect DeviceRect::offsetBy(double dx, double dy) const {
  if (isEmpty()) return {};
  return pixelsCovering(x + dx, y + dy, x + width + dx, y + height + dy);
}

DeviceRect pixelsCovering(double x0, double y0, double x1, double y1) {
  // Far outside any surface a box is as good as clipped; keep the integers in range.
  constexpr double limit = 1 << 24;
  const double l = std::clamp(std::floor(x0), -limit, limit);
  const double t = std::clamp(std::floor(y0), -limit, limit);
  const double r = std::clamp(std::ceil(x1), -limit, limit);
  const double b = std::clamp(std::ceil(y1), -limit, limit);
  // Negated so that a NaN edge also ends as an empty rectangle, before the casts to int.
  if (!(r > l) || !(b > t)) return {};
  return {static_cast<int>(l), static_cast<int>(t), static_cast<int>(r - l),
          static_cast<int>(b - t)};
}

cairo_surface_t* rasterizeShading(const Shading& shading, const cairo_matrix_t& userToDevice,
                                  const DeviceRect& region) {
  if (region.isEmpty()) return nullptr;
  cairo_matrix_t inverse = userToDevice;
  if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS) return nullptr;
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, region.width, region.height);
  // Cairo reports failure through an error surface rather than null, and that surface still has to
  // be destroyed.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  const Geometry geometry(shading);
  // Cairo creates image surfaces zeroed, so pixels that are never written stay transparent here
  // and in the loops below.
  if (geometry.degenerate()) return surface;  // nothing to paint: fully transparent

  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const Function& function = shading.function();
  auto rowAt = [&](int j) {
    return reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(j) * stride);
  };
  // Leaves out unchanged and returns false where the shading paints nothing.
  auto samplePixel = [&](int i, int j, std::uint32_t& out) {
    double ux = region.x + i + 0.5, uy = region.y + j + 0.5;
    cairo_matrix_transform_point(&inverse, &ux, &uy);
    double t = 0.0;
    if (!geometry.parameter(ux, uy, t)) return false;
    out = colourAt(function, t);
    return true;
  };

  // An axial shading is constant along one device axis whenever its axis lies along the
  // other (every strip widget and background): evaluate one line and repeat it.
  const bool axial = shading.kind() == Shading::Kind::axial;
  const double ax = shading.end().x - shading.start().x, ay = shading.end().y - shading.start().y;
  // One column to the right moves the user-space point by (inverse.xx, inverse.yx). The division
  // by the squared axis length is left out, as only a zero result matters.
  const double perColumn = inverse.xx * ax + inverse.yx * ay;  // dt/dx in device space
  const double perRow = inverse.xy * ax + inverse.yy * ay;     // dt/dy
  // The test is exact, so even a tiny rotation takes the per-pixel loop at the end.
  if (axial && perRow == 0.0) {
    std::uint32_t* first = rowAt(0);
    for (int i = 0; i < region.width; ++i) {
      std::uint32_t v = 0;
      if (samplePixel(i, 0, v)) first[i] = v;
    }
    // Copies transparent pixels of the first row as well, and only the pixel bytes, not any stride
    // padding.
    for (int j = 1; j < region.height; ++j) {
      std::memcpy(rowAt(j), first, static_cast<std::size_t>(region.width) * 4);
    }
  } else if (axial && perColumn == 0.0) {
    for (int j = 0; j < region.height; ++j) {
      std::uint32_t v = 0;
      if (samplePixel(0, j, v)) std::fill_n(rowAt(j), region.width, v);
    }
  } else {
    for (int j = 0; j < region.height; ++j) {
      std::uint32_t* row = rowAt(j);
      for (int i = 0; i < region.width; ++i) {
        std::uint32_t v = 0;
        if (samplePixel(i, j, v)) row[i] = v;
      }
    }
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

// One pixel more than the blur reaches: sigma 2 gives 7. A pad of this size keeps the whole blur
// inside the mask.
int shadowSpread(double sigma) { return kernelRadius(sigma) + 1; }

cairo_surface_t* makeShadowMask(cairo_surface_t* source, const DeviceRect& area, int pad,
                                double sigma) {
  cairo_surface_flush(source);
  // The area may overhang the source; only the overlap is read, and the rest counts as alpha 0.
  const DeviceRect inside = area.intersection(
      {0, 0, cairo_image_surface_get_width(source), cairo_image_surface_get_height(source)});
  const int sw = area.width, sh = area.height;
  const int sstride = cairo_image_surface_get_stride(source);
  const unsigned char* sdata = cairo_image_surface_get_data(source);
  const int w = sw + 2 * pad, h = sh + 2 * pad;
  const auto count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  const auto at = [w](int x, int y) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
  };
  std::vector<float> alpha(count, 0.0f);
  for (int y = inside.y; y < inside.y + inside.height; ++y) {
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(sdata + static_cast<std::ptrdiff_t>(y) * sstride);
    for (int x = inside.x; x < inside.x + inside.width; ++x) {
      // Moves source coordinates to mask coordinates: with area.x = 10 and pad = 7, source column
      // 10 lands in mask column 7. Only the top byte, the alpha, is used.
      alpha[at(x - area.x + pad, y - area.y + pad)] = static_cast<float>(row[x] >> 24) / 255.0f;
    }
  }

  const int k = kernelRadius(sigma);
  if (k > 0) {
    std::vector<float> kernel(static_cast<std::size_t>(2 * k + 1));
    float total = 0.0f;
    for (int i = -k; i <= k; ++i) {
      const double x = static_cast<double>(i);
      kernel[static_cast<std::size_t>(i + k)] =
          static_cast<float>(std::exp(-x * x / (2.0 * sigma * sigma)));
      total += kernel[static_cast<std::size_t>(i + k)];
    }
    // Makes the weights sum to 1, so areas of even alpha wider than the kernel keep their alpha in
    // the middle.
    for (float& g : kernel) g /= total;
    std::vector<float> pass(count, 0.0f);
    // A Gaussian separates into a row pass and a column pass, so k = 6 costs 2 * 13 samples per
    // pixel instead of 13 * 13.
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        float sum = 0.0f;
        // Clips the kernel at the buffer edge without reweighting, so everything outside counts as
        // transparent.
        for (int i = std::max(-k, -x); i <= std::min(k, w - 1 - x); ++i) {
          sum += alpha[at(x + i, y)] * kernel[static_cast<std::size_t>(i + k)];
        }
        pass[at(x, y)] = sum;
      }
    }
    // Reads pass and writes alpha; sharing one buffer would feed already blurred values back into
    // the sums.
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        float sum = 0.0f;
        for (int i = std::max(-k, -y); i <= std::min(k, h - 1 - y); ++i) {
          sum += pass[at(x, y + i)] * kernel[static_cast<std::size_t>(i + k)];
        }
        alpha[at(x, y)] = sum;
      }
    }
  }

  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(mask);
    return nullptr;
  }
  cairo_surface_flush(mask);
  unsigned char* mdata = cairo_image_surface_get_data(mask);
  const int mstride = cairo_image_surface_get_stride(mask);
  for (int y = 0; y < h; ++y) {
    unsigned char* row = mdata + static_cast<std::ptrdiff_t>(y) * mstride;
    for (int x = 0; x < w; ++x) {
      // Rounding can push a sum slightly above 1, so it is clamped to keep the byte conversion in
      // range.
      const float v = std::clamp(alpha[at(x, y)], 0.0f, 1.0f);
      row[x] = static_cast<unsigned char>(v * 255.0f + 0.5f);
    }
  }
  cairo_surface_mark_dirty(mask);
  return mask;
}

DeviceRect inkBounds(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  const int w = cairo_image_surface_get_width(surface);
  const int h = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  // The bounds start inside out, so x1 stays -1 when no pixel has alpha.
  int x0 = w, x1 = -1, y0 = h, y1 = -1;
  for (int y = 0; y < h; ++y) {
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < w; ++x) {
      if ((row[x] >> 24) == 0) continue;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = y;
    }
  }
  if (x1 < 0) return {};
  // The maxima are inclusive, hence the + 1: ink in columns 3 to 5 gives width 3.
  return {x0, y0, x1 + 1 - x0, y1 + 1 - y0};
}

}  // namespace gfx::raster
