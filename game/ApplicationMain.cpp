#include "game/ApplicationMain.h"

#include <signal.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "VUDorUdedovuzIRE/Sources/ASSCommon.h"
#include "channel/VEVEvozAvodez.h"
#include "channel/ZELTServerConfig.h"
#include "channel/store/ZELTStoreScreenFactory.h"
#include "game/AppDelegate.h"
#include "game/GameStartPageConfig.h"
#include "game/ViewController.h"
#include "os/base/Log.h"
#include "os/device/DeviceProfile.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/RunLoop.h"
#include "os/dispatch/StopSignals.h"
#include "os/foundation/Bundle.h"
#include "os/foundation/Environment.h"
#include "os/foundation/PrivatePath.h"
#include "os/ui/Application.h"
#include "os/ui/Screen.h"
#include "os/ui/Window.h"
#include "os/web/Engine.h"
#include "paysdk/APConfig.h"
#include "paysdk/APayGatewayConfig.h"
#include "paysdk/APayProcessor.h"
#include "paysdk/VZPTrackManager.h"
#include "paysdk/VedizeSDK+H5Pay.h"
#include "paysdk/h5/APayRoute.h"
#include "paysdk/h5/VZPWebVC.h"
#include "platform/account/MVLoginVC.h"
#include "platform/account/MVSourceApplications.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/pay/MVNewPayVC.h"
#include "platform/usercenter/MVChatbotPage.h"
#include "platform/usercenter/ROZHelperBtn.h"

namespace {

// A bundle is a folder with an Info.plist.
bool isBundleFolder(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error) &&
         std::filesystem::is_regular_file(std::filesystem::path(path) / "Info.plist", error);
}

// Why the container or the device folder cannot be used, or "": both are
// known, and each is the user's alone (what another user can change would be
// its settings, stores and trusted authorities).
std::string foldersRefusal() {
  using os::foundation::Environment;
  if (std::string missing = Environment::missingFolders(); !missing.empty()) return missing;
  const std::pair<const char*, std::string> folders[] = {
      {"container", Environment::containerPath()}, {"device folder", Environment::devicePath()}};
  for (const auto& [name, path] : folders) {
    if (std::string why = os::foundation::PrivatePath::folderProblem(path); !why.empty()) {
      return std::string("the ") + name + " " + path + " is refused: " + why;
    }
  }
  return "";
}

void reportUnconfigured(const char* name, const std::string& url, const char* flag, const char* key,
                        std::vector<std::string>& flags, const char* value = "URL") {
  os::log("gamehost: %s not configured (%s); set it with %s %s or %s in Info.plist", name,
          url.empty() ? "missing" : url.c_str(), flag, value, key);
  flags.emplace_back(flag);
}

// The real collaborators of the payment facade: one gateway client shared by
// every facade and by the configuration store, the store itself, and the
// route with the alert and the loading badge (APayRoute::install).
void installPaymentSDK() {
  auto processor = APayProcessor::make();
  APayProcessorInterface::setFactory(
      [processor] { return std::static_pointer_cast<APayProcessorInterface>(processor); });
  APConfigInterface::setShared(APConfig::make(processor));
  APayRoute::install();
  VZPTrackManagerInterface::setShared(VZPTrackManager::shared());
}

}  // namespace

