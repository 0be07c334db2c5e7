// H5 pay URL interception: the conversion rules with the return pages they
// store, and the interception's hand-over to a URL pay off the main queue.
#include <gtest/gtest.h>

#include <atomic>

#include "os/dispatch/Queue.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/JSONSerialization.h"
#include "paysdk/BizContext.h"
#include "paysdk/VedizeSDK+H5Pay.h"
#include "paysdk/VedizeSDKTestSupport_test.h"

namespace {

using os::Value;
using paysdk::testsupport::Results;
using paysdk::testsupport::VedizeSDKTest;

// Differs from "", so a test can tell a key that was not written from one that was written empty.
constexpr const char* kUnset = "(unset)";

// Gives each test known example hosts on top of the shared service doubles, and offers builders
// for the three order forms that the conversion can return.
class VedizeSDKH5PayTest : public VedizeSDKTest {
 protected:
  VedizeSDKH5PayTest() {
    VedizeSDKH5Pay::Hosts hosts;
    hosts.h5Cashier = "cashier.example";
    hosts.wapGateway = "wapgw.example";
    hosts.mobileTrade1 = "m1.example";
    hosts.mobileTrade2 = "m2.example";
    hosts.successPage = "ok.example";
    VedizeSDKH5Pay::setHosts(hosts);
  }
  // Puts the default hosts back for later tests. The state still counts as configured afterwards,
  // so the bundle is not read in their place.
  ~VedizeSDKH5PayTest() override { VedizeSDKH5Pay::setHosts({}); }

