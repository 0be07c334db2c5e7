// os::dispatch::StopSignals: stops the main run loop of a program on a
// signal (SIGINT, SIGTERM).
//
// The kernel hands a process-directed signal to any thread that does not
// block it, and a library may start threads before main() (the web engine's
// initialisers do) with every signal unblocked, so blocking the signals in
// main() cannot route them to one thread. Here the signals get a handler
// (sigaction) for the whole process instead: whichever thread receives one
// only writes its number to a pipe (async-signal-safe, nothing else), and a
// thread of ours that reads the pipe stops the main loop. The signals stay
// blocked on the main thread and on the threads it starts meanwhile (their
// calls are not interrupted), except on that reading thread.
//
//   os::dispatch::StopSignals stop({SIGINT, SIGTERM});  // before the launch
//   ... launch ...
//   int signal = stop.runMain();
#pragma once

#include <signal.h>

#include <atomic>
#include <initializer_list>
#include <thread>
#include <vector>

namespace os::dispatch {

class StopSignals {
 public:
  // Main thread. Installs the handler for `signals` and starts the reading
  // thread; a signal that arrives from now on stops the next runMain() (or
  // the one running). Logs nothing; see installed().
  explicit StopSignals(std::initializer_list<int> signals);
  // Main thread. Ends the reading thread and puts back the main thread's
  // signal mask and, when none of the signals has arrived, their previous
  // handlers: a signal that arrives afterwards meets the previous handler
  // (by default: the process ends). Once one has arrived the program is
  // stopping: the signals stay ignored until the process ends, so that a
  // second one (a runner passing on the same Ctrl-C, a second Ctrl-C) cannot
  // end the program half-way through its exit.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // False when the pipe or the thread could not be made: then nothing is
  // installed and runMain() answers -1 without running the loop.
  bool installed() const { return reader_.joinable(); }

  // Main thread. Runs the main run loop until one of the signals has
  // arrived (or stopMain() is called). Answers the first signal received,
  // or 0 when stopMain() ended the loop. Later signals are only counted as
  // received: the program is already stopping.
  int runMain();

  // Any thread. True once one of the signals has reached the process, also
  // while it is still on its way to the reading thread (pending, or in the
  // handler): the program is stopping. For a decision that must not depend
  // on whether the reading thread has run yet.
  bool stopRequested() const;

 private:
  std::vector<int> signals_;
  std::vector<struct sigaction> previous_;
  sigset_t set_{};
  sigset_t previousMask_{};
  int fds_[2] = {-1, -1};
  std::atomic<int> received_{0};
  std::thread reader_;
};

}  // namespace os::dispatch
