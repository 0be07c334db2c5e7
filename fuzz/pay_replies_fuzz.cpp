// Pay replies from arbitrary JSON: every pay reply model, the pay-way list
// and the coupon list built from the value, the coupon arithmetic of the
// cashier on every coupon, and the payment bridge's result table. A coupon
// whose amounts are no numbers gives no price; every price is a number and
// never below 0; every result reaches the bridge's block exactly once with
// one of its three messages. No crash, no hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "os/foundation/DecimalNumber.h"
#include "os/foundation/JSONSerialization.h"
#include "platform/pay/DiscountPayWay.h"
#include "platform/pay/GetMyDiscountResult.h"
#include "platform/pay/GetMyPtbResult.h"
#include "platform/pay/MVCouponsModel.h"
#include "platform/pay/MVPayMoney.h"
#include "platform/pay/MVPayPlug.h"
#include "platform/pay/NotifyServer.h"
#include "platform/pay/OrderRecords.h"
#include "platform/pay/PayWay.h"
#include "platform/pay/PtbPay.h"
#include "platform/pay/VedizeInfo.h"
#include "platform/pay/WeiXinInfo.h"

namespace {

using os::foundation::DecimalNumber;

void checkPrice(const os::Value& money, const os::Value& couponMoney, float discount) {
  const auto price = MVPayMoney::priceWithCoupon(money, couponMoney, discount);
  const bool numbers = !DecimalNumber::decimalNumberWithValue(money).isNaN() &&
                       !DecimalNumber::decimalNumberWithValue(couponMoney).isNaN();
  FUZZ_CHECK(price.has_value() == numbers);
  if (!price) return;
  for (const std::string& text : {price->couponDeductedMoney, price->realMoney}) {
    const DecimalNumber number = DecimalNumber::decimalNumberWithString(text);
    FUZZ_CHECK(!number.isNaN() && !number.isNegative());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const os::Value reply = os::foundation::JSONSerialization::JSONObjectWithData(
      os::Data(data, data + size), os::foundation::kJSONReadingFragmentsAllowed);
  VedizeInfo::responseWithDic(reply);
  NotifyServer::responseWithDic(reply);
  PtbPay::responseWithDic(reply);
  DiscountPayWay::responseWithDic(reply);
  GetMyPtbResult::responseWithDic(reply);
  GetMyDiscountResult::responseWithDic(reply);
  WeiXinInfo::responseWithDic(reply);
  const auto records = OrderRecords::responseWithDic(reply);
  FUZZ_CHECK(records->dataArray.size() <= reply["data"].count());
  const auto ways = PayWay::responseWithDic(reply);
  FUZZ_CHECK(ways->data.size() <= reply["data"].count());

  const float discount = MVPayMoney::discountFromReply(reply["discount"]);
  FUZZ_CHECK(discount > 0);
  const auto coupons = MVCouponsModel::modelsWithReply(reply);
  for (const auto& coupon : coupons) {
    FUZZ_CHECK(coupon->cid.isString() && coupon->coupon_money.isString());
    coupon->isAvailable();
    coupon->isForOneGame();
    checkPrice(reply["money"].isNil() ? os::Value("10") : reply["money"], coupon->coupon_money,
               discount);
  }

  static MVPayPlug& plug = MVPayPlug::sharedInstance();
  int reports = 0;
  plug.setPayWay(7);
  plug.setBlock([&](std::uint64_t, const os::Value& message, const os::ErrorPtr& error) {
    ++reports;
    const bool paid = message == os::Value(MVPayPlug::kPaidMessage);
    FUZZ_CHECK(paid == !error);
    FUZZ_CHECK(paid || message == os::Value(MVPayPlug::kCancelledMessage) ||
               message == os::Value(MVPayPlug::kFailedMessage));
  });
  plug.setVedizeResultDic(reply);
  FUZZ_CHECK(reports == 1);
  return 0;
}
