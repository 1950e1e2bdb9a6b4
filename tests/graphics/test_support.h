// Helpers shared by the graphics tests: reading back what a context drew.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"

namespace gfx::testing {

/// The user-space box (y up) of every pixel with any alpha, or an empty rect when none.
inline Rect inkBounds(const Image& image) {
  int x0 = image.pixelWidth(), x1 = -1, top = image.pixelHeight(), bottom = -1;
  for (int y = 0; y < image.pixelHeight(); ++y) {
    for (int x = 0; x < image.pixelWidth(); ++x) {
      if (image.pixel(x, y).a == 0) continue;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (x1 < 0) return {};
  const double s = image.scale();
  const double h = image.pixelHeight();
  return {x0 / s, (h - 1 - bottom) / s, (x1 + 1 - x0) / s, (bottom + 1 - top) / s};
}

/// Whether two pixels agree channel by channel within `tolerance`.
inline ::testing::AssertionResult near(Pixel actual, Pixel expected, int tolerance = 1) {
  auto d = [](int a, int b) { return std::abs(a - b); };
  if (d(actual.r, expected.r) <= tolerance && d(actual.g, expected.g) <= tolerance &&
      d(actual.b, expected.b) <= tolerance && d(actual.a, expected.a) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "pixel (" << int{actual.r} << ", " << int{actual.g} << ", " << int{actual.b} << ", "
         << int{actual.a} << ") expected (" << int{expected.r} << ", " << int{expected.g} << ", "
         << int{expected.b} << ", " << int{expected.a} << ") within " << tolerance;
}

inline constexpr Pixel transparent{0, 0, 0, 0};
inline constexpr Pixel red{255, 0, 0, 255};
inline constexpr Pixel blue{0, 0, 255, 255};

}  // namespace gfx::testing
