// GradientLayer (CAGradientLayer): colours along a line (axial) or from the
// start point outwards (radial), in unit coordinates of the bounds.
#pragma once

#include <string>
#include <vector>

#include "os/ui/Layer.h"

namespace os::ui {

class GradientLayer : public Layer {
 public:
  static std::shared_ptr<GradientLayer> layer() { return std::make_shared<GradientLayer>(); }
  std::vector<Color> colors;
  // Empty: spread evenly.
  std::vector<double> locations;
  Point startPoint{0.5, 0};
  Point endPoint{0.5, 1};
  // "axial" or "radial".
  std::string type = "axial";

  void drawInContext(graphics::Context& context) override;
  std::string className() const override { return "CAGradientLayer"; }
};

}  // namespace os::ui
