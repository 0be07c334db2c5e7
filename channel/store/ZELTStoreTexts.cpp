/*
 * Turns server values into the short texts of the store screens. The countdowns reduce a count to
 * whole seconds that are never negative before splitting it, and the two joining functions drop
 * the separator when one side is empty.
 */
#include "channel/store/ZELTStoreTexts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "channel/ZELTDataFormat.h"
#include "os/base/Describe.h"
#include "os/base/DisplayText.h"
#include "os/base/Value.h"

std::int64_t ZELTStoreTexts::wholeSeconds(double seconds) {
  // A year of seconds is 3.2e7.
  constexpr double kLimit = 1e16;
  // Written as a negation so that NaN, which fails every comparison, also gives 0.
  if (!(seconds > 0)) return 0;
  // The limit comes before the cast, since casting a double beyond the int64 range is undefined.
  return static_cast<std::int64_t>(std::trunc(std::min(seconds, kLimit)));
}

std::string ZELTStoreTexts::hoursMinutesSeconds(const std::string& totalTime) {
  const std::int64_t seconds = std::max<std::int64_t>(os::Value(totalTime).integerValue(), 0);
  // 3725 gives 01:02:05; two digits are only a minimum, so 360000 gives 100:00:00.
  return os::format("%@:%@:%@", os::format("%02lld", static_cast<long long>(seconds / 3600)),
                    os::format("%02lld", static_cast<long long>((seconds % 3600) / 60)),
                    os::format("%02lld", static_cast<long long>(seconds % 60)));
}

std::string ZELTStoreTexts::refreshCountdown(double remaining) {
  const std::int64_t s = wholeSeconds(remaining);
  return os::format("倒计时%d分钟%d秒", static_cast<int>((s / 60) % 60), static_cast<int>(s % 60));
}

std::string ZELTStoreTexts::paddedRemark(std::string remark) {
  // Fields are bars plus one, so an empty remark counts as one field.
  std::size_t fields = 1 + static_cast<std::size_t>(std::count(remark.begin(), remark.end(), '|'));
  for (; fields < 5; ++fields) remark += "|0";
  return remark;
}

std::string ZELTStoreTexts::prizeText(const os::Value& name, const os::Value& amount) {
  const std::string shownName = ZELTDataFormat::displayText(name);
  const std::string shownAmount = ZELTDataFormat::displayText(amount);
  // An amount without a name gives "".
  if (shownName.empty() || shownAmount.empty()) return shownName;
  return os::cutForDisplay(shownName + "*" + shownAmount);
}

std::string ZELTStoreTexts::ruleText(const os::Value& title, const os::Value& rule) {
  const std::string shownTitle = ZELTDataFormat::displayText(title);
  const std::string shownRule = ZELTDataFormat::displayText(rule);
  if (shownTitle.empty()) return shownRule;
  if (shownRule.empty()) return shownTitle;
  return os::cutForDisplay(shownTitle + "\n" + shownRule);
}
