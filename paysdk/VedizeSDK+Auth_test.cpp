// The authorisation entries: the two forms of APayAuthInfo, the version 2
// gate on the manual clock, the returns, and the quick-login portal and page.
#include <gtest/gtest.h>

#include "os/dispatch/Testing.h"
#include "paysdk/VedizeSDK+Auth.h"
#include "paysdk/VedizeSDKTestSupport_test.h"

namespace {

using os::Value;
using paysdk::testsupport::Results;
using paysdk::testsupport::VedizeSDKTest;

// A route double that also keeps the authorisation calls.
class AuthRouteRecorder : public APayRouteRecorder {
 public:
  // One recorded call. The info is kept as its portal text, which is easy to compare, and the
  // result block is kept so that a test can play the page's outcome later.
  struct AuthCall {
    std::string portalForm;
    std::int64_t type = 0;
    Value externInfo;
    ResultBlock result;
  };
  // Records without answering, so the host's block stays silent until the test calls the stored
  // result itself.
  void authWithInfo(const APayAuthInfo& info, std::int64_t type, const Value& externInfo,
                    ResultBlock result) override {
    authCalls.push_back({info.description(), type, externInfo, std::move(result)});
  }
  std::vector<AuthCall> authCalls;
};

// Accepts every URL, so once it is registered for the portal's scheme, openURL succeeds and quick
// login stops at the portal. Without it the same call falls through to the gateway.
class Wallet : public os::ui::URLHandler {
 public:
  bool openURL(const os::URLPtr&, const Value&) override { return true; }
};

class VedizeSDKAuthTest : public VedizeSDKTest {
 protected:
  // The route member is initialised before this body runs, so the factory can copy it. The factory
  // is set before the default service is reset and fetched anew, so the facade under test works
  // with this recorder and not with a route from an earlier one.
  VedizeSDKAuthTest() {
    APayRouteInterface::setFactory([r = route] { return r; });
    VedizeSDK::resetDefaultServiceForTesting();
    sdk = VedizeSDK::defaultService();
  }
  // Takes the wallet away again, since a handler left registered would make the tests without a
  // wallet open the portal.
  ~VedizeSDKAuthTest() override { app.unregisterURLHandler("vedizeauth"); }

