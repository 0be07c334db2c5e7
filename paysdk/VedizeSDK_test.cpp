// The facade's pay flow on the manual clock with the recording doubles: the
// checks, the wallet attempts, the gateway's replies and the confirm alert.
#include "paysdk/VedizeSDK.h"

#include <gtest/gtest.h>

#include "os/base/Describe.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/NotificationCenter.h"
#include "paysdk/APConfig.h"
#include "paysdk/APayProcessor.h"
#include "paysdk/UIDevice+APEX.h"
#include "paysdk/VedizeSDKTestSupport_test.h"
#include "tests/servers/WalletApp.h"

namespace {

using os::Value;
using paysdk::testsupport::Results;
using paysdk::testsupport::VedizeSDKTest;

// These two orders differ in out_trade_no, total_fee and sign, so the facade takes them for
// different orders. Neither names a payment_inst or carries a bizcontext, which leaves both to the
// facade's defaults unless a test appends a field or a digit.
constexpr const char* kPayOrder =
    "partner=\"2088\"&out_trade_no=\"A1\"&total_fee=\"0.01\"&sign=\"s1\"";
constexpr const char* kOther =
    "partner=\"2088\"&out_trade_no=\"B2\"&total_fee=\"0.02\"&sign=\"s2\"";

class PayFlowTest : public VedizeSDKTest {
 protected:
  // Reads the application's whole record of opened URLs in opening order. The record grows over
  // the orders of one test, so a later check lists the earlier schemes as well, for example
  // "custom" and then "vedizematrixbwf0cml3".
  std::vector<std::string> openedSchemes() const {
    std::vector<std::string> schemes;
    for (const auto& url : app.openedURLs()) schemes.push_back(url->scheme());
    return schemes;
  }
};

// An empty order is answered inside payOrder itself, before the gateway or the tracker hears of
// it. The shape of the answer comes from "zid_type" in the defaults: "pay" adds a result and
// status, "urlpay" uses its own keys, and the other two rows get the memo alone.
TEST_F(PayFlowTest, DirectFailureFormFollowsTheStoredRequestType) {
  struct Case {
    const char* stored;
    Value expected;
  } cases[] = {
      {nullptr, dict({{"memo", "订单缺失"}})},
      {"auth", dict({{"memo", "订单缺失"}})},
      {"pay", dict({{"memo", "订单缺失"}, {"result", ""}, {"resultStatus", "4000"}})},
      {"urlpay", dict({{"memo", "订单缺失"},
                       {"isProcessUrlPay", "1"},
                       {"returnUrl", ""},
                       {"resultCode", "4000"}})},
  };
  for (const auto& c : cases) {
    defaults()->setObject(c.stored ? Value(c.stored) : Value(), "zid_type");
    Results results;
    // No clock advance or cleanData separates the rounds. An empty order must therefore get the
    // missing-order memo each time and not the duplicate or two-second refusal.
    sdk->payOrder("", "host", results.block());
    // Results::last() calls back() on the vector, which is undefined when nothing was received, so
    // the size is asserted before the value is read.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.last(), c.expected) << (c.stored ? c.stored : "none");
  }
  EXPECT_TRUE(doubles.processor->orders().empty());
  EXPECT_TRUE(doubles.tracker->events().empty());
  VedizeSDK::callback(nullptr, "x", "4000");  // no block: nothing happens
}

// Being a duplicate is judged against the order still in progress, and the value of the sign field
// plays no part in it. A refusal goes to the new caller's block and leaves the first request as it
// was.
TEST_F(PayFlowTest, SameOrderIsRefusedWhileTheFirstGoesOn) {
  Results first, second, third;
  sdk->payOrder(kPayOrder, "host", first.block());
  ASSERT_EQ(doubles.processor->orders().size(), 1u);
  // Moves past the two-second gate, so that the refusal can only come from the duplicate check:
  // status "5000" here, where the gate would give "4000".
  os::testing::advance(2);
  sdk->payOrder(kPayOrder, "host", second.block());
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second.last(), dict({{"memo", "订单重复"}, {"result", ""}, {"resultStatus", "5000"}}));

