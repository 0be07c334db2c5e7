// os::foundation::NumberFormatter: reading numbers from text in a locale's
// notation (NSNumberFormatter), backed by ICU.
//
// The default settings are the platform's: no number style (plain digits
// with the locale's decimal separator and minus sign, no grouping), the
// current locale (the first preferred language of Environment). Thread-safe:
// one formatter may be shared by several threads.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "os/base/Value.h"

namespace os::foundation {

class NumberFormatter {
 public:
  NumberFormatter();
  ~NumberFormatter();
  NumberFormatter(const NumberFormatter&) = delete;
  NumberFormatter& operator=(const NumberFormatter&) = delete;

  // The locale identifier ("en_US_POSIX", "de_DE", ...); an unknown one
  // falls back to ICU's root notation.
  std::string localeIdentifier() const;
  void setLocaleIdentifier(std::string identifier);

  // The number the whole text writes, or nil: an integer that fits 64 bits
  // signed is an Int, anything else a Double. Text with anything before or
  // after the number (white space, letters, a second number) gives nil.
  Value numberFromString(std::string_view text) const;

  // A plain decimal text ("[-]digits[.digits]", ASCII, at most 64
  // characters) read without ICU, giving exactly what numberFromString
  // gives in the "en_US_POSIX" locale; nullopt for any other text, which
  // then needs the formatter.
  static std::optional<Value> plainDecimalNumber(std::string_view text);

 private:
  struct Impl;
  mutable std::mutex mutex_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace os::foundation
