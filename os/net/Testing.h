// Test control of the process's URL loads: a wait until every reply has been
// taken, for tests whose next look (or next move of the manual clock) needs
// what the replies brought, not only that the requests were sent.
#pragma once

#include <chrono>

#include "os/dispatch/Testing.h"

namespace os::net {

// Loads of the process that have started and whose client has not yet heard
// their end (session tasks and run-loop connections alike; the web engine
// loads on its own stack and is not counted). Any thread.
int loadsInFlight();

}  // namespace os::net

namespace os::testing {

// Pumps the main queue until no URL load is in flight, then runs what the
// replies made ready (runUntilIdle: their deliveries on the delegate queues
// and thread run loops, and the main-queue work those post); loads that work
// starts are waited for in turn. True once every reply has been taken; false
// when loads are still in flight after `timeoutSeconds` of real time (a load
// held by the server, a body without end). Main thread; the clock doesn't
// move, so what the replies schedule for later (a retry after a delay) waits
// until the test advances it.
inline bool runMainUntilLoadsEnd(double timeoutSeconds = kConditionBoundSeconds) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::duration<double>(timeoutSeconds);
  for (;;) {
    const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
    if (!runMainUntil([] { return os::net::loadsInFlight() == 0; }, left > 0 ? left : 0)) {
      return false;
    }
    runUntilIdle();
    if (os::net::loadsInFlight() == 0) return true;
  }
}

}  // namespace os::testing
