// os::DateFormatter: format and parse dates with fixed patterns
// (NSDateFormatter with dateFormat), backed by ICU.
//
// Patterns follow the Unicode date-field symbols: "yyyy" is the calendar year,
// "YYYY" the week-based year (2024-12-30 formats as "2025-12-30" with
// "YYYY-MM-dd"), "MM" month, "dd" day, "HH" 24-hour, "hh" 12-hour, "mm", "ss",
// "SSS" milliseconds, "a" AM/PM, "Z"/"ZZZZZ" zone offsets, 'quoted text'.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "os/base/Date.h"
#include "os/base/TimeZone.h"

namespace os {

class DateFormatter {
 public:
  DateFormatter();
  explicit DateFormatter(std::string pattern);
  ~DateFormatter();
  DateFormatter(const DateFormatter&) = delete;
  DateFormatter& operator=(const DateFormatter&) = delete;

  void setDateFormat(std::string pattern);
  std::string dateFormat() const;
  // nullptr (the default) uses the device's time zone at each use.
  void setTimeZone(TimeZonePtr zone);
  TimeZonePtr timeZone() const;
  // Locale of names and week rules; default "en_US_POSIX".
  void setLocaleIdentifier(std::string identifier);
  std::string localeIdentifier() const;

  std::string stringFromDate(Date date) const;
  // nullopt unless the whole text matches the pattern.
  std::optional<Date> dateFromString(std::string_view text) const;

 private:
  struct Impl;
  mutable std::mutex mutex_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace os
