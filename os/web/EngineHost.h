// os::web::EngineHost: the process's web engine (internal to os/web): the
// Xvfb display server started for the process, GTK initialised on it, and
// the engine's GLib main context hooked into the main thread's loop
// (os/dispatch/MainLoopHook.h).
//
// Start-up, once, on the main thread:
//   1. Xvfb -displayfd: a child process on the first free display, in a
//      process group of its own (the program's group signals stay the
//      program's), told to die with the process (PR_SET_PDEATHSIG) and ended
//      with its group at exit; a connection to it that fails later is
//      reported (setDisplayLostHandler, Engine.h). A program that is being
//      stopped (os::dispatch::mainStopPending, before or during the wait for
//      the server) starts no engine: the server is ended within 0.1 s of the
//      stop, however slowly it starts;
//   2. the process's DISPLAY is set to it (a user's display is never used),
//      GDK_SCALE to the screen's scale, and GTK is initialised;
//   3. the GLib main context is installed as the main loop's hook: the main
//      thread sleeps in its poll, with an eventfd of ours in the poll set
//      that main-queue posts write to (level-triggered: no lost wake-up).
// Main thread only; no GLib type appears here.
#pragma once

#include <functional>

namespace os::web {

class EngineHost {
 public:
  // Starts the engine (once); false, logged, when it cannot (no Xvfb, no
  // display, GTK refused).
  static bool start();
  // Runs only the engine's loop (not the main queue) until the predicate
  // holds (true) or `timeoutSeconds` of real time pass (false). For waits
  // that must not run main-queue work re-entrantly (a snapshot being drawn,
  // a synchronous evaluation).
  static bool pumpEngineUntil(const std::function<bool()>& predicate, double timeoutSeconds);
};

}  // namespace os::web
