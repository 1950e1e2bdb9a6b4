/*
 * Pixels live in one Cairo ARGB32 surface, sized once from points and a scale and owned by a
 * single object that can be moved. Colours are stored premultiplied by alpha, so reading a pixel
 * divides the alpha out and clearing multiplies it in. Direct memory access is bracketed by
 * Cairo's flush and mark-dirty calls, which keep it in step with drawing on the same surface.
 * Saving streams the surface as PNG through a file descriptor into a temporary file that is then
 * renamed.
 */
#include "platform/graphics/Image.h"

#include <cairo.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace gfx {

namespace {

// Checked before the pixel sizes are cast to int. At four bytes a pixel, the largest image takes
// 16384 * 16384 * 4 bytes, or 1 GiB.
constexpr int maxPixelsPerSide = 16384;

void requirePositiveFinite(double value, const char* what) {
  if (!std::isfinite(value) || !(value > 0.0)) {
    throw std::invalid_argument(std::string("gfx::Image: ") + what +
                                " must be a finite number greater than 0 (got " +
                                std::to_string(value) + ")");
  }
}

// Points times scale, rounded up so the image covers the whole size (and at least one
// pixel); the small allowance keeps 33.333333 * 3 from becoming 101 pixels.
double pixelsFor(double points, double scale) {
  // 10.2 points at scale 2 give 20.4 and so 21 pixels. A product of 1e-6 or less would round to 0
  // and is raised to 1.
  return std::max(1.0, std::ceil(points * scale - 1e-6));
}

std::uint8_t unpremultiply(std::uint8_t channel, std::uint8_t alpha) {
  if (alpha == 0) return 0;
  // Adding half of alpha rounds to nearest: channel 64 at alpha 128 gives 16384 / 128 = 128. A
  // channel larger than its alpha would pass 255, hence the clamp below.
  const unsigned v = (static_cast<unsigned>(channel) * 255u + alpha / 2u) / alpha;
  return static_cast<std::uint8_t>(v > 255u ? 255u : v);
}

std::uint8_t premultiply(std::uint8_t channel, std::uint8_t alpha) {
  // Rounds to nearest, so 128 at alpha 128 is stored as 64. Low alpha loses colour for good: 100
  // at alpha 1 is stored as 0 and reads back as 0.
  return static_cast<std::uint8_t>((static_cast<unsigned>(channel) * alpha + 127u) / 255u);
}

// Cairo may call this many times for one PNG. A single write can take fewer bytes than asked, so
// the loop advances until the block is done; an interrupted call is retried.
cairo_status_t writeToFd(void* closure, const unsigned char* data, unsigned int length) {
  const int fd = *static_cast<int*>(closure);
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return CAIRO_STATUS_WRITE_ERROR;
    }
    data += n;
    length -= static_cast<unsigned int>(n);
  }
  return CAIRO_STATUS_SUCCESS;
}

// Gives threads of one process, and repeated attempts, different temporary names; the process id
// separates processes.
std::atomic<unsigned> temporaryCounter{0};

}  // namespace

Image::Image(double width, double height, double scale) : scale_(scale), size_{width, height} {
  requirePositiveFinite(width, "width");
  requirePositiveFinite(height, "height");
  requirePositiveFinite(scale, "scale");
  const double pw = pixelsFor(width, scale), ph = pixelsFor(height, scale);
  if (pw > maxPixelsPerSide || ph > maxPixelsPerSide) {
    throw std::invalid_argument("gfx::Image: " + std::to_string(width) + " x " +
                                std::to_string(height) + " points at scale " +
                                std::to_string(scale) +
                                " is too large; each side must be between 1 and " +
                                std::to_string(maxPixelsPerSide) + " pixels");
  }
  surface_ =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(pw), static_cast<int>(ph));
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
    // Cairo reports failure through an error surface, not null. The destructor does not run when a
    // constructor throws, so it is released here.
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    throw std::runtime_error("gfx::Image: cannot allocate the pixels");
  }
}

Image::~Image() {
  if (surface_ != nullptr) cairo_surface_destroy(surface_);
}

// The source keeps its scale and size but has no surface: it reports 0 x 0 pixels, and reading a
// pixel from it throws.
Image::Image(Image&& other) noexcept
    : surface_(std::exchange(other.surface_, nullptr)), scale_(other.scale_), size_(other.size_) {}

