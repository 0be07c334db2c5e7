// The platform's web pages end to end on the web engine, no doubles: the
// platform API stand-in's agreements, user-centre and pay pages and the
// chatbot stand-in's page, each a page that runs its own script, loaded by
// the controllers that show them in the application: the user centre's web
// page (MVSuWebVC, from its storyboard scene), the login window's web panel
// (MVLoginWebView, from its nib) and the H5 pay page (MVWebPayVC). Each test
// reads the page's DOM by script to see that it ran, acts on the page as a
// player would (a link's or a button's click()), and checks what the
// controller does: titles, back, close, the links its rules route.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <string>

#include "os/base/Strings.h"
#include "os/crypto/Digest.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/JSONSerialization.h"
#include "os/foundation/TestSupport.h"
#include "os/net/HTTPURLResponse.h"
#include "os/net/URLConnection.h"
#include "os/testing/UI.h"
#include "os/ui/Application.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/Presentation.h"
#include "os/ui/Screen.h"
#include "os/ui/Snapshot.h"
#include "os/ui/Storyboard.h"
#include "os/ui/Window.h"
#include "os/web/Engine.h"
#include "platform/account/MVLoginWebView.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/net/NSString+URLEncode.h"
#include "platform/net/ShareVale.h"
#include "platform/pay/MVWebPayVC.h"
#include "platform/ui/MVNavigationController.h"
#include "platform/ui/MVSuWebVC.h"
#include "platform/ui/UIView+Extension.h"
#include "tests/servers/ChatbotPageServer.h"
#include "tests/servers/PlatformAPIServer.h"

