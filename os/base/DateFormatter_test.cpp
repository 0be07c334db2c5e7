/*
 * Checks DateFormatter on formatting, parsing and changed settings. The fixture sets the device
 * zone to Asia/Shanghai, eight hours ahead of UTC, so a formatter without its own zone gives a
 * known result that differs from UTC. Input times are built in UTC with Calendar, which keeps them
 * independent of the formatter being tested.
 */
#include "os/base/DateFormatter.h"

#include <gtest/gtest.h>

#include "os/base/Calendar.h"

namespace os {
namespace {

// Seconds since 1970 of a UTC wall-clock time.
double utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  Calendar cal;
  cal.setTimeZone(TimeZone::UTC());
  DateComponents c;
  c.year = y, c.month = mo, c.day = d, c.hour = h, c.minute = mi, c.second = s;
  return cal.dateFromComponents(c)->timeIntervalSince1970;
}

// The device zone is shared by the whole process, so TearDown clears it again to keep the setting
// from leaking into later tests.
class DateFormatterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TimeZone::setSystemTimeZone(TimeZone::timeZoneWithName("Asia/Shanghai"));
  }
  void TearDown() override { TimeZone::setSystemTimeZone(nullptr); }
};

TEST_F(DateFormatterTest, PatternsFormatInTheirZone) {
  struct Case {
    const char* pattern;
    double time;
    const char* zone;  // nullptr: the device zone (Asia/Shanghai here)
    const char* text;
  };
  // 15:30 UTC is 23:30 in Shanghai and 16:30 UTC is 00:30 the next day, so the first two rows lie
  // on either side of local midnight. In the row with a single "d" the day is not padded, which
  // gives 2024051090203, one digit shorter than the row above it.
  const Case cases[] = {
      {"yyyy-MM-dd", utc(2024, 5, 1, 15, 30), nullptr, "2024-05-01"},
      {"yyyy-MM-dd", utc(2024, 5, 1, 16, 30), nullptr, "2024-05-02"},  // +8 hours
      {"yyyy-MM-dd", utc(2024, 5, 1, 16, 30), "UTC", "2024-05-01"},
      {"YYYY-MM-dd HH", utc(2024, 5, 1, 1, 59), nullptr, "2024-05-01 09"},
      {"YYYY-MM-dd HH:mm:ss", utc(2024, 5, 1, 1, 2, 3), nullptr, "2024-05-01 09:02:03"},
      {"yyyyMMddHHmmss", utc(2024, 5, 1, 1, 2, 3), nullptr, "20240501090203"},
      {"yyyyMMdHHmmss", utc(2024, 5, 1, 1, 2, 3), nullptr, "2024051090203"},
      {"yyyy-MM-dd HH:mm:ss:SSS", utc(2024, 5, 1, 1, 2, 3) + 0.045, nullptr,
       "2024-05-01 09:02:03:045"},
      {"MM-dd HH:mm", utc(2024, 11, 11, 4), nullptr, "11-11 12:00"},
      {"yyyy年MM月dd日", utc(2024, 5, 1, 4), nullptr, "2024年05月01日"},
      {" HH:mm", utc(2024, 11, 11, 4, 5), nullptr, " 12:05"},
      {"hh:mm a", utc(2024, 11, 11, 13, 5), "UTC", "01:05 PM"},
      {"yyyy-MM-dd'T'HH:mm:ssZZZZZ", utc(2024, 1, 2, 3, 4, 5), nullptr,
       "2024-01-02T11:04:05+08:00"},
      {"yyyy-MM-dd", utc(2024, 3, 10, 12), "America/New_York", "2024-03-10"},
      {"HH:mm", utc(2024, 7, 1, 12), "America/New_York", "08:00"},  // daylight saving
      {"HH:mm", utc(2024, 1, 1, 12), "America/New_York", "07:00"},
      {"HH:mm", utc(2024, 1, 1, 12), "GMT+0530", "17:30"},
  };
  for (const auto& c : cases) {
    DateFormatter f(c.pattern);
    if (c.zone) {
      auto zone = TimeZone::timeZoneWithName(c.zone);
      // An unknown zone name stops the test here; passing nullptr on would select the device zone
      // and hide the mistake.
      ASSERT_NE(zone, nullptr) << c.zone;
      f.setTimeZone(zone);
    }
    EXPECT_EQ(f.stringFromDate(Date{c.time}), c.text) << c.pattern;
  }
}

