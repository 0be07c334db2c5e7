// Path: a sequence of subpaths of lines and Bézier curves (CGPath, and the
// constructors of UIBezierPath). Arcs and ellipses are stored as cubic
// curves, as the platform does.
#pragma once

#include <vector>

#include "os/graphics/Geometry.h"

namespace os::graphics {

struct PathElement {
  enum class Type { MoveTo, LineTo, QuadCurveTo, CurveTo, Close };
  Type type = Type::MoveTo;
  Point points[3];  // 1 for move/line, 2 for quad (control, end), 3 for cubic
};

// Rounded corners of a rectangle (UIRectCorner).
using RectCorner = unsigned;
inline constexpr RectCorner kRectCornerTopLeft = 1;
inline constexpr RectCorner kRectCornerTopRight = 2;
inline constexpr RectCorner kRectCornerBottomLeft = 4;
inline constexpr RectCorner kRectCornerBottomRight = 8;
inline constexpr RectCorner kRectCornerAllCorners = 15;

class Path {
 public:
  // UIBezierPath constructors (y-down thinking: "top" is minY).
  static Path bezierPathWithRect(const Rect& r);
  static Path bezierPathWithOvalInRect(const Rect& r);
  // The radius is limited to half the shorter side.
  static Path bezierPathWithRoundedRect(const Rect& r, double cornerRadius);
  static Path bezierPathWithRoundedRect(const Rect& r, RectCorner corners, Size radii);
  // UIBezierPath's arc: clockwise YES sweeps towards increasing angles.
  static Path bezierPathWithArcCenter(Point center, double radius, double startAngle,
                                      double endAngle, bool clockwise);

  void moveTo(Point p, const AffineTransform* t = nullptr);
  void addLineTo(Point p, const AffineTransform* t = nullptr);
  void addQuadCurveTo(Point control, Point end, const AffineTransform* t = nullptr);
  void addCurveTo(Point c1, Point c2, Point end, const AffineTransform* t = nullptr);
  void closeSubpath();
  void addRect(const Rect& r, const AffineTransform* t = nullptr);
  void addEllipseInRect(const Rect& r, const AffineTransform* t = nullptr);
  // CGPathAddArc: clockwise true sweeps towards decreasing angles (which is
  // clockwise on a y-up device). A line joins the current point to the arc.
  void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise,
              const AffineTransform* t = nullptr);
  // CGPathAddArcToPoint: an arc tangent to the lines from the current point
  // to p1 and from p1 to p2, preceded by a line to its first tangent point.
  void addArcToPoint(Point p1, Point p2, double radius, const AffineTransform* t = nullptr);
  void addPath(const Path& other, const AffineTransform* t = nullptr);

  bool isEmpty() const { return elements_.empty(); }
  const std::vector<PathElement>& elements() const { return elements_; }
  bool hasCurrentPoint() const { return hasCurrent_; }
  Point currentPoint() const { return current_; }
  // Box of all points, control points included (CGPathGetBoundingBox);
  // null for an empty path.
  Rect boundingBox() const;
  // Hit test (winding or even-odd fill rule).
  bool containsPoint(Point p, bool evenOdd = false) const;
  Path transformed(const AffineTransform& t) const;

 private:
  void add(PathElement e);
  void addArcSegments(Point c, double r, double a0, double sweep, const AffineTransform* t);
  std::vector<PathElement> elements_;
  Point current_;
  Point subpathStart_;
  bool hasCurrent_ = false;
};

}  // namespace os::graphics
