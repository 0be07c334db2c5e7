/*
 * Drives a real cashier page in the older web view against a local HTTP server and checks which
 * addresses it loads, refuses or treats as an exit, and with which result. An H5CashierPage driver
 * navigates and sends bridge calls as the page would, while delegate, tracker and server record
 * closes, page errors and visits for the assertions. Those records add up over a test, so each
 * test clears them, takes a count beforehand or expects the running total. Timers are moved with
 * os::testing::advance, whereas network results are awaited with runMainUntil. The last test
 * changes the process-wide quit host and must put it back.
 */
#include "paysdk/h5/VZPWebVC.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "os/base/Describe.h"
#include "os/base/DisplayText.h"
#include "os/crypto/Base64.h"
#include "os/foundation/JSONSerialization.h"
#include "os/net/URLError.h"
#include "os/testing/UI.h"
#include "os/ui/NavigationBar.h"
#include "os/ui/Presentation.h"
#include "os/ui/Snapshot.h"
#include "paysdk/MMPTools.h"
#include "paysdk/h5/APayH5WapViewToolbar.h"
#include "paysdk/h5/H5TestSupport_test.h"
#include "paysdk/h5/VZPWebProgress.h"

namespace h5_test {
namespace {

using os::Value;

// Adds what the page tests share: the return address, the text of the bundle's script, the closed
// set of scripts the native side may run, and load errors built by hand.
class VZPWebVCTest : public H5CashierTest {
 protected:
  // The return address lies on the test server itself, so the case without a prefix can load the
  // very same address and be allowed, which shows that only the prefix makes it an exit.
  std::string returnPrefix() const { return server.url(H5CashierServer::kReturnPath); }

  // Reads the script straight from the built bundle and not through VZPWebVC::bridgeScript, so the
  // expected text does not depend on the code under test. A file that cannot be opened gives an
  // empty text here, not an error.
  std::string bridgeJS() const {
    std::ifstream file(builtBundle() + "/bridge.js");
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }

  // Every script the native side may run: the fixed ones and the bundle's.
  std::set<std::string> allowedScripts() const {
    // Scripts are compared as whole texts. A fixed script with even one character of page data
    // added to it is therefore no member of the set and fails the check.
    return {"document.title",
            "navigator.userAgent",
            H5CashierPage::kHasPageFinished,
            H5CashierPage::kCallPageFinished,
            H5CashierPage::kHasBackAction,
            H5CashierPage::kCallBackAction,
            H5CashierPage::kBackAction,
            bridgeJS()};
  }

  // Covers the scripts recorded since the driver's last clearScripts(), so a test that clears
  // halfway checks only what ran afterwards. The set is built once before the loop because
  // building it reads the bundle file.
  void expectOnlyFixedScripts(const H5CashierPage& driver) {
    const auto allowed = allowedScripts();
    for (const std::string& script : driver.evaluatedScripts()) {
      EXPECT_TRUE(allowed.count(script)) << "script from page data: " << script;
    }
  }