  // The same order apart from the value of the sign field.
  const std::string signedA = "a=1&vedize_exterface_invoke_assign_sign=AAA&b=2";
  const std::string signedB = "a=1&vedize_exterface_invoke_assign_sign=BBB&b=2";
  // Forgets the running order so that signedA counts as new. No time has passed since the refusal
  // above, and first stays empty to the end, so the gate is open at this point.
  sdk->cleanData();
  sdk->payOrder(signedA, "host", first.block());
  os::testing::advance(2);
  sdk->payOrder(signedB, "host", third.block());
  ASSERT_EQ(third.size(), 1u);
  EXPECT_EQ(third.last()["resultStatus"], Value("5000"));
  // The field at the end of the order, read to the end of the string.
  sdk->cleanData();
  // Here no ampersand follows the field, so the comparison has to skip a value that ends with the
  // string: AAA and ZZZ still make the same order.
  sdk->payOrder("a=1&vedize_exterface_invoke_assign_sign=AAA", "host", first.block());
  os::testing::advance(2);
  sdk->payOrder("a=1&vedize_exterface_invoke_assign_sign=ZZZ", "host", third.block());
  EXPECT_EQ(third.last()["resultStatus"], Value("5000"));

  EXPECT_EQ(sdk->executingOrderStr(), "a=1&vedize_exterface_invoke_assign_sign=AAA");
  // The block of first went out with three accepted orders. Neither cleanData nor a refused
  // duplicate may call it.
  EXPECT_EQ(first.size(), 0u) << "the running request is untouched";
}

// The gate closes during payOrder and opens again through a delayed step on the main queue, so the
// test moves the manual clock to open it.
TEST_F(PayFlowTest, TwoSecondGateClearsOnTheMainQueue) {
  Results first, second, third;
  sdk->payOrder(kPayOrder, "host", first.block());
  EXPECT_TRUE(sdk->stopPayIn2S());
  // A different order is used so that the duplicate check cannot be what refuses it; only the gate
  // is left.
  sdk->payOrder(kOther, "host", second.block());
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second.last(),
            dict({{"memo", "重复请求(2S)"}, {"result", ""}, {"resultStatus", "4000"}}));
  // Tests both sides of the limit: the gate is still shut at 1.9 seconds and open once the clock
  // reaches 2.0.
  os::testing::advance(1.9);
  EXPECT_TRUE(sdk->stopPayIn2S());
  os::testing::advance(0.1);
  EXPECT_FALSE(sdk->stopPayIn2S());
  sdk->payOrder(kOther, "host", third.block());
  EXPECT_EQ(third.size(), 0u);
  // The two are the first and the third order. The refused second never reached the gateway, and
  // the third was accepted although the first had not been answered.
  EXPECT_EQ(doubles.processor->orders().size(), 2u);
}

// Follows an order into an installed wallet. The area picks the schemes to try, the first one that
// opens ends the search, and the gateway is then left out.
TEST_F(PayFlowTest, WalletSchemesByAreaAndTheLaunchPayload) {
  auto wallet = WalletApp::install({"vedizematrixbwf0cml3", "vedizehk"});
  Results results;
  sdk->payOrder(kPayOrder, "host", results.block());
  EXPECT_EQ(openedSchemes(), std::vector<std::string>{"vedizematrixbwf0cml3"});
  EXPECT_EQ(sdk->areaType(), 0u);
  EXPECT_EQ(defaults()->objectForKey("zid_paymenttype"), Value(""));
  EXPECT_TRUE(doubles.processor->orders().empty()) << "the wallet took the order";
  // The wallet double records its launch only once the queues have run, while the opened URL can
  // be checked straight after payOrder.
  os::testing::runUntilIdle();
  ASSERT_EQ(wallet->launches().size(), 1u);
  auto launch = wallet->launches()[0];
  EXPECT_EQ(launch.requestType, "SafePay");
  EXPECT_EQ(launch.fromAppUrlScheme, "host");
  // The order came without a bizcontext, so one is appended after its last field; the caller's own
  // text stays unchanged in front.
  EXPECT_TRUE(os::hasPrefix(launch.dataString, std::string(kPayOrder) + "&bizcontext=\"{"))
      << launch.dataString;
  EXPECT_TRUE(os::containsString(launch.url, "://vedizeclient/?%7B%0A")) << "pretty-printed";
  ASSERT_EQ(doubles.tracker->events().size(), 1u);
  // The tracker gets the text the wallet got, with the bizcontext included, and not the order as
  // the caller passed it.
  EXPECT_EQ(doubles.tracker->events()[0], "start:" + launch.dataString);

  // Hong Kong: "vedize" in capitals followed by "HK", the last field.
  sdk->cleanData();
  os::testing::advance(2);
  const std::string hk = std::string(kOther) + "&payment_inst=\"VEDIZEHK\"";
  // Both wallet schemes are installed, yet the default one must not be opened again: the Hong Kong
  // area replaces the list and does not add to it.
  sdk->payOrder(hk, "host", results.block());
  EXPECT_EQ(sdk->areaType(), 1u);
  EXPECT_EQ(defaults()->objectForKey("zid_paymenttype"), Value("hk"));
  // The first Hong Kong scheme is not installed; the second opens.
  EXPECT_EQ(openedSchemes(), (std::vector<std::string>{"vedizematrixbwf0cml3", "vedizehk"}));
}

