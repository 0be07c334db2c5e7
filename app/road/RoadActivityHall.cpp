// The road's activity hall: the page's "openStore" opens it on the time
// store; every tab of its row in turn; a GM claim stamps its category; a
// time-store pack bought closes the hall, and its channel order goes
// through the platform cashier and the wallet to "payNotify" "1".
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "app/road/Road.h"
#include "channel/store/ZELTGMShopView.h"
#include "channel/store/ZELTGiftCell.h"
#include "channel/store/ZELTPrivilegePanes.h"
#include "os/base/Describe.h"
#include "os/base/Value.h"
#include "os/dispatch/Testing.h"
#include "os/testing/UI.h"
#include "os/ui/Application.h"
#include "platform/pay/MVNewPayVC.h"
#include "platform/pay/MVPayPlug.h"
#include "tests/servers/WalletApp.h"

namespace road {

void Road::activityHall() {
  auto window = os::ui::Application::sharedInstance().keyWindow();
  require(window != nullptr, "no key window");
  const std::size_t lists = game_.requestCount("store/gmgoods");
  require(bridge_.post("openStore"), "the page could not ask for the store");
  // The page's message reaches the host on real time, the opening's 1.0 s
  // debounce runs on the clock: move it in small steps until the hall asks
  // for its lists, for as long as a wait on a condition may take (a loaded
  // machine can hold the message for seconds).
  const auto asked = [&] { return game_.requestCount("store/gmgoods") > lists; };
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kWaitSeconds);
  while (!os::testing::runMainUntil(asked, 0.1) && std::chrono::steady_clock::now() < until) {
    os::testing::advance(0.1);
  }
  require(asked(), "the activity hall never asked for its lists");
  auto hall = waitForActivityHall(window);
  settle(window);
  require(!hall->timeStoreView()->isHidden(), "the hall did not open on the time store tab");
  require(!hall->btnArray().empty(), "the hall has no tab");

  // Every tab of the row, in its order.
  for (std::size_t i = 0; i < hall->btnArray().size(); ++i) {
    const std::string code = hall->strArray()[i];
    tapView(hall->btnArray()[i], "the hall's tab " + code);
    settle(window);
    if (code == "1" || code == "2") {
      auto page = code == "1" ? hall->gmShopView() : hall->vipView();
      waitFor([&] { return page->model() != nullptr; }, "the privilege page's first item");
    } else if (code == "3") {
      waitFor([&] { return !hall->timeStoreView()->giftVC()->giftModelArray().empty(); },
              "the time store's packs");
    } else if (code == "8") {
      waitFor([&] { return !hall->levelStoreView()->giftVC()->giftModelArray().empty(); },
              "the level store's gifts");
    }
    settle(window);
    screen("hall-tab-" + code);
  }

  // A GM claim: "领取成功", and the category's tiles carry the stamp.
  const std::size_t gmTab = static_cast<std::size_t>(
      std::find(hall->strArray().begin(), hall->strArray().end(), "1") - hall->strArray().begin());
  require(gmTab < hall->btnArray().size(), "the hall has no GM tab");
  tapView(hall->btnArray()[gmTab], "the hall's GM tab");
  settle(window);
  const auto& gm = hall->gmShopView();
  const std::size_t claims = game_.requestCount("store/getgm");
  tapView(gm->claimButton(), "the GM page's claim button");
  waitFor([&] { return game_.requestCount("store/getgm") > claims; }, "the GM claim");
  auto stamped = [&] {
    window->layoutIfNeeded();
    auto tile = std::dynamic_pointer_cast<ZELTPrivilegeDetailCell>(
        gm->grid()->collectionView()->cellForItemAtIndexPath(os::ui::IndexPath(0, 0)));
    return tile && !tile->albuy()->isHidden();
  };
  waitFor(stamped, "the claimed stamp");
  screen("hall-gm-claimed");

  // A pack of the time store: the hall closes, the channel order goes to
  // the cashier 1.0 s later, paid with the wallet.
  const std::size_t timeTab = static_cast<std::size_t>(
      std::find(hall->strArray().begin(), hall->strArray().end(), "3") - hall->strArray().begin());
  require(timeTab < hall->btnArray().size(), "the hall has no time store tab");
  tapView(hall->btnArray()[timeTab], "the hall's time store tab");
  settle(window);
  auto pack = std::dynamic_pointer_cast<ZELTGiftCell>(
      hall->timeStoreView()->giftVC()->tableView()->cellForRowAtIndexPath(os::ui::IndexPath(0, 0)));
  require(pack != nullptr, "the time store shows no pack");
  std::weak_ptr<ZELTGMShopView> closing = hall;
  hall.reset();
  wallet_->setAnswer(WalletApp::Answer::Paid);
  const std::size_t orders = game_.requestCount("charge/order");
  const std::size_t notifies = replies("payNotify");
  tapView(pack->buyBtn(), "the pack's buy button");
  pack.reset();
  waitFor([&] { return game_.requestCount("charge/order") > orders; }, "the signed charge/order");
  const auto order = game_.requestsTo("charge/order").back();
  require(order.form.count("sign") &&
              order.form.at("sign") == ChannelGameServer::orderSign("charge/order", order.form),
          "the charge/order is not signed as the server checks it");
  waitFor([&] { return closing.expired(); }, "the hall to close");
  screen("hall-closed");
  os::testing::advance(1.0);  // the channel order, 1.0 s after the notice
  auto cashier = waitForCashier("the cashier with the pack's order");
  screen("hall-pack-cashier");
  chooseWay(cashier, MVNewPayVC::kVedizeApp, "the wallet application's row");
  payWithWallet(cashier, MVPayPlug::kPaidMessage, "");
  closePanel(cashier);
  waitForReply("payNotify", notifies + 1);
  const Value notify = page_->repliesWithAction("payNotify")[notifies];
  require(notify["data"]["status"] == Value("1"),
          "\"payNotify\" has status " + os::describe(notify["data"]["status"]));
  screen("hall-pack-paid");
}

}  // namespace road
