// gamehost_road: plays the whole road of the game host once, headless and in
// this process, against local stand-ins of every server, and leaves what it
// saw for a person to look at.
//
//   gamehost_road --bundle DIR/GameHost.app [--out DIR]
//
// OVERALL DESIGN
// The application runs as the program entry runs it (the login window and
// the cashier installed, ApplicationConfigure with the assembled bundle and
// every server address as flags, ApplicationLaunch), but on the manual
// clock: the road moves the clock where the application waits on it (the
// login window's gate, animations and presentations) and waits by condition
// (os::testing::runMainUntil) for replies that come from real loopback
// sockets. Nothing sleeps. The page stand-in (GamePage) plays the game page,
// os/testing's taps and typing play the player.
//
// Stand-ins, all on 127.0.0.1: the game's start page, the channel SDK and
// game servers, the platform API server (account and pay server), the
// security RPC gateway, the payment SDK's cashier gateway, log gateway and
// H5 cashier (TLS, their authorities trusted in the run's device folder),
// the customer-service chatbot page (TLS, its authority trusted likewise),
// the image host of the profile pictures, and the wallet application (a
// URL-scheme handler in this process).
//
// Steps, in order (a failed step ends the road; its name is reported):
//   launch       stand-ins up, application launched, start page loaded
//   login        the page's "login": password form, real-name form, notice,
//                sub-account chooser, "loginNotify"
//   role         the page's "uploadGameRoleInfo" reaches the platform
//   store-popups the level-up offer the role's level brings up (closed
//                after its picture), then the time-store reminder banner
//                at the menu's "shop_time" (left to hide itself)
//   pay-wallet   cashier -> wallet application -> "safepay" -> result panel
//                -> "payNotify" status "1"
//   pay-ptb      platform currency with a coupon -> "payNotify" "1"
//   pay-h5       H5 pay page, its pay link, back, pending panel, the poll
//                hears the payment -> "payNotify" "1"
//   pay-cancel   the wallet cancels -> "payNotify" "2"
//   user-centre  the floating button docked, a tap opens the Mine page; the
//                bind (with the stand-in's code), unbind and reset-password
//                forms, the tasks and customer-service tabs, the chatbot
//                page; the user centre closed
//   heartbeat-stop  the next heartbeat is answered -2: the stop view
//   logout       the page's "logout" reaches the platform; "clientlogout"
//
// What it leaves in a new folder under --out (default build/run), printed
// as the last line of the output:
//   road.log          each step and its outcome
//   bridge.log        the script bridge: page messages and host answers, in order
//   requests/*.log    each stand-in's requests, decoded
//   screens/NN-*.png  the screen at every stop of the road, numbered
//   app.log           the application's log lines
//   container/, device/  the application's folders for this run
// Exit status 0 when every step passed; 1 naming the failed step; 2 for
// bad arguments or stand-ins that cannot start.
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/StartPage.h"
#include "channel/store/ZELTLevelPopView.h"
#include "channel/store/ZELTTimePopView.h"
#include "game/ApplicationMain.h"
#include "game/ViewController.h"
#include "os/base/Describe.h"
#include "os/base/Log.h"
#include "os/base/Strings.h"
#include "os/base/Value.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/JSONSerialization.h"
#include "os/graphics/Bitmap.h"
#include "os/graphics/Geometry.h"
#include "os/graphics/Image.h"
#include "os/security/TrustedRoots.h"
#include "os/testing/HttpServer.h"
#include "os/testing/UI.h"
#include "os/testing/UIInput.h"
#include "os/ui/Application.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Presentation.h"
#include "os/ui/ScreenSnapshot.h"
#include "os/ui/TabBarController.h"
#include "os/web/WebView.h"
#include "platform/account/MVLoginVC.h"
#include "platform/pay/MVBaseNav.h"
#include "platform/pay/MVCashierOrder.h"
#include "platform/pay/MVCouponsCell.h"
#include "platform/pay/MVCouponsVC.h"
#include "platform/pay/MVNewPayVC.h"
#include "platform/pay/MVPayPlug.h"
#include "platform/pay/MVWebPayVC.h"
#include "platform/ui/MVSuWebVC.h"
#include "platform/ui/ROZWindowManager.h"
#include "platform/usercenter/MVSuBangView.h"
#include "platform/usercenter/MVSuForgetView.h"
#include "platform/usercenter/MVSuJieView.h"
#include "platform/usercenter/MVSuTabBarVC.h"
#include "platform/usercenter/MVSuUserVC.h"
#include "platform/usercenter/ROZHelperBtn.h"
#include "tests/e2e/GamePage.h"
#include "tests/servers/CashierGatewayServer.h"
#include "tests/servers/ChannelGameServer.h"
#include "tests/servers/ChannelSDKServer.h"
#include "tests/servers/ChatbotPageServer.h"
#include "tests/servers/H5CashierServer.h"
#include "tests/servers/ImageServer.h"
#include "tests/servers/LogGatewayServer.h"
#include "tests/servers/PlatformAPIServer.h"
#include "tests/servers/SecurityRPCGateway.h"
#include "tests/servers/WalletApp.h"

