/*
 * Drives an APayRoute through its public calls and compares what comes out: URLs the application
 * opened, the state of the route's web service, and dictionaries handed to the result block.
 * Cashier cases load a page from the local server that the base fixture starts, while wallet cases
 * depend on whether a URL handler is registered for the scheme. The route keeps its order, block
 * and web service between calls, so tests that route more than once clear the recorded results or
 * close the page first. Time moves by hand, through os::testing::advance or runUntilIdle.
 */
#include "paysdk/h5/APayRoute.h"

#include "os/base/Strings.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/foundation/JSONSerialization.h"
#include "paysdk/APayProcessor.h"
#include "paysdk/h5/H5TestSupport_test.h"

namespace h5_test {
namespace {

using os::Value;

// Records each result the route hands over.
struct Results {
  // Held by shared pointer because the route keeps a copy of the block; a late call through that
  // copy still lands in the vector the test reads.
  std::shared_ptr<std::vector<Value>> received = std::make_shared<std::vector<Value>>();
  // Blocks made by separate calls append to the same vector, so a test that counts results per
  // route has to clear it in between.
  APayRouteInterface::ResultBlock block() {
    auto r = received;
    return [r](const Value& result) { r->push_back(result); };
  }
};

// The inherited service and delegate are separate from the route under test, which builds its own
// web service with itself as delegate. Tests must therefore look at route->webService(), not at
// the fixture's service.
class APayRouteTest : public H5CashierTest {
 protected:
  // The store host is static state shared by the process. It has to be set before a missing wallet
  // is routed, and the destructor puts the unconfigured value back so that later fixtures don't
  // inherit this one.
  APayRouteTest() { APayProcessor::setAppStoreHost("apps.example.test"); }
  ~APayRouteTest() override {
    APayProcessor::setAppStoreHost(APayProcessor::kUnconfiguredAppStoreHost);
  }

  // The H5 cashier stand-in's page: an address the route opens.
  std::string cashierPage() const { return server.url(H5CashierServer::kCashierPath); }

