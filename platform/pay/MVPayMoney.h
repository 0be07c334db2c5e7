// MVPayMoney: the cashier's money arithmetic, in decimal numbers throughout
// (os::foundation::DecimalNumber), so 6.10 yuan is 61 platform currency and
// never 62 from a binary product.
//
//   calculateMoney   "-" subtracts, "*" multiplies, each rounded down to two
//                    decimals; the "%@" text of the result ("NaN" when a
//                    text is no number; "(null)" for any other way)
//   discount         the reply's "discount" read as a float; 0, missing, not
//                    a number or not above 0 means no discount (1.0); its
//                    texts "%f" (for the arithmetic) and "%.2f" (sent)
//   platform coins   an amount in yuan times 10, rounded up to a whole number
//   coupon           money minus the coupon's value (never below 0), then
//                    times the discount (never below 0); a coupon whose
//                    amounts are no numbers is ignored (no price at all)
//
// Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "os/base/Value.h"

class MVPayMoney {
 public:
  static constexpr double kNoDiscount = 1.0;

  // calculateMoney:money1:way:
  static std::string calculateMoney(const os::Value& money, const os::Value& money1,
                                    std::string_view way);
  // The player's price factor from the pay-way reply's "discount".
  static float discountFromReply(const os::Value& discount);
  // "%f" of the discount ("0.880000"), the factor of the price arithmetic.
  static std::string discountFactorText(float discount);
  // "%.2f" of the discount ("0.88"), the text the pay requests send.
  static std::string discountText(float discount);
  // "（%.1f折）" of discount x 10.
  static std::string discountLabel(float discount);
  // The whole platform currency of an amount in yuan (x 10, rounded up);
  // nullopt when the amount is no number.
  static std::optional<long long> platformCurrency(const os::Value& amount);

  struct CouponPrice {
    std::string couponDeductedMoney;  // money minus the coupon, "0" when below
    std::string realMoney;            // that times the discount, "0" when below
  };
  // The prices after a coupon of the value (coupon_money); nullopt when the
  // money or the coupon's value is no number: the coupon is then ignored.
  static std::optional<CouponPrice> priceWithCoupon(const os::Value& money,
                                                    const os::Value& couponMoney, float discount);

  MVPayMoney() = delete;
};
