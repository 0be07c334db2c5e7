// The program entry: runs the game host application with AppDelegate as the
// application's delegate until it is stopped (SIGINT or SIGTERM).
#include "game/ApplicationMain.h"

int main(int argc, char** argv) { return ApplicationMain(argc, argv); }
