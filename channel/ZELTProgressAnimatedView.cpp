/*
 * Keeps the stroke end in the view, so an existing layer is updated at once and a layer built
 * later starts from the same value.
 */
#include "channel/ZELTProgressAnimatedView.h"

#include <numbers>

ZELTProgressAnimatedView::ZELTProgressAnimatedView(const os::ui::Rect& frame)
    : ZELTArcLayerView(frame) {}

void ZELTProgressAnimatedView::setStrokeEnd(double strokeEnd) {
  strokeEnd_ = strokeEnd;
  if (const auto& layer = currentAnimatedLayer()) layer->setStrokeEnd(strokeEnd);
}

std::shared_ptr<os::ui::ShapeLayer> ZELTProgressAnimatedView::buildLayer() {
  // A full circle from the top, clockwise.
  auto shape = makeArcLayer(-std::numbers::pi / 2, std::numbers::pi * 3 / 2);
  shape->setStrokeEnd(strokeEnd_);
  return shape;
}
