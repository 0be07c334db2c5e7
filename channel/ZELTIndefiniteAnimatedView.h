// ZELTIndefiniteAnimatedView: the HUD's endless arc spinner. One shape layer
// draws an arc of radius `radius` and line width `strokeThickness`, its stroke
// sweeping round once a second while a rotating mask turns it; the layer is
// built when the view gets a superview and dropped when it leaves, so the
// animations start afresh each time the spinner is shown.
#pragma once

#include <memory>

#include "channel/ZELTArcLayerView.h"

class ZELTIndefiniteAnimatedView : public ZELTArcLayerView {
 public:
  explicit ZELTIndefiniteAnimatedView(const os::ui::Rect& frame = os::ui::Rect());

  // The shape layer, built when there is none.
  std::shared_ptr<os::ui::ShapeLayer> indefiniteAnimatedLayer() { return animatedLayer(); }

  std::string className() const override { return "ZELTIndefiniteAnimatedView"; }

 protected:
  std::shared_ptr<os::ui::ShapeLayer> buildLayer() override;
};