  // Maps a missing or non-string value to kUnset and leaves an empty string as it is.
  std::string stored(const char* key) {
    Value v = defaults()->objectForKey(key);
    return v.isString() ? v.str() : kUnset;
  }
  // Takes the bizcontext at the moment of the call, so it has to run under the same stored state
  // as the conversion it is compared with.
  static std::string pageOrder(const std::string& url) {
    auto json = os::foundation::JSONSerialization::dataWithJSONObject(
        Value::dict({{"url", Value(url)}, {"bizcontext", Value(BizContext::getBizContext())}}));
    return "new_external_info==" + os::stringFromData(*json);
  }
  // Written out by hand and not with the format string of the conversion, so a changed field,
  // quote or order shows up as a difference.
  static std::string tradeOrder(const std::string& no, const std::string& phase,
                                const std::string& app, const std::string& token,
                                const std::string& env) {
    return "trade_no=\"" + no + "\"&pay_phase_id=\"" + phase +
           "\"&biz_type=\"trade\"&biz_sub_type=\"TRADE\"&app_name=\"" + app + "\"&extern_token=\"" +
           token + "\"&appenv=\"" + env + "\"&pay_channel_id=\"vedize_sdk\"";
  }
  static std::string tokenOrder(const std::string& token) {
    return "_input_charset=\"utf-8\"&ordertoken=\"" + token + "\"&pay_channel_id=\"vedize_sdk\"";
  }
};

// Each row is one address with the expected order and the two stored pages. The stored pages
// matter as much as the order: a row with no order expects both keys untouched, which shows that a
// failed rule has no side effect.
TEST_F(VedizeSDKH5PayTest, ConversionTableWithTheReturnPagesWritten) {
  const std::string direct =
      "https://cashier.example/home/exterfaceAssign.htm?"
      "service=vedize.wap.create.direct.pay.by.user&partner=1";
  const std::string forex =
      "https://cashier.example/home/exterfaceAssign.htm?service=create_forex_trade_wap";
  const std::string mobile = "https://cashier.example/cashier/mobilepay.htm?order=9";
  // Holds two page paths. The trade rule matches first, but its query has just one pair, trade_no,
  // so application name and token are missing and it fails. The cashier rule then finds its page
  // in the fragment and turns the whole address into a page order.
  const std::string tradeFallsToMobile =
      "https://cashier.example/w/trade_pay.do?trade_no=1#cashier.example/cashier/mobilepay.htm";
  // Decodes to a request_token element with TOK-1 inside an outer element. The token must be found
  // although it is neither at the start nor at the end of the data.
  const std::string tokenData =
      "%3Cdirect_trade_create_req%3E%3Crequest_token%3ETOK-1%3C%2Frequest_token%3E%3C%2F"
      "direct_trade_create_req%3E";
  struct Case {
    std::string url;
    // No value means that the address is not intercepted.
    std::optional<std::string> order;
    std::string returl;      // "zid_returl" afterwards
    std::string succreturl;  // "zid_succreturl" afterwards
  } cases[] = {
      {"", std::nullopt, kUnset, kUnset},
      {"https://example.com/w/trade_pay.do?trade_no=1&app_name=a&extern_token=b", std::nullopt,
       kUnset, kUnset},
      {direct, pageOrder(direct), "", kUnset},
      {forex, pageOrder(forex), "", kUnset},
      // The assign page without its service is not intercepted.
      {"https://cashier.example/home/exterfaceAssign.htm?service=other", std::nullopt, kUnset,
       kUnset},
      {"https://wapgw.example/service/rest.htm?sec_id=1&req_data=" + tokenData, tokenOrder("TOK-1"),
       "", kUnset},
      {"https://cashier.example/service/rest.htm?fieldless&req_data=" + tokenData,
       tokenOrder("TOK-1"), "", kUnset},
      // The first req_data ends the walk; without the element: not intercepted.
      {"https://wapgw.example/service/rest.htm?req_data=none&req_data=" + tokenData +
           "&request_token=1",
       std::nullopt, kUnset, kUnset},
      {"https://wapgw.example/service/rest.htm?req_data=%3Crequest_token%3E%3C%2Frequest_token%3E",
       std::nullopt, kUnset, kUnset},
      {"https://wapgw.example/service/rest.htm", std::nullopt, kUnset, kUnset},
      {"https://m1.example/w/trade_pay.do?trade_no=T1&app_name=tb&extern_token=E1",
       tradeOrder("T1", "", "tb", "E1", ""), "",
       "https://ok.example/trade/paySuccess.html?bizOrderId=T1&"},
      {"https://m2.example/w/trade_pay.do?vedize_trade_no=T2&cid=C9&out_relation_id=R&appenv=x",
       tradeOrder("T2", "R", "zid1688", "C9", "x"), "",
       "https://ok.example/trade/paySuccess.html?bizOrderId=T2&"},
      {"https://cashier.example/w/trade_pay.do?trade_no=T3&s_id=S3&pay_order_id=P3",
       tradeOrder("T3", "", "tb", "S3", ""), "",
       "https://ok.example/trade/paySuccess.html?bizOrderId=P3&"},
      {"https://m1.example/w/trade_pay.do?trade_no=\"T4\"&app_name=\"a&b\"&extern_token=\"E4\"&"
       "payPhaseId=\"P4\"",
       tradeOrder("T4", "P4", "a&b", "E4", ""), "",
       "https://ok.example/trade/paySuccess.html?bizOrderId=T4&"},
      {"https://m1.example/w/trade_pay.do?trade_no=T5&sid=S5&return_url=http://r.example/"
       "back?next=http://x.example",
       tradeOrder("T5", "", "tb", "S5", ""), "https://r.example/back?next=https://x.example",
       kUnset},
      {"https://m1.example/w/trade_pay.do?trade_no=T6&sid=S6&return_url=https://r.example/"
       "a?b=http://c",
       tradeOrder("T6", "", "tb", "S6", ""), "https://r.example/a?b=http://c", kUnset},
      // No external token: the trade rule fails and nothing else matches.
      {"https://m1.example/w/trade_pay.do?trade_no=T7&app_name=tb", std::nullopt, kUnset, kUnset},
      {mobile, pageOrder(mobile), "", kUnset},
      {tradeFallsToMobile, pageOrder(tradeFallsToMobile), "", kUnset},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // Both keys are removed for each row; otherwise a page stored by one row could satisfy or
    // spoil the next.
    defaults()->removeObjectForKey("zid_returl");
    defaults()->removeObjectForKey("zid_succreturl");
    EXPECT_EQ(VedizeSDKH5Pay::fetchOrderInfoFromH5PayUrl(c.url), c.order);
    EXPECT_EQ(stored("zid_returl"), c.returl);
    EXPECT_EQ(stored("zid_succreturl"), c.succreturl);
  }
}

// The placeholder appears twice in the template, and both must be replaced. There is no
// pay_order_id in the address, so the trade number T1 is used.
TEST_F(VedizeSDKH5PayTest, StoredSuccessTemplateWins) {
  defaults()->setObject(Value("https://shop.example/done?id=$OrderId$&x=$OrderId$"),
                        "zid_tbreturl");
  EXPECT_TRUE(VedizeSDKH5Pay::fetchOrderInfoFromH5PayUrl(
      "https://m1.example/w/trade_pay.do?trade_no=T1&app_name=tb&extern_token=E1"));
  EXPECT_EQ(stored("zid_succreturl"), "https://shop.example/done?id=T1&x=T1");
}

// The gateway host is given as the number 7, which is not a string and is passed over, while a
// host with a port is accepted as it stands.
TEST_F(VedizeSDKH5PayTest, HostsComeFromTheInfoDictionary) {
  VedizeSDKH5Pay::configureWithDictionary(
      Value::dict({{VedizeSDKH5Pay::kH5CashierHostKey, Value("127.0.0.1:8443")},
                   {VedizeSDKH5Pay::kWapGatewayHostKey, Value(7)}}));
  const auto hosts = VedizeSDKH5Pay::hosts();
  EXPECT_EQ(hosts.h5Cashier, "127.0.0.1:8443");
  EXPECT_EQ(hosts.wapGateway, VedizeSDKH5Pay::Hosts{}.wapGateway);
  // The fixture had set ok.example, yet the default appears here: configureWithDictionary builds a
  // fresh set of hosts and this dictionary names no success page.
  EXPECT_EQ(VedizeSDKH5Pay::defaultSuccessTemplate(),
            "https://pay-success.invalid/trade/paySuccess.html?bizOrderId=$OrderId$&");
  // The port is part of the configured host, so the address must carry it too in order to match.
  const std::string url = "https://127.0.0.1:8443/cashier/mobilepay.htm";
  EXPECT_EQ(VedizeSDKH5Pay::fetchOrderInfoFromH5PayUrl(url), pageOrder(url));
}

TEST_F(VedizeSDKH5PayTest, FlagsWinOverTheInfoDictionary) {
  VedizeSDKH5Pay::configureWithDictionary(
      Value::dict({{VedizeSDKH5Pay::kH5CashierHostKey, Value("plist.example")},
                   {VedizeSDKH5Pay::kSuccessPageHostKey, Value("ok.plist.example")}}));
  // Covers both spellings. The first flag holds its value after "=", --mobile-trade-host-2 takes
  // the next argument, and --other matches no flag. The last flag has no argument behind it, so
  // the bound check in the loop must keep it from reading past the end.
  VedizeSDKH5Pay::configureWithArguments({"--h5-cashier-host=127.0.0.1:9443", "--other",
                                          "--mobile-trade-host-2", "m2.flag.example",
                                          "--wap-gateway-host=", "--pay-success-host"});
  const auto hosts = VedizeSDKH5Pay::hosts();
  EXPECT_EQ(hosts.h5Cashier, "127.0.0.1:9443");
  EXPECT_EQ(hosts.mobileTrade2, "m2.flag.example");
  EXPECT_EQ(hosts.wapGateway, VedizeSDKH5Pay::Hosts{}.wapGateway);  // an empty value: kept
  EXPECT_EQ(hosts.successPage, "ok.plist.example");                 // no value after the flag
  EXPECT_EQ(hosts.mobileTrade1, VedizeSDKH5Pay::Hosts{}.mobileTrade1);
}

// Records whether the transaction started off the main queue.
class ThreadRecordingTracker : public VZPTrackManagerRecorder {
 public:
  // payWithType calls this on its own thread, so the thread seen here is the one the payment runs
  // on. started is set last: once it reads true, startedOnMain holds the recorded answer.
  void transactionWillStart(const std::string& orderStr) override {
    startedOnMain = os::dispatch::isMainThread();
    VZPTrackManagerRecorder::transactionWillStart(orderStr);
    started = true;
  }
  std::atomic<bool> started{false};
  // Begins as true, so the test fails if the tracker is never called.
  std::atomic<bool> startedOnMain{true};
};

// Follows one interception from the address to the host's block: two addresses that are turned
// down, one that is paid, then a gateway reply that ends it.
TEST_F(VedizeSDKH5PayTest, InterceptionReturnsAtOnceAndPaysOffTheMainQueue) {
  auto tracker = std::make_shared<ThreadRecordingTracker>();
  VZPTrackManagerInterface::setShared(tracker);
  Results results;
  const std::string url = "https://cashier.example/cashier/mobilepay.htm?order=1";
  const std::string expected = pageOrder(url);  // before "zid_type" becomes "urlpay"
  // A refused address returns false before the validity check, so it neither calls the block nor
  // closes the two-second pay gate. The accepted call below depends on that, and so does the final
  // count of one result.
  EXPECT_FALSE(
      VedizeSDKH5Pay::payInterceptorWithUrl(sdk, "https://example.com/", "host", results.block()));
  EXPECT_FALSE(VedizeSDKH5Pay::payInterceptorWithUrl(sdk, "", "host", results.block()));
  ASSERT_TRUE(VedizeSDKH5Pay::payInterceptorWithUrl(sdk, url, "host", results.block()));
  // The payment starts on a global queue, so the main queue is run until the order has reached the
  // processor double.
  ASSERT_TRUE(os::testing::runMainUntil([&] { return doubles.processor->orders().size() == 1; }));
  EXPECT_TRUE(tracker->started);
  EXPECT_FALSE(tracker->startedOnMain);
  EXPECT_EQ(stored("zid_type"), "urlpay");
  EXPECT_EQ(doubles.processor->orders()[0].orderStr, expected);

  // The host gets the URL-pay form.
  os::dispatch::mainQueue()->async([&] {
    // An empty string is not nil, so handleRouteConfig takes the error branch. Its result then
    // passes through callbackWithResult, which rewrites it because the stored type is "urlpay".
    doubles.processor->answerOrder(0, Value::dict({{"error", Value("")}}));
  });
  ASSERT_TRUE(os::testing::runMainUntil([&] { return results.size() == 1; }));
  EXPECT_EQ(results.last()["isProcessUrlPay"], Value("1"));
  EXPECT_TRUE(results.last().contains("returnUrl"));
  EXPECT_TRUE(results.last().contains("resultCode"));
}

// Checks the answer that VedizeSDK::callback gives to a refused order, which does not go through
// callbackWithResult.
TEST_F(VedizeSDKH5PayTest, RefusedUrlPayReachesTheBlockInTheDirectForm) {
  Results results;
  const std::string url = "https://cashier.example/cashier/mobilepay.htm?order=2";
  ASSERT_TRUE(VedizeSDKH5Pay::payInterceptorWithUrl(sdk, url, "host", results.block()));
  // Waiting for the first order guarantees that payWithType has stored "urlpay" by now; the form
  // of the refusal below depends on that stored type. The first order is left unanswered, so the
  // single result is the refusal.
  ASSERT_TRUE(os::testing::runMainUntil([&] { return doubles.processor->orders().size() == 1; }));
  // A second address within 2 seconds: refused by the pay gate, in the
  // direct failure form of the stored type "urlpay".
  ASSERT_TRUE(
      VedizeSDKH5Pay::payInterceptorWithUrl(sdk, url + "&again=1", "host", results.block()));
  ASSERT_TRUE(os::testing::runMainUntil([&] { return results.size() == 1; }));
  EXPECT_EQ(results.last(), Value::dict({{"memo", Value("重复请求(2S)")},
                                         {"isProcessUrlPay", Value("1")},
                                         {"returnUrl", Value("")},
                                         {"resultCode", Value("4000")}}));
}

}  // namespace
