#include "platform/pay/MVPayPlug.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "os/base/Log.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/Bundle.h"
#include "os/foundation/PropertyListSerialization.h"
#include "os/ui/Application.h"
#include "paysdk/VedizeSDK.h"
#include "platform/account/MVPayPlugInterface.h"
#include "platform/account/MVmsSDK.h"
#include "platform/pay/NSObject+MVPayAPI.h"
#include "platform/pay/PayTestSupport_test.h"
#include "tests/servers/WalletApp.h"

namespace {

using os::Value;

// One call of the result block, kept so that a test can check how often the block ran and with
// what.
struct Report {
  // 99 is no pay way that a test here sets (they use 0, 3 and 7), so an unfilled record cannot
  // pass for a reported one.
  std::uint64_t payWay = 99;
  Value message;
  os::ErrorPtr error;
};

class MVPayPlugTest : public PayTest {
 protected:
  void SetUp() override {
    PayTest::SetUp();
    VedizeSDK::resetDefaultServiceForTesting();
    // Pay way 0 is the one that hands the order to the SDK; a test that wants doPay: to keep the
    // block and do nothing more sets another.
    plug().setPayWay(MVPayPlug::kPayWayVedize);
    plug().setVedizeInfo(nullptr);
    plug().setBlock(nullptr);
  }
  void TearDown() override {
    // Null except after the round trip, the one test that installs a wallet.
    if (wallet_) wallet_->uninstall();
    // The recording block refers to a vector on the finished test's stack. The bridge outlives
    // that test, so a result arriving later would write to a dead vector if the block stayed.
    plug().setBlock(nullptr);
    VedizeSDK::resetDefaultServiceForTesting();
    PayTest::TearDown();
  }
  static MVPayPlug& plug() { return MVPayPlug::sharedInstance(); }
  // The block captures the vector by reference: the vector has to live until the block is replaced
  // or cleared.
  MVPayPlug::Block recordInto(std::vector<Report>& reports) {
    return [&reports](std::uint64_t way, const Value& message, const os::ErrorPtr& error) {
      reports.push_back({way, message, error});
    };
  }
  std::shared_ptr<WalletApp> wallet_;
};

TEST_F(MVPayPlugTest, ResultTable) {
  struct Case {
    Value result;
    const char* message;
    const char* domain;  // nullptr: no error
    std::int64_t code;
    Value userInfo;
  };
  // The rows pin down the edges of the mapping. The number 6001 must count as the text "6001",
  // "abc" must give code 0, and a null result must be reported like an empty dictionary, with an
  // error whose user info is empty but present.
  const std::vector<Case> cases = {
      {Value::dict({{"resultStatus", "9000"}}), "充值成功", nullptr, 0, Value()},
      {Value::dict({{"resultStatus", "6001"}, {"memo", "用户中途取消"}}), "取消充值",
       "支付失败,用户取消支付", 6001, Value::dict({{"ErrorInfo", "用户中途取消"}})},
      {Value::dict({{"resultStatus", "4000"}, {"memo", "系统繁忙"}}), "充值失败", "支付失败", 4000,
       Value::dict({{"ErrorInfo", "系统繁忙"}})},
      {Value::dict({}), "充值失败", "支付失败", 0, Value::dict({})},
      {Value::dict({{"resultStatus", "abc"}}), "充值失败", "支付失败", 0, Value::dict({})},
      {Value::dict({{"resultStatus", 6001}}), "取消充值", "支付失败,用户取消支付", 6001,
       Value::dict({})},
      {Value(), "充值失败", "支付失败", 0, Value::dict({})},
  };
  std::vector<Report> reports;
  plug().setPayWay(3);  // a way that does not pay: the block is only kept
  plug().doPay(recordInto(reports));
  for (const auto& c : cases) {
    // The same block serves every row and keeps appending, so clearing first makes the size check
    // below mean one report for this row.
    reports.clear();
    plug().setVedizeResultDic(c.result);
    EXPECT_EQ(plug().vedizeResultDic(), c.result);
    ASSERT_EQ(reports.size(), 1u) << os::describe(c.result);
    // The way is reported as it was set, even one that does not pay.
    EXPECT_EQ(reports[0].payWay, 3u);
    EXPECT_EQ(reports[0].message, Value(c.message)) << os::describe(c.result);
    // The paid row ends here; its code and userInfo columns are not compared.
    if (!c.domain) {
      EXPECT_FALSE(reports[0].error);
      continue;
    }
    ASSERT_TRUE(reports[0].error) << os::describe(c.result);
    EXPECT_EQ(reports[0].error->domain(), c.domain);
    EXPECT_EQ(reports[0].error->code(), c.code);
    EXPECT_EQ(reports[0].error->userInfo(), c.userInfo) << os::describe(c.result);
  }
}

TEST_F(MVPayPlugTest, BlockKeptReplacedAndAbsent) {
  // No block: the result is stored and reported to nobody.
  plug().setVedizeResultDic(Value::dict({{"resultStatus", "9000"}}));
  EXPECT_EQ(plug().vedizeResultDic()["resultStatus"], Value("9000"));

  std::vector<Report> first, second;
  // With way 7 no order goes out, so the reports counted below come from the results set by hand.
  plug().setPayWay(7);
  plug().doPay(recordInto(first));
  plug().setVedizeResultDic(Value::dict({{"resultStatus", "9000"}}));
  plug().setVedizeResultDic(Value::dict({{"resultStatus", "4000"}}));
  EXPECT_EQ(first.size(), 2u) << "the block hears every later result";
  plug().doPay(recordInto(second));
  plug().setVedizeResultDic(Value::dict({{"resultStatus", "6001"}}));
  // Still 2: the third result went to the second block alone.
  EXPECT_EQ(first.size(), 2u);
  EXPECT_EQ(second.size(), 1u) << "a later doPay: replaces the block";
}

// The comparison is made on the MVPayPlugInterface part of the bridge, because an object with two
// base classes may hold that part at another address than its own start.
TEST_F(MVPayPlugTest, FacadeHandsTheWalletReturnToTheSharedBridge) {
  // The bridge installed itself when it was made.
  EXPECT_EQ(MVPayPlugInterface::installed().get(),
            static_cast<MVPayPlugInterface*>(MVPayPlug::shared().get()));
}

TEST_F(MVPayPlugTest, WalletRoundTripWithTheStandIns) {
  // The order string of the stand-in's wallet pay goes to the payment SDK
  // with the application's own scheme; the wallet stand-in pays and returns
  // through the facade's URL callback.
  struct Case {
    WalletApp::Answer answer;
    const char* message;
  };
  // Filled by the success block of the request below, which answers later; waitFor runs until it
  // is there.
  std::shared_ptr<VedizeInfo> info;
  NSObject_MVPayAPI::doVedizeAppPayWithMoney(
      os::Object(), "10", "6.16", Value(), "ord-w", "0.88", "role1", "s1", "礼包", "desc", "cp",
      kMVAPIWalletAppPay, [&](std::shared_ptr<VedizeInfo> r) { info = r; }, nullptr, nullptr,
      [](const os::ErrorPtr&) { ADD_FAILURE() << "the stand-in answers the wallet pay"; });
  ASSERT_TRUE(waitFor([&] { return info != nullptr; }));

  wallet_ = WalletApp::install({"vedizematrixbwf0cml3"});
  // Launches and return URLs pile up over both rounds, so round 0 expects one of each and round 1
  // expects two.
  int round = 0;
  for (const Case& c : {Case{WalletApp::Answer::Paid, "充值成功"},
                        Case{WalletApp::Answer::Cancelled, "取消充值"}}) {
    wallet_->setAnswer(c.answer);
    std::vector<Report> reports;
    plug().setVedizeInfo(info);
    plug().setPayWay(MVPayPlug::kPayWayVedize);
    os::testing::LogCapture log(true);
    plug().doPay(recordInto(reports));
    // The hand-off needs the queue to run before the wallet has seen the order and left its return
    // URL.
    os::testing::runUntilIdle();
    ASSERT_EQ(wallet_->launches().size(), static_cast<std::size_t>(round + 1));
    const auto launch = wallet_->launches().back();
    // The fixed part of the scheme followed by the game id, here 10086.
    EXPECT_EQ(launch.fromAppUrlScheme, "CkplwhSnkKklHekyvg10086");
    EXPECT_NE(launch.dataString.find("out_trade_no=\"ord-w\""), std::string::npos);
    ASSERT_EQ(wallet_->returnURLs().size(), static_cast<std::size_t>(round + 1));
    // The test delivers the recorded URL itself, as the system would on the wallet's return; the
    // report must come out of this call.
    EXPECT_TRUE(MVmsSDK::application_openURL_options(os::ui::Application::sharedInstance(),
                                                     os::URL::parse(wallet_->returnURLs().back()),
                                                     Value()));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, Value(c.message));
    // The result must reach the screen by the URL alone. A line with this prefix would mean that
    // the order's completion block had been called as well.
    for (const auto& line : log.lines()) {
      EXPECT_EQ(line.rfind("回调 = ", 0), std::string::npos)
          << "the order's own completion block reported: " << line;
    }
    os::testing::advance(3);  // past the payment SDK's 2 s gate
    ++round;
  }
}

