/*
 * Rectangle and affine transform arithmetic on plain values, with no shared state and no required
 * order of calls. A rectangle may have a negative width or height, and most of the rectangle code
 * first turns it into the equal one with positive sizes, so edges can be compared directly. The
 * null rectangle, marked by an infinite origin, means "no area at all" and is tested before
 * arithmetic that would spread the infinity. Transforms treat points as row vectors, so everything
 * that combines them goes through one product whose left operand acts first.
 */
#include "os/graphics/Geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "os/base/Describe.h"

namespace os::graphics {

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kHuge = std::numeric_limits<double>::max();
}  // namespace

// Moves the origin to the smaller edge and makes the size positive: x 10, width -4 becomes x 6,
// width 4. A null rectangle comes back unchanged, whatever its size fields hold.
Rect standardize(const Rect& r) {
  if (isNull(r)) return r;
  Rect s = r;
  if (s.size.width < 0) {
    s.origin.x += s.size.width;
    s.size.width = -s.size.width;
  }
  if (s.size.height < 0) {
    s.origin.y += s.size.height;
    s.size.height = -s.size.height;
  }
  return s;
}

double minX(const Rect& r) { return standardize(r).origin.x; }
double minY(const Rect& r) { return standardize(r).origin.y; }
double maxX(const Rect& r) {
  Rect s = standardize(r);
  return s.origin.x + s.size.width;
}
double maxY(const Rect& r) {
  Rect s = standardize(r);
  return s.origin.y + s.size.height;
}
double midX(const Rect& r) {
  Rect s = standardize(r);
  return s.origin.x + s.size.width / 2;
}
double midY(const Rect& r) {
  Rect s = standardize(r);
  return s.origin.y + s.size.height / 2;
}
double width(const Rect& r) { return std::fabs(r.size.width); }
double height(const Rect& r) { return std::fabs(r.size.height); }

Rect rectZero() { return Rect(); }
Rect rectNull() { return Rect(kInf, kInf, 0, 0); }
// Centred on zero and finite: its far edge is kHuge / 2, so far minus near gives kHuge again
// without overflowing.
Rect rectInfinite() { return Rect(-kHuge / 2, -kHuge / 2, kHuge, kHuge); }
// One infinite origin coordinate of either sign is enough; the size is not looked at.
bool isNull(const Rect& r) { return std::isinf(r.origin.x) || std::isinf(r.origin.y); }
bool isInfinite(const Rect& r) { return r == rectInfinite(); }
// A negative size does not count as empty, since it stands for a flipped rectangle.
bool isEmpty(const Rect& r) { return isNull(r) || r.size.width == 0 || r.size.height == 0; }

Rect inset(const Rect& r, double dx, double dy) {
  if (isNull(r)) return r;
  Rect s = standardize(r);
  s.origin.x += dx;
  s.origin.y += dy;
  s.size.width -= 2 * dx;
  s.size.height -= 2 * dy;
  // Shrinking to exactly zero is still a rectangle: width 10 with dx 5 leaves width 0, dx 6 gives
  // null.
  if (s.size.width < 0 || s.size.height < 0) return rectNull();
  return s;
}

Rect offset(const Rect& r, double dx, double dy) {
  if (isNull(r)) return r;
  Rect s = r;
  s.origin.x += dx;
  s.origin.y += dy;
  return s;
}

