// Points, sizes and rectangles of the drawing and view layers.
//
// Coordinates are unflipped: x grows to the right, y grows upwards, so the bottom edge of a
// rectangle (x, y, w, h) is y and its top edge y + h. One unit is one point; a context maps
// points to device pixels with its scale factor.
#pragma once

namespace gfx {

struct Point {
  double x = 0.0;
  double y = 0.0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  double width = 0.0;
  double height = 0.0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  Point origin;
  Size size;

  constexpr Rect() = default;
  constexpr Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
  constexpr Rect(Point o, Size s) : origin(o), size(s) {}

  double x() const { return origin.x; }
  double y() const { return origin.y; }
  double width() const { return size.width; }
  double height() const { return size.height; }
  double minX() const { return origin.x; }
  double minY() const { return origin.y; }
  double maxX() const { return origin.x + size.width; }
  double maxY() const { return origin.y + size.height; }
  double midX() const { return origin.x + size.width * 0.5; }
  double midY() const { return origin.y + size.height * 0.5; }
  bool isEmpty() const { return !(size.width > 0.0) || !(size.height > 0.0); }

  /// Half-open containment: the left and bottom edges belong to the rectangle, the right and
  /// top edges do not (so two rectangles that share an edge never both contain a point).
  bool contains(Point p) const {
    return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
  }
  /// The rectangle inset by dx on the left and right and dy at the bottom and top.
  Rect insetBy(double dx, double dy) const {
    return {origin.x + dx, origin.y + dy, size.width - 2.0 * dx, size.height - 2.0 * dy};
  }
  Rect offsetBy(double dx, double dy) const {
    return {origin.x + dx, origin.y + dy, size.width, size.height};
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace gfx
