#include "os/base/TimeZone.h"

#include <gtest/gtest.h>

#include "os/base/Calendar.h"

namespace os {
namespace {

TEST(TimeZoneTest, NamesOffsetsAndDevice) {
  auto shanghai = TimeZone::timeZoneWithName("Asia/Shanghai");
  ASSERT_NE(shanghai, nullptr);
  EXPECT_EQ(shanghai->name(), "Asia/Shanghai");
  EXPECT_EQ(shanghai->secondsFromGMT(Date{0}), 8 * 3600);
  EXPECT_EQ(TimeZone::timeZoneWithName("Mars/Olympus"), nullptr);
  EXPECT_EQ(TimeZone::timeZoneWithName(""), nullptr);
  auto ny = TimeZone::timeZoneWithName("America/New_York");
  EXPECT_EQ(ny->secondsFromGMT(Date{1719835200}), -4 * 3600);
  EXPECT_TRUE(ny->isDaylightSavingTime(Date{1719835200}));
  EXPECT_EQ(ny->secondsFromGMT(Date{1704110400}), -5 * 3600);
  auto fixed = TimeZone::timeZoneForSecondsFromGMT(-(3 * 3600 + 30 * 60));
  EXPECT_EQ(fixed->name(), "GMT-0330");
  EXPECT_EQ(fixed->secondsFromGMT(Date{0}), -(3 * 3600 + 30 * 60));
  EXPECT_EQ(TimeZone::timeZoneForSecondsFromGMT(20 * 3600), nullptr);
  EXPECT_EQ(TimeZone::UTC()->secondsFromGMT(Date{0}), 0);

  auto host = TimeZone::systemTimeZone();
  ASSERT_NE(host, nullptr);
  TimeZone::setSystemTimeZone(shanghai);
  EXPECT_EQ(TimeZone::localTimeZone()->name(), "Asia/Shanghai");
  EXPECT_EQ(Calendar().timeZone()->name(), "Asia/Shanghai");
  TimeZone::setSystemTimeZone(nullptr);
  EXPECT_EQ(*TimeZone::systemTimeZone(), *host);
}

// The platform's description text: name, abbreviation, offset at the date,
// and the daylight mark only while daylight saving time is in force.
TEST(TimeZoneTest, DescriptionAndAbbreviation) {
  const Date summer{1719835200};  // 2024-07-01 12:00 UTC
  const Date winter{1704110400};  // 2024-01-01 12:00 UTC
  struct Case {
    TimeZonePtr zone;
    Date date;
    const char* abbreviation;
    const char* description;
  } cases[] = {
      {TimeZone::timeZoneWithName("Asia/Shanghai"), summer, "GMT+8",
       "Asia/Shanghai (GMT+8) offset 28800"},
      {TimeZone::timeZoneWithName("America/New_York"), summer, "EDT",
       "America/New_York (EDT) offset -14400 (Daylight)"},
      {TimeZone::timeZoneWithName("America/New_York"), winter, "EST",
       "America/New_York (EST) offset -18000"},
      {TimeZone::timeZoneWithName("America/Los_Angeles"), summer, "PDT",
       "America/Los_Angeles (PDT) offset -25200 (Daylight)"},
      {TimeZone::timeZoneWithName("Asia/Kolkata"), winter, "GMT+5:30",
       "Asia/Kolkata (GMT+5:30) offset 19800"},
      {TimeZone::timeZoneForSecondsFromGMT(8 * 3600), winter, "GMT+8",
       "GMT+0800 (GMT+8) offset 28800"},
      {TimeZone::timeZoneForSecondsFromGMT(0), summer, "GMT", "GMT (GMT) offset 0"},
      {TimeZone::UTC(), summer, "UTC", "UTC (UTC) offset 0"},
  };
  for (const auto& c : cases) {
    ASSERT_NE(c.zone, nullptr) << c.description;
    EXPECT_EQ(c.zone->abbreviation(c.date), c.abbreviation);
    EXPECT_EQ(c.zone->description(c.date), c.description);
  }
}

// Without a date the description is the one of now on the clock.
TEST(TimeZoneTest, DescriptionFollowsTheClock) {
  const Date summer{1719835200}, winter{1704110400};
  auto ny = TimeZone::timeZoneWithName("America/New_York");
  struct Clock {
    static double summer() { return 1719835200; }
    static double winter() { return 1704110400; }
  };
  setNowProvider(&Clock::summer);
  EXPECT_EQ(ny->description(), ny->description(summer));
  EXPECT_TRUE(ny->isDaylightSavingTime());
  setNowProvider(&Clock::winter);
  EXPECT_EQ(ny->description(), ny->description(winter));
  EXPECT_EQ(ny->abbreviation(), "EST");
  setNowProvider(nullptr);
}

}  // namespace
}  // namespace os
