/*
 * Turns colours given in device RGB, grey or CMYK into clamped device RGB. The factories store
 * components exactly as passed, so an out-of-range value survives copying and withAlpha and is
 * limited when rgb() is called. rgb() leaves alpha out, so a caller that paints must clamp it
 * itself.
 */
#include "platform/graphics/Color.h"

#include <algorithm>

namespace gfx {

namespace {

double clampUnit(double v) {
  // NaN must not survive into a pixel: treat it as the low end of the range.
  if (!(v > 0.0)) return 0.0;
  return v < 1.0 ? v : 1.0;
}

}  // namespace

// The function-local static is built once, even when several threads call at the same time, and
// later calls return the same object, so two device RGB spaces can be compared by pointer.
std::shared_ptr<const ColorSpace> ColorSpace::createDeviceRGB() {
  static const auto space = std::make_shared<const ColorSpace>(Model::rgb);
  return space;
}

std::shared_ptr<const ColorSpace> ColorSpace::createDeviceGray() {
  static const auto space = std::make_shared<const ColorSpace>(Model::grey);
  return space;
}

std::shared_ptr<const ColorSpace> ColorSpace::createDeviceCMYK() {
  static const auto space = std::make_shared<const ColorSpace>(Model::cmyk);
  return space;
}

int ColorSpace::numberOfComponents() const {
  switch (model_) {
    case Model::rgb:
      return 3;
    case Model::grey:
      return 1;
    case Model::cmyk:
      return 4;
  }
  return 3;
}

Color Color::deviceRGB(double red, double green, double blue, double alpha) {
  Color c;
  c.model_ = ColorSpace::Model::rgb;
  c.components_ = {red, green, blue, 0.0};
  c.alpha_ = alpha;
  return c;
}

Color Color::deviceGray(double white, double alpha) {
  Color c;
  c.model_ = ColorSpace::Model::grey;
  c.components_ = {white, 0.0, 0.0, 0.0};
  c.alpha_ = alpha;
  return c;
}

Color Color::deviceCMYK(double cyan, double magenta, double yellow, double black, double alpha) {
  Color c;
  c.model_ = ColorSpace::Model::cmyk;
  c.components_ = {cyan, magenta, yellow, black};
  c.alpha_ = alpha;
  return c;
}

std::array<double, 3> Color::rgb() const {
  const auto& k = components_;
  switch (model_) {
    case ColorSpace::Model::rgb:
      return {clampUnit(k[0]), clampUnit(k[1]), clampUnit(k[2])};
    case ColorSpace::Model::grey: {
      const double w = clampUnit(k[0]);
      return {w, w, w};
    }
    case ColorSpace::Model::cmyk: {
      // The device conversion of PDF: each ink subtracts from its complement, black from all.
      const double black = clampUnit(k[3]);
      // The sum is capped before the subtraction so that a channel cannot go below 0: cyan 0.3
      // with black 0.2 gives red 0.5, while cyan 0.8 with black 0.5 sums to 1.3, is cut to 1 and
      // gives red 0.
      return {1.0 - std::min(1.0, clampUnit(k[0]) + black),
              1.0 - std::min(1.0, clampUnit(k[1]) + black),
              1.0 - std::min(1.0, clampUnit(k[2]) + black)};
    }
  }
  return {0.0, 0.0, 0.0};
}

Color Color::withAlpha(double alpha) const {
  Color c = *this;
  c.alpha_ = alpha;
  return c;
}

}  // namespace gfx
