/*
 * Keeps two unit counts, the cancelled and paused flags, and the callbacks that report changes to
 * them, all guarded by one mutex. Each change is made under the lock, while the callbacks are
 * copied out and run after it is released. The mutex is not recursive, so code holding it must not
 * call the locking getters.
 */
#include "os/foundation/Progress.h"

#include <cstdint>
#include <vector>

#include "os/base/Describe.h"

namespace os::foundation {

ProgressPtr Progress::progressWithTotalUnitCount(std::int64_t totalUnitCount) {
  return std::make_shared<Progress>(totalUnitCount);
}

std::int64_t Progress::totalUnitCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return total_;
}

std::int64_t Progress::completedUnitCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return completed_;
}

double Progress::fractionCompleted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (total_ <= 0) return 0;
  return static_cast<double>(completed_) / static_cast<double>(total_);
}

bool Progress::isIndeterminate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // A total of 0 with 3 completed is not indeterminate: it counts as finished, though its fraction
  // is 0.
  return total_ < 0 || completed_ < 0 || (total_ == 0 && completed_ == 0);
}

bool Progress::isFinished() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return total_ >= 0 && completed_ >= total_ && !(total_ == 0 && completed_ == 0);
}

void Progress::setTotalUnitCount(std::int64_t count) {
  // Read before the lock is taken, since fractionCompleted() locks the same mutex.
  double before = fractionCompleted();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    total_ = count;
  }
  notifyIfFractionChanged(before);
}

void Progress::setCompletedUnitCount(std::int64_t count) {
  double before = fractionCompleted();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    completed_ = count;
  }
  notifyIfFractionChanged(before);
}

void Progress::notifyIfFractionChanged(double before) {
  // With an unknown total the fraction stays 0 whatever is completed, so observers hear nothing.
  if (fractionCompleted() == before) return;
  // Calling from a copy lets an observer add or remove observers without disturbing this loop. One
  // removed during the round is still called in it.
  std::vector<FractionObserver> observers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [key, observer] : observers_) observers.push_back(observer);
  }
  for (const auto& observer : observers) observer(*this);
}

bool Progress::isCancellable() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cancellable_;
}
void Progress::setCancellable(bool cancellable) {
  std::lock_guard<std::mutex> lock(mutex_);
  cancellable_ = cancellable;
}
bool Progress::isPausable() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pausable_;
}
void Progress::setPausable(bool pausable) {
  std::lock_guard<std::mutex> lock(mutex_);
  pausable_ = pausable;
}
bool Progress::isCancelled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cancelled_;
}
bool Progress::isPaused() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return paused_;
}

void Progress::setCancellationHandler(std::function<void()> handler) {
  bool runNow = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Copied rather than moved, because the handler may still be called below.
    cancellationHandler_ = handler;
    runNow = cancelled_;
  }
  if (runNow && handler) handler();
}

void Progress::setPausingHandler(std::function<void()> handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  pausingHandler_ = std::move(handler);
}

void Progress::setResumingHandler(std::function<void()> handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  resumingHandler_ = std::move(handler);
}

void Progress::cancel() {
  std::function<void()> handler;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Test and set happen under one lock, so of several threads cancelling at once only one runs
    // the handler.
    if (cancelled_ || !cancellable_) return;
    cancelled_ = true;
    handler = cancellationHandler_;
  }
  if (handler) handler();
}

void Progress::pause() {
  std::function<void()> handler;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (paused_ || !pausable_) return;
    paused_ = true;
    handler = pausingHandler_;
  }
  if (handler) handler();
}

void Progress::resume() {
  std::function<void()> handler;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Does not ask pausable_: work already paused can be resumed after pausing has been
    // disallowed.
    if (!paused_) return;
    paused_ = false;
    handler = resumingHandler_;
  }
  if (handler) handler();
}

int Progress::addFractionObserver(FractionObserver observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Keys start at 1 and are not reused after removal, so an old key cannot remove a newer
  // observer. The map's key order also makes observers run in the order they were added.
  int key = ++nextKey_;
  observers_[key] = std::move(observer);
  return key;
}

void Progress::removeFractionObserver(int key) {
  std::lock_guard<std::mutex> lock(mutex_);
  observers_.erase(key);
}

std::string Progress::description() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Worked out here because fractionCompleted() would lock the mutex already held.
  double fraction = total_ > 0 ? static_cast<double>(completed_) / static_cast<double>(total_) : 0;
  return os::format("<NSProgress: %p> : Fraction completed: %.4f / Completed: %lld of %lld",
                    static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(this)), fraction,
                    static_cast<long long>(completed_), static_cast<long long>(total_));
}

}  // namespace os::foundation