ApplicationConfiguration ApplicationConfigure(std::vector<std::string> arguments) {
  ApplicationConfiguration configuration;
  bool deviceGiven = false;
  for (const auto& argument : arguments) {
    if (argument == "--device" || argument.rfind("--device=", 0) == 0) deviceGiven = true;
  }
  os::foundation::Environment::applyArguments(arguments);
  configuration.arguments = arguments;

  const std::string bundlePath = os::foundation::Environment::bundlePath();
  if (bundlePath.empty()) {
    os::log("gamehost: no bundle given (--bundle DIR); running without Info.plist and ZELTPLIST");
  } else if (!isBundleFolder(bundlePath)) {
    os::log("gamehost: bundle not found: %s is no folder with an Info.plist (--bundle DIR)",
            bundlePath.c_str());
    configuration.bundleFound = false;
    return configuration;
  }
  if (const std::string refusal = foldersRefusal(); !refusal.empty()) {
    os::log("gamehost: %s", refusal.c_str());
    configuration.foldersUsable = false;
    return configuration;
  }
  if (deviceGiven) {
    std::string error;
    if (!os::device::DeviceProfile::loadFile(os::foundation::Environment::devicePath(), &error)) {
      os::log("gamehost: no device profile loaded from %s (%s); using the default phone",
              os::foundation::Environment::devicePath().c_str(), error.c_str());
    }
  }
  const os::Value& info = os::foundation::Bundle::mainBundle()->infoDictionary();
  auto& servers = ZELTServerConfig::sharedInstance();
  auto& startPage = GameStartPageConfig::sharedInstance();
  servers.configureWithDictionary(info);
  servers.configureWithArguments(arguments);
  startPage.configureWithDictionary(info);
  startPage.configureWithArguments(arguments);
  MVEndpointTable::configureWithDictionary(info);
  MVEndpointTable::configureWithArguments(arguments);
  ASSCommon::configureWithDictionary(info);
  ASSCommon::configureWithArguments(arguments);
  APayGatewayConfig::configureWithDictionary(info);
  APayGatewayConfig::configureWithArguments(arguments);
  VedizeSDKH5Pay::configureWithDictionary(info);
  VedizeSDKH5Pay::configureWithArguments(arguments);
  VZPWebVC::configureWithDictionary(info);
  VZPWebVC::configureWithArguments(arguments);
  MVSourceApplications::configureWithDictionary(info);
  MVSourceApplications::configureWithArguments(arguments);
  MVChatbotPage::configureWithDictionary(info);
  MVChatbotPage::configureWithArguments(arguments);

  if (!startPage.isConfigured()) {
    reportUnconfigured("game start page", startPage.gameStartPageURL(),
                       GameStartPageConfig::kGameStartPageFlag,
                       GameStartPageConfig::kGameStartPageURLKey, configuration.unconfiguredFlags);
  }
  for (const auto& server : servers.unconfiguredServers()) {
    reportUnconfigured(server.name, server.url, server.flag, server.key,
                       configuration.unconfiguredFlags);
  }
  if (!MVEndpointTable::isConfigured()) {
    reportUnconfigured("platform API server", MVEndpointTable::platformAPIServerURL(),
                       MVEndpointTable::kPlatformAPIServerFlag,
                       MVEndpointTable::kPlatformAPIServerURLKey, configuration.unconfiguredFlags);
  }
  if (!ASSCommon::isConfigured()) {
    reportUnconfigured("security RPC gateway", ASSCommon::gatewayURLs().online,
                       ASSCommon::kSecurityRPCGatewayFlag, ASSCommon::kSecurityRPCGatewayURLKey,
                       configuration.unconfiguredFlags);
  }
  for (const auto& gateway : APayGatewayConfig::unconfiguredGateways()) {
    reportUnconfigured(gateway.name, gateway.url, gateway.flag, gateway.key,
                       configuration.unconfiguredFlags);
  }
  if (!MVChatbotPage::isConfigured()) {
    reportUnconfigured("chatbot page host", MVChatbotPage::host(), MVChatbotPage::kHostFlag,
                       MVChatbotPage::kHostKey, configuration.unconfiguredFlags, "HOST");
  }
  if (!servers.isVoucherPageHostConfigured()) {
    reportUnconfigured(
        "voucher page host", servers.voucherPageHost(), ZELTServerConfig::kVoucherPageHostFlag,
        ZELTServerConfig::kVoucherPageHostKey, configuration.unconfiguredFlags, "HOST");
  }
  os::log(
      "gamehost: bundle %s, start page %s, channel SDK server %s, channel game server %s, "
      "channel game plain-HTTP server %s",
      bundlePath.c_str(), startPage.gameStartPageURL().c_str(),
      servers.channelSDKServerURL().c_str(), servers.channelGameServerURL().c_str(),
      servers.channelGamePlainServerURL().c_str());
  return configuration;
}

