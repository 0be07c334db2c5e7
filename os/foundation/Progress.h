// os::foundation::Progress: the progress of a piece of work in units
// (NSProgress): a total and a completed unit count, the fraction they make,
// and whether the work can be cancelled or paused, with the handlers that do
// it.
//
// Threads: every operation may be called from any thread. Handlers and
// observers run on the thread that caused the call (the one that set the
// count, cancelled, paused or resumed), never under the progress's lock, so
// they may read and change the progress themselves.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "os/base/Value.h"

namespace os::foundation {

class Progress;
using ProgressPtr = std::shared_ptr<Progress>;

class Progress : public os::Object {
 public:
  // A progress with the total (−1: unknown) and nothing completed.
  static ProgressPtr progressWithTotalUnitCount(std::int64_t totalUnitCount);

  std::int64_t totalUnitCount() const;
  void setTotalUnitCount(std::int64_t count);
  std::int64_t completedUnitCount() const;
  void setCompletedUnitCount(std::int64_t count);
  // completed / total; 0 while the total is unknown or 0 or less.
  double fractionCompleted() const;
  // The total is unknown (below 0) or nothing is known yet (both 0).
  bool isIndeterminate() const;
  // Completed reached a known total.
  bool isFinished() const;

  bool isCancellable() const;
  void setCancellable(bool cancellable);
  bool isPausable() const;
  void setPausable(bool pausable);
  bool isCancelled() const;
  bool isPaused() const;

  // Handlers: cancel() runs the cancellation handler once (only the first
  // cancel counts, and only while cancellable); pause() and resume() run
  // theirs when the paused state changes (pause only while pausable). A
  // handler set after cancellation runs at once.
  void setCancellationHandler(std::function<void()> handler);
  void setPausingHandler(std::function<void()> handler);
  void setResumingHandler(std::function<void()> handler);
  void cancel();
  void pause();
  void resume();

  // Observing the fraction (key-value observing of fractionCompleted): the
  // observer is called with the progress after every change of either count
  // that changes the fraction. Answers a key for removeFractionObserver.
  using FractionObserver = std::function<void(const Progress& progress)>;
  int addFractionObserver(FractionObserver observer);
  void removeFractionObserver(int key);

  std::string className() const override { return "NSProgress"; }
  std::string description() const override;

  explicit Progress(std::int64_t totalUnitCount = -1) : total_(totalUnitCount) {}

 private:
  void notifyIfFractionChanged(double before);

  mutable std::mutex mutex_;
  std::int64_t total_;
  std::int64_t completed_ = 0;
  bool cancellable_ = true;
  bool pausable_ = false;
  bool cancelled_ = false;
  bool paused_ = false;
  std::function<void()> cancellationHandler_, pausingHandler_, resumingHandler_;
  std::map<int, FractionObserver> observers_;
  int nextKey_ = 0;
};

}  // namespace os::foundation
