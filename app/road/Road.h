// The road of the game host (gamehost_road, app/road_player.cpp): the
// player's data, the stand-ins, the bridge log and the steps. Road.cpp holds
// the stand-ins, the step table, the shared actions and the artifacts; each
// step (or group of steps) lives in a file of its own beside it, and a new
// step is a member declared here, a line in Road::play()'s table and a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/ApplicationMain.h"
#include "game/ViewController.h"
#include "os/base/Data.h"
#include "os/base/Value.h"
#include "os/dispatch/Testing.h"
#include "os/testing/HttpServer.h"
#include "os/ui/TextField.h"
#include "os/ui/View.h"
#include "tests/servers/CashierGatewayServer.h"
#include "tests/servers/ChannelGameServer.h"
#include "tests/servers/ChannelSDKServer.h"
#include "tests/servers/ChatbotPageServer.h"
#include "tests/servers/GamePage.h"
#include "tests/servers/H5CashierServer.h"
#include "tests/servers/ImageServer.h"
#include "tests/servers/LogGatewayServer.h"
#include "tests/servers/PlatformAPIServer.h"
#include "tests/servers/SecurityRPCGateway.h"
#include "tests/servers/WalletApp.h"

class MVBaseNav;
class MVNewPayVC;
class MVSuTabBarVC;
class MVSuWebVC;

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
inline constexpr double kWaitSeconds = 30;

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
}  // namespace road
