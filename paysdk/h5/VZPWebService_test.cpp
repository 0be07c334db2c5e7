/*
 * Drives the service through real openings against a local test server and checks the window,
 * status bar, registered user agent and delegate after each step. Time moves only where a test
 * advances it, so states just before and just after the end of a slide can be told apart. The
 * fixture supplies the window, the application, the service, the server and a delegate that
 * records its closes. Most tests set a status bar style other than the default first, so that a
 * change and its restoration both show.
 */
#include "paysdk/h5/VZPWebService.h"

#include "os/testing/UI.h"
#include "os/ui/NavigationBar.h"
#include "os/ui/Presentation.h"
#include "os/web/WebViewBase.h"
#include "paysdk/h5/APayH5WapViewToolbar.h"
#include "paysdk/h5/H5TestSupport_test.h"

namespace h5_test {
namespace {

using os::Value;
using VZPWebServiceTest = H5CashierTest;

// Builds the agent expected while the cashier is open, with the identifier and SDK version used
// throughout these tests.
std::string mark(const std::string& agent, const std::string& version) {
  return agent + " VedizeSDK(com.example.game/" + version + "/3.5.7)";
}

TEST_F(VZPWebServiceTest, TheCashierSlidesUpOverTheWindowAndDownAtTheClose) {
  // A style other than the default makes both the switch and the restoration visible.
  app.setStatusBarStyle(os::ui::StatusBarStyle::LightContent);
  ASSERT_TRUE(service->openWithUrl(server.url(H5CashierServer::kCashierPath), "", "", 0));
  auto navi = service->naviVC();
  auto mask = service->maskView();
  ASSERT_NE(navi, nullptr);
  ASSERT_NE(mask, nullptr);
  // The mask under the pages, both on the key window.
  const auto& subviews = window->subviews();
  ASSERT_GE(subviews.size(), 2u);
  EXPECT_EQ(subviews[subviews.size() - 2], mask);
  EXPECT_EQ(subviews.back(), navi->view());
  EXPECT_EQ(mask->backgroundColor(), os::graphics::Color::clearColor());
  EXPECT_EQ(mask->frame(), page()->view()->frame());
  // The slide: from below the window to the window's frame over 0.2 s.
  EXPECT_EQ(navi->view()->frame(), window->frame());
  EXPECT_FALSE(navi->view()->layer()->animationKeys().empty());
  // 0.19 s is just short of the 0.2 s slide, and 0.02 s more makes 0.21 s, just past it.
  os::testing::advance(0.19);
  EXPECT_FALSE(navi->view()->layer()->animationKeys().empty());
  os::testing::advance(0.02);
  EXPECT_TRUE(navi->view()->layer()->animationKeys().empty());
  EXPECT_FALSE(navi->isNavigationBarHidden());
  EXPECT_NE(navi->navigationBar()->backgroundImage(), nullptr);
  EXPECT_EQ(navi->navigationBar()->backgroundImage()->size(), (os::ui::Size{1, 1}));
  EXPECT_EQ(app.statusBarStyle(), os::ui::StatusBarStyle::Default);
  EXPECT_EQ(service->phase(), VZPWebService::Phase::Open);

  service->closeWithResult(Value::dict({{"k", Value("v")}}));
  EXPECT_EQ(service->phase(), VZPWebService::Phase::Closing);
  const os::ui::Rect below{0, window->frame().size.height, window->frame().size.width,
                           window->frame().size.height};
  // Here too the frame holds its target at once: the same size, one window height down.
  EXPECT_EQ(navi->view()->frame(), below);
  os::testing::advance(0.19);
  // Just before the slide ends the delegate has heard nothing and the pages are still on the
  // window.
  EXPECT_TRUE(delegate->closes.empty());
  EXPECT_EQ(navi->view()->superview(), window);
  os::testing::advance(0.02);
  ASSERT_EQ(delegate->closes.size(), 1u);
  // The result reaches the delegate as it was given to the close.
  EXPECT_EQ(delegate->closes[0], Value::dict({{"k", Value("v")}}));
  EXPECT_EQ(navi->view()->superview(), nullptr);
  EXPECT_EQ(mask->superview(), nullptr);
  EXPECT_EQ(service->naviVC(), nullptr);
  EXPECT_EQ(service->maskView(), nullptr);
  EXPECT_EQ(app.statusBarStyle(), os::ui::StatusBarStyle::LightContent);
  EXPECT_EQ(service->phase(), VZPWebService::Phase::Closed);
}

TEST_F(VZPWebServiceTest, ASecondOpeningPushesAndKeepsTheFirstOpeningsState) {
  app.setStatusBarStyle(os::ui::StatusBarStyle::LightContent);
  const std::string system = os::web::WebViewBase::systemUserAgent();
  openCashier();
  auto mask = service->maskView();
  EXPECT_EQ(service->userAgent(), system);
  EXPECT_EQ(registeredUserAgent(), mark(system, "27"));
  ASSERT_TRUE(service->openWithUrl(server.url(H5CashierServer::kSecondPath), "", "", 0));
  EXPECT_EQ(service->naviVC()->viewControllers().size(), 2u);
  EXPECT_EQ(service->maskView(), mask);
  // The bar shows the default style by now; a second save would have replaced LightContent with
  // it.
  EXPECT_EQ(service->statusBarStyle(), os::ui::StatusBarStyle::LightContent);
  // Read again, now with the mark, and not marked twice.
  EXPECT_EQ(service->userAgent(), mark(system, "27"));
  EXPECT_EQ(registeredUserAgent(), mark(system, "27"));
  ASSERT_TRUE(waitForLoad(page()));
  // The pages' requests carry the marked agent.
  for (const auto& visit : server.visits()) EXPECT_EQ(visit.userAgent, mark(system, "27"));
  // Both pages were requested, so the loop above did not pass on an empty list.
  ASSERT_EQ(server.visits().size(), 2u);

  service->closeWithResult(Value());
  EXPECT_EQ(closesAfterSlide().size(), 1u);
  // The service last read the marked agent, so the plain one can only come from cutting the mark
  // off.
  EXPECT_EQ(registeredUserAgent(), system);
  EXPECT_EQ(app.statusBarStyle(), os::ui::StatusBarStyle::LightContent);
}

TEST_F(VZPWebServiceTest, H5Mode1HidesTheBarAndAHiddenStatusBarKeepsItsStyle) {
  app.setStatusBarHidden(true);
  app.setStatusBarStyle(os::ui::StatusBarStyle::LightContent);
  // The short form opens with an empty method and title; only the mode 1 matters here.
  ASSERT_TRUE(service->openWithUrl(server.url(H5CashierServer::kCashierPath), 1));
  EXPECT_TRUE(service->naviVC()->isNavigationBarHidden());
  EXPECT_TRUE(service->statusBarHidden());
  EXPECT_EQ(app.statusBarStyle(), os::ui::StatusBarStyle::LightContent);
  // Changed by the host while open: left alone at the close.
  app.setStatusBarStyle(os::ui::StatusBarStyle::DarkContent);
  service->closeWithResult(Value());
  EXPECT_EQ(closesAfterSlide().size(), 1u);
  EXPECT_EQ(app.statusBarStyle(), os::ui::StatusBarStyle::DarkContent);
  app.setStatusBarHidden(false);
}

TEST_F(VZPWebServiceTest, TheUserAgentMark) {
  const std::string system = os::web::WebViewBase::systemUserAgent();
  struct Case {
    const char* name;
    const char* shortVersion;  // "" none
    const char* registered;    // "UserAgent" before opening ("" none)
    std::string whileOpen;
    std::string afterClose;
  };
  // Each row gives the bundle's short version, the agent registered beforehand, and the registered
  // agent expected during and after the opening. The last row ends empty because nothing stands
  // before its mark.
  const Case cases[] = {
      {"no short version: the bundle version", "", "", mark(system, "27"), system},
      {"the short version", "2.1.0", "", mark(system, "2.1.0"), system},
      {"a host's own agent", "", "HostAgent/1.0", mark("HostAgent/1.0", "27"), "HostAgent/1.0"},
      {"already marked: no second mark", "", "Agent/2 VedizeSDK(a/b/c)", "Agent/2 VedizeSDK(a/b/c)",
       "Agent/2"},
      {"only the mark: restored as the empty text", "", "VedizeSDK(a/b/c)", "VedizeSDK(a/b/c)", ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A bundle of its own (the main bundle's information is read once).
    const std::string folder = "Bundle" + std::to_string(++n);
    os::foundation::Environment::setBundlePath(env_.root() + "/" + folder);
    env_.write(folder + "/Info.plist",
               paysdk::testsupport::plist(
                   std::string("<key>CFBundleIdentifier</key><string>com.example.game</string>"
                               "<key>CFBundleVersion</key><string>27</string>") +
                   (*c.shortVersion ? std::string("<key>CFBundleShortVersionString</key><string>") +
                                          c.shortVersion + "</string>"
                                    : std::string())));
    // Clears what the previous case registered, which would otherwise be read as a host's agent.
    os::foundation::UserDefaults::resetStandardUserDefaults();
    if (*c.registered) {
      defaults()->registerDefaults(Value::dict({{"UserAgent", Value(c.registered)}}));
    }
    // A service of its own per case starts without an agent read earlier.
    auto fresh = VZPWebService::make("VedizeSDK.bundle", "3.5.7");
    ASSERT_TRUE(fresh->openWithUrl(server.url(H5CashierServer::kCashierPath), 0)) << c.name;
    EXPECT_EQ(registeredUserAgent(), c.whileOpen) << c.name;
    // Web views fall back to the system's agent when the registered text is empty, so the expected
    // value does too.
    EXPECT_EQ(os::web::LegacyWebView::make()->userAgent(),
              c.whileOpen.empty() ? system : c.whileOpen)
        << c.name;
    fresh->closeWithResult(Value());
    // 0.25 s covers the 0.2 s slide, whose completion restores the agent.
    os::testing::advance(0.25);
    EXPECT_EQ(registeredUserAgent(), c.afterClose) << c.name;
    EXPECT_EQ(os::web::LegacyWebView::make()->userAgent(),
              c.afterClose.empty() ? system : c.afterClose)
        << c.name;
  }
  // Later tests need the fixture's bundle again, not the last case's folder.
  os::foundation::Environment::setBundlePath(env_.bundle());
}

TEST_F(VZPWebServiceTest, BackClosesWithOnePageAndPopsWithTwo) {
  openCashier();
  // With a single page a step back is a close, and its result is nil.
  service->onServiceBack();
  ASSERT_EQ(closesAfterSlide().size(), 1u);
  EXPECT_TRUE(delegate->closes[0].isNil());

  openCashier();
  ASSERT_TRUE(service->openWithUrl(server.url(H5CashierServer::kSecondPath), "", "", 0));
  // Lets the opening slide and the push finish before the step back.
  os::testing::advance(0.5);
  service->back();  // the page cannot go back: the service pops it
  os::testing::advance(0.5);
  EXPECT_EQ(service->naviVC()->viewControllers().size(), 1u);
  // The count is still the one from the first half: the pop closed nothing.
  EXPECT_EQ(delegate->closes.size(), 1u);
}

// Only a web page (http, https) opens: any other address would show nothing
// that ever ends the order, so the page refuses it.
TEST_F(VZPWebServiceTest, ARefusedPageLeavesEverythingAsItWas) {
  app.setStatusBarStyle(os::ui::StatusBarStyle::LightContent);
  const std::string page = server.url(H5CashierServer::kCashierPath);
  // Covers an empty text, an unclosed address bracket, schemes other than http and https, a
  // missing host, and a web address made too long by 1,048,576 added characters.
  const std::string refused[] = {
      "",
      "http://[::1",
      "about:blank",
      "file:///etc/passwd",
      "javascript:location='" + page + "'",
      "ftp://127.0.0.1/pay",
      "CkplwhSnkKklHekyvg10086://safepay/?resultStatus=9000",
      "vedizes://platformapi/startapp",
      "http:///pay",
      page + "?pad=" + std::string(1 << 20, 'a'),
  };
  for (const auto& address : refused) {
    // The message shows at most 80 characters, so the very long address does not flood it.
    EXPECT_FALSE(service->openWithUrl(address, 0)) << address.substr(0, 80);
  }
  EXPECT_EQ(service->naviVC(), nullptr);
  EXPECT_EQ(service->maskView(), nullptr);
  EXPECT_EQ(app.statusBarStyle(), os::ui::StatusBarStyle::LightContent);
  // Each attempt marked the agent before the page refused, so this shows that the mark was taken
  // back.
  EXPECT_EQ(registeredUserAgent(), os::web::WebViewBase::systemUserAgent());
  // One second is longer than a slide, so a close set off by a refusal would have arrived.
  os::testing::advance(1);
  EXPECT_TRUE(delegate->closes.empty());
  // While open, a refused push keeps the mark for the pages still shown.
  openCashier();
  // The phase is Open here, so the refusal skips the restoration it makes while Closed.
  EXPECT_FALSE(service->openWithUrl("", 0));
  EXPECT_NE(registeredUserAgent().find("VedizeSDK("), std::string::npos);
}

TEST_F(VZPWebServiceTest, TheOwnerHearsOneClosePerOpening) {
  openCashier();
  service->closeWithResult(Value::dict({{"first", Value("1")}}));
  // Half of the slide has passed, so both further exits fall in the Closing phase.
  os::testing::advance(0.1);
  service->closeWithResult(Value::dict({{"second", Value("2")}}));
  // With one page this turns into a close with nil, which is ignored like the one before it.
  service->onServiceBack();
  ASSERT_EQ(closesAfterSlide().size(), 1u);
  EXPECT_EQ(delegate->closes[0], Value::dict({{"first", Value("1")}}));
  // Closed: a late exit changes nothing.
  service->closeWithResult(Value());
  EXPECT_EQ(closesAfterSlide().size(), 1u);
}

TEST_F(VZPWebServiceTest, ControlSurfaceAndRelease) {
  // Without a page the forwarded operations do nothing; scripts run in a
  // scratch web view.
  service->setTitle("x");
  service->refresh();
  service->setToolbarHidden(false);
  // The scratch view has no page loaded and answers with the empty text.
  EXPECT_EQ(service->stringByEvaluatingJavaScriptFromString("1+1"), "");
  auto current = openCashier(0);
  service->setTitle("新标题");
  EXPECT_EQ(current->titleLabel()->text(), "新标题");
  // The service speaks of hiding and the page of showing, so the flag is inverted on the way; the
  // button's own state proves the direction.
  service->setBackButtonHidden(true);
  EXPECT_TRUE(os::ui::navigationItem(*current)->leftBarButtonItem()->customView()->isHidden());
  service->setRefreshButtonHidden(true);
  EXPECT_TRUE(os::ui::navigationItem(*current)->rightBarButtonItem()->customView()->isHidden());
  service->setToolbarHidden(false);
  // The toolbar is looked up only after it was shown, then hidden again through the same object.
  ASSERT_NE(current->toolbar(), nullptr);
  EXPECT_FALSE(current->toolbar()->isHidden());
  service->setToolbarHidden(true);
  EXPECT_TRUE(current->toolbar()->isHidden());
  // Empties the record so that only the forwarded script is left to compare.
  current->webView()->page().clearEvaluatedScripts();
  service->stringByEvaluatingJavaScriptFromString("document.title");
  EXPECT_EQ(current->webView()->page().evaluatedScripts(),
            (std::vector<std::string>{"document.title"}));

  // Released while open: everything it changed goes back.
  auto naviView = service->naviVC()->view();
  // The destructor runs the clean-up at once, without a slide.
  service.reset();
  EXPECT_EQ(naviView->superview(), nullptr);
  EXPECT_EQ(registeredUserAgent(), os::web::WebViewBase::systemUserAgent());
  // Gives the fixture a service again in place of the released one.
  service = VZPWebService::make("VedizeSDK.bundle", "3.5.7");
}

}  // namespace
}  // namespace h5_test
