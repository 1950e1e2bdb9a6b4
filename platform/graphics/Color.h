// Device colour spaces and colours.
#pragma once

#include <array>
#include <memory>

namespace gfx {

/// A device colour space: RGB (3 components), grey (1) or CMYK (4). Spaces are shared,
/// immutable objects; a colour or shading keeps its space alive.
class ColorSpace {
 public:
  enum class Model { rgb, grey, cmyk };

  static std::shared_ptr<const ColorSpace> createDeviceRGB();
  static std::shared_ptr<const ColorSpace> createDeviceGray();
  static std::shared_ptr<const ColorSpace> createDeviceCMYK();

  Model model() const { return model_; }
  /// Number of colour components, alpha not counted.
  int numberOfComponents() const;

  explicit ColorSpace(Model model) : model_(model) {}

 private:
  Model model_;
};

/// A colour in a device space, with alpha. Components are kept as given; drawing converts
/// them to device RGB and clamps every channel into [0, 1].
class Color {
 public:
  /// Opaque black in device RGB.
  Color() = default;

  static Color deviceRGB(double red, double green, double blue, double alpha = 1.0);
  static Color deviceGray(double white, double alpha = 1.0);
  static Color deviceCMYK(double cyan, double magenta, double yellow, double black,
                          double alpha = 1.0);

  ColorSpace::Model model() const { return model_; }
  /// The colour components in the colour's own space (unused ones are 0).
  const std::array<double, 4>& components() const { return components_; }
  double alpha() const { return alpha_; }
  /// The colour in device RGB, each channel clamped into [0, 1].
  std::array<double, 3> rgb() const;
  /// The same colour with another alpha.
  Color withAlpha(double alpha) const;

  friend bool operator==(const Color&, const Color&) = default;

 private:
  ColorSpace::Model model_ = ColorSpace::Model::rgb;
  std::array<double, 4> components_{};
  double alpha_ = 1.0;
};

}  // namespace gfx
