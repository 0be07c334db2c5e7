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

}  // namespace
}  // namespace os
