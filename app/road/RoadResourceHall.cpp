// The road's resource hall: the page's "openResourseStore", the hall with
// both turntables loaded, a one-spin on the welfare tab with its prize
// pop-up, the super-welfare tab, and a good bought through the real cashier
// by the wallet to "payNotify" "1".
#include <memory>
#include <string>

#include "app/road/Road.h"
#include "channel/store/ZELTInfiniterItem.h"
#include "channel/store/ZELTResourceHallView.h"
#include "channel/store/ZELTTurnOneGiftPopView.h"
#include "os/base/Describe.h"
#include "os/dispatch/Testing.h"
#include "os/testing/UI.h"
#include "os/ui/Application.h"
#include "platform/pay/MVNewPayVC.h"
#include "platform/pay/MVPayPlug.h"
#include "tests/servers/WalletApp.h"

namespace road {

namespace {

std::shared_ptr<ZELTResourceHallView> findHall(const os::ui::ViewPtr& window) {
  auto view = os::testing::findViewByClassName(window, "ZELTResourceHallView");
  if (!view) view = os::testing::findViewByClassName(window, "ZELTVerResourceHallView");
  return std::dynamic_pointer_cast<ZELTResourceHallView>(view);
}

}  // namespace

void Road::resourceHall() {
  using Kind = ZELTResourceHallView::Kind;
  auto window = os::ui::Application::sharedInstance().keyWindow();
  require(window != nullptr, "no key window");
  const std::size_t goods = game_.requestCount("infiniteres/goodsnew");
  require(bridge_.post("openResourseStore"), "the page could not ask for the resource store");
  waitFor([&] { return game_.requestCount("infiniteres/goodsnew") > goods; },
          "the resource goods request");
  // The reply, once taken, schedules the hall 1.0 s later.
  waitForReplies("the resource goods request");
  os::testing::advance(1.0);
  std::shared_ptr<ZELTResourceHallView> hall;
  waitFor(
      [&] {
        hall = findHall(window);
        return hall && !hall->cellArray(Kind::Welfare).empty() &&
               !hall->cellArray(Kind::Super).empty() && !hall->cards().empty();
      },
      "the resource hall with both turntables");
  screen("resource-hall");

  // The welfare tab: a one-spin, its light on the clock, the prize pop-up.
  tapView(hall->rebtn2(), "the welfare tab");
  tapView(hall->clickOneButton(Kind::Welfare), "the one-spin button");
  os::testing::advance(1.0);
  waitFor([&] { return !hall->clickOneButton(Kind::Welfare)->isEnabled(); }, "the spin to start");
  os::testing::advance(3 * ZELTResourceHallView::kOneSpinInterval + 0.001);
  screen("resource-spin");
  os::testing::advance(5 * ZELTResourceHallView::kOneSpinInterval + 0.001);
  std::shared_ptr<ZELTTurnOneGiftPopView> prize;
  waitFor(
      [&] {
        prize = std::dynamic_pointer_cast<ZELTTurnOneGiftPopView>(
            os::testing::findViewByClassName(window, "ZELTTurnOneGiftPopView"));
        return prize != nullptr;
      },
      "the prize pop-up");
  require(prize->name().find('*') != std::string::npos,
          "the prize pop-up names \"" + prize->name() + "\"");
  screen("resource-prize");
  tapView(prize->subviews().at(2), "the prize pop-up's get button");
  os::testing::runUntilIdle();
  require(prize->superview() == nullptr, "the prize pop-up did not close");

  // The super-welfare tab with its bar.
  tapView(hall->rebtn3(), "the super-welfare tab");
  waitForReplies("the reload after the spin");
  screen("resource-super");

  // A good bought: the purchase closes the hall, the channel order goes to
  // the cashier 1.0 s later, and the wallet pays it.
  wallet_->setAnswer(WalletApp::Answer::Paid);
  tapView(hall->rebtn1(), "the goods tab");
  std::shared_ptr<ZELTInfiniterItem> card;
  for (const auto& candidate : hall->cards()) {
    if (!candidate->buyBtn()->isHidden()) card = candidate;
  }
  require(card != nullptr, "no good to buy in the resource hall");
  const std::size_t orders = sdk_.requestCount("order/index");
  tapView(card->buyBtn(), "the good's buy button");
  std::weak_ptr<ZELTResourceHallView> weak = hall;
  hall.reset();
  card.reset();
  waitFor(
      [&] {
        auto left = weak.lock();
        return !left || left->superview() == nullptr;
      },
      "the resource hall to close after the purchase");
  os::testing::advance(1.0);
  waitFor([&] { return sdk_.requestCount("order/index") > orders; }, "the channel order");
  const std::string orderSn =
      os::describe(sdk_.requestsTo("order/index").back().form["game_order_sn"]);
  require(orderSn.rfind("GS", 0) == 0, "the channel order names the game order " + orderSn);
  auto cashier = waitForCashier("the cashier with the good's order");
  chooseWay(cashier, MVNewPayVC::kVedizeApp, "the wallet application's row");
  screen("resource-cashier");
  const std::size_t notifies = replies("payNotify");
  payWithWallet(cashier, MVPayPlug::kPaidMessage, "");
  closePanel(cashier);
  expectPayNotify(notifies + 1, orderSn, "1");
  screen("resource-paid");
}

}  // namespace road
