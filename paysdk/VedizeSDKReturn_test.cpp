// The wallet's return URL and the final step: both outcome forms, the
// receiver rule, the trade token, the URL-pay form and the configuration
// fetch after every final result.
#include <gtest/gtest.h>

#include "os/dispatch/Testing.h"
#include "paysdk/VZPCrashHandler.h"
#include "paysdk/VZPTrackManager.h"
#include "paysdk/VZPTrackModel.h"
#include "paysdk/VedizeSDK.h"
#include "paysdk/VedizeSDKTestSupport_test.h"
#include "tests/servers/WalletApp.h"

namespace {

using os::Value;
using paysdk::testsupport::Results;
using paysdk::testsupport::VedizeSDKTest;

// The order text the tests share. Its out_trade_no "A1" differs from the "B2" of the last test,
// which tells the two payments' track records apart.
constexpr const char* kReturnOrder = "partner=\"2088\"&out_trade_no=\"A1\"&sign=\"s1\"";

// Lets a test put a payment into the state where the wallet has been opened and its return URL is
// still to come. The test then hands that URL to the facade itself, so it controls the outcome
// text and the block passed with it.
class WalletReturnTest : public VedizeSDKTest {
 protected:
  // An order launched into an installed, silent wallet.
  void launch(const std::string& type, Results& orderBlock) {
    // A second launch in the same test reuses the wallet installed by the first.
    if (!wallet_) wallet_ = WalletApp::install({"vedizematrixbwf0cml3"});
    sdk->payWithType(type, kReturnOrder, "host", false, orderBlock.block());
    // The wallet's launch URL is tried on a global queue, so the queues are drained here. Without
    // this a test could deliver the return URL before the launch had happened.
    os::testing::runUntilIdle();
  }
  std::shared_ptr<WalletApp> wallet_;
};

TEST_F(WalletReturnTest, JsonFormRenamesResultStatusAndStoresTheTradeToken) {
  Results orderBlock, returnBlock;
  launch("pay", orderBlock);
  sdk->processOrderWithPaymentResult(
      returnURL(WalletApp::outcomeText(WalletApp::Answer::Paid, WalletApp::Form::JSON)),
      returnBlock.block());
  ASSERT_EQ(returnBlock.size(), 1u);
  EXPECT_EQ(orderBlock.size(), 0u) << "a wallet pay answers the return URL's block";
  // The whole dictionary is compared, so the status has to arrive under the lower-case key, with
  // no "ResultStatus" left beside it.
  EXPECT_EQ(returnBlock.last(),
            dict({{"memo", ""}, {"result", WalletApp::paidResult()}, {"resultStatus", "9000"}}));
  EXPECT_EQ(sdk->fetchTradeToken(), WalletApp::kTradeToken);
  // The final step leaves empty strings under these two keys rather than removing them, so a
  // reader has to treat "" like a missing value.
  EXPECT_EQ(defaults()->objectForKey("zid_paymenttype"), Value(""));
  EXPECT_EQ(defaults()->objectForKey("zid_endcode"), Value(""));
  EXPECT_FALSE(sdk->hasCompletionBlock());
  EXPECT_EQ(doubles.tracker->events().back(), "finish");
  // One configuration fetch, applied as it comes.
  ASSERT_EQ(doubles.processor->configRequestCount(), 1u);
  // The double holds the request until it is answered here, so the update counted next comes from
  // this answer and not from the final step itself.
  doubles.processor->answerConfigRequests(dict({{"st_sdk_config", "x"}}));
  ASSERT_EQ(doubles.config->updates().size(), 1u);
  EXPECT_EQ(doubles.config->updates()[0], dict({{"st_sdk_config", "x"}}));

  // The same order is accepted again at once (subject to the gate).
  os::testing::advance(2);
  Results again;
  // A refusal would go straight to this block, so an empty block shows that the duplicate check
  // let the order through. That works because the final step cleared the stored executing order.
  sdk->payOrder(kReturnOrder, "host", again.block());
  EXPECT_EQ(again.size(), 0u);
}

TEST_F(WalletReturnTest, PairFormAndNumbersAsText) {
  Results orderBlock, returnBlock;
  launch("pay", orderBlock);
  sdk->processOrderWithPaymentResult(
      returnURL(WalletApp::outcomeText(WalletApp::Answer::Cancelled, WalletApp::Form::Pairs)),
      returnBlock.block());
  ASSERT_EQ(returnBlock.size(), 1u);
  // The missing "result" key is part of the expectation: nothing fills in fields that the pair
  // form did not yield.
  EXPECT_EQ(returnBlock.last(), dict({{"resultStatus", "6001"}, {"memo", "用户中途取消"}}));

  // A number in the JSON form becomes text.
  os::testing::advance(2);
  // The first return cleared the stored request, so the order is launched anew before the second
  // return is delivered.
  launch("pay", orderBlock);
  sdk->processOrderWithPaymentResult(returnURL("{\"memo\":{\"ResultStatus\":4000}}"),
                                     returnBlock.block());
  EXPECT_EQ(returnBlock.last(), dict({{"resultStatus", "4000"}}));
}

TEST_F(WalletReturnTest, ReceiverRuleAndIgnoredReturns) {
  Results orderBlock, returnBlock;
  launch("urlpay", orderBlock);
  // Another host, and a request type of "auth", are ignored.
  sdk->processOrderWithPaymentResult(returnURL("x", "host", "other"), returnBlock.block());
  EXPECT_EQ(returnBlock.size() + orderBlock.size(), 0u);
  // The stored type alone decides whether a return URL is acted on. Overwriting it switches the
  // rule without starting another payment.
  defaults()->setObject(Value("auth"), "zid_type");
  sdk->processOrderWithPaymentResult(returnURL("x"), returnBlock.block());
  EXPECT_EQ(returnBlock.size() + orderBlock.size(), 0u);
  // The configuration fetch belongs to the final step, so a count of zero shows that the ignored
  // returns stopped before it and left the order's block in place.
  EXPECT_EQ(doubles.processor->configRequestCount(), 0u);

  // A URL pay keeps the order's block.
  defaults()->setObject(Value("urlpay"), "zid_type");
  sdk->processOrderWithPaymentResult(
      returnURL(WalletApp::outcomeText(WalletApp::Answer::Cancelled, WalletApp::Form::JSON)),
      returnBlock.block());
  EXPECT_EQ(returnBlock.size(), 0u);
  ASSERT_EQ(orderBlock.size(), 1u);
  EXPECT_EQ(orderBlock.last(),
            dict({{"isProcessUrlPay", "1"}, {"returnUrl", ""}, {"resultCode", "6001"}}));

  // A return after the final step finds no block and uses its own.
  sdk->processOrderWithPaymentResult(
      returnURL(WalletApp::outcomeText(WalletApp::Answer::Failed, WalletApp::Form::JSON)),
      returnBlock.block());
  // No new payment was started, yet this return is accepted: the stored "urlpay" type outlives the
  // clean-up, and the result still takes the URL-pay form.
  ASSERT_EQ(returnBlock.size(), 1u);
  EXPECT_EQ(returnBlock.last()["resultCode"], Value("4000"));
  EXPECT_EQ(doubles.processor->configRequestCount(), 2u) << "one fetch per final result";
}

TEST_F(WalletReturnTest, UnreadableOutcomes) {
  Results orderBlock, returnBlock;
  launch("pay", orderBlock);
  // JSON without a "memo" object: the block is called with nothing.
  sdk->processOrderWithPaymentResult(returnURL("{\"other\":1}"), returnBlock.block());
  ASSERT_EQ(returnBlock.size(), 1u);
  // The host's block can receive nil instead of a dictionary, so code on this path must not assume
  // that keys can be read.
  EXPECT_TRUE(returnBlock.last().isNil());
  // Neither JSON nor pairs: an empty outcome.
  sdk->processOrderWithPaymentResult(returnURL("just text"), returnBlock.block());
  EXPECT_EQ(returnBlock.last(), Value::dict());
  // A memo that is text, not an object, passes through untouched.
  sdk->processOrderWithPaymentResult(returnURL("{\"memo\":\"t\"}"), returnBlock.block());
  // Here the block gets a plain string, so the final step has to cope with a result that is not a
  // dictionary.
  EXPECT_EQ(returnBlock.last(), Value("t"));
}

TEST_F(WalletReturnTest, Orders12306CarryTheReturnURL) {
  Results orderBlock, returnBlock;
  // The flag and the request type are stored by hand because no payment is launched here. The
  // return path reads both from the defaults.
  defaults()->setBool(true, "zid_is12306");
  const std::string outcome =
      WalletApp::outcomeText(WalletApp::Answer::Paid, WalletApp::Form::JSON);
  auto url = returnURL(outcome);
  // The page is added behind another parameter, after the outcome text. It has to be found by name
  // and unescaped once, %3A%2F%2F becoming ://.
  auto withReturn = os::URL::parse(url->absoluteString() +
                                   "&x=1&return_url=https%3A%2F%2Fpay.test%2Fdone%3Fa%3D1");
  defaults()->setObject(Value("pay"), "zid_type");
  sdk->processOrderWithPaymentResult(withReturn, returnBlock.block());
  ASSERT_EQ(returnBlock.size(), 1u);
  EXPECT_EQ(returnBlock.last()["return_url"], Value("https://pay.test/done?a=1"));
}

// The return page has an order of preference. A call_back_url inside the result string beats the
// stored pages, a stored "zid_returl" serves the user-left outcome, and "zid_succreturl" is used
// for a paid result but not for 6001.
TEST_F(WalletReturnTest, UrlPayReturnPages) {
  struct Case {
    const char* what;
    Value result;
    const char* returl;
    const char* expected;
  } cases[] = {
      {"paid, nothing stored: the success page", dict({{"resultStatus", "9000"}, {"result", ""}}),
       nullptr, "https://shop.test/ok"},
      {"left: empty", dict({{"resultStatus", "6001"}, {"result", ""}}), nullptr, ""},
      {"no status: 6001 and empty", dict({}), nullptr, ""},
      {"twice-escaped return page comes back plain", dict({{"resultStatus", "6001"}}),
       "https%253A%252F%252Fshop.test%252Fback%253Fq%253D1", "https://shop.test/back?q=1"},
      {"once-escaped page keeps its own query's escapes", dict({{"resultStatus", "6001"}}),
       "https%3A%2F%2Fshop.test%2Fback%3Fnext%3Dhttps%253A%252F%252Fx.test",
       "https://shop.test/back?next=https%3A%2F%2Fx.test"},
      {"quoted call_back_url wins",
       dict({{"resultStatus", "9000"},
             {"result", "a=\"1\"&call_back_url=\"https://cb.test/r?x=1\"&b=\"2\""}}),
       "https%3A%2F%2Fshop.test", "https://cb.test/r?x=1"},
      {"plain call_back_url is unescaped",
       dict({{"resultStatus", "9000"}, {"result", "a=1&call_back_url=https%3A%2F%2Fcb.test%2Fp"}}),
       nullptr, "https://cb.test/p"},
  };
  for (const auto& c : cases) {
    defaults()->setObject(Value("urlpay"), "zid_type");
    defaults()->setObject(Value("https://shop.test/ok"), "zid_succreturl");
    // Storing nil for a null entry keeps the page of an earlier case from leaking into this one.
    defaults()->setObject(c.returl ? Value(c.returl) : Value(), "zid_returl");
    Results block;
    sdk->payWithType("urlpay", "o=1", "host", false, block.block());
    // The final step is called directly, so the result dictionary reaches it exactly as the table
    // gives it, with no wallet or gateway in between.
    sdk->callbackWithResult(c.result);
    ASSERT_EQ(block.size(), 1u) << c.what;
    Value status = c.result["resultStatus"];
    // A missing status is reported to the host as 6001, the user-left code, and not as nil.
    EXPECT_EQ(block.last(), dict({{"isProcessUrlPay", "1"},
                                  {"returnUrl", c.expected},
                                  {"resultCode", status.isNil() ? Value("6001") : status}}))
        << c.what;
  }
}

TEST_F(WalletReturnTest, ResultStringFields) {
  EXPECT_FALSE(VedizeSDK::isNewModelResult(""));
  EXPECT_FALSE(VedizeSDK::isNewModelResult("abc"));
  EXPECT_FALSE(VedizeSDK::isNewModelResult("a="));
  // One quoted value is not enough: a string that mixes a plain and a quoted value counts as the
  // plain form.
  EXPECT_FALSE(VedizeSDK::isNewModelResult("a=1&b=\"2\""));
  EXPECT_TRUE(VedizeSDK::isNewModelResult("a=\"1\""));
  struct Case {
    std::string result, key;
    bool quoted;
    // An empty value gives nullopt just as a missing key does, so callers cannot tell
    // "trade_token=" from no token.
    std::optional<std::string> value;
  } cases[] = {
      {"", "k", false, std::nullopt},
      {"a=\"1\"&trade_token=\"TT\"&b=\"2\"", "trade_token", true, "TT"},
      {"trade_token=\"TT\"", "trade_token", true, "TT"},
      {"a=1&trade_token=TT", "trade_token", false, "TT"},
      {"a=1&trade_token=", "trade_token", false, std::nullopt},
      // A longer key name that begins with the key matches as well (one
      // character after the key is skipped, whatever it is).
      {"trade_tokens=XY", "trade_token", false, "=XY"},
      {"a=1", "trade_token", false, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VedizeSDK::valueFromResult(c.result, c.key, c.quoted), c.value) << c.result;
  }
  // The caller does not name the form. It is worked out from the string, and the token comes back
  // without its quotes.
  EXPECT_EQ(VedizeSDK::processTradeToken(dict({{"result", "trade_token=\"T9\"&x=\"1\""}})), "T9");
  EXPECT_EQ(VedizeSDK::processTradeToken(dict({{"result", ""}})), std::nullopt);
  // The value ends at a brace followed by a semicolon or the end of the text. In memo={a}}; the
  // first closing brace is followed by another brace, so the match grows to "a}". In result={} the
  // one required character uses up the closing brace and none is left to end the value, so that
  // key is absent.
  EXPECT_EQ(VedizeSDK::dictionaryFromRegular("ResultStatus={9000};memo={a}};result={}",
                                             "(\\w+)=\\{(.+?)(?=\\}(;|$))"),
            dict({{"ResultStatus", "9000"}, {"memo", "a}"}}));
  // A value needs one character at least: an empty one runs on to the next
  // closing brace that ends a pair.
  EXPECT_EQ(VedizeSDK::dictionaryFromRegular("resultStatus={6001};memo={};result={r}",
                                             "(\\w+)=\\{(.+?)(?=\\}(;|$))"),
            dict({{"resultStatus", "6001"}, {"memo", "};result={r"}}));
}

TEST_F(WalletReturnTest, PaymentStartedInsideTheBlockSurvivesTheCleanUp) {
  Results second;
  bool started = false;
  sdk->payOrder(kReturnOrder, "host", [&](const Value&) {
    // The first payOrder set the 2-second gate, and the clock has not moved since. Without this
    // step the second payOrder would be refused.
    os::testing::advance(2);
    sdk->payOrder("other=1", "host", second.block());
    started = true;
  });
  // An error reply is the shortest way to the final step here: no wallet is installed, so the
  // order went to the gateway double. Code 1000 is the system-busy code.
  doubles.processor->answerOrder(0, dict({{"error", Value(os::Error::make("d", 1000))}}));
  ASSERT_TRUE(started);
  EXPECT_EQ(sdk->executingOrderStr(), "other=1");
  EXPECT_TRUE(sdk->hasCompletionBlock());
  EXPECT_EQ(doubles.processor->orders().size(), 2u);
  auto events = doubles.tracker->events();
  // Exactly three events, with the first payment's finish ahead of the second start. A finish
  // recorded after the block had run would land on the new payment.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1], "finish");
  EXPECT_TRUE(os::hasPrefix(events[2], "start:other=1"));
}

TEST_F(WalletReturnTest, PaymentStartedInsideTheBlockKeepsItsTrackRecordAndCrashCapture) {
  auto tracker = VZPTrackManager::make();
  // Replaces the fixture's tracking double with a real manager, since this test looks at the
  // current record itself and not at a list of event names.
  VZPTrackManagerInterface::setShared(tracker);
  bool started = false;
  sdk->payOrder(kReturnOrder, "host", [&](const Value&) {
    // At once (no clock step, which would also let the global queues run;
    // no bizcontext to build).
    sdk->payWithType("pay", "new_external_info==x&out_trade_no=\"B2\"", "host", false, nullptr);
    started = true;
  });
  // The first payment must have a record before the reply, or the later check could not show that
  // one record gave way to another.
  ASSERT_TRUE(tracker->currentLog());
  doubles.processor->answerOrder(0, dict({{"error", Value(os::Error::make("d", 1000))}}));
  ASSERT_TRUE(started);
  os::testing::runUntilIdle();  // what the finish left to its global queue
  auto record = tracker->currentLog();
  ASSERT_TRUE(record) << "the second payment's record";
  // The second field holds out_trade_no. "B2" shows that the record belongs to the payment started
  // in the block; "A1" would mean the first one's record was still current.
  EXPECT_EQ(record->orderInfo, "(-,B2,-,-,-,-,-)");
  EXPECT_TRUE(VZPCrashHandler::isTracking());
  // The crash handler's state is reached through static calls and would outlast this test, so
  // capture is stopped and the prepared record dropped.
  VZPCrashHandler::stopTrack();
  VZPCrashHandler::prepareCrashRecord(nullptr);
}

}  // namespace
