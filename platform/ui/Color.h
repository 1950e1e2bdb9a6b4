// Colours of the view layer (the platform's colour objects), as values.
#pragma once

#include "platform/graphics/Color.h"

namespace ui {

/// A colour value. Where an interface takes a colour that may be absent ("null is ignored"),
/// it takes a `const Color*`.
class Color {
 public:
  Color() = default;
  explicit Color(const gfx::Color& c) : c_(c) {}

  static Color colorWithDeviceRed(double r, double g, double b, double a) {
    return Color(gfx::Color::deviceRGB(r, g, b, a));
  }
  static Color colorWithDeviceWhite(double white, double a) {
    return Color(gfx::Color::deviceGray(white, a));
  }
  /// The platform's standard colours.
  static Color blackColor() { return colorWithDeviceWhite(0.0, 1.0); }
  static Color whiteColor() { return colorWithDeviceWhite(1.0, 1.0); }
  static Color blueColor() { return colorWithDeviceRed(0.0, 0.0, 1.0, 1.0); }
  static Color yellowColor() { return colorWithDeviceRed(1.0, 1.0, 0.0, 1.0); }
  static Color clearColor() { return colorWithDeviceWhite(0.0, 0.0); }

  /// Sets this colour as the fill and the stroke colour of the current context.
  void set() const;
  void setFill() const;
  void setStroke() const;

  double redComponent() const { return c_.rgb()[0]; }
  double greenComponent() const { return c_.rgb()[1]; }
  double blueComponent() const { return c_.rgb()[2]; }
  double alphaComponent() const { return c_.alpha(); }
  const gfx::Color& gfxColor() const { return c_; }

  friend bool operator==(const Color&, const Color&) = default;

 private:
  gfx::Color c_;
};

}  // namespace ui
