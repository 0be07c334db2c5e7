#include "platform/account/MVmsSDK.h"

#include <gtest/gtest.h>

#include <memory>

#include "os/base/Log.h"
#include "os/base/URL.h"
#include "os/ui/Application.h"
#include "platform/account/testing/MVmsSDKRecorder.h"

namespace {

using os::Value;

class MVmsSDKTest : public ::testing::Test {
 protected:
  void TearDown() override { MVmsSDK::setBackend(nullptr); }
  os::ui::Application& app() { return os::ui::Application::sharedInstance(); }
};

TEST_F(MVmsSDKTest, WithoutABackendEveryOperationLogsOneLineAndDoesNothing) {
  os::testing::LogCapture capture;
  bool called = false;
  auto url = os::URL::parse("CkplwhSnkKklHekyvg1001://safepay/?x=1");

  MVmsSDK::didFinishLaunching();
  MVmsSDK::loadLoginViewResultSuccess(
      [&](const Value&, const Value&, const Value&, const Value&) { called = true; },
      [&](long, const Value&) { called = true; });
  MVmsSDK::LoginOut();
  MVmsSDK::SetUserInfoDataWithRoleId("r", "n", "1", "z", "zn", "", [&](long) { called = true; });
  MVmsSDK::loadToPayVCWithroleid(
      "r", "6", "s", "p", "p", "o", [&](const Value&, const Value&) { called = true; },
      [&](const Value&, long, const Value&) { called = true; });
  EXPECT_FALSE(MVmsSDK::application_openURL_options(app(), url, Value()));
  EXPECT_FALSE(MVmsSDK::application_openURL_sourceApplication_annotation(app(), url, "x", Value()));
  EXPECT_FALSE(MVmsSDK::application_handleOpenURL(app(), url));
  EXPECT_EQ(MVmsSDK::application_supportedInterfaceOrientationsForWindow(app(), nullptr),
            os::ui::kInterfaceOrientationMaskLandscape);

  EXPECT_FALSE(called);
  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], "MVmsSDK: no platform backend installed, didFinishLaunching ignored");
  EXPECT_EQ(lines[3], "MVmsSDK: no platform backend installed, SetUserInfoDataWithRoleId ignored");
  EXPECT_EQ(lines[4], "MVmsSDK: no platform backend installed, loadToPayVCWithroleid ignored");
}

TEST_F(MVmsSDKTest, OperationsReachTheInstalledBackendWithTheirArguments) {
  auto recorder = std::make_shared<MVmsSDKRecorder>();
  MVmsSDK::setBackend(recorder);
  EXPECT_EQ(MVmsSDK::backend(), recorder);

  MVmsSDK::didFinishLaunching();
  Value loginArgs;
  long failedCode = 0;
  MVmsSDK::loadLoginViewResultSuccess(
      [&](const Value& time, const Value& user, const Value& sign, const Value& real) {
        loginArgs = Value::array({time, user, sign, real});
      },
      [&](long code, const Value&) { failedCode = code; });
  ASSERT_TRUE(recorder->finishLogin("1700000000", "player", "signature"));
  EXPECT_EQ(loginArgs, Value::array({"1700000000", "player", "signature", "1"}));
  ASSERT_TRUE(recorder->logoutFromUserCenter());
  EXPECT_EQ(failedCode, -9);

  MVmsSDK::LoginOut();
  recorder->setRoleReportAnswer(1);
  long roleCode = -1;
  MVmsSDK::SetUserInfoDataWithRoleId("r1", "name", "30", "z1", "zone", "",
                                     [&](long code) { roleCode = code; });
  EXPECT_EQ(roleCode, 1);
  ASSERT_EQ(recorder->roleReports().size(), 1u);
  EXPECT_EQ(recorder->roleReports()[0].zoneName, "zone");

  std::string paidMoney;
  MVmsSDK::loadToPayVCWithroleid(
      "r1", "6", "s1", "good", "good", "ZELT1",
      [&](const Value&, const Value& money) { paidMoney = money.str(); },
      [&](const Value&, long, const Value&) {});
  ASSERT_EQ(recorder->payments().size(), 1u);
  EXPECT_EQ(recorder->payments()[0].attach, "ZELT1");
  ASSERT_TRUE(recorder->completePayment(0));
  EXPECT_EQ(paidMoney, "6");

  auto url = os::URL::parse("other://host");
  recorder->setURLAnswer(false);
  EXPECT_FALSE(MVmsSDK::application_handleOpenURL(app(), url));
  recorder->setOrientationMask(os::ui::kInterfaceOrientationMaskAllButUpsideDown);
  EXPECT_EQ(MVmsSDK::application_supportedInterfaceOrientationsForWindow(app(), nullptr),
            os::ui::kInterfaceOrientationMaskAllButUpsideDown);
  EXPECT_EQ(recorder->calls(),
            (std::vector<std::string>{"didFinishLaunching", "loadLoginViewResultSuccess",
                                      "LoginOut", "SetUserInfoDataWithRoleId",
                                      "loadToPayVCWithroleid", "application_openURL:handleOpenURL",
                                      "application_supportedInterfaceOrientationsForWindow"}));
}

}  // namespace
