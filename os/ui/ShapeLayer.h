// ShapeLayer (CAShapeLayer): a path filled and stroked, the stroke limited to
// the part between strokeStart and strokeEnd (fractions of its length).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "os/graphics/Path.h"
#include "os/ui/Layer.h"

namespace os::ui {

class ShapeLayer : public Layer {
 public:
  static std::shared_ptr<ShapeLayer> layer() { return std::make_shared<ShapeLayer>(); }

  const std::optional<graphics::Path>& path() const { return path_; }
  void setPath(std::optional<graphics::Path> p) {
    path_ = std::move(p);
    setNeedsDisplay();
  }
  // Black by default; nullopt fills nothing.
  const std::optional<Color>& fillColor() const { return fillColor_; }
  void setFillColor(std::optional<Color> c) { fillColor_ = std::move(c); }
  // None by default.
  const std::optional<Color>& strokeColor() const { return strokeColor_; }
  void setStrokeColor(std::optional<Color> c) { strokeColor_ = std::move(c); }
  double lineWidth() const { return lineWidth_; }
  void setLineWidth(double w) { lineWidth_ = w; }
  double strokeStart() const { return strokeStart_; }
  void setStrokeStart(double s);
  double strokeEnd() const { return strokeEnd_; }
  void setStrokeEnd(double e);
  // "butt", "round", "square" / "miter", "round", "bevel" / "non-zero", "even-odd".
  const std::string& lineCap() const { return lineCap_; }
  void setLineCap(std::string c) { lineCap_ = std::move(c); }
  const std::string& lineJoin() const { return lineJoin_; }
  void setLineJoin(std::string j) { lineJoin_ = std::move(j); }
  const std::string& fillRule() const { return fillRule_; }
  void setFillRule(std::string r) { fillRule_ = std::move(r); }
  double miterLimit() const { return miterLimit_; }
  void setMiterLimit(double m) { miterLimit_ = m; }
  const std::vector<double>& lineDashPattern() const { return lineDashPattern_; }
  void setLineDashPattern(std::vector<double> p) { lineDashPattern_ = std::move(p); }
  double lineDashPhase() const { return lineDashPhase_; }
  void setLineDashPhase(double p) { lineDashPhase_ = p; }

  void drawInContext(graphics::Context& context) override;
  std::string className() const override { return "CAShapeLayer"; }

 private:
  std::optional<graphics::Path> path_;
  std::optional<Color> fillColor_ = Color::blackColor();
  std::optional<Color> strokeColor_;
  double lineWidth_ = 1;
  double strokeStart_ = 0;
  double strokeEnd_ = 1;
  std::string lineCap_ = "butt";
  std::string lineJoin_ = "miter";
  std::string fillRule_ = "non-zero";
  double miterLimit_ = 10;
  std::vector<double> lineDashPattern_;
  double lineDashPhase_ = 0;
};

// The part of a path between two fractions of its length (as polylines).
graphics::Path pathSegment(const graphics::Path& path, double start, double end);

}  // namespace os::ui
