// The channel core's store pop-ups end to end, played by the real screens:
// the application launched as the program entry launches it, the page and
// channel stand-ins over HTTP, the platform facade's recording double, the
// real level-up offer and reminder banner, and a recording activity hall.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "channel/VEVEvozAvodez.h"
#include "channel/store/ZELTLevelPopView.h"
#include "channel/store/ZELTStoreScreenFactory.h"
#include "channel/store/ZELTTimePopView.h"
#include "channel/store/testing/ZELTStoreViewRecorder.h"
#include "os/dispatch/Testing.h"
#include "os/net/Testing.h"
#include "os/testing/UI.h"
#include "os/ui/Application.h"
#include "tests/e2e/GameHostFixture_test.h"
#include "tests/servers/ChannelGameServer.h"

namespace {

using namespace e2e;

// The store layer's pop-ups with a recording hall (the hall is not built yet).
class PopupsWithRecordingHall : public ZELTStoreViewRecorder {
 public:
  // The real banner is made here without calling the recorder's own maker, so the tests look for
  // it in the window, while a view whose maker is not overridden, such as the hall, is still
  // recorded.
  std::shared_ptr<ZELTTimePopViewInterface> makeTimePopView() override {
    return real_.makeTimePopView();
  }
  std::shared_ptr<ZELTLevelPopViewInterface> makeLevelPopView() override {
    return real_.makeLevelPopView();
  }

 private:
  ZELTStoreScreenFactory real_;
};

class StorePopupsE2E : public GameHostFixture {
 protected:
  StorePopupsE2E() : GameHostFixture("store-popups-e2e-") {}

  // Brings a test to a logged-in role with both pop-ups scripted. shopTime is the banner's delay
  // in seconds: 10 lets a test reach it by advancing the clock by 10, while 5000 keeps it out of
  // the way, as the fixed 5000 s does for the other timers.
  void start(double shopTime) {
    game_.reply("menu/new",
                os::Value::dict(
                    {{"status", "200"},
                     {"data", os::Value::array({"3", "8"})},
                     {"time", os::Value::dict({{"time_shop_refresh", 6000},
                                               {"luck_time", 5000},
                                               {"day_time", 5000},
                                               {"active_time", 5000},
                                               {"shop_time", shopTime},
                                               {"level_list", os::Value::array({"30,40"})}})}}));
    // The gift list travels as JSON text inside the reply, not as a nested array. Its single gift
    // is what gives the offer one tile.
    game_.reply("levelstore/report",
                ChannelGameServer::accepted(os::Value::dict(
                    {{"ads_pic", game_.gifURL("offer")},
                     {"items", ChannelGameServer::jsonText(os::Value::array(
                                   {ChannelGameServer::gift("1001", "钻石", "100")}))}})));
    launch();
    views_ = std::make_shared<PopupsWithRecordingHall>();
    // Set before the login and role report, so that the pop-ups these bring are made by this
    // factory.
    VEVEvozAvodez::sharedInstance().setStoreViewFactory(views_);
    login();
    reportRole();
  }
  std::shared_ptr<os::ui::Window> window() {
    return os::ui::Application::sharedInstance().keyWindow();
  }
  // Null until start() has run; the tests read the recorded halls from it.
  std::shared_ptr<PopupsWithRecordingHall> views_;
};

TEST_F(StorePopupsE2E, ALevelInTheOffersRangeBringsTheOfferAndGoOpensTheLevelStore) {
  start(5000);
  std::shared_ptr<ZELTLevelPopView> offer;
  // The offer can be in the window before its picture has loaded over HTTP, so the wait also
  // covers the animated image that the checks below depend on.
  ASSERT_TRUE(waitFor([&] {
    offer = os::testing::findView<ZELTLevelPopView>(window());
    return offer != nullptr && offer->adImge()->animatedImage() != nullptr;
  }));
  auto report = game_.lastRequestTo("levelstore/report");
  ASSERT_TRUE(report);
  EXPECT_EQ(report->queryItems.at("level"), "30");
  EXPECT_FALSE(offer->adImge()->isHidden());
  EXPECT_TRUE(offer->icon()->isHidden());
  EXPECT_EQ(offer->backbg()->subviews().size(), 2u);  // the picture frame and one tile

  ASSERT_TRUE(os::testing::tap(os::testing::findViewByText(offer, "前往")));
  EXPECT_EQ(offer->superview(), nullptr);
  ASSERT_TRUE(waitFor([&] { return views_->gmShops.size() == 1; }));
  EXPECT_EQ(views_->gmShops[0]->shop_type, "1");
}

TEST_F(StorePopupsE2E, TheOffersCloseButtonAsksForNothing) {
  start(5000);
  std::shared_ptr<ZELTLevelPopView> offer;
  ASSERT_TRUE(waitFor([&] {
    offer = os::testing::findView<ZELTLevelPopView>(window());
    return offer != nullptr;
  }));
  // The close button is found by position, so a change in the order the offer adds its subviews
  // would make this tap hit something else.
  ASSERT_TRUE(os::testing::tap(offer->subviews()[2]));  // backbg, logo, close, go
  EXPECT_EQ(os::testing::findView<ZELTLevelPopView>(window()), nullptr);
  // Two seconds outlast the 1.0 s that a requested hall takes to open, and the loads are then run
  // out, so the zero counts are not just taken too early.
  os::testing::advance(2);
  ASSERT_TRUE(os::testing::runMainUntilLoadsEnd());
  EXPECT_TRUE(views_->gmShops.empty());
  EXPECT_EQ(game_.requestCount("store/gmgoods"), 0u);
}

TEST_F(StorePopupsE2E, TheBannerSlidesInItsCloseHidesItAndATapAsksForTheHall) {
  start(10);
  std::shared_ptr<ZELTLevelPopView> offer;
  ASSERT_TRUE(waitFor([&] {
    offer = os::testing::findView<ZELTLevelPopView>(window());
    return offer != nullptr;
  }));
  // The offer goes before the clock moves, so it is not in the window when the banner is tapped.
  offer->dissMiss();
  os::testing::advance(10);
  std::shared_ptr<ZELTTimePopView> banner;
  ASSERT_TRUE(waitFor([&] {
    banner = os::testing::findView<ZELTTimePopView>(window());
    return banner != nullptr && !banner->isHidden();
  }));
  os::testing::advance(2);
  EXPECT_EQ(banner->superview(), window());
  ASSERT_TRUE(os::testing::tap(banner->closeImage()));
  EXPECT_TRUE(banner->isHidden());
  // Longer than the hall's 1.0 s delay: closing the banner must not ask for the hall.
  os::testing::advance(1.5);
  EXPECT_TRUE(views_->gmShops.empty());

  // The next showing: a tap on the banner hides it and asks for the hall 1.0 s later.
  VEVEvozAvodez::sharedInstance().popViewanimate();
  // The same banner object is expected back, since closing only hid it.
  os::testing::advance(2.5);
  ASSERT_FALSE(banner->isHidden());
  // The point has to miss the close image, which would also hide the banner but ask for no hall.
  ASSERT_TRUE(os::testing::tapAt(banner, os::ui::Point{100, 40}));
  EXPECT_TRUE(banner->isHidden());
  // Stops at 0.9 s and runs whatever is due, to show that nothing is asked early; the further 0.1
  // s completes the 1.0 s delay.
  os::testing::advance(0.9);
  os::testing::runUntilIdle();
  EXPECT_EQ(game_.requestCount("store/gmgoods"), 0u);
  os::testing::advance(0.1);
  ASSERT_TRUE(waitFor([&] { return views_->gmShops.size() == 1; }));
}

}  // namespace
