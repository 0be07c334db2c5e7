// MVSuWebVC over loopback HTTP: set-up, the load filter, back through the
// page's history, then pop or closing the user centre, the more button and
// the load events' log lines.
#include "platform/ui/MVSuWebVC.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "os/base/Describe.h"
#include "os/base/Log.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/Bundle.h"
#include "os/foundation/TestSupport.h"
#include "os/testing/HttpServer.h"
#include "os/testing/UI.h"
#include "os/testing/URLSchemes.h"
#include "os/ui/Application.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/Presentation.h"
#include "os/ui/Screen.h"
#include "os/ui/Storyboard.h"
#include "os/ui/Window.h"
#include "platform/net/ShareVale.h"
#include "platform/ui/MVNavigationController.h"

namespace {

// The scene's view: a full-size older-kind web view whose delegate is the page.
class ScenePage : public MVSuWebVC {
 public:
  // Supplies in code what the storyboard scene gives the real page. The base runs first, so that
  // there is a view to add to. The subview relation keeps the web view alive, as the page's own
  // reference is weak. All this is in place before viewDidLoad, which starts the load through
  // webView.
  void loadView() override {
    MVSuWebVC::loadView();
    auto web = os::web::LegacyWebView::make(os::ui::Rect(0, 0, 375, 667));
    // Cast in two steps: down to MVSuWebVC, which is both view controller and delegate, and from
    // there up to the delegate interface.
    web->setDelegate(std::static_pointer_cast<os::web::LegacyWebViewDelegate>(
        std::static_pointer_cast<MVSuWebVC>(shared_from_this())));
    viewIfLoaded()->addSubview(web);
    webView = web;
  }
};

// Each test gets its own loopback server with the pages /a and /b, a fresh ShareVale, a window
// with a plain root controller to present over, and a counter in place of the floating button.
class MVSuWebVCTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* page : {"/a", "/b"}) {
      // The path is captured by value because the handler runs long after the loop has moved on.
      // It also becomes the page's title.
      server_.on("GET", page, [page](const os::testing::HttpRequestRecord&) {
        return os::testing::HttpResponse(
            200, std::string("<html><head><title>") + page + "</title></head></html>",
            "text/html; charset=utf-8");
      });
    }
    ASSERT_TRUE(server_.start());
    ShareVale::distroyInstance();
    window_ = std::make_shared<os::ui::Window>(os::ui::Screen::mainScreen().bounds());
    window_->setRootViewController(std::make_shared<os::ui::ViewController>());
    window_->makeKeyAndVisible();
    os::testing::runUntilIdle();
    MVSuWebVC::setShowFloatingButton([this] { ++shown_; });
  }
  void TearDown() override {
    // The installed callback captures the fixture and the setting is process-wide, so it must be
    // cleared before the fixture is destroyed.
    MVSuWebVC::setShowFloatingButton(nullptr);
    window_.reset();
    os::testing::resetUI();
    os::testing::discardPendingWork();
    os::ui::Application::sharedInstance().resetForTesting();
    ShareVale::distroyInstance();
  }

  // A page with its own web view, as the scene gives it.
  static std::shared_ptr<MVSuWebVC> page(std::string name, std::string url) {
    // name and url are set while the view is still unloaded; a test that wants isShowMore must
    // likewise set it before presentCentre.
    auto vc = std::make_shared<ScenePage>();
    vc->name = std::move(name);
    vc->url = std::move(url);
    return vc;
  }
  // The user centre: a navigation controller presented over the window.
  std::shared_ptr<MVNavigationController> presentCentre(const std::shared_ptr<MVSuWebVC>& root) {
    auto nav = std::make_shared<MVNavigationController>(root);
    os::ui::presentViewController(*window_->rootViewController(), nav, true);
    // One second on the test clock takes the presentation past its animation, so tests start from
    // a centre at rest.
    os::testing::advance(1.0);
    return nav;
  }
  // Waits for all conditions together. isLoading alone is false before a load begins, and the
  // address tells the wanted page from the one shown before it.
  bool loaded(const std::shared_ptr<MVSuWebVC>& vc, const std::string& path) {
    return os::testing::runMainUntil([&] {
      auto web = vc->webView.lock();
      return web && !web->isLoading() && web->page().URL() &&
             web->page().URL()->absoluteString() == server_.url(path);
    });
  }
  // The centre is whatever the window's root presents, so this turns false once the dismissal has
  // ended.
  bool centreShown() const {
    return os::ui::presentedViewController(*window_->rootViewController()) != nullptr;
  }

  os::testing::HttpServer server_;
  std::shared_ptr<os::ui::Window> window_;
  int shown_ = 0;
};

