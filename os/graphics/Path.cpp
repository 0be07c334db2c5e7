/*
 * Builds a path as a list of move, line, curve and close elements, and answers geometric questions
 * about it. Points are transformed as they are added, so the elements and the current point are
 * both in transformed space. Rectangles, arcs and ellipses are broken down into the basic calls,
 * which keep the current point and the subpath start up to date for whatever is added next. Hit
 * testing replays the elements into cairo.
 */
#include "os/graphics/Path.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace os::graphics {

namespace {
// A null transform leaves the point as it is.
Point tf(const AffineTransform* t, Point p) { return t ? apply(*t, p) : p; }
}  // namespace

void Path::add(PathElement e) { elements_.push_back(e); }

// Also records where the subpath starts, which is the point closeSubpath returns to.
void Path::moveTo(Point p, const AffineTransform* t) {
  PathElement e;
  e.type = PathElement::Type::MoveTo;
  e.points[0] = tf(t, p);
  add(e);
  current_ = subpathStart_ = e.points[0];
  hasCurrent_ = true;
}

// With no current point there is nothing to draw from, so the line becomes a move and adds no
// LineTo.
void Path::addLineTo(Point p, const AffineTransform* t) {
  if (!hasCurrent_) {
    moveTo(p, t);
    return;
  }
  PathElement e;
  e.type = PathElement::Type::LineTo;
  e.points[0] = tf(t, p);
  add(e);
  current_ = e.points[0];
}

void Path::addQuadCurveTo(Point c, Point end, const AffineTransform* t) {
  // A curve on an empty path starts at its own first control point.
  if (!hasCurrent_) moveTo(c, t);
  PathElement e;
  e.type = PathElement::Type::QuadCurveTo;
  e.points[0] = tf(t, c);
  e.points[1] = tf(t, end);
  add(e);
  current_ = e.points[1];
}

void Path::addCurveTo(Point c1, Point c2, Point end, const AffineTransform* t) {
  if (!hasCurrent_) moveTo(c1, t);
  PathElement e;
  e.type = PathElement::Type::CurveTo;
  e.points[0] = tf(t, c1);
  e.points[1] = tf(t, c2);
  e.points[2] = tf(t, end);
  add(e);
  current_ = e.points[2];
}

void Path::closeSubpath() {
  if (!hasCurrent_) return;
  PathElement e;
  e.type = PathElement::Type::Close;
  add(e);
  // The current point stays valid after closing, so a following line runs on from the subpath's
  // start without a new move.
  current_ = subpathStart_;
}

// The corners are taken as given: a negative width or height alone reverses the direction of the
// outline, which matters to the winding rule.
void Path::addRect(const Rect& r, const AffineTransform* t) {
  moveTo({r.origin.x, r.origin.y}, t);
  addLineTo({r.origin.x + r.size.width, r.origin.y}, t);
  addLineTo({r.origin.x + r.size.width, r.origin.y + r.size.height}, t);
  addLineTo({r.origin.x, r.origin.y + r.size.height}, t);
  closeSubpath();
}

// Approximates the arc with one cubic per quarter turn or part of one; a sweep of 3π/2 gives
// three. The starting point is not emitted, so callers must first bring the current point to it.
// The sign of sweep carries through step and k, so the same formulas serve both directions.
void Path::addArcSegments(Point c, double r, double a0, double sweep, const AffineTransform* t) {
  // The small subtraction keeps rounding from splitting an exact quarter turn in two; max keeps
  // the division below valid for a tiny sweep.
  int segments =
      std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (std::numbers::pi / 2) - 1e-9)));
  double step = sweep / segments;
  double k = 4.0 / 3.0 * std::tan(step / 4);
  double a = a0;
  for (int i = 0; i < segments; ++i) {
    double b = a + step;
    Point p0{c.x + r * std::cos(a), c.y + r * std::sin(a)};
    Point p3{c.x + r * std::cos(b), c.y + r * std::sin(b)};
    Point c1{p0.x - k * r * std::sin(a), p0.y + k * r * std::cos(a)};
    Point c2{p3.x + k * r * std::sin(b), p3.y - k * r * std::cos(b)};
    addCurveTo(c1, c2, p3, t);
    a = b;
  }
}

void Path::addArc(Point c, double radius, double start, double end, bool clockwise,
                  const AffineTransform* t) {
  if (radius < 0 || !std::isfinite(start) || !std::isfinite(end)) return;
  // Counterclockwise needs a sweep from 0 to 2π, clockwise one from -2π to 0. From 0 to -π/2
  // counterclockwise, the sweep becomes -π/2 + 2π = 3π/2. A full turn or more in the right
  // direction is cut to one turn, while the wrong direction is reduced modulo 2π first.
  double sweep = end - start;
  if (!clockwise) {
    if (sweep >= 2 * std::numbers::pi) {
      sweep = 2 * std::numbers::pi;
    } else if (sweep < 0) {
      sweep = std::fmod(sweep, 2 * std::numbers::pi);
      if (sweep < 0) sweep += 2 * std::numbers::pi;
    }
  } else {
    if (sweep <= -2 * std::numbers::pi) {
      sweep = -2 * std::numbers::pi;
    } else if (sweep > 0) {
      sweep = std::fmod(sweep, 2 * std::numbers::pi);
      if (sweep > 0) sweep -= 2 * std::numbers::pi;
    }
  }
  Point p0{c.x + radius * std::cos(start), c.y + radius * std::sin(start)};
  // An existing subpath is joined to the arc by a straight line. A zero radius or sweep adds just
  // this point.
  if (hasCurrent_) {
    addLineTo(p0, t);
  } else {
    moveTo(p0, t);
  }
  if (sweep != 0 && radius > 0) addArcSegments(c, radius, start, sweep, t);
}

