#include "platform/graphics/Path.h"

#include <algorithm>
#include <cmath>

namespace gfx {

namespace {

// The control distance that makes a cubic quarter arc meet the circle at its midpoint.
constexpr double kappa = 0.5522847498;

// Hit tests flatten curves to chords this close to the true curve (in path units).
constexpr double flatness = 0.01;

struct Winding {
  Point p;
  int winding = 0;
  int crossings = 0;

  // Half-open in y so a vertex on the ray is counted once, and the sign of the cross
  // product says on which side of the edge p lies.
  void edge(Point a, Point b) {
    if (a.y <= p.y) {
      if (b.y > p.y && side(a, b) > 0.0) {
        ++winding;
        ++crossings;
      }
    } else if (b.y <= p.y && side(a, b) < 0.0) {
      --winding;
      ++crossings;
    }
  }
  double side(Point a, Point b) const {
    return (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
  }
};

Point bezier(Point p0, Point p1, Point p2, Point p3, double t) {
  const double u = 1.0 - t;
  const double a = u * u * u, b = 3.0 * u * u * t, c = 3.0 * u * t * t, d = t * t * t;
  return {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
}

// Chords needed so that none strays more than `flatness` from the curve: the deviation of
// n uniform chords is at most max|B''| / (8 n^2).
int segmentsFor(Point p0, Point p1, Point p2, Point p3) {
  const double ax = p0.x - 2.0 * p1.x + p2.x, ay = p0.y - 2.0 * p1.y + p2.y;
  const double bx = p1.x - 2.0 * p2.x + p3.x, by = p1.y - 2.0 * p2.y + p3.y;
  const double m = 6.0 * std::max(std::hypot(ax, ay), std::hypot(bx, by));
  const double n = std::ceil(std::sqrt(m / (8.0 * flatness)));
  if (!(n >= 1.0)) return 1;
  return n > 4096.0 ? 4096 : static_cast<int>(n);
}

}  // namespace

void Path::moveTo(Point p) { elements_.push_back({Op::move, {p, {}, {}}}); }

void Path::lineTo(Point p) {
  // Without a current point a line has nowhere to start; it starts a subpath instead.
  if (elements_.empty()) {
    moveTo(p);
    return;
  }
  elements_.push_back({Op::line, {p, {}, {}}});
}

void Path::curveTo(Point control1, Point control2, Point end) {
  if (elements_.empty()) moveTo(control1);
  elements_.push_back({Op::curve, {control1, control2, end}});
}

void Path::closeSubpath() {
  if (elements_.empty() || elements_.back().op == Op::close) return;
  elements_.push_back({Op::close, {}});
}

void Path::addRect(const Rect& r) {
  moveTo({r.minX(), r.minY()});
  lineTo({r.maxX(), r.minY()});
  lineTo({r.maxX(), r.maxY()});
  lineTo({r.minX(), r.maxY()});
  closeSubpath();
}

void Path::addEllipseInRect(const Rect& r) {
  const double cx = r.midX(), cy = r.midY();
  const double rx = r.width() * 0.5, ry = r.height() * 0.5;
  const double kx = rx * kappa, ky = ry * kappa;
  moveTo({cx + rx, cy});
  curveTo({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry});
  curveTo({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy});
  curveTo({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry});
  curveTo({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy});
  closeSubpath();
}

void Path::removeAllPoints() { elements_.clear(); }

std::size_t Path::pointCount() const {
  std::size_t n = 0;
  for (const Element& e : elements_) {
    if (e.op == Op::move || e.op == Op::line) n += 1;
    if (e.op == Op::curve) n += 3;
  }
  return n;
}

bool Path::containsPoint(Point p, bool evenOdd) const {
  Winding w{p};
  Point start{}, current{};
  bool open = false;
  auto closeFigure = [&] {
    if (open) w.edge(current, start);  // filling closes every subpath
    open = false;
  };
  // A line or curve right after a close starts a new figure at the closed one's start.
  auto restart = [&] {
    if (!open) {
      start = current;
      open = true;
    }
  };
  for (const Element& e : elements_) {
    switch (e.op) {
      case Op::move:
        closeFigure();
        start = current = e.points[0];
        open = true;
        break;
      case Op::line:
        restart();
        w.edge(current, e.points[0]);
        current = e.points[0];
        break;
      case Op::curve: {
        restart();
        const int n = segmentsFor(current, e.points[0], e.points[1], e.points[2]);
        Point previous = current;
        for (int i = 1; i <= n; ++i) {
          const Point next = i == n ? e.points[2]
                                    : bezier(current, e.points[0], e.points[1], e.points[2],
                                             static_cast<double>(i) / n);
          w.edge(previous, next);
          previous = next;
        }
        current = e.points[2];
        break;
      }
      case Op::close:
        closeFigure();
        current = start;
        break;
    }
  }
  closeFigure();
  return evenOdd ? (w.crossings % 2) != 0 : w.winding != 0;
}

Rect Path::boundingBox() const {
  bool any = false;
  double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
  for (const Element& e : elements_) {
    const int count = e.op == Op::curve ? 3 : (e.op == Op::close ? 0 : 1);
    for (int i = 0; i < count; ++i) {
      const Point q = e.points[i];
      if (!any) {
        x0 = x1 = q.x;
        y0 = y1 = q.y;
        any = true;
      } else {
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
      }
    }
  }
  return any ? Rect{x0, y0, x1 - x0, y1 - y0} : Rect{};
}

}  // namespace gfx
