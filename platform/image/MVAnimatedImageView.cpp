/*
 * Plays animated images by taking decoded frames from a shared buffer on display-link ticks. A
 * change of image or highlight stops or resets playback, and imageChanged then picks the slot to
 * show and, for more than one frame, fills in the playback state. While the link runs, step()
 * moves to the next frame, asks the layer to redraw through displayLayer, and queues a fetch
 * operation that decodes the frames after it. The view and the fetch queue share the Buffer, whose
 * frame map is read and written under its lock. The link, queue and buffer are built together by
 * the first resetAnimated.
 */
#include "platform/image/MVAnimatedImageView.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <random>

#include "os/device/SystemInfo.h"
#include "os/dispatch/Operation.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/RunLoop.h"
#include "os/foundation/KeyedArchiver.h"
#include "os/foundation/NotificationCenter.h"
#include "os/runtime/ClassBuilder.h"
#include "os/ui/Application.h"
#include "os/ui/Layer.h"
#include "os/ui/Transaction.h"
#include "platform/image/UIImage+MVImageCoder.h"

namespace {

namespace gfx = os::graphics;

// Gives null for an empty pointer and for an image that is not animated. The result is borrowed,
// so the image must be kept alive while it is used.
MVAnimatedImage* animatedOf(const gfx::ImagePtr& image) {
  return dynamic_cast<MVAnimatedImage*>(image.get());
}

// These strings are the archive format: changing one makes values stored under the old key
// unreadable.
constexpr const char* kCoderRunloopModeKey = "runloopMode";
constexpr const char* kCoderAutoPlayKey = "autoPlayAnimatedImage";
constexpr const char* kCoderImageKey = "MVAnimatedImage";
constexpr const char* kCoderHighlightedImageKey = "MVHighlightedAnimatedImage";

}  // namespace

// Registered so that archives can name the class.
OS_RUNTIME_REGISTER(MVAnimatedImageView) {
  os::runtime::ClassBuilder<MVAnimatedImageView>("MVAnimatedImageView", "UIImageView");
}

// Shared by the view on the main thread and the operations on the fetch queue. The lock guards the
// frames; the counters are atomic and are used without it.
struct MVAnimatedImageView::Buffer {
  std::mutex lock;
  std::map<std::size_t, gfx::ImagePtr> frames;  // nullptr: the frame has no picture
  // How many frames a fetch may look at. It rises by one per fetch up to maxBufferCount; a
  // negative value, set by a memory warning, holds fetches to one frame each until it has climbed
  // back.
  std::atomic<long> incrBufferCount{0};
  std::atomic<std::size_t> maxBufferCount{0};
  // A copy of the view's totalFrameCount_, so that a fetch need not touch the view.
  std::atomic<std::size_t> totalFrameCount{1};
  std::atomic<std::size_t> maxBufferSize{0};

  // Takes the smaller of 20% of physical and 60% of free memory, raises it to at least
  // kMinBufferBytes, applies the cap and divides by the frame size. With 4 GiB in total, 1 GiB
  // free and 4,000,000 bytes a frame, min(819.2, 614.4) MiB holds 161 frames. An unknown frame
  // size counts as 1024 bytes. The cap comes after the minimum, so it can go below it, but the
  // count never falls under 1.
  void calcMaxBufferCount(std::size_t bytesPerFrame) {
    const double bytes = bytesPerFrame == 0 ? 1024.0 : static_cast<double>(bytesPerFrame);
    const std::uint64_t physical = os::device::SystemInfo::physicalMemory();
    // An amount too large for a signed 64-bit value becomes -1, which makes the minimum below
    // negative and so selects kMinBufferBytes.
    const double total =
        physical > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
            ? -1.0
            : static_cast<double>(physical);
    const double free = static_cast<double>(os::device::SystemInfo::freeMemory());
    auto max = static_cast<std::int64_t>(std::min(total * 0.2, free * 0.6));
    if (max <= static_cast<std::int64_t>(kMinBufferBytes)) max = kMinBufferBytes;
    const std::size_t cap = maxBufferSize;
    if (cap != 0 && max > static_cast<std::int64_t>(cap)) max = static_cast<std::int64_t>(cap);
    const double count = static_cast<double>(max) / bytes;
    maxBufferCount = static_cast<std::size_t>(std::clamp(count, 1.0, double(kMaxBufferCount)));
  }
};