namespace {

namespace fs = std::filesystem;
using os::Value;

// The player of the road.
constexpr const char* kAccount = "player01";
constexpr const char* kPassword = "secret1";
constexpr const char* kSubAccount = "sub-player01-1";
constexpr const char* kSubAccountNickname = "一号";
constexpr const char* kRealName = "张三";
constexpr const char* kIdentityNumber = "110101199001011234";
constexpr const char* kNoticeText = "今晚22:00维护";
constexpr const char* kCouponId = "c-road";
constexpr long long kPlatformCurrency = 500;
constexpr const char* kNickname = "小明";
constexpr const char* kPhone = "13912345678";
// The application's own scheme ("CkplwhSnkKklHekyvg" and MV.plist's game id).
constexpr const char* kHostScheme = "CkplwhSnkKklHekyvg10086";

// The schemes the wallet stand-in answers (the mainland wallet's).
const std::vector<std::string> kWalletSchemes = {"vedizematrixbwf0cml3", "aliminipayauth"};

// Real seconds a condition may take (replies over loopback, a slow
// sanitizer build); not a delay the road waits for.
constexpr double kWaitSeconds = 30;

// A failed step: what was expected and did not happen.
struct StepFailure {
  std::string reason;
};

std::string jsonText(const Value& value) {
  if (auto data = os::foundation::JSONSerialization::dataWithJSONObject(value)) {
    return std::string(data->begin(), data->end());
  }
  return os::describe(value);
}

// A picture for the image host: a plain colour, as PNG bytes.
os::Data pictureBytes(std::size_t width, std::size_t height, std::uint8_t red, std::uint8_t green,
                      std::uint8_t blue) {
  auto bitmap = os::graphics::Bitmap::create(width, height, os::graphics::PixelFormat::rgb24());
  if (!bitmap) return {};
  for (std::size_t y = 0; y < height; ++y) {
    std::uint8_t* row = bitmap->mutableRow(y);
    for (std::size_t x = 0; x < width; ++x) {
      row[3 * x] = red;
      row[3 * x + 1] = green;
      row[3 * x + 2] = blue;
    }
  }
  auto image = os::graphics::Image::imageWithCGImage(std::move(bitmap));
  return image ? os::graphics::PNGRepresentation(*image) : os::Data();
}

std::string timestampName() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

// A new folder under the root: "road-<time>", "-2", "-3"... when taken.
fs::path makeRunFolder(const fs::path& root) {
  fs::create_directories(root);
  const std::string base = "road-" + timestampName();
  for (int n = 1;; ++n) {
    fs::path folder = root / (n == 1 ? base : base + "-" + std::to_string(n));
    std::error_code error;
    if (fs::create_directory(folder, error)) return folder;
    if (error) throw std::runtime_error("cannot make " + folder.string() + ": " + error.message());
  }
}

// --- the bridge log ---------------------------------------------------------------------

// Page messages and host answers in the order they happened: the answers
// come in on the main thread through the page stand-in; every message is
// written after the answers heard before it.
class BridgeLog {
 public:
  explicit BridgeLog(const fs::path& file) : out_(file) {}

  void attach(GamePage* page) {
    page_ = page;
    heard_ = 0;
  }
  bool post(std::string_view action, const Value& data = Value::dict()) {
    flush();
    const Value message = Value::dict({{"action", std::string(action)}, {"data", data}});
    write("page -> host", jsonText(message));
    const bool posted = page_ && page_->post(action, data);
    if (!posted) write("page -> host", "(not delivered: no handler)");
    return posted;
  }
  void note(const std::string& text) {
    flush();
    out_ << "---- " << text << "\n";
    out_.flush();
  }
  void flush() {
    if (!page_) return;
    const auto replies = page_->replies();
    for (; heard_ < replies.size(); ++heard_) write("host -> page", replies[heard_].text);
    for (; malformed_ < page_->malformedScripts().size(); ++malformed_) {
      write("host -> page (not a bridge answer)", page_->malformedScripts()[malformed_]);
    }
  }

 private:
  void write(const char* direction, const std::string& text) {
    out_ << ++count_ << "  " << direction << "  " << text << "\n";
    out_.flush();
  }

  std::ofstream out_;
  GamePage* page_ = nullptr;
  std::size_t heard_ = 0;
  std::size_t malformed_ = 0;
  std::size_t count_ = 0;
};

// --- request logs -------------------------------------------------------------------------

void writeForm(std::ostream& out, const os::testing::HttpRequestRecord& request) {
  out << request.method << " " << request.target << "\n";
  for (const auto& [name, value] : request.form) out << "    " << name << " = " << value << "\n";
  if (request.form.empty() && !request.body.empty()) out << "    body: " << request.body << "\n";
}

const char* formatName(PlatformAPIServer::Format format) {
  switch (format) {
    case PlatformAPIServer::Format::Scrambled:
      return "scrambled";
    case PlatformAPIServer::Format::Form:
      return "form";
    case PlatformAPIServer::Format::Undecodable:
      return "undecodable";
  }
  return "?";
}

// --- the road -------------------------------------------------------------------------

class Road {
 public:
  Road(fs::path bundle, fs::path folder)
      : bundle_(std::move(bundle)),
        folder_(std::move(folder)),
        bridge_(folder_ / "bridge.log"),
        roadLog_(folder_ / "road.log") {
    fs::create_directories(folder_ / "screens");
    // The decoded requests hold the test accounts' passwords and identity
    // numbers: the folder and its files are the owner's only.
    fs::create_directories(folder_ / "requests");
    fs::permissions(folder_ / "requests", fs::perms::owner_all, fs::perm_options::replace);
  }

  // Starts the stand-ins; false (with a line on stderr) when one cannot.
  bool startServers();
  // Plays every step; answers the name of the failed step ("" when none).
  std::string play();
  // Writes every stand-in's requests (also after a failure).
  void writeRequestLogs();
  void stopServers();

  // Each step; a failure throws StepFailure.
  void launch();
  void login();
  void reportRole();
  void storePopups();
  void payByWallet();
  void payByPlatformCurrencyWithCoupon();
  void payByH5Page();
  void payByWalletCancelled();
  void userCentre();
  void heartbeatStop();
  void logout();

