/*
 * Fills an activity row from a dictionary and measures the row by its card. setDic writes each
 * field only to outlets that still exist, so a partly loaded nib leaves the others working.
 */
#include "platform/usercenter/MVActivityCell.h"

#include "os/base/Describe.h"
#include "os/base/DisplayText.h"
#include "os/runtime/ClassBuilder.h"
#include "platform/ui/UIColor+XTExtention.h"
#include "platform/ui/UIImageView+MVExtension.h"
#include "platform/ui/UIView+Extension.h"
#include "platform/usercenter/MVValueText.h"

OS_RUNTIME_REGISTER(MVActivityCell) {
  using C = MVActivityCell;
  os::runtime::ClassBuilder<C>("MVActivityCell", "UITableViewCell")
      .property("bgView", &C::bgView)
      .property("nameL", &C::nameL)
      .property("tagL", &C::tagL)
      .property("timeL", &C::timeL)
      .property("picView", &C::picView);
}

namespace {

using mvuc::textOf;

}  // namespace

void MVActivityCell::setDic(const os::Value& dic) {
  dic_ = dic;
  if (auto tag = tagL.lock()) {
    tag->setText(textOf(dic["flag"]));
    tag->setBackgroundColor(UIColor_XTExtention::colorWithHexString(textOf(dic["flag_color"])));
  }
  if (auto name = nameL.lock()) name->setText(textOf(dic["post_title"]));
  if (auto time = timeL.lock()) time->setText(os::displayFormat("发布时间：%@", dic["post_date"]));
  if (auto pic = picView.lock()) setGameIconWithUrlStr(pic, textOf(dic["pic1"]), "");
}

// The height is read from the card's current frame, so the card must be laid out before this is
// called. A card whose bottom is at 92 gives 100. A width of zero or less falls back to the cell's
// own width.
os::ui::Size MVActivityCell::sizeThatFits(os::ui::Size size) const {
  auto card = bgView.lock();
  if (!card) return TableViewCell::sizeThatFits(size);
  return os::ui::Size{size.width > 0 ? size.width : bounds().size.width, bottom(*card) + 8};
}

void MVActivityCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  if (auto card = bgView.lock()) setShadowWithRadius(*card, 10);
}