namespace {

namespace fs = std::filesystem;
using os::Value;

// Waits on the engine are real time: generous bounds, never sleeps.
constexpr double kBound = os::testing::kConditionBoundSeconds;

std::string builtZurarBundle() {
  const char* dir = std::getenv("GH_BINARY_DIR");
  return std::string(dir ? dir : ".") + "/platform/ui/refresh/bundle/ZURAR.bundle";
}

// A script's text answer in an older-kind web view ("" when none).
std::string evaluate(const os::web::LegacyWebViewPtr& web, const std::string& script) {
  return web ? web->stringByEvaluatingJavaScriptFromString(script) : std::string();
}
std::string text(const os::web::LegacyWebViewPtr& web, const std::string& selector) {
  return evaluate(web, "(function () { var e = document.querySelector(" + std::string("'") +
                           selector + "'); return e ? e.textContent : ''; })()");
}
void click(const os::web::LegacyWebViewPtr& web, const std::string& selector) {
  evaluate(web, "document.querySelector('" + selector + "').click()");
}
// A form field's value: every byte but letters and digits percent-encoded.
std::string formEncoded(const std::string& value) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : value) {
    if (std::isalnum(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool waitForText(const os::web::LegacyWebViewPtr& web, const std::string& selector,
                 const std::string& expected) {
  const bool seen = os::testing::runMainUntil(
      [&] { return !web->isLoading() && text(web, selector) == expected; }, kBound);
  EXPECT_TRUE(seen) << selector << " shows \"" << text(web, selector) << "\", not \"" << expected
                    << "\"";
  return seen;
}

class PlatformPagesEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    os::web::setEngine(os::web::Engine::WebKit);
    const fs::path zurar = fs::path(env_.bundle()) / "ZURAR.bundle";
    fs::create_directories(zurar);
    ASSERT_TRUE(fs::is_directory(builtZurarBundle())) << "ZURAR.bundle not built (GH_BINARY_DIR)";
    for (const auto& entry : fs::directory_iterator(builtZurarBundle())) {
      fs::create_symlink(entry.path(), zurar / entry.path().filename());
    }
    ShareVale::distroyInstance();
    ASSERT_TRUE(platform_.start());
    MVEndpointTable::setPlatformAPIServerURL(platform_.hostURL());
    ASSERT_TRUE(chatbot_.start());
    ASSERT_TRUE(chatbot_.installAuthority());
    window_ = std::make_shared<os::ui::Window>(os::ui::Screen::mainScreen().bounds());
    window_->setRootViewController(std::make_shared<os::ui::ViewController>());
    window_->makeKeyAndVisible();
    os::testing::runUntilIdle();
    MVSuWebVC::setShowFloatingButton([this] { ++floatingButtonShown_; });
  }

  void TearDown() override {
    MVSuWebVC::setShowFloatingButton(nullptr);
    window_.reset();
    os::testing::resetUI();
    os::testing::discardPendingWork();
    os::ui::Application::sharedInstance().resetForTesting();
    MVEndpointTable::setPlatformAPIServerURL("");
    ShareVale::distroyInstance();
    chatbot_.stop();
    platform_.stop();
    os::web::setEngine(os::web::Engine::Scripted);
  }

  // The user centre's web page from its storyboard scene.
  static std::shared_ptr<MVSuWebVC> webPage(std::string name, std::string url, bool isShowSuperVc) {
    auto scenes =
        os::ui::Storyboard::storyboardWithName("MVSuTabBarVC", NSString_URLEncode::getSdkBundle());
    auto page = scenes ? std::dynamic_pointer_cast<MVSuWebVC>(
                             scenes->instantiateViewControllerWithIdentifier("MVSuWebVC"))
                       : nullptr;
    if (!page) return nullptr;
    page->name = std::move(name);
    page->url = std::move(url);
    page->isShowSuperVc = isShowSuperVc;
    return page;
  }
  // The user centre presented over the window, the page at its root.
  std::shared_ptr<MVNavigationController> presentCentre(const std::shared_ptr<MVSuWebVC>& root) {
    auto nav = std::make_shared<MVNavigationController>(root);
    os::ui::presentViewController(*window_->rootViewController(), nav, true);
    os::testing::advance(1);
    return nav;
  }
  bool centreShown() const {
    return os::ui::presentedViewController(*window_->rootViewController()) != nullptr;
  }

  // An order paid on a page: the pay request as the cashier sends it (form
  // body), answered with the page's address.
  std::string orderPage(const std::string& apiPath, const std::string& number) {
    os::net::URLRequest request(os::URL::parse(platform_.apiBaseURL() + apiPath));
    request.setHTTPMethod("POST");
    request.setValue("application/x-www-form-urlencoded", "Content-Type");
    request.setHTTPBody(os::dataFromString("c=p1&x=" + formEncoded(number) + "&p=6&b=6"));
    os::net::URLResponsePtr response;
    os::ErrorPtr error;
    auto body = os::net::URLConnection::sendSynchronousRequest(request, &response, &error);
    if (!body) return "";
    const Value reply = os::foundation::JSONSerialization::JSONObjectWithData(*body);
    const Value address = apiPath == "H5pay/pay" ? reply["c"] : reply["data"];
    return address.isString() ? address.str() : "";
  }
  bool paid(const std::string& number) const {
    for (const auto& order : platform_.payOrders()) {
      if (order.number == number) return order.paid;
    }
    return false;
  }

  os::foundation::testsupport::ScopedEnvironment env_;
  PlatformAPIServer platform_{PlatformAPIServer::Role::AccountServer};
  ChatbotPageServer chatbot_;
  std::shared_ptr<os::ui::Window> window_;
  int floatingButtonShown_ = 0;
};

TEST_F(PlatformPagesEngine, TheAgreementRunsAndItsLinkGoesBackAndForthBeforeThePagePops) {
  // The login window's agreement, pushed over a page of the user centre.
  auto root = webPage(
      "客服",
      platform_.apiBaseURL() + PlatformAPIServer::kCustomerServicePath + "?username=p%3C1%3E",
      false);
  ASSERT_NE(root, nullptr);
  auto nav = presentCentre(root);
  auto rootWeb = root->webView.lock();
  ASSERT_TRUE(rootWeb);
  ASSERT_TRUE(waitForText(rootWeb, "#state", "ready"));
  EXPECT_EQ(text(rootWeb, "#user"), "p<1>") << "the query's name, escaped into the page";

  auto page = webPage("用户协议", platform_.apiBaseURL() + PlatformAPIServer::kAgreementPath, true);
  ASSERT_NE(page, nullptr);
  nav->pushViewController(page, true);
  os::testing::advance(1);
  auto web = page->webView.lock();
  ASSERT_TRUE(web);
  ASSERT_TRUE(waitForText(web, "#state", "ready"));
  EXPECT_EQ(text(web, "#summary"), "共 3 条");
  EXPECT_EQ(os::ui::navigationItem(*page)->title(), "用户协议");
  EXPECT_EQ(evaluate(web, "document.title"), "用户协议");

  // The page's link to the anti-addiction details; back goes back in the
  // page first, then pops the page (isShowSuperVc).
  click(web, "#anti-addiction");
  ASSERT_TRUE(waitForText(web, "h1", "防沉迷系统详情"));
  EXPECT_TRUE(web->canGoBack());
  ASSERT_TRUE(os::testing::tap(page->backBtn()));
  ASSERT_TRUE(waitForText(web, "h1", "用户协议"));
  EXPECT_EQ(nav->viewControllers().size(), 2u);
  ASSERT_TRUE(os::testing::tap(page->backBtn()));
  os::testing::advance(1);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  EXPECT_TRUE(centreShown());
}

TEST_F(PlatformPagesEngine, TheTasksPagesBoxLinkOpensTheBoxAndBackClosesTheCentre) {
  ShareVale::sharedInstance().iosWapBoxUrl = Value("http://box.example.test/");
  const std::string time = "1747699300";
  const std::string sign = os::crypto::md5Hex(
      "username=p1&appkey=" + std::string(PlatformAPIServer::kTasksAppKey) + "&logintime=" + time);
  auto page =
      webPage("任务",
              platform_.apiBaseURL() + PlatformAPIServer::kTasksPath +
                  "?username=p1&device=ios&imel=x&gameid=1&logintime=" + time + "&sign=" + sign,
              false);
  ASSERT_NE(page, nullptr);
  presentCentre(page);
  auto web = page->webView.lock();
  ASSERT_TRUE(waitForText(web, "#state", "ready"));
  EXPECT_EQ(text(web, "#user"), "p1");

  // The game box's link is the platform's: refused, the box page opened.
  click(web, "#box");
  ASSERT_TRUE(os::testing::runMainUntil(
      [] { return !os::ui::Application::sharedInstance().openedURLs().empty(); }, kBound));
  EXPECT_EQ(os::ui::Application::sharedInstance().openedURLs()[0]->absoluteString(),
            "http://box.example.test/");
  EXPECT_EQ(text(web, "h1"), "任务中心") << "the page stays";
  EXPECT_FALSE(web->canGoBack());

  // Back without history closes the user centre; the button comes back.
  ASSERT_TRUE(os::testing::tap(page->backBtn()));
  os::testing::advance(1);
  EXPECT_FALSE(centreShown());
  EXPECT_EQ(floatingButtonShown_, 1);
}

TEST_F(PlatformPagesEngine, TheChatbotPageChatsOverTLS) {
  auto page =
      webPage("智能客服", chatbot_.pageURL() + "?sysNum=s%3C1%3E%27&sourceId=9&lang=zh_CN", true);
  ASSERT_NE(page, nullptr);
  presentCentre(page);
  auto web = page->webView.lock();
  ASSERT_TRUE(waitForText(web, "#state", "ready"));
  EXPECT_EQ(os::ui::navigationItem(*page)->title(), "智能客服");
  EXPECT_EQ(evaluate(web, "document.title"), ChatbotPageServer::kTitle);
  // The session's values reach the page's script exactly.
  EXPECT_EQ(evaluate(web, "document.getElementById('messages').dataset.sysNum"), "s<1>'");
  EXPECT_EQ(text(web, "#messages li.service"), ChatbotPageServer::kGreeting);

  evaluate(web, "document.getElementById('message').value = '退款 </li>'");
  click(web, "#send");
  ASSERT_TRUE(waitForText(web, "#messages li:last-child",
                          std::string(ChatbotPageServer::kReplyPrefix) + "退款 </li>"));
  EXPECT_EQ(evaluate(web, "String(document.querySelectorAll('#messages li').length)"), "3");
  ASSERT_EQ(chatbot_.visits().size(), 1u);
  EXPECT_EQ(chatbot_.visits()[0].query.at("sysNum"), "s<1>'");
}

TEST_F(PlatformPagesEngine, TheLoginWindowsWebPanelShowsTheAntiAddictionDetails) {
  auto panel = UIView_Extension::ViewFromXib<MVLoginWebView>("MVLoginWebView");
  ASSERT_NE(panel, nullptr);
  window_->rootViewController()->view()->addSubview(panel);
  panel->setName("防沉迷系统详情");
  panel->setUrl(platform_.apiBaseURL() + PlatformAPIServer::kAntiAddictionPath);
  panel->setIsShowMore(false);
  auto web = panel->webView.lock();
  ASSERT_TRUE(web);
  ASSERT_TRUE(waitForText(web, "#state", "ready"));
  EXPECT_EQ(text(web, "#summary"), "共 2 条");
  EXPECT_EQ(panel->titleL.lock()->text(), "防沉迷系统详情");
  EXPECT_TRUE(panel->moreBtn.lock()->isHidden());

  // Every navigation is allowed: the page's link to the agreement.
  click(web, "#agreement");
  ASSERT_TRUE(waitForText(web, "h1", "用户协议"));
  panel->goBack();
  EXPECT_EQ(panel->superview(), nullptr);
}

TEST_F(PlatformPagesEngine, ThePayPagesLinkAndButtonPayTheOrderAndBackCallsTheOwner) {
  struct Case {
    const char* apiPath;
    const char* number;
    bool isGFWXH5;
    const char* control;  // the page's pay control the player taps
    const char* title;
  };
  const Case cases[] = {
      {"H5pay/pay", "h5-'1'&2", false, "#pay", "收银台"},
      {"wxh5/h5pay", "wx-\"1\"<b>", true, "#pay-button", "微信支付"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.apiPath);
    const std::string address = orderPage(c.apiPath, c.number);
    ASSERT_FALSE(address.empty());
    auto root = std::make_shared<os::ui::ViewController>();
    auto nav = std::make_shared<os::ui::NavigationController>(root);
    os::ui::presentViewController(*window_->rootViewController(), nav, true);
    os::testing::advance(1);
    auto page = std::make_shared<MVWebPayVC>();
    page->url = address;
    page->isGFWXH5 = c.isGFWXH5;
    int callbacks = 0;
    page->webViewCallBack = [&callbacks](const std::shared_ptr<MVWebPayVC>&) { ++callbacks; };
    nav->pushViewController(page, true);
    os::testing::advance(1);
    auto web = page->webView();
    ASSERT_TRUE(waitForText(web, "#state", "ready"));
    EXPECT_EQ(evaluate(web, "document.title"), c.title);
    EXPECT_EQ(text(web, "#order"), c.number);
    EXPECT_EQ(text(web, "#amount"), "6 元");
    EXPECT_FALSE(page->avi()->isAnimating());
    if (!c.isGFWXH5) {
      // The engine's pixels of the page, to be looked at (build folder).
      EXPECT_TRUE(os::ui::snapshot(window_, "h5-pay-page-engine.png"));
    }
    if (c.isGFWXH5) {
      const auto pages = platform_.payPageRequests();
      ASSERT_FALSE(pages.empty());
      EXPECT_EQ(pages.back().header("Referer"), MVEndpointTable::refererValue());
    }

    // The player pays on the page; the order is paid and the page says so.
    EXPECT_FALSE(paid(c.number));
    click(web, c.control);
    ASSERT_TRUE(waitForText(web, "h1", "支付成功"));
    EXPECT_TRUE(paid(c.number));
    EXPECT_EQ(text(web, "#order"), c.number);

    // Back tells the owner, the page stays; so does a return to the app.
    ASSERT_TRUE(os::testing::tap(os::testing::findViewByAccessibilityIdentifier("MV_nav_back")));
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    auto& app = os::ui::Application::sharedInstance();
    app.enterBackground();
    app.enterForeground();
    os::testing::runUntilIdle();
    EXPECT_EQ(callbacks, 2);
    nav->popViewControllerAnimated(false);
    os::ui::dismissViewControllerAnimated(*nav, false, nullptr);
    os::testing::advance(1);
  }
}

}  // namespace