 private:
  void require(bool condition, const std::string& what) {
    if (!condition) throw StepFailure{what};
  }
  void waitFor(const std::function<bool()>& predicate, const std::string& what) {
    require(os::testing::runMainUntil(predicate, kWaitSeconds), "timed out waiting for " + what);
  }
  // The screen as it is now, numbered in order.
  void screen(const std::string& name);
  void tapText(const os::ui::ViewPtr& root, std::string_view text);
  void tapView(const os::ui::ViewPtr& view, const std::string& what);
  void type(const std::weak_ptr<os::ui::TextField>& field, std::string_view text,
            const std::string& what);
  std::size_t replies(std::string_view action) const {
    return page_ ? page_->repliesWithAction(action).size() : 0;
  }
  void waitForReply(std::string_view action, std::size_t count) {
    waitFor([&] { return replies(action) >= count; },
            "the answer \"" + std::string(action) + "\" #" + std::to_string(count));
  }

  // The pay road shared by every way: the page's "pay", the cashier open
  // with its pay-way list loaded.
  std::shared_ptr<MVNewPayVC> openCashier(const std::string& cpOrder, const std::string& money);
  std::shared_ptr<MVBaseNav> cashierNav() const;
  void chooseWay(const std::shared_ptr<MVNewPayVC>& cashier, std::uint64_t style,
                 const std::string& what);
  // The answer "payNotify" for the order, with the status.
  void expectPayNotify(std::size_t count, const std::string& cpOrder, const std::string& status);
  void closePanel(const std::shared_ptr<MVNewPayVC>& cashier);
  Value order(const std::string& cpOrder, const std::string& money) const;

  // The user centre's pages: the presented tab bar, and a web page's load.
  std::shared_ptr<MVSuTabBarVC> userCentreTabBar() const;
  void waitForWebPage(const std::shared_ptr<MVSuWebVC>& page, const std::string& what);

  fs::path bundle_;
  fs::path folder_;
  BridgeLog bridge_;
  std::ofstream roadLog_;
  int screens_ = 0;

  os::testing::HttpServer pageServer_;
  ChannelSDKServer sdk_;
  ChannelGameServer game_;
  PlatformAPIServer platform_{PlatformAPIServer::Role::AccountServer};
  SecurityRPCGateway rpc_{SecurityRPCGateway::tlsOptions()};
  CashierGatewayServer cashierGateway_;
  LogGatewayServer logGateway_;
  H5CashierServer h5Cashier_;
  ChatbotPageServer chatbot_;
  ImageServer images_;
  std::shared_ptr<WalletApp> wallet_;

  LaunchedApplication launched_;
  std::shared_ptr<ViewController> host_;
  std::unique_ptr<GamePage> page_;
};

bool Road::startServers() {
  pageServer_.on("GET", "/index.html", [](const os::testing::HttpRequestRecord&) {
    return os::testing::HttpResponse(200, kStartPage, "text/html; charset=utf-8");
  });
  if (!pageServer_.start() || !sdk_.start() || !game_.start() || !platform_.start() ||
      !rpc_.start() || !cashierGateway_.start() || !logGateway_.start() || !h5Cashier_.start() ||
      !chatbot_.start() || !images_.start()) {
    std::fprintf(stderr, "gamehost_road: cannot start the local servers\n");
    return false;
  }
  return true;
}

void Road::stopServers() {
  page_.reset();
  if (wallet_) wallet_->uninstall();
  pageServer_.stop();
  sdk_.stop();
  game_.stop();
  platform_.stop();
  rpc_.stop();
  cashierGateway_.stop();
  logGateway_.stop();
  h5Cashier_.stop();
  chatbot_.stop();
  images_.stop();
}

std::string Road::play() {
  // One step a line.
  // clang-format off
  const std::vector<std::pair<const char*, void (Road::*)()>> steps = {
      {"launch", &Road::launch},
      {"login", &Road::login},
      {"role", &Road::reportRole},
      {"store-popups", &Road::storePopups},
      {"pay-wallet", &Road::payByWallet},
      {"pay-ptb", &Road::payByPlatformCurrencyWithCoupon},
      {"pay-h5", &Road::payByH5Page},
      {"pay-cancel", &Road::payByWalletCancelled},
      {"user-centre", &Road::userCentre},
      {"heartbeat-stop", &Road::heartbeatStop},
      {"logout", &Road::logout},
  };
  // clang-format on
  for (const auto& [name, step] : steps) {
    bridge_.note(std::string("step ") + name);
    std::cout << "gamehost_road: " << name << " ..." << std::endl;
    try {
      (this->*step)();
    } catch (const StepFailure& failure) {
      bridge_.flush();
      screen(std::string(name) + "-failed");
      roadLog_ << name << ": FAILED: " << failure.reason << "\n";
      roadLog_ << os::testing::dumpWindows() << "\n";
      roadLog_.flush();
      std::cerr << "gamehost_road: step \"" << name << "\" failed: " << failure.reason << std::endl;
      return name;
    }
    bridge_.flush();
    roadLog_ << name << ": ok\n";
    roadLog_.flush();
  }
  return "";
}

void Road::screen(const std::string& name) {
  char number[16];
  std::snprintf(number, sizeof number, "%02d", ++screens_);
  const fs::path file = folder_ / "screens" / (std::string(number) + "-" + name + ".png");
  if (!os::ui::snapshotScreen(file.string())) {
    roadLog_ << "screen " << file.filename().string() << ": could not be drawn\n";
  }
}

void Road::tapView(const os::ui::ViewPtr& view, const std::string& what) {
  require(view != nullptr, "no " + what + " on the screen");
  require(os::testing::tap(view), "the tap on " + what + " did not land (covered or disabled)");
}

void Road::tapText(const os::ui::ViewPtr& root, std::string_view text) {
  require(root != nullptr, "no view to find \"" + std::string(text) + "\" in");
  tapView(os::testing::findViewByText(root, text), "\"" + std::string(text) + "\"");
}

void Road::type(const std::weak_ptr<os::ui::TextField>& field, std::string_view text,
                const std::string& what) {
  auto shown = field.lock();
  require(shown && os::testing::typeText(shown, text), "cannot type into " + what);
}

// --- launch -----------------------------------------------------------------------------

void Road::launch() {
  // The player's account, its notice and its pay ledger.
  PlatformAPIServer::Account account;
  account.name = kAccount;
  account.password = kPassword;
  account.rz = "1";  // the real-name form follows the login
  account.subAccounts = {{kSubAccount, kSubAccountNickname, "sign-1", "1747699300"},
                         {"sub-player01-2", "二号", "sign-2", "1747699400"}};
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

  // The application as the program entry makes it (app/main.cpp).
  ApplicationInstallPlatformScreens();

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
      // The wallet stand-in is the one application whose payment returns count.
      std::string("--wallet-app-bundle-id=") + WalletApp::kSourceApplication,
  });
  require(configured.bundleFound, "no application bundle at " + bundle_.string());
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
  page_ = std::make_unique<GamePage>(host_->wkWebView);
  bridge_.attach(page_.get());
  waitFor([&] { return host_->wkWebView->title() == kStartPageTitle; }, "the start page");
  waitFor([&] { return sdk_.requestCount(ChannelSDKServer::kInit) >= 1; },
          "the channel's \"init\"");
  os::testing::advance(1);  // the launch cover and the first layout settle
  screen("start-page");
}

