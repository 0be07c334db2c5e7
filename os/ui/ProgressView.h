// ProgressView (UIProgressView): a bar filled to a fraction.
#pragma once

#include <optional>

#include "os/ui/View.h"

namespace os::ui {

enum class ProgressViewStyle : int { Default = 0, Bar = 1 };

class ProgressView : public View {
 public:
  // The default argument makes this the default constructor too, starting with an empty frame.
  explicit ProgressView(const Rect& frame = Rect());
  explicit ProgressView(ProgressViewStyle style);

  ProgressViewStyle progressViewStyle() const { return style_; }
  void setProgressViewStyle(ProgressViewStyle s) { style_ = s; }
  double progress() const { return progress_; }
  // Kept within 0...1; animated or not, the value is final at once.
  void setProgress(double progress, bool animated = false);
  const std::optional<Color>& progressTintColor() const { return progressTint_; }
  void setProgressTintColor(std::optional<Color> c) { progressTint_ = std::move(c); }
  const std::optional<Color>& trackTintColor() const { return trackTint_; }
  void setTrackTintColor(std::optional<Color> c) { trackTint_ = std::move(c); }
  const ImagePtr& progressImage() const { return progressImage_; }
  void setProgressImage(ImagePtr i) { progressImage_ = std::move(i); }
  const ImagePtr& trackImage() const { return trackImage_; }
  void setTrackImage(ImagePtr i) { trackImage_ = std::move(i); }

  // Takes the whole offered width and ignores the offered height: {300, 50} gives {300, 2}.
  Size sizeThatFits(Size size) const override { return {size.width, 2}; }
  // A width of -1 is the platform's mark for no natural width, so layout has to supply one; only
  // the height is fixed.
  Size intrinsicContentSize() const override { return {-1, 2}; }
  void drawRect(const Rect& rect) override;
  bool drawsContent() const override { return true; }
  std::string className() const override { return "UIProgressView"; }

 private:
  ProgressViewStyle style_ = ProgressViewStyle::Default;
  // Written only by setProgress, which keeps it in 0...1, so drawRect can multiply by it without a
  // check.
  double progress_ = 0;
  // When empty, drawRect uses the view's tintColor() at drawing time.
  std::optional<Color> progressTint_;
  // When empty, the track is drawn in a half-transparent grey (white 0.7, alpha 0.5).
  std::optional<Color> trackTint_;
  ImagePtr progressImage_;
  ImagePtr trackImage_;
};

}  // namespace os::ui
