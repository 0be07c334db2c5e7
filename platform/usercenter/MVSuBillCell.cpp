/*
 * Fills a ledger row's labels in two steps: the texts come from the entry, the sign from the list
 * that shows it.
 */
#include "platform/usercenter/MVSuBillCell.h"

#include "os/base/Describe.h"
#include "os/base/DisplayText.h"
#include "os/runtime/ClassBuilder.h"
#include "platform/usercenter/MVValueText.h"

OS_RUNTIME_REGISTER(MVSuBillCell) {
  using C = MVSuBillCell;
  os::runtime::ClassBuilder<C>("MVSuBillCell", "UITableViewCell")
      .property("timeL", &C::timeL)
      .property("numL", &C::numL)
      .property("extL", &C::extL);
}

void MVSuBillCell::setDic(const os::Value& dic) {
  dic_ = dic;
  if (auto time = timeL.lock()) time->setText(mvuc::textOf(dic["time"]));
  if (auto remark = extL.lock()) remark->setText(mvuc::textOf(dic["remark"]));
}

void MVSuBillCell::setIsGet(bool isGet) {
  isGet_ = isGet;
  if (auto number = numL.lock()) {
    // The amount is read from the stored dic_: with money "100", true gives "+100". Called before
    // setDic, it would show the previous entry's amount.
    number->setText(os::displayFormat("%@%@", os::Value(isGet ? "+" : "-"), dic_["money"]));
  }
}
