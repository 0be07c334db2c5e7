// gamehost_road: plays the whole road of the game host once, headless and in
// this process, against local stand-ins of every server, and leaves what it
// saw for a person to look at.
//
//   gamehost_road --bundle DIR/GameHost.app [--out DIR]
//
// OVERALL DESIGN
// The application runs as the program entry runs it (the login window and
// the cashier installed, ApplicationConfigure with the assembled bundle and
// every server address as flags, ApplicationLaunch), but on the manual
// clock: the road moves the clock where the application waits on it (the
// login window's gate, animations and presentations) and waits by condition
// (os::testing::runMainUntil) for replies that come from real loopback
// sockets. Nothing sleeps. The web views run on the web engine (WebKitGTK
// under an Xvfb of the process's own): the game page is the sample game page
// (tests/servers/SampleGamePage), whose own buttons the player taps by script
// (element.click()), whose scripts post the bridge's messages and take the
// host's answers; every wait on a page is a condition read from the page's
// DOM or its bridge log by script, with a real-time bound (the engine's
// timers run on real time). os/testing's taps and typing play the player on
// the native screens.
//
// Stand-ins, all on 127.0.0.1: the game's start page, the channel SDK and
// game servers, the platform API server (account and pay server), the
// security RPC gateway, the payment SDK's cashier gateway, log gateway and
// H5 cashier (TLS, their authorities trusted in the run's device folder),
// the customer-service chatbot page (TLS, its authority trusted likewise),
// the image host of the profile pictures, and the wallet application (a
// URL-scheme handler in this process).
//
// Steps, in order (a failed step ends the road; its name is reported):
//   launch       stand-ins up, application launched, start page loaded
//   login        the page's "登录": password form, real-name form, notice,
//                sub-account chooser, "loginNotify"
//   role         the page's "uploadGameRoleInfo" reaches the platform
//   store-popups the level-up offer the role's level brings up (closed
//                after its picture), then the time-store reminder banner
//                at the menu's "shop_time" (left to hide itself)
//   pay-wallet   cashier -> wallet application -> "safepay" -> result panel
//                -> "payNotify" status "1"
//   pay-ptb      platform currency with a coupon -> "payNotify" "1"
//   pay-h5       H5 pay page, its pay link, back, pending panel, the poll
//                hears the payment -> "payNotify" "1"
//   pay-cancel   the wallet cancels -> "payNotify" "2"
//   user-centre  the floating button docked, a tap opens the Mine page; the
//                bind (with the stand-in's code), unbind and reset-password
//                forms, the tasks and customer-service tabs, the chatbot
//                page; the user centre closed
//   heartbeat-stop  the next heartbeat is answered -2: the stop view
//   logout       the page's "logout" reaches the platform; "clientlogout"
//
// It prints each step as it starts ("gamehost_road: login ...") and ends
// ("gamehost_road: login ok"), then the folder below, and last a line that
// says how the road ended: "gamehost_road: passed (every step ok)", or
// "gamehost_road: failed at step "NAME"" (the failure's reason on standard
// error and in road.log), or that the stand-ins could not start.
//
// What it leaves in a new folder under --out (default build/run):
//   road.log          each step and its outcome, and each text a screen
//                     draws outside what shows it (os/testing/UI.h)
//   bridge.log        the script bridge: page messages and host answers, in order
//   requests/*.log    each stand-in's requests, decoded
//   screens/NN-*.png  the screen at every stop of the road, numbered
//   app.log           the application's log lines
//   container/, device/  the application's folders for this run
//   home/             the user's folders of this run (the web engine's caches)
// Exit status 0 when every step passed; 1 naming the failed step; 2 for
// bad arguments or stand-ins that cannot start.

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "app/road/Road.h"
#include "os/base/Log.h"
#include "os/dispatch/RunLoop.h"
#include "os/dispatch/Testing.h"
#include "os/testing/UI.h"
#include "os/web/Engine.h"

namespace {

namespace fs = std::filesystem;

std::string timestampName() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

// A new folder under the root: "road-<time>", "-2", "-3"... when taken.
fs::path makeRunFolder(const fs::path& root) {
  fs::create_directories(root);
  const std::string base = "road-" + timestampName();
  for (int n = 1;; ++n) {
    fs::path folder = root / (n == 1 ? base : base + "-" + std::to_string(n));
    std::error_code error;
    if (fs::create_directory(folder, error)) return folder;
    if (error) throw std::runtime_error("cannot make " + folder.string() + ": " + error.message());
  }
}

}  // namespace

int main(int argc, char** argv) {
  fs::path bundle;
  fs::path out = "build/run";
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--bundle" && i + 1 < argc) {
      bundle = argv[++i];
    } else if (argument == "--out" && i + 1 < argc) {
      out = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s --bundle DIR/GameHost.app [--out DIR]\n", argv[0]);
      return 2;
    }
  }
  if (bundle.empty()) {
    std::fprintf(stderr, "usage: %s --bundle DIR/GameHost.app [--out DIR]\n", argv[0]);
    return 2;
  }

  fs::path folder;
  try {
    folder = fs::absolute(makeRunFolder(out));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "gamehost_road: %s\n", error.what());
    return 2;
  }

  // What the web engine and the libraries under it keep in the user's folders
  // (caches, website data, settings) goes into the run's folder, never into
  // the real home: set before any thread starts (setenv races with getenv).
  for (const auto& [variable, name] :
       {std::pair{"HOME", "home"}, std::pair{"XDG_DATA_HOME", "home/data"},
        std::pair{"XDG_CACHE_HOME", "home/cache"}, std::pair{"XDG_CONFIG_HOME", "home/config"}}) {
    std::error_code ignored;
    fs::create_directories(folder / name, ignored);
    ::setenv(variable, (folder / name).c_str(), 1);
  }

  // The road runs on the manual clock; the application's log goes to app.log.
  os::testing::useManualClock();
  os::web::setEngine(os::web::Engine::WebKit);
  int status = 0;
  std::string failed;
  {
    os::testing::LogCapture capture(/*quiet=*/true);
    road::Road road(fs::absolute(bundle), folder);
    if (road.startServers()) {
      failed = road.play();
      if (!failed.empty()) status = 1;
      road.writeRequestLogs();
    } else {
      status = 2;
    }
    os::testing::discardPendingWork();
    os::testing::resetUI();
    road.stopServers();
    std::ofstream log(folder / "app.log");
    for (const auto& line : capture.lines()) log << line << "\n";
  }
  // No worker runs the system's code while static objects are destroyed.
  if (!os::dispatch::stopWorkersForExit()) {
    std::cout << "gamehost_road: worker threads still busy at exit\n";
  }
  std::cout << folder.string() << std::endl;
  if (status == 0) {
    std::cout << "gamehost_road: passed (every step ok)" << std::endl;
  } else if (status == 1) {
    std::cout << "gamehost_road: failed at step \"" << failed << "\"" << std::endl;
  } else {
    std::cout << "gamehost_road: failed: the stand-ins could not start" << std::endl;
  }
  return status;
}
