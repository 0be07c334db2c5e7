/*
 * Builds a gift chip from three subviews made on first use and places them by hand. setModel is
 * where everything meets: it makes sure the subviews are attached, keeps the model, chooses
 * between a gift and an empty slot, then works out the three frames from the chip's current
 * bounds. p_setUI is called from both make and setModel, so a flag lets it attach the subviews
 * only once.
 */
#include "channel/store/ZELTFixBtn.h"

#include <algorithm>
#include <cmath>

#include "channel/ZELTDataFormat.h"
#include "channel/store/ZELTStoreColors.h"
#include "channel/store/ZELTStoreResources.h"
#include "os/base/Describe.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/text/AttributedString.h"
#include "os/text/Font.h"
#include "os/text/StringDrawing.h"

ZELTFixBtn::ZELTFixBtn(const os::ui::Rect& frame) : os::ui::Button(frame) {
  setBackgroundColor(os::ui::Color::colorWithRed(241 / 255.0, 241 / 255.0, 241 / 255.0, 1));
  layer()->setCornerRadius(4);
}

std::shared_ptr<ZELTFixBtn> ZELTFixBtn::make(const os::ui::Rect& frame) {
  auto chip = std::make_shared<ZELTFixBtn>(frame);
  chip->p_setUI();
  return chip;
}

void ZELTFixBtn::p_setUI() {
  if (built_) return;
  built_ = true;
  // The icon goes in first so that the count and the name, whose frames overlap it, are drawn on
  // top.
  addSubview(icon());
  addSubview(num());
  addSubview(name());
}

std::shared_ptr<os::ui::ImageView> ZELTFixBtn::icon() {
  if (!icon_) {
    icon_ = std::make_shared<os::ui::ImageView>();
    icon_->setContentMode(os::ui::ContentMode::ScaleAspectFit);
  }
  return icon_;
}

std::shared_ptr<os::ui::Label> ZELTFixBtn::name() {
  if (!name_) {
    name_ = std::make_shared<os::ui::Label>();
    name_->setNumberOfLines(0);
    name_->setFont(os::text::Font::boldSystemFontOfSize(6));
    name_->setTextAlignment(os::ui::TextAlignment::Center);
    name_->setTextColor(ZELTStoreColors::teal());
  }
  return name_;
}

std::shared_ptr<os::ui::Label> ZELTFixBtn::num() {
  if (!num_) {
    num_ = std::make_shared<os::ui::Label>();
    num_->setNumberOfLines(1);
    num_->setFont(os::text::Font::boldSystemFontOfSize(6));
    num_->setTextAlignment(os::ui::TextAlignment::Right);
    num_->setTextColor(ZELTStoreColors::teal());
  }
  return num_;
}

void ZELTFixBtn::setModel(std::shared_ptr<ZELTFixedGiftModel> model) {
  OS_DCHECK_ON_MAIN();
  p_setUI();
  model_ = std::move(model);
  // A nil name makes an empty slot, whether the model is null or just nameless; an empty string is
  // still a gift, with a blank name. A non-nil name also implies a model, so model_ can be read in
  // the first branch.
  const os::Value giftName = model_ ? model_->name : os::Value();
  if (!giftName.isNil()) {
    num()->setHidden(false);
    name()->setHidden(false);
    ZELTStoreResources::loadRemoteIcon(icon(), model_->icon);
    num()->setText(ZELTDataFormat::displayText(model_->amount));
    name()->setText(ZELTDataFormat::displayText(giftName));
  } else {
    icon()->setImage(ZELTStoreResources::bundleImage("fixbtnbg"));
    num()->setHidden(true);
    name()->setHidden(true);
  }
  const double w = bounds().size.width;
  const double h = bounds().size.height;
  icon()->setFrame(os::ui::Rect(5, 2, w - 10, h - 10));
  const os::text::Attributes attributes = {
      {os::text::kFontAttributeName, os::text::Font::systemFontOfSize(6)}};
  const os::ui::Rect measured =
      os::text::boundingRectWithSize(ZELTDataFormat::displayText(giftName), os::ui::Size{w - 10, 0},
                                     os::text::kStringDrawingUsesLineFragmentOrigin, attributes);
  // The count takes the chip's top; a name taller than the rest stops
  // below the count, its last line cut.
  const os::ui::Rect count(0, 2, w, 8);
  // The name gets its measured height rounded up plus 1, at most the h - 10 left under the count,
  // and 0 on a chip less than 10 high. With h = 60 and a measured 14.3, n is 16 and the name
  // starts at 44; with h = 20 the same name is cut to 10.
  const double n = std::max(
      0.0, std::min(std::ceil(measured.size.height) + 1, h - (count.origin.y + count.size.height)));
  name()->setFrame(os::ui::Rect(0, h - n, w, n));
  num()->setFrame(count);
}
