/*
 * Draws an endless spinner from two animations of equal length: a stroke window sliding along a
 * two-turn arc, and a gradient mask turning above it. buildLayer() makes the arc layer, hangs the
 * mask from cometMask() on it and starts both animations, so the layer it returns already moves.
 */
#include "channel/ZELTIndefiniteAnimatedView.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "os/graphics/Bitmap.h"
#include "os/ui/Animation.h"

namespace {

// The mask that turns with the spinner: opaque at the arc's leading end,
// fading round the circle to clear, so the rotating stroke shows as a comet.
os::graphics::BitmapPtr cometMask(double side, double scale) {
  const auto pixels = static_cast<std::size_t>(std::ceil(side * scale));
  if (pixels == 0) return nullptr;
  auto bitmap =
      os::graphics::Bitmap::create(pixels, pixels, os::graphics::PixelFormat::premultipliedRGBA());
  if (!bitmap) return nullptr;
  // Pixels are sampled at their centres, hence the 0.5 offsets. In a 2 x 2 mask c is 1: the top
  // right pixel lies at 0.125 of a turn and gets alpha 32, the top left at 0.875 and gets 223.
  const double c = pixels / 2.0;
  for (std::size_t y = 0; y < pixels; ++y) {
    std::uint8_t* row = bitmap->mutableRow(y);
    for (std::size_t x = 0; x < pixels; ++x) {
      // Angle from the top, clockwise, as a share of the circle.
      double turn = std::atan2(x + 0.5 - c, c - (y + 0.5)) / (2 * std::numbers::pi);
      // atan2 gives the left half of the circle as negative shares; adding 1 makes the share run
      // on from 0 to 1, with its one jump at the top.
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
    : ZELTArcLayerView(frame) {}

std::shared_ptr<os::ui::ShapeLayer> ZELTIndefiniteAnimatedView::buildLayer() {
  // The path runs round twice so that the stroke window can move on by a whole turn without
  // reaching the path's end.
  const double start = std::numbers::pi * 3 / 2;
  auto shape = makeArcLayer(start, start + std::numbers::pi * 4);
  const double scale = shape->contentsScale();
  const double side = this->side();

  auto mask = os::ui::Layer::layer();
  mask->setContentsScale(scale);
  mask->setFrame(shape->bounds());
  mask->setContents(cometMask(side, scale));
  shape->setMask(mask);

  auto rotate = os::ui::BasicAnimation::animationWithKeyPath("transform.rotation");
  rotate->fromValue = 0.0;
  rotate->toValue = std::numbers::pi * 2;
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
  // Both ends advance by 0.5 of a two-turn path, which is exactly one turn, so each repeat starts
  // where the last one stopped and no jump shows. The window stays 0.47 of the path long, about
  // 338 degrees.
  strokeStart->fromValue = 0.015;
  strokeStart->toValue = 0.515;
  auto strokeEnd = os::ui::BasicAnimation::animationWithKeyPath("strokeEnd");
  strokeEnd->fromValue = 0.485;
  strokeEnd->toValue = 0.985;
  group->animations = {strokeStart, strokeEnd};
  shape->addAnimation(group, "progress");
  return shape;
}
