#include "channel/ZELTCountdown.h"

#include <cmath>
#include <limits>

#include "os/base/Describe.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/TimerSource.h"

// One running countdown. Everything but the source's firing lives on the main
// queue: each firing hands one step to the main queue, where the remaining
// time is tested and lowered.
struct ZELTCountdown::Countdown {
  os::dispatch::TimerSourcePtr source;
  double remaining = 0;
  bool ended = false;
  TickBlock tick;
  FinishBlock finish;

  // Main queue.
  void step() {
    if (ended) return;
    if (remaining > 0) {
      const double value = remaining;
      remaining -= 1;
      if (tick) tick(value);
      return;
    }
    FinishBlock done = std::move(finish);
    end();
    if (done) done();
  }

  // Stops the source and lets go of the blocks and what they hold.
  void end() {
    ended = true;
    tick = nullptr;
    finish = nullptr;
    if (source) {
      source->cancel();
      source.reset();
    }
  }
};

ZELTCountdown& ZELTCountdown::shareInstance() {
  static os::NoDestructor<ZELTCountdown> instance;
  return *instance;
}

void ZELTCountdown::countdown(double seconds, TickBlock tick, FinishBlock finish,
                              const std::string& timeKey) {
  auto countdown = std::make_shared<Countdown>();
  countdown->remaining = seconds;
  countdown->tick = std::move(tick);
  countdown->finish = std::move(finish);
  auto source = os::dispatch::TimerSource::make(os::dispatch::globalQueue());
  countdown->source = source;

  std::shared_ptr<Countdown> replaced;
  if (!timeKey.empty()) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& entry = timerDictionary_[timeKey];
    replaced = std::move(entry);
    entry = countdown;
  }
  // The countdown recorded before under this key stops here.
  if (replaced) stop(replaced);

  // The source (held by the countdown until it ends) holds the countdown
  // through its handler; ending breaks the cycle.
  source->setEventHandler(
      [countdown] { os::dispatch::mainQueue()->async([countdown] { countdown->step(); }); });
  source->setTimer(0, 1, 0);
  source->resume();
}

void ZELTCountdown::countdown(double seconds, TickBlock tick, FinishBlock finish) {
  countdown(seconds, std::move(tick), std::move(finish), std::string());
}

void ZELTCountdown::time(double seconds, TickBlock timeDown, FinishBlock finish,
                         const std::string& timeKey) {
  countdown(seconds, std::move(timeDown), std::move(finish), timeKey);
}

void ZELTCountdown::time(double seconds, TickBlock timeDown, FinishBlock finish) {
  countdown(seconds, std::move(timeDown), std::move(finish), std::string());
}

bool ZELTCountdown::isHasRunTimer(const std::optional<std::string>& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string& name = key ? *key : defaultTimeKey_;
  return !timerDictionary_.empty() && timerDictionary_.count(name) > 0;
}

void ZELTCountdown::cancelTimer(const std::string& key) {
  if (key.empty()) return;
  std::shared_ptr<Countdown> countdown;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = timerDictionary_.find(key);
    if (it == timerDictionary_.end()) return;
    countdown = it->second;
    timerDictionary_.erase(it);
  }
  stop(countdown);
}

void ZELTCountdown::stop(const std::shared_ptr<Countdown>& countdown) {
  // Steps already handed to the main queue find it ended and do nothing.
  auto end = [countdown] { countdown->end(); };
  if (os::dispatch::isMainThread()) {
    end();
  } else {
    os::dispatch::mainQueue()->sync(end);
  }
}

std::string ZELTCountdown::defaultTimeKey() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return defaultTimeKey_;
}

void ZELTCountdown::setDefaultTimeKey(std::string key) {
  std::lock_guard<std::mutex> lock(mutex_);
  defaultTimeKey_ = std::move(key);
}

namespace {

// Whole seconds, truncated toward zero; a negative time (or NaN) counts as
// nothing left, a huge one is capped rather than overflowing.
long long wholeSeconds(double seconds) {
  if (!(seconds > 0)) return 0;
  const double cap = static_cast<double>(std::numeric_limits<long long>::max() / 2);
  return static_cast<long long>(std::trunc(std::min(seconds, cap)));
}

std::string twoDigits(long long part) {
  return os::format(part < 10 ? "0%lld" : "%lld", static_cast<std::int64_t>(part));
}

}  // namespace

std::string ZELTCountdown::createTimeStingWithTime(double seconds) {
  const long long t = wholeSeconds(seconds);
  return twoDigits(t / 3600) + ":" + twoDigits((t % 3600) / 60) + ":" + twoDigits(t % 60);
}

std::string ZELTCountdown::createMMSS(double seconds) {
  const long long t = wholeSeconds(seconds);
  return twoDigits(t / 60) + ":" + twoDigits(t % 60);
}
