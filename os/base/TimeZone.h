// os::TimeZone: named and fixed-offset time zones (NSTimeZone), backed by ICU,
// and the device's time zone, which tests and the device profile can set.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "os/base/Date.h"

namespace os {

class TimeZone;
using TimeZonePtr = std::shared_ptr<const TimeZone>;

class TimeZone {
 public:
  // A zone by its name ("Asia/Shanghai", "UTC", "GMT", "America/New_York");
  // nullptr when the name is unknown.
  static TimeZonePtr timeZoneWithName(std::string_view name);
  // A fixed offset from GMT, named "GMT+0800" (|seconds| up to 18 hours, else nullptr).
  static TimeZonePtr timeZoneForSecondsFromGMT(int seconds);
  static TimeZonePtr UTC();
  // The device's time zone: the host's zone unless one was set.
  static TimeZonePtr systemTimeZone();
  static TimeZonePtr localTimeZone() { return systemTimeZone(); }
  // Sets the device's time zone (tests, device profile); nullptr restores the host's.
  static void setSystemTimeZone(TimeZonePtr zone);

  const std::string& name() const { return name_; }
  // The ICU identifier behind the zone.
  const std::string& identifier() const { return id_; }
  // Offset from GMT at the date, daylight saving time included.
  int secondsFromGMT(Date date) const;
  int secondsFromGMT() const { return secondsFromGMT(Date::now()); }
  bool isDaylightSavingTime(Date date) const;
  bool isDaylightSavingTime() const { return isDaylightSavingTime(Date::now()); }
  // The zone's short name at the date as the platform's English names give
  // it: "PDT" or "PST" for America/Los_Angeles, "GMT+8" for Asia/Shanghai and
  // for a fixed GMT+0800 zone, "GMT" and "UTC" for those two.
  std::string abbreviation(Date date) const;
  std::string abbreviation() const { return abbreviation(Date::now()); }
  // The platform's description of a time zone at the date: the name, the
  // abbreviation in brackets, "offset" and the seconds from GMT, and
  // " (Daylight)" while daylight saving time is in force:
  // "Asia/Shanghai (GMT+8) offset 28800",
  // "America/New_York (EDT) offset -14400 (Daylight)". Without a date: now,
  // on the clock.
  std::string description(Date date) const;
  std::string description() const { return description(Date::now()); }

  friend bool operator==(const TimeZone& a, const TimeZone& b) { return a.id_ == b.id_; }

  TimeZone(std::string name, std::string id) : name_(std::move(name)), id_(std::move(id)) {}

 private:
  std::string name_;
  std::string id_;
};

}  // namespace os
