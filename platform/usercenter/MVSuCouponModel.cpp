/*
 * Makes the voucher's fields reachable by name at run time, so that the model mapping can fill
 * them from a reply, and gives is_get a truth value for folding claimed rows.
 */
#include "platform/usercenter/MVSuCouponModel.h"

#include "os/runtime/ClassBuilder.h"

OS_RUNTIME_REGISTER(MVSuCouponModel) {
  using C = MVSuCouponModel;
  os::runtime::ClassBuilder<C>("MVSuCouponModel")
      .property("cid", &C::cid, "NSNumber")
      .property("coupon_money", &C::coupon_money, "NSString")
      .property("pay_money", &C::pay_money, "NSString")
      .property("gamename", &C::gamename, "NSString")
      .property("time", &C::time, "NSString")
      .property("end_time", &C::end_time, "NSString")
      .property("is_get", &C::is_get, "NSString");
}

bool MVSuCouponModel::isGot() const { return is_get.boolValue(); }
