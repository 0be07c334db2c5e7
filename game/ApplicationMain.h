// The program entry's work: configuration from the bundle and the command
// line, the application with its delegate, the main interface (a window whose
// root is the game host), the launch, and the main loop.
//
// Command line (every address is configuration, never a constant of code):
//   --bundle DIR, --container DIR, --device DIR   where things live
//   --game-start-page URL                         the game's start page
//   --channel-sdk-server URL, --channel-game-server URL,
//   --channel-game-plain-server URL               the channel's servers
// Addresses given on the command line win over those of the bundle's
// Info.plist ("GameStartPageURL", "ChannelSDKServerURL", ...).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "os/base/Value.h"

namespace os::ui {
class ApplicationDelegate;
class Window;
}  // namespace os::ui
class ViewController;

struct LaunchedApplication {
  std::shared_ptr<os::ui::ApplicationDelegate> delegate;
  std::shared_ptr<os::ui::Window> window;
  std::shared_ptr<ViewController> rootViewController;
};

// Reads the environment arguments and the addresses, then configures them.
// Answers the arguments left over.
std::vector<std::string> ApplicationConfigure(std::vector<std::string> arguments);

// Makes the delegate, installs it on the shared application, loads the main
// interface (a full-screen window with the game host as its root), launches
// the application with the options and shows the window (the game host's
// view loads then).
LaunchedApplication ApplicationLaunch(const os::Value& launchOptions = os::Value());

// The whole program: configure, launch, run the main loop until SIGINT or
// SIGTERM, then terminate. Answers the process's exit status.
int ApplicationMain(int argc, char** argv);