// --- login ------------------------------------------------------------------------------

void Road::login() {
  auto before = MVLoginVC::current();
  require(bridge_.post("login"), "the page cannot post \"login\"");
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
  require(bridge_.post("uploadGameRoleInfo", Value::dict({{"role_id", "r-1"},
                                                          {"role_name", "Hero"},
                                                          {"role_level", 30},
                                                          {"service_id", "s-9"},
                                                          {"service_name", "Server 9"},
                                                          {"power_value", "12345"}})),
          "the page cannot post \"uploadGameRoleInfo\"");
  waitForReply("uploadGameRoleInfo", before + 1);
  waitFor([&] { return platform_.apiRequestCount("User/setRole") >= 1; },
          "the role report to the platform (User/setRole)");
  require(platform_.apiRequestsTo("User/setRole").back().parameters["d"] == Value("Hero"),
          "the platform's role report does not name the role");
}

// The channel core answers the role report: at level 30 (in the stand-in's
// level range "30,40") the level-up offer comes up; the first report of the
// day arms the reminder banner for "shop_time" seconds later.
void Road::storePopups() {
  auto window = os::ui::Application::sharedInstance().keyWindow();
  require(window != nullptr, "no key window");
  std::shared_ptr<ZELTLevelPopView> offer;
  waitFor(
      [&] {
        offer = os::testing::findView<ZELTLevelPopView>(window);
        return offer != nullptr;
      },
      "the level-up offer");
  waitFor([&] { return !offer->icon()->isHidden() || !offer->adImge()->isHidden(); },
          "the offer's picture");
  screen("level-offer");
  offer->dissMiss();
  require(os::testing::findView<ZELTLevelPopView>(window) == nullptr, "the offer did not close");

  os::testing::HttpRequestRecord menuRequest;
  menuRequest.method = "GET";
  menuRequest.path = "/menu/new";
  const double shopTime =
      game_.defaultReplyFor(menuRequest).json["time"]["shop_time"].doubleValue();
  os::testing::advance(shopTime + 2.0);  // the countdown's last second and most of the slide
  std::shared_ptr<ZELTTimePopView> banner;
  waitFor(
      [&] {
        banner = os::testing::findView<ZELTTimePopView>(window);
        return banner != nullptr && !banner->isHidden();
      },
      "the time-store reminder banner");
  os::testing::advance(0.5);
  screen("time-banner");
  os::testing::advance(5.0);  // it hides itself
  require(banner->isHidden(), "the reminder banner is still shown");
}

// --- pay --------------------------------------------------------------------------------

Value Road::order(const std::string& cpOrder, const std::string& money) const {
  return Value::dict({{"good_id", "g-1"},
                      {"good_name", "钻石礼包"},
                      {"game_order_sn", cpOrder},
                      {"role_level", "30"},
                      {"money", money},
                      {"service_id", "s-9"},
                      {"service_name", "Server 9"},
                      {"role_id", "r-1"},
                      {"role_name", "Hero"},
                      {"remark", "road"}});
}

std::shared_ptr<MVBaseNav> Road::cashierNav() const {
  if (!launched_.window) return nullptr;
  auto root = launched_.window->rootViewController();
  if (!root) return nullptr;
  return std::dynamic_pointer_cast<MVBaseNav>(os::ui::presentedViewController(*root));
}

std::shared_ptr<MVNewPayVC> Road::openCashier(const std::string& cpOrder,
                                              const std::string& money) {
  const std::size_t lists = platform_.apiRequestCount("pay/getPayWayios");
  require(bridge_.post("pay", order(cpOrder, money)), "the page cannot post \"pay\"");
  waitFor([&] { return cashierNav() != nullptr; }, "the cashier");
  auto nav = cashierNav();
  require(!nav->viewControllers().empty(), "the cashier's navigation controller is empty");
  auto cashier = std::dynamic_pointer_cast<MVNewPayVC>(nav->viewControllers().front());
  require(cashier != nullptr, "the presented controller is not the cashier");
  waitFor([&] { return platform_.apiRequestCount("pay/getPayWayios") > lists; },
          "the pay-way list request");
  waitFor([&] { return cashier->payStyle != MVNewPayVC::kNone; }, "the pay-way list");
  os::testing::advance(1);  // the presentation and the spinner settle
  return cashier;
}

