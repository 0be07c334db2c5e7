// os::foundation::DecimalNumber: base-10 numbers for money (NSDecimalNumber).
// A value is digits times a power of ten, so 6.10 is exactly 6.1 and
// 6.1 x 10 is exactly 61, never 60.99999 as in binary floating point.
//
//   reading      decimalNumberWithString reads text that is wholly one
//                number (the rules of os::Value::decimalNumber: optional sign,
//                digits with an optional fraction, optional exponent, white
//                space around); anything else is not a number (NaN).
//   arithmetic   adding, subtracting and multiplying are exact, then rounded
//                as the behaviour says: to a scale (digits after the point)
//                by a rounding mode; a result keeps at most 38 significant
//                digits (rounded half away from zero beyond). NaN in, NaN out;
//                a result beyond 10^1000 is NaN.
//   text         description is the shortest plain text ("6.16", "7", "0",
//                "-0.5", "NaN"): no exponent, no trailing zeros.
//
// An immutable value type; safe to share between threads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "os/base/Value.h"

namespace os::foundation {

// The rounding modes (NSRoundingMode).
enum class RoundingMode {
  Plain,    // half away from zero
  Down,     // towards negative infinity
  Up,       // towards positive infinity
  Bankers,  // half to the even neighbour
};

// How a result is rounded (NSDecimalNumberHandler): kNoScale keeps every
// digit (up to the 38 significant ones).
struct DecimalRoundingBehavior {
  static constexpr int kNoScale = 32767;
  RoundingMode mode = RoundingMode::Plain;
  int scale = kNoScale;
};

class DecimalNumber {
 public:
  static constexpr std::size_t kMaximumDigits = 38;

  // Zero.
  DecimalNumber() = default;

  static DecimalNumber decimalNumberWithString(std::string_view text);
  // The number a value holds: a text read as above, an integer exactly, a
  // double by its shortest text; anything else (nil, Booleans, containers)
  // is not a number.
  static DecimalNumber decimalNumberWithValue(const os::Value& value);
  static DecimalNumber notANumber();
  static DecimalNumber zero() { return DecimalNumber(); }
  static DecimalNumber one();

  bool isNaN() const { return nan_; }
  bool isNegative() const { return !nan_ && negative_ && !digits_.empty(); }
  bool isZero() const { return !nan_ && digits_.empty(); }

  DecimalNumber decimalNumberByAdding(const DecimalNumber& other,
                                      DecimalRoundingBehavior behavior = {}) const;
  DecimalNumber decimalNumberBySubtracting(const DecimalNumber& other,
                                           DecimalRoundingBehavior behavior = {}) const;
  DecimalNumber decimalNumberByMultiplyingBy(const DecimalNumber& other,
                                             DecimalRoundingBehavior behavior = {}) const;
  DecimalNumber decimalNumberByRoundingAccordingToBehavior(DecimalRoundingBehavior behavior) const;

  // -1, 0 or 1; NaN orders before every number and equals NaN.
  int compare(const DecimalNumber& other) const;
  bool operator==(const DecimalNumber& other) const { return compare(other) == 0; }

  // The shortest plain text ("NaN" for not a number).
  std::string description() const;
  double doubleValue() const;
  // The whole part (towards zero) when it fits 64 bits; 0 for NaN, the
  // nearest limit beyond.
  std::int64_t longLongValue() const;
  // The value as os::Value::decimalNumber of its description ("%@" gives
  // the description).
  os::Value value() const;

 private:
  // Normalises: no leading or trailing zeros in digits_, 38 digits at most,
  // NaN beyond the exponent range.
  static DecimalNumber make(bool negative, std::string digits, long exponent);

  bool nan_ = false;
  bool negative_ = false;
  std::string digits_;  // magnitude digits, no leading or trailing zeros; "" is zero
  long exponent_ = 0;   // value = digits_ x 10^exponent_
};

}  // namespace os::foundation
