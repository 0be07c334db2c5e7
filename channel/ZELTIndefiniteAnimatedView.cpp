#include "channel/ZELTIndefiniteAnimatedView.h"

#include <cmath>
#include <limits>

#include "os/graphics/Bitmap.h"
#include "os/graphics/Path.h"
#include "os/ui/Animation.h"
#include "os/ui/Screen.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The side of the square the arc is drawn in: the arc, half the line and a
// margin of 5 points on every side.
double sideFor(double radius, double thickness) { return 2 * (radius + thickness / 2 + 5); }

// The mask that turns with the spinner: opaque at the arc's leading end,
// fading round the circle to clear, so the rotating stroke shows as a comet.
os::graphics::BitmapPtr cometMask(double side, double scale) {
  const auto pixels = static_cast<std::size_t>(std::ceil(side * scale));
  if (pixels == 0) return nullptr;
  auto bitmap =
      os::graphics::Bitmap::create(pixels, pixels, os::graphics::PixelFormat::premultipliedRGBA());
  if (!bitmap) return nullptr;
  const double c = pixels / 2.0;
  for (std::size_t y = 0; y < pixels; ++y) {
    std::uint8_t* row = bitmap->mutableRow(y);
    for (std::size_t x = 0; x < pixels; ++x) {
      // Angle from the top, clockwise, as a share of the circle.
      double turn = std::atan2(x + 0.5 - c, c - (y + 0.5)) / (2 * kPi);
      if (turn < 0) turn += 1;
      const auto alpha = static_cast<std::uint8_t>(std::lround(255 * turn));
      row[4 * x + 0] = 0;
      row[4 * x + 1] = 0;
      row[4 * x + 2] = 0;
      row[4 * x + 3] = alpha;
    }
  }
  return bitmap;
}

}  // namespace

ZELTIndefiniteAnimatedView::ZELTIndefiniteAnimatedView(const os::ui::Rect& frame)
    : os::ui::View(frame) {}

void ZELTIndefiniteAnimatedView::setRadius(double radius) {
  if (radius == radius_) return;
  radius_ = radius;
  dropLayer();
  if (superview()) layoutAnimatedLayer();
}

void ZELTIndefiniteAnimatedView::setStrokeThickness(double thickness) {
  strokeThickness_ = thickness;
  if (layer_) layer_->setLineWidth(thickness);
}

void ZELTIndefiniteAnimatedView::setStrokeColor(const os::ui::Color& color) {
  strokeColor_ = color;
  if (layer_) layer_->setStrokeColor(color);
}

std::shared_ptr<os::ui::ShapeLayer> ZELTIndefiniteAnimatedView::indefiniteAnimatedLayer() {
  if (layer_) return layer_;
  const double side = sideFor(radius_, strokeThickness_);
  const os::ui::Point center{side / 2, side / 2};
  const double start = kPi * 3 / 2;
  const auto path =
      os::graphics::Path::bezierPathWithArcCenter(center, radius_, start, start + kPi * 4, true);

  auto shape = os::ui::ShapeLayer::layer();
  const double scale = os::ui::Screen::mainScreen().scale();
  shape->setContentsScale(scale);
  shape->setFrame(os::ui::Rect(0, 0, side, side));
  shape->setFillColor(os::ui::Color::clearColor());
  shape->setStrokeColor(strokeColor_);
  shape->setLineWidth(strokeThickness_);
  shape->setLineCap("round");
  shape->setLineJoin("bevel");
  shape->setPath(path);

  auto mask = os::ui::Layer::layer();
  mask->setContentsScale(scale);
  mask->setFrame(shape->bounds());
  mask->setContents(cometMask(side, scale));
  shape->setMask(mask);

  auto rotate = os::ui::BasicAnimation::animationWithKeyPath("transform.rotation");
  rotate->fromValue = 0.0;
  rotate->toValue = kPi * 2;
  rotate->duration = 1;
  rotate->timingFunction = os::ui::kTimingFunctionLinear;
  rotate->removedOnCompletion = false;
  rotate->repeatCount = std::numeric_limits<float>::infinity();
  rotate->fillMode = os::ui::kFillModeForwards;
  rotate->autoreverses = false;
  mask->addAnimation(rotate, "rotate");

  auto group = std::make_shared<os::ui::AnimationGroup>();
  group->duration = 1;
  group->repeatCount = std::numeric_limits<float>::infinity();
  group->removedOnCompletion = false;
  group->timingFunction = os::ui::kTimingFunctionLinear;
  auto strokeStart = os::ui::BasicAnimation::animationWithKeyPath("strokeStart");
  strokeStart->fromValue = 0.015;
  strokeStart->toValue = 0.515;
  auto strokeEnd = os::ui::BasicAnimation::animationWithKeyPath("strokeEnd");
  strokeEnd->fromValue = 0.485;
  strokeEnd->toValue = 0.985;
  group->animations = {strokeStart, strokeEnd};
  shape->addAnimation(group, "progress");

  layer_ = shape;
  return layer_;
}

void ZELTIndefiniteAnimatedView::layoutAnimatedLayer() {
  auto shape = indefiniteAnimatedLayer();
  if (shape->superlayer().get() != layer().get()) layer()->addSublayer(shape);
  const double W = bounds().size.width, H = bounds().size.height;
  const double w = shape->bounds().size.width, h = shape->bounds().size.height;
  shape->setPosition({W - w / 2 - (W - w) / 2, H - h / 2 - (H - h) / 2});
}

void ZELTIndefiniteAnimatedView::setFrame(const os::ui::Rect& frame) {
  if (frame == this->frame()) return;
  os::ui::View::setFrame(frame);
  if (superview()) layoutAnimatedLayer();
}

void ZELTIndefiniteAnimatedView::willMoveToSuperview(os::ui::View* newSuperview) {
  if (newSuperview) {
    layoutAnimatedLayer();
  } else {
    dropLayer();
  }
}

os::ui::Size ZELTIndefiniteAnimatedView::sizeThatFits(os::ui::Size) const {
  const double side = sideFor(radius_, strokeThickness_);
  return {side, side};
}

void ZELTIndefiniteAnimatedView::dropLayer() {
  if (!layer_) return;
  layer_->removeFromSuperlayer();
  layer_.reset();
}
