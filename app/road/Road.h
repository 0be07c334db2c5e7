// The road of the game host (gamehost_road, app/road_player.cpp): the
// player's data, the stand-ins, the bridge log and the steps. Road.cpp holds
// the stand-ins, the step table, the shared actions and the artifacts; each
// step (or group of steps) lives in a file of its own beside it, and a new
// step is a member declared here, a line in Road::play()'s table and a file.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/ApplicationMain.h"
#include "game/ViewController.h"
#include "os/base/Data.h"
#include "os/base/Value.h"
#include "os/dispatch/Testing.h"
#include "os/net/Testing.h"
#include "os/testing/HttpServer.h"
#include "os/ui/TextField.h"
#include "os/ui/View.h"
#include "os/ui/ViewController.h"
#include "os/web/WebView.h"
#include "tests/servers/CashierGatewayServer.h"
#include "tests/servers/ChannelGameServer.h"
#include "tests/servers/ChannelSDKServer.h"
#include "tests/servers/ChatbotPageServer.h"
#include "tests/servers/H5CashierServer.h"
#include "tests/servers/ImageServer.h"
#include "tests/servers/LogGatewayServer.h"
#include "tests/servers/PlatformAPIServer.h"
#include "tests/servers/SampleGamePage.h"
#include "tests/servers/SecurityRPCGateway.h"
#include "tests/servers/VoucherPageServer.h"
#include "tests/servers/WalletApp.h"

namespace os::ui {
class NavigationController;
}  // namespace os::ui

class MVBaseNav;
class MVNewPayVC;
class MVSuTabBarVC;
class MVSuUserVC;
class MVSuWebVC;
class ZELTGMShopView;

namespace road {

namespace fs = std::filesystem;
using os::Value;

// The player of the road.
inline constexpr const char* kAccount = "player01";
inline constexpr const char* kPassword = "secret1";
inline constexpr const char* kSubAccount = "sub-player01-1";
inline constexpr const char* kSubAccountNickname = "一号";
inline constexpr const char* kRealName = "张三";
inline constexpr const char* kIdentityNumber = "110101199001011234";
inline constexpr const char* kNoticeText = "今晚22:00维护";
inline constexpr const char* kCouponId = "c-road";
inline constexpr long long kPlatformCurrency = 500;
inline constexpr const char* kNickname = "小明";
inline constexpr const char* kPhone = "13912345678";
// The application's own scheme ("CkplwhSnkKklHekyvg" and MV.plist's game id).
inline constexpr const char* kHostScheme = "CkplwhSnkKklHekyvg10086";

// The schemes the wallet stand-in answers (the mainland wallet's).
inline const std::vector<std::string> kWalletSchemes = {"vedizematrixbwf0cml3", "aliminipayauth"};

// Real seconds a condition may take (replies over loopback, a slow
// sanitizer build); not a delay the road waits for.
inline constexpr double kWaitSeconds = os::testing::kConditionBoundSeconds;

// A failed step: what was expected and did not happen.
struct StepFailure {
  std::string reason;
};

// The value as JSON text (its description when it is no JSON).
std::string jsonText(const os::Value& value);
// A picture for the image host: a plain colour, as PNG bytes.
os::Data pictureBytes(std::size_t width, std::size_t height, std::uint8_t red, std::uint8_t green,
                      std::uint8_t blue);

// --- the bridge log ---------------------------------------------------------------------

// The page's messages and the host's answers in the order the page saw them,
// read from the sample game page's own log (SampleGamePage), with the road's
// notes between them.
class BridgeLog {
 public:
  explicit BridgeLog(const fs::path& file) : out_(file) {}

  void attach(SampleGamePage* page) {
    page_ = page;
    written_ = 0;
  }
  // The page asks for the action (its button, else its send with the data).
  bool post(std::string_view action, const Value& data = Value::dict()) {
    flush();
    const bool posted = page_ && page_->post(action, data);
    if (!posted) note("the page could not post \"" + std::string(action) + "\"");
    return posted;
  }
  void note(const std::string& text) {
    flush();
    out_ << "---- " << text << "\n";
    out_.flush();
  }
  // Reads the page's log and writes what is new.
  void flush() {
    if (!page_) return;
    page_->sync(kReadSeconds);
    write();
  }
  // Writes what the last read brought (no wait).
  void write() {
    if (!page_) return;
    const auto& log = page_->log();
    if (log.size() < written_) {
      out_ << "---- the page's log started again\n";
      written_ = 0;
    }
    for (; written_ < log.size(); ++written_) {
      out_ << ++count_ << "  " << log[written_].direction << "  " << log[written_].text << "\n";
    }
    out_.flush();
  }

 private:
  static constexpr double kReadSeconds = kWaitSeconds;

  std::ofstream out_;
  SampleGamePage* page_ = nullptr;
  std::size_t written_ = 0;
  std::size_t count_ = 0;
};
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
  void payByH5Cashier();
  void userCentre();
  void userCentreLists();
  void userCentreCoupons();
  void activityHall();
  void resourceHall();
  void giftChain();
  void heartbeatStop();
  void logout();

