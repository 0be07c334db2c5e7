/*
 * Formats and parses dates through an ICU formatter that is built lazily and kept between calls.
 * Public methods take the mutex first, because even the const ones may build or change the cached
 * formatter. Changing the pattern or locale drops the cache, while a zone change is noticed at the
 * next use by comparing identifiers.
 */
#include "os/base/DateFormatter.h"

#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>

namespace os {

// Holds the settings and the formatter derived from them; formatter() must be called with the
// owner's mutex held.
struct DateFormatter::Impl {
  std::string pattern;
  TimeZonePtr zone;  // nullptr: the device's zone at each use
  std::string locale = "en_US_POSIX";
  std::unique_ptr<icu::SimpleDateFormat> icu;  // built on first use
  std::string icuZoneId;                       // zone the ICU formatter has

  icu::SimpleDateFormat* formatter() {
    if (!icu) {
      UErrorCode status = U_ZERO_ERROR;
      icu::Locale loc(locale.c_str());
      auto f = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(pattern), loc,
                                                       status);
      // A pattern or locale that ICU rejects leaves the cache empty, so callers get nullptr and
      // the next call tries again.
      if (U_FAILURE(status)) return nullptr;
      // The Gregorian calendar of the locale's week rules.
      UErrorCode calStatus = U_ZERO_ERROR;
      auto* cal = new icu::GregorianCalendar(loc, calStatus);
      // adoptCalendar takes ownership of the calendar; it is deleted here only when it was not
      // handed over.
      if (U_SUCCESS(calStatus))
        f->adoptCalendar(cal);
      else
        delete cal;
      // Strict parsing makes out-of-range fields such as month 13 fail instead of rolling over
      // into the next year.
      f->setLenient(false);
      icu = std::move(f);
      // Forgetting the old identifier makes the check below install the zone in the new formatter.
      icuZoneId.clear();
    }
    std::string id = (zone ? zone : TimeZone::systemTimeZone())->identifier();
    if (id != icuZoneId) {
      icu->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
      icuZoneId = id;
    }
    return icu.get();
  }
};

DateFormatter::DateFormatter() : impl_(std::make_unique<Impl>()) {}

DateFormatter::DateFormatter(std::string pattern) : DateFormatter() {
  impl_->pattern = std::move(pattern);
}

DateFormatter::~DateFormatter() = default;

void DateFormatter::setDateFormat(std::string pattern) {
  std::lock_guard<std::mutex> lock(mutex_);
  impl_->pattern = std::move(pattern);
  impl_->icu.reset();
}

std::string DateFormatter::dateFormat() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return impl_->pattern;
}

void DateFormatter::setTimeZone(TimeZonePtr zone) {
  std::lock_guard<std::mutex> lock(mutex_);
  impl_->zone = std::move(zone);
}

TimeZonePtr DateFormatter::timeZone() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return impl_->zone ? impl_->zone : TimeZone::systemTimeZone();
}

void DateFormatter::setLocaleIdentifier(std::string identifier) {
  std::lock_guard<std::mutex> lock(mutex_);
  impl_->locale = std::move(identifier);
  impl_->icu.reset();
}

std::string DateFormatter::localeIdentifier() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return impl_->locale;
}

std::string DateFormatter::stringFromDate(Date date) const {
  std::lock_guard<std::mutex> lock(mutex_);
  icu::SimpleDateFormat* f = impl_->formatter();
  if (!f || !std::isfinite(date.timeIntervalSince1970)) return "";
  icu::UnicodeString out;
  // ICU counts in milliseconds. Rounding down keeps times before 1970 in the right one: -0.0005 s
  // becomes -1 ms, not 0.
  f->format(std::floor(date.timeIntervalSince1970 * 1000.0), out);
  std::string s;
  out.toUTF8String(s);
  return s;
}

std::optional<Date> DateFormatter::dateFromString(std::string_view text) const {
  std::lock_guard<std::mutex> lock(mutex_);
  icu::SimpleDateFormat* f = impl_->formatter();
  if (!f) return std::nullopt;
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  icu::ParsePosition pos(0);
  UDate d = f->parse(u, pos);
  // ICU accepts a matching prefix, so the parse must also have consumed the whole text.
  if (pos.getErrorIndex() >= 0 || pos.getIndex() != u.length()) return std::nullopt;
  return Date{d / 1000.0};
}

}  // namespace os