void Road::chooseWay(const std::shared_ptr<MVNewPayVC>& cashier, std::uint64_t style,
                     const std::string& what) {
  if (cashier->payStyle != style) {
    tapView(cashier->buttonForPayStyle(style), what);
    os::testing::runUntilIdle();
  }
  require(cashier->payStyle == style, what + " was not selected");
}

void Road::expectPayNotify(std::size_t count, const std::string& cpOrder,
                           const std::string& status) {
  waitForReply("payNotify", count);
  const Value notify = page_->repliesWithAction("payNotify")[count - 1];
  require(notify["data"]["status"] == Value(status),
          "\"payNotify\" has status " + os::describe(notify["data"]["status"]) + ", not " + status);
  require(notify["data"]["cp_order"] == Value(cpOrder),
          "\"payNotify\" names the order " + os::describe(notify["data"]["cp_order"]) + ", not " +
              cpOrder);
}

void Road::closePanel(const std::shared_ptr<MVNewPayVC>& cashier) {
  tapText(cashier->noticeView(), "返回游戏");
  os::testing::advance(1);
  waitFor([&] { return cashierNav() == nullptr; }, "the cashier to close");
}

void Road::payByWallet() {
  wallet_->setAnswer(WalletApp::Answer::Paid);
  auto cashier = openCashier("cp-wallet", "6");
  screen("cashier");
  chooseWay(cashier, MVNewPayVC::kVedizeApp, "the wallet application's row");
  screen("cashier-wallet");
  const std::size_t launches = wallet_->launches().size();
  tapView(cashier->payBtn.lock(), "the pay button");
  waitFor([&] { return wallet_->launches().size() > launches; }, "the wallet application");
  waitFor([&] { return cashier->noticeView()->superview() != nullptr; },
          "the result panel after the wallet");
  os::testing::advance(0.5);
  screen("wallet-paid");
  require(cashier->noticeView()->statusL.lock()->text() == MVPayPlug::kPaidMessage,
          "the result panel shows \"" + cashier->noticeView()->statusL.lock()->text() + "\"");
  const auto returns = wallet_->returnURLs();
  require(
      !returns.empty() && returns.back().rfind(kHostScheme + std::string("://safepay?"), 0) == 0,
      "the wallet did not come back by the application's scheme");
  closePanel(cashier);
  expectPayNotify(1, "cp-wallet", "1");
  screen("after-wallet-pay");
}

void Road::payByPlatformCurrencyWithCoupon() {
  auto cashier = openCashier("cp-ptb", "10");
  chooseWay(cashier, MVNewPayVC::kPlatformCurrency, "the platform currency row");
  screen("cashier-platform-currency");
  tapView(cashier->couponsBtn.lock(), "the coupon button");
  os::testing::advance(1);
  std::shared_ptr<MVCouponsVC> picker;
  waitFor(
      [&] {
        picker = std::dynamic_pointer_cast<MVCouponsVC>(
            os::ui::topPresentedViewController(launched_.window->rootViewController()));
        return picker && !picker->dataSource().empty();
      },
      "the coupon list");
  picker->tableView->layoutIfNeeded();
  screen("coupons");
  require(!picker->tableView->visibleCells().empty(), "the coupon list shows no cell");
  auto cell = std::dynamic_pointer_cast<MVCouponsCell>(picker->tableView->visibleCells()[0]);
  require(cell != nullptr, "the coupon list's cell is no coupon cell");
  // os/ui attaches a cell's content view on top of the subviews its scene
  // put on the cell itself, so the coupon's button lies under it and a tap
  // does not reach it; until the content view goes to the back, the road
  // presses the button's action (and says so in road.log).
  auto use = cell->btn.lock();
  require(use && use->isEnabled() && !use->isHidden(), "the coupon has no usable button");
  if (!os::testing::tap(use)) {
    roadLog_ << "pay-ptb: the tap on the coupon's button did not land (the cell's content "
                "view covers it); its action was sent instead\n";
    use->sendActionsForControlEvents(os::ui::kControlEventTouchUpInside);
  }
  os::testing::advance(1);
  require(MVCashierOrder::current().couponId == Value(kCouponId), "the coupon was not chosen");
  screen("cashier-with-coupon");
  const std::size_t pays = platform_.apiRequestCount("Ttbpaynew/ttbnew");
  tapView(cashier->payBtn.lock(), "the pay button");
  waitFor([&] { return platform_.apiRequestCount("Ttbpaynew/ttbnew") > pays; },
          "the platform currency pay request");
  const Value body = platform_.apiRequestsTo("Ttbpaynew/ttbnew").back().parameters;
  require(body["cid"] == Value(kCouponId), "the pay request does not carry the coupon");
  // 10 yuan less the 3-yuan coupon, in platform currency (10 per yuan).
  require(body["p"] == Value("100") && body["b"] == Value("70"),
          "the pay request sends " + os::describe(body["p"]) + " and " + os::describe(body["b"]) +
              ", not 100 and 70");
  expectPayNotify(2, "cp-ptb", "1");
  os::testing::advance(1);
  waitFor([&] { return cashierNav() == nullptr; }, "the cashier to close");
  require(platform_.ledger(kAccount).platformCurrency == kPlatformCurrency - 70,
          "the platform currency balance is " +
              std::to_string(platform_.ledger(kAccount).platformCurrency));
  screen("after-platform-currency-pay");
}

