// Fixture of the cashier screen tests: the pay fixture (platform API
// stand-in, logged-in session), the ZURAR.bundle of the build tree in the
// main bundle, a shown key window with a root controller to present from,
// the recording floating button, and the order's two blocks recorded.
//
// Process-wide state the cashier leaves behind is reset on both sides of a
// test: the open order (its blocks point into the fixture), the wallet
// bridge's kept block and order, and the payment SDK's facade.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "os/base/Describe.h"
#include "os/dispatch/Testing.h"
#include "os/testing/UI.h"
#include "os/testing/URLSchemes.h"
#include "os/ui/Application.h"
#include "os/ui/Presentation.h"
#include "os/ui/ViewController.h"
#include "os/ui/Window.h"
#include "paysdk/VedizeSDK.h"
#include "platform/account/MVNewPayVCInterface.h"
#include "platform/account/ROZHelperBtnInterface.h"
#include "platform/account/testing/ROZHelperBtnRecorder.h"
#include "platform/pay/MVBaseNav.h"
#include "platform/pay/MVCashierOrder.h"
#include "platform/pay/MVNewPayVC.h"
#include "platform/pay/MVPayPlug.h"
#include "platform/pay/PayTestSupport_test.h"
#include "platform/ui/hud/MVProgressHUD.h"

using os::testing::ScopedURLSchemes;

// The ZURAR.bundle assembled in the build tree.
inline std::string builtZurarBundle() {
  const char* dir = std::getenv("GH_BINARY_DIR");
  return std::string(dir ? dir : ".") + "/platform/ui/refresh/bundle/ZURAR.bundle";
}

class PayScreensTest : public PayTest {
 protected:
  struct Report {
    bool success = false;
    std::string message, code, money;
  };

  void SetUp() override {
    // Before the session store first reads the main bundle.
    std::filesystem::create_symlink(builtZurarBundle(), env_.bundle() + "/ZURAR.bundle");
    PayTest::SetUp();
    forgetCashierState();
    window = std::make_shared<os::ui::Window>(os::ui::Rect(0, 0, 375, 667));
    root = std::make_shared<os::ui::ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    ROZHelperBtnInterface::install(button);
    os::testing::runUntilIdle();
  }
  void TearDown() override {
    os::testing::advance(3);  // toasts fade out and leave
    os::testing::resetUI();
    os::testing::discardPendingWork();
    ROZHelperBtnInterface::install(nullptr);
    MVNewPayVCInterface::install(nullptr);
    forgetCashierState();
    PayTest::TearDown();
  }
  // The order, the wallet bridge and the payment SDK as a new process has
  // them: no coupon id, block or wallet order from another test.
  static void forgetCashierState() {
    MVCashierOrder::current() = MVCashierOrder{};
    auto& plug = MVPayPlug::sharedInstance();
    plug.setBlock(nullptr);
    plug.setVedizeInfo(nullptr);
    plug.setPayWay(MVPayPlug::kPayWayVedize);
    VedizeSDK::resetDefaultServiceForTesting();
  }

  static std::string text(const os::Value& v) { return v.isString() ? v.str() : os::describe(v); }

  // Opens the cashier for an order of the money; the order's blocks append
  // to reports.
  void open(const std::string& money, const os::Value& productName = os::Value("钻石礼包"),
            const os::Value& productDesc = os::Value("60钻石")) {
    MVNewPayVC::loadToPayVCWithroleid(
        os::Value("role7"), os::Value("s1"), os::Value(money), os::Value("cp-ext"), productName,
        productDesc,
        [this](const os::Value& message, const os::Value& paid) {
          reports.push_back({true, text(message), "", text(paid)});
        },
        [this](const os::Value& message, const os::Value& code, const os::Value& paid) {
          reports.push_back({false, text(message), text(code), text(paid)});
        });
    os::testing::advance(1);  // the presentation
  }
  // Opens the cashier and waits for the pay-way list's answer.
  std::shared_ptr<MVNewPayVC> openAndLoad(const std::string& money = "10",
                                          const os::Value& productName = os::Value("钻石礼包"),
                                          const os::Value& productDesc = os::Value("60钻石")) {
    const auto before = server_.apiRequestCount("pay/getPayWayios");
    open(money, productName, productDesc);
    auto c = cashier();
    if (!c) return nullptr;
    // The answer has arrived once the spinner is gone.
    EXPECT_TRUE(waitFor([&] {
      return server_.apiRequestCount("pay/getPayWayios") > before &&
             !MVProgressHUD::HUDForView(c->view());
    }));
    os::testing::advance(1);
    return c;
  }
  // The presented navigation controller and its cashier.
  std::shared_ptr<MVBaseNav> nav() const {
    return std::dynamic_pointer_cast<MVBaseNav>(os::ui::presentedViewController(*root));
  }
  std::shared_ptr<MVNewPayVC> cashier() const {
    auto n = nav();
    if (!n || n->viewControllers().empty()) return nullptr;
    return std::dynamic_pointer_cast<MVNewPayVC>(n->viewControllers().front());
  }
  static std::string label(const std::weak_ptr<os::ui::Label>& l) {
    auto shown = l.lock();
    return shown ? shown->text() : "<no label>";
  }
  static double height(const std::weak_ptr<os::ui::LayoutConstraint>& c) {
    auto shown = c.lock();
    return shown ? shown->constant() : -1;
  }
  // Taps a control and lets the main queue run.
  static void press(const std::weak_ptr<os::ui::Button>& b) {
    auto shown = b.lock();
    ASSERT_NE(shown, nullptr);
    shown->sendActionsForControlEvents(os::ui::kControlEventTouchUpInside);
    os::testing::runUntilIdle();
  }
  // The toast texts shown now anywhere.
  static bool toastShown(const std::string& message) {
    return os::testing::findViewByText(message) != nullptr;
  }
  std::size_t count(const char* path) const { return server_.apiRequestCount(path); }

  std::shared_ptr<os::ui::Window> window;
  std::shared_ptr<os::ui::ViewController> root;
  std::shared_ptr<ROZHelperBtnRecorder> button = std::make_shared<ROZHelperBtnRecorder>();
  std::vector<Report> reports;
};
