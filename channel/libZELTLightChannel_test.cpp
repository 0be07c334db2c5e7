/*
 * Places the shared adapter between a recording facade backend and a recording delegate, and
 * checks what passes from one to the other. A test makes a request, reads it back from the backend
 * recorder, lets the recorder play the platform's answer and then runs the main queue until the
 * delegate has been called. The adapter outlives each test, so the fixture installs fresh
 * recorders before a test and drains the queues before removing them.
 */
#include "channel/libZELTLightChannel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "channel/ZELTServerConfig.h"
#include "os/base/Log.h"
#include "os/base/URL.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/Testing.h"
#include "os/ui/Application.h"
#include "platform/account/testing/MVmsSDKRecorder.h"

namespace {

using os::Value;

// The core's side, recorded with the thread each call came on.
class RecordingChannelDelegate : public ZELTLightChannelDelegate {
 public:
  // One callback as received. order stays null for login, role and logout, which carry none.
  struct Call {
    std::string name;
    Value argument;
    std::shared_ptr<const ZELTChannelOrderInfo> order;
    bool onMain = false;
  };
  std::vector<Call> calls;

  void zeltChannel_LightGetChannelLoginCallBack(const Value& record) override {
    add("login", record);
  }
  void zeltChannel_getUpdateRoleCallBack(const Value& status) override { add("role", status); }
  void zeltChannel_getPaySuccessCallBack(
      const Value& status, const std::shared_ptr<const ZELTChannelOrderInfo>& order) override {
    add("paySuccess", status, order);
  }
  void zeltChannel_getPayFailCallBack(
      const Value& status, const std::shared_ptr<const ZELTChannelOrderInfo>& order) override {
    add("payFail", status, order);
  }
  // The text is stored as a Value, so a logout is compared with Value("success") like the other
  // arguments.
  void zeltChannel_logOutCallBack(const std::string& text) override { add("logout", text); }

 private:
  // The thread is checked here, inside the callback itself, so onMain tells where the adapter made
  // the call and not where the test reads it. The vector has no lock, which suits calls made on
  // the thread that reads it.
  void add(std::string name, Value argument,
           std::shared_ptr<const ZELTChannelOrderInfo> order = nullptr) {
    calls.push_back(
        {std::move(name), std::move(argument), std::move(order), os::dispatch::isMainThread()});
  }
};

class LightChannelTest : public ::testing::Test {
 protected:
  // The fixture owns the delegate, because the adapter holds it weakly; a local variable here
  // would be gone before the test body ran.
  void SetUp() override {
    recorder_ = std::make_shared<MVmsSDKRecorder>();
    MVmsSDK::setBackend(recorder_);
    delegate_ = std::make_shared<RecordingChannelDelegate>();
    adapter().setDelegate(delegate_);
  }
  void TearDown() override {
    // Draining comes first, so work still queued meets this test's delegate and recorder and does
    // not spill into the next test.
    os::testing::runUntilIdle();
    adapter().setDelegate(nullptr);
    MVmsSDK::setBackend(nullptr);
  }
  static libZELTLightChannel& adapter() { return libZELTLightChannel::sharedInstance(); }
  // Lets the global-queue hop and the main queue run.
  bool waitForCalls(std::size_t count) {
    // Waits for at least count calls. A test that rules out extra calls must check the exact size
    // afterwards.
    return os::testing::runMainUntil([&] { return delegate_->calls.size() >= count; });
  }

