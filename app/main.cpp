// The program entry (libexec/gamehost, which the gamehost launcher runs with
// the stop signals already blocked: app/launcher.cpp): takes the stop signals
// first of all (blocked before any library's initialiser runs, handled from
// the first line of main()), installs
// the platform's login window and cashier as the facade's, then runs the game
// host application with AppDelegate as the application's delegate until it is
// stopped (os::dispatch::kStopSignals).
#include "game/ApplicationMain.h"
#include "os/dispatch/StopSignals.h"

OS_DISPATCH_BLOCK_STOP_SIGNALS_AT_START();

int main(int argc, char** argv) {
  os::dispatch::StopSignals stopSignals;
  ApplicationInstallPlatformScreens();
  return ApplicationMain(argc, argv, stopSignals);
}
