/*
 * Builds an animated image from one bitmap plus parallel lists of rectangles and durations, which
 * share a frame index. The factory checks the lists once, and the per-frame getters then only
 * guard against an index past the end.
 */
#include "platform/image/MVSpriteSheetImage.h"

using namespace os::graphics;

std::shared_ptr<MVSpriteSheetImage> MVSpriteSheetImage::initWithSpriteSheetImage(
    const ImagePtr& image, const std::vector<Rect>& contentRects,
    const std::vector<double>& frameDurations, std::size_t loopCount) {
  if (!image || !image->CGImage() || contentRects.empty() || frameDurations.empty() ||
      contentRects.size() != frameDurations.size()) {
    return nullptr;
  }
  auto sheet = std::make_shared<MVSpriteSheetImage>();
  sheet->initWithCGImage(image->CGImage(), image->scale(), image->imageOrientation());
  sheet->contentRects_ = contentRects;
  sheet->frameDurations_ = frameDurations;
  sheet->loopCount_ = loopCount;
  return sheet;
}

Rect MVSpriteSheetImage::contentsRectForCALayerAtIndex(std::size_t index) const {
  const Rect unit(0, 0, 1, 1);
  if (index >= contentRects_.size()) return unit;
  Size s = size();
  // Written as negated comparisons so that a NaN size also falls back to the unit rectangle,
  // before the divisions below.
  if (!(s.width > 0.01) || !(s.height > 0.01)) return unit;
  const Rect& r = contentRects_[index];
  // Points become fractions of the sheet: on a 200 x 100 sheet, (50, 0, 50, 50) gives (0.25, 0,
  // 0.25, 0.5).
  Rect scaled(r.origin.x / s.width, r.origin.y / s.height, r.size.width / s.width,
              r.size.height / s.height);
  Rect inside = intersection(scaled, unit);
  if (isNull(inside) || isEmpty(inside)) return unit;
  return inside;
}

ImagePtr MVSpriteSheetImage::animatedImageFrameAtIndex(std::size_t /*index*/) {
  // shared_from_this needs an object already owned by a shared_ptr, as the factory's make_shared
  // provides.
  return std::static_pointer_cast<Image>(shared_from_this());
}

double MVSpriteSheetImage::animatedImageDurationAtIndex(std::size_t index) {
  return index < frameDurations_.size() ? frameDurations_[index] : 0;
}

Rect MVSpriteSheetImage::animatedImageContentsRectAtIndex(std::size_t index) {
  // Unlike contentsRectForCALayerAtIndex, this returns the rectangle in sheet points, unclipped.
  return index < contentRects_.size() ? contentRects_[index] : rectZero();
}
