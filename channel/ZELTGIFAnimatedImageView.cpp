/*
 * Plays an animated image inside an image view and leaves still images to the base class. Setting
 * an animated image resets the playback state to its poster. Changes of superview, window, alpha
 * or hidden then decide whether a display link runs. Each tick of the link asks the animated image
 * for the current frame, marks the layer for drawing when the frame has changed, and adds the
 * elapsed time to an accumulator that moves the index on. The end of a pass lowers the loop
 * countdown, and playback stops when that reaches zero.
 */
#include "channel/ZELTGIFAnimatedImageView.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "os/base/Describe.h"
#include "os/device/SystemInfo.h"
#include "os/dispatch/RunLoop.h"
#include "os/ui/Layer.h"

namespace {

namespace gfx = os::graphics;

void logFromView(int level, const std::function<std::string()>& text) {
  ZELTGIFAnimatedImage::logStringFromBlock(text, level);
}

}  // namespace

ZELTGIFAnimatedImageView::ZELTGIFAnimatedImageView(const gfx::Rect& frame) : ImageView(frame) {
  commonInit();
}

ZELTGIFAnimatedImageView::ZELTGIFAnimatedImageView(gfx::ImagePtr image,
                                                   gfx::ImagePtr highlightedImage)
    : ImageView(std::move(image), std::move(highlightedImage)) {
  commonInit();
}

ZELTGIFAnimatedImageView::~ZELTGIFAnimatedImageView() {
  // The link's handler reaches the view only through a weak proxy, so the view can go away while
  // the link is still scheduled; invalidating takes the link off the run loop.
  if (displayLink_) displayLink_->invalidate();
}

bool ZELTGIFAnimatedImageView::initWithCoder(os::foundation::KeyedUnarchiver& coder) {
  if (!ImageView::initWithCoder(coder)) return false;
  commonInit();
  return true;
}

void ZELTGIFAnimatedImageView::commonInit() {
  runLoopMode_ = defaultRunLoopMode();
  // Keeps the picture's own colours when the system inverts the screen.
  setAccessibilityIgnoresInvertColors(true);
}

std::string ZELTGIFAnimatedImageView::defaultRunLoopMode() {
  // Common modes keep the ticks coming while the user scrolls; with a single processor the default
  // mode lets playback pause then.
  return os::device::SystemInfo::processorCount() < 2 ? os::dispatch::kDefaultRunLoopMode
                                                      : os::dispatch::kRunLoopCommonModes;
}

void ZELTGIFAnimatedImageView::setRunLoopMode(const std::string& mode) {
  if (mode == os::dispatch::kDefaultRunLoopMode || mode == os::dispatch::kRunLoopCommonModes) {
    runLoopMode_ = mode;
  } else {
    runLoopMode_ = defaultRunLoopMode();
  }
}

void ZELTGIFAnimatedImageView::setAnimatedImage(std::shared_ptr<ZELTGIFAnimatedImage> image) {
  // Setting the same image again changes nothing, so an animation that has played its last loop
  // does not restart this way.
  if (image == animatedImage_) return;
  if (image) {
    if (ImageView::image()) {
      ImageView::setImage(image->posterImage());
      ImageView::setImage(nullptr);
    }
    // Calls the base directly, because the override ignores the call while a previous animated
    // image is still set.
    ImageView::setHighlighted(false);
    invalidateIntrinsicContentSize();
  } else {
    // Must come before animatedImage_ is cleared: without an animated image, stopAnimating() goes
    // to the base class and the display link would not be paused.
    stopAnimating();
  }

  animatedImage_ = std::move(image);
  currentFrame_ = animatedImage_ ? animatedImage_->posterImage() : nullptr;
  currentFrameIndex_ = 0;
  // A loop count of 3 gives three passes; 0 means for ever and becomes the largest countdown.
  loopCountdown_ = animatedImage_ && animatedImage_->loopCount() != 0
                       ? animatedImage_->loopCount()
                       : std::numeric_limits<std::size_t>::max();
  accumulator_ = 0;
  needsDisplayWhenImageBecomesAvailable_ = false;

  // Reads loopCountdown_, so the countdown has to be reset first.
  updateShouldAnimate();
  if (shouldAnimate_) startAnimating();
  layer()->setNeedsDisplay();
}

