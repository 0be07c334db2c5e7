/*
 * Checks conversions between the 1970 and 2001 epochs and the replaceable source of the current
 * time.
 */
#include "os/base/Date.h"

#include <gtest/gtest.h>

#include <chrono>

namespace os {
namespace {

double fixedNow() { return 1700000000.5; }

TEST(DateTest, ReferenceDates) {
  Date d = Date::fromReferenceDate(0);
  EXPECT_EQ(d.timeIntervalSince1970, 978307200.0);
  EXPECT_EQ(d.timeIntervalSinceReferenceDate(), 0.0);
  EXPECT_EQ(d.addingTimeInterval(60).timeIntervalSince(d), 60.0);
  EXPECT_TRUE(d < d.addingTimeInterval(1));
}

TEST(DateTest, NowComesFromTheInstalledProvider) {
  // The real clock moves between readings, so it is compared within 60 seconds, while the fixed
  // provider's value must match exactly.
  double real =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_NEAR(now(), real, 60.0);
  setNowProvider(&fixedNow);
  EXPECT_EQ(now(), 1700000000.5);
  EXPECT_EQ(Date::now(), Date{1700000000.5});
  // The provider is global, so it is removed again before other tests read the time.
  setNowProvider(nullptr);
  EXPECT_NEAR(Date::now().timeIntervalSince1970, real, 60.0);
}

}  // namespace
}  // namespace os
