// Counting semaphores. A Semaphore is a handle: copies share the same count.
#pragma once

#include <memory>

#include "os/dispatch/Clock.h"

namespace os::dispatch {

class Semaphore {
 public:
  explicit Semaphore(long value = 0);

  // Takes one unit, waiting up to the time-out: true, or false when it ran
  // out. A wait on the main thread keeps running main-queue work.
  bool wait(double timeoutSeconds = kForever) const;
  // The same, waiting until mediaTime() reaches the deadline: a bound taken
  // before the work it waits for was handed on (a wait that starts late,
  // the waiting thread held up in between, does not end late).
  bool waitUntil(double mediaDeadline) const;
  // Gives one unit back; true when a waiter was woken.
  bool signal() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace os::dispatch
