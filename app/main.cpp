// The program entry: installs the platform's login window and cashier as the
// facade's, then runs the game host application with AppDelegate as the
// application's delegate until it is stopped (SIGINT or SIGTERM).
#include "game/ApplicationMain.h"

int main(int argc, char** argv) {
  ApplicationInstallPlatformScreens();
  return ApplicationMain(argc, argv);
}
