// ZELTGIFAnimatedImageView: an image view that plays a ZELTGIFAnimatedImage
// frame by frame on a display link. It shows the poster at once, asks the
// image for each next frame, moves on by the frames' own delays measured in
// accumulated screen time, counts the loops down and runs only while it is
// on screen (in a window, with a superview, not hidden, alpha above 0).
// Without an animated image it is a plain image view.
//
// After its last loop the view stays on the last frame shown until a new
// animated image is set; hiding and showing it does not restart it. Frames
// dropped when the image was made are skipped; dropped last frames end the
// pass as a normal last frame does.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "channel/ZELTGIFAnimatedImage.h"
#include "channel/ZELTGIFWeakProxy.h"
#include "os/dispatch/DisplayLink.h"
#include "os/ui/ImageView.h"

class ZELTGIFAnimatedImageView : public os::ui::ImageView {
 public:
  static constexpr double kScreenRefreshRate = 60;
  // Delays are compared in steps of the minimum delay's half.
  static constexpr double kDelayPrecision = 2.0 / ZELTGIFAnimatedImage::kMinimumFrameDelay;

  using LoopCompletionBlock = std::function<void(std::size_t loopCountRemaining)>;

  explicit ZELTGIFAnimatedImageView(const os::graphics::Rect& frame = os::graphics::Rect());
  explicit ZELTGIFAnimatedImageView(os::graphics::ImagePtr image,
                                    os::graphics::ImagePtr highlightedImage = nullptr);
  ~ZELTGIFAnimatedImageView() override;

  // The default mode on a single-processor device, else the common modes.
  static std::string defaultRunLoopMode();

  const std::shared_ptr<ZELTGIFAnimatedImage>& animatedImage() const { return animatedImage_; }
  // Equal image: nothing. Another: restarts at its poster with a fresh loop
  // count. nullptr: stops and goes back to the plain image view.
  void setAnimatedImage(std::shared_ptr<ZELTGIFAnimatedImage> image);

  // Called at the end of every pass with the passes still to play.
  const LoopCompletionBlock& loopCompletionBlock() const { return loopCompletionBlock_; }
  void setLoopCompletionBlock(LoopCompletionBlock block) {
    loopCompletionBlock_ = std::move(block);
  }

  const std::string& runLoopMode() const { return runLoopMode_; }
  // Takes the default or the common modes; anything else stores the class
  // default. Used when the display link is made.
  void setRunLoopMode(const std::string& mode);

  const os::graphics::ImagePtr& currentFrame() const { return currentFrame_; }
  std::size_t currentFrameIndex() const { return currentFrameIndex_; }
  std::size_t loopCountdown() const { return loopCountdown_; }
  double accumulator() const { return accumulator_; }
  const os::dispatch::DisplayLinkPtr& displayLink() const { return displayLink_; }
  bool shouldAnimate() const { return shouldAnimate_; }

  // Seconds: the greatest common divisor of the image's delays (0 without
  // delays).
  double frameDelayGreatestCommonDivisor() const;
  void displayDidRefresh(os::dispatch::DisplayLink& link);

  // os::ui::ImageView
  const os::graphics::ImagePtr& image() const override;
  void setImage(os::graphics::ImagePtr image) override;
  void setHighlighted(bool highlighted) override;
  void startAnimating() override;
  void stopAnimating() override;
  bool isAnimating() const override;
  os::graphics::Size intrinsicContentSize() const override;
  void displayLayer(os::ui::Layer& layer) override;
  void didMoveToSuperview() override;
  void didMoveToWindow() override;
  void setAlpha(double alpha) override;
  void setHidden(bool hidden) override;
  // Made from an interface file or an archive: the image view's values,
  // then the same set-up as the other initialisers.
  bool initWithCoder(os::foundation::KeyedUnarchiver& coder) override;
  std::string className() const override { return "ZELTGIFAnimatedImageView"; }

 private:
  void commonInit();
  void updateShouldAnimate();
  void updateAnimating();
  // Ends a pass through the frames; true when playing is over.
  bool finishPass();

  std::shared_ptr<ZELTGIFAnimatedImage> animatedImage_;
  LoopCompletionBlock loopCompletionBlock_;
  std::string runLoopMode_;
  os::graphics::ImagePtr currentFrame_;
  std::size_t currentFrameIndex_ = 0;
  std::size_t loopCountdown_ = 0;
  double accumulator_ = 0;
  os::dispatch::DisplayLinkPtr displayLink_;
  bool shouldAnimate_ = false;
  bool needsDisplayWhenImageBecomesAvailable_ = false;
};