// Compares the complete address, so a change in key order, indentation, spacing or escaping shows
// up here, where the prefix checks of the test above would miss it.
TEST_F(PayFlowTest, TheWalletLaunchAddressWhole) {
  auto wallet = WalletApp::install({"vedizematrixbwf0cml3"});
  Results results;
  // Without bizcontext: the order as handed in, in the pretty-printed JSON
  // (two-space indent, " : ") escaped outside "-._~" and the alphanumerics.
  sdk->payOrder("new_external_info==a", "host", results.block());
  os::testing::runUntilIdle();
  ASSERT_EQ(wallet->launches().size(), 1u);
  EXPECT_EQ(wallet->launches()[0].url,
            "vedizematrixbwf0cml3://vedizeclient/?%7B%0A%20%20%22dataString%22%20%3A%20%22"
            "new_external_info%3D%3Da%22%2C%0A%20%20%22fromAppUrlScheme%22%20%3A%20%22host%22%2C%0A"
            "%20%20%22requestType%22%20%3A%20%22SafePay%22%0A%7D");
}

// Calls area4OrderStr directly, which needs no gate or cleanup between rows. It has two outputs,
// the returned area number and the word it stores in the defaults.
TEST_F(PayFlowTest, AreaWords) {
  struct Case {
    std::string order;
    std::uint64_t area;
    std::string word;
  } cases[] = {{"a=1", 0, ""},
               {"payment_inst=\"VedizeHK\"&b=2", 1, "hk"},
               {"payment_inst=hk", 1, "hk"},
               {"payment_inst=VEDIZECN&x=1", 0, "cn"},
               {"payment_inst=\"vedizevedizeHK\"", 1, "hk"}};
  // Letter case and quotes do not matter, and the value ends at an ampersand or at the end of the
  // order. The leading "vedize" is dropped even when doubled, so "vedizevedizeHK" gives "hk" and
  // area 1. VEDIZECN leaves "cn", which is stored but keeps area 0.
  for (const auto& c : cases) {
    EXPECT_EQ(sdk->area4OrderStr(c.order), c.area) << c.order;
    EXPECT_EQ(defaults()->objectForKey("zid_paymenttype"), Value(c.word)) << c.order;
  }
}