const gfx::ImagePtr& ZELTGIFAnimatedImageView::image() const {
  return animatedImage_ ? currentFrame_ : ImageView::image();
}

void ZELTGIFAnimatedImageView::setImage(gfx::ImagePtr image) {
  // Only a real still image replaces the animation; nullptr clears just the base's image.
  if (image) setAnimatedImage(nullptr);
  ImageView::setImage(std::move(image));
}

void ZELTGIFAnimatedImageView::setHighlighted(bool highlighted) {
  if (animatedImage_) return;
  ImageView::setHighlighted(highlighted);
}

gfx::Size ZELTGIFAnimatedImageView::intrinsicContentSize() const {
  if (!animatedImage_) return ImageView::intrinsicContentSize();
  const gfx::ImagePtr& shown = image();
  return shown ? shown->size() : gfx::Size();
}

void ZELTGIFAnimatedImageView::displayLayer(os::ui::Layer& layer) {
  // The still image is drawn by the image view itself.
  layer.setContents(animatedImage_ && currentFrame_ ? currentFrame_->CGImage() : nullptr);
}

void ZELTGIFAnimatedImageView::didMoveToSuperview() {
  ImageView::didMoveToSuperview();
  updateAnimating();
}

void ZELTGIFAnimatedImageView::didMoveToWindow() {
  ImageView::didMoveToWindow();
  updateAnimating();
}

void ZELTGIFAnimatedImageView::setAlpha(double alpha) {
  ImageView::setAlpha(alpha);
  updateAnimating();
}

void ZELTGIFAnimatedImageView::setHidden(bool hidden) {
  ImageView::setHidden(hidden);
  updateAnimating();
}

void ZELTGIFAnimatedImageView::updateAnimating() {
  updateShouldAnimate();
  if (shouldAnimate_) {
    startAnimating();
  } else {
    stopAnimating();
  }
}

void ZELTGIFAnimatedImageView::updateShouldAnimate() {
  // A view that has played its last loop stays on its last frame.
  shouldAnimate_ =
      animatedImage_ && window() && superview() && !isHidden() && alpha() > 0 && loopCountdown_ > 0;
}

void ZELTGIFAnimatedImageView::startAnimating() {
  if (!animatedImage_) {
    ImageView::startAnimating();
    return;
  }
  if (!displayLink_) {
    // shared_from_this() needs a view already owned by a shared_ptr, so this cannot run from a
    // constructor. The link is made once and reused, and runLoopMode_ is read only here: a mode
    // set later does not move it.
    auto proxy = ZELTGIFWeakProxy::weakProxyForObject(shared_from_this());
    displayLink_ =
        os::dispatch::DisplayLink::displayLinkWithHandler([proxy](os::dispatch::DisplayLink& link) {
          proxy->send<ZELTGIFAnimatedImageView>(
              [&link](ZELTGIFAnimatedImageView& view) { view.displayDidRefresh(link); });
        });
    displayLink_->addToRunLoop(os::dispatch::RunLoop::mainRunLoop(), runLoopMode_);
  }
  // Ticks no more often than the delays need. At 60 refreshes a second, a common divisor of 0.05 s
  // gives an interval of 3; the floor of 1 covers a divisor of 0, as with no delays.
  const double interval = std::max(frameDelayGreatestCommonDivisor() * kScreenRefreshRate, 1.0);
  displayLink_->setFrameInterval(static_cast<long>(interval));
  displayLink_->setPaused(false);
}

void ZELTGIFAnimatedImageView::stopAnimating() {
  if (!animatedImage_) {
    ImageView::stopAnimating();
    return;
  }
  if (displayLink_) displayLink_->setPaused(true);
}

bool ZELTGIFAnimatedImageView::isAnimating() const {
  if (!animatedImage_) return ImageView::isAnimating();
  return displayLink_ && !displayLink_->isPaused();
}

