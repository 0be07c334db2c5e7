// MVAnimatedImageView: an image view that plays any image conforming to
// MVAnimatedImage (MVImage, MVFrameImage, MVSpriteSheetImage). Frames are
// decoded ahead on a fetch queue of width 1 into a buffer whose size follows
// the device's memory, and shown on display-link ticks; a sprite sheet is
// shown by moving the layer's contents rectangle. Still images and animation
// images behave as in the plain image view. Memory warnings and entering the
// background drop the buffered frames but the next one.
//
// Main thread only (the fetching runs on its own queue).
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "os/dispatch/DisplayLink.h"
#include "os/dispatch/OperationQueue.h"
#include "os/ui/ImageView.h"
#include "platform/image/MVAnimatedImage.h"

class MVAnimatedImageView : public os::ui::ImageView {
 public:
  // Image slots.
  enum ImageType : int {
    kImageTypeNone = 0,
    kImageTypeImage = 1,
    kImageTypeHighlightedImage = 2,
    kImageTypeImages = 3,
    kImageTypeHighlightedImages = 4,
  };
  static constexpr std::size_t kMinBufferBytes = 10 * 1024 * 1024;
  static constexpr std::size_t kMaxBufferCount = 512;

  explicit MVAnimatedImageView(const os::graphics::Rect& frame = os::graphics::Rect());
  // Sized to the image, else to the highlighted image.
  explicit MVAnimatedImageView(os::graphics::ImagePtr image,
                               os::graphics::ImagePtr highlightedImage = nullptr);
  ~MVAnimatedImageView() override;

  // Starts and stops by itself when it enters or leaves a window (default on).
  bool autoPlayAnimatedImage() const { return autoPlayAnimatedImage_; }
  void setAutoPlayAnimatedImage(bool autoPlay) { autoPlayAnimatedImage_ = autoPlay; }

  // Index of the frame on screen. A jump out of range, to the current index
  // or without an animated image is ignored.
  std::size_t currentAnimatedImageIndex() const { return curIndex_; }
  void setCurrentAnimatedImageIndex(std::size_t index);
  // Called with the new index whenever it changes.
  void setCurrentAnimatedImageIndexObserver(std::function<void(std::size_t)> observer) {
    indexObserver_ = std::move(observer);
  }

  bool currentIsPlayingAnimation() const { return currentIsPlayingAnimation_; }

  // The main run-loop mode the display link runs in (default: the common
  // modes); an empty mode takes the link off the run loop.
  const std::string& runloopMode() const { return runloopMode_; }
  void setRunloopMode(const std::string& mode);

  // A cap in bytes on the frame buffer (0: none of its own).
  std::size_t maxBufferSize() const { return maxBufferSize_; }
  void setMaxBufferSize(std::size_t bytes);

  void setHighlightedImage(os::graphics::ImagePtr image) override;
  void setAnimationImages(std::vector<os::graphics::ImagePtr> images) override;
  void setHighlightedAnimationImages(std::vector<os::graphics::ImagePtr> images) override;

  // State, for inspection.
  const os::graphics::ImagePtr& currentFrame() const { return curFrame_; }
  const os::dispatch::DisplayLinkPtr& displayLink() const { return link_; }
  std::size_t maxBufferCount() const;
  long incrBufferCount() const;
  std::vector<std::size_t> bufferedFrameIndexes() const;
  std::size_t currentLoop() const { return curLoop_; }
  bool bufferMiss() const { return bufferMiss_; }

  // Reactions to the application's notifications.
  void didReceiveMemoryWarning();
  void didEnterBackground();

  // The display link's tick.
  void step(os::dispatch::DisplayLink& link);

  // os::ui::ImageView
  void setImage(os::graphics::ImagePtr image) override;
  void setHighlighted(bool highlighted) override;
  void startAnimating() override;
  void stopAnimating() override;
  bool isAnimating() const override { return currentIsPlayingAnimation_; }
  void displayLayer(os::ui::Layer& layer) override;
  void didMoveToWindow() override;
  void didMoveToSuperview() override;
  std::string className() const override { return "MVAnimatedImageView"; }

  // Keyed archiving (class "MVAnimatedImageView"): the image view's values,
  // then "runloopMode", "autoPlayAnimatedImage" and the image and the
  // highlighted image under "MVAnimatedImage" and
  // "MVHighlightedAnimatedImage", each only when it is an animated image.
  // Reading back, an empty or missing mode is the common modes and a missing
  // auto-play is on.
  void encodeWithCoder(os::foundation::KeyedArchiver& coder) const override;
  bool initWithCoder(os::foundation::KeyedUnarchiver& coder) override;

  // Buffer and fetching state shared with the fetch operations, which hold
  // it weakly so that a released view ends their work.
  struct Buffer;

 private:
  struct LinkTarget;

  void commonInit();
  void resetAnimated();
  void imageChanged();
  ImageType currentImageType() const;
  os::graphics::ImagePtr imageForType(ImageType type) const;
  void setImageWithType(os::graphics::ImagePtr image, ImageType type);
  void setContentsRectForImage(const os::graphics::Rect& rect, const os::graphics::ImagePtr& image);
  void didMoved();
  void setCurIndex(std::size_t index);

  bool autoPlayAnimatedImage_ = true;
  bool currentIsPlayingAnimation_ = false;
  std::string runloopMode_;
  std::size_t maxBufferSize_ = 0;
  std::function<void(std::size_t)> indexObserver_;

  os::graphics::ImagePtr curAnimatedImage_;
  MVAnimatedImage* curAnimated_ = nullptr;  // curAnimatedImage_ as an animated image
  std::shared_ptr<Buffer> buffer_;
  os::dispatch::OperationQueuePtr requestQueue_;
  os::dispatch::DisplayLinkPtr link_;
  std::shared_ptr<LinkTarget> linkTarget_;
  bool observing_ = false;
  double time_ = 0;
  os::graphics::ImagePtr curFrame_;
  std::size_t curIndex_ = 0;
  std::size_t totalFrameCount_ = 1;
  bool loopEnd_ = false;
  std::size_t curLoop_ = 0;
  std::size_t totalLoop_ = 0;
  bool bufferMiss_ = false;
  os::graphics::Rect curContentsRect_{0, 0, 1, 1};
  bool curImageHasContentsRect_ = false;
};
