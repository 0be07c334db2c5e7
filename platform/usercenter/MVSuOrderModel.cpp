#include "platform/usercenter/MVSuOrderModel.h"

#include "os/runtime/ClassBuilder.h"

OS_RUNTIME_REGISTER(MVSuOrderModel) {
  using C = MVSuOrderModel;
  os::runtime::ClassBuilder<C>("MVSuOrderModel")
      .property("gid", &C::gid, "NSNumber")
      .property("pic1", &C::pic1, "NSString")
      .property("welfare", &C::welfare, "NSString")
      .property("booking", &C::booking, "NSString")
      .property("box_discount", &C::box_discount, "NSString")
      .property("downloadnum", &C::downloadnum, "NSNumber")
      .property("gamesize", &C::gamesize, "NSString")
      .property("gamename", &C::gamename, "NSString")
      .property("fuli", &C::fuli, "NSArray")
      .classHook("mk_replacedKeyFromPropertyName", [] {
        return os::Value::dict({{"gid", "id"}});
      });
}

bool MVSuOrderModel::hasDiscount() const {
  return box_discount.isString() && !box_discount.str().empty();
}
