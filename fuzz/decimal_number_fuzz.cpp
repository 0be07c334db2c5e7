// Decimal numbers from arbitrary text: the input splits at its first "|"
// into two texts. Each reads as a number or as NaN exactly when the value
// reader says so, and its description reads back as the same number; the
// cashier's arithmetic (subtract and multiply rounded down to cents) gives
// NaN only for NaN in, never more than two decimals, never more than the
// exact result; a - a is 0. No crash, no hang.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "os/base/Value.h"
#include "os/foundation/DecimalNumber.h"

namespace {

using os::foundation::DecimalNumber;
using os::foundation::RoundingMode;

int decimals(const std::string& text) {
  const std::size_t point = text.find('.');
  return point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
}

void checkOne(const std::string& text, const DecimalNumber& number) {
  // NaN exactly where the value reader says so, or beyond 10^1000.
  const os::Value read = os::Value::decimalNumber(text);
  const bool readNaN = read.decimalString() == "NaN";
  FUZZ_CHECK(!readNaN || number.isNaN());
  FUZZ_CHECK(!number.isNaN() || readNaN || std::isinf(read.doubleValue()));
  const DecimalNumber again = DecimalNumber::decimalNumberWithString(number.description());
  FUZZ_CHECK(again.compare(number) == 0);
  if (!number.isNaN()) {
    FUZZ_CHECK(number.decimalNumberBySubtracting(number).isZero());
  }
}

void checkRounded(const DecimalNumber& exact, const DecimalNumber& rounded, bool anyNaN) {
  FUZZ_CHECK(rounded.isNaN() == (anyNaN || exact.isNaN()));
  if (rounded.isNaN()) return;
  FUZZ_CHECK(decimals(rounded.description()) <= 2);
  FUZZ_CHECK(rounded.compare(exact) <= 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t bar = input.find('|');
  const std::string left = input.substr(0, bar);
  const std::string right = bar == std::string::npos ? "1" : input.substr(bar + 1);
  const DecimalNumber a = DecimalNumber::decimalNumberWithString(left);
  const DecimalNumber b = DecimalNumber::decimalNumberWithString(right);
  checkOne(left, a);
  checkOne(right, b);
  const bool anyNaN = a.isNaN() || b.isNaN();
  const os::foundation::DecimalRoundingBehavior cents{RoundingMode::Down, 2};
  checkRounded(a.decimalNumberBySubtracting(b), a.decimalNumberBySubtracting(b, cents), anyNaN);
  checkRounded(a.decimalNumberByMultiplyingBy(b), a.decimalNumberByMultiplyingBy(b, cents), anyNaN);
  const DecimalNumber up = a.decimalNumberByRoundingAccordingToBehavior({RoundingMode::Up, 0});
  if (!a.isNaN()) FUZZ_CHECK(up.compare(a) >= 0 && decimals(up.description()) == 0);
  return 0;
}
