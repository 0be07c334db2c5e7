// MVSuCouponModel: one voucher of the claim centre ("c"."data" of
// "Sdkdetail/couponlists") and of the player's own list ("lists" of
// "Sdkhome/mycoupon"), filled by the model mapping (property names are the
// reply keys). Registered with os/runtime as "MVSuCouponModel".
#pragma once

#include "os/base/Value.h"

class MVSuCouponModel : public os::Object {
 public:
  os::Value cid;  // NSNumber: sent as "cid" by a claim
  os::Value coupon_money;
  os::Value pay_money;
  os::Value gamename;
  os::Value time;      // validity, shown by the claim centre
  os::Value end_time;  // expiry, shown by the player's list
  os::Value is_get;    // "1" once claimed

  // is_get read as a truth value.
  bool isGot() const;

  std::string className() const override { return "MVSuCouponModel"; }
};
