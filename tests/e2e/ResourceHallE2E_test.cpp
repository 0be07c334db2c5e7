// The resource hall end to end: the application launched as the program
// entry launches it, the page and channel stand-ins over HTTP, the platform
// facade's recording double, the real hall from the store factory: the page
// opens it, both turntables load, a one-spin lights its way to the prize
// pop-up, the full super-welfare bar claims its extra prize, a card claims
// welfare spins, and a purchase goes through the channel order to the
// cashier.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "channel/VEVEvozAvodez.h"
#include "channel/store/ZELTInfiniterItem.h"
#include "channel/store/ZELTResourceHallView.h"
#include "channel/store/ZELTStoreScreenFactory.h"
#include "channel/store/ZELTStoreServer.h"
#include "channel/store/ZELTTurnOneGiftPopView.h"
#include "os/base/Describe.h"
#include "os/dispatch/Testing.h"
#include "os/net/Testing.h"
#include "os/testing/UI.h"
#include "os/ui/Application.h"
#include "platform/account/testing/MVmsSDKRecorder.h"
#include "tests/e2e/GameHostFixture_test.h"
#include "tests/servers/ChannelGameServer.h"

namespace {

using namespace e2e;
using os::Value;
using Kind = ZELTResourceHallView::Kind;

Value good(const char* id, const char* isBuy, const char* flags) {
  return Value::dict({{"id", id},
                      {"title", std::string("资源礼包") + id},
                      {"content", "购买即得海量资源"},
                      {"money", "30"},
                      {"prop_img", ""},
                      {"game_coin", "300"},
                      {"welfare_nums", "1"},
                      {"super_welfare_nums", "1"},
                      {"is_buy", isBuy},
                      {"is_coin", flags},
                      {"is_welfare", flags},
                      {"is_superwelfare", flags}});
}

class ResourceHallE2E : public GameHostFixture {
 protected:
  ResourceHallE2E() : GameHostFixture("resource-hall-e2e-") {}