// Rounds the corner at p1 between the lines to the current point and to p2. From (0,0) with p1
// (10,0), p2 (10,10) and radius 2, the tangent points are (8,0) and (10,2) and the centre is
// (8,2). The path ends at the second tangent point, not at p2.
void Path::addArcToPoint(Point p1, Point p2, double radius, const AffineTransform* t) {
  if (!hasCurrent_) {
    moveTo(p1, t);
    return;
  }
  // The current point is stored transformed; work back in user space.
  Point p0 = current_;
  if (t) p0 = apply(invert(*t), current_);
  double v1x = p0.x - p1.x, v1y = p0.y - p1.y, v2x = p2.x - p1.x, v2y = p2.y - p1.y;
  double l1 = std::hypot(v1x, v1y), l2 = std::hypot(v2x, v2y);
  double cross = v1x * v2y - v1y * v2x;
  // Without a real corner no circle touches both lines, and the divisions below would break down.
  // Scaling by both lengths makes the test depend on the angle alone.
  if (radius <= 0 || l1 == 0 || l2 == 0 || std::fabs(cross) < 1e-12 * l1 * l2) {
    addLineTo(p1, t);
    return;
  }
  v1x /= l1;
  v1y /= l1;
  v2x /= l2;
  v2y /= l2;
  double cosTheta = std::clamp(v1x * v2x + v1y * v2y, -1.0, 1.0);
  double theta = std::acos(cosTheta);
  // Distance from the corner to each tangent point; h below is the distance to the centre along
  // the bisector.
  double d = radius / std::tan(theta / 2);
  Point t1{p1.x + v1x * d, p1.y + v1y * d};
  Point t2{p1.x + v2x * d, p1.y + v2y * d};
  double bx = v1x + v2x, by = v1y + v2y, bl = std::hypot(bx, by);
  double h = radius / std::sin(theta / 2);
  Point c{p1.x + bx / bl * h, p1.y + by / bl * h};
  double a1 = std::atan2(t1.y - c.y, t1.x - c.x), a2 = std::atan2(t2.y - c.y, t2.x - c.x);
  // Brought into -π to π so the short way round is taken: from 170° to -170° the difference of
  // -340° becomes 20°.
  double sweep = a2 - a1;
  while (sweep > std::numbers::pi) sweep -= 2 * std::numbers::pi;
  while (sweep < -std::numbers::pi) sweep += 2 * std::numbers::pi;
  addLineTo(t1, t);
  addArcSegments(c, radius, a1, sweep, t);
}

void Path::addEllipseInRect(const Rect& r0, const AffineTransform* t) {
  Rect r = standardize(r0);
  double cx = midX(r), cy = midY(r), rx = r.size.width / 2, ry = r.size.height / 2;
  // The control point distance for a quarter circle, equal to k in addArcSegments for a step of
  // π/2.
  const double k = 0.5522847498307936;
  moveTo({cx + rx, cy}, t);
  addCurveTo({cx + rx, cy + k * ry}, {cx + k * rx, cy + ry}, {cx, cy + ry}, t);
  addCurveTo({cx - k * rx, cy + ry}, {cx - rx, cy + k * ry}, {cx - rx, cy}, t);
  addCurveTo({cx - rx, cy - k * ry}, {cx - k * rx, cy - ry}, {cx, cy - ry}, t);
  addCurveTo({cx + k * rx, cy - ry}, {cx + rx, cy - k * ry}, {cx + rx, cy}, t);
  closeSubpath();
}

// The other path's points already carry their own transforms; t is applied on top of them.
void Path::addPath(const Path& other, const AffineTransform* t) {
  for (const PathElement& e : other.elements_) {
    switch (e.type) {
      case PathElement::Type::MoveTo:
        moveTo(e.points[0], t);
        break;
      case PathElement::Type::LineTo:
        addLineTo(e.points[0], t);
        break;
      case PathElement::Type::QuadCurveTo:
        addQuadCurveTo(e.points[0], e.points[1], t);
        break;
      case PathElement::Type::CurveTo:
        addCurveTo(e.points[0], e.points[1], e.points[2], t);
        break;
      case PathElement::Type::Close:
        closeSubpath();
        break;
    }
  }
}

Path Path::transformed(const AffineTransform& t) const {
  Path p;
  p.addPath(*this, &t);
  return p;
}

