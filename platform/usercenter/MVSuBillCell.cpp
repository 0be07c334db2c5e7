#include "platform/usercenter/MVSuBillCell.h"

#include "os/base/Describe.h"
#include "os/runtime/ClassBuilder.h"

OS_RUNTIME_REGISTER(MVSuBillCell) {
  using C = MVSuBillCell;
  os::runtime::ClassBuilder<C>("MVSuBillCell", "UITableViewCell")
      .property("timeL", &C::timeL)
      .property("numL", &C::numL)
      .property("extL", &C::extL);
}

namespace {

std::string billTextOf(const os::Value& value) {
  return value.isString() || value.isNumber() ? os::describe(value) : "";
}

}  // namespace

void MVSuBillCell::setDic(const os::Value& dic) {
  dic_ = dic;
  if (auto time = timeL.lock()) time->setText(billTextOf(dic["time"]));
  if (auto remark = extL.lock()) remark->setText(billTextOf(dic["remark"]));
}

void MVSuBillCell::setIsGet(bool isGet) {
  isGet_ = isGet;
  if (auto number = numL.lock()) {
    number->setText(os::format("%@%@", os::Value(isGet ? "+" : "-"), dic_["money"]));
  }
}
