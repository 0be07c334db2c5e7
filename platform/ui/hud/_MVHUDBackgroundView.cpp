/*
 * Shows a plain colour or a blur according to the style. Changes of the style or blur style go
 * through one rebuild that discards the old effect view and makes a new one if blur is chosen,
 * while a colour change merely repaints the background.
 */
#include "platform/ui/hud/_MVHUDBackgroundView.h"

using os::ui::Color;

_MVHUDBackgroundView::_MVHUDBackgroundView(const os::ui::Rect& frame, const Defaults& defaults)
    : View(frame),
      blurEffectStyle_(defaults.blurEffectStyle),
      color_(defaults.color),
      blurOnTop_(defaults.blurOnTop) {
  setClipsToBounds(true);
}

void _MVHUDBackgroundView::setStyle(MVProgressHUDBackgroundStyle style) {
  if (style == style_) return;
  style_ = style;
  updateForBackgroundStyle();
}

void _MVHUDBackgroundView::changeBlurEffectStyle(std::int64_t style) {
  if (style == blurEffectStyle_) return;
  blurEffectStyle_ = style;
  updateForBackgroundStyle();
}

void _MVHUDBackgroundView::setColor(std::optional<Color> color) {
  if (color == color_) return;
  color_ = std::move(color);
  setBackgroundColor(color_);
}

void _MVHUDBackgroundView::updateForBackgroundStyle() {
  // Removed from the tree before the reference is dropped; the superview would otherwise keep the
  // old blur on screen beneath or above the new one.
  if (effectView_) effectView_->removeFromSuperview();
  effectView_.reset();
  if (style_ == MVProgressHUDBackgroundStyleBlur) {
    auto effect =
        os::ui::BlurEffect::effectWithStyle(static_cast<os::ui::BlurEffectStyle>(blurEffectStyle_));
    auto effectView = std::make_shared<os::ui::VisualEffectView>(effect);
    effectView->setFrame(bounds());
    effectView->setAutoresizingMask(os::ui::kAutoresizingFlexibleWidth |
                                    os::ui::kAutoresizingFlexibleHeight);
    if (blurOnTop_) {
      addSubview(effectView);
    } else {
      // Index 0 puts the blur behind the subviews already present, so they stay readable.
      insertSubview(effectView, 0);
    }
    setBackgroundColor(color_);
    layer()->setAllowsGroupOpacity(false);
    effectView_ = effectView;
  } else {
    setBackgroundColor(color_);
  }
}