void Road::payByH5Page() {
  auto cashier = openCashier("cp-h5", "10");
  chooseWay(cashier, MVNewPayVC::kVedizeH5, "the H5 pay row");
  screen("cashier-h5");
  const std::size_t orders = platform_.payOrders().size();
  tapView(cashier->payBtn.lock(), "the pay button");
  waitFor([&] { return cashierNav() && cashierNav()->viewControllers().size() == 2; },
          "the H5 pay page");
  os::testing::advance(1);
  auto payPage = std::dynamic_pointer_cast<MVWebPayVC>(cashierNav()->viewControllers().back());
  require(payPage != nullptr, "the pushed controller is not the pay page");
  waitFor([&] { return platform_.payOrders().size() > orders; }, "the H5 order");
  const std::string number = platform_.payOrders().back().number;
  auto web = payPage->webView();
  waitFor([&] { return web->page().hasDocument() && !web->isLoading(); }, "the H5 pay page's load");
  os::testing::advance(0.5);
  screen("h5-pay-page");
  // The player pays on the page: its pay link ("立即支付").
  const std::string body = web->page().body();
  const std::string marker = "id=\"pay\" href=\"";
  const auto at = body.find(marker);
  require(at != std::string::npos, "the H5 pay page has no pay link");
  const auto start = at + marker.size();
  const std::string link = body.substr(start, body.find('"', start) - start);
  web->page().navigate(link);
  waitFor(
      [&] {
        for (const auto& order : platform_.payOrders()) {
          if (order.number == number) return order.paid;
        }
        return false;
      },
      "the pay link to mark the order " + number + " paid");
  waitFor([&] { return !web->isLoading(); }, "the pay link's page");
  screen("h5-pay-link");
  // Back to the cashier.
  tapView(os::testing::findViewByAccessibilityIdentifier("MV_nav_back"), "the back button");
  os::testing::advance(1);
  waitFor([&] { return cashier->noticeView()->superview() != nullptr; }, "the pending panel");
  screen("h5-pending");
  // The poll asks at once (then every 2 s on the clock); the order was paid
  // on the page, so its first answer is "1".
  auto status = [&] { return cashier->noticeView()->statusL.lock()->text(); };
  waitFor([&] { return platform_.apiRequestCount("Pay/getUserSuccess") >= 1; },
          "the poll (Pay/getUserSuccess)");
  waitFor([&] { return status() == MVNewPayVC::kPaidMessage; }, "the poll to hear the payment");
  require(cashier->timer() == nullptr, "the poll still runs after the payment");
  screen("h5-paid");
  closePanel(cashier);
  expectPayNotify(3, "cp-h5", "1");
}

void Road::payByWalletCancelled() {
  wallet_->setAnswer(WalletApp::Answer::Cancelled);
  auto cashier = openCashier("cp-cancel", "6");
  chooseWay(cashier, MVNewPayVC::kVedizeApp, "the wallet application's row");
  const std::size_t launches = wallet_->launches().size();
  tapView(cashier->payBtn.lock(), "the pay button");
  waitFor([&] { return wallet_->launches().size() > launches; }, "the wallet application");
  waitFor([&] { return cashier->noticeView()->superview() != nullptr; },
          "the result panel after the wallet");
  os::testing::advance(0.5);
  screen("wallet-cancelled");
  require(cashier->noticeView()->statusL.lock()->text() == MVPayPlug::kCancelledMessage,
          "the result panel shows \"" + cashier->noticeView()->statusL.lock()->text() + "\"");
  closePanel(cashier);
  expectPayNotify(4, "cp-cancel", "2");
}

// --- user centre ------------------------------------------------------------------------

std::shared_ptr<MVSuTabBarVC> Road::userCentreTabBar() const {
  auto window = ROZWindowManager::topWindow();
  auto root = window ? window->rootViewController() : nullptr;
  return root ? std::dynamic_pointer_cast<MVSuTabBarVC>(os::ui::presentedViewController(*root))
              : nullptr;
}

void Road::waitForWebPage(const std::shared_ptr<MVSuWebVC>& page, const std::string& what) {
  require(page != nullptr, "no web page for " + what);
  waitFor(
      [&] {
        auto web = page->webView.lock();
        return web && web->page().hasDocument() && !web->isLoading();
      },
      what);
  os::testing::advance(0.5);
}

