/*
 * Builds a condition on the dispatch core's wait: a signal raises a generation, and waiters return
 * once it differs from the one they saw. One signal therefore ends the wait of all current
 * waiters.
 */
#include "os/dispatch/Locks.h"

#include "os/dispatch/Core.h"

namespace os::dispatch {

using namespace detail;

namespace {

bool waitForSignal(std::mutex& mutex, const unsigned long& generation, double deadline) {
  bool signalled;
  {
    // Taken before the caller's mutex is released, so a signal in between can't be missed.
    CoreLock lk(core().m);
    unsigned long seen = generation;
    mutex.unlock();
    signalled = blockUntil(
        lk, [&] { return generation != seen; }, deadline);
  }
  // Relocked only after the core lock is gone: a signaller may hold this mutex while it waits for
  // the core lock, and the two would deadlock.
  mutex.lock();
  return signalled;
}

}  // namespace

void Condition::wait() { waitForSignal(mutex_, generation_, kForever); }

bool Condition::waitUntilDate(Date limit) {
  // Turns the wall-clock date into a media-time deadline by adding the time left until it.
  return waitForSignal(mutex_, generation_, mediaNow() + (limit.timeIntervalSince1970 - now()));
}

void Condition::signal() {
  CoreLock lk(core().m);
  ++generation_;
  signalLocked();
}

void Condition::broadcast() { signal(); }

}  // namespace os::dispatch
