// ZELTProgressAnimatedView: the HUD's progress ring: a full circle starting
// at the top, stroked clockwise up to `strokeEnd` (0 to 1). The HUD uses two:
// the ring and its faint full background circle. Like the spinner, its shape
// layer exists while the view has a superview.
#pragma once

#include <memory>

#include "channel/ZELTArcLayerView.h"

class ZELTProgressAnimatedView : public ZELTArcLayerView {
 public:
  explicit ZELTProgressAnimatedView(const os::ui::Rect& frame = os::ui::Rect());

  double strokeEnd() const { return strokeEnd_; }
  void setStrokeEnd(double strokeEnd);

  // The shape layer, built when there is none.
  std::shared_ptr<os::ui::ShapeLayer> ringAnimatedLayer() { return animatedLayer(); }

  std::string className() const override { return "ZELTProgressAnimatedView"; }

 protected:
  std::shared_ptr<os::ui::ShapeLayer> buildLayer() override;

 private:
  double strokeEnd_ = 0;
};
