// MVCouponsModel: one coupon of the cashier's coupon list ("pay/getcoupons",
// an element of its "data" array). cid is the text formatted "%@" of what
// the reply gives (a missing one reads "(null)"); pay_money (the order amount
// from which the coupon applies) and coupon_money (its value) are shown, so
// they are texts as MVBaseResponse::labelText reads them (a missing one reads
// ""); gamename, coupon_name, av_time, av ("1" usable) and gid (non-zero: a
// coupon for one game) are kept as given; a field that is neither text nor a
// number reads as missing (PayReplyField). An element that is no dictionary
// gives a model whose cid reads "(null)", whose amounts read "" and whose
// other fields are nil.
#pragma once

#include <memory>
#include <vector>

#include "os/base/Value.h"

class MVCouponsModel : public os::Object {
 public:
  os::Value gamename;
  os::Value cid;
  os::Value coupon_name;
  os::Value pay_money;
  os::Value coupon_money;
  os::Value av_time;
  os::Value av;
  os::Value gid;

  static std::shared_ptr<MVCouponsModel> initWithDictionary(const os::Value& dictionary);
  // One model per element of the reply's "data" (none when it is no array),
  // the first MVBaseResponse::kShownRowCount of a longer one.
  static std::vector<std::shared_ptr<MVCouponsModel>> modelsWithReply(const os::Value& reply);

  // The coupon can be picked: av is the text "1" or the number 1.
  bool isAvailable() const;
  // The coupon is for one game: gid read as an integer is not 0.
  bool isForOneGame() const;

  std::string className() const override { return "MVCouponsModel"; }
};
