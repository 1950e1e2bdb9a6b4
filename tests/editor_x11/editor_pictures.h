// What the editor looks like where the tests look: places in the editor's window (points, y up
// from the bottom edge, as its interface file lays the editor out) and the colours there.
#pragma once

#include <algorithm>
#include <cmath>
#include <ostream>
#include <utility>

namespace editor_pictures {

struct Colour {
  int r = 0, g = 0, b = 0;
  friend bool operator==(const Colour&, const Colour&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Colour& c) {
  return os << "rgb(" << c.r << ", " << c.g << ", " << c.b << ")";
}

struct Place {
  double x = 0.0, y = 0.0;
};

/// The editor view's size in points.
inline constexpr double kEditorWidth = 760.0;
inline constexpr double kEditorHeight = 470.0;

/// The left margin beside the first effect box: the editor's own blue background.
inline constexpr Place kBackground{5.0, 235.0};
/// The gap between the mix box and the knob, and above the knob: the amber panel.
inline constexpr Place kPanelBelowKnob{380.0, 218.0};
inline constexpr Place kPanelAboveKnob{380.0, 410.0};
/// The end caps of the split-frequency strip (selected when the editor opens) and of the
/// resonance strip under it.
inline constexpr Place kFrequencyLeftCap{299.0, 150.0};
inline constexpr Place kFrequencyRightCap{461.0, 150.0};
inline constexpr Place kResonanceLeftCap{299.0, 114.0};
inline constexpr Place kResonanceRightCap{461.0, 114.0};
/// The first and the second effect-type menu (window rectangles: x, y, width, height).
struct Area {
  double x, y, width, height;
};
inline constexpr Area kEffectOneMenu{125.0, 354.0, 135.0, 18.0};
inline constexpr Area kEffectTwoMenu{600.0, 354.0, 135.0, 18.0};
/// The tempo-sync menus of the two channels, and channel one's Rate strip.
inline constexpr Area kSyncOneMenu{125.0, 156.0, 135.0, 18.0};
inline constexpr Area kSyncTwoMenu{600.0, 156.0, 135.0, 18.0};
inline constexpr Area kRateOneStrip{25.0, 266.0, 115.0, 32.0};

/// The pixel (column, row from the top) under a place at `scale` pixels per point.
inline std::pair<int, int> pixel_of(Place p, double scale) {
  return {static_cast<int>(std::floor(p.x * scale)),
          static_cast<int>(std::floor((kEditorHeight - p.y) * scale))};
}

inline bool is_editor_blue(const Colour& c) { return c.b > 60 && c.b > c.r + 40 && c.b > c.g + 40; }
/// The panel's amber (0.9, 0.62, 0.25) and the shades its gradient gives it.
inline bool is_amber(const Colour& c) { return c.r > 150 && c.g > c.b + 40 && c.r > c.g + 30; }
/// The green of a selected strip's end caps.
inline bool is_cap_green(const Colour& c) { return c.g > 120 && c.g > c.r + 60 && c.g > c.b + 60; }
/// The grey of an idle strip's end caps.
inline bool is_grey(const Colour& c) {
  return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) < 16;
}

}  // namespace editor_pictures