  // Made afresh for each test, so the order, hosts and prefix that a route keeps can't leak from
  // one test into another. Within one test they do carry over.
  std::shared_ptr<APayRoute> route = APayRoute::make();
  Results results;
};

// Covers the fallthrough for an unknown type: the block hears of the failure before callWithInfo
// returns, and neither a URL nor a page is opened.
TEST_F(APayRouteTest, RouteTypesOtherThanTheWalletsAndTheCashierFailWithoutOpeningAnything) {
  for (std::int64_t type : {0, 3, 5, -1}) {
    route->callWithInfo("order", "host", type, Value(), results.block());
    ASSERT_EQ(results.received->size(), 1u) << type;
    // This failure carries its empty status under "status", whereas results of a closed page use
    // "resultStatus". The check after it pins that difference, since a caller reading
    // "resultStatus" gets nil here.
    EXPECT_EQ(results.received->back(), Value::dict({{"memo", Value("未知支付错误")},
                                                     {"result", Value("4000")},
                                                     {"status", Value("")}}))
        << type;
    EXPECT_TRUE(results.received->back()["resultStatus"].isNil());
    results.received->clear();
  }
  EXPECT_TRUE(app.openedURLs().empty());
  EXPECT_EQ(route->webService()->naviVC(), nullptr);
  // The order and scheme are stored even when the type is then rejected, and they stay after the
  // failure has been reported.
  EXPECT_EQ(route->infoStr(), "order");
  EXPECT_EQ(route->schemeStr(), "host");
}

// No handler is registered for either scheme, so the launch URL can't open. The route then opens
// the scheme's store page and reports the failure straight away, without waiting for the user to
// return.
TEST_F(APayRouteTest, AMissingWalletOpensItsAppStorePageAndFails) {
  struct Case {
    std::int64_t type;
    const char* scheme;
    const char* page;
  };
  const Case cases[] = {
      {kAPayRouteWalletAuth, "aliminipayauth",
       "https://apps.example.test/cn/app/zhi-fu-bao-qian-bao-yu-e-bao/id333206289?mt=8"},
      {kAPayRouteWalletSafePay, "safepay",
       "https://apps.example.test/cn/app/kuai-jie-zhi-fu/id535715926?mt=8"},
  };
  for (const Case& c : cases) {
    // The quotes and the space in the order make the launch URL depend on both JSON and percent
    // escaping.
    route->callWithInfo("biz=1&sign=\"a b\"", "hostapp", c.type, Value(), results.block());
    // Tried: the launch URL with the escaped JSON; opened: the store page.
    auto opened = app.openedURLs();
    // One entry, not two: the launch attempt that failed is not listed among the opened URLs.
    ASSERT_EQ(opened.size(), 1u) << c.scheme;
    EXPECT_EQ(opened[0]->absoluteString(), c.page);
    ASSERT_EQ(results.received->size(), 1u);
    EXPECT_EQ(results.received->back()["memo"], Value("未装钱包客户端"));
    EXPECT_EQ(results.received->back()["result"], Value("4000"));
    results.received->clear();
    // Empties the list of opened URLs; otherwise the second case would count two store pages.
    app.resetForTesting();
  }
}

// The wallet's URL handler: records what it is opened with.
class RecordingWallet : public os::ui::URLHandler {
 public:
  std::vector<os::URLPtr> urls;
  // Returning true tells the application that the URL was handled, which keeps the route off its
  // store page and failure path.
  bool openURL(const os::URLPtr& url, const Value&) override {
    urls.push_back(url);
    return true;
  }
};

TEST_F(APayRouteTest, AnInstalledWalletGetsTheOrderAsEscapedJSONAndTheRouteWaits) {
  auto wallet = std::make_shared<RecordingWallet>();
  // Must come before the route call, because the route decides between wallet and store page while
  // it runs.
  app.registerURLHandler("safepay", wallet);
  route->callWithInfo("biz_content={\"a\":1}&sign=x", "hostapp", kAPayRouteWalletSafePay, Value(),
                      results.block());
  // Lets queued work run before the wallet's record is read. It also gives an unwanted early
  // result the chance to arrive before the last check says there is none.
  os::testing::runUntilIdle();
  ASSERT_EQ(wallet->urls.size(), 1u);
  // The pretty-printed JSON (two-space indent, " : ") escaped outside
  // "-._~" and the alphanumerics.
  const std::string launch = wallet->urls[0]->absoluteString();
  // Pins the exact bytes, including key order and whitespace. A quote inside the order is escaped
  // twice: JSON turns it into \" and percent escaping turns that into %5C%22. The opening brace,
  // line break and indent become %7B%0A%20%20.
  EXPECT_EQ(
      launch,
      "safepay://vedizeclient/?%7B%0A%20%20%22dataString%22%20%3A%20%22biz_content%3D%7B%5C%22a%5"
      "C%22%3A1%7D%26sign%3Dx%22%2C%0A%20%20%22fromAppUrlScheme%22%20%3A%20%22hostapp%22%2C%0A%20"
      "%20%22requestType%22%20%3A%20%22SafePay%22%0A%7D");
  // Undoes the two escapings in reverse order, percent first and JSON second, to show that the
  // wallet can recover the order unchanged whatever the layout of the text.
  auto json = os::stringByRemovingPercentEncoding(wallet->urls[0]->query());
  ASSERT_TRUE(json);
  Value payload = os::foundation::JSONSerialization::JSONObjectWithData(os::dataFromString(*json));
  EXPECT_EQ(payload, Value::dict({{"dataString", Value("biz_content={\"a\":1}&sign=x")},
                                  {"fromAppUrlScheme", Value("hostapp")},
                                  {"requestType", Value("SafePay")}}));
  // Handing the order to a wallet is not an outcome, so the block stays unused at this point.
  EXPECT_TRUE(results.received->empty());
}

// Hosts and prefix live in the one web service and outlast a page. Three routes in a row show
// which form of params replaces which value and which one it leaves alone.
TEST_F(APayRouteTest, DictionaryParamsSetMethodTitleAndHostsStringParamsThePrefix) {
  // This local hides the fixture's member of the same name; the checks below concern the route's
  // own service.
  auto service = route->webService();
  const Value params = Value::dict(
      {{"title", Value("收银台")},
       {"ap_h5_options",
        Value::dict({{"method", Value("POST")},
                     {"hosts", Value::array({Value("127.0.0.1"), Value("m.example.test")})}})}});
  route->callWithInfo("order", "host", kAPayRouteH5Cashier,
                      Value::dict({{"url", Value(cashierPage())}, {"params", params}}),
                      results.block());
  ASSERT_TRUE(service->whiteHostList());
  EXPECT_EQ(*service->whiteHostList(), (std::vector<std::string>{"127.0.0.1", "m.example.test"}));
  EXPECT_FALSE(service->paramsStr());
  auto page = service->currentWebVC();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->titleLabel()->text(), "收银台");
  EXPECT_EQ(page->urlReqest()->HTTPMethod(), "POST");
  // The recorder joins name and message with a colon, so the trailing colon means the warning had
  // an empty message.
  EXPECT_EQ(tracker->warnings, (std::vector<std::string>{"calledH5pay:"}));

