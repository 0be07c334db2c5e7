// The program entry's work: configuration from the bundle and the command
// line, the application with its delegate, the main interface (a window whose
// root is the game host), the launch, and the main loop.
//
// Command line (every address is configuration, never a constant of code):
//   --bundle DIR, --container DIR, --device DIR   where things live
//   --game-start-page URL                         the game's start page
//   --channel-sdk-server URL, --channel-game-server URL,
//   --channel-game-plain-server URL               the channel's servers
//   --cashier-gateway URL, --pay-log-gateway URL,
//   --wallet-app-store-host HOST                  the payment SDK's (APayGatewayConfig)
//   --payment-mobile-web-host HOST               the H5 cashier's quit-address host (VZPWebVC)
// Addresses given on the command line win over those of the bundle's
// Info.plist ("GameStartPageURL", "ChannelSDKServerURL", ...). The shipped
// Info.plist names hosts in the reserved ".invalid" domain: until a flag (or
// an edited Info.plist) gives a real address, the application talks to no
// server there, and says at launch, one line per address, which flag sets it.
//
// A --bundle that names no bundle (no folder, or no Info.plist in it) ends the
// program at once with kApplicationExitBundleNotFound and one log line. So
// does a container or device folder that cannot be used, with
// kApplicationExitFoldersRefused: none known (no --container or --device,
// and no home for their defaults), or one that is not the user's alone
// (os::foundation::PrivatePath: another user owns it or a folder above it,
// or may write in one of them), named with why.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "os/base/Value.h"

namespace os::dispatch {
class StopSignals;
}  // namespace os::dispatch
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

// The exit status of a program whose --bundle names no bundle.
inline constexpr int kApplicationExitBundleNotFound = 2;
// The exit status of a program whose container or device folder is refused.
inline constexpr int kApplicationExitFoldersRefused = 4;
// The exit status of a program whose web engine's display server ended
// while it ran (not while it was stopping): it stopped, the cause logged.
inline constexpr int kApplicationExitDisplayLost = 3;

// What configuring found.
struct ApplicationConfiguration {
  std::vector<std::string> arguments;  // the arguments left over
  // False when --bundle names a path that is no bundle; nothing else was
  // configured then.
  bool bundleFound = true;
  // False when the container or the device folder is refused; nothing else
  // was configured then.
  bool foldersUsable = true;
  // The flags of the addresses still missing or placeholders, in the order
  // they were reported (start page, channel SDK, game, plain-HTTP server).
  std::vector<std::string> unconfiguredFlags;
};

// Reads the environment arguments and the addresses, configures them, and
// logs one line for a missing bundle or for each address not configured.
ApplicationConfiguration ApplicationConfigure(std::vector<std::string> arguments);

// Makes the delegate, installs it on the shared application, loads the main
// interface (a full-screen window with the game host as its root), launches
// the application with the options and shows the window (the game host's
// view loads then).
LaunchedApplication ApplicationLaunch(const os::Value& launchOptions = os::Value());

// Installs the platform's own screens behind the platform facade (MVmsSDK):
// the login window (MVLoginVC) and the cashier (MVNewPayVC), and the store
// screens the channel core opens (ZELTStoreScreenFactory). The program
// entry calls it before ApplicationMain; end-to-end tests that play the real
// screens call it before launching. Until then the facade logs and opens
// nothing. Calling it again installs equal ones. Main queue only.
void ApplicationInstallPlatformScreens();

// The whole program: configure, choose the web engine for the process's web
// views (os::web::Engine::WebKit, headless on a display server of its own),
// launch, run the main loop until a stop signal (os::dispatch::kStopSignals:
// SIGINT, SIGTERM, SIGHUP, SIGQUIT; whichever thread receives it), then
// terminate. `stopSignals` is the program's, made first of all in main(): a
// signal from then on stops the program, also one during the launch (the
// launch pause and the web engine's start end early on it). Answers the
// process's exit status: 0; kApplicationExitBundleNotFound,
// kApplicationExitFoldersRefused, or 1 when the
// stop signals are not installed, before anything was launched;
// kApplicationExitDisplayLost when the web engine's display server ended
// under the running program (logged with its cause; the program terminated
// as on a signal). A display server that ends once a stop signal has been
// sent, or just before one that arrives while the program stops, changes
// nothing.
int ApplicationMain(int argc, char** argv, os::dispatch::StopSignals& stopSignals);
