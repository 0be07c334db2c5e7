/*
 * Chooses which image a view shows and paints it where the content mode puts it. Drawing and both
 * size queries go through displayedImage(), which weighs animation, highlighting and the still
 * image, so they agree on the picture. Starting and stopping an animation share a generation
 * counter that lets a delayed stop recognise whether its run is still the current one. Archiving
 * covers the still and highlighted images and leaves playback out.
 */
#include "os/ui/ImageView.h"

#include <algorithm>

#include "os/dispatch/Queue.h"
#include "os/graphics/ImageContext.h"

namespace os::ui {

Rect contentModeRect(ContentMode mode, Size s, const Rect& b) {
  double bw = b.size.width, bh = b.size.height;
  switch (mode) {
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw:
      return b;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
      // An empty image has no aspect ratio, and the divisions below would be by zero.
      if (s.width <= 0 || s.height <= 0) return b;
      double sx = bw / s.width, sy = bh / s.height;
      // A 100 by 50 image in a 200 by 200 box has ratios 2 and 4. Fit takes 2 and gives 200 by
      // 100, 50 down; fill takes 4 and gives 400 by 200, starting 100 left of the box.
      double k = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
      double w = s.width * k, h = s.height * k;
      return Rect(b.origin.x + (bw - w) / 2, b.origin.y + (bh - h) / 2, w, h);
    }
    default:
      break;
  }
  // Start centred at the image's own size. Edge modes then replace one coordinate and corner modes
  // both; any other mode stays centred.
  double x = b.origin.x + (bw - s.width) / 2;
  double y = b.origin.y + (bh - s.height) / 2;
  switch (mode) {
    case ContentMode::Top:
      y = b.origin.y;
      break;
    case ContentMode::Bottom:
      y = b.origin.y + bh - s.height;
      break;
    case ContentMode::Left:
      x = b.origin.x;
      break;
    case ContentMode::Right:
      x = b.origin.x + bw - s.width;
      break;
    case ContentMode::TopLeft:
      x = b.origin.x;
      y = b.origin.y;
      break;
    case ContentMode::TopRight:
      x = b.origin.x + bw - s.width;
      y = b.origin.y;
      break;
    case ContentMode::BottomLeft:
      x = b.origin.x;
      y = b.origin.y + bh - s.height;
      break;
    case ContentMode::BottomRight:
      x = b.origin.x + bw - s.width;
      y = b.origin.y + bh - s.height;
      break;
    default:
      break;
  }
  return Rect(x, y, s.width, s.height);
}

ImageView::ImageView(const Rect& frame) : View(frame) { setUserInteractionEnabled(false); }

ImageView::ImageView(ImagePtr image, ImagePtr highlightedImage) : ImageView(Rect()) {
  highlightedImage_ = std::move(highlightedImage);
  if (image) setFrame(Rect(0, 0, image->size().width, image->size().height));
  image_ = std::move(image);
}

void ImageView::setImage(ImagePtr image) {
  image_ = std::move(image);
  setNeedsDisplay();
}

void ImageView::setAnimationImages(std::vector<ImagePtr> images) {
  animationImages_ = std::move(images);
  // Goes through the virtual call, so a subclass with its own playback is stopped too.
  if (animationImages_.empty()) stopAnimating();
}

void ImageView::startAnimating() {
  if (animationImages_.empty()) return;
  animating_ = true;
  // A new number outdates timers of earlier runs. Start (1), stop (2), start (3): the first timer
  // wakes with 1, finds 3 and leaves the new run alone.
  unsigned long gen = ++generation_;
  if (animationRepeatCount_ > 0) {
    // 15 images without a duration last 0.5 s a round, so two repeats end after 1 s.
    double d = animationDuration_ > 0 ? animationDuration_ : animationImages_.size() / 30.0;
    // Weak, so a pending timer does not keep the view alive.
    std::weak_ptr<Object> weak = weak_from_this();
    dispatch::mainQueue()->after(d * static_cast<double>(animationRepeatCount_), [weak, gen] {
      auto self = std::static_pointer_cast<ImageView>(weak.lock());
      if (self && self->generation_ == gen) self->animating_ = false;
    });
  }
}

void ImageView::stopAnimating() {
  animating_ = false;
  ++generation_;
}

// Frames win over the highlighted image, and that over the still one. A highlighted view without
// highlighted frames plays the normal ones.
ImagePtr ImageView::displayedImage() const {
  if (animating_) {
    const auto& frames = highlighted_ && !highlightedAnimationImages_.empty()
                             ? highlightedAnimationImages_
                             : animationImages_;
    if (!frames.empty()) return frames.front();
  }
  if (highlighted_ && highlightedImage_) return highlightedImage_;
  // The virtual getter, so a subclass's own image is drawn and measured as well.
  return image();
}

Size ImageView::sizeThatFits(Size) const {
  if (auto img = displayedImage()) return img->size();
  return bounds().size;
}

Size ImageView::intrinsicContentSize() const {
  if (auto img = displayedImage()) return img->size();
  // UIKit's value for no intrinsic size on an axis.
  return {-1, -1};
}

void ImageView::drawRect(const Rect&) {
  auto img = displayedImage();
  auto ctx = graphics::getCurrentContext();
  if (!img || !ctx) return;
  Rect b = bounds();
  Rect r = contentModeRect(contentMode(), img->size(), b);
  // A template image without a tint of its own takes the view's tint colour.
  if (img->renderingMode() == graphics::ImageRenderingMode::AlwaysTemplate && !img->tintColor())
    img = img->imageWithTintColor(tintColor());
  img->drawInRect(*ctx, r);
}

// --- archiving -------------------------------------------------------------------

namespace {
constexpr const char* kCoderImageKey = "UIImage";
constexpr const char* kCoderHighlightedImageKey = "UIHighlightedImage";

// The image under the key: true with nullptr when there is none, false
// when the value is something else.
bool decodeImage(foundation::KeyedUnarchiver& coder, const char* key, ImagePtr& image) {
  image = nullptr;
  if (!coder.containsValueForKey(key)) return true;
  image = std::dynamic_pointer_cast<graphics::Image>(coder.decodeObjectForKey(key).object());
  return image != nullptr;
}
}  // namespace

void ImageView::encodeWithCoder(foundation::KeyedArchiver& coder) const {
  View::encodeWithCoder(coder);
  // A nil image writes no key, which decodeImage reads back as no image.
  if (image_)
    coder.encodeObject(Value(std::static_pointer_cast<os::Object>(image_)), kCoderImageKey);
  if (highlightedImage_) {
    coder.encodeObject(Value(std::static_pointer_cast<os::Object>(highlightedImage_)),
                       kCoderHighlightedImageKey);
  }
}

bool ImageView::initWithCoder(foundation::KeyedUnarchiver& coder) {
  if (!View::initWithCoder(coder)) return false;
  ImagePtr image, highlighted;
  // Both images are decoded before either is set, so a bad second one leaves the first unapplied.
  if (!decodeImage(coder, kCoderImageKey, image) ||
      !decodeImage(coder, kCoderHighlightedImageKey, highlighted))
    return false;
  // Through the setters, so a subclass sees the images arrive.
  if (image) setImage(std::move(image));
  if (highlighted) setHighlightedImage(std::move(highlighted));
  return true;
}

}  // namespace os::ui