TEST_F(MVPayPlugTest, OrderCompletionBlockOnlyLogs) {
  // An empty order string is refused by the payment SDK into the order's
  // completion block: one log line, nothing for the screen.
  std::vector<Report> reports;
  os::testing::LogCapture log(true);
  // SetUp left way 0 and no VedizeInfo, so the order goes to the SDK as an empty string.
  plug().doPay(recordInto(reports));
  os::testing::runUntilIdle();
  EXPECT_TRUE(reports.empty());
  bool logged = false;
  // rfind with position 0 matches at the start of the line only, so this is a prefix test.
  for (const auto& line : log.lines()) logged = logged || line.rfind("回调 = ", 0) == 0;
  EXPECT_TRUE(logged);
}

TEST_F(MVPayPlugTest, TheBundleRegistersTheReturnScheme) {
  // resources/Info.plist lists "CkplwhSnkKklHekyvg" + MV.plist's game id.
  // The source tree: GH_SOURCE_DIR under CTest, else the nearest folder
  // above the working directory that holds resources/MV.plist.
  std::filesystem::path root;
  if (const char* source = std::getenv("GH_SOURCE_DIR")) root = source;
  // With the variable set the loop never runs. Otherwise it climbs one folder at a time and stops
  // at the file system's root, where has_relative_path turns false.
  for (auto dir = std::filesystem::current_path(); root.empty() && dir.has_relative_path();
       dir = dir.parent_path()) {
    if (std::filesystem::exists(dir / "resources" / "MV.plist")) root = dir;
  }
  ASSERT_FALSE(root.empty());
  const auto read = [&](const char* name) {
    std::ifstream file(root / "resources" / name, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    return os::foundation::PropertyListSerialization::propertyListWithData(
        os::Data(text.begin(), text.end()));
  };
  const Value info = read("Info.plist");
  const Value mv = read("MV.plist");
  // The expected scheme is built with the facade's own format, so a new game id in one list
  // without the other fails the test.
  const std::string scheme = os::format(MVmsSDK::kURLSchemeFormat, mv["MERIVO_GAMEID"]);
  bool listed = false;
  for (const Value& type : info["CFBundleURLTypes"].items()) {
    for (const Value& s : type["CFBundleURLSchemes"].items()) listed = listed || s == Value(scheme);
  }
  EXPECT_TRUE(listed) << scheme;
}

}  // namespace
