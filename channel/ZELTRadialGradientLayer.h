// ZELTRadialGradientLayer: the cover of the HUD's gradient mask type: clear
// at `gradientCenter`, darkening to black at 75 % opacity at the distance of
// the layer's shorter side, and that dark beyond it.
#pragma once

#include "os/ui/Layer.h"

class ZELTRadialGradientLayer : public os::ui::Layer {
 public:
  os::ui::Point gradientCenter() const { return gradientCenter_; }
  void setGradientCenter(os::ui::Point center) { gradientCenter_ = center; }

  void drawInContext(os::graphics::Context& context) override;
  std::string className() const override { return "ZELTRadialGradientLayer"; }

 private:
  os::ui::Point gradientCenter_;
};