TEST_F(MVSuWebVCTest, SetUpTitlesLoadsAndShowsTheButtons) {
  auto vc = page("任务", server_.url("/a"));
  vc->isShowMore = true;
  auto nav = presentCentre(vc);
  ASSERT_TRUE(loaded(vc, "/a"));
  auto item = os::ui::navigationItem(*vc);
  EXPECT_EQ(item->title(), "任务");
  ASSERT_TRUE(item->leftBarButtonItem());
  // Comparing with backBtn() also shows that a second call returns the same button instead of
  // making a new one.
  EXPECT_EQ(item->leftBarButtonItem()->customView(), vc->backBtn());
  ASSERT_TRUE(item->rightBarButtonItem());
  EXPECT_EQ(item->rightBarButtonItem()->customView(), vc->moreBtn());
  EXPECT_EQ(vc->backBtn()->bounds().size, (os::ui::Size{25, 25}));
  EXPECT_EQ(vc->moreBtn()->bounds().size, (os::ui::Size{25, 25}));

  // More opens the address in the system browser.
  ASSERT_TRUE(os::testing::tap(vc->moreBtn()));
  const auto opened = os::ui::Application::sharedInstance().openedURLs();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0]->absoluteString(), server_.url("/a"));
}

TEST_F(MVSuWebVCTest, WithoutMoreAndWithAnAddressThatDoesNotParse) {
  // The text has spaces and no scheme. The page must still come up with its bar, only without a
  // document.
  auto vc = page("客服", "not a url");
  auto nav = presentCentre(vc);
  os::testing::runUntilIdle();
  EXPECT_EQ(os::ui::navigationItem(*vc)->rightBarButtonItem(), nullptr);
  EXPECT_FALSE(vc->webView.lock()->page().hasDocument());
  EXPECT_FALSE(vc->webView.lock()->isLoading());
}

TEST_F(MVSuWebVCTest, TheBoxPageMarkerIsRefusedAnywhereInTheAddress) {
  ShareVale::sharedInstance().iosWapBoxUrl = os::Value("http://box.example.test/");
  auto vc = page("任务", server_.url("/a"));
  auto nav = presentCentre(vc);
  ASSERT_TRUE(loaded(vc, "/a"));
  // Starts after the first load, so the line checked below can only come from the navigations in
  // the loop.
  os::testing::LogCapture log;
  auto web = vc->webView.lock();
  // The second address is an ordinary web page of the test server with the marker in its query. It
  // is refused all the same, as the filter searches the whole address.
  for (const std::string& address :
       {std::string("merivo://rw"), server_.url("/b?next=merivo://rw&x=1")}) {
    SCOPED_TRACE(address);
    EXPECT_FALSE(web->page().navigate(address));
  }
  EXPECT_TRUE(log.contains("url str = merivo://rw"));
  const auto opened = os::ui::Application::sharedInstance().openedURLs();
  // Two refused links, two openings of the box page. The web view itself must still be on /a.
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0]->absoluteString(), "http://box.example.test/");
  EXPECT_EQ(web->page().URL()->absoluteString(), server_.url("/a"));

  // Without a game-box address, or with one that is no web address, the
  // link is still refused and nothing opens.
  os::testing::ScopedURLSchemes others({"wallet-scheme"});
  for (const os::Value& box : {os::Value(), os::Value("wallet-scheme://pay?order=1")}) {
    SCOPED_TRACE(os::describe(box));
    ShareVale::sharedInstance().iosWapBoxUrl = box;
    EXPECT_FALSE(web->page().navigate("merivo://rw"));
    // The count stays at the two openings from the loop above.
    EXPECT_EQ(os::ui::Application::sharedInstance().openedURLs().size(), 2u);
  }
  // Others go ahead.
  EXPECT_TRUE(web->page().navigate(server_.url("/b")));
  ASSERT_TRUE(loaded(vc, "/b"));
}

