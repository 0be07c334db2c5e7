/*
 * Counts units under the core lock; a wait that finds none sleeps in blockUntil() until signal()
 * adds one or the deadline passes.
 */
#include "os/dispatch/Semaphore.h"

#include "os/dispatch/Core.h"

namespace os::dispatch {

using namespace detail;

struct Semaphore::State {
  long value = 0;
  long waiters = 0;
};

Semaphore::Semaphore(long value) : state_(std::make_shared<State>()) { state_->value = value; }

bool Semaphore::wait(double timeoutSeconds) const { return waitUntil(mediaNow() + timeoutSeconds); }

bool Semaphore::waitUntil(double mediaDeadline) const {
  CoreLock lk(core().m);
  auto& state = *state_;
  if (state.value > 0) {
    --state.value;
    return true;
  }
  ++state.waiters;
  bool ok = blockUntil(
      lk, [&state] { return state.value > 0; }, mediaDeadline);
  --state.waiters;
  // Taken under the lock: a signal lifts 0 to 1 and this returns it to 0, while a time-out takes
  // nothing.
  if (ok) --state.value;
  return ok;
}

bool Semaphore::signal() const {
  CoreLock lk(core().m);
  ++state_->value;
  bool woke = state_->waiters > 0;
  signalLocked();
  return woke;
}

}  // namespace os::dispatch