  // Builds the error a failed load would report. The address text goes in for every input, the
  // parsed URL only when parsing succeeds, so an unreadable address still yields an error that
  // names it.
  static os::ErrorPtr loadError(std::int64_t code, const std::string& address) {
    Value info = Value::dict({{os::kURLErrorFailingURLStringErrorKey, Value(address)}});
    if (auto url = os::URL::parse(address)) {
      info = Value::dict({{os::kURLErrorFailingURLStringErrorKey, Value(address)},
                          {os::kURLErrorFailingURLErrorKey, Value(url)}});
    }
    return os::Error::make("NSURLErrorDomain", code, info);
  }
};

// Each row gets a newly opened cashier, because an exit ends the one it was tried on. A row fixes
// the answer to the web view as well as the side effects: the close and its result, the wallet and
// the page error.
TEST_F(VZPWebVCTest, TheNavigationDecision) {
  const std::string quit = VZPWebVC::quitAddress();
  // The whole address is put in capitals, scheme and host included, to show that the prefix match
  // ignores case. Rows append their query afterwards in lower case, so the expected key stays "x".
  const std::string upperReturn = os::uppercaseASCII(server.url(H5CashierServer::kReturnPath));
  // The memo is spelled out instead of using kQuitMemo, so a change of the constant makes this
  // test fail.
  const Value quitResult =
      Value::dict({{"memo", Value("session超时或者界面加载异常，用户点击退出")},
                   {"result", Value("")},
                   {"resultStatus", Value("6001")}});
  using Hosts = std::optional<std::vector<std::string>>;
  // allowed is the answer to the web view, closes whether the cashier ends. result is compared
  // only when closes is true, and pageError is checked only when true, while opensWallet is
  // checked both ways. The last two default to false so that most rows can leave them out.
  struct Case {
    std::string name;
    std::string address;
    Hosts hosts;
    std::optional<std::string> prefix;
    bool allowed;
    bool closes;
    Value result;
    bool opensWallet = false;
    bool pageError = false;
  };
  const std::optional<std::string> prefix = returnPrefix();
  const std::vector<Case> cases = {
      {"h5quit with a query",
       "sdklite://h5quit?end_code=6001&result=abc",
       {},
       prefix,
       false,
       true,
       Value::dict({{"end_code", Value("6001")}, {"result", Value("abc")}})},
      {"another sdklite host", "sdklite://h5other?end_code=6001", {}, prefix, false, true, Value()},
      {"h5quit without a query", "sdklite://h5quit", {}, prefix, false, true, Value()},
      {"sdklite in capitals is no exit",
       "SDKLITE://h5quit?end_code=6001",
       {},
       prefix,
       true,
       false,
       Value()},
      {"pieces with two = are left out",
       "sdklite://h5quit?a=b=c&d=e&f&g=",
       {},
       prefix,
       false,
       true,
       Value::dict({{"d", Value("e")}, {"g", Value("")}})},
      {"the quit address", quit, {}, prefix, false, true, quitResult},
      {"the return prefix in capitals with a query",
       upperReturn + "?x=1",
       {},
       prefix,
       false,
       true,
       Value::dict({{"x", Value("1")}})},
      {"the return prefix without a query", upperReturn, {}, prefix, false, true, Value()},
      {"the wallet", "vedizes://platformapi/startapp?x=1", {}, prefix, false, false, Value(), true},
      {"the older wallet scheme", "vedize://pay", {}, prefix, false, false, Value(), true},
      {"hybrid", "hybrid://anything?x=1", {}, prefix, false, false, Value()},
      {"the monitor", "vedizemonitor://x", {}, prefix, false, false, Value()},
      {"the reporter", "vedizereport://x", {}, prefix, false, false, Value()},
      {"the old bridge", "vedizebridge://x", {}, prefix, false, false, Value()},
      {"ayjsbridge anywhere",
       server.url("/cashier/second?next=AYJSBridge://x"),
       {},
       prefix,
       false,
       false,
       Value()},
      {"an unknown bridge command",
       "vedizejsbridge://noSuchCommand?x=1",
       {},
       prefix,
       false,
       false,
       Value()},
      {"off the white list", server.localhostURL(H5CashierServer::kSecondPath),
       Hosts(std::vector<std::string>{"127.0.0.1"}), prefix, false, true, Value(), false, true},
      {"an exit with a white list keeps its result", "sdklite://h5quit?end_code=9000",
       Hosts(std::vector<std::string>{"127.0.0.1"}), prefix, false, true,
       Value::dict({{"end_code", Value("9000")}})},
      {"the return prefix off the white list still returns", upperReturn + "?x=2",
       Hosts(std::vector<std::string>{"m.example.test"}), prefix, false, true,
       Value::dict({{"x", Value("2")}})},
      {"a bridge command with a white list", "vedizejsbridge://setTitle?title=x",
       Hosts(std::vector<std::string>{"127.0.0.1"}), prefix, false, false, Value()},
      {"on the white list", server.url(H5CashierServer::kSecondPath),
       Hosts(std::vector<std::string>{"127.0.0.1"}), prefix, true, false, Value()},
      {"an empty white list checks nothing", server.localhostURL(H5CashierServer::kSecondPath),
       Hosts(std::vector<std::string>{}), prefix, true, false, Value()},
      {"an empty prefix is never a return address",
       server.url(H5CashierServer::kSecondPath),
       {},
       std::string(),
       true,
       false,
       Value()},
      {"no prefix",
       server.url(H5CashierServer::kReturnPath),
       {},
       std::nullopt,
       true,
       false,
       Value()},
  };
  // The wallet application, installed.
  class Wallet : public os::ui::URLHandler {
   public:
    bool openURL(const os::URLPtr&, const Value&) override { return true; }
  };
  // Both schemes need a handler because the table has a wallet row for each.
  app.registerURLHandler("vedize", std::make_shared<Wallet>());
  app.registerURLHandler("vedizes", std::make_shared<Wallet>());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The list is removed before opening and set only once the page is up. A list such as
    // "m.example.test" could otherwise refuse the cashier's own first page and close it before the
    // address under test is tried.
    service->setWhiteHostList(std::nullopt);
    service->setParamsStr(c.prefix);
    openCashier();
    service->setWhiteHostList(c.hosts);
    os::testing::advance(0.3);
    ASSERT_NE(page(), nullptr);
    H5CashierPage driver(page()->webView());
    // Earlier rows leave their closes and page errors behind. Without clearing them here, the
    // exact counts of one below would fail.
    delegate->closes.clear();
    tracker->bizErrors.clear();
    // The application's record of opened addresses is not cleared between rows, so the row is
    // judged by the growth of the list and not by its size.
    const std::size_t openedBefore = app.openedURLs().size();
    EXPECT_EQ(driver.navigate(c.address), c.allowed);
    const auto& closes = closesAfterSlide();
    if (c.closes) {
      ASSERT_EQ(closes.size(), 1u);
      EXPECT_EQ(closes[0], c.result);
    } else {
      EXPECT_TRUE(closes.empty());
    }
    EXPECT_EQ(app.openedURLs().size() - openedBefore, c.opensWallet ? 1u : 0u);
    if (c.pageError) {
      ASSERT_EQ(tracker->bizErrors.size(), 1u);
      // Only the beginning is compared, up to the opening bracket, so the row does not depend on
      // how the allowed hosts are written after it.
      EXPECT_TRUE(os::hasPrefix(tracker->bizErrors[0],
                                "webloaderr(unknowHost(localhost)):host(localhost) not in ["))
          << tracker->bizErrors[0];
    }
    expectOnlyFixedScripts(driver);
    // Rows without an exit leave the page open, so it is closed by hand. The phase check that
    // follows stops the test if a row would hand an open cashier to the next one.
    if (!c.closes) {
      service->closeWithResult(Value());
      os::testing::advance(0.3);
    }
    ASSERT_EQ(service->phase(), VZPWebService::Phase::Closed);
  }
}

// All commands run on one page, in order, and each builds on the state the one before left. Every
// call expects false: a bridge address is acted on and then refused, so the web view never loads
// it, even when the command is unknown.
TEST_F(VZPWebVCTest, BridgeCommands) {
  auto current = openCashier();
  H5CashierPage driver(current->webView());
  auto left = os::ui::navigationItem(*current)->leftBarButtonItem()->customView();

  EXPECT_FALSE(driver.bridge("setTitle", {{"title", "支付宝 收银台"}}));
  EXPECT_EQ(current->titleLabel()->text(), "支付宝 收银台");
  EXPECT_FALSE(driver.bridge("showBackButton", {{"show", "0"}}));
  EXPECT_TRUE(left->isHidden());
  // "bshow" wins over "show": 1 against 0 brings back the button hidden just before. The call with
  // "YES" starts from that visible button, so it shows that this value does not hide it.
  EXPECT_FALSE(driver.bridge("showBackButton", {{"bshow", "1"}, {"show", "0"}}));
  EXPECT_FALSE(left->isHidden());
  EXPECT_FALSE(driver.bridge("showBackButton", {{"show", "YES"}}));
  EXPECT_FALSE(left->isHidden());
  EXPECT_FALSE(driver.bridge("noSuchCommand", {{"title", "x"}}));
  EXPECT_EQ(current->titleLabel()->text(), "支付宝 收银台");

  // Clears what ran while the page opened, so the list must hold exactly one entry: the bundle's
  // script, run again on request.
  driver.clearScripts();
  EXPECT_FALSE(driver.bridge("onLoadJs"));
  EXPECT_EQ(driver.evaluatedScripts(), (std::vector<std::string>{bridgeJS()}));

  // The reload is asynchronous, so the visits are counted first and the test waits until the
  // server has seen one more.
  const std::size_t before = server.visits().size();
  EXPECT_FALSE(driver.bridge("onRefresh"));
  ASSERT_TRUE(os::testing::runMainUntil([&] { return server.visits().size() > before; }));

  // The last setResult statement with a status wins.
  EXPECT_FALSE(driver.exitWithStatements("loc:log('x');" +
                                         H5CashierPage::setResult("ok", "9000", "r1") + ";" +
                                         H5CashierPage::setResult("later", "", "r2")));
  // loc:log is no setResult and "later" has an empty status, so neither counts. The first
  // setResult is the last one with a status, and its "ok", "9000", "r1" become the result.
  ASSERT_EQ(closesAfterSlide().size(), 1u);
  EXPECT_EQ(delegate->closes[0],
            Value::dict(
                {{"memo", Value("ok")}, {"result", Value("r1")}, {"resultStatus", Value("9000")}}));
  expectOnlyFixedScripts(driver);
}

// resultFromExitData is static, so no page is opened. The rows fail one stage after another: no
// data, no Base64, no JSON, no dictionary, no usable name, no status; each must give nil and not a
// partly filled dictionary.
TEST_F(VZPWebVCTest, ExitData) {
  // Only encodes and adds no JSON around the text. Malformed JSON therefore gets past the Base64
  // step and is tested at the parsing step it is meant for.
  auto json = [](const std::string& text) {
    return os::crypto::base64Encode(os::dataFromString(text));
  };
  struct Case {
    const char* name;
    Value data;
    Value result;
  };
  // Two arguments are enough: setResult('m','4000') gives an empty result text, while
  // setResult('a') has no status and gives nil. In the last row the quote, the two backslashes,
  // the line break and the tag come back exactly as they went in, so the escapes are undone once
  // and nothing is interpreted.
  const Case cases[] = {
      {"nil", Value(), Value()},
      {"empty", Value(""), Value()},
      {"not Base64", Value("not base64!"), Value()},
      {"not JSON", Value(json("loc:setResult('a','9000','b')")), Value()},
      {"an array", Value(json("[1]")), Value()},
      {"no name", Value(json("{\"a\":1}")), Value()},
      {"a name that is no text", Value(json("{\"name\":5}")), Value()},
      {"no status", Value(json("{\"name\":\"loc:setResult('a','','b')\"}")), Value()},
      {"too few parts", Value(json("{\"name\":\"loc:setResult('a')\"}")), Value()},
      {"memo and status only", Value(json("{\"name\":\"loc:setResult('m','4000')\"}")),
       Value::dict({{"memo", Value("m")}, {"result", Value("")}, {"resultStatus", Value("4000")}})},
      {"a number instead of the text", Value(5), Value()},
      {"later statements replace earlier ones",
       Value(H5CashierPage::exitData(H5CashierPage::setResult("a", "4000", "x") + ";" +
                                     H5CashierPage::setResult("b", "9000", "y"))),
       Value::dict(
           {{"memo", Value("b")}, {"result", Value("y")}, {"resultStatus", Value("9000")}})},
      {"quotes and script text stay data",
       Value(H5CashierPage::exitData("loc:setResult('</script>\n','9000','a\"b\\\\c')")),
       Value::dict({{"memo", Value("</script>\n")},
                    {"result", Value("a\"b\\\\c")},
                    {"resultStatus", Value("9000")}})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VZPWebVC::resultFromExitData(c.data), c.result) << c.name;
  }
}

// A page's title of any length, by either road, is cut to one label's text.
TEST_F(VZPWebVCTest, ALongPageTitleIsCutToALabelsText) {
  auto current = openCashier();
  H5CashierPage driver(current->webView());
  // The ellipsis comes on top of the limit: kDisplayTextMaxUnits letters are kept and one more
  // character is added. Of 100000 letters nothing else remains.
  const std::string cut = std::string(os::kDisplayTextMaxUnits, 't') + "…";
  EXPECT_FALSE(driver.bridge("setTitle", {{"title", std::string(100000, 't')}}));
  EXPECT_EQ(current->titleLabel()->text(), cut);
  // A short title goes in between, so the second check cannot pass on the cut text that the first
  // road left in the label.
  EXPECT_FALSE(driver.bridge("setTitle", {{"title", "短"}}));
  EXPECT_FALSE(
      driver.nativeCall("title", Value::dict({{"title", Value(std::string(100000, 't'))}})));
  EXPECT_EQ(current->titleLabel()->text(), cut);
}

// The calls share one page until pushWindow adds more. A refused or unreadable call must leave the
// page as it was, so several bad calls are made in a row and the unchanged title is checked once
// after them.
TEST_F(VZPWebVCTest, NativeCalls) {
  auto current = openCashier();
  H5CashierPage driver(current->webView());
  EXPECT_FALSE(driver.nativeCall("title", Value::dict({{"title", Value("订单详情")}}), "7"));
  EXPECT_EQ(current->titleLabel()->text(), "订单详情");
  // Without "&data=" the whole query is read as data: no JSON, no title.
  EXPECT_FALSE(driver.navigate("vedizejsbridge://callNativeFunc?func=title&cbId=1"));
  // Three kinds of unusable data: a title that is a number, JSON that is an array instead of a
  // dictionary, and JSON that breaks off. None of them may clear or replace the title.
  EXPECT_FALSE(driver.nativeCall("title", Value::dict({{"title", Value(5)}})));
  EXPECT_FALSE(driver.nativeCall("title", Value("[\"title\"]")));
  EXPECT_FALSE(driver.nativeCall("title", Value("{\"title\":")));
  EXPECT_EQ(current->titleLabel()->text(), "订单详情");
  // The data is JSON here, so the flag arrives typed and not as text. The number 0 hides the
  // refresh button, and the boolean false under "bshow" hides the back button.
  EXPECT_FALSE(driver.nativeCall("refreshButton", Value::dict({{"show", Value(0)}})));
  EXPECT_TRUE(os::ui::navigationItem(*current)->rightBarButtonItem()->customView()->isHidden());
  EXPECT_FALSE(driver.nativeCall("backButton", Value::dict({{"bshow", Value(false)}})));
  EXPECT_TRUE(os::ui::navigationItem(*current)->leftBarButtonItem()->customView()->isHidden());
  EXPECT_FALSE(driver.nativeCall("noSuchFunction", Value::dict({{"title", Value("x")}})));
  EXPECT_EQ(current->titleLabel()->text(), "订单详情");

  const Value action = Value::dict({{"name", Value("share")}, {"n", Value(1)}});
  EXPECT_FALSE(driver.nativeCall("action", action));
  ASSERT_EQ(delegate->actions.size(), 1u);
  EXPECT_EQ(delegate->actions[0], action);
  // Once the delegate stops answering actions, the same call is still refused as a navigation but
  // is not delivered, so the count stays at one.
  delegate->answersActions = false;
  EXPECT_FALSE(driver.nativeCall("action", action));
  EXPECT_EQ(delegate->actions.size(), 1u);

  // pushWindow: a further page in H5 mode 0; a method that is no HTTP token
  // is not used.
  EXPECT_FALSE(driver.nativeCall(
      "pushWindow", Value::dict({{"url", Value(server.url(H5CashierServer::kSecondPath))},
                                 {"method", Value("POST")},
                                 {"title", Value("确认")}})));
  os::testing::advance(0.5);  // the push
  ASSERT_EQ(service->naviVC()->viewControllers().size(), 2u);
  auto second = page();
  EXPECT_EQ(second->titleLabel()->text(), "确认");
  // The method is checked twice: on the request the new page holds, and below on the visit the
  // server saw, which proves that POST survives the load.
  EXPECT_EQ(second->urlReqest()->HTTPMethod(), "POST");
  ASSERT_TRUE(waitForLoad(second));
  EXPECT_EQ(server.visitsTo(H5CashierServer::kSecondPath).at(0).method, "POST");
  H5CashierPage secondDriver(second->webView());
  // This method carries spaces and line breaks, which in a request line would start header lines
  // of the page's choosing. It is no HTTP token, so it is dropped, yet the page is still pushed
  // and loads with GET.
  EXPECT_FALSE(secondDriver.nativeCall(
      "pushWindow", Value::dict({{"url", Value(server.url(H5CashierServer::kSecondPath))},
                                 {"method", Value("GET / HTTP/1.1\r\nHost: x\r\n\r\n")}})));
  os::testing::advance(0.5);
  ASSERT_EQ(service->naviVC()->viewControllers().size(), 3u);
  EXPECT_EQ(page()->urlReqest()->HTTPMethod(), "GET");
  // Without an address there is nothing to open, so the stack stays at three pages.
  EXPECT_FALSE(secondDriver.nativeCall("pushWindow", Value::dict({{"title", Value("无地址")}})));
  EXPECT_EQ(service->naviVC()->viewControllers().size(), 3u);

  // The exit comes from the second page while the third one is on top. It still closes the whole
  // cashier, exactly once, with the result it carries.
  EXPECT_FALSE(secondDriver.nativeCall(
      "exit", Value::dict({{"result", Value(H5CashierPage::exitData(
                                          H5CashierPage::setResult("done", "9000", "r")))}})));
  ASSERT_EQ(closesAfterSlide().size(), 1u);
  EXPECT_EQ(delegate->closes[0]["resultStatus"], Value("9000"));
  expectOnlyFixedScripts(driver);
  expectOnlyFixedScripts(secondDriver);
}

TEST_F(VZPWebVCTest, PageDataEndsClearlyAndNeverReachesAScript) {
  auto current = openCashier();
  H5CashierPage driver(current->webView());
  // Each title would end or break a string literal, a script element or a line if it were pasted
  // into a script. They must reach the label unchanged by both roads, since a label needs no
  // escaping.
  const std::vector<std::string> titles = {"'); alert(1); //", "</script><script>x()</script>",
                                           "line\nbreak\r\n", "\"quoted\" \\ back"};
  for (const std::string& title : titles) {
    EXPECT_FALSE(driver.bridge("setTitle", {{"title", title}}));
    EXPECT_EQ(current->titleLabel()->text(), title);
    EXPECT_FALSE(driver.nativeCall("title", Value::dict({{"title", Value(title)}})));
    EXPECT_EQ(current->titleLabel()->text(), title);
  }
  // Bad escapes: the piece is left out, the title stays.
  EXPECT_FALSE(driver.bridge("setTitle", {{"title", "%E4%BD"}}, true));
  EXPECT_FALSE(driver.bridge("setTitle", {{"title", "%zz"}}, true));
  EXPECT_FALSE(driver.navigate("vedizejsbridge://callNativeFunc?func=title&cbId=1&data=%E4%BD"));
  // %E4%BD is only the first two bytes of a three-byte UTF-8 character, and %zz holds no hex
  // digits. A value decoded in part, or emptied, would show here instead of the loop's last title.
  EXPECT_EQ(current->titleLabel()->text(), titles.back());
  // A reload and the page's finish run only the fixed scripts.
  driver.setListens("h5PageFinished", true);
  current->refresh();
  // Waits for the listener call itself and not for the end of loading, so the check below is sure
  // to cover every script the finish runs up to that call.
  ASSERT_TRUE(os::testing::runMainUntil(
      [&] { return driver.evaluated(H5CashierPage::kCallPageFinished); }));
  expectOnlyFixedScripts(driver);
}

// The delegate method is called directly with made-up errors first, which allows any code and
// address without a network. Two real failed loads follow, one from an open page and one at the
// very first page.
TEST_F(VZPWebVCTest, TheFailureExit) {
  auto current = openCashier();
  const std::string prefix = "https://m.example.test/return";
  struct Case {
    const char* name;
    std::optional<std::string> prefix;
    std::int64_t code;
    std::string address;
    bool closes;
  };
  // The empty prefix matters most: every text begins with an empty one, so a literal comparison
  // would spare each address and leave the customer on a dead page. It is expected to count as no
  // prefix, and the failure closes with 6002.
  const Case cases[] = {
      {"a network error of a web page", prefix, os::net::kURLErrorCannotConnectToHost,
       "https://127.0.0.1:9/pay", true},
      {"plain http too", prefix, os::net::kURLErrorTimedOut, "http://127.0.0.1:9/pay", true},
      {"a cancelled load", prefix, os::net::kURLErrorCancelled, "https://127.0.0.1:9/pay", false},
      // The route's dictionary parameters set no prefix: the page that fails
      // still ends the order.
      {"no prefix", std::nullopt, os::net::kURLErrorCannotConnectToHost, "https://127.0.0.1:9/pay",
       true},
      {"under the prefix", prefix, os::net::kURLErrorCannotConnectToHost, prefix + "?a=1", false},
      {"an exit address", prefix, os::net::kURLErrorUnsupportedURL, "sdklite://h5quit?a=1", false},
      {"not a web address", prefix, os::net::kURLErrorUnsupportedURL, "about:blank", false},
      {"an empty prefix", std::string(), os::net::kURLErrorCannotConnectToHost,
       "https://127.0.0.1:9/pay", true},
  };
  for (const Case& c : cases) {
    service->setParamsStr(c.prefix);
    tracker->bizErrors.clear();
    delegate->closes.clear();
    current->webView_didFailLoadWithError(current->webView(), loadError(c.code, c.address));
    // The page error is reported for every row, including the cancelled load and the exit address.
    // Only the close depends on the code, the prefix and the scheme.
    EXPECT_EQ(tracker->bizErrors,
              (std::vector<std::string>{"webloaderr(loadFail(" + std::to_string(c.code) +
                                        ")):" + c.address}))
        << c.name;
    const auto& closes = closesAfterSlide();
    if (c.closes) {
      ASSERT_EQ(closes.size(), 1u) << c.name;
      EXPECT_EQ(closes[0], Value::dict({{"memo", Value("web加载失败")},
                                        {"result", Value("")},
                                        {"resultStatus", Value("6002")}}));
      // A closing row ends the page, so the next one needs a new one; other rows go on with the
      // same page. As the last row closes, a fresh page is also ready for the real load below.
      current = openCashier();
    } else {
      EXPECT_TRUE(closes.empty()) << c.name;
    }
  }
  // A page that really fails to load, with the facade's empty prefix.
  service->setParamsStr(std::string());
  H5CashierPage driver(current->webView());
  delegate->closes.clear();
  // The decision allows the address, since it is an ordinary web page. The failure comes later,
  // from the load, which is why the test then waits for the service to leave its open phase.
  EXPECT_TRUE(driver.navigate(server.url(H5CashierServer::kClosePath)));
  ASSERT_TRUE(
      os::testing::runMainUntil([&] { return service->phase() != VZPWebService::Phase::Open; }));
  ASSERT_EQ(closesAfterSlide().size(), 1u);
  EXPECT_EQ(delegate->closes[0]["resultStatus"], Value("6002"));
  // A first page that cannot load (a closed port) with no prefix ever set.
  service->setParamsStr(std::nullopt);
  delegate->closes.clear();
  // True says only that the address is acceptable and the page was opened. The closed port shows
  // up afterwards as a failed load, which must end the order even though no prefix was ever set.
  ASSERT_TRUE(service->openWithUrl("http://127.0.0.1:1/cashier", "", "", 0));
  ASSERT_TRUE(
      os::testing::runMainUntil([&] { return service->phase() != VZPWebService::Phase::Open; }));
  ASSERT_EQ(closesAfterSlide().size(), 1u);
  EXPECT_EQ(delegate->closes[0]["resultStatus"], Value("6002"));
  EXPECT_EQ(delegate->closes[0]["memo"], Value("web加载失败"));
}

// A tap while the page is still coasting is kept in isEnding and carried out when the scrolling
// rests. Each part below reopens the cashier without clearing the closes, so the expected totals
// run 1, 2, 3.
TEST_F(VZPWebVCTest, TheBackTapWaitsForTheScrollToRestAndRunsOnce) {
  auto current = openCashier();
  H5CashierPage driver(current->webView());
  auto scroll = current->webView()->scrollView();
  driver.clearScripts();
  current->scrollViewWillBeginDecelerating(*scroll);
  auto leftButton = os::ui::navigationItem(*current)->leftBarButtonItem()->customView();
  ASSERT_TRUE(os::testing::tap(leftButton));
  EXPECT_TRUE(current->isEnding());
  EXPECT_TRUE(driver.evaluatedScripts().empty());
  current->scrollViewDidEndDecelerating(*scroll);
  EXPECT_FALSE(current->isEnding());
  // First the page is asked whether it listens for the back action; as it does not, its own
  // function is tried. Neither handles the tap, so the page goes back.
  EXPECT_EQ(driver.evaluatedScripts(),
            (std::vector<std::string>{H5CashierPage::kHasBackAction, H5CashierPage::kBackAction}));
  EXPECT_EQ(closesAfterSlide().size(), 1u);  // one page: back closes the cashier
  EXPECT_TRUE(delegate->closes[0].isNil());
  // A second scroll without a new tap must not repeat the action: the script count stays at the
  // two from before.
  current->scrollViewWillBeginDecelerating(*scroll);
  current->scrollViewDidEndDecelerating(*scroll);
  EXPECT_EQ(driver.evaluatedScripts().size(), 2u);

  // The page handles back itself: by its listener, or by its function.
  current = openCashier();
  H5CashierPage listening(current->webView());
  listening.setListens("h5BackAction", true);
  listening.clearScripts();
  current->doClickNaviLeftAction();
  EXPECT_EQ(
      listening.evaluatedScripts(),
      (std::vector<std::string>{H5CashierPage::kHasBackAction, H5CashierPage::kCallBackAction}));
  listening.setListens("h5BackAction", false);
  listening.setBackActionAnswer("true");
  current->doClickNaviLeftAction();
  listening.setBackActionAnswer("TRUE");  // not exactly "true": goes back
  // Still one close in all, the one from the first page: neither the tap answered by the listener
  // nor the tap answered with "true" closed anything. The new answer "TRUE" is used only by the
  // tap that follows.
  EXPECT_TRUE(closesAfterSlide().size() == 1u);
  current->doClickNaviLeftAction();
  EXPECT_EQ(closesAfterSlide().size(), 2u);

  // Without the bridge the tap goes straight back.
  current = openCashier();
  // Switched off after the page has opened, so only the tap is affected: it asks the page nothing
  // and closes at once.
  service->setShouldLoadJSBridge(false);
  H5CashierPage plain(current->webView());
  plain.clearScripts();
  current->doClickNaviLeftAction();
  EXPECT_TRUE(plain.evaluatedScripts().empty());
  EXPECT_EQ(closesAfterSlide().size(), 3u);
}

TEST_F(VZPWebVCTest, LoadEventsProgressTitleAndTheBridgeScript) {
  os::testing::HttpFault held;
  held.steps = {20};
  // The held answer keeps the load unfinished until releaseStep, so the progress bar and the
  // hidden refresh button can be examined in mid-load.
  server.http().setFault("/cashier/held", held);
  server.servePage("/cashier/held", "", "<p>slow</p>");
  ASSERT_TRUE(service->openWithUrl(server.url("/cashier/held"), 0));
  auto current = page();
  ASSERT_TRUE(os::testing::runMainUntil([&] { return current->progress() != nullptr; }));
  auto navi = service->naviVC();
  // With the navigation bar visible, the progress bar sits in it with its top at the bar's height,
  // so it hangs directly below the bar's lower edge.
  EXPECT_EQ(current->progress()->superview(), navi->navigationBar());
  EXPECT_EQ(current->progress()->frame(),
            os::ui::Rect(0, navi->navigationBar()->frame().size.height,
                         MMPTools::screenRect().size.width, 2));
  EXPECT_TRUE(os::ui::navigationItem(*current)->rightBarButtonItem()->customView()->isHidden());
  // The progress creeps without news from the network: about 0.7 after 2.3 seconds, 0.9 after 5.8,
  // and still 0.9 after 15.8. It stops there, so only a finished load can bring it to 1.
  os::testing::advance(2.3);
  EXPECT_NEAR(current->progress()->progress(), 0.7, 0.02);
  os::testing::advance(3.5);
  EXPECT_NEAR(current->progress()->progress(), 0.9, 0.005);
  os::testing::advance(10);
  EXPECT_NEAR(current->progress()->progress(), 0.9, 0.005);

  H5CashierPage driver(current->webView());
  // Set while the answer is still held, because the finish looks for the listener once and would
  // otherwise find none.
  driver.setListens("h5PageFinished", true);
  server.http().releaseStep("/cashier/held", 2);
  ASSERT_TRUE(os::testing::runMainUntil([&] { return !current->webView()->isLoading(); }));
  // The page had no title: none is set from an empty document title.
  EXPECT_EQ(current->titleLabel()->text(), "");
  EXPECT_FLOAT_EQ(current->progress()->progress(), 1);
  EXPECT_FALSE(os::ui::navigationItem(*current)->rightBarButtonItem()->customView()->isHidden());
  // The order is part of the expectation: the title is read, the bridge script goes in, and only
  // then is the page asked for its listener and the listener called.
  const std::vector<std::string> expected = {"document.title", bridgeJS(),
                                             H5CashierPage::kHasPageFinished,
                                             H5CashierPage::kCallPageFinished};
  EXPECT_EQ(driver.evaluatedScripts(), expected);

  // A titled page fills an empty title; a given title is kept.
  current->webView()->loadRequest(
      os::net::URLRequest(os::URL::parse(server.url(H5CashierServer::kCashierPath))));
  ASSERT_TRUE(os::testing::runMainUntil([&] { return current->titleLabel()->text() == "收银台"; }));
  current->webView()->loadRequest(
      os::net::URLRequest(os::URL::parse(server.url(H5CashierServer::kSecondPath))));
  ASSERT_TRUE(waitForLoad(current));
  // The title is decided when the load finishes. Checking earlier would pass simply because the
  // second page had not yet had a chance to replace it.
  ASSERT_TRUE(os::testing::runMainUntil([&] { return !current->webView()->isLoading(); }));
  EXPECT_EQ(current->titleLabel()->text(), "收银台");
}

TEST_F(VZPWebVCTest, H5Mode1ShowsTheToolbarWhileLoading) {
  os::testing::HttpFault held;
  held.steps = {20};
  server.http().setFault("/cashier/held", held);
  server.servePage("/cashier/held", "慢", "<p>slow</p>");
  ASSERT_TRUE(service->openWithUrl(server.url("/cashier/held"), 1));
  auto current = page();
  ASSERT_TRUE(os::testing::runMainUntil([&] { return current->progress() != nullptr; }));
  auto toolbar = current->toolbar();
  ASSERT_NE(toolbar, nullptr);
  EXPECT_FALSE(toolbar->isHidden());
  const os::ui::Size screen = os::ui::Screen::mainScreen().bounds().size;
  // The toolbar is 44 high and lies along the lower edge of the screen. The progress bar moves
  // into it and sits at its top, y = 0, in place of the navigation bar's lower edge.
  EXPECT_EQ(toolbar->frame(), os::ui::Rect(0, screen.height - 44, screen.width, 44));
  EXPECT_EQ(current->progress()->superview(), toolbar);
  EXPECT_EQ(current->progress()->frame().origin.y, 0);
  server.http().releaseStep("/cashier/held", 2);
  ASSERT_TRUE(os::testing::runMainUntil([&] { return !current->webView()->isLoading(); }));
  EXPECT_TRUE(toolbar->isHidden());
  // The finished load has hidden the toolbar, so it is shown again by hand before its close button
  // is tapped. That close carries no result.
  toolbar->setHidden(false);
  ASSERT_TRUE(os::testing::tap(toolbar->shutDownButton()));
  ASSERT_EQ(closesAfterSlide().size(), 1u);
  EXPECT_TRUE(delegate->closes[0].isNil());
}

TEST_F(VZPWebVCTest, RelayoutFollowsTheOrientation02SecondsLater) {
  auto current = openCashier();
  // A frame no layout would produce, so an untouched view can be told from one laid out again.
  current->webView()->setFrame({1, 2, 3, 4});
  app.setStatusBarOrientation(os::ui::kInterfaceOrientationLandscapeRight);
  // 0.19 seconds is just short of kRelayoutDelay (0.2) and nothing may have moved; 0.02 more makes
  // 0.21 and the new layout must be there.
  os::testing::advance(0.19);
  EXPECT_EQ(current->webView()->frame(), os::ui::Rect(1, 2, 3, 4));
  os::testing::advance(0.02);
  const os::ui::Rect bounds = window->bounds();
  EXPECT_EQ(current->view()->frame(), bounds);
  EXPECT_EQ(current->webView()->frame(),
            os::ui::Rect(0, 0, bounds.size.width, bounds.size.height - current->safeAreaHeight()));
  // Portrait differs from landscape in the status bar: the web view starts below it and loses its
  // height, whereas in landscape it starts at 0. The safe area is taken off in both.
  app.setStatusBarOrientation(os::ui::kInterfaceOrientationPortrait);
  os::testing::advance(0.21);
  const double statusBar = app.statusBarFrame().size.height;
  EXPECT_EQ(current->webView()->frame(),
            os::ui::Rect(0, statusBar, window->bounds().size.width,
                         window->bounds().size.height - statusBar - current->safeAreaHeight()));
}

TEST_F(VZPWebVCTest, BarItems) {
  auto current = openCashier();
  auto item = os::ui::navigationItem(*current);
  auto title = std::dynamic_pointer_cast<os::ui::Label>(item->titleView());
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->textColor(), *MMPTools::colorWithHexStr("#111111"));
  EXPECT_EQ(title->textAlignment(), os::ui::TextAlignment::Center);
  auto left = item->leftBarButtonItem()->customView();
  ASSERT_EQ(left->subviews().size(), 1u);
  auto container = left->subviews()[0];
  EXPECT_EQ(container->frame().size, (os::ui::Size{60, 44}));
  EXPECT_EQ(container->frame().origin.x, -16);
  EXPECT_EQ(left->frame().size, container->frame().size);
  // The container takes no touches itself, so a tap on the arrow or the text reaches the bar
  // button around it.
  EXPECT_FALSE(container->isUserInteractionEnabled());
  EXPECT_NE(os::testing::findViewByText(container, "返回"), nullptr);
  EXPECT_EQ(left->accessibilityLabel(), "返回");
  ASSERT_EQ(container->subviews().size(), 2u);  // the arrow and the text
  EXPECT_EQ(container->subviews()[0]->frame().origin.x, 15);
  auto right = item->rightBarButtonItem()->customView();
  EXPECT_EQ(right->subviews()[0]->frame().origin.x, 15);
  EXPECT_EQ(right->accessibilityLabel(), "刷新");
  ASSERT_EQ(right->subviews()[0]->subviews().size(), 1u);  // the arrow only
  // The right arrow ends at 45, which in a width of 60 leaves 15 at its right, mirroring the 15
  // that the left arrow keeps at its left.
  EXPECT_DOUBLE_EQ(os::graphics::maxX(right->subviews()[0]->subviews()[0]->frame()), 45);
  // The right button is the refresh tap.
  const std::size_t before = server.visits().size();
  ASSERT_TRUE(os::testing::tap(right));
  ASSERT_TRUE(os::testing::runMainUntil([&] { return server.visits().size() > before; }));
}

