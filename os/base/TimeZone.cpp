/*
 * Represents a time zone as a display name plus an ICU ID, and answers offset, daylight saving and
 * abbreviation queries through ICU. The factories resolve the ID once; each query then builds a
 * fresh ICU zone from it. The system zone is a mutex-guarded override, with the detected host zone
 * as fallback.
 */
#include "os/base/TimeZone.h"

#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "os/base/NoDestructor.h"

namespace os {

namespace {

// The caller owns the zone. For an ID it does not know, ICU returns its unknown zone rather than
// null.
std::unique_ptr<icu::TimeZone> icuZone(const std::string& id) {
  return std::unique_ptr<icu::TimeZone>(
      icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
}

std::string toUTF8(const icu::UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::mutex& zoneMutex() {
  static NoDestructor<std::mutex> m;
  return *m;
}
// Null until a zone is set; hold zoneMutex() while using the reference.
TimeZonePtr& deviceZone() {
  static NoDestructor<TimeZonePtr> z;
  return *z;
}

// Detection runs once, on the first call, so a later change of the host's zone is not noticed. An
// unusable host ID falls back to UTC.
TimeZonePtr hostZone() {
  static const NoDestructor<TimeZonePtr> host([] {
    std::unique_ptr<icu::TimeZone> z(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString id;
    if (z) z->getID(id);
    std::string name = toUTF8(id);
    TimeZonePtr tz = TimeZone::timeZoneWithName(name);
    return tz ? tz : TimeZone::UTC();
  }());
  return *host;
}

}  // namespace

// Keeps the requested name beside the ID reported by ICU; an empty or unknown name gives null.
TimeZonePtr TimeZone::timeZoneWithName(std::string_view name) {
  if (name.empty()) return nullptr;
  std::string n(name);
  auto z = icuZone(n);
  icu::UnicodeString id;
  z->getID(id);
  if (id == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID)) return nullptr;
  return std::make_shared<const TimeZone>(n, toUTF8(id));
}

TimeZonePtr TimeZone::timeZoneForSecondsFromGMT(int seconds) {
  if (seconds < -18 * 3600 || seconds > 18 * 3600) return nullptr;
  // The range check above keeps this negation from overflowing. For example, 19800 becomes
  // "GMT+0530": 19800 / 3600 is 5 and 330 % 60 is 30.
  int a = seconds < 0 ? -seconds : seconds;
  char name[32];
  // Whole minutes, as the platform keeps them.
  std::snprintf(name, sizeof name, "GMT%c%02d%02d", seconds < 0 ? '-' : '+', a / 3600, a / 60 % 60);
  if (seconds == 0) return std::make_shared<const TimeZone>("GMT", "GMT");
  auto z = icuZone(name);
  icu::UnicodeString id;
  z->getID(id);
  return std::make_shared<const TimeZone>(name, toUTF8(id));
}

TimeZonePtr TimeZone::UTC() {
  static const NoDestructor<TimeZonePtr> utc(std::make_shared<const TimeZone>("UTC", "UTC"));
  return *utc;
}

TimeZonePtr TimeZone::systemTimeZone() {
  {
    std::lock_guard<std::mutex> lock(zoneMutex());
    // The pointer is copied for the caller before the lock is released.
    if (deviceZone()) return deviceZone();
  }
  return hostZone();
}

// Passing null removes the override, so systemTimeZone() returns the host zone again.
void TimeZone::setSystemTimeZone(TimeZonePtr zone) {
  std::lock_guard<std::mutex> lock(zoneMutex());
  deviceZone() = std::move(zone);
}

int TimeZone::secondsFromGMT(Date date) const {
  auto z = icuZone(id_);
  int32_t raw = 0, dst = 0;
  UErrorCode status = U_ZERO_ERROR;
  // ICU expects milliseconds; false marks the date as UTC rather than local wall time.
  z->getOffset(date.timeIntervalSince1970 * 1000.0, false, raw, dst, status);
  if (U_FAILURE(status)) return 0;
  // New York in summer: (-18000000 + 3600000) / 1000 = -14400.
  return (raw + dst) / 1000;
}

bool TimeZone::isDaylightSavingTime(Date date) const {
  auto z = icuZone(id_);
  int32_t raw = 0, dst = 0;
  UErrorCode status = U_ZERO_ERROR;
  z->getOffset(date.timeIntervalSince1970 * 1000.0, false, raw, dst, status);
  return U_SUCCESS(status) && dst != 0;
}

std::string TimeZone::abbreviation(Date date) const {
  auto z = icuZone(id_);
  icu::UnicodeString shortName;
  // The fixed US locale keeps the abbreviation independent of the default locale.
  z->getDisplayName(isDaylightSavingTime(date), icu::TimeZone::SHORT, icu::Locale::getUS(),
                    shortName);
  return toUTF8(shortName);
}

std::string TimeZone::description(Date date) const {
  std::string text =
      name_ + " (" + abbreviation(date) + ") offset " + std::to_string(secondsFromGMT(date));
  if (isDaylightSavingTime(date)) text += " (Daylight)";
  return text;
}

}  // namespace os