// Control points count too, so the box can be larger than the curve itself. A path without points
// gives the null rectangle.
Rect Path::boundingBox() const {
  if (elements_.empty()) return rectNull();
  bool any = false;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  auto take = [&](Point p) {
    if (!any) {
      x0 = x1 = p.x;
      y0 = y1 = p.y;
      any = true;
    }
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  };
  for (const PathElement& e : elements_) {
    int n = e.type == PathElement::Type::Close         ? 0
            : e.type == PathElement::Type::CurveTo     ? 3
            : e.type == PathElement::Type::QuadCurveTo ? 2
                                                       : 1;
    for (int i = 0; i < n; ++i) take(e.points[i]);
  }
  if (!any) return rectNull();
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

bool Path::containsPoint(Point p, bool evenOdd) const {
  // One pixel is enough: cairo_in_fill works on the geometry and ignores the surface's size.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(s);
  cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  Point cur;
  for (const PathElement& e : elements_) {
    switch (e.type) {
      case PathElement::Type::MoveTo:
        cairo_move_to(cr, e.points[0].x, e.points[0].y);
        cur = e.points[0];
        break;
      case PathElement::Type::LineTo:
        cairo_line_to(cr, e.points[0].x, e.points[0].y);
        cur = e.points[0];
        break;
      case PathElement::Type::QuadCurveTo: {
        // Cairo has only cubics, so each control point lies two thirds of the way from an end to
        // the quadratic's control point. On one axis, 0, 3, 6 gives controls 2 and 4. This needs
        // the start point, hence cur.
        Point c = e.points[0], q = e.points[1];
        cairo_curve_to(cr, cur.x + 2.0 / 3 * (c.x - cur.x), cur.y + 2.0 / 3 * (c.y - cur.y),
                       q.x + 2.0 / 3 * (c.x - q.x), q.y + 2.0 / 3 * (c.y - q.y), q.x, q.y);
        cur = q;
        break;
      }
      case PathElement::Type::CurveTo:
        cairo_curve_to(cr, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y,
                       e.points[2].x, e.points[2].y);
        cur = e.points[2];
        break;
      case PathElement::Type::Close:
        cairo_close_path(cr);
        break;
    }
  }
  bool inside = cairo_in_fill(cr, p.x, p.y);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return inside;
}

Path Path::bezierPathWithRect(const Rect& r) {
  Path p;
  p.addRect(r);
  return p;
}

Path Path::bezierPathWithOvalInRect(const Rect& r) {
  Path p;
  p.addEllipseInRect(r);
  return p;
}

Path Path::bezierPathWithRoundedRect(const Rect& r, double cornerRadius) {
  return bezierPathWithRoundedRect(r, kRectCornerAllCorners, {cornerRadius, cornerRadius});
}

Path Path::bezierPathWithRoundedRect(const Rect& r0, RectCorner corners, Size radii) {
  Rect r = standardize(r0);
  // No radius may exceed half the shorter side, or neighbouring arcs would overlap: a 100 by 40
  // rectangle asked for 30 gets 20. Unequal radii fall back to the smaller one, as the corners are
  // circular.
  double maxR = std::min(r.size.width, r.size.height) / 2;
  double rx = std::clamp(radii.width, 0.0, maxR), ry = std::clamp(radii.height, 0.0, maxR);
  double rad = std::min(rx, ry);
  double x0 = minX(r), y0 = minY(r), x1 = maxX(r), y1 = maxY(r);
  Path p;
  // A corner not asked for gets radius 0, so its edges meet at the rectangle's corner and its arc
  // is skipped.
  auto rTL = (corners & kRectCornerTopLeft) ? rad : 0.0;
  auto rTR = (corners & kRectCornerTopRight) ? rad : 0.0;
  auto rBR = (corners & kRectCornerBottomRight) ? rad : 0.0;
  auto rBL = (corners & kRectCornerBottomLeft) ? rad : 0.0;
  p.moveTo({x0 + rTL, y0});
  p.addLineTo({x1 - rTR, y0});
  if (rTR > 0) p.addArc({x1 - rTR, y0 + rTR}, rTR, -std::numbers::pi / 2, 0, false);
  p.addLineTo({x1, y1 - rBR});
  if (rBR > 0) p.addArc({x1 - rBR, y1 - rBR}, rBR, 0, std::numbers::pi / 2, false);
  p.addLineTo({x0 + rBL, y1});
  if (rBL > 0) p.addArc({x0 + rBL, y1 - rBL}, rBL, std::numbers::pi / 2, std::numbers::pi, false);
  p.addLineTo({x0, y0 + rTL});
  if (rTL > 0)
    p.addArc({x0 + rTL, y0 + rTL}, rTL, std::numbers::pi, 3 * std::numbers::pi / 2, false);
  p.closeSubpath();
  return p;
}

Path Path::bezierPathWithArcCenter(Point center, double radius, double startAngle, double endAngle,
                                   bool clockwise) {
  Path p;
  // The flag is inverted: clockwise here means growing angles, which addArc calls not clockwise.
  p.addArc(center, radius, startAngle, endAngle, !clockwise);
  return p;
}

}  // namespace os::graphics