  const std::shared_ptr<AuthRouteRecorder> route = std::make_shared<AuthRouteRecorder>();
  // The constructor takes application id, partner id and redirect address, in that order; both
  // text forms write the partner last.
  const APayAuthInfo full{std::string("2021"), std::string("2088"),
                          std::string("https://r.example/cb")};
};

// The "&" belongs to the partner field and is not a joint between present fields: with the partner
// alone the text is "&pid=2088", leading "&" included. The last two checks show where the fixed
// query goes: before the fields in the portal URL, after them in the page order.
TEST_F(VedizeSDKAuthTest, TheTwoFormsOfPresentFields) {
  struct Case {
    APayAuthInfo info;
    std::string portal;
    std::string page;
  } cases[] = {
      {full, "thirdpartyId=2021&redirectUri=https://r.example/cb&pid=2088",
       "app_id=2021&redirect_url=https://r.example/cb&partner=2088"},
      {APayAuthInfo(std::nullopt, std::string("2088"), std::nullopt), "&pid=2088", "&partner=2088"},
      {APayAuthInfo(std::string("a"), std::nullopt, std::string("u")),
       "thirdpartyId=a&redirectUri=u", "app_id=a&redirect_url=u"},
      {APayAuthInfo(), "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.info.description(), c.portal);
    EXPECT_EQ(c.info.wapDescription(), c.page);
  }
  EXPECT_EQ(VedizeSDKAuth::portalURL(full),
            "vedizeauth://platformapi/startapp?appId=20000122&approveType=005&scope=kuaijie&"
            "prodcutId=WAP_FAST_LOGIN&thirdpartyId=2021&redirectUri=https://r.example/cb&pid=2088");
  EXPECT_EQ(VedizeSDKAuth::pageOrder(full),
            "app_id=2021&redirect_url=https://r.example/cb&partner=2088&view=wap&scope=kuaijie&"
            "login_goal=auth&prod_code=WAP_FAST_LOGIN");
}

// "a=" and "=b" each split into two pieces, one of them empty, so both are kept, the second under
// an empty key. An empty query splits into a single piece and adds nothing. Escapes such as "%7B"
// stay as they came.
TEST_F(VedizeSDKAuthTest, ReturnQueryKeepsPartsOfExactlyTwoPieces) {
  struct Case {
    std::string query;
    Value dict;
  } cases[] = {
      {"auth_code=abc&bare&a=b=c", Value::dict({{"auth_code", Value("abc")}})},
      {"result=%7B%22x%22%7D&k=v",
       Value::dict({{"result", Value("%7B%22x%22%7D")}, {"k", Value("v")}})},
      {"", Value::dict()},
      {"k=1&k=2", Value::dict({{"k", Value("2")}})},
      {"a=&=b", Value::dict({{"a", Value("")}, {"", Value("b")}})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VedizeSDKAuth::dictionaryFromAuthQuery(c.query), c.dict) << c.query;
  }
}

// Follows the gate over time: the first call closes it at 0 s, the calls at 1 s are refused, and
// at 2.01 s it is open again. The refused calls therefore must not restart the 2 s, or it would
// stay closed until 3 s.
TEST_F(VedizeSDKAuthTest, VersionTwoGateOnTheManualClock) {
  Results first, second, third, pay;
  VedizeSDKAuth::auth_V2WithInfo(*sdk, "auth_info=1", "host", first.block());
  EXPECT_TRUE(sdk->stopAuthIn2S());
  EXPECT_EQ(defaults()->objectForKey("zid_type"), Value("auth"));
  os::testing::advance(1);
  VedizeSDKAuth::auth_V2WithInfo(*sdk, "auth_info=2", "host", second.block());
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second.last(), Value::dict({{"memo", Value("重复唤起")},
                                        {"result", Value("")},
                                        {"resultStatus", Value("4000")}}));
  // Without a block the refusal reaches nobody.
  VedizeSDKAuth::auth_V2WithInfo(*sdk, "auth_info=2", "host", nullptr);
  // The refusals must not reach the block of the attempt that is still running.
  EXPECT_EQ(first.size(), 0u);
  // The pay gate is another one.
  EXPECT_FALSE(sdk->stopPayIn2S());
  os::testing::advance(1.01);
  EXPECT_FALSE(sdk->stopAuthIn2S());
  VedizeSDKAuth::auth_V2WithInfo(*sdk, "auth_info=3", "host", third.block());
  // An empty result list means the third call was let through, since a refusal is delivered at
  // once; the closed gate below confirms it.
  EXPECT_EQ(third.size(), 0u);
  EXPECT_TRUE(sdk->stopAuthIn2S());
}

// The same return URL is used twice, and only the stored request type differs. Under "pay" it is
// ignored and the given block stays silent. Under "auth" it is read, and the block stored at the
// start receives it in place of the given one.
TEST_F(VedizeSDKAuthTest, VersionTwoReturnOnlyWhileTheTypeIsAuth) {
  Results stored, given;
  const auto url = returnURL("resultStatus={9000};memo={};result={auth_code=1}");
  defaults()->setObject(Value("pay"), "zid_type");
  VedizeSDKAuth::processAuth_V2Result(*sdk, url, given.block());
  // Runs whatever is queued first, so that the zero below means ignored and not merely late.
  os::testing::runUntilIdle();
  EXPECT_EQ(given.size(), 0u);

  // This call stores both the type "auth" and the block that must win over the given one.
  VedizeSDKAuth::auth_V2WithInfo(*sdk, "auth_info=1", "host", stored.block());
  VedizeSDKAuth::processAuth_V2Result(*sdk, url, given.block());
  ASSERT_TRUE(os::testing::runMainUntil([&] { return stored.size() == 1; }));
  EXPECT_EQ(given.size(), 0u);
  // The braces round each value of the return are gone from the result.
  EXPECT_EQ(stored.last()["resultStatus"], Value("9000"));
}

// Covers the whole portal path: the block is stored, the portal opens, no order goes to the
// gateway, and the later return finds the block still waiting.
TEST_F(VedizeSDKAuthTest, QuickLoginOpensThePortalWhenTheWalletIsThere) {
  app.registerURLHandler("vedizeauth", std::make_shared<Wallet>());
  Results results;
  VedizeSDKAuth::authWithInfo(sdk, full, results.block());
  auto opened = app.openedURLs();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0]->absoluteString(), VedizeSDKAuth::portalURL(full));
  EXPECT_TRUE(doubles.processor->orders().empty());
  EXPECT_TRUE(sdk->hasCompletionBlock());

  // The return: its pairs reach the stored block, not the given one.
  Results given;
  VedizeSDKAuth::processAuthResult(
      *sdk, os::URL::parse("host://anything?auth_code=A1&state=x%20y&bare"), given.block());
  ASSERT_TRUE(os::testing::runMainUntil([&] { return results.size() == 1; }));
  EXPECT_EQ(given.size(), 0u);
  EXPECT_EQ(results.last()["auth_code"], Value("A1"));
  EXPECT_EQ(results.last()["state"], Value("x%20y"));
  EXPECT_FALSE(results.last().contains("bare"));
}

