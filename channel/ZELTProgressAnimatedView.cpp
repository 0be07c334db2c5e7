#include "channel/ZELTProgressAnimatedView.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

}  // namespace

ZELTProgressAnimatedView::ZELTProgressAnimatedView(const os::ui::Rect& frame)
    : ZELTArcLayerView(frame) {}

void ZELTProgressAnimatedView::setStrokeEnd(double strokeEnd) {
  strokeEnd_ = strokeEnd;
  if (const auto& layer = currentAnimatedLayer()) layer->setStrokeEnd(strokeEnd);
}

std::shared_ptr<os::ui::ShapeLayer> ZELTProgressAnimatedView::buildLayer() {
  // A full circle from the top, clockwise.
  auto shape = makeArcLayer(-kPi / 2, kPi * 3 / 2);
  shape->setStrokeEnd(strokeEnd_);
  return shape;
}