// Covers what decides between wallet and gateway. All the wallet schemes used are installed
// throughout, so an order that reaches the gateway does so by choice and not because a launch
// failed.
TEST_F(PayFlowTest, ExpressGatewayAndDynamicLaunch) {
  auto wallet = WalletApp::install({"vedizematrixbwf0cml3", "aliminipayauth", "custom"});
  Results results;
  // The express mark never opens a wallet.
  sdk->payOrder(std::string(kPayOrder) + "&paymethod=\"expressGateway\"", "host", results.block());
  EXPECT_TRUE(app.openedURLs().empty());
  EXPECT_EQ(doubles.processor->orders().size(), 1u);

  // Dynamic launch with a stored list uses it.
  sdk->cleanData();
  os::testing::advance(2);
  // With dynamic launch on, the stored list replaces the area's schemes: "custom" opens although
  // the default scheme is installed too.
  defaults()->setObject(Value::array({"custom"}), "zid_launch_scheme");
  sdk->payOrder_dynamicLaunch(kOther, true, "host", results.block());
  EXPECT_EQ(openedSchemes(), std::vector<std::string>{"custom"});

  // ... with an empty list: straight to the gateway.
  sdk->cleanData();
  os::testing::advance(2);
  // An empty list differs from a missing one. It means that no wallet is to be tried, while a
  // missing list falls back to the area's schemes.
  defaults()->setObject(Value::array(), "zid_launch_scheme");
  sdk->payOrder_dynamicLaunch(kPayOrder, true, "host", results.block());
  // The one URL is still "custom" from the order before. The two gateway orders are the express
  // one and this one.
  EXPECT_EQ(app.openedURLs().size(), 1u);
  EXPECT_EQ(doubles.processor->orders().size(), 2u);

  // ... with nothing stored, or dynamic launch off: the area pair.
  sdk->cleanData();
  os::testing::advance(2);
  defaults()->removeObjectForKey("zid_launch_scheme");
  sdk->payOrder_dynamicLaunch(kOther, true, "host", results.block());
  EXPECT_EQ(openedSchemes(), (std::vector<std::string>{"custom", "vedizematrixbwf0cml3"}));
  // One block served all four orders and received nothing, so none of them was refused or
  // finished.
  EXPECT_TRUE(results.received->empty());
}

// No wallet is installed in this test, so both orders go on to the gateway, where the double keeps
// the text it was given.
TEST_F(PayFlowTest, OrdersReachTheGatewayWithTheirBizcontextUnlessMarked) {
  Results results;
  sdk->payOrder("new_external_info==abc", "host", results.block());
  os::testing::advance(2);
  sdk->cleanData();
  sdk->payOrder(std::string(kPayOrder) + "&service=vedize.acquire.mr.ord.createandpay", "host",
                results.block());
  auto orders = doubles.processor->orders();
  ASSERT_EQ(orders.size(), 2u);
  // The "new_external_info==" mark keeps the order exactly as passed, whereas the second order,
  // without that mark, gains a bizcontext.
  EXPECT_EQ(orders[0].orderStr, "new_external_info==abc");
  EXPECT_TRUE(os::containsString(orders[1].orderStr, "&bizcontext=\"{")) << orders[1].orderStr;
  EXPECT_TRUE(defaults()->boolForKey("zid_is12306"));
  EXPECT_EQ(defaults()->objectForKey("zid_type"), Value("pay"));
}

// A local error's memo is its localised description, never the error's
// debug form; the busy gateway's code alone gives "4000".
TEST_F(PayFlowTest, GatewayErrorsBecomeStatusCodes) {
  // The first and third rows share the same Chinese words, but in the third they are the error's
  // domain with code 0. It therefore gets "6002" and the generic description built from domain and
  // code, which shows that the text does not choose the status.
  struct Case {
    Value error;
    const char* status;
    std::string memo;
  } cases[] = {
      {Value(APayProcessor::systemBusyError()), "4000", "系统繁忙，请稍后再试"},
      {Value(os::Error::withDescription("NSURLErrorDomain", -1001, "The request timed out.")),
       "6002", "The request timed out."},
      {Value(os::Error::make("系统繁忙，请稍后再试", 0)), "6002",
       "The operation couldn\u2019t be completed. (系统繁忙，请稍后再试 error 0.)"},
      {Value("socket closed"), "6002", "socket closed"},
      {Value(""), "6002", ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    Results results;
    sdk->cleanData();
    os::testing::advance(2);
    // The counter goes after the closing quote of the sign field, as in sign="s1"0, which gives
    // each round an order text of its own.
    sdk->payOrder(std::string(kPayOrder) + std::to_string(n++), "host", results.block());
    // The double keeps the orders of all rounds, so the current one is at the last index.
    doubles.processor->answerOrder(doubles.processor->orders().size() - 1,
                                   dict({{"error", c.error}}));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.last(), dict({{"memo", c.memo}, {"result", ""}, {"resultStatus", c.status}}))
        << c.memo;
    EXPECT_FALSE(sdk->executingOrderStr()) << "the final step ran";
  }
  // Each failed order causes one configuration request, so five rows make five.
  EXPECT_EQ(doubles.processor->configRequestCount(), std::size(cases));
}