// Holds the view for the display link without keeping it alive; the view
// clears it when it goes away.
struct MVAnimatedImageView::LinkTarget {
  MVAnimatedImageView* view = nullptr;
};

namespace {

// Decodes up to one more frame than the previous fetch, from nextIndex on.
class MVAnimatedImageViewFetchOperation : public os::dispatch::Operation {
 public:
  // The buffer is held weakly and the image strongly: the image stays valid during a decode even
  // if the view has moved on to another one.
  MVAnimatedImageViewFetchOperation(std::weak_ptr<MVAnimatedImageView::Buffer> buffer,
                                    std::size_t nextIndex, gfx::ImagePtr image)
      : buffer_(std::move(buffer)), nextIndex_(nextIndex), curImage_(std::move(image)) {}

  void main() override {
    MVAnimatedImage* animated = animatedOf(curImage_);
    if (!animated || isCancelled()) return;
    std::size_t visit = 0;
    std::size_t total = 0;
    {
      auto buffer = buffer_.lock();
      if (!buffer) return;
      // After a reset the count runs 1, 2, 3 and so on, so read-ahead grows gradually. It can
      // reach exactly 0 only by climbing from a negative value, and that is when the limit is
      // worked out again from the memory then free.
      long incr = ++buffer->incrBufferCount;
      if (incr == 0) buffer->calcMaxBufferCount(animated->animatedImageBytesPerFrame());
      const auto max = static_cast<long>(buffer->maxBufferCount.load());
      if (incr > max) {
        incr = max;
        buffer->incrBufferCount = max;
      }
      // While the count is zero or negative, one frame is still visited, so playback goes on.
      visit = static_cast<std::size_t>(std::max(incr, 1L));
      total = buffer->totalFrameCount;
    }
    if (total == 0) return;
    for (std::size_t i = 0; i < visit; ++i) {
      // Wraps at the end of the animation: from index 4 of 5 with three visits, the frames are 4,
      // 0 and 1.
      const std::size_t index = (nextIndex_ + i) % total;
      if (isCancelled()) break;
      auto buffer = buffer_.lock();
      if (!buffer) break;
      bool missing;
      {
        // Held for the lookup alone. Decoding happens outside the lock, so step() on the main
        // thread does not wait for it.
        std::lock_guard<std::mutex> guard(buffer->lock);
        missing = buffer->frames.find(index) == buffer->frames.end();
      }
      if (!missing) continue;
      gfx::ImagePtr frame = animated->animatedImageFrameAtIndex(index);
      if (frame) frame = MV_imageByDecoded(frame);
      // The view may have cancelled during the decode, so this is asked again before the frame is
      // stored.
      if (isCancelled()) break;
      std::lock_guard<std::mutex> guard(buffer->lock);
      // A null frame is stored as well: step() then finds an entry and moves on instead of waiting
      // for this index.
      buffer->frames[index] = std::move(frame);
    }
  }

 private:
  std::weak_ptr<MVAnimatedImageView::Buffer> buffer_;
  std::size_t nextIndex_;
  gfx::ImagePtr curImage_;
};

}  // namespace

MVAnimatedImageView::MVAnimatedImageView(const gfx::Rect& frame) : ImageView(frame) {
  commonInit();
}

MVAnimatedImageView::MVAnimatedImageView(gfx::ImagePtr image, gfx::ImagePtr highlightedImage)
    : ImageView(gfx::Rect()) {
  // Must precede the setters below: they can build the display link, which reads runloopMode_, and
  // they end in didMoved, which reads the auto-play flag.
  commonInit();
  gfx::Size size;
  if (image) {
    size = image->size();
  } else if (highlightedImage) {
    size = highlightedImage->size();
  }
  setFrame(gfx::Rect(gfx::Point(), size));
  setImage(std::move(image));
  setHighlightedImage(std::move(highlightedImage));
}

// The observers and the link target refer to the view by raw pointer, so both are cut off here.
// The target is cleared before the link is invalidated, so that a late tick finds no view.
MVAnimatedImageView::~MVAnimatedImageView() {
  if (requestQueue_) requestQueue_->cancelAllOperations();
  if (observing_) os::foundation::NotificationCenter::defaultCenter().removeObserver(this);
  if (linkTarget_) linkTarget_->view = nullptr;
  if (link_) link_->invalidate();
}