// Null is the neutral element. An empty but not null rectangle still counts by its position: a 10
// by 10 square at the origin joined with a zero-size one at (20, 20) gives 20 by 20.
Rect unionRect(const Rect& a, const Rect& b) {
  if (isNull(a)) return standardize(b);
  if (isNull(b)) return standardize(a);
  double x0 = std::min(minX(a), minX(b)), y0 = std::min(minY(a), minY(b));
  double x1 = std::max(maxX(a), maxX(b)), y1 = std::max(maxY(a), maxY(b));
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect intersection(const Rect& a, const Rect& b) {
  if (isNull(a) || isNull(b)) return rectNull();
  double x0 = std::max(minX(a), minX(b)), y0 = std::max(minY(a), minY(b));
  double x1 = std::min(maxX(a), maxX(b)), y1 = std::min(maxY(a), maxY(b));
  // Rectangles that merely touch pass this test and give a zero width or height, which
  // intersects() then rejects as empty.
  if (x1 < x0 || y1 < y0) return rectNull();
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

bool intersects(const Rect& a, const Rect& b) { return !isEmpty(intersection(a, b)); }

bool contains(const Rect& r, Point p) {
  if (isNull(r)) return false;
  // Near edges belong to the rectangle, far edges do not, so a point on the border of two
  // adjoining rectangles is in just one.
  return p.x >= minX(r) && p.x < maxX(r) && p.y >= minY(r) && p.y < maxY(r);
}

bool contains(const Rect& outer, const Rect& inner) {
  if (isNull(outer) || isNull(inner)) return false;
  return minX(inner) >= minX(outer) && minY(inner) >= minY(outer) && maxX(inner) <= maxX(outer) &&
         maxY(inner) <= maxY(outer);
}

// Rounds the edges outward, not the size: x 0.5 with width 1 spans 0.5 to 1.5 and becomes 0 to 2.
// Rounding the width alone would cut off the end.
Rect integral(const Rect& r) {
  if (isNull(r)) return r;
  Rect s = standardize(r);
  double x0 = std::floor(s.origin.x), y0 = std::floor(s.origin.y);
  double x1 = std::ceil(s.origin.x + s.size.width), y1 = std::ceil(s.origin.y + s.size.height);
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

bool equalToRect(const Rect& a, const Rect& b) { return standardize(a) == standardize(b); }

// Cuts amount off the given edge. The amount is clamped, so a negative one gives an empty slice
// and an excessive one takes everything. From x 0, width 10, MaxX with 3 gives the slice 7 to 10
// and the remainder 0 to 7.
void divide(const Rect& r, Rect* slice, Rect* remainder, double amount, RectEdge edge) {
  Rect s = standardize(r);
  Rect sl = s, rem = s;
  if (isNull(s)) {
    sl = rem = rectNull();
  } else {
    switch (edge) {
      case RectEdge::MinX: {
        double a = std::clamp(amount, 0.0, s.size.width);
        sl.size.width = a;
        rem.origin.x += a;
        rem.size.width -= a;
        break;
      }
      case RectEdge::MaxX: {
        double a = std::clamp(amount, 0.0, s.size.width);
        sl.origin.x = s.origin.x + s.size.width - a;
        sl.size.width = a;
        rem.size.width -= a;
        break;
      }
      case RectEdge::MinY: {
        double a = std::clamp(amount, 0.0, s.size.height);
        sl.size.height = a;
        rem.origin.y += a;
        rem.size.height -= a;
        break;
      }
      case RectEdge::MaxY: {
        double a = std::clamp(amount, 0.0, s.size.height);
        sl.origin.y = s.origin.y + s.size.height - a;
        sl.size.height = a;
        rem.size.height -= a;
        break;
      }
    }
  }
  // Written only at the end, from local copies, so either output may be the input rectangle
  // itself. A null pointer skips that output.
  if (slice) *slice = sl;
  if (remainder) *remainder = rem;
}

// Unlike inset(), this neither standardizes nor turns an overlarge inset into null: width 10 with
// 6 on both sides gives width -2.
Rect insetRect(const Rect& r, const EdgeInsets& e) {
  Rect s = r;
  s.origin.x += e.left;
  s.origin.y += e.top;
  s.size.width -= e.left + e.right;
  s.size.height -= e.top + e.bottom;
  return s;
}

AffineTransform identity() { return AffineTransform(); }
AffineTransform makeTranslation(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }
AffineTransform makeScale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
AffineTransform makeRotation(double angle) {
  double c = std::cos(angle), s = std::sin(angle);
  return {c, s, -s, c, 0, 0};
}

// Applies t1, then t2. Scaling by 2 and then moving by 10 takes x 1 to 12; the other order gives
// 22.
AffineTransform concat(const AffineTransform& t1, const AffineTransform& t2) {
  return {t1.a * t2.a + t1.b * t2.c,           t1.a * t2.b + t1.b * t2.d,
          t1.c * t2.a + t1.d * t2.c,           t1.c * t2.b + t1.d * t2.d,
          t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

// The new step goes on the left, so it acts before t: moving by 10 on top of a scale of 2 shifts
// the result by 20. scale() and rotate() work alike.
AffineTransform translate(const AffineTransform& t, double tx, double ty) {
  return concat(makeTranslation(tx, ty), t);
}
AffineTransform scale(const AffineTransform& t, double sx, double sy) {
  return concat(makeScale(sx, sy), t);
}
AffineTransform rotate(const AffineTransform& t, double angle) {
  return concat(makeRotation(angle), t);
}

AffineTransform invert(const AffineTransform& t) {
  double det = t.a * t.d - t.b * t.c;
  // A transform that cannot be inverted is returned as it is, with no other sign to the caller.
  if (det == 0 || !std::isfinite(det)) return t;
  AffineTransform r;
  r.a = t.d / det;
  r.b = -t.b / det;
  r.c = -t.c / det;
  r.d = t.a / det;
  r.tx = (t.c * t.ty - t.d * t.tx) / det;
  r.ty = (t.b * t.tx - t.a * t.ty) / det;
  return r;
}

bool isIdentity(const AffineTransform& t) { return t == AffineTransform(); }

Point apply(const AffineTransform& t, Point p) {
  return {t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}

// A size has no position, so the translation is left out. Components can turn negative.
Size apply(const AffineTransform& t, Size s) {
  return {t.a * s.width + t.c * s.height, t.b * s.width + t.d * s.height};
}

// Gives the upright box around the four mapped corners, all of which are needed because a rotation
// or flip can make any of them the extreme one. A unit square turned by 45 degrees gets a box
// about 1.414 wide, so applying the inverse need not restore the original.
Rect apply(const AffineTransform& t, const Rect& r) {
  if (isNull(r)) return r;
  Rect s = standardize(r);
  Point pts[4] = {apply(t, Point{s.origin.x, s.origin.y}),
                  apply(t, Point{s.origin.x + s.size.width, s.origin.y}),
                  apply(t, Point{s.origin.x, s.origin.y + s.size.height}),
                  apply(t, Point{s.origin.x + s.size.width, s.origin.y + s.size.height})};
  double x0 = pts[0].x, x1 = pts[0].x, y0 = pts[0].y, y1 = pts[0].y;
  for (const Point& p : pts) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

namespace {
std::string num(double v) { return os::describe(os::Value(v)); }
}  // namespace

std::string toString(Point p) {
  std::string out;
  out.append("{").append(num(p.x)).append(", ").append(num(p.y)).append("}");
  return out;
}
std::string toString(Size s) {
  std::string out;
  out.append("{").append(num(s.width)).append(", ").append(num(s.height)).append("}");
  return out;
}
std::string toString(const Rect& r) {
  std::string out;
  out.append("{").append(toString(r.origin)).append(", ").append(toString(r.size)).append("}");
  return out;
}

}  // namespace os::graphics