// Checks how a gateway command turns into a route call: the web commands and "exit" give type 4,
// "safepay" 2 and "aliminipayauth" 1. Only type 4 carries extra information, where missing params
// become "" and a missing url is left out.
TEST_F(PayFlowTest, RouteCommandsGoToTheRouteWithTheOrderAsHandedIn) {
  struct Case {
    Value reply;
    std::int64_t type;
    Value externInfo;
  } cases[] = {
      {dict({{"command", "h5pay"}, {"url", "https://cashier.test/pay"}}), 4,
       dict({{"url", "https://cashier.test/pay"}, {"params", ""}})},
      {dict({{"command", "wappay"}, {"url", "u"}, {"params", "p=1"}}), 4,
       dict({{"url", "u"}, {"params", "p=1"}})},
      {dict({{"command", "exit"}}), 4, dict({{"params", ""}})},
      {dict({{"command", "safepay"}}), 2, Value()},
      {dict({{"command", "aliminipayauth"}}), 1, Value()},
  };
  int n = 0;
  for (const auto& c : cases) {
    sdk->cleanData();
    os::testing::advance(2);
    std::string order = std::string(kPayOrder) + std::to_string(n++);
    // A null block is accepted, and the order still goes through the gateway to the route.
    sdk->payOrder(order, "host", nullptr);
    doubles.processor->answerOrder(doubles.processor->orders().size() - 1, c.reply);
    auto call = doubles.route->calls().back();
    EXPECT_EQ(call.info, order) << "without the bizcontext";
    EXPECT_EQ(call.scheme, "host");
    EXPECT_EQ(call.config, c.type) << os::describe(c.reply);
    EXPECT_EQ(call.externInfo, c.externInfo) << os::describe(c.reply);
  }
  // The route's outcome goes through the final step to the caller's block.
  Results results;
  sdk->cleanData();
  os::testing::advance(2);
  sdk->payOrder(kOther, "host", results.block());
  doubles.processor->answerOrder(doubles.processor->orders().size() - 1,
                                 dict({{"command", "h5pay"}}));
  // Calls the block that the facade handed to the route, playing the part of a route that has
  // finished. The caller's result must wait for this and not come with the gateway's reply.
  doubles.route->calls().back().result(
      dict({{"resultStatus", "9000"}, {"memo", ""}, {"result", "r"}}));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results.last()["resultStatus"], Value("9000"));
}

// The caller gets its result when the alert appears, without waiting for a button. The final step
// clears the facade's state at that moment, so the alert needs its own copy of the button actions.
TEST_F(PayFlowTest, ConfirmAlertReportsAtOnceAndItsOkStillDownloads) {
  Results results;
  sdk->payOrder(kPayOrder, "host", results.block());
  Value param =
      dict({{"title", "提示"},
            {"message", "请安装钱包"},
            {"ok", "下载"},
            {"cancel", "取消"},
            {"ok_action", dict({{"command", "download"}, {"url", "https://apps.test/w"}})},
            {"cancel_action", dict({{"command", "exit"}})}});
  doubles.processor->answerOrder(0, dict({{"command", "confirm"}, {"confirm_param", param}}));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results.last(),
            dict({{"memo", "需要下载钱包"}, {"result", ""}, {"resultStatus", "4000"}}));
  auto alerts = doubles.alerts->alerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_TRUE(alerts[0]->shown);
  EXPECT_EQ(alerts[0]->title, "提示");
  EXPECT_EQ(alerts[0]->message, "请安装钱包");
  EXPECT_EQ(alerts[0]->cancelButtonTitle, "取消");
  EXPECT_EQ(alerts[0]->otherButtonTitles, std::vector<std::string>{"下载"});
  // The final step cleared the facade's copies ...
  EXPECT_TRUE(sdk->alertOkAction().isNil());
  EXPECT_EQ(sdk->pendingAlertCount(), 1u) << "the facade holds the alert";
  // ... but the alert kept its own: OK opens the download page.
  ASSERT_TRUE(alerts[0]->click(1));
  ASSERT_EQ(app.openedURLs().size(), 1u);
  EXPECT_EQ(app.openedURLs()[0]->absoluteString(), "https://apps.test/w");
  // The facade's hold on the alert ends with the click, so a handled alert does not pile up.
  EXPECT_EQ(sdk->pendingAlertCount(), 0u);

  // Cancel opens nothing.
  sdk->cleanData();
  os::testing::advance(2);
  sdk->payOrder(kOther, "host", results.block());
  doubles.processor->answerOrder(1, dict({{"command", "confirm"}, {"confirm_param", param}}));
  ASSERT_TRUE(doubles.alerts->alerts()[1]->click(0));
  // The one URL is from the earlier OK click, so the "exit" action of cancel added none.
  EXPECT_EQ(app.openedURLs().size(), 1u);
}

