/*
 * Reads numbers by two routes that agree on the result: a whole number within 64 signed bits
 * becomes an Int, other numbers a Double, and text that is not used up to its end is refused.
 * numberFromString has ICU turn the text into decimal digits, tries those as an integer and only
 * then parses again as a double. plainDecimalNumber needs neither ICU nor the lock. The mutex
 * covers the locale name and the ICU handle together, since changing the locale closes the handle
 * and opens another.
 */
#include "os/foundation/NumberFormatter.h"

#include <unicode/unum.h>
#include <unicode/ustring.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <vector>

#include "os/base/Number.h"
#include "os/base/Strings.h"
#include "os/foundation/Environment.h"

namespace os::foundation {

// Owns the ICU handle. A null handle means opening failed, and numberFromString then answers nil.
struct NumberFormatter::Impl {
  std::string locale;
  UNumberFormat* format = nullptr;

  ~Impl() { close(); }
  void close() {
    if (format) unum_close(format);
    format = nullptr;
  }
  void open() {
    close();
    UErrorCode status = U_ZERO_ERROR;
    format = unum_open(UNUM_DECIMAL, nullptr, 0, locale.c_str(), nullptr, &status);
    if (U_FAILURE(status)) {
      close();
      return;
    }
    // No number style: digits without grouping, read strictly.
    unum_setAttribute(format, UNUM_GROUPING_USED, 0);
    unum_setAttribute(format, UNUM_LENIENT_PARSE, 0);
  }
};

namespace {

// The emptiness test comes first so that front() is never called on an empty list.
std::string currentLocale() {
  std::vector<std::string> languages = Environment::preferredLanguages();
  return languages.empty() || languages.front().empty() ? "en" : languages.front();
}

// "-123" style text of an integer that fits 64 bits signed.
bool readInt64(const char* text, std::int64_t& out) {
  const char* p = text;
  if (*p == '-') ++p;
  // Refuses the empty text, which strtoll would read as 0 without reporting an error.
  if (!*p) return false;
  for (const char* q = p; *q; ++q) {
    if (*q < '0' || *q > '9') return false;
  }
  // strtoll sets errno only on failure, so an old ERANGE would look like a new one.
  // "9223372036854775808" is one too large and fails here, which sends the caller on to the
  // double.
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text, &end, 10);
  if (errno == ERANGE || *end) return false;
  out = v;
  return true;
}

}  // namespace

NumberFormatter::NumberFormatter() : impl_(std::make_unique<Impl>()) {
  impl_->locale = currentLocale();
  impl_->open();
}

NumberFormatter::~NumberFormatter() = default;

std::string NumberFormatter::localeIdentifier() const {
  std::lock_guard lock(mutex_);
  return impl_->locale;
}

void NumberFormatter::setLocaleIdentifier(std::string identifier) {
  std::lock_guard lock(mutex_);
  impl_->locale = std::move(identifier);
  impl_->open();
}

Value NumberFormatter::numberFromString(std::string_view text) const {
  if (text.empty() || !isValidUTF8(text)) return Value();
  std::u16string units = toUTF16(text);
  if (units.size() > 1024) return Value();  // no number is written that long
  const auto* chars = reinterpret_cast<const UChar*>(units.data());
  const auto length = static_cast<int32_t>(units.size());
  // Held across both parses, so the locale cannot change between them.
  std::lock_guard lock(mutex_);
  if (!impl_->format) return Value();

  // The decimal text first, so integers beyond a double's precision stay exact.
  UErrorCode status = U_ZERO_ERROR;
  int32_t position = 0;
  char digits[1100];
  int32_t n = unum_parseDecimal(impl_->format, chars, length, &position, digits,
                                static_cast<int32_t>(sizeof digits), &status);
  // A position short of the end means trailing text: "12 " stops at 2 of 3. The bound on n keeps
  // room for the terminator written below.
  if (U_FAILURE(status) || position != length || n <= 0 ||
      n >= static_cast<int32_t>(sizeof digits)) {
    return Value();
  }
  digits[n] = '\0';
  std::int64_t integer = 0;
  if (readInt64(digits, integer)) return Value(integer);

  status = U_ZERO_ERROR;
  // ICU starts at this position and moves it, so it must go back to 0 after the first parse.
  position = 0;
  double d = unum_parseDouble(impl_->format, chars, length, &position, &status);
  if (U_FAILURE(status) || position != length) return Value();
  return Value(d);
}

std::optional<Value> NumberFormatter::plainDecimalNumber(std::string_view text) {
  // Short enough that the value never leaves a double's normal range.
  if (text.empty() || text.size() > 64) return std::nullopt;
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin;
  if (*p == '-') ++p;
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  const char* const integerBegin = p;
  while (p != end && isDigit(*p)) ++p;
  const char* const integerEnd = p;
  if (integerBegin == integerEnd) return std::nullopt;
  // Stays true while the fraction holds only zeros: "2.000" is whole, "2.010" is not.
  bool wholeNumber = true;
  if (p != end) {
    if (*p != '.') return std::nullopt;
    ++p;
    const char* const fractionBegin = p;
    while (p != end && isDigit(*p)) {
      if (*p != '0') wholeNumber = false;
      ++p;
    }
    // Refuses a point with no digits after it ("5.") and anything left over, such as the second
    // point of "1.2.3".
    if (p == fractionBegin || p != end) return std::nullopt;
  }
  // Like the formatter: a whole number that fits 64 bits signed is an Int
  // ("2.0" too, and "-0" is 0), anything else the nearest double.
  if (wholeNumber) {
    std::int64_t integer = 0;
    // Stops at integerEnd, so "-2.000" is read as "-2". A whole number out of range, such as
    // 9223372036854775808, falls through to the double below.
    auto [stop, error] = std::from_chars(begin, integerEnd, integer);
    if (error == std::errc() && stop == integerEnd) return Value(integer);
  }
  double d = 0;
  auto [stop, error] = std::from_chars(begin, end, d);
  if (error != std::errc() || stop != end) return std::nullopt;
  return Value(d);
}

}  // namespace os::foundation
