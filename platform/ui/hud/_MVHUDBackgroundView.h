// _MVHUDBackgroundView: the HUD's dimming layer and its bezel, showing a
// plain colour or a blur (shared by MVBackgroundView and sd_LGBackgroundView).
//
// The two classes differ only in their defaults and in where the blur goes:
//   MVBackgroundView: blur style 9 (thick material) from iOS 13 on, else 1
//     (light); no colour from iOS 13 on, else white 0.8 at alpha 0.6; the
//     blur view is inserted at index 0.
//   sd_LGBackgroundView: always the light blur and white 0.8 at alpha 0.6;
//     the blur view is added on top of the subviews.
#pragma once

#include <memory>
#include <optional>

#include "os/ui/VisualEffectView.h"
#include "platform/ui/hud/MVProgressHUDTypes.h"

class _MVHUDBackgroundView : public os::ui::View {
 public:
  MVProgressHUDBackgroundStyle style() const { return style_; }
  void setStyle(MVProgressHUDBackgroundStyle style);
  std::int64_t blurEffectStyle() const { return blurEffectStyle_; }
  const std::optional<os::ui::Color>& color() const { return color_; }
  void setColor(std::optional<os::ui::Color> color);
  std::shared_ptr<os::ui::VisualEffectView> effectView() const { return effectView_; }
  void setEffectView(std::shared_ptr<os::ui::VisualEffectView> view) {
    effectView_ = std::move(view);
  }

  os::ui::Size intrinsicContentSize() const override { return {0, 0}; }

  struct Defaults {
    std::int64_t blurEffectStyle;
    std::optional<os::ui::Color> color;
    bool blurOnTop;
  };

 protected:
  // The constructor sets the defaults; the first rebuild (which adds the
  // blur view and so needs the view shared) runs in finishInit(), called by
  // the named classes' make().
  _MVHUDBackgroundView(const os::ui::Rect& frame, const Defaults& defaults);
  void finishInit() { updateForBackgroundStyle(); }
  // Stores a new blur style and rebuilds on a change (MVBackgroundView).
  void changeBlurEffectStyle(std::int64_t style);

 private:
  void updateForBackgroundStyle();

  MVProgressHUDBackgroundStyle style_ = MVProgressHUDBackgroundStyleBlur;
  std::int64_t blurEffectStyle_;
  std::optional<os::ui::Color> color_;
  bool blurOnTop_;
  std::shared_ptr<os::ui::VisualEffectView> effectView_;
};
