/*
 * Fills a guide article's title, date and picture from one row and renews the card's shadow at
 * each layout pass. The row is kept even when an outlet is gone, in which case that outlet is
 * skipped.
 */
#include "platform/usercenter/MVStrategyCell.h"

#include "os/base/Describe.h"
#include "os/base/DisplayText.h"
#include "os/runtime/ClassBuilder.h"
#include "platform/ui/UIImageView+MVExtension.h"
#include "platform/ui/UIView+Extension.h"
#include "platform/usercenter/MVValueText.h"

OS_RUNTIME_REGISTER(MVStrategyCell) {
  using C = MVStrategyCell;
  os::runtime::ClassBuilder<C>("MVStrategyCell", "UITableViewCell")
      .property("bgView", &C::bgView)
      .property("nameL", &C::nameL)
      .property("timeL", &C::timeL)
      .property("picView", &C::picView);
}

namespace {

using mvuc::textOf;

}  // namespace

void MVStrategyCell::setDic(const os::Value& dic) {
  dic_ = dic;
  if (auto name = nameL.lock()) name->setText(textOf(dic["post_title"]));
  // Unlike the title, the date is passed as the raw value, and displayFormat makes the text of it.
  if (auto time = timeL.lock()) time->setText(os::displayFormat("发布时间：%@", dic["post_date"]));
  if (auto pic = picView.lock()) setGameIconWithUrlStr(pic, textOf(dic["pic1"]), "");
}

void MVStrategyCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  // Set after the base class has laid out the cell, and again at each pass, so the shadow can
  // follow a changed card size.
  if (auto card = bgView.lock()) setShadowWithRadius(*card, 10);
}