void MVAnimatedImageView::commonInit() {
  runloopMode_ = os::dispatch::kRunLoopCommonModes;
  autoPlayAnimatedImage_ = true;
}

void MVAnimatedImageView::setMaxBufferSize(std::size_t bytes) {
  maxBufferSize_ = bytes;
  // The new cap takes part from the next calcMaxBufferCount on, which runs when an animated image
  // is set or when a throttled count climbs back to 0.
  if (buffer_) buffer_->maxBufferSize = bytes;
}

std::size_t MVAnimatedImageView::maxBufferCount() const {
  return buffer_ ? buffer_->maxBufferCount.load() : 0;
}

long MVAnimatedImageView::incrBufferCount() const {
  return buffer_ ? buffer_->incrBufferCount.load() : 0;
}

std::vector<std::size_t> MVAnimatedImageView::bufferedFrameIndexes() const {
  std::vector<std::size_t> indexes;
  if (!buffer_) return indexes;
  std::lock_guard<std::mutex> guard(buffer_->lock);
  for (const auto& entry : buffer_->frames) indexes.push_back(entry.first);
  return indexes;
}

// --- Images --------------------------------------------------------------------

void MVAnimatedImageView::setImage(gfx::ImagePtr image) {
  // Setting the same image again leaves playback where it is.
  if (ImageView::image() == image) return;
  setImageWithType(std::move(image), kImageTypeImage);
}

void MVAnimatedImageView::setHighlightedImage(gfx::ImagePtr image) {
  if (highlightedImage() == image) return;
  setImageWithType(std::move(image), kImageTypeHighlightedImage);
}

void MVAnimatedImageView::setAnimationImages(std::vector<gfx::ImagePtr> images) {
  if (animationImages() == images) return;
  // For the list types this call only stops and resets, then returns early; the list is stored
  // next, and imageChanged runs once it is in place.
  setImageWithType(nullptr, kImageTypeImages);
  ImageView::setAnimationImages(std::move(images));
  imageChanged();
}

void MVAnimatedImageView::setHighlightedAnimationImages(std::vector<gfx::ImagePtr> images) {
  if (highlightedAnimationImages() == images) return;
  setImageWithType(nullptr, kImageTypeHighlightedImages);
  ImageView::setHighlightedAnimationImages(std::move(images));
  imageChanged();
}

void MVAnimatedImageView::setHighlighted(bool highlighted) {
  // Comes first because currentImageType, used by imageChanged, reads the highlighted flag.
  ImageView::setHighlighted(highlighted);
  if (link_) resetAnimated();
  imageChanged();
}

// Within each state a list wins over a single image. A highlighted view with no highlighted
// content falls back to the normal slots.
MVAnimatedImageView::ImageType MVAnimatedImageView::currentImageType() const {
  if (isHighlighted()) {
    if (!highlightedAnimationImages().empty()) return kImageTypeHighlightedImages;
    if (highlightedImage()) return kImageTypeHighlightedImage;
  }
  if (!animationImages().empty()) return kImageTypeImages;
  if (ImageView::image()) return kImageTypeImage;
  return kImageTypeNone;
}

gfx::ImagePtr MVAnimatedImageView::imageForType(ImageType type) const {
  switch (type) {
    case kImageTypeImage:
      return ImageView::image();
    case kImageTypeHighlightedImage:
      return highlightedImage();
    case kImageTypeImages:
      return animationImages().empty() ? nullptr : animationImages().front();
    case kImageTypeHighlightedImages:
      return highlightedAnimationImages().empty() ? nullptr : highlightedAnimationImages().front();
    case kImageTypeNone:
      break;
  }
  return nullptr;
}

void MVAnimatedImageView::setImageWithType(gfx::ImagePtr image, ImageType type) {
  stopAnimating();
  // Drops curAnimated_, a raw pointer into the old image, along with the reference that keeps it
  // valid, before the new image goes in.
  if (link_) resetAnimated();
  curFrame_ = nullptr;
  switch (type) {
    case kImageTypeImage:
      ImageView::setImage(std::move(image));
      break;
    case kImageTypeHighlightedImage:
      ImageView::setHighlightedImage(std::move(image));
      break;
    case kImageTypeImages:
    case kImageTypeHighlightedImages:
      // The lists are stored by their own setters.
      return;
    case kImageTypeNone:
      break;
  }
  imageChanged();
}