double ZELTGIFAnimatedImageView::frameDelayGreatestCommonDivisor() const {
  if (!animatedImage_) return 0;
  unsigned long divisor = 0;
  bool first = true;
  for (const auto& [index, delay] : animatedImage_->delayTimesForIndexes()) {
    // Delays become whole numbers so that Euclid's remainders work. With a precision of 100, 0.1
    // and 0.25 become 10 and 25, whose divisor 5 is returned as 0.05.
    const auto scaled = static_cast<unsigned long>(
        std::lround(static_cast<float>(delay) * static_cast<float>(kDelayPrecision)));
    if (first) {
      divisor = scaled;
      first = false;
      continue;
    }
    unsigned long a = scaled;
    while (a != 0) {
      const unsigned long rest = divisor % a;
      divisor = a;
      a = rest;
    }
  }
  return static_cast<double>(divisor) / kDelayPrecision;
}

// Returns true when the caller must leave the playback state alone, either because the image was
// replaced or because the last loop is over.
bool ZELTGIFAnimatedImageView::finishPass() {
  const auto image = animatedImage_;
  --loopCountdown_;
  if (loopCompletionBlock_) loopCompletionBlock_(loopCountdown_);
  // The block may have set another image: that one starts afresh.
  if (animatedImage_ != image) return true;
  if (loopCountdown_ == 0) {
    // Stays on the last frame shown; the index stays on the last frame.
    currentFrameIndex_ = image->frameCount() - 1;
    // With the countdown at 0 this clears shouldAnimate_, so later visibility changes do not start
    // playback again.
    updateShouldAnimate();
    stopAnimating();
    return true;
  }
  currentFrameIndex_ = 0;
  return false;
}

void ZELTGIFAnimatedImageView::displayDidRefresh(os::dispatch::DisplayLink& link) {
  if (!shouldAnimate_) {
    logFromView(2, [&] {
      return os::format("Trying to animate image when we shouldn't: %@", description());
    });
    return;
  }
  // The local copy keeps the image and its delay map alive even if the loop completion block
  // replaces the image.
  const auto image = animatedImage_;
  const auto& delays = image->delayTimesForIndexes();
  auto found = delays.find(currentFrameIndex_);
  if (found == delays.end()) {
    // A frame dropped when the image was made: skipped.
    ++currentFrameIndex_;
    if (currentFrameIndex_ >= image->frameCount() && finishPass()) return;
    needsDisplayWhenImageBecomesAvailable_ = true;
    return;
  }
  const double delay = found->second;

  gfx::ImagePtr frame = image->imageLazilyCachedAtIndex(currentFrameIndex_);
  // Returning before any time is added holds playback at this index until the frame is decoded,
  // instead of skipping ahead.
  if (!frame) {
    logFromView(4, [&] {
      return os::format("Waiting for frame %lu for animated image: %@",
                        static_cast<unsigned long>(currentFrameIndex_), image->description());
    });
    return;
  }
  logFromView(5, [&] {
    return os::format("Showing frame %lu for animated image: %@",
                      static_cast<unsigned long>(currentFrameIndex_), image->description());
  });
  currentFrame_ = frame;
  // Several ticks can show the same frame, so the layer is redrawn only after the index has moved.
  // The flag survives ticks spent waiting for a frame.
  if (needsDisplayWhenImageBecomesAvailable_) {
    layer()->setNeedsDisplay();
    needsDisplayWhenImageBecomesAvailable_ = false;
  }

  // Time covered by one tick. With ticks of 0.05 s and a delay of 0.1 s the index moves on every
  // second tick; any remainder carries over. The delay must be above zero for the subtraction to
  // end the loop.
  accumulator_ += link.duration() * static_cast<double>(link.frameInterval());
  while (accumulator_ >= delay) {
    accumulator_ -= delay;
    ++currentFrameIndex_;
    if (currentFrameIndex_ >= image->frameCount() && finishPass()) return;
    needsDisplayWhenImageBecomesAvailable_ = true;
  }
}