  // A string route sets the prefix and keeps the list of the last one.
  service->closeWithResult(Value());
  // Lets the closing slide run out, so that the next route opens on a service that has finished
  // closing.
  os::testing::advance(0.3);
  route->callWithInfo("order", "host", kAPayRouteH5Cashier,
                      Value::dict({{"url", Value(cashierPage())},
                                   {"params", Value("https://m.example.test/return")}}),
                      results.block());
  EXPECT_EQ(service->paramsStr(), std::optional<std::string>("https://m.example.test/return"));
  ASSERT_TRUE(service->whiteHostList());
  // The two hosts of the first route are still there: text params replace the prefix and don't
  // touch the list.
  EXPECT_EQ(service->whiteHostList()->size(), 2u);
  // A dictionary without hosts clears the list.
  service->closeWithResult(Value());
  os::testing::advance(0.3);
  route->callWithInfo("order", "host", kAPayRouteH5Cashier,
                      Value::dict({{"url", Value(cashierPage())}, {"params", Value::dict()}}),
                      results.block());
  EXPECT_FALSE(service->whiteHostList());
  EXPECT_EQ(service->paramsStr(), std::optional<std::string>("https://m.example.test/return"));
}

// A method token can't contain spaces, slashes or line breaks. The value is dropped as a whole
// rather than cut down to "POST", and the request keeps its default GET.
TEST_F(APayRouteTest, AMethodThatIsNoHTTPTokenLeavesTheRequestGET) {
  const Value params = Value::dict(
      {{"ap_h5_options", Value::dict({{"method", Value("POST /evil HTTP/1.1\r\nX: y")}})}});
  route->callWithInfo("order", "host", kAPayRouteH5Cashier,
                      Value::dict({{"url", Value(cashierPage())}, {"params", params}}),
                      results.block());
  auto page = route->webService()->currentWebVC();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->urlReqest()->HTTPMethod(), "GET");
}

TEST_F(APayRouteTest, H5ModeIsOnForMainlandOrdersOnly) {
  struct Case {
    // The stored payment area. An empty one counts as mainland and hides the navigation bar, while
    // "hk" shows it.
    const char* area;
    bool barHidden;
  };
  for (const Case& c : {Case{"", true}, Case{"hk", false}}) {
    // Set before the route call, since the area is taken into account when the page opens.
    defaults()->setObject(Value(c.area), "zid_paymenttype");
    route->callWithInfo("order", "host", kAPayRouteH5Cashier,
                        Value::dict({{"url", Value(cashierPage())}, {"params", Value("")}}),
                        results.block());
    auto navi = route->webService()->naviVC();
    ASSERT_NE(navi, nullptr) << c.area;
    EXPECT_EQ(navi->isNavigationBarHidden(), c.barHidden) << c.area;
    // Closes the page and waits out the slide, so that the second area gets its own navigation
    // controller instead of finding the first one open.
    route->webService()->closeWithResult(Value());
    os::testing::advance(0.3);
  }
}

