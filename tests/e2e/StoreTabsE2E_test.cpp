// The level store and time store tabs end to end: the application launched
// as the program entry launches it, the page and channel stand-ins over
// HTTP, the platform facade's recording double, a recording activity hall
// whose role-context JSON builds the real tabs, and the real rows, chooser
// and purchases through the channel order to the cashier.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "channel/VEVEvozAvodez.h"
#include "channel/ZELTCountdown.h"
#include "channel/store/ZELTGiftCell.h"
#include "channel/store/ZELTLevelCell.h"
#include "channel/store/ZELTLevelStoreController.h"
#include "channel/store/ZELTLevelstoreView.h"
#include "channel/store/ZELTOptionalGiftView.h"
#include "channel/store/ZELTStoreLayout.h"
#include "channel/store/ZELTStoreNotifications.h"
#include "channel/store/ZELTTimeStoreView.h"
#include "channel/store/ZELTVerLevelstoreView.h"
#include "channel/store/ZELTVerticalTimeStoreView.h"
#include "channel/store/testing/ZELTStoreViewRecorder.h"
#include "os/base/Describe.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/NotificationCenter.h"
#include "os/testing/UI.h"
#include "os/ui/Application.h"
#include "platform/account/testing/MVmsSDKRecorder.h"
#include "tests/e2e/GameHostFixture_test.h"
#include "tests/servers/ChannelGameServer.h"

namespace {

using namespace e2e;

class StoreTabsE2E : public GameHostFixture {
 protected:
  StoreTabsE2E() : GameHostFixture("store-tabs-e2e-") {}

  // A purchase's notice has been posted; then the channel order goes out
  // 1.0 s later, the cashier takes it and the payment completes.
  void payTheNotice(const std::atomic<int>& notices, int expected, const std::string& orderId) {
    ASSERT_TRUE(waitFor([&] { return notices.load() == expected; }));
    payTheOrder(orderId);
  }
};

TEST_F(StoreTabsE2E, TheLevelAndTimeStoresSellThroughTheChannelOrderAndTheCashier) {
  game_.reply("levelstore/report", ChannelGameServer::refused("no level gift"));
  launch();
  auto views = std::make_shared<ZELTStoreViewRecorder>();
  VEVEvozAvodez::sharedInstance().setStoreViewFactory(views);
  login();
  reportRole();
  std::atomic<int> notices{0};
  auto levelToken = os::foundation::NotificationCenter::defaultCenter().addObserverForName(
      ZELTLEVELPAYNotification, nullptr, nullptr,
      [&](const os::foundation::Notification&) { ++notices; });
  auto giftToken = os::foundation::NotificationCenter::defaultCenter().addObserverForName(
      ZELTGIFTPAYNotification, nullptr, nullptr,
      [&](const os::foundation::Notification&) { ++notices; });

  ASSERT_TRUE(gamePage_->post("openStore"));
  os::testing::advance(1.0);
  ASSERT_TRUE(waitFor([&] { return views->gmShops.size() == 1; }));
  const std::string userInfo = views->gmShops[0]->userInfo;
  auto window = os::ui::Application::sharedInstance().keyWindow();

  // The level store tab: its row's buy button.
  // The hall builds the twins of the orientation.
  const bool portrait = currentLayout() == ZELTStoreLayout::Portrait;
  std::shared_ptr<ZELTLevelstoreView> level =
      portrait ? ZELTVerLevelstoreView::make() : ZELTLevelstoreView::make();
  level->setUserInfo(userInfo);
  window->addSubview(level);
  level->setFrame(window->bounds());
  window->layoutIfNeeded();
  ASSERT_TRUE(waitFor([&] { return !level->giftVC()->giftModelArray().empty(); }));
  os::testing::runUntilIdle();
  window->layoutIfNeeded();
  auto row = std::dynamic_pointer_cast<ZELTLevelCell>(
      level->giftVC()->tableView()->cellForRowAtIndexPath(os::ui::IndexPath(0, 0)));
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(os::testing::tap(row->buyBtn()));
  payTheNotice(notices, 1, "GS000001");
  EXPECT_EQ(os::describe(game_.lastRequestTo("charge/levelorder")->form.at("good_id")), "801");
  level->removeFromSuperview();
  ZELTCountdown::shareInstance().cancelTimer(
      ZELTLevelStoreController::rowKey(os::ui::IndexPath(0, 0)));

  // The time store tab: the custom pack's slot, then its buy button.
  std::shared_ptr<ZELTTimeStoreView> time =
      portrait ? ZELTVerticalTimeStoreView::make() : ZELTTimeStoreView::make();
  time->setUserInfo(userInfo);
  time->setRoleid(views->gmShops[0]->roleid);
  time->setFrame(window->bounds());
  window->addSubview(time);
  window->layoutIfNeeded();
  ASSERT_TRUE(waitFor([&] { return time->giftVC()->giftModelArray().size() == 2; }));
  os::testing::runUntilIdle();
  window->layoutIfNeeded();
  auto pack = std::dynamic_pointer_cast<ZELTGiftCell>(
      time->giftVC()->tableView()->cellForRowAtIndexPath(os::ui::IndexPath(1, 0)));
  ASSERT_NE(pack, nullptr);
  ASSERT_TRUE(os::testing::tap(pack->fixView()->subviews().back()));  // the empty slot
  auto chooser = os::testing::findView<ZELTOptionalGiftView>(window);
  ASSERT_NE(chooser, nullptr);
  window->layoutIfNeeded();
  ASSERT_TRUE(os::testing::tap(chooser->subviews().at(0)));  // gift 1002
  const std::size_t packLoads = game_.requestCount("timestore/goodsnew");
  ASSERT_TRUE(os::testing::tap(pack->buyBtn()));
  payTheNotice(notices, 2, "GS000002");
  EXPECT_EQ(game_.lastRequestTo("charge/order")->form.at("remark"), "302|1001|1002|0|0");
  // The payment's success reloads the packs.
  EXPECT_TRUE(waitFor([&] { return game_.requestCount("timestore/goodsnew") > packLoads; }));
  ZELTCountdown::shareInstance().cancelTimer(time->refreshKey());
  time->removeFromSuperview();
}

}  // namespace
