// Shared by the paysdk/h5 tests: the payment SDK's fresh environment with
// the built VedizeSDK.bundle copied into the main bundle, a full-screen key
// window, the bridge script and named images read afresh, and blocks and
// delegates that record what they receive.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "os/dispatch/Testing.h"
#include "os/graphics/Image.h"
#include "os/ui/Application.h"
#include "os/ui/Screen.h"
#include "os/ui/ViewController.h"
#include "os/ui/Window.h"
#include "paysdk/PaySDKTestSupport_test.h"
#include "paysdk/VZPTrackManagerInterface.h"
#include "paysdk/VedizeSDK.h"
#include "paysdk/h5/VZPWebService.h"
#include "paysdk/h5/VZPWebServiceDelegate.h"
#include "paysdk/h5/VZPWebVC.h"

namespace h5_test {

// The bundle folder assembled in the build tree.
inline std::string builtBundle() {
  const char* dir = std::getenv("GH_BINARY_DIR");
  return std::string(dir ? dir : ".") + "/paysdk/h5/bundle/VedizeSDK.bundle";
}

// Where snapshots go: the build folder under CTest, else the temporary folder.
inline std::string snapshotPath(const std::string& name) {
  const char* dir = std::getenv("GH_BINARY_DIR");
  return (dir ? std::string(dir) : std::filesystem::temp_directory_path().string()) + "/" + name;
}

// Records every close and action of a web service.
class RecordingServiceDelegate : public VZPWebServiceDelegate {
 public:
  std::vector<os::Value> closes;
  std::vector<os::Value> actions;
  bool answersActions = true;

  void webService_closeWithParams(VZPWebService&, const os::Value& params) override {
    closes.push_back(params);
  }
  bool respondsToOnJSAction() const override { return answersActions; }
  void webService_onJSAction(VZPWebService&, const os::Value& action) override {
    actions.push_back(action);
  }
};

// Records the tracking calls of the H5 cashier ("name:message").
class TrackRecorder : public VZPTrackManagerInterface {
 public:
  void transactionWillStart(const std::string&) override {}
  void transactionDidFinish() override {}
  void onTrackBizError(const std::string& name, const std::string& message) override {
    bizErrors.push_back(name + ":" + message);
  }
  void onTrackWarn(const std::string& name, const std::string& message) override {
    warnings.push_back(name + ":" + message);
  }
  std::vector<std::string> bizErrors;
  std::vector<std::string> warnings;
};

class H5Test : public paysdk::testsupport::PaySDKTest {
 protected:
  H5Test() {
    std::error_code ec;
    std::filesystem::copy(builtBundle(), env_.bundle() + "/VedizeSDK.bundle",
                          std::filesystem::copy_options::recursive, ec);
    if (ec) ADD_FAILURE() << "no VedizeSDK.bundle at " << builtBundle() << " (GH_BINARY_DIR)";
    os::graphics::Image::clearNamedCache();
    VZPWebVC::resetBridgeScriptForTesting();
    window = std::make_shared<os::ui::Window>(os::ui::Screen::mainScreen().bounds());
    window->setRootViewController(std::make_shared<os::ui::ViewController>());
    window->makeKeyAndVisible();
    VZPTrackManagerInterface::setShared(tracker);
  }
  ~H5Test() override {
    os::testing::discardPendingWork();
    VZPTrackManagerInterface::setShared(nullptr);
    VedizeSDK::resetDefaultServiceForTesting();
    VZPWebVC::resetBridgeScriptForTesting();
    os::graphics::Image::clearNamedCache();
  }

  // The "UserAgent" default as web views read it.
  static std::string registeredUserAgent() {
    os::Value agent = defaults()->stringForKey(VZPWebService::kUserAgentKey);
    return agent.isString() ? agent.str() : std::string();
  }

  os::ui::Application& app = os::ui::Application::sharedInstance();
  std::shared_ptr<os::ui::Window> window;
  std::shared_ptr<TrackRecorder> tracker = std::make_shared<TrackRecorder>();
};

}  // namespace h5_test

#include "os/security/TrustedRoots.h"
#include "tests/servers/H5CashierPage.h"
#include "tests/servers/H5CashierServer.h"

namespace h5_test {

// With the H5 cashier stand-in running (its authority installed) and a web
// service whose delegate records the closes.
class H5CashierTest : public H5Test {
 protected:
  H5CashierTest() {
    EXPECT_TRUE(server.start());
    EXPECT_TRUE(server.installAuthority());
    service->setDelegate(delegate);
  }
  ~H5CashierTest() override {
    if (service->phase() != VZPWebService::Phase::Closed) {
      service->closeWithResult(os::Value());
      os::testing::advance(VZPWebService::kSlideDuration + 0.05);
    }
    server.stop();
  }

  // Waits (pumping the main queue) until the page's load has started and
  // ended (finished or failed).
  bool waitForLoad(const std::shared_ptr<VZPWebVC>& page) {
    return os::testing::runMainUntil(
        [&] { return page && page->progress() && !page->webView()->isLoading(); });
  }
  std::shared_ptr<VZPWebVC> page() const { return service->currentWebVC(); }
  // Opens the cashier on the stand-in's page and waits for it.
  std::shared_ptr<VZPWebVC> openCashier(std::int64_t h5mode = 0,
                                        const std::string& path = H5CashierServer::kCashierPath) {
    EXPECT_TRUE(service->openWithUrl(server.url(path), "", "", h5mode));
    auto current = page();
    EXPECT_TRUE(waitForLoad(current));
    return current;
  }
  // Closes that the delegate heard once the slide has ended.
  const std::vector<os::Value>& closesAfterSlide() {
    os::testing::advance(VZPWebService::kSlideDuration + 0.05);
    return delegate->closes;
  }

  H5CashierServer server;
  std::shared_ptr<RecordingServiceDelegate> delegate = std::make_shared<RecordingServiceDelegate>();
  std::shared_ptr<VZPWebService> service = VZPWebService::make("VedizeSDK.bundle", "3.5.7");
};

}  // namespace h5_test
