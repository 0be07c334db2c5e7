// Run loops: the main run loop (it services the main queue) and one per
// thread. A run loop runs posted blocks, timers, delayed performs and
// display-link ticks in one first-in-first-out order.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "os/base/Date.h"

namespace os::dispatch {

// Run-loop modes. The loops of this system always run in the default mode;
// timers scheduled in the default mode or the common modes both fire.
inline constexpr const char* kDefaultRunLoopMode = "kCFRunLoopDefaultMode";
inline constexpr const char* kRunLoopCommonModes = "kCFRunLoopCommonModes";

class Timer;
class RunLoop;
using RunLoopPtr = std::shared_ptr<RunLoop>;

class RunLoop : public std::enable_shared_from_this<RunLoop> {
 public:
  static RunLoopPtr mainRunLoop();
  // The calling thread's run loop (made on first use).
  static RunLoopPtr currentRunLoop();

  bool isMain() const { return isMain_; }

  // Queues a block on this run loop (from any thread). An empty block is ignored.
  void performBlock(std::function<void()> block);
  // Schedules the timer on this run loop in the given mode.
  void addTimer(const std::shared_ptr<Timer>& timer, const std::string& mode = kDefaultRunLoopMode);

  // Runs the loop until stop() is called (called on the loop's own thread).
  // On the main thread under the manual clock it waits for posted work (and
  // lets the clock run on only as os::testing::advance does).
  void run();
  // Runs the loop until the date; answers false when stopped before it.
  // On the main thread under the manual clock this advances the clock to the
  // date, running what falls due.
  bool runUntilDate(Date limit);
  // Makes run() return after the block it is running.
  void stop();

  ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  struct Impl;
  Impl& impl() { return *impl_; }
  explicit RunLoop(bool isMain);

 private:
  bool isMain_;
  std::unique_ptr<Impl> impl_;
};

// Runs the main run loop until stopMain() (the application's main()).
void runMain();
// Any thread. Stops the main run loop after the block it is running; made
// before the loop runs, it holds until then (runMain() returns at once).
void stopMain();
// Any thread. True from a stopMain() until the main run loop has stopped for
// it: the program is stopping. The main thread's blocking waits of start-up
// end early on it (sleepFor; the web engine's start), so that a stop made
// while the program starts is acted on at once.
bool mainStopPending();

// Main thread, as a program ends: after its main loop and before main()
// returns, so that no worker thread runs the system's code while objects with
// static lifetime are destroyed. From the call on, a worker thread (global,
// serial and concurrent queues, thread run loops) starts no further block: it
// sleeps until the process is gone. Waits up to `timeoutSeconds` of real time
// for the blocks already running to finish (main-queue work does not run
// meanwhile: a block waiting for the main queue is given up at the time-out);
// false when some still run then. Not undone: for the end of a program only.
// A program need not call it: exit() and a return from main() call it (with
// the default time-out) before any object with static lifetime is destroyed.
// A second call waits again for the blocks still running.
bool stopWorkersForExit(double timeoutSeconds = 10);

}  // namespace os::dispatch
