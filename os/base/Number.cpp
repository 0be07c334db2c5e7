/*
 * Reads numbers and booleans from the start of a text, ignoring whatever follows the part that
 * fits. The integer readers share readInteger, which differs between them only in the limits it
 * clamps to. doubleValueOf finds the extent of the number itself and leaves the conversion to
 * std::from_chars, which does not depend on the locale. Text without a number gives 0 or false, so
 * callers cannot tell it from a real zero.
 */
#include "os/base/Number.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "os/base/Ascii.h"

namespace os {

namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::size_t skipSpace(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && isSpace(s[i])) ++i;
  return i;
}

// Reads [sign] digits with clamping to [lo, hi].
std::int64_t readInteger(std::string_view s, std::int64_t lo, std::int64_t hi) {
  std::size_t i = skipSpace(s);
  bool negative = false;
  // At most one sign is taken, so "--5" and "- 5" meet a non-digit next and give 0.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // Accumulate as a negative number so that the minimum fits.
  std::int64_t value = 0;
  bool clamped = false;
  for (; i < s.size() && ascii::isDigit(s[i]); ++i) {
    // The value is already decided; the remaining digits are only passed over.
    if (clamped) continue;
    int d = s[i] - '0';
    // Tests for overflow before it can happen. With value at -922337203685477580, digit 8 gives
    // exactly the 64-bit minimum and passes, while digit 9 makes the limit -922337203685477579 and
    // clamps.
    if (value < (std::numeric_limits<std::int64_t>::min() + d) / 10) {
      clamped = true;
      continue;
    }
    value = value * 10 - d;
  }
  if (clamped) return negative ? lo : hi;
  if (negative) return value < lo ? lo : value;
  // Must come before the negation: the 64-bit minimum has no positive counterpart, so
  // "9223372036854775808" returns hi here.
  if (value < -hi) return hi;
  return -value;
}

}  // namespace

int intValueOf(std::string_view s) {
  return static_cast<int>(
      readInteger(s, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

std::int64_t integerValueOf(std::string_view s) {
  return readInteger(s, std::numeric_limits<std::int64_t>::min(),
                     std::numeric_limits<std::int64_t>::max());
}

double doubleValueOf(std::string_view s) {
  std::size_t i = skipSpace(s);
  bool negative = false;
  // The sign is handled here because from_chars accepts no leading "+".
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  std::size_t start = i;
  std::size_t digits = 0;
  while (i < s.size() && ascii::isDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && ascii::isDigit(s[i])) ++i, ++digits;
  }
  // Counts digits on both sides of the point, so "5." and ".5" are numbers and "." is not.
  if (digits == 0) return 0.0;
  std::size_t end = i;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    // An exponent counts only with a digit in it: "2e+" keeps end after the "2" and reads as 2.
    if (j < s.size() && ascii::isDigit(s[j])) {
      while (j < s.size() && ascii::isDigit(s[j])) ++j;
      end = j;
    }
  }
  std::string_view number = s.substr(start, end - start);
  double value = 0;
  auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value,
                                   std::chars_format::general);
  (void)ptr;
  if (ec == std::errc::result_out_of_range) {
    // Too large reads as infinity, too small as zero: decide by the decimal
    // magnitude of the first significant digit.
    std::size_t e = number.find_first_of("eE");
    std::string_view mantissa = number.substr(0, e);
    long magnitude = 0;
    std::size_t dot = mantissa.find('.');
    std::string_view intPart = mantissa.substr(0, dot);
    std::size_t firstNonZero = intPart.find_first_not_of('0');
    if (firstNonZero != std::string_view::npos) {
      // The power of ten of the first non-zero digit: "1" gives 0, 400 nines give 399, and "0.001"
      // gives -3 in the branch below.
      magnitude = static_cast<long>(intPart.size() - firstNonZero) - 1;
    } else if (dot != std::string_view::npos) {
      std::string_view frac = mantissa.substr(dot + 1);
      std::size_t nz = frac.find_first_not_of('0');
      magnitude = nz == std::string_view::npos ? -100000 : -static_cast<long>(nz) - 1;
    }
    long exponent = 0;
    if (e != std::string_view::npos) {
      std::string_view ex = number.substr(e + 1);
      bool negExp = !ex.empty() && ex[0] == '-';
      if (!ex.empty() && (ex[0] == '-' || ex[0] == '+')) ex.remove_prefix(1);
      // The cap keeps a very long exponent from overflowing long.
      for (char c : ex) exponent = std::min(exponent * 10 + (c - '0'), 100000L);
      if (negExp) exponent = -exponent;
    }
    // "1e400" has 0 + 400 and becomes infinity; "1e-400" has 0 - 400 and becomes 0.
    value = magnitude + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc()) {
    value = 0;
  }
  return negative ? -value : value;
}

bool boolValueOf(std::string_view s) {
  std::size_t i = skipSpace(s);
  // The sign has no effect on the result: "-1" is true, just as "1" is.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  while (i < s.size() && s[i] == '0') ++i;
  if (i >= s.size()) return false;
  char c = s[i];
  // Only the first character after the zeros decides, so "yes" is true, and "0.5" is false because
  // it stops at the point.
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

}  // namespace os
