// The road: its stand-ins, the step table, the shared actions and the
// artifacts it leaves.
#include "app/road/Road.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "channel/store/ZELTGMShopView.h"
#include "os/base/Strings.h"
#include "os/base/Value.h"
#include "os/dispatch/Testing.h"
#include "os/graphics/Bitmap.h"
#include "os/graphics/Geometry.h"
#include "os/graphics/Image.h"
#include "os/testing/UI.h"
#include "os/testing/UIInput.h"
#include "os/ui/Presentation.h"
#include "os/ui/ScreenSnapshot.h"
#include "tests/servers/PlatformAPIServer.h"
#include "tests/servers/RequestLog.h"
#include "tests/servers/SampleGamePage.h"

namespace road {

std::string jsonText(const Value& value) { return RequestLog::jsonText(value); }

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

bool Road::startServers() {
  SampleGamePage::serve(pageServer_, "/index.html");
  if (!pageServer_.start() || !sdk_.start() || !game_.start() || !platform_.start() ||
      !rpc_.start() || !cashierGateway_.start() || !logGateway_.start() || !h5Cashier_.start() ||
      !chatbot_.start() || !images_.start() || !voucher_.start()) {
    std::fprintf(stderr, "gamehost_road: cannot start the local servers\n");
    return false;
  }
  scriptGiftChain();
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
  voucher_.stop();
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
      {"h5-cashier", &Road::payByH5Cashier},
      {"user-centre", &Road::userCentre},
      {"user-centre-lists", &Road::userCentreLists},
      {"user-centre-coupons", &Road::userCentreCoupons},
      {"activity-hall", &Road::activityHall},
      {"resource-hall", &Road::resourceHall},
      {"gift-chain", &Road::giftChain},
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
    std::cout << "gamehost_road: " << name << " ok" << std::endl;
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
  // The screen's texts that draw past what shows them (their frame, a
  // container, the window): one line each, read with the PNG.
  for (const auto& line : os::testing::textsDrawnOutsideWhatShowsThem()) {
    roadLog_ << "screen " << file.filename().string() << ": " << line << "\n";
  }
  roadLog_.flush();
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

void Road::settle(const os::ui::ViewPtr& window) {
  waitForReplies("the screen's requests");
  window->layoutIfNeeded();
}

std::shared_ptr<ZELTGMShopView> Road::waitForActivityHall(const os::ui::ViewPtr& window) {
  std::shared_ptr<ZELTGMShopView> hall;
  waitFor(
      [&] {
        hall = os::testing::findView<ZELTGMShopView>(window);
        return hall != nullptr;
      },
      "the activity hall");
  return hall;
}
// --- artifacts --------------------------------------------------------------------------

void Road::writeRequestLogs() {
  const fs::path dir = folder_ / "requests";
  // Each stand-in's requests, decoded as the --serve runner logs them.
  auto write = [&](const char* name, const auto& requests, const auto& entry) {
    std::ofstream out(dir / name);
    for (const auto& r : requests) out << entry(r);
  };
  write("start-page.log", pageServer_.requests(), RequestLog::target);
  write("channel-sdk.log", sdk_.requests(), RequestLog::form);
  write("channel-game.log", game_.requests(), RequestLog::form);
  write("voucher-page.log", voucher_.requests(), RequestLog::target);
  write("platform-api.log", platform_.apiRequests(), RequestLog::platform);
  write("security-rpc.log", rpc_.requests(), RequestLog::securityRPC);
  write("cashier-gateway.log", cashierGateway_.requests(), RequestLog::cashierGateway);
  write("log-gateway.log", logGateway_.requests(), RequestLog::logGateway);
  write("h5-cashier.log", h5Cashier_.visits(), RequestLog::h5Cashier);
  write("chatbot-page.log", chatbot_.visits(), RequestLog::chatbot);
  write("images.log", images_.requests(), RequestLog::target);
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

}  // namespace road