// A refused page must still finish the order. Payment and authorisation routes, with dictionary,
// text or absent params, are held to the same result.
TEST_F(APayRouteTest, AnH5PageThatRefusesToOpenEndsTheRouteAsAFailedLoad) {
  const Value failed = Value::dict(
      {{"memo", Value("web加载失败")}, {"result", Value("")}, {"resultStatus", Value("6002")}});
  struct Case {
    const char* name;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"no url",
       [&] {
         route->callWithInfo("order", "host", kAPayRouteH5Cashier, Value::dict(), results.block());
       }},
      {"an empty url, dictionary params",
       [&] {
         route->callWithInfo("order", "host", kAPayRouteH5Cashier,
                             Value::dict({{"url", Value("")}, {"params", Value::dict()}}),
                             results.block());
       }},
      {"an unreadable url, string params",
       [&] {
         route->callWithInfo("order", "host", kAPayRouteH5Cashier,
                             Value::dict({{"url", Value("http://[::1")}, {"params", Value("p")}}),
                             results.block());
       }},
      {"the authorisation page",
       [&] {
         route->authWithInfo(APayAuthInfo{}, kAPayRouteH5Cashier, Value::dict({{"url", Value("")}}),
                             results.block());
       }},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // Addresses that parse but are no web page: nothing there would ever end
  // the order.
  for (std::string address :
       {std::string("about:blank"), std::string("file:///etc/passwd"),
        std::string("javascript:alert(1)"), std::string("ftp://127.0.0.1/pay"),
        std::string("host://safepay/?resultStatus=9000"),
        cashierPage() + "?pad=" + std::string(1 << 20, 'a')}) {
    // The address is captured by value because the case runs after the loop variable is gone. The
    // last address is the ordinary cashier page with 1 << 20 = 1048576 padding characters in its
    // query, so it is refused despite its web scheme. The one with resultStatus=9000 must end as
    // "6002" too, not as a paid order.
    all.push_back({"not a web page", [this, address] {
                     route->callWithInfo(
                         "order", "host", kAPayRouteH5Cashier,
                         Value::dict({{"url", Value(address)}, {"params", Value::dict()}}),
                         results.block());
                   }});
  }
  for (const Case& c : all) {
    SCOPED_TRACE(c.name);
    results.received->clear();
    c.run();
    // No queue is pumped between the call and this check, so the result has to arrive
    // synchronously, and exactly once.
    ASSERT_EQ(results.received->size(), 1u) << "at once, through the route's block";
    EXPECT_EQ(results.received->back(), failed);
    // The service must already be closed, without a slide to wait for; the next case opens on it
    // immediately.
    EXPECT_EQ(route->webService()->phase(), VZPWebService::Phase::Closed);
    EXPECT_EQ(route->webService()->naviVC(), nullptr);
  }
}

#if OS_DCHECK_IS_ON()
TEST_F(APayRouteTest, EntryPointsCheckTheyRunOnTheMainQueue) {
  // The cashier stand-in's threads run: the child starts afresh.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Runs the call on another serial queue and waits for it, so the check fires inside the
  // statement that the death test's child process executes.
  EXPECT_DEATH(os::dispatch::makeSerialQueue("route.other")->sync([&] {
    route->callWithInfo("order", "host", kAPayRouteWalletSafePay, Value(), results.block());
  }),
               "called off the main queue");
}
#endif