void MVAnimatedImageView::imageChanged() {
  const ImageType type = currentImageType();
  gfx::ImagePtr image = imageForType(type);
  std::size_t frameCount = 0;
  bool hasContentsRect = false;
  // Images inside a list are not played frame by frame, even if one of them is itself animated;
  // the base view plays lists.
  MVAnimatedImage* animated =
      (type == kImageTypeImage || type == kImageTypeHighlightedImage) ? animatedOf(image) : nullptr;
  if (animated) {
    frameCount = animated->animatedImageFrameCount();
    if (frameCount > 1) hasContentsRect = animated->respondsToContentsRect();
  }
  // The previous image was shown through part of its area, so the layer goes back to the full
  // rectangle; otherwise the new image would appear cropped.
  if (!hasContentsRect && curImageHasContentsRect_) {
    if (layer()->contentsRect() != gfx::Rect(0, 0, 1, 1)) {
      os::ui::Transaction::begin();
      os::ui::Transaction::setDisableActions(true);
      layer()->setContentsRect(gfx::Rect(0, 0, 1, 1));
      os::ui::Transaction::commit();
    }
  }
  curImageHasContentsRect_ = hasContentsRect;
  if (hasContentsRect) {
    setContentsRectForImage(animated->animatedImageContentsRectAtIndex(0), image);
  }
  if (frameCount > 1) {
    // Must come before the assignments: it creates buffer_ on first use and sets the fields below
    // to their idle values. An animated image with a single frame skips this block and is shown as
    // a still.
    resetAnimated();
    curAnimatedImage_ = image;
    curAnimated_ = animated;
    // The image itself serves as the picture for frame 0, so nothing has to be fetched before the
    // first display.
    curFrame_ = image;
    totalLoop_ = animated->animatedImageLoopCount();
    totalFrameCount_ = frameCount;
    buffer_->totalFrameCount = frameCount;
    buffer_->calcMaxBufferCount(animated->animatedImageBytesPerFrame());
  }
  setNeedsDisplay();
  // Starts playback at once if auto-play is on and the view is already in a window.
  didMoved();
}

// --- Playing -------------------------------------------------------------------

void MVAnimatedImageView::resetAnimated() {
  // Built once and then reused, so a view that shows only stills never gets a link, a queue or
  // observers.
  if (!link_) {
    buffer_ = std::make_shared<Buffer>();
    buffer_->maxBufferSize = maxBufferSize_;
    requestQueue_ = os::dispatch::OperationQueue::make("MVAnimatedImageView.fetch");
    // With one operation at a time, the clean-up queued by a memory warning cannot overlap a
    // fetch.
    requestQueue_->setMaxConcurrentOperationCount(1);
    linkTarget_ = std::make_shared<LinkTarget>();
    linkTarget_->view = this;
    // The handler holds the small target rather than the view, so the link does not keep the view
    // alive.
    link_ = os::dispatch::DisplayLink::displayLinkWithHandler(
        [target = linkTarget_](os::dispatch::DisplayLink& link) {
          if (target->view) target->view->step(link);
        });
    if (!runloopMode_.empty()) {
      link_->addToRunLoop(os::dispatch::RunLoop::mainRunLoop(), runloopMode_);
    }
    link_->setPaused(true);
    auto& center = os::foundation::NotificationCenter::defaultCenter();
    center.addObserver(this, os::ui::kApplicationDidReceiveMemoryWarningNotification, nullptr,
                       [this](const auto&) { didReceiveMemoryWarning(); });
    center.addObserver(this, os::ui::kApplicationDidEnterBackgroundNotification, nullptr,
                       [this](const auto&) { didEnterBackground(); });
    observing_ = true;
  }
  requestQueue_->cancelAllOperations();
  {
    std::lock_guard<std::mutex> guard(buffer_->lock);
    if (!buffer_->frames.empty()) {
      // The swap empties the buffer in one short step under the lock, however many frames it held.
      auto old = std::make_shared<std::map<std::size_t, gfx::ImagePtr>>();
      old->swap(buffer_->frames);
      // Frames are released away from the main thread.
      os::dispatch::globalQueue(os::dispatch::Priority::Background)->async([old]() mutable {
        old.reset();
      });
    }
  }
  link_->setPaused(true);
  time_ = 0;
  if (curIndex_ != 0) setCurIndex(0);
  curAnimatedImage_ = nullptr;
  curAnimated_ = nullptr;
  curFrame_ = nullptr;
  curLoop_ = 0;
  totalLoop_ = 0;
  // One frame is the idle value: it keeps the remainders taken by this count valid and makes them
  // 0.
  totalFrameCount_ = 1;
  buffer_->totalFrameCount = 1;
  loopEnd_ = false;
  bufferMiss_ = false;
  buffer_->incrBufferCount = 0;
}