void Road::userCentre() {
  // The floating button shows after the login; dropped near the left edge,
  // it docks there.
  auto button = ROZHelperBtn::shared();
  require(button && !button->isHidden() && button->window() != nullptr,
          "the floating button is not on the screen");
  const os::ui::Point rest = button->center();
  const double middle = button->window()->bounds().size.height / 2;
  require(os::testing::dragOnScreen({{rest.x - 15, rest.y}, {40, middle}, {40, middle}}),
          "the drag of the floating button did not land");
  os::testing::advance(1);
  require(button->center().x <= button->bounds().size.width / 2,
          "the floating button did not dock at the left edge (centre x " +
              std::to_string(button->center().x) + ")");
  screen("floating-button");

  // A tap opens the user centre on its Mine page, with the stand-in's
  // profile and its pictures.
  const std::size_t profiles = platform_.apiRequestCount("sdkhome/index");
  tapView(button, "the floating button");
  os::testing::advance(os::ui::kPresentationDuration);
  auto tabBar = userCentreTabBar();
  require(tabBar != nullptr, "the tap on the floating button opened no user centre");
  require(button->isHidden(), "the floating button stays shown over the user centre");
  const auto tabs = tabBar->viewControllers();
  require(tabs.size() == 5, "the user centre has " + std::to_string(tabs.size()) + " tabs, not 5");
  auto tabPage = [&](std::size_t index) -> os::ui::ViewControllerPtr {
    auto nav = std::dynamic_pointer_cast<os::ui::NavigationController>(tabs[index]);
    return nav && !nav->viewControllers().empty() ? nav->viewControllers().front() : nullptr;
  };
  auto mine = std::dynamic_pointer_cast<MVSuUserVC>(tabPage(0));
  require(mine != nullptr, "the first tab is not the Mine page");
  waitFor([&] { return platform_.apiRequestCount("sdkhome/index") > profiles; },
          "the profile request (sdkhome/index)");
  waitFor([&] { return !mine->dic().isNil(); }, "the profile reply");
  waitFor([&] { return images_.requestsTo("/avatar.png").size() >= 1; }, "the avatar's request");
  os::testing::advance(1);
  require(mine->nickL.lock() && mine->nickL.lock()->text() == kNickname,
          "the Mine page does not show the nickname " + std::string(kNickname));
  screen("mine-page");

  // Binding the phone with the stand-in's code.
  auto askCode = [&](const os::ui::ViewPtr& form) {
    const auto before = platform_.smsCode(kPhone);
    tapText(form, "获取验证码");
    waitFor([&] { return platform_.smsCode(kPhone) && platform_.smsCode(kPhone) != before; },
            "the SMS code for " + std::string(kPhone));
    return *platform_.smsCode(kPhone);
  };
  mine->showBangView();
  auto bang = mine->bangView();
  require(bang->superview() != nullptr, "the bind form did not show");
  type(bang->numF, kPhone, "the bind form's phone field");
  type(bang->codeF, askCode(bang), "the bind form's code field");
  screen("bind-form");
  tapText(bang, "确定绑定");
  waitFor([&] { return mine->isBang(); }, "the phone to be bound");
  require(bang->superview() == nullptr, "the bind form stays open after binding");

  // The unbind form (the phone is bound now) and the reset-password form,
  // each closed again.
  mine->showBangView();
  auto jie = mine->jieView();
  require(jie->superview() != nullptr, "the unbind form did not show");
  os::testing::advance(0.5);
  screen("unbind-form");
  tapText(jie, "×");
  require(jie->superview() == nullptr, "the unbind form did not close");
  mine->showForgetView();
  auto forget = mine->forgetView();
  require(forget->superview() != nullptr, "the reset-password form did not show");
  os::testing::advance(0.5);
  screen("reset-password-form");
  tapText(forget, "×");
  require(forget->superview() == nullptr, "the reset-password form did not close");

  // The tasks and customer-service tabs.
  auto tapTab = [&](std::size_t index, const std::string& title) {
    auto bar = tabBar->tabBar();
    require(bar && index < bar->items().size(), "the tab bar has no tab \"" + title + "\"");
    tapView(bar->buttonForItem(bar->items()[index].get()), "the tab \"" + title + "\"");
    os::testing::runUntilIdle();
  };
  const std::vector<std::pair<std::size_t, const char*>> webTabs = {{2, "任务"}, {4, "客服"}};
  for (const auto& [index, title] : webTabs) {
    tapTab(index, title);
    require(tabBar->selectedIndex() == index,
            std::string("the tab \"") + title + "\" is not shown");
    waitForWebPage(std::dynamic_pointer_cast<MVSuWebVC>(tabPage(index)),
                   std::string("the page of the tab \"") + title + "\"");
    screen(index == 2 ? "tasks-page" : "customer-service-page");
  }

  // The chatbot page from the Mine page's shortcut.
  tapTab(0, "我的");
  auto shortcuts = mine->btnsView.lock();
  require(shortcuts != nullptr, "the Mine page has no shortcuts");
  tapView(shortcuts->viewWithTag(12), "the chatbot shortcut");
  os::testing::advance(os::ui::kPresentationDuration);
  auto mineNav = std::dynamic_pointer_cast<os::ui::NavigationController>(tabs[0]);
  require(mineNav && mineNav->viewControllers().size() == 2, "the chatbot page was not pushed");
  waitFor([&] { return !chatbot_.visits().empty(); }, "the chatbot page's request");
  waitForWebPage(std::dynamic_pointer_cast<MVSuWebVC>(mineNav->viewControllers().back()),
                 "the chatbot page's load");
  screen("chatbot-page");
  tapView(os::testing::findViewByAccessibilityIdentifier("MV_nav_back"), "the back button");
  os::testing::advance(os::ui::kPresentationDuration);
  require(mineNav->viewControllers().size() == 1, "the chatbot page did not go back");

  // Closing the user centre brings the button back.
  tapView(os::testing::findViewByAccessibilityIdentifier(mine->view(), "MVSuUserVC.close"),
          "the user centre's close button");
  os::testing::advance(os::ui::kPresentationDuration);
  require(userCentreTabBar() == nullptr, "the user centre did not close");
  require(!button->isHidden(), "the floating button did not come back");
  os::testing::advance(30);  // the forms' code countdowns end
}

// --- heartbeat stop ---------------------------------------------------------------------

void Road::heartbeatStop() {
  // The account's play time is used up: the next heartbeat hears -2.
  auto account = platform_.account(kAccount);
  require(account.has_value(), "the stand-in lost the account");
  account->playTimeUsedUp = true;
  platform_.addAccount(*account);
  auto button = ROZHelperBtn::shared();
  require(button->timer() != nullptr, "no heartbeat runs");
  const std::size_t beats = platform_.apiRequestCount("login/setTime");
  // The heartbeat ticks every interval since the login: one interval on
  // the clock holds exactly one tick.
  os::testing::advance(ROZHelperBtn::kHeartbeatInterval);
  waitFor([&] { return platform_.apiRequestCount("login/setTime") == beats + 1; },
          "the heartbeat (login/setTime)");
  waitFor(
      [&] {
        return os::testing::findViewByClassName(ROZWindowManager::topWindow(), "MVGameOverView") !=
               nullptr;
      },
      "the stop view");
  os::testing::advance(0.5);
  screen("heartbeat-stop");
  require(button->timer()->isCancelled(), "the heartbeat still runs after the stop");
}

