// Dispatch timer sources: a handler run on a queue at a start time and then
// every interval. Made suspended: call resume() to start.
#pragma once

#include <functional>
#include <memory>

#include "os/dispatch/Queue.h"

namespace os::dispatch {

class TimerSource;
using TimerSourcePtr = std::shared_ptr<TimerSource>;

class TimerSource : public std::enable_shared_from_this<TimerSource> {
 public:
  static TimerSourcePtr make(QueuePtr queue);

  // First fire `startAfter` seconds from now, then every `interval` seconds
  // (an interval <= 0 or kForever fires once). The leeway is recorded.
  void setTimer(double startAfter, double interval, double leeway = 0);
  void setEventHandler(std::function<void()> handler);
  void setCancelHandler(std::function<void()> handler);
  // Suspend and resume are counted; the source starts with one suspension.
  // Fires that fall due while suspended are merged into one at resume.
  void resume();
  void suspend();
  // Stops the source for good; the cancel handler runs on the queue.
  void cancel();
  bool isCancelled() const;
  double leeway() const;

  ~TimerSource();
  TimerSource(const TimerSource&) = delete;
  TimerSource& operator=(const TimerSource&) = delete;

  struct Impl;
  explicit TimerSource(QueuePtr queue);

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace os::dispatch
