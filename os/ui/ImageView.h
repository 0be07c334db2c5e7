// ImageView (UIImageView): shows an image placed by the content mode, or
// plays a list of images (recorded; snapshots show the first frame while
// playing). Image views take no touches by default.
#pragma once

#include <vector>

#include "os/ui/View.h"

namespace os::ui {

// Where an image of a size goes in a rectangle for a content mode.
Rect contentModeRect(ContentMode mode, Size imageSize, const Rect& bounds);

class ImageView : public View {
 public:
  explicit ImageView(const Rect& frame = Rect());
  // Sized to the image (initWithImage:).
  explicit ImageView(ImagePtr image, ImagePtr highlightedImage = nullptr);

  // Overridable: a subclass may show an image of its own (a frame of an
  // animation it plays).
  virtual const ImagePtr& image() const { return image_; }
  virtual void setImage(ImagePtr image);
  const ImagePtr& highlightedImage() const { return highlightedImage_; }
  virtual void setHighlightedImage(ImagePtr image) { highlightedImage_ = std::move(image); }
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool h) { highlighted_ = h; }

  const std::vector<ImagePtr>& animationImages() const { return animationImages_; }
  virtual void setAnimationImages(std::vector<ImagePtr> images);
  const std::vector<ImagePtr>& highlightedAnimationImages() const {
    return highlightedAnimationImages_;
  }
  virtual void setHighlightedAnimationImages(std::vector<ImagePtr> images) {
    highlightedAnimationImages_ = std::move(images);
  }
  // 0 means one thirtieth of a second per image.
  double animationDuration() const { return animationDuration_; }
  void setAnimationDuration(double d) { animationDuration_ = d; }
  // 0 repeats forever.
  long animationRepeatCount() const { return animationRepeatCount_; }
  void setAnimationRepeatCount(long n) { animationRepeatCount_ = n; }
  // Plays the animation images (nothing without them); with a repeat count
  // it stops by itself when the clock reaches the end.
  virtual void startAnimating();
  virtual void stopAnimating();
  virtual bool isAnimating() const { return animating_; }

  // The image shown now (highlighted one when highlighted, the first frame
  // while playing).
  ImagePtr displayedImage() const;

  Size sizeThatFits(Size size) const override;
  Size intrinsicContentSize() const override;
  void drawRect(const Rect& rect) override;
  bool drawsContent() const override { return true; }
  std::string className() const override { return "UIImageView"; }

  // Keyed archiving: the view's values, then the image and the highlighted
  // image ("UIImage", "UIHighlightedImage", left out when nil).
  // initWithCoder refuses a value there that is no image.
  void encodeWithCoder(foundation::KeyedArchiver& coder) const override;
  bool initWithCoder(foundation::KeyedUnarchiver& coder) override;

 private:
  ImagePtr image_;
  ImagePtr highlightedImage_;
  bool highlighted_ = false;
  std::vector<ImagePtr> animationImages_;
  std::vector<ImagePtr> highlightedAnimationImages_;
  double animationDuration_ = 0;
  long animationRepeatCount_ = 0;
  bool animating_ = false;
  unsigned long generation_ = 0;
};

}  // namespace os::ui
