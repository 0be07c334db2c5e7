// The clock every part of the system reads time from: real (the system's
// clocks) or manual (tests move it with os::testing::advance).
#pragma once

#include <limits>

namespace os::dispatch {

// A time-out that never ends.
inline constexpr double kForever = std::numeric_limits<double>::infinity();

// Wall time: seconds since 1970 (manual mode: the date given to useManualClock
// plus the time advanced since).
double now();
// Monotonic seconds (the media time of animations and display links).
double mediaTime();
// True while the manual clock is in use.
bool isManualClock();

// Blocks the calling thread for the given seconds. On the main thread under
// the manual clock the clock moves forward by that much and no task runs
// (whatever falls due meanwhile runs at the next pump). On the main thread
// under the real clock no task runs either, and a stop of the main loop
// (stopMain, made before or during the sleep) ends it early: a program being
// stopped does not sleep on. Other threads sleep in real time in both modes.
void sleepFor(double seconds);

}  // namespace os::dispatch