// --- logout -----------------------------------------------------------------------------

void Road::logout() {
  const std::size_t loads = pageServer_.requestsTo("/index.html").size();
  require(bridge_.post("logout"), "the page cannot post \"logout\"");
  waitFor([&] { return platform_.apiRequestCount("login/logout") >= 1; },
          "the platform logout (login/logout)");
  waitForReply("clientlogout", 1);
  waitFor([&] { return pageServer_.requestsTo("/index.html").size() > loads; },
          "the start page to load again");
  waitFor([&] { return host_->wkWebView->title() == kStartPageTitle; }, "the start page");
  os::testing::advance(1);
  screen("logged-out");
}

// --- artifacts --------------------------------------------------------------------------

void Road::writeRequestLogs() {
  const fs::path dir = folder_ / "requests";
  {
    std::ofstream out(dir / "start-page.log");
    for (const auto& r : pageServer_.requests()) out << r.method << " " << r.target << "\n";
  }
  {
    std::ofstream out(dir / "channel-sdk.log");
    for (const auto& r : sdk_.requests()) writeForm(out, r);
  }
  {
    std::ofstream out(dir / "channel-game.log");
    for (const auto& r : game_.requests()) writeForm(out, r);
  }
  {
    std::ofstream out(dir / "platform-api.log");
    for (const auto& r : platform_.apiRequests()) {
      if (r.path.rfind(PlatformAPIServer::kPayPagePrefix, 0) == 0) {
        out << r.method << " " << r.path << " (pay page)";
        for (const char* name : {"Referer", "User-Agent"}) {
          if (!r.header(name).empty()) out << "\n    " << name << ": " << r.header(name);
        }
        out << "\n";
        continue;
      }
      out << r.method << " " << r.path << " (" << formatName(r.format) << ")\n    "
          << jsonText(r.parameters) << "\n";
    }
  }
  {
    std::ofstream out(dir / "security-rpc.log");
    for (const auto& r : rpc_.requests()) {
      out << r.http.method << " " << r.http.target << " " << r.operationType << "\n    "
          << r.requestData << "\n";
    }
  }
  {
    std::ofstream out(dir / "cashier-gateway.log");
    for (const auto& r : cashierGateway_.requests()) {
      out << r.record.method << " " << r.record.path;
      if (!r.decoded) {
        out << " unreadable: " << r.failure << "\n";
        continue;
      }
      out << " \"" << r.action << "\"\n    " << jsonText(r.paramsJSON) << "\n";
    }
  }
  {
    std::ofstream out(dir / "log-gateway.log");
    for (const auto& r : logGateway_.requests()) {
      out << r.raw.record.method << " " << r.raw.record.path << "\n    "
          << (r.decoded ? r.recordText : "unreadable: " + r.raw.failure) << "\n";
    }
  }
  {
    std::ofstream out(dir / "h5-cashier.log");
    for (const auto& v : h5Cashier_.visits()) {
      out << v.method << " " << v.path << (v.query.empty() ? "" : "?" + v.query)
          << "\n    User-Agent: " << v.userAgent << "\n";
    }
  }
  {
    std::ofstream out(dir / "chatbot-page.log");
    for (const auto& v : chatbot_.visits()) {
      out << "GET " << v.path << "\n";
      for (const auto& [name, value] : v.query) out << "    " << name << " = " << value << "\n";
    }
  }
  {
    std::ofstream out(dir / "images.log");
    for (const auto& r : images_.requests()) out << r.method << " " << r.target << "\n";
  }
  {
    std::ofstream out(dir / "wallet.log");
    if (wallet_) {
      for (const auto& launch : wallet_->launches()) {
        out << "launched by " << launch.scheme << " (" << launch.requestType << ", back to "
            << launch.fromAppUrlScheme << ")\n    " << launch.dataString << "\n";
      }
      for (const auto& url : wallet_->returnURLs()) {
        out << "opened the host: " << os::stringByRemovingPercentEncoding(url).value_or(url)
            << "\n";
      }
    }
  }
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(dir, ignored)) {
    fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace, ignored);
  }
}

}  // namespace

int main(int argc, char** argv) {
  fs::path bundle;
  fs::path out = "build/run";
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--bundle" && i + 1 < argc) {
      bundle = argv[++i];
    } else if (argument == "--out" && i + 1 < argc) {
      out = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s --bundle DIR/GameHost.app [--out DIR]\n", argv[0]);
      return 2;
    }
  }
  if (bundle.empty()) {
    std::fprintf(stderr, "usage: %s --bundle DIR/GameHost.app [--out DIR]\n", argv[0]);
    return 2;
  }

  fs::path folder;
  try {
    folder = fs::absolute(makeRunFolder(out));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "gamehost_road: %s\n", error.what());
    return 2;
  }

  // The road runs on the manual clock; the application's log goes to app.log.
  os::testing::useManualClock();
  int status = 0;
  {
    os::testing::LogCapture capture(/*quiet=*/true);
    Road road(fs::absolute(bundle), folder);
    if (road.startServers()) {
      const std::string failed = road.play();
      if (!failed.empty()) {
        std::cout << "gamehost_road: failed at step \"" << failed << "\"\n";
        status = 1;
      }
      road.writeRequestLogs();
    } else {
      status = 2;
    }
    os::testing::discardPendingWork();
    os::testing::resetUI();
    road.stopServers();
    std::ofstream log(folder / "app.log");
    for (const auto& line : capture.lines()) log << line << "\n";
  }
  std::cout << folder.string() << std::endl;
  return status;
}
