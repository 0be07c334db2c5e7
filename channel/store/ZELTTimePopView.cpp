/*
 * Builds the reminder banner as one background view that holds the countdown label and the close
 * image. make() creates the banner and then fills it; a tap on the close image runs the stored
 * close block, and hiding the banner is left to that block.
 */
#include "channel/store/ZELTTimePopView.h"

#include "channel/ZELTGIFAnimatedImage.h"
#include "channel/store/ZELTStoreColors.h"
#include "channel/store/ZELTStoreResources.h"
#include "os/text/Font.h"
#include "os/ui/GestureRecognizer.h"

ZELTTimePopView::ZELTTimePopView(const os::ui::Rect& frame) : os::ui::View(frame) {}

std::shared_ptr<ZELTTimePopView> ZELTTimePopView::make(const os::ui::Rect& frame) {
  auto banner = std::make_shared<ZELTTimePopView>(frame);
  banner->build();
  return banner;
}

void ZELTTimePopView::build() {
  // A second call would stack a second set of parts.
  if (popBg_) return;
  popBg_ = std::make_shared<ZELTGIFAnimatedImageView>();
  popBg_->setFrame(os::ui::Rect(0, 0, kWidth, kHeight));
  // Without the GIF the banner still gets its label and close image.
  if (auto gif = ZELTStoreResources::bundleData("timepopbg", "gif")) {
    popBg_->setAnimatedImage(ZELTGIFAnimatedImage::animatedImageWithGIFData(*gif));
  }
  popBg_->setContentMode(os::ui::ContentMode::ScaleAspectFill);
  // The close image lies inside this view, so touches must get through here to reach it.
  popBg_->setUserInteractionEnabled(true);
  addSubview(popBg_);

  lastTimeLabel_ = std::make_shared<os::ui::Label>(os::ui::Rect(200, 50, 75, 15));
  lastTimeLabel_->setText("5秒后自动关闭");
  lastTimeLabel_->setFont(os::text::Font::boldSystemFontOfSize(10));
  lastTimeLabel_->setTextAlignment(os::ui::TextAlignment::Right);
  lastTimeLabel_->setTextColor(ZELTStoreColors::teal());
  popBg_->addSubview(lastTimeLabel_);

  closeImage_ = std::make_shared<os::ui::ImageView>(os::ui::Rect(275, 5, 25, 25));
  closeImage_->setImage(ZELTStoreResources::bundleImage("close"));
  closeImage_->setUserInteractionEnabled(true);
  // Captures a plain this, because the banner owns the image and a shared pointer would keep both
  // alive forever.
  closeImage_->addGestureRecognizer(std::make_shared<os::ui::TapGestureRecognizer>(
      [this](os::ui::GestureRecognizer&) { addPopGestureRecognizer(); }));
  popBg_->addSubview(closeImage_);
}

std::shared_ptr<os::ui::View> ZELTTimePopView::view() {
  return std::static_pointer_cast<os::ui::View>(shared_from_this());
}

void ZELTTimePopView::addPopGestureRecognizer() {
  // Calling an empty std::function would throw.
  if (closeBlock_) closeBlock_();
}
