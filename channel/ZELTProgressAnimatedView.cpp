#include "channel/ZELTProgressAnimatedView.h"

#include "os/graphics/Path.h"
#include "os/ui/Screen.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

double sideFor(double radius, double thickness) { return 2 * (radius + thickness / 2 + 5); }

}  // namespace

ZELTProgressAnimatedView::ZELTProgressAnimatedView(const os::ui::Rect& frame)
    : os::ui::View(frame) {}

void ZELTProgressAnimatedView::setRadius(double radius) {
  if (radius == radius_) return;
  radius_ = radius;
  dropLayer();
  if (superview()) layoutAnimatedLayer();
}

void ZELTProgressAnimatedView::setStrokeThickness(double thickness) {
  strokeThickness_ = thickness;
  if (layer_) layer_->setLineWidth(thickness);
}

void ZELTProgressAnimatedView::setStrokeColor(const os::ui::Color& color) {
  strokeColor_ = color;
  if (layer_) layer_->setStrokeColor(color);
}

void ZELTProgressAnimatedView::setStrokeEnd(double strokeEnd) {
  strokeEnd_ = strokeEnd;
  if (layer_) layer_->setStrokeEnd(strokeEnd);
}

std::shared_ptr<os::ui::ShapeLayer> ZELTProgressAnimatedView::ringAnimatedLayer() {
  if (layer_) return layer_;
  const double side = sideFor(radius_, strokeThickness_);
  const os::ui::Point center{side / 2, side / 2};
  const auto path =
      os::graphics::Path::bezierPathWithArcCenter(center, radius_, -kPi / 2, kPi * 3 / 2, true);

  auto shape = os::ui::ShapeLayer::layer();
  shape->setContentsScale(os::ui::Screen::mainScreen().scale());
  shape->setFrame(os::ui::Rect(0, 0, side, side));
  shape->setFillColor(os::ui::Color::clearColor());
  shape->setStrokeColor(strokeColor_);
  shape->setLineWidth(strokeThickness_);
  shape->setLineCap("round");
  shape->setLineJoin("bevel");
  shape->setPath(path);
  shape->setStrokeEnd(strokeEnd_);
  layer_ = shape;
  return layer_;
}

void ZELTProgressAnimatedView::layoutAnimatedLayer() {
  auto shape = ringAnimatedLayer();
  if (shape->superlayer().get() != layer().get()) layer()->addSublayer(shape);
  const double W = bounds().size.width, H = bounds().size.height;
  const double w = shape->bounds().size.width, h = shape->bounds().size.height;
  shape->setPosition({W - w / 2 - (W - w) / 2, H - h / 2 - (H - h) / 2});
}

void ZELTProgressAnimatedView::setFrame(const os::ui::Rect& frame) {
  if (frame == this->frame()) return;
  os::ui::View::setFrame(frame);
  if (superview()) layoutAnimatedLayer();
}

void ZELTProgressAnimatedView::willMoveToSuperview(os::ui::View* newSuperview) {
  if (newSuperview) {
    layoutAnimatedLayer();
  } else {
    dropLayer();
  }
}

os::ui::Size ZELTProgressAnimatedView::sizeThatFits(os::ui::Size) const {
  const double side = sideFor(radius_, strokeThickness_);
  return {side, side};
}

void ZELTProgressAnimatedView::dropLayer() {
  if (!layer_) return;
  layer_->removeFromSuperlayer();
  layer_.reset();
}