TEST_F(MVSuWebVCTest, APageMayLeadOnlyToWebAddresses) {
  auto vc = page("任务", server_.url("/a"));
  auto nav = presentCentre(vc);
  ASSERT_TRUE(loaded(vc, "/a"));
  auto web = vc->webView.lock();
  struct Case {
    std::string address;
    bool allowed;
  };
  const std::string origin = server_.url("/");
  const Case cases[] = {
      {"file:///etc/passwd", false},
      {"FILE:///etc/hosts", false},
      {"javascript:alert(1)", false},
      {"about:blank", false},
      {"ftp://127.0.0.1/x", false},
      {"gamehost://open?x=1", false},
      {"HTTP" + origin.substr(4) + "a", true},
      {origin + "b", true},
  };
  // The cases run in order on one web view, and the last allowed one is /b, which is why the test
  // then waits for that page.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(web->page().navigate(c.address), c.allowed);
  }
  ASSERT_TRUE(loaded(vc, "/b"));
  // A refused address must not be passed on to the system either.
  EXPECT_TRUE(os::ui::Application::sharedInstance().openedURLs().empty());
}

TEST_F(MVSuWebVCTest, TheLogShowsAddressesWithoutTheirQuery) {
  os::testing::LogCapture log;
  auto vc = page("任务", server_.url("/a?username=u1&sign=5ec7e7&sid=abc123#top"));
  auto nav = presentCentre(vc);
  // loaded() does not fit here: it compares the full address with the bare path, while this page
  // keeps its query.
  ASSERT_TRUE(os::testing::runMainUntil([&] {
    auto web = vc->webView.lock();
    return web && !web->isLoading() && web->page().hasDocument();
  }));
  const auto lines = log.lines();
  // Looks for a whole line equal to the short address; a search for part of a line would also
  // accept one that goes on with the query.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "url str = " + server_.url("/a")), lines.end());
  for (const char* secret : {"5ec7e7", "abc123", "username=u1", "#top"}) {
    SCOPED_TRACE(secret);
    EXPECT_FALSE(log.contains(secret));
  }
}

TEST_F(MVSuWebVCTest, BackGoesThroughThePageFirstThenClosesTheUserCentre) {
  auto vc = page("任务", server_.url("/a"));
  auto nav = presentCentre(vc);
  ASSERT_TRUE(loaded(vc, "/a"));
  // Gives the web view a history of /a then /b, so the first back tap has somewhere to go.
  ASSERT_TRUE(vc->webView.lock()->page().navigate(server_.url("/b")));
  ASSERT_TRUE(loaded(vc, "/b"));

  ASSERT_TRUE(os::testing::tap(vc->backBtn()));
  ASSERT_TRUE(loaded(vc, "/a"));
  EXPECT_TRUE(centreShown());
  EXPECT_EQ(shown_, 0);

  // No history left: the root page closes the user centre; the floating
  // button comes back when the dismissal ends.
  ASSERT_TRUE(os::testing::tap(vc->backBtn()));
  // Still 0 directly after the tap: the callback belongs to the end of the dismissal, which comes
  // with the clock advance below.
  EXPECT_EQ(shown_, 0);
  os::testing::advance(1.0);
  EXPECT_FALSE(centreShown());
  EXPECT_EQ(shown_, 1);
}

