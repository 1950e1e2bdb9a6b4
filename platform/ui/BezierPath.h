// A path object with its own line width, drawn into the current context.
#pragma once

#include "platform/graphics/Path.h"

namespace ui {

using gfx::Point;
using gfx::Rect;

class BezierPath {
 public:
  BezierPath() = default;
  static BezierPath bezierPathWithOvalInRect(const Rect& r);
  static BezierPath bezierPathWithRect(const Rect& r);

  void moveToPoint(Point p) { path_.moveTo(p); }
  void lineToPoint(Point p) { path_.lineTo(p); }
  void closePath() { path_.closeSubpath(); }
  void removeAllPoints() { path_.removeAllPoints(); }
  void setLineWidth(double w) { lineWidth_ = w; }
  double lineWidth() const { return lineWidth_; }
  bool isEmpty() const { return path_.isEmpty(); }
  std::size_t elementCount() const { return path_.elements().size(); }
  /// Non-zero winding rule.
  bool containsPoint(Point p) const { return path_.containsPoint(p); }

  /// Fills (each open subpath closed by a straight line back to its start) or strokes the
  /// path in the current context with its fill or stroke colour; nothing outside a drawing
  /// cycle. Neither changes the context's own path or line width afterwards.
  void fill() const;
  void stroke() const;

  const gfx::Path& path() const { return path_; }

 private:
  gfx::Path path_;
  double lineWidth_ = 1.0;
};

}  // namespace ui