  std::shared_ptr<ZELTResourceHallView> hall() {
    auto view = os::testing::findViewByClassName("ZELTResourceHallView");
    if (!view) view = os::testing::findViewByClassName("ZELTVerResourceHallView");
    return std::dynamic_pointer_cast<ZELTResourceHallView>(view);
  }
};

TEST_F(ResourceHallE2E, TheHallSpinsClaimsAndSellsThroughTheCashier) {
  game_.reply("infiniteres/goodsnew",
              ChannelGameServer::accepted(Value::dict(
                  {{"list", Value::array({good("501", "0", "2"), good("502", "1", "0")})},
                   {"rule_content", "资源规则"},
                   {"notice", "资源公告"}})));
  Value super = Value::dict(
      {{"items", Value::array({ChannelGameServer::prize("801", "超级1", "5"),
                               ChannelGameServer::prize("802", "超级2", "5")})},
       {"select_extra_items", ChannelGameServer::prize("898", "额外大奖", "1", true, "5")},
       {"active_title", "超级福利转盘"},
       {"active_rule", "累计抽奖领取额外大奖"},
       {"user_superwelfare_nums", "0"},
       {"use_superwelfare_nums", "5"}});
  game_.reply("infiniteres/superwelfareturntable", ChannelGameServer::accepted(super));
  launch();
  // The store layer's own screens, as the program entry installs them (the
  // platform's screens stay the facade's double).
  VEVEvozAvodez::sharedInstance().setStoreViewFactory(std::make_shared<ZELTStoreScreenFactory>());
  login();
  reportRole();

  // The page asks; the goods reply comes; the hall 1.0 s later, loading both turntables.
  ASSERT_TRUE(gamePage_->post("openResourseStore"));
  ASSERT_TRUE(waitFor([&] { return game_.requestCount("infiniteres/goodsnew") == 1; }));
  ASSERT_TRUE(os::testing::runMainUntilLoadsEnd());
  EXPECT_FALSE(hall());
  os::testing::advance(1.0);
  ASSERT_TRUE(hall());
  auto resourceHall = hall();
  ASSERT_TRUE(waitFor([&] {
    return !resourceHall->cellArray(Kind::Welfare).empty() &&
           !resourceHall->cellArray(Kind::Super).empty();
  }));
  EXPECT_EQ(resourceHall->noticeLabel()->text(), "资源公告");
  ASSERT_EQ(resourceHall->cards().size(), 2u);
  const auto load = game_.lastRequestTo("infiniteres/superwelfareturntable");
  ASSERT_TRUE(load);

  // The welfare tab: a one-spin, its lights on the clock, its pop-up.
  ASSERT_TRUE(os::testing::tap(resourceHall->rebtn2()));
  ASSERT_TRUE(os::testing::tap(resourceHall->clickOneButton(Kind::Welfare)));
  os::testing::advance(1.0);
  ASSERT_TRUE(waitFor([&] { return !resourceHall->clickOneButton(Kind::Welfare)->isEnabled(); }));
  EXPECT_EQ(game_.lastRequestTo("infiniteres/getwelfareturntable")->queryItems.at("nums"), "1");
  for (int step = 1; step <= 8; ++step) {
    os::testing::advance(0.08);
    EXPECT_TRUE(resourceHall->cellArray(Kind::Welfare)[static_cast<std::size_t>(step % 8)]
                    ->selectBtn()
                    ->isSelected())
        << step;
  }
  auto pop = std::dynamic_pointer_cast<ZELTTurnOneGiftPopView>(
      os::testing::findViewByClassName("ZELTTurnOneGiftPopView"));
  ASSERT_TRUE(pop);
  EXPECT_EQ(pop->nameLabel()->text(), "奖品1*10");
  ASSERT_TRUE(os::testing::tap(pop->subviews().at(2)));  // the get button
  os::testing::runUntilIdle();
  EXPECT_FALSE(pop->superview());

  // The super tab at 5 of 5: the icon claims the extra prize once, with the
  // values the load sent, and the turntable reloads.
  ASSERT_TRUE(os::testing::tap(resourceHall->rebtn3()));
  const std::size_t superLoads = game_.requestCount("infiniteres/superwelfareturntable");
  ASSERT_TRUE(os::testing::tap(resourceHall->processIcon()));
  ASSERT_TRUE(waitFor(
      [&] { return game_.requestCount("infiniteres/superwelfareturntable") == superLoads + 1; }));
  ASSERT_EQ(game_.requestCount("infiniteres/getsuperprop"), 1u);
  const auto claim = game_.lastRequestTo("infiniteres/getsuperprop");
  EXPECT_EQ(claim->queryItems.at("game_id"), load->queryItems.at("game_id"));
  EXPECT_EQ(claim->queryItems.at("role_id"), load->queryItems.at("role_id"));
  EXPECT_EQ(claim->queryItems.at("server_id"), load->queryItems.at("server_id"));

  // The goods tab: a welfare claim on the bought good.
  ASSERT_TRUE(os::testing::tap(resourceHall->rebtn1()));
  const auto& bought = resourceHall->cards()[1];
  const std::size_t welfareLoads = game_.requestCount("infiniteres/welfareturntable");
  ASSERT_TRUE(os::testing::tap(bought->welfareBtn()));
  ASSERT_TRUE(waitFor([&] { return game_.requestCount("infiniteres/getwelfare") == 1; }));
  EXPECT_EQ(game_.lastRequestTo("infiniteres/getwelfare")->queryItems.at("good_id"), "502");
  ASSERT_TRUE(waitFor(
      [&] { return game_.requestCount("infiniteres/welfareturntable") == welfareLoads + 1; }));

  // A purchase: signed, accepted, the hall leaves on the main queue, and the
  // channel order goes to the cashier 1.0 s later.
  std::weak_ptr<ZELTResourceHallView> weak = resourceHall;
  resourceHall.reset();
  ASSERT_TRUE(os::testing::tap(weak.lock()->cards()[0]->buyBtn()));
  ASSERT_TRUE(waitFor([&] {
    auto left = weak.lock();
    return !left || !left->superview();
  }));
  const auto purchase = game_.lastRequestTo("charge/resorder");
  ASSERT_TRUE(purchase);
  const auto& form = purchase->form;
  EXPECT_EQ(form.at("sign"), md5(form.at("super_user_id") + form.at("game_id") +
                                 form.at("service_id") + form.at("role_id") + form.at("good_id") +
                                 recordedRandom(*purchase) + ZELTStoreServer::kStoreKey));
  EXPECT_EQ(form.at("good_id"), "501");
  const std::size_t orders = sdk_.requestCount("order/index");
  os::testing::advance(0.9);
  os::testing::runUntilIdle();
  EXPECT_EQ(sdk_.requestCount("order/index"), orders);
  os::testing::advance(0.1);
  ASSERT_TRUE(waitFor([&] { return recorder_->payments().size() == 1; }));
  EXPECT_EQ(sdk_.requestsTo("order/index").back().form["game_order_sn"], "GS000001");
  ASSERT_TRUE(recorder_->completePayment(0));
  ASSERT_TRUE(waitForReplies("payNotify", 1));
  EXPECT_EQ(gamePage_->repliesWithAction("payNotify")[0]["data"]["status"], Value("1"));
}

}  // namespace
