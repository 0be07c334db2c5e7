// Test control of the clock and the queues. Test binaries start on the
// manual clock (os/testing/TestMain.cpp).
#pragma once

#include <functional>

namespace os::testing {

// 2026-01-01 00:00:00 UTC, the wall time tests start at.
inline constexpr double kManualClockStart = 1767225600.0;

// Switches to the manual clock showing the given wall time (media time keeps
// running on from where it was). Nothing fires by itself any more.
void useManualClock(double wallTimeSince1970 = kManualClockStart);
// Switches back to the system clocks.
void useRealClock();

// Moves the manual clock forward step by step to each item that falls due
// within `seconds` and runs it: main-queue work, run-loop timers, delayed
// performs and display-link ticks on the calling (main) thread in their one
// first-in-first-out order; work due on worker queues and thread run loops on
// their threads, waiting for them to go idle before the next step.
void advance(double seconds);
// Runs what is ready now: drains the main queue and waits until worker
// queues and thread run loops are idle (threads in an ExternalWait excepted).
void runUntilIdle();
// The real-time bound of a wait on a condition that arrives from real
// threads: generous, since a loaded machine (a sanitizer build beside a full
// suite) can take many seconds for what takes milliseconds alone. It costs
// nothing when the condition comes early; only a fault waits it out.
inline constexpr double kConditionBoundSeconds = 60;

// Pumps the main queue until the predicate holds (true) or `timeoutSeconds`
// of real time have passed (false). For work that arrives from real threads
// (sockets) and from the web engine, whose loop it serves too while it waits
// (os/dispatch/MainLoopHook.h); the clock doesn't move. Wait on the condition
// itself: a short bound, or a pump for a fixed time before looking, fails on
// a loaded machine.
bool runMainUntil(const std::function<bool()>& predicate,
                  double timeoutSeconds = kConditionBoundSeconds);

// Drops everything queued for the main thread and every pending timer,
// delayed call and `after` item (used between tests).
void discardPendingWork();

}  // namespace os::testing
