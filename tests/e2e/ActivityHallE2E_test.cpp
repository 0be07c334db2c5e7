// The activity hall end to end, in landscape and in portrait: the
// application launched as the program entry launches it, the store layer's
// real factory installed (so the real hall and its real tabs), the page and
// channel stand-ins over HTTP, the platform facade's recording double as
// the cashier. The voucher tab is its recording double.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "channel/VEVEvozAvodez.h"
#include "channel/ZELTCountdown.h"
#include "channel/store/ZELTGMShopView.h"
#include "channel/store/ZELTGiftCell.h"
#include "channel/store/ZELTLevelCell.h"
#include "channel/store/ZELTLevelPopView.h"
#include "channel/store/ZELTLevelStoreController.h"
#include "channel/store/ZELTPrivilegePanes.h"
#include "channel/store/ZELTStoreLayout.h"
#include "channel/store/ZELTStoreScreenFactory.h"
#include "channel/store/testing/ZELTVoucherViewRecorder.h"
#include "os/base/Describe.h"
#include "os/dispatch/Testing.h"
#include "os/net/Testing.h"
#include "os/testing/UI.h"
#include "os/ui/Application.h"
#include "os/ui/Screen.h"
#include "os/ui/Window.h"
#include "tests/e2e/GameHostFixture_test.h"
#include "tests/servers/ChannelGameServer.h"

