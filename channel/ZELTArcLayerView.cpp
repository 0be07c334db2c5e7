/*
 * Keeps one cached shape layer in step with the view's radius, stroke and frame. Stroke changes
 * are written into the existing layer, while a new radius discards it, because the frame and path
 * are computed only when makeArcLayer runs. Placement goes through layoutAnimatedLayer, which
 * fetches the layer from animatedLayer and so has the subclass's buildLayer make one on demand.
 */
#include "channel/ZELTArcLayerView.h"

#include "os/graphics/Path.h"
#include "os/ui/Screen.h"

void ZELTArcLayerView::setRadius(double radius) {
  if (radius == radius_) return;
  radius_ = radius;
  dropLayer();
  if (superview()) layoutAnimatedLayer();
}

void ZELTArcLayerView::setStrokeThickness(double thickness) {
  strokeThickness_ = thickness;
  if (layer_) layer_->setLineWidth(thickness);
}

void ZELTArcLayerView::setStrokeColor(const os::ui::Color& color) {
  strokeColor_ = color;
  if (layer_) layer_->setStrokeColor(color);
}

// Half the line counts because a stroke straddles its path: radius 18 and thickness 2 give 2 * (18
// + 1 + 5) = 48.
double ZELTArcLayerView::side() const {
  // The arc, half the line and a margin of 5 points on every side.
  return 2 * (radius_ + strokeThickness_ / 2 + 5);
}

std::shared_ptr<os::ui::ShapeLayer> ZELTArcLayerView::animatedLayer() {
  if (!layer_) layer_ = buildLayer();
  return layer_;
}

std::shared_ptr<os::ui::ShapeLayer> ZELTArcLayerView::makeArcLayer(double startAngle,
                                                                   double endAngle) const {
  const double s = side();
  const os::ui::Point center{s / 2, s / 2};
  auto shape = os::ui::ShapeLayer::layer();
  shape->setContentsScale(os::ui::Screen::mainScreen().scale());
  shape->setFrame(os::ui::Rect(0, 0, s, s));
  shape->setFillColor(os::ui::Color::clearColor());
  shape->setStrokeColor(strokeColor_);
  shape->setLineWidth(strokeThickness_);
  shape->setLineCap("round");
  shape->setLineJoin("bevel");
  shape->setPath(
      os::graphics::Path::bezierPathWithArcCenter(center, radius_, startAngle, endAngle, true));
  return shape;
}

void ZELTArcLayerView::layoutAnimatedLayer() {
  auto shape = animatedLayer();
  if (shape->superlayer().get() != layer().get()) layer()->addSublayer(shape);
  const double W = bounds().size.width, H = bounds().size.height;
  const double w = shape->bounds().size.width, h = shape->bounds().size.height;
  // Both terms reduce to the view's centre: W = 100 and w = 48 give 100 - 24 - 26 = 50.
  shape->setPosition({W - w / 2 - (W - w) / 2, H - h / 2 - (H - h) / 2});
}

void ZELTArcLayerView::setFrame(const os::ui::Rect& frame) {
  if (frame == this->frame()) return;
  os::ui::View::setFrame(frame);
  if (superview()) layoutAnimatedLayer();
}

void ZELTArcLayerView::willMoveToSuperview(os::ui::View* newSuperview) {
  if (newSuperview) {
    layoutAnimatedLayer();
  } else {
    dropLayer();
  }
}

os::ui::Size ZELTArcLayerView::sizeThatFits(os::ui::Size) const {
  const double s = side();
  return {s, s};
}

void ZELTArcLayerView::dropLayer() {
  if (!layer_) return;
  // Detach before the reset: the parent layer holds its own reference, so the old arc would
  // otherwise stay on screen.
  layer_->removeFromSuperlayer();
  layer_.reset();
}
