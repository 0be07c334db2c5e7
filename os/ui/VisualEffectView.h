// Effect views (UIVisualEffectView with UIBlurEffect / UIVibrancyEffect): the
// effect and its style are recorded; snapshots show a blur as a translucent
// tint. Subviews go into contentView.
#pragma once

#include <memory>

#include "os/ui/View.h"

namespace os::ui {

enum class BlurEffectStyle : int {
  ExtraLight = 0,
  Light = 1,
  Dark = 2,
  ExtraDark = 3,
  Regular = 4,
  Prominent = 5,
};

class VisualEffect : public os::Object {
 public:
  std::string className() const override { return "UIVisualEffect"; }
};

class BlurEffect : public VisualEffect {
 public:
  // The style has no setter, so it stays as chosen here; showing another style takes a new effect
  // passed to setEffect().
  static std::shared_ptr<BlurEffect> effectWithStyle(BlurEffectStyle style) {
    auto e = std::make_shared<BlurEffect>();
    e->style_ = style;
    return e;
  }
  BlurEffectStyle style() const { return style_; }
  std::string className() const override { return "UIBlurEffect"; }

 private:
  BlurEffectStyle style_ = BlurEffectStyle::Light;
};

class VibrancyEffect : public VisualEffect {
 public:
  // The blur is kept for blurEffect() to return. VisualEffectView::drawRect() does not look inside
  // a vibrancy effect, so this blur's style adds no tint.
  static std::shared_ptr<VibrancyEffect> effectForBlurEffect(std::shared_ptr<BlurEffect> blur) {
    auto e = std::make_shared<VibrancyEffect>();
    e->blur_ = std::move(blur);
    return e;
  }
  const std::shared_ptr<BlurEffect>& blurEffect() const { return blur_; }
  std::string className() const override { return "UIVibrancyEffect"; }

 private:
  std::shared_ptr<BlurEffect> blur_;
};

class VisualEffectView : public View {
 public:
  explicit VisualEffectView(std::shared_ptr<VisualEffect> effect = nullptr);
  const std::shared_ptr<VisualEffect>& effect() const { return effect_; }
  void setEffect(std::shared_ptr<VisualEffect> effect) {
    effect_ = std::move(effect);
    // The tint is chosen from effect_ while drawing, so a change shows only after a redraw.
    setNeedsDisplay();
  }
  // The view subviews go into; it fills this one.
  const ViewPtr& contentView();

  void layoutSubviews() override;
  void drawRect(const Rect& rect) override;
  // True for a vibrancy effect too, although drawRect() then returns without painting.
  bool drawsContent() const override { return effect_ != nullptr; }
  std::string className() const override { return "UIVisualEffectView"; }

 private:
  std::shared_ptr<VisualEffect> effect_;
  // Set in the constructor and not replaced, so it is non-null even before it has a superview.
  ViewPtr contentView_;
};

}  // namespace os::ui