void MVAnimatedImageView::setCurIndex(std::size_t index) {
  curIndex_ = index;
  if (indexObserver_) indexObserver_(index);
}

void MVAnimatedImageView::startAnimating() {
  const ImageType type = currentImageType();
  if (type == kImageTypeImages || type == kImageTypeHighlightedImages) {
    const auto& images =
        type == kImageTypeImages ? animationImages() : highlightedAnimationImages();
    if (!images.empty()) {
      ImageView::startAnimating();
      currentIsPlayingAnimation_ = true;
    }
    return;
  }
  // Only a paused link is started, so a repeated call does not disturb running playback. The loop
  // count begins again at 0, while curIndex_ and time_ stay as they were.
  if (curAnimatedImage_ && link_ && link_->isPaused()) {
    curLoop_ = 0;
    loopEnd_ = false;
    link_->setPaused(false);
    currentIsPlayingAnimation_ = true;
  }
}

// Index and buffered frames are kept, so a later start goes on from the same frame.
void MVAnimatedImageView::stopAnimating() {
  ImageView::stopAnimating();
  if (requestQueue_) requestQueue_->cancelAllOperations();
  if (link_) link_->setPaused(true);
  currentIsPlayingAnimation_ = false;
}

// With auto-play off this neither starts nor stops; the owner then controls playback through
// startAnimating and stopAnimating.
void MVAnimatedImageView::didMoved() {
  if (!autoPlayAnimatedImage_) return;
  if (superview() && window()) {
    startAnimating();
  } else {
    stopAnimating();
  }
}

void MVAnimatedImageView::didMoveToWindow() {
  ImageView::didMoveToWindow();
  didMoved();
}

void MVAnimatedImageView::didMoveToSuperview() {
  ImageView::didMoveToSuperview();
  didMoved();
}

void MVAnimatedImageView::step(os::dispatch::DisplayLink& link) {
  MVAnimatedImage* image = curAnimated_;
  if (!image) return;
  if (loopEnd_) {
    stopAnimating();
    return;
  }
  const std::size_t total = totalFrameCount_;
  std::size_t next = total == 0 ? curIndex_ + 1 : (curIndex_ + 1) % total;
  // After a miss the current frame's delay has already been used up, so time stands still and each
  // tick just looks for the frame again.
  if (!bufferMiss_) {
    // With ticks of 1/60 s and a delay of 0.04 s, the third tick reaches 0.05 s and moves on,
    // carrying 0.01 s over to the next frame.
    time_ += link.duration() * static_cast<double>(link.frameInterval());
    double delay = image->animatedImageDurationAtIndex(curIndex_);
    if (time_ < delay) return;
    time_ -= delay;
    // Wrapping to 0 completes a loop. With totalLoop_ at 3, the third wrap stops here and the last
    // frame stays on screen.
    if (next == 0) {
      ++curLoop_;
      if (totalLoop_ != 0 && curLoop_ >= totalLoop_) {
        loopEnd_ = true;
        stopAnimating();
        layer()->setNeedsDisplay();
        return;
      }
    }
    delay = image->animatedImageDurationAtIndex(next);
    // After a stall the surplus is cut to one frame's delay: 0.5 s left over before a frame of 0.1
    // s becomes 0.1 s, so playback does not race to catch up.
    if (time_ > delay) time_ = delay;
  }

  bool bufferIsFull = false;
  {
    std::unique_lock<std::mutex> guard(buffer_->lock);
    auto found = buffer_->frames.find(next);
    if (found != buffer_->frames.end()) {
      gfx::ImagePtr frame = found->second;
      // A negative count (after a memory warning) keeps the frame, as does
      // a buffer large enough for the whole animation.
      const auto incr = static_cast<std::int32_t>(buffer_->incrBufferCount.load());
      // With 10 frames and a count of 4, a shown frame is dropped and decoded again in the next
      // loop; from a count of 10 on, frames stay until the buffer holds the whole animation and
      // fetching stops.
      if (incr >= 0 && static_cast<std::size_t>(incr) < total) buffer_->frames.erase(found);
      bufferIsFull = buffer_->frames.size() == total;
      // Released before the observer runs in setCurIndex, so that a fetch is not held up by it.
      guard.unlock();
      setCurIndex(next);
      curFrame_ = std::move(frame);
      if (curImageHasContentsRect_) {
        curContentsRect_ = image->animatedImageContentsRectAtIndex(curIndex_);
        setContentsRectForImage(curContentsRect_, curAnimatedImage_);
      }
      // The fetch below starts after the frame just shown. On a miss, next still names the missing
      // frame, which is then fetched first.
      next = total == 0 ? next + 1 : (next + 1) % total;
      bufferMiss_ = false;
    } else {
      bufferMiss_ = true;
    }
  }
  if (!bufferMiss_) layer()->setNeedsDisplay();
  // At most one fetch is queued at a time, so repeated misses do not pile up operations or push
  // the count up too quickly.
  if (!bufferIsFull && requestQueue_->operationCount() == 0) {
    requestQueue_->addOperation(std::make_shared<MVAnimatedImageViewFetchOperation>(
        std::weak_ptr<Buffer>(buffer_), next, curAnimatedImage_));
  }
}

