// The road's first steps: launch, login and the role report.
#include <ctime>
#include <string>
#include <utility>

#include "app/StartPage.h"
#include "app/road/Road.h"
#include "game/ViewController.h"
#include "os/base/Strings.h"
#include "os/base/Value.h"
#include "os/dispatch/Testing.h"
#include "os/graphics/Geometry.h"
#include "os/security/TrustedRoots.h"
#include "os/testing/UI.h"
#include "os/testing/UIInput.h"
#include "os/ui/Application.h"
#include "os/ui/Presentation.h"
#include "os/web/Engine.h"
#include "os/web/WebView.h"
#include "platform/account/MVLoginVC.h"
#include "tests/servers/ChannelSDKServer.h"
#include "tests/servers/PlatformAPIServer.h"
#include "tests/servers/SampleGamePage.h"
#include "tests/servers/WalletApp.h"

namespace road {

// --- launch -----------------------------------------------------------------------------

void Road::launch() {
  // The player's account, its notice and its pay ledger.
  PlatformAPIServer::Account account;
  account.name = kAccount;
  account.password = kPassword;
  account.rz = "1";  // the real-name form follows the login
  auto subAccount = [](std::string username, std::string nickname, std::string sign,
                       std::string loginTime) {
    PlatformAPIServer::SubAccount sub;
    sub.username = std::move(username);
    sub.nickname = std::move(nickname);
    sub.sign = std::move(sign);
    sub.loginTime = std::move(loginTime);
    return sub;
  };
  account.subAccounts = {subAccount(kSubAccount, kSubAccountNickname, "sign-1", "1747699300"),
                         subAccount("sub-player01-2", "二号", "sign-2", "1747699400")};
  account.lastSubAccount = kSubAccount;
  // The user centre's profile, its pictures on the image host.
  account.nickname = kNickname;
  account.avatar = images_.url("/avatar.png");
  account.vipPic = images_.url("/vip.png");
  account.payPic = images_.url("/pay.png");
  account.unreadMessages = 2;
  images_.serve("/avatar.png", pictureBytes(120, 120, 0x4A, 0x90, 0xE2), "image/png");
  images_.serve("/vip.png", pictureBytes(60, 24, 0xF5, 0xA6, 0x23), "image/png");
  images_.serve("/pay.png", pictureBytes(60, 24, 0xD0, 0x02, 0x1B), "image/png");
  platform_.addAccount(account);
  PlatformAPIServer::Notice notice;
  notice.id = "n-1";
  notice.content = Value(kNoticeText);
  notice.status = Value(1);
  platform_.setNotice(notice);
  PlatformAPIServer::Ledger ledger;
  ledger.platformCurrency = kPlatformCurrency;
  PlatformAPIServer::Coupon coupon;
  coupon.cid = kCouponId;
  coupon.payMoney = "10";
  coupon.couponMoney = "3";
  ledger.coupons.push_back(coupon);
  platform_.setLedger(kAccount, ledger);
  scriptUserCentreLists();

  // The application as the program entry makes it (app/main.cpp).
  ApplicationInstallPlatformScreens();
  // The player's scripts, its reads of a page (synchronous evaluations) and
  // the snapshots of the page wait in line in the page's web process: on a
  // loaded machine (a sanitizer build beside a full suite) longer than the
  // engine's usual bounds, past which it would end the page's process, or a
  // read would answer "" as if the page had nothing to show. The road's
  // bound is the one of its other waits.
  os::web::EngineLimits limits = os::web::engineLimits();
  limits.evaluationTimeout = kWaitSeconds;
  limits.syncEvaluationTimeout = kWaitSeconds;
  limits.snapshotTimeout = kWaitSeconds;
  os::web::setEngineLimits(limits);

  const std::string cashierHost = "127.0.0.1:" + std::to_string(h5Cashier_.http().port());
  const auto configured = ApplicationConfigure({
      "--bundle",
      bundle_.string(),
      "--container",
      (folder_ / "container").string(),
      "--device",
      (folder_ / "device").string(),
      "--game-start-page=" + pageServer_.url("/index.html"),
      "--channel-sdk-server=" + sdk_.baseURL(),
      "--channel-game-server=" + game_.baseURL(),
      "--channel-game-plain-server=" + game_.baseURL(),
      "--platform-api-server=" + platform_.hostURL(),
      "--security-rpc-gateway=" + rpc_.gatewayURL(),
      "--cashier-gateway=" + cashierGateway_.gatewayURL(),
      "--pay-log-gateway=" + logGateway_.logGatewayURL(),
      "--payment-mobile-web-host=" + cashierHost,
      "--wallet-app-store-host=" + cashierHost,
      "--chatbot-page-host=" + chatbot_.host(),
      "--voucher-page-host=" + voucher_.host(),
      // The wallet stand-in is the one application whose payment returns count.
      std::string("--wallet-app-bundle-id=") + WalletApp::kSourceApplication,
  });
  require(configured.bundleFound, "no application bundle at " + bundle_.string());
  require(configured.foldersUsable,
          "the container or the device folder is refused (the log says why)");
  std::string unconfigured;
  for (const auto& flag : configured.unconfiguredFlags) unconfigured += " " + flag;
  require(unconfigured.empty(), "addresses left unconfigured:" + unconfigured);

  // The payment and security stand-ins' authorities, trusted in this run's
  // device folder.
  require(h5Cashier_.installAuthority() && chatbot_.installAuthority() &&
              os::security::TrustedRoots::install(cashierGateway_.authorityCertificateDER()) &&
              os::security::TrustedRoots::install(logGateway_.authorityCertificateDER()) &&
              os::security::TrustedRoots::install(rpc_.authorityCertificateDER()),
          "cannot install the test authorities in " + os::security::TrustedRoots::deviceFolder());
  wallet_ = WalletApp::install(kWalletSchemes);

  launched_ = ApplicationLaunch();
  host_ = launched_.rootViewController;
  require(host_ && host_->wkWebView, "the game host has no web view");
  page_ = std::make_unique<SampleGamePage>(host_->wkWebView);
  bridge_.attach(page_.get());
  waitFor([&] { return host_->wkWebView->title() == kStartPageTitle; }, "the start page");
  waitForPage([](const SampleGamePage::Shown&) { return true; }, "its buttons (scripts loaded)");
  waitFor([&] { return sdk_.requestCount(ChannelSDKServer::kInit) >= 1; },
          "the channel's \"init\"");
  waitForReplies("the launch's requests");  // taken before the clock moves
  // The launch cover fades out 2.0 s after the host's view loaded (0.5 s).
  os::testing::advance(3);
  closeInitNotice();
  screen("start-page");
}

// --- login ------------------------------------------------------------------------------

void Road::login() {
  auto before = MVLoginVC::current();
  tapPage(SampleGamePage::kLogin, "\"登录\"");
  waitFor(
      [&] {
        auto vc = MVLoginVC::current();
        return vc && vc != before && vc->keyWindow;
      },
      "the login window");
  auto vc = MVLoginVC::current();
  os::testing::advance(MVLoginVC::kDimDuration + MVLoginVC::kSpringInDuration);
  screen("login-window");

  tapText(vc->loginView.lock(), "账号登录");
  type(vc->pwdView()->nameF, kAccount, "the account name field");
  type(vc->pwdView()->pwdF, kPassword, "the password field");
  screen("password-form");
  tapText(vc->pwdView(), "登录");
  waitFor([&] { return vc->loginData != nullptr; }, "the login reply");
  os::testing::advance(MVLoginVC::kGateDelay);

  // The real-name form.
  auto form = vc->rzView();
  require(form->superview() != nullptr, "the real-name form did not show");
  type(form->nameF, kRealName, "the real name field");
  type(form->codeF, kIdentityNumber, "the identity number field");
  screen("real-name-form");
  tapText(form, "提交认证");

  // The notice.
  waitFor([&] { return os::testing::findViewByText(vc->view(), kNoticeText) != nullptr; },
          "the login notice");
  os::testing::advance(0.5);
  screen("notice");
  tapText(vc->view(), "我知道了");

  // The sub-account chooser.
  auto chooser = vc->subNameView();
  waitFor([&] { return chooser->superview() && chooser->dataSource.size() >= 2; },
          "the sub-account chooser");
  if (auto table = chooser->tableView.lock()) table->layoutIfNeeded();
  os::testing::advance(0.5);
  screen("sub-account-chooser");
  auto row = os::testing::findViewByText(chooser, kSubAccountNickname);
  require(row != nullptr, std::string("no row \"") + kSubAccountNickname + "\" in the chooser");
  const std::size_t picks = platform_.apiRequestCount("Index/adddllog");
  tapView(row->superview(), "the sub-account row");
  waitFor([&] { return platform_.apiRequestCount("Index/adddllog") > picks; },
          "the pick of the sub-account");
  waitFor(
      [&] {
        auto panel = vc->loginView.lock();
        return !vc->keyWindow || (panel && !os::graphics::isIdentity(panel->transform()));
      },
      "the pick to be taken");
  os::testing::advance(MVLoginVC::kSpringOutDuration);
  os::testing::advance(MVLoginVC::kCloseDuration);
  waitForReply("loginNotify", 1);
  waitForPage(
      [](const SampleGamePage::Shown& shown) {
        return shown.player == ChannelSDKServer::kSuperUserID;
      },
      "the logged-in player");
  const auto logins = sdk_.requestsTo(ChannelSDKServer::kLogin);
  require(!logins.empty() && logins.back().form.count("uid") &&
              logins.back().form.at("uid") == kSubAccount,
          "the channel login did not carry the picked sub-account");
  os::testing::advance(1);
  screen("logged-in");
}

// --- role -------------------------------------------------------------------------------

void Road::reportRole() {
  const std::size_t before = replies("uploadGameRoleInfo");
  // The page reports its role (r-1 "Hero", level 30, on s-9 "Server 9").
  tapPage(SampleGamePage::kRole, "the role report button");
  waitForReply("uploadGameRoleInfo", before + 1);
  waitFor([&] { return platform_.apiRequestCount("User/setRole") >= 1; },
          "the role report to the platform (User/setRole)");
  require(platform_.apiRequestsTo("User/setRole").back().parameters["d"] == Value("Hero"),
          "the platform's role report does not name the role");
}

// The channel core answers the role report: at level 30 (in the stand-in's
// level range "30,40") the level-up offer comes up; the first report of the
// day arms the reminder banner for "shop_time" seconds later.

}  // namespace road
