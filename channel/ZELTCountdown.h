// ZELTCountdown: the one-second countdowns of the channel layer (time-store
// reminder and refresh, lucky-player gift timers, banner and store counts).
//
// A countdown of t seconds calls its tick block with the remaining time at
// once and then once a second (t, t-1, ... while the remaining time is above
// 0), then its finish block one second after the last tick; both blocks run
// on the main queue. With 0, a negative time or NaN the finish comes at once
// and no tick. A fractional start shows its fractions (2.5, 1.5, 0.5, finish
// at 3 s). The remaining time is tested and lowered in one place on the main
// queue, so a countdown never ticks after its finish, however late the main
// queue runs. An empty block is not called.
//
// A countdown started under a non-empty key is recorded in the shared
// service's table and replaces the countdown running under that key: the
// earlier one is cancelled (no further tick, no finish), so one key never
// runs two countdowns. An entry stays after its countdown finished, until the
// key is used again or cancelled.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "os/base/NoDestructor.h"

class ZELTCountdown {
 public:
  using TickBlock = std::function<void(double remaining)>;
  using FinishBlock = std::function<void()>;

  // The shared service (spelled so).
  static ZELTCountdown& shareInstance();

  // Starts a countdown; a non-empty key records it in the table and cancels
  // the countdown recorded under it before.
  void countdown(double seconds, TickBlock tick, FinishBlock finish, const std::string& timeKey);
  // An unkeyed countdown.
  void countdown(double seconds, TickBlock tick, FinishBlock finish);
  // The same operations under their other names.
  void time(double seconds, TickBlock timeDown, FinishBlock finish, const std::string& timeKey);
  void time(double seconds, TickBlock timeDown, FinishBlock finish);

  // YES when the table holds an entry under the key (under defaultTimeKey
  // for nullopt), finished or not.
  bool isHasRunTimer(const std::optional<std::string>& key) const;
  // Stops the key's countdown (no further tick, no finish) and forgets it;
  // nothing for an empty or unknown key.
  void cancelTimer(const std::string& key);

  // "defaultTimeKey" unless set; consulted only by isHasRunTimer(nullopt).
  std::string defaultTimeKey() const;
  void setDefaultTimeKey(std::string key);

  // Whole seconds as "HH:MM:SS" (hours not capped) and "MM:SS" (minutes not
  // capped); each part at least two digits, "00" for a negative time.
  static std::string createTimeStingWithTime(double seconds);
  static std::string createMMSS(double seconds);

  struct Countdown;

 private:
  friend class os::NoDestructor<ZELTCountdown>;
  ZELTCountdown() = default;
  // Ends a countdown on the main queue (waiting there when called elsewhere).
  static void stop(const std::shared_ptr<Countdown>& countdown);
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Countdown>> timerDictionary_;
  std::string defaultTimeKey_ = "defaultTimeKey";
};
