// A path object: subpaths of lines, cubic curves and closes, in the coordinates it was built
// in. Contexts append it to their current path with addPath (through their current transform).
#pragma once

#include <vector>

#include "platform/graphics/Geometry.h"

namespace gfx {

class Path {
 public:
  enum class Op { move, line, curve, close };
  struct Element {
    Op op;
    Point points[3];  // move/line: [0]; curve: control 1, control 2, end
  };

  void moveTo(Point p);
  void lineTo(Point p);
  void curveTo(Point control1, Point control2, Point end);
  void closeSubpath();
  void addRect(const Rect& r);
  /// The ellipse inscribed in r, as four cubic arcs, counter-clockwise from (maxX, midY).
  void addEllipseInRect(const Rect& r);
  void removeAllPoints();

  bool isEmpty() const { return elements_.empty(); }
  const std::vector<Element>& elements() const { return elements_; }
  /// Number of points a path visits: one per move or line, three per curve.
  std::size_t pointCount() const;
  /// Whether p lies inside the filled path, by the non-zero winding rule (evenOdd false) or
  /// the even-odd rule.
  bool containsPoint(Point p, bool evenOdd = false) const;
  /// The smallest rectangle holding every point of the path, control points included.
  Rect boundingBox() const;

 private:
  std::vector<Element> elements_;
};

}  // namespace gfx
