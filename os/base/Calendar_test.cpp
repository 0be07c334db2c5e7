/*
 * Checks Calendar by converting between components and absolute times and by adding components to
 * dates. Small helpers build the inputs, and the expected dates mostly come from
 * dateFromComponents itself, which the first test ties to a literal timestamp. Zones are set
 * explicitly, so the results do not depend on the device's zone.
 */
#include "os/base/Calendar.h"

#include <gtest/gtest.h>

namespace os {
namespace {

// The optional is dereferenced without a check, so the numbers passed must name a date that
// exists.
Date at(const Calendar& cal, int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  DateComponents c;
  c.year = y, c.month = mo, c.day = d, c.hour = h, c.minute = mi, c.second = s;
  return *cal.dateFromComponents(c);
}

Calendar utcCalendar() {
  Calendar cal = Calendar::gregorian();
  cal.setTimeZone(TimeZone::UTC());
  return cal;
}

TEST(CalendarTest, ComponentsInZone) {
  Calendar cal = utcCalendar();
  Date d = at(cal, 2024, 2, 29, 23, 30, 15);
  EXPECT_EQ(d.timeIntervalSince1970, 1709249415.0);
  DateComponents c = cal.components(d);
  EXPECT_EQ(c.year, 2024);
  EXPECT_EQ(c.month, 2);
  EXPECT_EQ(c.day, 29);
  EXPECT_EQ(c.hour, 23);
  EXPECT_EQ(c.weekday, 5);  // Thursday

  // The same instant is 07:30:15 on March 1 at UTC+8, so the month, the day and the start of the
  // day all differ from the UTC calendar.
  Calendar shanghai;
  shanghai.setTimeZone(TimeZone::timeZoneWithName("Asia/Shanghai"));
  DateComponents s = shanghai.components(d);
  EXPECT_EQ(s.month, 3);
  EXPECT_EQ(s.day, 1);
  EXPECT_EQ(s.hour, 7);
  EXPECT_EQ(shanghai.startOfDayForDate(d).timeIntervalSince1970, 1709222400.0);  // 03-01 00:00 +8
  EXPECT_TRUE(shanghai.isDate(d, Date{1709222400.0}));
  // This is 16:00 UTC on March 1, one calendar day after d's February 29.
  EXPECT_FALSE(cal.isDate(d, Date{1709222400.0 + 86400}));

  DateComponents bad;
  bad.year = 2024, bad.month = 13;
  EXPECT_FALSE(cal.dateFromComponents(bad));
  // A quarter of a second is exact in binary, so the nanoseconds can be compared for equality.
  EXPECT_EQ(cal.components(Date{0.25}).nanosecond, 250000000);
}

TEST(CalendarTest, AddingComponentsClampsMonthEnds) {
  Calendar cal = utcCalendar();
  struct Case {
    Date from;
    int years, months, days;
    Date to;
  };
  const Case cases[] = {
      {at(cal, 2024, 1, 31), 0, 1, 0, at(cal, 2024, 2, 29)},
      {at(cal, 2023, 1, 31), 0, 1, 0, at(cal, 2023, 2, 28)},
      {at(cal, 2024, 2, 29), 1, 0, 0, at(cal, 2025, 2, 28)},
      {at(cal, 2024, 3, 31), 0, -1, 0, at(cal, 2024, 2, 29)},
      {at(cal, 2024, 1, 31), 0, 1, 1, at(cal, 2024, 3, 1)},  // months first, then days
      {at(cal, 2024, 12, 31, 10), 0, 0, 1, at(cal, 2025, 1, 1, 10)},
      {at(cal, 2000, 6, 15), -18, 0, 0, at(cal, 1982, 6, 15)},
      {at(cal, 2024, 5, 10), 1, 2, 3, at(cal, 2025, 7, 13)},
      {at(cal, 2024, 5, 10), 0, 0, -40, at(cal, 2024, 3, 31)},
      {at(cal, 2024, 5, 10), 0, 14, 0, at(cal, 2025, 7, 10)},
  };
  for (const auto& c : cases) {
    DateComponents add;
    add.year = c.years, add.month = c.months, add.day = c.days;
    EXPECT_EQ(cal.dateByAddingComponents(add, c.from), c.to)
        << c.from.timeIntervalSince1970 << " + " << c.years << "y " << c.months << "m " << c.days
        << "d";
  }
  // 25 hours are 90000 seconds, and half a second on top of the starting 0.25 gives 90000.75.
  DateComponents hours;
  hours.hour = 25;
  hours.nanosecond = 500000000;
  EXPECT_EQ(cal.dateByAddingComponents(hours, Date{0.25}), Date{25 * 3600 + 0.75});
}

TEST(CalendarTest, DaysFollowWallClockAcrossDaylightSaving) {
  Calendar ny;
  ny.setTimeZone(TimeZone::timeZoneWithName("America/New_York"));
  Date before = at(ny, 2024, 3, 9, 12);
  DateComponents oneDay;
  oneDay.day = 1;
  Date after = ny.dateByAddingComponents(oneDay, before);
  // New York skips an hour on March 10, 2024, so noon to noon is 23 hours; adding 86400 seconds
  // would land on 13:00.
  EXPECT_EQ(after.timeIntervalSince(before), 23 * 3600);
  EXPECT_EQ(ny.components(after).hour, 12);
}

}  // namespace
}  // namespace os
