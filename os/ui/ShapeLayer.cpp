/*
 * Fills a path and strokes all or part of it into a graphics context. For a partial stroke the
 * path is flattened to points, measured, and cut between two fractions of its total length. The
 * full path is used whenever nothing has to be cut, and always for the fill. Changes to
 * strokeStart and strokeEnd are reported through didChange with the old and new values.
 */
#include "os/ui/ShapeLayer.h"

#include <algorithm>
#include <cmath>

namespace os::ui {

using graphics::Path;
using graphics::PathElement;

void ShapeLayer::setStrokeStart(double s) {
  // The old value is saved first and the new one stored before didChange, so code reacting to the
  // change already reads the new value.
  double old = strokeStart_;
  strokeStart_ = s;
  didChange("strokeStart", Value(old), Value(s));
}

void ShapeLayer::setStrokeEnd(double e) {
  double old = strokeEnd_;
  strokeEnd_ = e;
  didChange("strokeEnd", Value(old), Value(e));
}

namespace {

// Subpaths flattened to points (closed ones end at their start).
std::vector<std::vector<Point>> flatten(const Path& path) {
  std::vector<std::vector<Point>> out;
  Point cur, start;
  auto ensure = [&] {
    // Lets a path that does not begin with MoveTo still have a subpath to add to.
    if (out.empty()) out.push_back({cur});
  };
  constexpr int kSteps = 24;
  for (const PathElement& e : path.elements()) {
    switch (e.type) {
      case PathElement::Type::MoveTo:
        cur = start = e.points[0];
        out.push_back({cur});
        break;
      case PathElement::Type::LineTo:
        ensure();
        cur = e.points[0];
        out.back().push_back(cur);
        break;
      case PathElement::Type::QuadCurveTo: {
        ensure();
        Point p0 = cur, c = e.points[0], p1 = e.points[1];
        // Starts at 1 because the curve's first point is already in the list, and ends at t = 1,
        // which is exactly p1.
        for (int i = 1; i <= kSteps; ++i) {
          double t = double(i) / kSteps, u = 1 - t;
          out.back().push_back({u * u * p0.x + 2 * u * t * c.x + t * t * p1.x,
                                u * u * p0.y + 2 * u * t * c.y + t * t * p1.y});
        }
        cur = p1;
        break;
      }
      case PathElement::Type::CurveTo: {
        ensure();
        Point p0 = cur, c1 = e.points[0], c2 = e.points[1], p1 = e.points[2];
        for (int i = 1; i <= kSteps; ++i) {
          double t = double(i) / kSteps, u = 1 - t;
          double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
          out.back().push_back({a * p0.x + b * c1.x + c * c2.x + d * p1.x,
                                a * p0.y + b * c1.y + c * c2.y + d * p1.y});
        }
        cur = p1;
        break;
      }
      case PathElement::Type::Close:
        ensure();
        // Adds the closing edge as a real line, so its length counts and it can be cut like the
        // others.
        out.back().push_back(start);
        cur = start;
        break;
    }
  }
  return out;
}

double dist(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

}  // namespace

Path pathSegment(const Path& path, double start, double end) {
  start = std::clamp(start, 0.0, 1.0);
  end = std::clamp(end, 0.0, 1.0);
  Path out;
  if (end <= start) return out;
  auto subs = flatten(path);
  double total = 0;
  for (auto& s : subs) {
    for (std::size_t i = 1; i < s.size(); ++i) total += dist(s[i - 1], s[i]);
  }
  if (total <= 0) return out;
  double from = start * total, to = end * total, at = 0;
  for (auto& s : subs) {
    bool drawing = false;
    for (std::size_t i = 1; i < s.size(); ++i) {
      double len = dist(s[i - 1], s[i]);
      double a = at, b = at + len;
      at = b;
      // Skips lines wholly outside the range. Those without length go too, since lerp divides by
      // len.
      if (b < from || a > to || len <= 0) continue;
      auto lerp = [&](double d) {
        double t = (d - a) / len;
        return Point{s[i - 1].x + (s[i].x - s[i - 1].x) * t,
                     s[i - 1].y + (s[i].y - s[i - 1].y) * t};
      };
      // Cuts the line to the range: one covering 40 to 100, with a range of 50 to 80, is drawn
      // from 1/6 to 2/3 of its way.
      Point p = lerp(std::max(a, from));
      Point q = lerp(std::min(b, to));
      // One moveTo for each subpath, so its pieces stay joined while separate subpaths stay apart.
      if (!drawing) {
        out.moveTo(p);
        drawing = true;
      }
      out.addLineTo(q);
    }
  }
  return out;
}

void ShapeLayer::drawInContext(graphics::Context& ctx) {
  if (!path_ || path_->isEmpty()) return;
  // The fill comes first, so the stroke lies on top of it.
  if (fillColor_ && fillColor_->alpha() > 0) {
    ctx.setFillColor(*fillColor_);
    ctx.beginPath();
    ctx.addPath(*path_);
    if (fillRule_ == "even-odd") {
      ctx.eoFillPath();
    } else {
      ctx.fillPath();
    }
  }
  if (strokeColor_ && strokeColor_->alpha() > 0 && lineWidth_ > 0 && strokeEnd_ > strokeStart_) {
    ctx.setStrokeColor(*strokeColor_);
    ctx.setLineWidth(lineWidth_);
    // An unknown name falls back to butt here, and to miter for the join.
    ctx.setLineCap(lineCap_ == "round"    ? graphics::LineCap::Round
                   : lineCap_ == "square" ? graphics::LineCap::Square
                                          : graphics::LineCap::Butt);
    ctx.setLineJoin(lineJoin_ == "round"   ? graphics::LineJoin::Round
                    : lineJoin_ == "bevel" ? graphics::LineJoin::Bevel
                                           : graphics::LineJoin::Miter);
    ctx.setMiterLimit(miterLimit_);
    if (!lineDashPattern_.empty()) ctx.setLineDash(lineDashPhase_, lineDashPattern_);
    ctx.beginPath();
    // An uncut stroke uses the path itself, which keeps true curves and closed corners; the cut
    // version is made of open straight lines.
    if (strokeStart_ <= 0 && strokeEnd_ >= 1) {
      ctx.addPath(*path_);
    } else {
      ctx.addPath(pathSegment(*path_, strokeStart_, strokeEnd_));
    }
    ctx.strokePath();
  }
}

}  // namespace os::ui