TEST_F(APayRouteTest, TheCloseBecomesTheResultDictionary) {
  struct Case {
    const char* name;
    const char* endCode;  // stored "zid_endcode" ("" none)
    // When set, the return_url field is also lifted out of the result, up to the next "&". One
    // unescaping pass turns a%253Fb into a%3Fb; a second pass would turn it into a?b and change
    // the address.
    bool is12306;
    // The result text is unescaped as UTF-8: a%3D1%26b%3D%E4%BD%A0 gives a=1&b=你. %E4%BD holds
    // just two of that character's three bytes, so the text ends up empty while the status "9000"
    // is kept.
    Value params;
    Value expected;
  };
  // The status is chosen in order: end_code, then resultStatus, then the stored end code, then
  // "6001". With end_code "6002" and resultStatus "9000" the result says "6002"; with neither and
  // "6004" stored it says "6004".
  const Case cases[] = {
      {"no parameters, nothing stored", "", false, Value(),
       Value::dict({{"result", Value("")}, {"memo", Value("")}, {"resultStatus", Value("6001")}})},
      {"no parameters, an end code stored", "4000", false, Value(),
       Value::dict({{"result", Value("")}, {"memo", Value("")}, {"resultStatus", Value("4000")}})},
      {"escaped result and end_code", "", false,
       Value::dict({{"result", Value("a%3D1%26b%3D%E4%BD%A0")}, {"end_code", Value("9000")}}),
       Value::dict(
           {{"result", Value("a=1&b=你")}, {"resultStatus", Value("9000")}, {"memo", Value("")}})},
      {"end_code before resultStatus", "", false,
       Value::dict(
           {{"end_code", Value("6002")}, {"resultStatus", Value("9000")}, {"memo", Value("m")}}),
       Value::dict({{"result", Value("")}, {"resultStatus", Value("6002")}, {"memo", Value("m")}})},
      {"resultStatus alone", "", false, Value::dict({{"resultStatus", Value("8000")}}),
       Value::dict({{"result", Value("")}, {"resultStatus", Value("8000")}, {"memo", Value("")}})},
      {"neither status: the stored code", "6004", false, Value::dict({{"memo", Value("x")}}),
       Value::dict({{"result", Value("")}, {"resultStatus", Value("6004")}, {"memo", Value("x")}})},
      {"12306 return_url taken as it reads unescaped", "", true,
       Value::dict({{"result", Value("trade=1&return_url=https%3A%2F%2Fr.test%2Fa%253Fb&x=y")},
                    {"end_code", Value("9000")}}),
       Value::dict({{"result", Value("trade=1&return_url=https://r.test/a%3Fb&x=y")},
                    {"return_url", Value("https://r.test/a%3Fb")},
                    {"resultStatus", Value("9000")},
                    {"memo", Value("")}})},
      {"12306 without a return_url field", "", true, Value::dict({{"result", Value("a=1")}}),
       Value::dict(
           {{"result", Value("a=1")}, {"resultStatus", Value("6001")}, {"memo", Value("")}})},
      {"a result with bad escapes ends as empty", "", false,
       Value::dict({{"result", Value("%E4%BD")}, {"end_code", Value("9000")}}),
       Value::dict({{"result", Value("")}, {"resultStatus", Value("9000")}, {"memo", Value("")}})},
  };
  for (const Case& c : cases) {
    // An empty stored code counts as none, which is how the "6001" cases reach the default.
    defaults()->setObject(Value(c.endCode), "zid_endcode");
    defaults()->setBool(c.is12306, "zid_is12306");
    // Type 0 opens nothing but does store the block. It also reports its own failure at once,
    // which is cleared before the close is delivered.
    route->callWithInfo("order", "host", 0, Value(), results.block());
    results.received->clear();
    // Calls the delegate method directly, so the mapping is checked without a page or a slide.
    route->webService_closeWithParams(*route->webService(), c.params);
    ASSERT_EQ(results.received->size(), 1u) << c.name;
    EXPECT_EQ(results.received->back(), c.expected) << c.name;
  }
}

// Unlike a payment route, an authorisation without its wallet is silent: no store page opens and
// the block isn't called.
TEST_F(APayRouteTest, AuthorisationRoutes) {
  route->authWithInfo(APayAuthInfo("abc", std::nullopt, std::nullopt), kAPayRouteWalletAuth,
                      Value(), results.block());
  auto opened = app.openedURLs();
  // No wallet: nothing opens and nothing is reported.
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(results.received->empty());
  app.registerURLHandler("vedizeauth", std::make_shared<RecordingWallet>());
  route->authByPortalWithInfo(APayAuthInfo("abc", std::nullopt, std::nullopt));
  opened = app.openedURLs();
  // Still a single entry, as the attempt made before the handler was registered left none. The URL
  // is the fixed start and query, an "&", and the id from the auth info.
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0]->absoluteString(),
            "vedizeauth://platformapi/startapp?appId=20000122&approveType=005&scope=kuaijie&"
            "prodcutId=WAP_FAST_LOGIN&thirdpartyId=abc");
  // The page address comes from the extern info and no params entry is needed. The authorisation
  // page opens with its navigation bar hidden.
  route->authWithInfo(APayAuthInfo{}, kAPayRouteH5Cashier,
                      Value::dict({{"url", Value(cashierPage())}}), results.block());
  ASSERT_NE(route->webService()->naviVC(), nullptr);
  EXPECT_TRUE(route->webService()->naviVC()->isNavigationBarHidden());
}

}  // namespace
}  // namespace h5_test
