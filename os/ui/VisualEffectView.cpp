/*
 * Shows a translucent tint where a blur effect is set and keeps a content view filling the effect
 * view. The content view exists from construction but is attached by contentView(), which
 * layoutSubviews() also calls, so it joins at the first access or layout once a shared pointer
 * owns this view.
 */
#include "os/ui/VisualEffectView.h"

#include "os/graphics/ImageContext.h"

namespace os::ui {

VisualEffectView::VisualEffectView(std::shared_ptr<VisualEffect> effect)
    : View(Rect()), effect_(std::move(effect)), contentView_(std::make_shared<View>()) {
  contentView_->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
}

const ViewPtr& VisualEffectView::contentView() {
  // Joins once this view can be referred to (after construction).
  if (!contentView_->superview() && weak_from_this().lock()) {
    contentView_->setFrame(bounds());
    insertSubview(contentView_, 0);
  }
  return contentView_;
}

void VisualEffectView::layoutSubviews() {
  contentView();
  contentView_->setFrame(bounds());
}

void VisualEffectView::drawRect(const Rect&) {
  // Null when there is no effect or the effect is not a blur, so a vibrancy effect paints nothing.
  auto blur = std::dynamic_pointer_cast<BlurEffect>(effect_);
  auto ctx = graphics::getCurrentContext();
  if (!blur || !ctx) return;
  switch (blur->style()) {
    case BlurEffectStyle::Dark:
    case BlurEffectStyle::ExtraDark:
      ctx->setFillColor(Color::colorWithWhite(0.1, 0.7));
      break;
    case BlurEffectStyle::ExtraLight:
      ctx->setFillColor(Color::colorWithWhite(0.97, 0.8));
      break;
    // Light, Regular and Prominent share this tint.
    default:
      ctx->setFillColor(Color::colorWithWhite(0.9, 0.7));
      break;
  }
  ctx->fillRect(bounds());
}

}  // namespace os::ui
