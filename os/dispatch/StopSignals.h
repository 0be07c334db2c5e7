// os::dispatch::StopSignals: stops the main run loop of a program on one of
// its stop signals (kStopSignals: SIGINT, SIGTERM, SIGHUP, SIGQUIT).
//
// The kernel hands a process-directed signal to any thread that does not
// block it, and a library may start threads before main() (the web engine's
// initialisers do). So a program blocks the stop signals before any library
// runs (OS_DISPATCH_BLOCK_STOP_SIGNALS_AT_START, in the executable's own
// file): every thread started from then on inherits the block, and a signal
// that arrives before the handler is installed waits, pending, instead of
// ending the process by its default action. StopSignals, the first thing
// main() makes, installs a handler (sigaction) for the whole process, then
// starts the one thread of the process that takes the signals: the handler
// only writes the signal's number to a pipe (async-signal-safe, nothing
// else), and that thread reads the pipe and stops the main loop. Child
// processes inherit the block: the web engine's helpers keep the signals
// blocked (a terminal's Ctrl-C sent to the whole group is the program's
// alone), and a program started by one that blocks them (the game host by
// its runner) finds a stop sent early pending when it installs its own.
//
//   OS_DISPATCH_BLOCK_STOP_SIGNALS_AT_START();  // file scope, the executable
//   int main() {
//     os::dispatch::StopSignals stop;  // first
//     ... launch ...
//     int signal = stop.runMain();
//   }
//
// The block at start runs once the dynamic loader has loaded every library:
// a signal that arrives while it loads them still ends the process by its
// default action. A launcher that blocks them with its first instruction
// and then executes the program (the block is inherited across exec)
// closes that window.
//
// A program without the block at start still stops on the signals, but one
// that arrives before StopSignals is made, or that a library's thread takes,
// is not covered by stopRequested()'s exact answer (see there).
#pragma once

#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "os/dispatch/StopSignalSet.h"

namespace os::dispatch {

// Blocks kStopSignals and ignores the other signals that would end the
// program (takeSignalsAtStart: kIgnoredSignals and the free real-time ones)
// before any initialiser of any library runs (the executable's
// pre-initialisation array, which the dynamic linker runs first). At file
// scope, in the executable's own source (a static library's object would not
// be linked in).
#define OS_DISPATCH_BLOCK_STOP_SIGNALS_AT_START()                                     \
  [[gnu::used, gnu::section(".preinit_array")]] static void (*osBlockStopSignals)() = \
      &::os::dispatch::takeSignalsAtStart

class StopSignals {
 public:
  // Main thread. Installs the handler for kStopSignals (first: no stop
  // signal ends the process by its default action from here on), blocks
  // them on the calling thread and starts the reading thread; a signal that
  // arrived before, blocked and pending, is delivered now. A signal stops
  // the next runMain() (or the one running), and ends the main thread's
  // start-up waits (os::dispatch::mainStopPending). Logs nothing; see
  // installed().
  StopSignals();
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

  // False when the pipe or the thread could not be made, or another
  // StopSignals is installed: then nothing is installed and runMain()
  // answers -1 without running the loop.
  bool installed() const { return reader_.joinable(); }

  // Main thread. Runs the main run loop until one of the signals has
  // arrived (or stopMain() is called); returns at once when one arrived
  // before. Answers the first signal received, or 0 when stopMain() ended
  // the loop. Later signals are only counted as received: the program is
  // already stopping.
  int runMain();

  // The first signal that reached the handler (0: none yet). Any thread.
  int received() const;
  // True when the kernel sent the first signal (si_code SI_KERNEL): a
  // terminal's Ctrl-C, Ctrl-\ or hang-up, which the kernel sends to the
  // terminal's whole foreground process group; false for one a process sent
  // (kill), or none.
  bool receivedFromTerminal() const;

  // Any thread but the reading one, blocking the signals (every thread of a
  // program that blocks them at start). True once one of the signals has
  // been sent to the process, whatever the kernel has done with it yet: still
  // pending, or already taken by the reading thread and on its way to the
  // handler (a thread held between the two, as a SIGSTOP that follows the
  // signal holds it, runs the handler only when it next runs). So a decision
  // that must see a stop sent before it (whether a display that ended
  // belongs to the stop) asks here: a signal sent before the call is seen.
  // May wait for the reading thread to run (it lets a probe through the
  // pipe); never for the main thread.
  bool stopRequested() const;

 private:
  // Waits until the reading thread has read a probe written now: every
  // signal it had taken before has run its handler by then. False when the
  // probe could not be sent.
  bool probeReader() const;

  std::vector<struct sigaction> previous_;
  sigset_t set_{};
  sigset_t previousMask_{};
  int fds_[2] = {-1, -1};
  std::atomic<int> received_{0};
  std::thread reader_;
  mutable std::mutex probeMutex_;
  mutable std::condition_variable probeAnswered_;
  mutable unsigned long probesSent_ = 0;
  unsigned long probesRead_ = 0;
};

}  // namespace os::dispatch
