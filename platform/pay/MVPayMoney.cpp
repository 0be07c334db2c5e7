/*
 * Reads the cashier's amounts as decimal numbers, calculates with them and returns text or whole
 * numbers. The discount alone is held as a float: discountFromReply makes it usable, and
 * priceWithCoupon takes it back into decimals through the text of discountFactorText. No state is
 * kept between calls, and an amount that cannot be read travels on as NaN until a function tests
 * for it.
 */
#include "platform/pay/MVPayMoney.h"

#include <cmath>

#include "os/base/Describe.h"
#include "os/foundation/DecimalNumber.h"

namespace {

using os::foundation::DecimalNumber;
using os::foundation::DecimalRoundingBehavior;
using os::foundation::RoundingMode;

constexpr DecimalRoundingBehavior kCentsDown{RoundingMode::Down, 2};

DecimalNumber decimalOf(const os::Value& value) {
  return DecimalNumber::decimalNumberWithValue(value);
}

}  // namespace

std::string MVPayMoney::calculateMoney(const os::Value& money, const os::Value& money1,
                                       std::string_view way) {
  const DecimalNumber a = decimalOf(money);
  const DecimalNumber b = decimalOf(money1);
  if (way == "-") return a.decimalNumberBySubtracting(b, kCentsDown).description();
  if (way == "*") return a.decimalNumberByMultiplyingBy(b, kCentsDown).description();
  return os::describe(os::Value());
}

float MVPayMoney::discountFromReply(const os::Value& discount) {
  const float factor = discount.isString() || (discount.isNumber() && !discount.isBool())
                           ? static_cast<float>(discount.doubleValue())
                           : 0.0f;
  // Tested after the narrowing to float, so a double too large for a float, which becomes
  // infinite, also counts as no discount.
  if (!std::isfinite(factor) || factor <= 0) return static_cast<float>(kNoDiscount);
  return factor;
}

std::string MVPayMoney::discountFactorText(float discount) {
  // Six decimals drop the float's binary error: 0.88f lies slightly below 0.88, and 7 times it,
  // rounded down, would give 6.15 instead of 6.16.
  return os::format("%f", static_cast<double>(discount));
}

std::string MVPayMoney::discountText(float discount) {
  return os::format("%.2f", static_cast<double>(discount));
}

std::string MVPayMoney::discountLabel(float discount) {
  return os::format("（%.1f折）", static_cast<double>(discount) * 10);
}

std::optional<long long> MVPayMoney::platformCurrency(const os::Value& amount) {
  const DecimalNumber yuan = decimalOf(amount);
  if (yuan.isNaN()) return std::nullopt;
  return yuan
      .decimalNumberByMultiplyingBy(DecimalNumber::decimalNumberWithString("10"),
                                    {RoundingMode::Up, 0})
      .longLongValue();
}

std::optional<MVPayMoney::CouponPrice> MVPayMoney::priceWithCoupon(const os::Value& money,
                                                                   const os::Value& couponMoney,
                                                                   float discount) {
  const DecimalNumber order = decimalOf(money);
  const DecimalNumber coupon = decimalOf(couponMoney);
  if (order.isNaN() || coupon.isNaN()) return std::nullopt;
  DecimalNumber deducted = order.decimalNumberBySubtracting(coupon, kCentsDown);
  // Raised to 0 before the multiplication, so a coupon above the order makes both prices 0.
  if (deducted.isNegative()) deducted = DecimalNumber::zero();
  DecimalNumber real = deducted.decimalNumberByMultiplyingBy(
      DecimalNumber::decimalNumberWithString(discountFactorText(discount)), kCentsDown);
  if (real.isNegative() || real.isNaN()) real = DecimalNumber::zero();
  return CouponPrice{deducted.description(), real.description()};
}