// Returning from the wallet drops the stored order and scheme but keeps the completion block, so a
// result that arrives later can still be delivered.
TEST_F(PayFlowTest, BecomingActiveAfterTheWalletKeepsOnlyTheBlock) {
  auto wallet = WalletApp::install({"vedizematrixbwf0cml3"});
  Results results;
  sdk->payOrder(kPayOrder, "host", results.block());
  // Without this run the observer would not exist yet, and the notification posted below would go
  // unheard.
  os::testing::runUntilIdle();  // the observer is registered on the main queue
  EXPECT_EQ(sdk->executingOrderStr(), kPayOrder);
  os::foundation::NotificationCenter::defaultCenter().post(
      os::ui::kApplicationDidBecomeActiveNotification);
  EXPECT_FALSE(sdk->executingOrderStr());
  EXPECT_FALSE(sdk->schemeStr());
  EXPECT_TRUE(sdk->hasCompletionBlock());
  os::testing::runUntilIdle();  // the observer is removed on the main queue

  // The observer is gone: a later activation leaves a new request alone.
  wallet->uninstall();
  os::testing::advance(2);
  sdk->payOrder(kOther, "host", results.block());
  os::foundation::NotificationCenter::defaultCenter().post(
      os::ui::kApplicationDidBecomeActiveNotification);
  EXPECT_EQ(sdk->executingOrderStr(), kOther);
}

// Starts a payment away from the main thread, where steps that belong to the main queue can finish
// only while that queue is being run.
TEST_F(PayFlowTest, PayFlowFromAGlobalQueue) {
  auto wallet = WalletApp::install({"vedizematrixbwf0cml3"});
  Results results;
  // Written on the worker and read on the test's thread, hence atomic. The block captures locals
  // by reference, so the test must wait for it before they go out of scope.
  std::atomic<bool> done{false};
  os::dispatch::globalQueue()->async([&] {
    sdk->payWithType("urlpay", kPayOrder, "host", false, results.block());
    done = true;
  });
  ASSERT_TRUE(os::testing::runMainUntil([&] { return done.load(); }));
  os::testing::runUntilIdle();
  EXPECT_EQ(wallet->launches().size(), 1u);
  // The "urlpay" type leaves its mark in the data sent to the wallet; kPayOrder itself holds no
  // "h5tonative".
  EXPECT_TRUE(os::containsString(wallet->launches()[0].dataString, "h5tonative"));
}