Image& Image::operator=(Image&& other) noexcept {
  // Without this test, self-assignment would destroy the surface and then keep the dangling
  // pointer.
  if (this != &other) {
    if (surface_ != nullptr) cairo_surface_destroy(surface_);
    surface_ = std::exchange(other.surface_, nullptr);
    scale_ = other.scale_;
    size_ = other.size_;
  }
  return *this;
}

int Image::pixelWidth() const {
  return surface_ != nullptr ? cairo_image_surface_get_width(surface_) : 0;
}

int Image::pixelHeight() const {
  return surface_ != nullptr ? cairo_image_surface_get_height(surface_) : 0;
}

// Rows count from the top, unlike the points of pixelAt. An image without a surface fails the
// range test before the surface is touched.
Pixel Image::pixel(int px, int py) const {
  if (px < 0 || py < 0 || px >= pixelWidth() || py >= pixelHeight()) {
    throw std::out_of_range("gfx::Image::pixel: (" + std::to_string(px) + ", " +
                            std::to_string(py) + ") lies outside the " +
                            std::to_string(pixelWidth()) + " x " + std::to_string(pixelHeight()) +
                            " pixels");
  }
  cairo_surface_flush(surface_);
  const unsigned char* row =
      cairo_image_surface_get_data(surface_) +
      static_cast<std::ptrdiff_t>(py) * cairo_image_surface_get_stride(surface_);
  std::uint32_t argb = 0;
  // Read as one native 32-bit value, so the shifts below find the channels whatever the byte
  // order.
  std::memcpy(&argb, row + static_cast<std::ptrdiff_t>(px) * 4, sizeof argb);
  const auto a = static_cast<std::uint8_t>(argb >> 24);
  return {unpremultiply(static_cast<std::uint8_t>(argb >> 16), a),
          unpremultiply(static_cast<std::uint8_t>(argb >> 8), a),
          unpremultiply(static_cast<std::uint8_t>(argb), a), a};
}

Pixel Image::pixelAt(Point p) const {
  // Half-open like Rect::contains: the bottom row holds y in [0, 1/scale).
  const double column = std::floor(p.x * scale_);
  const double fromBottom = std::floor(p.y * scale_);
  // Turns y over: with 20 rows at scale 2, y = 0.6 is one row up from the bottom, so row 18.
  const double row = pixelHeight() - 1 - fromBottom;
  // Tested on doubles because casting an out-of-range value to int is undefined; the negated form
  // also rejects NaN.
  if (!(column >= 0.0 && column < pixelWidth() && row >= 0.0 && row < pixelHeight())) {
    throw std::out_of_range("gfx::Image::pixelAt: the point (" + std::to_string(p.x) + ", " +
                            std::to_string(p.y) + ") lies outside the image of " +
                            std::to_string(size_.width) + " x " + std::to_string(size_.height) +
                            " points");
  }
  return pixel(static_cast<int>(column), static_cast<int>(row));
}

// Replaces the pixels, alpha included, instead of blending over them.
void Image::clear(Pixel colour) {
  if (surface_ == nullptr) return;
  cairo_surface_flush(surface_);
  const std::uint32_t argb = (static_cast<std::uint32_t>(colour.a) << 24) |
                             (static_cast<std::uint32_t>(premultiply(colour.r, colour.a)) << 16) |
                             (static_cast<std::uint32_t>(premultiply(colour.g, colour.a)) << 8) |
                             premultiply(colour.b, colour.a);
  unsigned char* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  for (int y = 0; y < pixelHeight(); ++y) {
    auto* row = data + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < pixelWidth(); ++x) {
      std::memcpy(row + static_cast<std::ptrdiff_t>(x) * 4, &argb, sizeof argb);
    }
  }
  cairo_surface_mark_dirty(surface_);
}

bool Image::writePNG(const std::string& path) const {
  if (surface_ == nullptr || path.empty()) return false;
  // Written beside the target and renamed over it, so a reader never sees half a file and a
  // failure leaves the previous file untouched.
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temporary = path + ".tmp-" + std::to_string(::getpid()) + "-" +
                std::to_string(temporaryCounter.fetch_add(1));
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // O_EXCL refuses a name that already exists, and that case alone is worth another name.
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  cairo_surface_flush(surface_);
  bool ok = cairo_surface_write_to_png_stream(surface_, writeToFd, &fd) == CAIRO_STATUS_SUCCESS;
  // Data is flushed to disk before the rename, so the final name is not given to contents still
  // waiting to be written.
  ok = ok && ::fsync(fd) == 0;
  // The close stands first so that it runs even when an earlier step failed.
  ok = (::close(fd) == 0) && ok;
  ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

}  // namespace gfx
