/*
 * Does decimal arithmetic on digit strings, so fractions such as 0.1 stay exact within
 * kMaximumDigits digits. A number is a sign, a string of digits and a power of ten: "1234" with
 * exponent -2 is 12.34, and an empty string is zero. The helpers work on unsigned digit strings;
 * the methods choose signs and exponents and pass computed digits through make, which brings them
 * to one form without leading or trailing zeros. Not-a-number is a separate flag that the
 * arithmetic checks first and hands on. Rounding by the caller's behavior comes last.
 */
#include "os/foundation/DecimalNumber.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "os/base/Describe.h"

namespace os::foundation {
namespace {

// Results whose leading digit lies beyond 10^kExponentLimit are not numbers;
// below 10^-kExponentLimit they are zero.
constexpr long kExponentLimit = 1000;

std::string stripLeadingZeros(std::string digits) {
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? std::string() : digits.substr(first);
}

// a + b on digit strings.
std::string addMagnitudes(const std::string& a, const std::string& b) {
  // Digits are made from the right, hence the reverse at the end, and the loop runs on while a
  // carry is left: "95" + "7" gives 2, 0, then 1, so "102". An empty string adds as zero, which
  // dropDigits needs when it keeps no digits.
  std::string out;
  out.reserve(std::max(a.size(), b.size()) + 1);
  int carry = 0;
  for (std::size_t i = 0; i < a.size() || i < b.size() || carry; ++i) {
    int sum = carry;
    if (i < a.size()) sum += a[a.size() - 1 - i] - '0';
    if (i < b.size()) sum += b[b.size() - 1 - i] - '0';
    out.push_back(static_cast<char>('0' + sum % 10));
    carry = sum / 10;
  }
  std::reverse(out.begin(), out.end());
  return stripLeadingZeros(std::move(out));
}

// -1, 0, 1 for digit strings without leading zeros.
int compareMagnitudes(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// a - b on digit strings without leading zeros, a >= b.
std::string subtractMagnitudes(const std::string& a, const std::string& b) {
  // A borrow left after the top digit would be lost, which is why the caller compares first and
  // passes the larger magnitude as a. "100" - "1" gives "099", stripped to "99".
  std::string out;
  out.reserve(a.size());
  int borrow = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    int d = a[a.size() - 1 - i] - '0' - borrow;
    if (i < b.size()) d -= b[b.size() - 1 - i] - '0';
    borrow = d < 0 ? 1 : 0;
    if (d < 0) d += 10;
    out.push_back(static_cast<char>('0' + d));
  }
  std::reverse(out.begin(), out.end());
  return stripLeadingZeros(std::move(out));
}

// Long multiplication with the carries put off: a[i] * b[j] adds to place i + j + 1, then one pass
// from the right carries over. "12" * "34" collects 0, 3, 10, 8, which becomes 0, 4, 0, 8 and so
// "408". Place 0 receives only a carry and stays below 10, as a product has no more digits than
// both factors together.
std::string multiplyMagnitudes(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return std::string();
  std::vector<int> sums(a.size() + b.size(), 0);
  for (std::size_t i = 0; i < a.size(); ++i) {
    for (std::size_t j = 0; j < b.size(); ++j) {
      sums[i + j + 1] += (a[i] - '0') * (b[j] - '0');
    }
  }
  for (std::size_t k = sums.size() - 1; k > 0; --k) {
    sums[k - 1] += sums[k] / 10;
    sums[k] %= 10;
  }
  std::string out;
  out.reserve(sums.size());
  for (int d : sums) out.push_back(static_cast<char>('0' + d));
  return stripLeadingZeros(std::move(out));
}

// Drops the last `count` digits of a nonzero magnitude (the dropped part is
// then nonzero, as the magnitude has no trailing zeros) and rounds what is
// kept by the mode; negative tells the sign for the directed modes.
std::string dropDigits(const std::string& digits, std::size_t count, RoundingMode mode,
                       bool negative) {
  const std::size_t n = digits.size();
  const std::string kept = count >= n ? std::string() : digits.substr(0, n - count);
  // The dropped part against one half of its unit: -1 below, 0 equal, 1 above.
  int half = -1;
  // With count > n the first dropped place is a zero in front of the digits, so the part is below
  // one half and half stays -1.
  if (count <= n) {
    const std::string dropped = digits.substr(n - count);
    if (dropped[0] > '5') {
      half = 1;
    } else if (dropped[0] == '5') {
      half = dropped.find_first_not_of('0', 1) == std::string::npos ? 0 : 1;
    }
  }
  bool increment = false;
  // Down goes toward minus infinity and Up toward plus infinity: -1.25 to one place gives -1.3
  // with Down and -1.2 with Up. Bankers sends an exact half to the even neighbour, so 1.25 gives
  // 1.2 and 1.35 gives 1.4; when nothing is kept that neighbour is zero.
  switch (mode) {
    case RoundingMode::Plain:
      increment = half >= 0;
      break;
    case RoundingMode::Down:
      increment = negative;
      break;
    case RoundingMode::Up:
      increment = !negative;
      break;
    case RoundingMode::Bankers:
      increment = half > 0 || (half == 0 && !kept.empty() && (kept.back() - '0') % 2 == 1);
      break;
  }
  return increment ? addMagnitudes(kept, "1") : stripLeadingZeros(kept);
}

// The text of a number that reads back the same, for doubles.
std::string shortestText(double d) { return os::describe(os::Value(d)); }

}  // namespace

DecimalNumber DecimalNumber::make(bool negative, std::string digits, long exponent) {
  digits = stripLeadingZeros(std::move(digits));
  DecimalNumber number;
  if (digits.empty()) return number;
  if (digits.size() > kMaximumDigits) {
    const std::size_t drop = digits.size() - kMaximumDigits;
    digits = dropDigits(digits, drop, RoundingMode::Plain, negative);
    exponent += static_cast<long>(drop);
  }
  // Trailing zeros move into the exponent: "1200" with exponent 0 becomes "12" with exponent 2.
  // This also clears the zeros that a rounding carry leaves, as when 999 turns into 1000.
  const std::size_t last = digits.find_last_not_of('0');
  exponent += static_cast<long>(digits.size() - 1 - last);
  digits.erase(last + 1);
  // The power of ten of the first digit: "123" with exponent -2 is 1.23 and gives -2 + 3 - 1 = 0.
  // The limits apply to this, so the count of digits does not matter.
  const long leading = exponent + static_cast<long>(digits.size()) - 1;
  if (leading > kExponentLimit) return notANumber();
  if (leading < -kExponentLimit) return number;
  number.negative_ = negative;
  number.digits_ = std::move(digits);
  number.exponent_ = exponent;
  return number;
}

DecimalNumber DecimalNumber::notANumber() {
  DecimalNumber number;
  number.nan_ = true;
  return number;
}

DecimalNumber DecimalNumber::one() { return make(false, "1", 0); }

DecimalNumber DecimalNumber::decimalNumberWithString(std::string_view text) {
  // The plain text of the value reader: "-12.34", "0", "1200" or "NaN".
  const std::string plain = os::Value::decimalNumber(text).decimalString();
  if (plain.empty() || plain == "NaN") return notANumber();
  std::size_t i = 0;
  const bool negative = plain[0] == '-';
  if (negative) ++i;
  std::string digits;
  long exponent = 0;
  bool fraction = false;
  // "-12.34" gives the digits "1234" and exponent -2, one step down for each digit after the
  // point.
  for (; i < plain.size(); ++i) {
    const char c = plain[i];
    if (c == '.') {
      fraction = true;
    } else if (c >= '0' && c <= '9') {
      digits.push_back(c);
      if (fraction) --exponent;
    } else {
      return notANumber();
    }
  }
  return make(negative, std::move(digits), exponent);
}

// Each accepted kind goes through its text and so through the same parser. A double uses its short
// text, so 0.1 enters as a single digit and not as its long binary expansion.
DecimalNumber DecimalNumber::decimalNumberWithValue(const os::Value& value) {
  if (value.isString()) return decimalNumberWithString(value.str());
  if (value.isDecimalNumber()) return decimalNumberWithString(value.decimalString());
  if (value.isInt()) return decimalNumberWithString(std::to_string(value.integerValue()));
  if (value.isUInt()) return decimalNumberWithString(os::describe(value));
  if (value.isDouble()) return decimalNumberWithString(shortestText(value.doubleValue()));
  return notANumber();
}

DecimalNumber DecimalNumber::decimalNumberByAdding(const DecimalNumber& other,
                                                   DecimalRoundingBehavior behavior) const {
  if (nan_ || other.nan_) return notANumber();
  if (digits_.empty()) return other.decimalNumberByRoundingAccordingToBehavior(behavior);
  if (other.digits_.empty()) return decimalNumberByRoundingAccordingToBehavior(behavior);
  // Both sides are brought to the smaller exponent by appending zeros: 20 + 1.5 is "2" with
  // exponent 1 and "15" with exponent -1, so "200" + "15" = "215" with exponent -1, which is 21.5.
  const long exponent = std::min(exponent_, other.exponent_);
  const std::string a = digits_ + std::string(static_cast<std::size_t>(exponent_ - exponent), '0');
  const std::string b =
      other.digits_ + std::string(static_cast<std::size_t>(other.exponent_ - exponent), '0');
  DecimalNumber sum;
  if (negative_ == other.negative_) {
    sum = make(negative_, addMagnitudes(a, b), exponent);
  } else if (compareMagnitudes(a, b) >= 0) {
    sum = make(negative_, subtractMagnitudes(a, b), exponent);
  } else {
    sum = make(other.negative_, subtractMagnitudes(b, a), exponent);
  }
  return sum.decimalNumberByRoundingAccordingToBehavior(behavior);
}

DecimalNumber DecimalNumber::decimalNumberBySubtracting(const DecimalNumber& other,
                                                        DecimalRoundingBehavior behavior) const {
  if (nan_ || other.nan_) return notANumber();
  DecimalNumber negated = other;
  // This may set the sign on a zero. That has no effect as long as code checks for empty digits
  // before it reads negative_, as compare, description and longLongValue do.
  negated.negative_ = !other.negative_;
  return decimalNumberByAdding(negated, behavior);
}

DecimalNumber DecimalNumber::decimalNumberByMultiplyingBy(const DecimalNumber& other,
                                                          DecimalRoundingBehavior behavior) const {
  if (nan_ || other.nan_) return notANumber();
  if (digits_.empty() || other.digits_.empty()) return DecimalNumber();
  // Beyond the limits on both sides the product is out of range either way.
  const long leading = (exponent_ + static_cast<long>(digits_.size())) +
                       (other.exponent_ + static_cast<long>(other.digits_.size()));
  if (leading > 2 * kExponentLimit + 2) return notANumber();
  return make(negative_ != other.negative_, multiplyMagnitudes(digits_, other.digits_),
              exponent_ + other.exponent_)
      .decimalNumberByRoundingAccordingToBehavior(behavior);
}

DecimalNumber DecimalNumber::decimalNumberByRoundingAccordingToBehavior(
    DecimalRoundingBehavior behavior) const {
  if (nan_ || digits_.empty() || behavior.scale == DecimalRoundingBehavior::kNoScale) return *this;
  const long target = -static_cast<long>(behavior.scale);
  if (exponent_ >= target) return *this;
  // 1.005 at scale 2 is "1005" with exponent -3 against target -2, so one digit is dropped: Plain
  // gives 1.01 and Bankers gives 1, as make strips the zeros again.
  const auto drop = static_cast<std::size_t>(target - exponent_);
  return make(negative_, dropDigits(digits_, drop, behavior.mode, negative_), target);
}

int DecimalNumber::compare(const DecimalNumber& other) const {
  // Gives not-a-number a place in the order: equal to itself and below every number, unlike a
  // floating-point NaN.
  if (nan_ || other.nan_) return nan_ == other.nan_ ? 0 : (nan_ ? -1 : 1);
  const int sign = digits_.empty() ? 0 : (negative_ ? -1 : 1);
  const int otherSign = other.digits_.empty() ? 0 : (other.negative_ ? -1 : 1);
  if (sign != otherSign) return sign < otherSign ? -1 : 1;
  if (sign == 0) return 0;
  int magnitude = 0;
  const long leading = exponent_ + static_cast<long>(digits_.size());
  const long otherLeading = other.exponent_ + static_cast<long>(other.digits_.size());
  if (leading != otherLeading) {
    magnitude = leading < otherLeading ? -1 : 1;
  } else {
    // With the first digits in the same place, zeros on the right line up the rest: 1.5 and 1.25
    // compare as "150" and "125". The sign then turns the result around for negatives.
    const std::size_t n = std::max(digits_.size(), other.digits_.size());
    std::string a = digits_ + std::string(n - digits_.size(), '0');
    std::string b = other.digits_ + std::string(n - other.digits_.size(), '0');
    magnitude = compareMagnitudes(a, b);
  }
  return sign * magnitude;
}

std::string DecimalNumber::description() const {
  if (nan_) return "NaN";
  if (digits_.empty()) return "0";
  const long n = static_cast<long>(digits_.size());
  const long point = n + exponent_;  // digits before the decimal point
  std::string out = negative_ ? "-" : "";
  // Written without an exponent: "5" with exponent -3 has point -2 and gives "0.005", "12" with
  // exponent 2 gives "1200", and "1234" with exponent -2 splits into "12.34".
  if (point <= 0) {
    out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits_;
  } else if (point >= n) {
    out += digits_ + std::string(static_cast<std::size_t>(point - n), '0');
  } else {
    out += digits_.substr(0, static_cast<std::size_t>(point)) + "." +
           digits_.substr(static_cast<std::size_t>(point));
  }
  return out;
}

double DecimalNumber::doubleValue() const {
  if (nan_) return std::numeric_limits<double>::quiet_NaN();
  return std::strtod(description().c_str(), nullptr);
}

std::int64_t DecimalNumber::longLongValue() const {
  if (nan_ || digits_.empty()) return 0;
  const long point = static_cast<long>(digits_.size()) + exponent_;
  if (point <= 0) return 0;
  const auto limit = negative_ ? std::numeric_limits<std::int64_t>::min()
                               : std::numeric_limits<std::int64_t>::max();
  // Values out of range stop at the nearer limit, and fractions are cut toward zero, so -12.9
  // gives -12. Twenty digits are at least 10^19, beyond both limits; with at most 19 digits
  // strtoull cannot overflow.
  if (point > 19) return limit;
  std::string whole = exponent_ >= 0
                          ? digits_ + std::string(static_cast<std::size_t>(exponent_), '0')
                          : digits_.substr(0, static_cast<std::size_t>(point));
  const unsigned long long magnitude = std::strtoull(whole.c_str(), nullptr, 10);
  if (negative_) {
    if (magnitude > 9223372036854775808ULL) return limit;
    // The lowest value's magnitude is one more than int64 can hold, so it cannot be converted and
    // then negated; the limit is returned directly.
    return magnitude == 9223372036854775808ULL ? limit : -static_cast<std::int64_t>(magnitude);
  }
  if (magnitude > static_cast<unsigned long long>(limit)) return limit;
  return static_cast<std::int64_t>(magnitude);
}

os::Value DecimalNumber::value() const { return os::Value::decimalNumber(description()); }

}  // namespace os::foundation