TEST_F(DateFormatterTest, WeekYearAroundNewYear) {
  // "YYYY" is the year of the week (weeks start on Sunday; the week holding
  // January 1 is week 1), "yyyy" the calendar year.
  DateFormatter week("YYYY-MM-dd");
  DateFormatter year("yyyy-MM-dd");
  week.setTimeZone(TimeZone::UTC());
  year.setTimeZone(TimeZone::UTC());
  struct Case {
    double time;
    const char* weekText;
    const char* yearText;
  };
  // January 1, 2025 is a Wednesday, so its week starts on Sunday, December 29, and the week year
  // changes three days before the calendar year. December 31, 2022 is a Saturday and ends its
  // week, so both years agree there.
  const Case cases[] = {
      {utc(2024, 12, 28, 12), "2024-12-28", "2024-12-28"},  // Saturday
      {utc(2024, 12, 29, 12), "2025-12-29", "2024-12-29"},  // Sunday: week of Jan 1
      {utc(2024, 12, 30, 12), "2025-12-30", "2024-12-30"},
      {utc(2024, 12, 31, 23), "2025-12-31", "2024-12-31"},
      {utc(2025, 1, 1, 0), "2025-01-01", "2025-01-01"},
      {utc(2021, 1, 1, 12), "2021-01-01", "2021-01-01"},
      {utc(2022, 1, 1, 12), "2022-01-01", "2022-01-01"},  // Saturday in week 1
      {utc(2022, 12, 31, 12), "2022-12-31", "2022-12-31"},
      {utc(2023, 12, 31, 12), "2024-12-31", "2023-12-31"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(week.stringFromDate(Date{c.time}), c.weekText) << c.yearText;
    EXPECT_EQ(year.stringFromDate(Date{c.time}), c.yearText);
  }
}

TEST_F(DateFormatterTest, Parsing) {
  DateFormatter f("yyyy-MM-dd HH:mm:ss");
  // 09:02:03 is read in the device zone and is 01:02:03 UTC; once the formatter's zone is UTC, the
  // same text gives a time eight hours later.
  EXPECT_EQ(f.dateFromString("2024-05-01 09:02:03"), Date{utc(2024, 5, 1, 1, 2, 3)});
  f.setTimeZone(TimeZone::UTC());
  EXPECT_EQ(f.dateFromString("2024-05-01 09:02:03"), Date{utc(2024, 5, 1, 9, 2, 3)});
  // Text that ends before the pattern does is refused, as is text that goes on after it.
  EXPECT_FALSE(f.dateFromString("2024-05-01"));
  EXPECT_FALSE(f.dateFromString("2024-05-01 09:02:03 trailing"));
  // Month 13 and February 30 match the pattern's shape but name no date, so they check strict
  // parsing.
  EXPECT_FALSE(f.dateFromString("2024-13-01 09:02:03"));
  EXPECT_FALSE(f.dateFromString("2024-02-30 09:02:03"));
  EXPECT_FALSE(f.dateFromString("garbage"));
  EXPECT_FALSE(f.dateFromString(""));

  DateFormatter compact("yyyyMMddHHmmss");
  compact.setTimeZone(TimeZone::UTC());
  EXPECT_EQ(compact.dateFromString("20240501090203"), Date{utc(2024, 5, 1, 9, 2, 3)});

  // Formatting with "YYYY-MM-dd HH" and reading back truncates to the hour.
  DateFormatter hour("YYYY-MM-dd HH");
  // 07:41:12.5 UTC is 15:41 in Shanghai. The text keeps only "2024-06-15 15", which reads back as
  // 15:00 there, or 07:00 UTC.
  Date now{utc(2024, 6, 15, 7, 41, 12) + 0.5};
  auto truncated = hour.dateFromString(hour.stringFromDate(now));
  ASSERT_TRUE(truncated);
  EXPECT_EQ(*truncated, Date{utc(2024, 6, 15, 7)});
}

TEST_F(DateFormatterTest, SettingsCanChange) {
  DateFormatter f;
  EXPECT_EQ(f.dateFormat(), "");
  f.setDateFormat("yyyy");
  f.setTimeZone(TimeZone::UTC());
  EXPECT_EQ(f.stringFromDate(Date{0}), "1970");
  // The formatter has already been used with "yyyy", so this checks that a new pattern replaces
  // the cached one; the locale change below checks the same for month names.
  f.setDateFormat("MMMM");
  EXPECT_EQ(f.stringFromDate(Date{0}), "January");
  f.setLocaleIdentifier("zh_CN");
  EXPECT_EQ(f.localeIdentifier(), "zh_CN");
  EXPECT_EQ(f.stringFromDate(Date{0}), "一月");
  // The device zone is read at each use when no zone is set.
  DateFormatter device("HH");
  EXPECT_EQ(device.stringFromDate(Date{0}), "08");
  // The device formatter is already built and in use, so it must notice the new zone without any
  // call to its own setters.
  TimeZone::setSystemTimeZone(TimeZone::UTC());
  EXPECT_EQ(device.stringFromDate(Date{0}), "00");
}

}  // namespace
}  // namespace os
