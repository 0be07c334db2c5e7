#include "game/ApplicationMain.h"

#include <pthread.h>
#include <signal.h>

#include <thread>

#include "channel/ZELTServerConfig.h"
#include "game/AppDelegate.h"
#include "game/GameStartPageConfig.h"
#include "game/ViewController.h"
#include "os/base/Log.h"
#include "os/device/DeviceProfile.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/RunLoop.h"
#include "os/foundation/Bundle.h"
#include "os/foundation/Environment.h"
#include "os/ui/Application.h"
#include "os/ui/Screen.h"
#include "os/ui/Window.h"

std::vector<std::string> ApplicationConfigure(std::vector<std::string> arguments) {
  bool deviceGiven = false;
  for (const auto& argument : arguments) {
    if (argument == "--device" || argument.rfind("--device=", 0) == 0) deviceGiven = true;
  }
  os::foundation::Environment::applyArguments(arguments);
  if (deviceGiven) {
    std::string error;
    if (!os::device::DeviceProfile::loadFile(os::foundation::Environment::devicePath(), &error)) {
      os::log("gamehost: no device profile loaded from %s (%s); using the default phone",
              os::foundation::Environment::devicePath().c_str(), error.c_str());
    }
  }
  const os::Value& info = os::foundation::Bundle::mainBundle()->infoDictionary();
  ZELTServerConfig::sharedInstance().configureWithDictionary(info);
  ZELTServerConfig::sharedInstance().configureWithArguments(arguments);
  GameStartPageConfig::sharedInstance().configureWithDictionary(info);
  GameStartPageConfig::sharedInstance().configureWithArguments(arguments);
  os::log("gamehost: bundle %s, start page %s, channel SDK server %s, channel game server %s",
          os::foundation::Environment::bundlePath().c_str(),
          GameStartPageConfig::sharedInstance().gameStartPageURL().c_str(),
          ZELTServerConfig::sharedInstance().channelSDKServerURL().c_str(),
          ZELTServerConfig::sharedInstance().channelGameServerURL().c_str());
  return arguments;
}

LaunchedApplication ApplicationLaunch(const os::Value& launchOptions) {
  LaunchedApplication launched;
  auto& application = os::ui::Application::sharedInstance();
  auto delegate = std::make_shared<AppDelegate>();
  application.setDelegate(delegate);

  // The main interface: a full-screen window with the game host as its
  // root. The host's view loads when the window is shown, after launch.
  auto window = std::make_shared<os::ui::Window>(os::ui::Screen::mainScreen().bounds());
  auto root = ViewController::make();
  delegate->window = window;

  application.launch(launchOptions);
  window->setRootViewController(root);
  window->makeKeyAndVisible();

  launched.delegate = delegate;
  launched.window = window;
  launched.rootViewController = root;
  return launched;
}

int ApplicationMain(int argc, char** argv) {
  // SIGINT and SIGTERM end the main loop; a thread of its own waits for them
  // (every thread started later inherits the blocked mask).
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::thread([stopSignals] {
    int signal = 0;
    if (sigwait(&stopSignals, &signal) == 0) {
      os::log("gamehost: signal %d, stopping", signal);
      os::dispatch::mainQueue()->async([] { os::dispatch::stopMain(); });
    }
  }).detach();

  std::vector<std::string> arguments(argv + 1, argv + argc);
  ApplicationConfigure(std::move(arguments));
  LaunchedApplication launched = ApplicationLaunch();
  os::log("gamehost: running");
  os::dispatch::runMain();
  os::ui::Application::sharedInstance().terminate();
  os::log("gamehost: stopped");
  return 0;
}
