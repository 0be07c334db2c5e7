// ActivityIndicatorView (UIActivityIndicatorView): a spinner that is shown
// while animating and, by default, hidden when stopped.
#pragma once

#include <optional>

#include "os/ui/View.h"

namespace os::ui {

// WhiteLarge and Large measure 37 points a side, the others 20. The two White styles default to
// white, the rest to grey.
enum class ActivityIndicatorViewStyle : int {
  WhiteLarge = 0,
  White = 1,
  Gray = 2,
  Medium = 100,
  Large = 101,
};

class ActivityIndicatorView : public View {
 public:
  explicit ActivityIndicatorView(const Rect& frame = Rect());
  explicit ActivityIndicatorView(ActivityIndicatorViewStyle style);

  ActivityIndicatorViewStyle activityIndicatorViewStyle() const { return style_; }
  void setActivityIndicatorViewStyle(ActivityIndicatorViewStyle style);
  // The style's colour unless one was set.
  Color color() const;
  // Passing nullopt drops the override, so color() follows the style again.
  void setColor(std::optional<Color> c) { color_ = std::move(c); }
  bool hidesWhenStopped() const { return hidesWhenStopped_; }
  void setHidesWhenStopped(bool b);
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }

  // The proposed size is ignored, which is why intrinsicContentSize can pass an empty one.
  Size sizeThatFits(Size size) const override;
  Size intrinsicContentSize() const override { return sizeThatFits({}); }
  void drawRect(const Rect& rect) override;
  bool drawsContent() const override { return true; }
  std::string className() const override { return "UIActivityIndicatorView"; }

 private:
  ActivityIndicatorViewStyle style_ = ActivityIndicatorViewStyle::White;
  std::optional<Color> color_;
  // Starts true, in step with both constructors hiding the view until startAnimating is called.
  bool hidesWhenStopped_ = true;
  // Kept apart from the hidden state, since a stopped spinner may still be visible when
  // hidesWhenStopped_ is false.
  bool animating_ = false;
};

}  // namespace os::ui
