// ZELTStoreTexts: the texts the store screens compute from server values:
// the level store's countdown, the time store's refresh countdown, the
// padding of a gift pack's purchase remark, a prize's "name*amount" and a
// turntable's rule. Server values are read as ZELTDataFormat::displayText
// reads them, so a missing one is left out, never shown as "(null)". Pure
// functions, any thread.
#pragma once

#include <cstdint>
#include <string>

#include "os/base/Value.h"

class ZELTStoreTexts {
 public:
  // The whole seconds of a count of seconds from a server, kept where
  // integer arithmetic is defined: the fraction cut off, 0 for a negative
  // count or one that is no number, at most 1e16 (some 3e8 years).
  static std::int64_t wholeSeconds(double seconds);
  // HH:MM:SS of the whole seconds of a text holding a number (the fraction
  // cut off, hours not wrapped; a text without a number reads 0).
  static std::string hoursMinutesSeconds(const std::string& totalTime);
  // "倒计时M分钟S秒" of the whole seconds: minutes wrap at the hour.
  static std::string refreshCountdown(double remaining);
  // The remark with "|0" fields appended up to five fields; five or more
  // fields stay as they are.
  static std::string paddedRemark(std::string remark);
  // "name*amount"; the name alone without an amount, "" without a name.
  static std::string prizeText(const os::Value& name, const os::Value& amount);
  // "title\nrule"; either alone when the other is missing.
  static std::string ruleText(const os::Value& title, const os::Value& rule);
};