void MVAnimatedImageView::displayLayer(os::ui::Layer& layer) {
  // Without a current frame, as after a null entry in the buffer, the layer keeps its contents.
  if (curFrame_) layer.setContents(curFrame_->CGImage());
}

void MVAnimatedImageView::setCurrentAnimatedImageIndex(std::size_t index) {
  if (!curAnimated_) return;
  if (index >= curAnimated_->animatedImageFrameCount()) return;
  if (curIndex_ == index) return;
  // Replaces the buffer's contents and decodes the target frame right here on the main thread, so
  // it shows without waiting for a fetch. Clearing time_ gives that frame its full duration.
  auto jump = [this, index] {
    // The image may have changed while the jump waited for the main thread.
    if (!curAnimated_ || index >= totalFrameCount_) return;
    std::lock_guard<std::mutex> guard(buffer_->lock);
    requestQueue_->cancelAllOperations();
    buffer_->frames.clear();
    setCurIndex(index);
    curFrame_ = curAnimated_->animatedImageFrameAtIndex(index);
    if (curImageHasContentsRect_) {
      curContentsRect_ = curAnimated_->animatedImageContentsRectAtIndex(index);
      setContentsRectForImage(curContentsRect_, curAnimatedImage_);
    }
    time_ = 0;
    loopEnd_ = false;
    bufferMiss_ = false;
    layer()->setNeedsDisplay();
  };
  if (os::dispatch::isMainThread()) {
    jump();
  } else {
    // The jump captures a raw pointer to the view, so the weak reference is checked before it
    // runs.
    std::weak_ptr<os::Object> weak = weak_from_this();
    os::dispatch::mainQueue()->async([weak, jump] {
      if (weak.lock()) jump();
    });
  }
}

// Turns a rectangle in image points into the layer's unit coordinates: (50, 0, 50, 50) in a 200 x
// 100 image becomes (0.25, 0, 0.25, 0.5). Parts outside the image are clipped; an empty result, or
// an image with almost no size, which would spoil the division, gives the whole layer.
void MVAnimatedImageView::setContentsRectForImage(const gfx::Rect& rect,
                                                  const gfx::ImagePtr& image) {
  gfx::Rect layerRect(0, 0, 1, 1);
  if (image) {
    const gfx::Size size = image->size();
    if (size.width > 0.01 && size.height > 0.01) {
      gfx::Rect scaled(rect.origin.x / size.width, rect.origin.y / size.height,
                       rect.size.width / size.width, rect.size.height / size.height);
      scaled = gfx::intersection(scaled, gfx::Rect(0, 0, 1, 1));
      if (!gfx::isNull(scaled) && !gfx::isEmpty(scaled)) layerRect = scaled;
    }
  }
  os::ui::Transaction::begin();
  // Without this the layer would animate the change and the sheet would visibly slide between
  // frames.
  os::ui::Transaction::setDisableActions(true);
  layer()->setContentsRect(layerRect);
  os::ui::Transaction::commit();
}