// The page as the login window and the user centre take it: from its scene
// in the platform bundle, its name and address set after it is made, pushed
// onto the platform's navigation controller.
TEST_F(MVSuWebVCTest, FromItsSceneThePageLoadsIsTitledAndGoesBackThroughItsHistory) {
  // The test reads the real bundle from the source tree, so it fails here when the variable is not
  // set.
  const char* source = std::getenv("GH_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  auto bundle =
      os::foundation::Bundle::bundleWithPath(std::string(source) + "/resources/ZURAR.bundle");
  auto storyboard = os::ui::Storyboard::storyboardWithName("MVSuTabBarVC", bundle);
  ASSERT_NE(storyboard, nullptr);
  // The cast succeeds only if the scene creates the registered class "MVSuWebVC". Nothing in this
  // test sets webView, so the loads below also show that the scene connects it.
  auto vc = std::dynamic_pointer_cast<MVSuWebVC>(
      storyboard->instantiateViewControllerWithIdentifier("MVSuWebVC"));
  ASSERT_NE(vc, nullptr);
  vc->name = "用户协议";
  vc->url = server_.url("/a");
  vc->isShowSuperVc = true;

  // Another page is the root, so that vc is second on the stack and has something to pop to.
  auto nav = presentCentre(page("我的", server_.url("/b")));
  nav->pushViewController(vc, true);
  os::testing::advance(1.0);
  ASSERT_TRUE(loaded(vc, "/a"));
  EXPECT_EQ(os::ui::navigationItem(*vc)->title(), "用户协议");
  ASSERT_TRUE(vc->webView.lock()->page().navigate(server_.url("/b")));
  ASSERT_TRUE(loaded(vc, "/b"));

  // The bar's back button goes back in the page first, then pops the page.
  auto back = os::ui::navigationItem(*vc)->leftBarButtonItem();
  ASSERT_TRUE(back && back->customView());
  ASSERT_TRUE(os::testing::tap(back->customView()));
  ASSERT_TRUE(loaded(vc, "/a"));
  // Gives a pop started by mistake time to finish; the stack must still hold both pages.
  os::testing::advance(1.0);
  EXPECT_EQ(nav->viewControllers().size(), 2u);
  ASSERT_TRUE(os::testing::tap(back->customView()));
  os::testing::advance(1.0);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  // Popping leaves the centre open, unlike closing from a page without isShowSuperVc.
  EXPECT_TRUE(centreShown());
}

TEST_F(MVSuWebVCTest, ClosingKeepsASwitchedOffButtonHiddenAndLogsWithoutOne) {
  ShareVale::sharedInstance().isHideSuspend = true;
  auto vc = page("任务", server_.url("/a"));
  presentCentre(vc);
  // Only the first page has been requested, so there is no history and goBack closes the centre at
  // once.
  vc->goBack();
  os::testing::advance(1.0);
  EXPECT_FALSE(centreShown());
  EXPECT_EQ(shown_, 0);

  ShareVale::sharedInstance().isHideSuspend = false;
  // With nothing installed the close must still complete, and a log line takes the place of the
  // button.
  MVSuWebVC::setShowFloatingButton(nullptr);
  auto again = page("任务", server_.url("/a"));
  presentCentre(again);
  os::testing::LogCapture log;
  again->goBack();
  os::testing::advance(1.0);
  EXPECT_FALSE(centreShown());
  EXPECT_TRUE(log.contains("no floating button installed"));
}

TEST_F(MVSuWebVCTest, APagePushedWithShowSuperVcReturnsToThePageBelow) {
  auto below = page("我的", server_.url("/a"));
  auto nav = presentCentre(below);
  auto pushed = page("用户协议", server_.url("/b"));
  pushed->isShowSuperVc = true;
  nav->pushViewController(pushed, true);
  os::testing::advance(1.0);
  ASSERT_TRUE(loaded(pushed, "/b"));
  ASSERT_EQ(nav->viewControllers().size(), 2u);
  // goBack is called directly; the buttons' wiring is covered by the tests that tap. pushed has
  // shown only /b, so there is no history to use up first.
  pushed->goBack();
  os::testing::advance(1.0);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  EXPECT_TRUE(centreShown());
  // The floating button belongs to closing the centre, so a pop must not bring it back.
  EXPECT_EQ(shown_, 0);
}

TEST_F(MVSuWebVCTest, LoadEventsAreLoggedAndAFailureShowsNothing) {
  // Set up before the page is presented, because the load starts as soon as the view has loaded.
  os::testing::LogCapture log;
  auto vc = page("任务", server_.url("/a"));
  auto nav = presentCentre(vc);
  ASSERT_TRUE(loaded(vc, "/a"));
  EXPECT_TRUE(log.contains("开始加载"));
  EXPECT_FALSE(log.contains("加载失败"));
  EXPECT_TRUE(log.contains("url str = " + server_.url("/a")));

  // A refused connection: a failed load, logged; no alert, no toast.
  const std::size_t viewsBefore = os::testing::allViews(vc->view()).size();
  // navigate returns true because the address is http and passes the filter. The refused
  // connection shows up only later, through the failure callback.
  ASSERT_TRUE(vc->webView.lock()->page().navigate("http://127.0.0.1:1/none"));
  ASSERT_TRUE(os::testing::runMainUntil([&] { return log.contains("加载失败"); }));
  EXPECT_EQ(os::testing::allViews(vc->view()).size(), viewsBefore);
  EXPECT_EQ(os::ui::presentedViewController(*nav), nullptr);
}

}  // namespace