// The configuration and token entries reach the installed store, each
// with its own argument; without a store a fetch answers false at once and a
// token is "".
TEST_F(VedizeSDKTest, ConfigurationAndTokenEntriesGoToTheInstalledStore) {
  std::vector<bool> answers;
  sdk->fetchSdkConfigWithBlock([&answers](bool ok) { answers.push_back(ok); });
  // A fetch without a block still reaches the store, which is why the count below is two while
  // only one answer arrives.
  sdk->fetchSdkConfigWithBlock(nullptr);
  EXPECT_EQ(doubles.config->fetchCount(), 2u);
  EXPECT_TRUE(answers.empty()) << "the store answers, not the facade";
  doubles.config->answerFetches(true);
  EXPECT_EQ(answers, std::vector<bool>{true});

  doubles.config->setToken(2, "TID-from-the-store");
  doubles.config->setToken(6, "imei|imsi");
  EXPECT_EQ(sdk->queryTidFactor(2), "TID-from-the-store");
  EXPECT_EQ(sdk->queryTidFactor(6), "imei|imsi");
  EXPECT_EQ(sdk->queryTidFactor(9), "");
  EXPECT_EQ(doubles.config->queriedKinds(), (std::vector<std::int32_t>{2, 6, 9}));
  sdk->queryTid();
  sdk->onAdapterFinished();
  sdk->onAdapterFinished();
  EXPECT_EQ(doubles.config->tidRequestCount(), 1u);
  EXPECT_EQ(doubles.config->wakeUpCount(), 2u);

  // Takes the store away. From here the facade must answer by itself, and the last two calls must
  // simply return.
  APConfigInterface::setShared(nullptr);
  // The new block appends to the same vector, so the earlier true has to go before the next
  // comparison.
  answers.clear();
  sdk->fetchSdkConfigWithBlock([&answers](bool ok) { answers.push_back(ok); });
  EXPECT_EQ(answers, std::vector<bool>{false});
  EXPECT_EQ(sdk->queryTidFactor(0), "");
  sdk->queryTid();
  sdk->onAdapterFinished();
}

// With the real store over the gateway double: the gate, the answer applied
// to the defaults, the token kinds, and the small services.
TEST_F(VedizeSDKTest, TheRealStoreBehindTheFacade) {
  auto store = APConfig::make(doubles.processor);
  // Replaces the recording store double, while the gateway stays a double so that the test decides
  // when the configuration arrives.
  APConfigInterface::setShared(store);

  std::vector<bool> answers;
  sdk->fetchSdkConfigWithBlock([&answers](bool ok) { answers.push_back(ok); });
  os::testing::advance(1);
  sdk->fetchSdkConfigWithBlock([&answers](bool ok) { answers.push_back(ok); });
  EXPECT_EQ(doubles.processor->configRequestCount(), 1u) << "the second is inside the gate";
  doubles.processor->answerConfigRequests(
      Value::dict({{"configQueryInterval", Value(30)},
                   {"launchAppSwitch", Value::array({Value::dict({{"scheme", Value("A")}})})}}));
  // One entry only: the fetch stopped by the gate asked the gateway nothing, and its block was not
  // called when the first fetch was answered.
  EXPECT_EQ(answers, std::vector<bool>{true});
  // The reply's number 30 is stored as the string "30". From launchAppSwitch only the scheme names
  // are kept, under the key that dynamic launch reads.
  EXPECT_EQ(defaults()->objectForKey("zid_stop_fetch_config_time"), Value("30"));
  EXPECT_EQ(defaults()->objectForKey("zid_launch_scheme"), Value::array({Value("A")}));

  EXPECT_EQ(sdk->queryTidFactor(6), UIDeviceAPEX::imei() + "|" + UIDeviceAPEX::imsi());
  EXPECT_EQ(sdk->queryTidFactor(-1), "");
  // The main thread never waits for the gateway's tid.
  EXPECT_FALSE(sdk->isLogined());
  // With no tid saved, the main thread gets "" at once, and the store is not left waiting. After
  // saveTid the same query returns the saved value.
  EXPECT_EQ(sdk->queryTidFactor(2), "");
  EXPECT_FALSE(store->isWaitingForTid());
  UIDeviceAPEX::saveTid("TID00000042", "ckTID00000042");
  EXPECT_TRUE(sdk->isLogined());
  EXPECT_EQ(sdk->queryTidFactor(2), "TID00000042");
  EXPECT_EQ(sdk->queryTidFactor(3), "ckTID00000042");
  EXPECT_EQ(sdk->currentVersion(), "15.5.7");
  // The saved tid lives outside this fixture's objects. Left in place, it could make a later check
  // that expects no login fail.
  UIDeviceAPEX::clearTid();
}

}  // namespace
