/*
 * Checks the price arithmetic with fixed inputs, from the reply's discount through the coupon to
 * the platform currency. The first test follows one purchase, each result feeding the next step;
 * the others take the functions with their edge cases: rounding, amounts that are no numbers,
 * results below zero. Prices are compared as exact text, so a lost cent or an added trailing zero
 * fails.
 */
#include "platform/pay/MVPayMoney.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "os/base/Describe.h"

namespace {

using os::Value;

TEST(MVPayMoney, WorkedExampleOfTheCashier) {
  // Money 10, discount 0.88, a coupon of 3 for orders of 10.
  const float discount = MVPayMoney::discountFromReply(Value(0.88));
  EXPECT_EQ(MVPayMoney::discountFactorText(discount), "0.880000");
  EXPECT_EQ(MVPayMoney::discountText(discount), "0.88");
  EXPECT_EQ(MVPayMoney::discountLabel(discount), "（8.8折）");
  const auto price = MVPayMoney::priceWithCoupon("10", "3", discount);
  ASSERT_TRUE(price);
  EXPECT_EQ(price->couponDeductedMoney, "7");
  // 10 - 3 = 7, then 7 x 0.88 = 6.16; times 10 that is 61.6, which rounds up to the 62 below.
  EXPECT_EQ(price->realMoney, "6.16");
  // Platform currency: shown as 62, sent as 100 and 62.
  EXPECT_EQ(MVPayMoney::platformCurrency(Value(price->realMoney)), 62);
  EXPECT_EQ(MVPayMoney::platformCurrency(Value("10")), 100);
}

TEST(MVPayMoney, DecimalCases) {
  struct Case {
    Value money, money1;
    const char* way;
    const char* expected;
  };
  // 9.99 x 0.88 is 8.7912, cut to 8.79. A difference may be negative here (3 - 10 = -7), where
  // priceWithCoupon stops at 0.
  const std::vector<Case> cases = {
      {"10", "0.800000", "*", "8"}, {"9.99", "0.880000", "*", "8.79"}, {"10", "3", "-", "7"},
      {"3", "10", "-", "-7"},       {"10", "1.000000", "*", "10"},     {"abc", "1", "*", "NaN"},
      {"10", "3", "/", "(null)"},   {Value(10), Value(3), "-", "7"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MVPayMoney::calculateMoney(c.money, c.money1, c.way), c.expected)
        << os::describe(c.money) << c.way << os::describe(c.money1);
  }
  // 6.10 yuan is 61 platform currency (a binary product would round up to 62).
  EXPECT_EQ(MVPayMoney::platformCurrency(Value("6.10")), 61);
  EXPECT_EQ(MVPayMoney::platformCurrency(Value("6.11")), 62);
  EXPECT_EQ(MVPayMoney::platformCurrency(Value("0")), 0);
  // The text "NaN" and a nil value both give no result, which differs from the 0 of a zero amount.
  EXPECT_FALSE(MVPayMoney::platformCurrency(Value("NaN")));
  EXPECT_FALSE(MVPayMoney::platformCurrency(Value()));
}

TEST(MVPayMoney, DiscountFromTheReply) {
  struct Case {
    Value discount;
    float expected;
  };
  const std::vector<Case> cases = {
      {Value(0.8), 0.8f},
      {Value("0.88"), 0.88f},
      {Value(0), 1.0f},
      {Value(), 1.0f},
      {Value("abc"), 1.0f},
      {Value(-0.5), 1.0f},
      {Value(true), 1.0f},
      {Value::array({}), 1.0f},
      {Value(std::numeric_limits<double>::quiet_NaN()), 1.0f},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(MVPayMoney::discountFromReply(c.discount), c.expected)
        << os::describe(c.discount);
  }
  EXPECT_EQ(MVPayMoney::discountLabel(MVPayMoney::discountFromReply(Value(0.8))), "（8.0折）");
  // A missing discount becomes 1.0, then the text "1.000000", and leaves the price at 10.
  EXPECT_EQ(MVPayMoney::calculateMoney(
                "10", MVPayMoney::discountFactorText(MVPayMoney::discountFromReply(Value())), "*"),
            "10");
}

TEST(MVPayMoney, Coupons) {
  // Worth more than the order: nothing to pay.
  auto big = MVPayMoney::priceWithCoupon("10", "20", 0.88f);
  // 10 - 20 is -10, raised to 0 before the discount applies.
  ASSERT_TRUE(big);
  EXPECT_EQ(big->couponDeductedMoney, "0");
  EXPECT_EQ(big->realMoney, "0");
  // Amounts that are no numbers: the coupon is ignored.
  for (const Value& value : {Value("(null)"), Value("abc"), Value(), Value("NaN")}) {
    EXPECT_FALSE(MVPayMoney::priceWithCoupon("10", value, 1.0f)) << os::describe(value);
  }
  EXPECT_FALSE(MVPayMoney::priceWithCoupon("x", "3", 1.0f));
  auto number = MVPayMoney::priceWithCoupon("6", Value(0.5), 1.0f);
  ASSERT_TRUE(number);
  EXPECT_EQ(number->realMoney, "5.5");
}

}  // namespace
