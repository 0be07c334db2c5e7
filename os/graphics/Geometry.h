// Geometry: points, sizes, rectangles, edge insets and affine transforms with
// the platform's conventions (CGPoint, CGSize, CGRect, UIEdgeInsets,
// CGAffineTransform).
//
// Rectangles may have negative sizes; the functions that read edges (minX,
// maxY, ...) and the set operations standardise first, as the platform does.
// The null rectangle (rectNull()) is the result of an empty intersection; it
// has infinite origin and zero size. Transforms use the row-vector
// convention: x' = a·x + c·y + tx, y' = b·x + d·y + ty, and concat(t1, t2)
// applies t1 first, then t2.
#pragma once

#include <string>

namespace os::graphics {

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  double width = 0;
  double height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  Point origin;
  Size size;
  Rect() = default;
  Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
  Rect(Point o, Size s) : origin(o), size(s) {}
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct EdgeInsets {
  double top = 0;
  double left = 0;
  double bottom = 0;
  double right = 0;
  friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

struct AffineTransform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  friend bool operator==(const AffineTransform&, const AffineTransform&) = default;
};

// Rectangle edges and sizes (standardised).
double minX(const Rect& r);
double midX(const Rect& r);
double maxX(const Rect& r);
double minY(const Rect& r);
double midY(const Rect& r);
double maxY(const Rect& r);
double width(const Rect& r);   // absolute width
double height(const Rect& r);  // absolute height

Rect rectZero();
Rect rectNull();
Rect rectInfinite();
bool isNull(const Rect& r);
bool isInfinite(const Rect& r);
// True for a null rectangle or one with zero width or height.
bool isEmpty(const Rect& r);
// Makes width and height non-negative, moving the origin as needed.
Rect standardize(const Rect& r);
// Shrinks (positive) or grows (negative) each side; a rectangle that would
// get a negative size becomes null, and the null rectangle stays null.
Rect inset(const Rect& r, double dx, double dy);
Rect offset(const Rect& r, double dx, double dy);
// Smallest rectangle holding both; a null operand is ignored.
Rect unionRect(const Rect& a, const Rect& b);
// Common part; null when they do not intersect.
Rect intersection(const Rect& a, const Rect& b);
bool intersects(const Rect& a, const Rect& b);
// A point on the min edges is inside, on the max edges outside.
bool contains(const Rect& r, Point p);
bool contains(const Rect& outer, const Rect& inner);
// Smallest rectangle with integral origin and size holding r.
Rect integral(const Rect& r);
bool equalToRect(const Rect& a, const Rect& b);  // compares standardised
// Splits r at a distance from one edge into slice and remainder.
enum class RectEdge { MinX = 0, MinY = 1, MaxX = 2, MaxY = 3 };
void divide(const Rect& r, Rect* slice, Rect* remainder, double amount, RectEdge edge);

// Edge insets.
Rect insetRect(const Rect& r, const EdgeInsets& insets);  // UIEdgeInsetsInsetRect
inline constexpr EdgeInsets edgeInsetsZero{};

// Affine transforms.
AffineTransform identity();
AffineTransform makeTranslation(double tx, double ty);
AffineTransform makeScale(double sx, double sy);
AffineTransform makeRotation(double angle);  // radians
// Applies the translation / scale / rotation first, then t.
AffineTransform translate(const AffineTransform& t, double tx, double ty);
AffineTransform scale(const AffineTransform& t, double sx, double sy);
AffineTransform rotate(const AffineTransform& t, double angle);
// t1 first, then t2.
AffineTransform concat(const AffineTransform& t1, const AffineTransform& t2);
// The inverse; a singular transform is returned unchanged.
AffineTransform invert(const AffineTransform& t);
bool isIdentity(const AffineTransform& t);
Point apply(const AffineTransform& t, Point p);
Size apply(const AffineTransform& t, Size s);  // no translation
// Bounding box of the transformed corners.
Rect apply(const AffineTransform& t, const Rect& r);

// Descriptions like the platform's ("{{0, 0}, {10, 20}}").
std::string toString(Point p);
std::string toString(Size s);
std::string toString(const Rect& r);

}  // namespace os::graphics