// No wallet is registered, so each case goes to the gateway, and its reply decides what follows.
// The two counts are taken before any page outcome: an error calls the block and not the route,
// "openweb" calls the route and not yet the block, and the other two commands call neither.
TEST_F(VedizeSDKAuthTest, QuickLoginWithoutWalletAsksTheGatewayForThePage) {
  struct Case {
    const char* name;
    Value reply;
    std::size_t authCalls;
    std::size_t blockCalls;
  } cases[] = {
      {"error", Value::dict({{"error", Value("boom")}}), 0, 1},
      {"page", Value::dict({{"command", Value("openweb")}, {"url", Value("https://p.example/a")}}),
       1, 0},
      {"wallet route ignored", Value::dict({{"command", Value("safepay")}}), 0, 0},
      {"auth route ignored", Value::dict({{"command", Value("aliminipayauth")}}), 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The recorder is shared by all cases, so the previous page call has to be cleared.
    route->authCalls.clear();
    Results results;
    // The processor's orders are not cleared between cases, so the count before the call is also
    // the index of the new order, used below to answer exactly that one.
    const std::size_t before = doubles.processor->orders().size();
    VedizeSDKAuth::authWithInfo(sdk, full, results.block());
    ASSERT_EQ(doubles.processor->orders().size(), before + 1);
    EXPECT_EQ(doubles.processor->orders().back().orderStr, VedizeSDKAuth::pageOrder(full));
    doubles.processor->answerOrder(before, c.reply);
    os::testing::runUntilIdle();
    EXPECT_EQ(route->authCalls.size(), c.authCalls);
    EXPECT_EQ(results.size(), c.blockCalls);
    if (c.blockCalls == 1) {
      EXPECT_TRUE(results.last().isDict());
    }
    if (!route->authCalls.empty()) {
      const auto& call = route->authCalls[0];
      EXPECT_EQ(call.type, kAPayRouteH5Cashier);
      EXPECT_EQ(call.portalForm, full.description());
      // The reply carried no params, so the route gets an empty string under that key.
      EXPECT_EQ(call.externInfo,
                Value::dict({{"url", Value("https://p.example/a")}, {"params", Value("")}}));
      // The page's outcome reaches the host's block through the final step.
      call.result(Value::dict({{"resultStatus", Value("9000")},
                               {"memo", Value("")},
                               {"result", Value("auth_code=1")}}));
      // The outcome passes through the facade before it reaches the host, so queued work has to
      // run before the block is checked. Exactly one call is expected.
      os::testing::runUntilIdle();
      ASSERT_EQ(results.size(), 1u);
      EXPECT_EQ(results.last()["result"], Value("auth_code=1"));
    }
  }
}

}  // namespace
