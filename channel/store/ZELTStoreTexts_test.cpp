/*
 * Checks the refresh countdown and the remark padding with tables of input and expected text; no
 * fixture or server is needed.
 */
#include "channel/store/ZELTStoreTexts.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(ZELTStoreTextsTest, TheRefreshCountdownShowsMinutesAndSecondsOnly) {
  const std::pair<double, const char*> cases[] = {
      {125, "倒计时2分钟5秒"},
      {3725, "倒计时2分钟5秒"},  // an hour more reads the same
      {59.9, "倒计时0分钟59秒"},
      {0.5, "倒计时0分钟0秒"},
      {1e300, "倒计时46分钟40秒"},  // far beyond any refresh: held at 1e16 s
      {std::numeric_limits<double>::quiet_NaN(), "倒计时0分钟0秒"},
  };
  // For 1e300 the held 1e16 seconds are 166666666666666 minutes and 40 seconds, and those minutes
  // modulo 60 leave 46.
  for (const auto& [seconds, text] : cases) {
    EXPECT_EQ(ZELTStoreTexts::refreshCountdown(seconds), text) << seconds;
  }
}

TEST(ZELTStoreTextsTest, ARemarkIsPaddedToFiveFieldsAndALongerOneIsLeftAsItIs) {
  const std::pair<const char*, const char*> cases[] = {
      {"7", "7|0|0|0|0"},
      {"12|a|b|x", "12|a|b|x|0"},
      {"1|2|3|4|5", "1|2|3|4|5"},
      {"1|2|3|4|5|6", "1|2|3|4|5|6"},
      {"(null)|(null)", "(null)|(null)|0|0|0"},
  };
  // "(null)|(null)" counts as two fields like any other text, so three are added.
  for (const auto& [remark, padded] : cases) {
    EXPECT_EQ(ZELTStoreTexts::paddedRemark(remark), padded) << remark;
  }
}

}  // namespace