  std::shared_ptr<MVmsSDKRecorder> recorder_;
  std::shared_ptr<RecordingChannelDelegate> delegate_;
};

TEST_F(LightChannelTest, FixedPlatformIdAndAddressesFromTheConfiguration) {
  ZELTServerConfig::sharedInstance().setChannelSDKServerURL("https://sdk.example.test/api");
  // The three setters get values unlike the expected ones, so the checks below would fail if a
  // getter answered with what was set.
  adapter().setPlatformId("999");
  adapter().setLoginUrl("https://elsewhere/login");
  adapter().setOrderUrl("https://elsewhere/order");
  EXPECT_EQ(adapter().platformId(), "256");
  EXPECT_EQ(adapter().loginUrl(), "https://sdk.example.test/api/login/index");
  EXPECT_EQ(adapter().orderUrl(), "https://sdk.example.test/api/order/index");
  // The configuration is shared by the whole process, so the test address must not stay behind for
  // other tests.
  ZELTServerConfig::sharedInstance().reset();

  libZELTLightChannel::zeltChannel_setStartLoginListener(nullptr);
  EXPECT_EQ(adapter().delegate(), nullptr);
}

TEST_F(LightChannelTest, CurrentTimeIsTheClocksWholeUnixSeconds) {
  // The fraction .75 tells cutting from rounding: rounding would give a number ending in 601.
  // Adding 1.5 then makes 602.25, which is cut to 602.
  os::testing::useManualClock(1747713600.75);
  EXPECT_EQ(libZELTLightChannel::getCurrentTimes(), "1747713600");
  os::testing::advance(1.5);
  EXPECT_EQ(libZELTLightChannel::getCurrentTimes(), "1747713602");
}

TEST_F(LightChannelTest, LoginSuccessBecomesTheLoginRecordOnTheMainQueue) {
  adapter().zeltChannel_lightLoginStart();
  ASSERT_EQ(recorder_->logins().size(), 1u);

  // The arguments come in the block's order: login time, user name, sign, real-name status. The
  // last has no place in the expected record.
  ASSERT_TRUE(recorder_->finishLogin("1700000000", "player01", "sign-abcdef", "0"));
  EXPECT_TRUE(delegate_->calls.empty()) << "delivered later, through the main queue";
  ASSERT_TRUE(waitForCalls(1));
  const auto& call = delegate_->calls[0];
  EXPECT_EQ(call.name, "login");
  EXPECT_TRUE(call.onMain);
  EXPECT_EQ(
      call.argument,
      Value::dict({{"token", "sign-abcdef"}, {"uid", "player01"}, {"channel_code", "1700000000"}}));

  // Missing texts read "(null)".
  adapter().zeltChannel_lightLoginStart();
  // The time and the user name are empty Values here, and the sign alone has text.
  ASSERT_TRUE(recorder_->finishLogin(Value(), Value(), "s", Value()));
  ASSERT_TRUE(waitForCalls(2));
  EXPECT_EQ(delegate_->calls[1].argument,
            Value::dict({{"token", "s"}, {"uid", "(null)"}, {"channel_code", "(null)"}}));
}

TEST_F(LightChannelTest, OnlyCodeMinusNineOfTheFailedBlockIsPassedOnAsALogout) {
  adapter().zeltChannel_lightLoginStart();
  // Zero, one, and codes on the near side of -9 are tried, so a test for "negative" or "not zero"
  // in the adapter would be caught.
  for (long code : {-1L, 0L, 1L, -8L}) ASSERT_TRUE(recorder_->failLogin(code, "失败"));
  ASSERT_TRUE(recorder_->logoutFromUserCenter());
  ASSERT_TRUE(waitForCalls(1));
  // The wait above ends at the first call. Running until idle lets a wrongly passed failure arrive
  // too, so that the exact count of one means something.
  os::testing::runUntilIdle();
  ASSERT_EQ(delegate_->calls.size(), 1u);
  EXPECT_EQ(delegate_->calls[0].name, "logout");
  EXPECT_EQ(delegate_->calls[0].argument, Value("success"));
  EXPECT_TRUE(delegate_->calls[0].onMain);
}

TEST_F(LightChannelTest, RoleIsReportedToTheCoreBeforeThePlatformAnswers) {
  ZELTChannelRoleInfo role;
  role.serviceId = "s1";
  role.serviceName = "一服";
  role.roleId = "200001";
  role.roleName = "勇者";
  role.roleLevel = "30";
  role.powerValue = "1";
  os::testing::LogCapture capture;
  recorder_->setRoleReportAnswer(0);  // the platform refuses: only logged

  adapter().zeltChannel_superRoleUpdate(role);
  EXPECT_TRUE(recorder_->roleReports().empty()) << "sent from the main queue, later";
  // The callback and the platform report sit in one main-queue block, so once that block has run
  // both can be checked without a second wait.
  ASSERT_TRUE(waitForCalls(1));
  EXPECT_EQ(delegate_->calls[0].name, "role");
  EXPECT_EQ(delegate_->calls[0].argument, Value::dict({{"status", "success"}}));
  ASSERT_EQ(recorder_->roleReports().size(), 1u);
  const auto report = recorder_->roleReports()[0];
  EXPECT_EQ(report.roleId, "200001");
  EXPECT_EQ(report.roleName, "勇者");
  EXPECT_EQ(report.roleLevel, "30");
  // The service id and name arrive as the platform's zone id and name.
  EXPECT_EQ(report.zoneId, "s1");
  EXPECT_EQ(report.zoneName, "一服");
  EXPECT_EQ(report.attach, "");
  EXPECT_TRUE(capture.contains("上报角色code:0"));
  // The platform's refusal, code 0, has been logged by now and has brought no second call to the
  // delegate.
  EXPECT_EQ(delegate_->calls.size(), 1u);
}

TEST_F(LightChannelTest, EachCashierOutcomeNamesItsOwnOrder) {
  ZELTChannelOrderInfo first;
  first.goodName = "60钻石";
  first.payMoney = "6";
  first.serviceId = "s1";
  first.roleId = "200001";
  first.gameOrderSn = "CH-1";
  // Copied from the first, so the two orders differ only in order number and price.
  ZELTChannelOrderInfo second = first;
  second.gameOrderSn = "CH-2";
  second.payMoney = "30";

  adapter().zeltChannel_superOrder(first);
  adapter().zeltChannel_superOrder(second);
  const auto payments = recorder_->payments();
  ASSERT_EQ(payments.size(), 2u);
  EXPECT_EQ(payments[0].roleid, "200001");
  EXPECT_EQ(payments[0].money, "6");
  EXPECT_EQ(payments[0].serverid, "s1");
  EXPECT_EQ(payments[0].productName, "60钻石");
  EXPECT_EQ(payments[0].productDesc, "60钻石");
  EXPECT_EQ(payments[0].attach, "CH-1");
  EXPECT_EQ(payments[1].attach, "CH-2");

  // The second payment is answered first. A handler that remembered just the latest order would
  // name CH-2 both times; the right result is CH-2 for the failure and CH-1 for the success.
  ASSERT_TRUE(recorder_->failPayment(1, 6001, "用户取消"));
  // Waiting between the two outcomes fixes their order in calls, which the index checks below
  // depend on.
  ASSERT_TRUE(waitForCalls(1));
  ASSERT_TRUE(recorder_->completePayment(0));
  ASSERT_TRUE(waitForCalls(2));
  EXPECT_EQ(delegate_->calls[0].name, "payFail");
  // A failed payment carries status "success" as well; the name "payFail" is what marks it.
  EXPECT_EQ(delegate_->calls[0].argument, Value::dict({{"status", "success"}}));
  ASSERT_TRUE(delegate_->calls[0].order);
  EXPECT_EQ(delegate_->calls[0].order->gameOrderSn, "CH-2");
  EXPECT_EQ(delegate_->calls[1].name, "paySuccess");
  ASSERT_TRUE(delegate_->calls[1].order);
  EXPECT_EQ(delegate_->calls[1].order->gameOrderSn, "CH-1");
  EXPECT_TRUE(delegate_->calls[1].onMain);
}

TEST_F(LightChannelTest, LogoutReportsAtOnceAfterThePlatformLogout) {
  adapter().zeltChannel_logout();
  EXPECT_EQ(recorder_->logoutCount(), 1);
  // Checked without running any queue, so a relayed call would still be missing here.
  ASSERT_EQ(delegate_->calls.size(), 1u) << "no hop: reported before returning";
  EXPECT_EQ(delegate_->calls[0].name, "logout");
  EXPECT_EQ(delegate_->calls[0].argument, Value("success"));
}

TEST_F(LightChannelTest, ApplicationEventsReachTheFacadeAndURLsAreAlwaysAnsweredYes) {
  auto& app = os::ui::Application::sharedInstance();
  EXPECT_TRUE(adapter().application_didFinishLaunchingWithOptions(app, Value()));
  EXPECT_EQ(recorder_->launchCount(), 1);

  // The backend now refuses each URL, so the true answers below can only come from the adapter.
  recorder_->setURLAnswer(false);
  auto url = os::URL::parse("unknown://host/path");
  EXPECT_EQ(adapter().application_openURL_options(app, url, Value()), std::optional<bool>(true));
  EXPECT_EQ(adapter().application_openURL_sourceApplication_annotation(app, url, "x", Value()),
            std::optional<bool>(true));
  EXPECT_EQ(adapter().application_handleOpenURL(app, url), std::optional<bool>(true));
  // The three forms are recorded in the order they were called, so index 1 is the
  // sourceApplication form and index 2 the handleOpenURL form.
  ASSERT_EQ(recorder_->openedURLs().size(), 3u);
  EXPECT_EQ(recorder_->openedURLs()[1].form, "sourceApplication");
  EXPECT_EQ(recorder_->openedURLs()[2].url, "unknown://host/path");

  recorder_->setOrientationMask(os::ui::kInterfaceOrientationMaskAllButUpsideDown);
  EXPECT_EQ(adapter().application_supportedInterfaceOrientationsForWindow(app, nullptr),
            std::optional<os::ui::InterfaceOrientationMask>(
                os::ui::kInterfaceOrientationMaskAllButUpsideDown));

  // Life-cycle events stop here.
  const auto before = recorder_->calls().size();
  // The adapter overrides none of these five, so the base class handles them and neither recorder
  // may see anything.
  adapter().applicationDidEnterBackground(app);
  adapter().applicationWillEnterForeground(app);
  adapter().applicationDidBecomeActive(app);
  adapter().applicationWillResignActive(app);
  adapter().applicationWillTerminate(app);
  EXPECT_EQ(recorder_->calls().size(), before);
  EXPECT_TRUE(delegate_->calls.empty());
}

}  // namespace