void MVAnimatedImageView::setRunloopMode(const std::string& mode) {
  if (mode == runloopMode_) return;
  if (link_) {
    const auto mainLoop = os::dispatch::RunLoop::mainRunLoop();
    // The link has to be taken out of the old mode by name, so runloopMode_ is updated last.
    // Before a link exists the mode is just stored for resetAnimated.
    if (!runloopMode_.empty()) link_->removeFromRunLoop(mainLoop, runloopMode_);
    if (!mode.empty()) link_->addToRunLoop(mainLoop, mode);
  }
  runloopMode_ = mode;
}

// --- Archiving -----------------------------------------------------------------

void MVAnimatedImageView::encodeWithCoder(os::foundation::KeyedArchiver& coder) const {
  ImageView::encodeWithCoder(coder);
  coder.encodeObject(os::Value(runloopMode_), kCoderRunloopModeKey);
  coder.encodeBool(autoPlayAnimatedImage_, kCoderAutoPlayKey);
  if (animatedOf(ImageView::image())) {
    coder.encodeObject(os::Value(ImageView::image()), kCoderImageKey);
  }
  if (animatedOf(highlightedImage())) {
    coder.encodeObject(os::Value(highlightedImage()), kCoderHighlightedImageKey);
  }
}

bool MVAnimatedImageView::initWithCoder(os::foundation::KeyedUnarchiver& coder) {
  if (!ImageView::initWithCoder(coder)) return false;
  os::Value mode = coder.decodeObjectForKey(kCoderRunloopModeKey);
  setRunloopMode(mode.isString() && !mode.str().empty() ? mode.str()
                                                        : os::dispatch::kRunLoopCommonModes);
  // Read before the images, because setting one ends in didMoved, which uses this flag.
  autoPlayAnimatedImage_ = coder.containsValueForKey(kCoderAutoPlayKey)
                               ? coder.decodeBoolForKey(kCoderAutoPlayKey)
                               : true;
  auto image = coder.decodeObjectForKey(kCoderImageKey).objectAs<gfx::Image>();
  // A missing entry leaves the image that the base view restored.
  if (image) setImage(image);
  auto highlighted = coder.decodeObjectForKey(kCoderHighlightedImageKey).objectAs<gfx::Image>();
  if (highlighted) setImageWithType(highlighted, kImageTypeHighlightedImage);
  return true;
}

// --- Memory --------------------------------------------------------------------

void MVAnimatedImageView::didReceiveMemoryWarning() {
  if (!requestQueue_) return;
  // Cancelling comes before the clean-up is queued, so the clean-up itself is not cancelled.
  requestQueue_->cancelAllOperations();
  std::weak_ptr<Buffer> weak = buffer_;
  // Read on the main thread and passed by value, since the block runs on the fetch queue.
  const std::size_t nextIndex = totalFrameCount_ == 0 ? 0 : (curIndex_ + 1) % totalFrameCount_;
  thread_local std::mt19937 random{std::random_device{}()};
  // Between -60 and -179, so 60 to 179 fetches pass before the count is back at 0. The random part
  // lets several views recover at different times.
  const long throttle = -60 - static_cast<long>(random() % 120);
  requestQueue_->addOperationWithBlock([weak, nextIndex, throttle] {
    auto buffer = weak.lock();
    if (!buffer) return;
    buffer->incrBufferCount = throttle;
    std::lock_guard<std::mutex> guard(buffer->lock);
    for (auto it = buffer->frames.begin(); it != buffer->frames.end();) {
      it = it->first == nextIndex ? std::next(it) : buffer->frames.erase(it);
    }
  });
}

// Unlike the memory warning, this trims on the calling thread, so the frames are out of the buffer
// on return, and it leaves the fetch count alone.
void MVAnimatedImageView::didEnterBackground() {
  if (!requestQueue_) return;
  requestQueue_->cancelAllOperations();
  const std::size_t nextIndex = totalFrameCount_ == 0 ? 0 : (curIndex_ + 1) % totalFrameCount_;
  std::lock_guard<std::mutex> guard(buffer_->lock);
  for (auto it = buffer_->frames.begin(); it != buffer_->frames.end();) {
    it = it->first == nextIndex ? std::next(it) : buffer_->frames.erase(it);
  }
}