LaunchedApplication ApplicationLaunch(const os::Value& launchOptions) {
  LaunchedApplication launched;
  auto& application = os::ui::Application::sharedInstance();
  auto delegate = std::make_shared<AppDelegate>();
  application.setDelegate(delegate);

  // The payment SDK behind the facade: its gateway client, configuration
  // store, route, alert and loading badge.
  installPaymentSDK();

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

void ApplicationInstallPlatformScreens() {
  MVLoginVC::installAsLoginWindow();
  MVNewPayVC::install();
  ROZHelperBtn::install();
  VEVEvozAvodez::sharedInstance().setStoreViewFactory(std::make_shared<ZELTStoreScreenFactory>());
}

int ApplicationMain(int argc, char** argv, os::dispatch::StopSignals& stopSignals) {
  // The stop signals were installed first of all (the program entry): a
  // signal from the start on ends the main loop, whichever thread the kernel
  // hands it to. Configuring starts no thread, so a missing bundle ends the
  // program before anything else is set up.
  std::vector<std::string> arguments(argv + 1, argv + argc);
  const ApplicationConfiguration configured = ApplicationConfigure(std::move(arguments));
  if (!configured.bundleFound) return kApplicationExitBundleNotFound;
  if (!configured.foldersUsable) return kApplicationExitFoldersRefused;
  if (!stopSignals.installed()) {
    os::log("gamehost: cannot wait for the stop signals; not started");
    return 1;
  }
  // A stop that came while the program started and configured (a runner
  // stopped as soon as it started the program, a Ctrl-C in the first
  // second) is acted on at once: nothing is launched, no web engine nor
  // display server started, no request sent.
  if (stopSignals.stopRequested()) {
    os::log("gamehost: signal %d before the launch, stopping", stopSignals.received());
    os::log("gamehost: stopped");
    return 0;
  }

  // The game page and every other page run in the web engine, on a display
  // server of the process's own (nothing is shown to a person). A display
  // server that ends while the program is stopping (a signal sent to it
  // too) changes nothing; one that ends otherwise is a failure: the program
  // stops and says why. stopRequested() sees every stop signal sent before
  // it is asked, also one still pending or held on its way to the handler;
  // and the question is asked again once the program has stopped, so that a
  // signal sent just after the display's end (a system shutdown, which ends
  // the display server too) makes the stop a clean one.
  std::string displayLost;  // how the display server ended, if it did
  os::web::setDisplayLostHandler([&](const std::string& cause) {
    displayLost = cause;
    if (stopSignals.stopRequested()) {
      os::log("gamehost: the web engine's display ended while stopping: %s", cause.c_str());
      return;
    }
    os::log("gamehost: the web engine's display ended: %s; stopping", cause.c_str());
    os::dispatch::stopMain();
  });
  os::web::setEngine(os::web::Engine::WebKit);
  LaunchedApplication launched = ApplicationLaunch();
  os::log("gamehost: running");
  const int signal = stopSignals.runMain();
  if (signal > 0) os::log("gamehost: signal %d, stopping", signal);
  os::ui::Application::sharedInstance().terminate();
  // No worker runs the system's code while static objects are destroyed.
  if (!os::dispatch::stopWorkersForExit()) {
    os::log("gamehost: worker threads still busy at exit; left to the end of the process");
  }
  // The program ends from here on: a display server that ends now changes
  // nothing (the handler above does not outlive this function).
  os::web::setDisplayLostHandler([](const std::string& cause) {
    os::log("gamehost: the web engine's display ended while stopping: %s", cause.c_str());
  });
  if (!displayLost.empty() && !stopSignals.stopRequested()) {
    os::log("gamehost: failed: the web engine's display ended: %s", displayLost.c_str());
    os::log("gamehost: stopped after a failure (status %d)", kApplicationExitDisplayLost);
    return kApplicationExitDisplayLost;
  }
  os::log("gamehost: stopped");
  return 0;
}