TEST_F(VZPWebVCTest, SnapshotOfTheOpenCashier) {
  auto current = openCashier(0);
  os::testing::advance(0.5);
  const std::string path = snapshotPath("h5_cashier_open.png");
  ASSERT_TRUE(os::ui::snapshot(window, path));
  // The image is written for a person to look at; its content is not compared. The size check only
  // rules out an empty or broken-off file.
  EXPECT_GT(std::filesystem::file_size(path), 1000u);
}

}  // namespace
}  // namespace h5_test

namespace h5_test {
namespace {

// The host is one value for the whole process, so the steps build on each other and the first
// check needs it unconfigured. A host of the wrong type is ignored, and blanks around a good one
// are trimmed.
TEST(VZPWebVCConfigurationTest, TheQuitAddressHostFromTheBundleOrAFlag) {
  EXPECT_EQ(VZPWebVC::quitAddress(), "http://payment-mobile-web.invalid/?action=h5quit");
  VZPWebVC::configureWithDictionary(os::Value::dict({{"PaymentMobileWebHost", os::Value(5)}}));
  EXPECT_EQ(VZPWebVC::mobileWebHost(), VZPWebVC::kUnconfiguredMobileWebHost);
  VZPWebVC::configureWithDictionary(
      os::Value::dict({{"PaymentMobileWebHost", os::Value(" m.pay.test ")}}));
  EXPECT_EQ(VZPWebVC::quitAddress(), "http://m.pay.test/?action=h5quit");
  // The flag is read in both forms, with its value as the next argument or after "=". Given
  // without a value it changes nothing, so the host set before it stays.
  VZPWebVC::configureWithArguments({"--payment-mobile-web-host", "127.0.0.1:8443"});
  EXPECT_EQ(VZPWebVC::mobileWebHost(), "127.0.0.1:8443");
  VZPWebVC::configureWithArguments({"--payment-mobile-web-host=m2.pay.test", "--other"});
  EXPECT_EQ(VZPWebVC::mobileWebHost(), "m2.pay.test");
  VZPWebVC::configureWithArguments({"--payment-mobile-web-host"});  // no value
  EXPECT_EQ(VZPWebVC::mobileWebHost(), "m2.pay.test");
  // Puts the initial host back. Otherwise a repeated run in the same process would fail at the
  // first check, and later tests would see this one's quit address.
  VZPWebVC::setMobileWebHost(VZPWebVC::kUnconfiguredMobileWebHost);
}

}  // namespace
}  // namespace h5_test
