// os::Calendar: the Gregorian calendar in a time zone (NSCalendar), backed by
// ICU, with date components (NSDateComponents).
#pragma once

#include <optional>

#include "os/base/Date.h"
#include "os/base/TimeZone.h"

namespace os {

struct DateComponents {
  std::optional<int> era;
  std::optional<int> year;
  std::optional<int> month;  // 1-12
  std::optional<int> day;    // 1-31
  std::optional<int> hour;
  std::optional<int> minute;
  std::optional<int> second;
  std::optional<int> nanosecond;
  std::optional<int> weekday;  // 1 = Sunday ... 7 = Saturday
  std::optional<int> weekOfYear;
  std::optional<int> yearForWeekOfYear;
};

class Calendar {
 public:
  // The Gregorian calendar in the device's time zone (looked up at each use
  // until a zone is set), weeks starting on Sunday, one day minimum in the
  // first week.
  Calendar() = default;
  static Calendar gregorian() { return Calendar(); }
  static Calendar currentCalendar() { return Calendar(); }

  void setTimeZone(TimeZonePtr zone) { zone_ = std::move(zone); }
  TimeZonePtr timeZone() const;
  void setFirstWeekday(int weekday) { firstWeekday_ = weekday; }  // 1 = Sunday
  int firstWeekday() const { return firstWeekday_; }
  void setMinimumDaysInFirstWeek(int days) { minimumDaysInFirstWeek_ = days; }
  int minimumDaysInFirstWeek() const { return minimumDaysInFirstWeek_; }

  // Every component of the date in this calendar's zone.
  DateComponents components(Date date) const;
  // The date of the given components (missing ones take their smallest value:
  // year 1, January, day 1, midnight); nullopt when a component is out of range.
  std::optional<Date> dateFromComponents(const DateComponents& c) const;
  // Adds years, months, days, hours, minutes, seconds and nanoseconds in one
  // call, the largest unit first. A day of the month that does not exist in the
  // target month is clamped to its last day: January 31 plus one month is
  // February 28 (29 in leap years), and February 29 plus one year is February 28.
  Date dateByAddingComponents(const DateComponents& c, Date date) const;
  // Midnight at the start of the date's day.
  Date startOfDayForDate(Date date) const;
  bool isDate(Date a, Date inSameDayAs) const;

 private:
  TimeZonePtr zone_;
  int firstWeekday_ = 1;
  int minimumDaysInFirstWeek_ = 1;
};

}  // namespace os