 private:
  void require(bool condition, const std::string& what) {
    if (!condition) throw StepFailure{what};
  }
  void waitFor(const std::function<bool()>& predicate, const std::string& what) {
    require(os::testing::runMainUntil(predicate, kWaitSeconds), "timed out waiting for " + what);
  }
  // The screen as it is now, numbered in order; each of its texts drawn
  // outside what shows it (os::testing::textsDrawnOutsideWhatShowsThem) is a
  // line of road.log.
  void screen(const std::string& name);
  void tapText(const os::ui::ViewPtr& root, std::string_view text);
  void tapView(const os::ui::ViewPtr& view, const std::string& what);
  void type(const std::weak_ptr<os::ui::TextField>& field, std::string_view text,
            const std::string& what);
  // The host's answers with the action the page has heard (the predicate of
  // a wait: it starts a read of the page's log and counts what the last read
  // brought).
  std::size_t replies(std::string_view action) const {
    return page_ ? page_->repliesWithAction(action).size() : 0;
  }
  // Waits until the page shows what the predicate asks of it (read by
  // script, real-time bound).
  void waitForPage(const std::function<bool(const SampleGamePage::Shown&)>& predicate,
                   const std::string& what) {
    require(page_ != nullptr, "no game page");
    waitFor(
        [&] {
          page_->refresh();
          return page_->ready() && predicate(page_->shown());
        },
        "the game page to show " + what);
  }
  // Taps the game page's button (its id) as a player would.
  void tapPage(const char* id, const std::string& what) {
    require(page_ && page_->tap(id), "cannot tap " + what + " on the game page");
  }
  void waitForReply(std::string_view action, std::size_t count) {
    waitFor([&] { return replies(action) >= count; },
            "the answer \"" + std::string(action) + "\" #" + std::to_string(count));
  }

  // The pay road shared by every way: the page's "pay", the cashier open
  // with its pay-way list loaded.
  // The player taps the page's pay button of the amount (6 or 10); the page's
  // order number is kept in cpOrder_.
  std::shared_ptr<MVNewPayVC> openCashier(const std::string& money);
  std::shared_ptr<MVBaseNav> cashierNav() const;
  void chooseWay(const std::shared_ptr<MVNewPayVC>& cashier, std::uint64_t style,
                 const std::string& what);
  // The answer "payNotify" for the order, with the status.
  void expectPayNotify(std::size_t count, const std::string& cpOrder, const std::string& status);
  void closePanel(const std::shared_ptr<MVNewPayVC>& cashier);
  // The cashier a channel order brought up, with its pay-way list loaded;
  // the clock then moves 1 s for the presentation and the spinner.
  std::shared_ptr<MVNewPayVC> waitForCashier(const std::string& what);
  // The pay button with the wallet application's row chosen: the wallet
  // launched, its answer in the result panel, which must show `message`.
  // `shot` names the screen taken of the panel ("" for none).
  void payWithWallet(const std::shared_ptr<MVNewPayVC>& cashier, const std::string& message,
                     const std::string& shot);

  // Waits until every reply in flight has been taken and what it brought has
  // run (os::testing::runMainUntilLoadsEnd, real-time bound).
  void waitForReplies(const std::string& what) {
    require(os::testing::runMainUntilLoadsEnd(kWaitSeconds),
            "timed out waiting for the replies to " + what);
  }
  // Lets the window settle: every reply in flight taken (data and pictures),
  // the pending work run, a layout pass.
  void settle(const os::ui::ViewPtr& window);
  // The activity hall shown in the window.
  std::shared_ptr<ZELTGMShopView> waitForActivityHall(const os::ui::ViewPtr& window);

  // The gift chain's stand-in replies (the start-up notice, gift times that
  // fall due only in its step, the free-video offer and its trailer); the
  // start-up notice shown at launch, drawn and closed.
  void scriptGiftChain();
  void closeInitNotice();

  // The user centre's pages: the presented tab bar, and a web page's load.
  std::shared_ptr<MVSuTabBarVC> userCentreTabBar() const;
  // Taps the floating button: the user centre presented over the game, the
  // button hidden, the Mine page's profile in. Answers the Mine page.
  std::shared_ptr<MVSuUserVC> openUserCentre();
  // The open user centre's tab (its navigation controller) and the page on
  // top of it.
  std::shared_ptr<os::ui::NavigationController> userCentreTab(std::size_t index) const;
  os::ui::ViewControllerPtr userCentreTop(std::size_t index) const;
  // Taps the tab's bar button, then runs what the tap brought.
  void tapUserCentreTab(std::size_t index, const std::string& title);
  // Taps the back button of the page on top of the tab; the clock moves 1 s.
  void userCentreBack(std::size_t index, const std::string& what);
  // The user centre gone and the floating button back, once the clock has
  // moved past the dismissal.
  void requireUserCentreClosed();
  // The user centre's lists on the stand-ins (called by launch()).
  void scriptUserCentreLists();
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
  VoucherPageServer voucher_;
  // The clock when the channel first asked for its menu (the gift times
  // count from there); below 0 before.
  std::atomic<double> menuServedAt_{-1};
  ImageServer images_;
  std::shared_ptr<WalletApp> wallet_;

  LaunchedApplication launched_;
  std::shared_ptr<ViewController> host_;
  std::unique_ptr<SampleGamePage> page_;
  // The order number of the page's last pay.
  std::string cpOrder_;
};
}  // namespace road