namespace {

using namespace e2e;
using os::Value;

class ActivityHallE2E : public GameHostFixture,
                        public ::testing::WithParamInterface<ZELTStoreLayout> {
 protected:
  ActivityHallE2E() : GameHostFixture("activity-hall-e2e-") {}

  void TearDown() override {
    if (auto hall = hall_.lock()) {
      ZELTCountdown::shareInstance().cancelTimer(hall->timeStoreView()->refreshKey());
    }
    for (long section = 0; section < 4; ++section) {
      ZELTCountdown::shareInstance().cancelTimer(
          ZELTLevelStoreController::rowKey(os::ui::IndexPath(section, 0)));
    }
    GameHostFixture::TearDown();
  }

  // Launch, the orientation of the test, login and the role.
  void start(bool levelOffer = false) {
    if (!levelOffer) game_.reply("levelstore/report", ChannelGameServer::refused("no level gift"));
    game_.setPrivilegeList(
        false, Value::array({ChannelGameServer::privilegeCategory(
                                 "11", "GM一", "1", "0",
                                 Value::array({ChannelGameServer::privilegeItem(
                                     "1001", "钻石", "10", game_.iconURL("gm1"), "通用货币")})),
                             ChannelGameServer::privilegeCategory(
                                 "12", "GM二", "2", Value(),
                                 Value::array({ChannelGameServer::privilegeItem(
                                     "1002", "金币", "500", game_.iconURL("gm2"))}))}));
    launch();
    os::ui::Application::sharedInstance().setStatusBarOrientation(
        GetParam() == ZELTStoreLayout::Portrait ? os::ui::kInterfaceOrientationPortrait
                                                : os::ui::kInterfaceOrientationLandscapeRight);
    window()->setFrame(os::ui::Screen::mainScreen().bounds());
    // The store layer's factory, as the program entry installs it.
    auto factory = std::make_shared<ZELTStoreScreenFactory>();
    factory->setVoucherViewMaker(vouchers_.maker());
    VEVEvozAvodez::sharedInstance().setStoreViewFactory(factory);
    login();
    reportRole();
  }
  std::shared_ptr<os::ui::Window> window() {
    return os::ui::Application::sharedInstance().keyWindow();
  }
  // The hall on the key window once it shows.
  std::shared_ptr<ZELTGMShopView> waitForHall() {
    std::shared_ptr<ZELTGMShopView> hall;
    EXPECT_TRUE(waitFor([&] {
      hall = os::testing::findView<ZELTGMShopView>(window());
      return hall != nullptr;
    }));
    if (hall) {
      hall_ = hall;
      EXPECT_EQ(hall->className(), GetParam() == ZELTStoreLayout::Portrait
                                       ? "ZELTVerticalGMShopView"
                                       : "ZELTGMShopView");
    }
    os::testing::runUntilIdle();
    window()->layoutIfNeeded();
    return hall;
  }
  std::shared_ptr<ZELTGMShopView> openStore() {
    EXPECT_TRUE(gamePage_->post("openStore"));
    os::testing::advance(1.0);
    return waitForHall();
  }
  // The hall has left the key window and is released.
  void expectClosed(std::weak_ptr<ZELTGMShopView> hall) {
    ASSERT_TRUE(waitFor([&] { return hall.expired(); }));
    EXPECT_EQ(os::testing::findView<ZELTGMShopView>(window()), nullptr);
  }
  std::vector<long> visiblePages(const ZELTGMShopView& hall) {
    std::vector<long> tags;
    const std::pair<long, std::shared_ptr<os::ui::View>> pages[] = {{1, hall.gmShopView()},
                                                                    {2, hall.vipView()},
                                                                    {3, hall.timeStoreView()},
                                                                    {4, hall.voucherView()},
                                                                    {8, hall.levelStoreView()}};
    for (const auto& [tag, page] : pages) {
      if (!page->isHidden()) tags.push_back(tag);
    }
    return tags;
  }

  ZELTVoucherViewRecorder vouchers_;
  std::weak_ptr<ZELTGMShopView> hall_;
};

TEST_P(ActivityHallE2E, APackBoughtInTheTimeStoreClosesTheHallAndReachesTheCashier) {
  start();
  auto hall = openStore();
  ASSERT_NE(hall, nullptr);
  EXPECT_EQ(visiblePages(*hall), std::vector<long>{3});
  auto time = hall->timeStoreView();
  ASSERT_TRUE(waitFor([&] { return time->giftVC()->giftModelArray().size() == 2; }));
  os::testing::runUntilIdle();
  window()->layoutIfNeeded();
  auto pack = std::dynamic_pointer_cast<ZELTGiftCell>(
      time->giftVC()->tableView()->cellForRowAtIndexPath(os::ui::IndexPath(0, 0)));
  ASSERT_NE(pack, nullptr);
  std::weak_ptr<ZELTGMShopView> weak = hall;
  hall.reset();
  time.reset();
  ASSERT_TRUE(os::testing::tap(pack->buyBtn()));
  ASSERT_TRUE(waitFor([&] { return game_.requestCount("charge/order") == 1; }));
  const auto order = *game_.lastRequestTo("charge/order");
  EXPECT_EQ(order.form.at("sign"), ChannelGameServer::orderSign("charge/order", order.form));
  EXPECT_EQ(order.form.at("good_id"), "301");
  pack.reset();
  expectClosed(weak);
  const std::size_t packLoads = game_.requestCount("timestore/goodsnew");
  const std::size_t menuLoads = game_.requestCount("menu/new");
  payTheOrder("GS000001");
  // The closed tab asks nothing more: not on the payment, not at its refresh.
  os::testing::advance(700);
  ASSERT_TRUE(os::testing::runMainUntilLoadsEnd());
  EXPECT_EQ(game_.requestCount("timestore/goodsnew"), packLoads);
  EXPECT_EQ(game_.requestCount("menu/new"), menuLoads);
}

TEST_P(ActivityHallE2E, TheLevelOffersGoOpensTheLevelStoreTabWhoseGiftReachesTheCashier) {
  game_.reply("levelstore/report",
              ChannelGameServer::accepted(Value::dict(
                  {{"ads_pic", ""},
                   {"items", ChannelGameServer::jsonText(Value::array(
                                 {ChannelGameServer::gift("1001", "钻石", "100")}))}})));
  start(true);
  std::shared_ptr<ZELTLevelPopView> offer;
  ASSERT_TRUE(waitFor([&] {
    offer = os::testing::findView<ZELTLevelPopView>(window());
    return offer != nullptr;
  }));
  ASSERT_TRUE(os::testing::tap(os::testing::findViewByText(offer, "前往")));
  offer.reset();
  auto hall = waitForHall();
  ASSERT_NE(hall, nullptr);
  EXPECT_EQ(hall->shop_type(), "1");
  EXPECT_EQ(visiblePages(*hall), std::vector<long>{8});
  auto level = hall->levelStoreView();
  ASSERT_TRUE(waitFor([&] { return !level->giftVC()->giftModelArray().empty(); }));
  os::testing::runUntilIdle();
  window()->layoutIfNeeded();
  auto row = std::dynamic_pointer_cast<ZELTLevelCell>(
      level->giftVC()->tableView()->cellForRowAtIndexPath(os::ui::IndexPath(0, 0)));
  ASSERT_NE(row, nullptr);
  std::weak_ptr<ZELTGMShopView> weak = hall;
  hall.reset();
  level.reset();
  ASSERT_TRUE(os::testing::tap(row->buyBtn()));
  row.reset();
  ASSERT_TRUE(waitFor([&] { return game_.requestCount("charge/levelorder") == 1; }));
  const auto order = *game_.lastRequestTo("charge/levelorder");
  EXPECT_EQ(order.form.at("sign"), ChannelGameServer::orderSign("charge/levelorder", order.form));
  expectClosed(weak);
  payTheOrder("GS000001");
}

TEST_P(ActivityHallE2E, AGMClaimStampsItsCategoryTheServerRemembersItAndRechargeAsksThePage) {
  start();
  auto hall = openStore();
  ASSERT_NE(hall, nullptr);
  ASSERT_TRUE(os::testing::tap(hall->btnArray().at(0)));  // the GM tab
  const auto& page = hall->gmShopView();
  ASSERT_FALSE(page->isHidden());
  ASSERT_NE(page->model(), nullptr);
  EXPECT_EQ(page->nameLabel()->text(), "钻石");
  auto grid = page->grid();
  auto stamp = [&](long i) {
    auto tile = std::dynamic_pointer_cast<ZELTPrivilegeDetailCell>(
        grid->collectionView()->cellForItemAtIndexPath(os::ui::IndexPath(0, i)));
    return tile && !tile->albuy()->isHidden();
  };
  window()->layoutIfNeeded();
  EXPECT_FALSE(stamp(0));
  ASSERT_TRUE(os::testing::tap(page->claimButton()));
  ASSERT_TRUE(waitFor([&] { return !hudTexts_.empty() && hudTexts_.back() == "领取成功"; }));
  ASSERT_TRUE(waitFor([&] {
    window()->layoutIfNeeded();
    return stamp(0);
  }));
  EXPECT_EQ(game_.lastRequestTo("store/getgm")->form.at("level"), "1");

  // Closed and opened again: the stamps come from the server's list.
  std::weak_ptr<ZELTGMShopView> weak = hall;
  ASSERT_TRUE(os::testing::tap(GetParam() == ZELTStoreLayout::Portrait
                                   ? std::static_pointer_cast<os::ui::View>(hall->closeBtn())
                                   : std::static_pointer_cast<os::ui::View>(page->closeButton())));
  grid.reset();
  hall.reset();
  expectClosed(weak);
  hall = openStore();
  ASSERT_NE(hall, nullptr);
  ASSERT_TRUE(os::testing::tap(hall->btnArray().at(0)));
  window()->layoutIfNeeded();
  grid = hall->gmShopView()->grid();
  EXPECT_EQ(os::describe(grid->secondMArr()[0]["is_get"]), "1");
  EXPECT_TRUE(stamp(0));

  // Recharge: the hall closes and the page is asked to open its own.
  weak = hall;
  ASSERT_NE(hall->gmShopView()->rechargeButton(), nullptr) << "ZELTPLIST's openRecharge is 1";
  ASSERT_TRUE(os::testing::tap(hall->gmShopView()->rechargeButton()));
  grid.reset();
  hall.reset();
  expectClosed(weak);
  ASSERT_TRUE(waitForReplies("goPay"));
}

// A GM or VIP claim that ends without an answer (the server may have
// given the reward) is no failure: no failure text, and the claim button is
// held off while the page's list loads again; then it is offered again,
// with the stamps the server's list shows.
TEST_P(ActivityHallE2E, AGMOrVIPClaimWithoutAnAnswerReloadsItsPage) {
  start();
  auto hall = openStore();
  ASSERT_NE(hall, nullptr);
  os::testing::HttpFault closed;
  closed.closeWithoutAnswer = true;
  closed.times = 1;
  os::testing::HttpFault garbage;
  garbage.garbageBody = true;
  garbage.times = 1;
  os::testing::HttpFault serverError;
  serverError.status = 500;
  serverError.times = 1;
  const struct {
    const char* title;
    os::testing::HttpFault fault;
  } faults[] = {
      {"status 500", serverError},
      {"garbage", garbage},
      {"connection closed", closed},
  };
  const char* const failureTexts[] = {"服务器异常！", "网络请求发生未知错误，请稍后再试！",
                                      "连接丢失，请稍后重试！"};
  for (const bool vip : {false, true}) {
    const char* path = vip ? "store/getvip" : "store/getgm";
    const char* list = vip ? "store/vipgoods" : "store/gmgoods";
    ASSERT_TRUE(os::testing::tap(hall->btnArray().at(vip ? 1 : 0)));
    const auto& page = vip ? hall->vipView() : hall->gmShopView();
    ASSERT_FALSE(page->isHidden());
    ASSERT_NE(page->model(), nullptr);
    for (const auto& f : faults) {
      SCOPED_TRACE(std::string(path) + ", " + f.title);
      game_.fault(path, f.fault);
      const std::size_t before = game_.requestCount(path);
      const std::size_t loads = game_.requestCount(list);
      hudTexts_.clear();
      ASSERT_TRUE(os::testing::tap(page->claimButton()));
      ASSERT_TRUE(waitFor([&] { return game_.requestCount(list) > loads; }));
      ASSERT_TRUE(waitFor([&] { return page->claimButton()->isEnabled(); }));
      EXPECT_EQ(game_.requestCount(path), before + 1);
      for (const char* text : failureTexts) {
        EXPECT_TRUE(std::find(hudTexts_.begin(), hudTexts_.end(), text) == hudTexts_.end()) << text;
      }
      EXPECT_TRUE(std::find(hudTexts_.begin(), hudTexts_.end(), "领取成功") == hudTexts_.end());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothOrientations, ActivityHallE2E,
                         ::testing::Values(ZELTStoreLayout::Landscape, ZELTStoreLayout::Portrait),
                         [](const ::testing::TestParamInfo<ZELTStoreLayout>& info) {
                           return info.param == ZELTStoreLayout::Portrait ? "Portrait"
                                                                          : "Landscape";
                         });

}  // namespace
