// The gift chain, the start-up notice and the voucher tab end to end: the
// application launched as the program entry launches it (the store layer's
// own screens), the page, channel and voucher page stand-ins over HTTP, the
// platform facade's recording double, and trailers muxed here.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "channel/VEVEvozAvodez.h"
#include "channel/ZELTServerConfig.h"
#include "channel/store/VORNNoticeView.h"
#include "channel/store/ZELTFreeVedioView.h"
#include "channel/store/ZELTGMShopView.h"
#include "channel/store/ZELTLuckyPlayerView.h"
#include "channel/store/ZELTStoreScreenFactory.h"
#include "channel/store/ZELTVedioGiftView.h"
#include "channel/store/ZELTVoucherView.h"
#include "os/dispatch/Testing.h"
#include "os/media/testing/TrailerMuxer.h"
#include "os/net/Testing.h"
#include "os/testing/UI.h"
#include "os/ui/Application.h"
#include "tests/e2e/GameHostFixture_test.h"
#include "tests/servers/ChannelGameServer.h"
#include "tests/servers/ChannelSDKServer.h"
#include "tests/servers/GamePage.h"
#include "tests/servers/VoucherPageServer.h"

namespace {

using namespace e2e;
using os::Value;

class GiftChainE2E : public GameHostFixture {
 protected:
  GiftChainE2E() : GameHostFixture("gift-chain-e2e-") {}

  // The factory is set on a shared instance that outlives the test, so TearDown has to clear it
  // again or later tests would get these screens.
  void SetUp() override {
    GameHostFixture::SetUp();
    ASSERT_TRUE(voucher_.start());
    // The store layer's own screens, as the program entry installs them.
    VEVEvozAvodez::sharedInstance().setStoreViewFactory(std::make_shared<ZELTStoreScreenFactory>());
  }
  // The voucher server stops last, so it is still there while the base fixture takes its own part
  // down.
  void TearDown() override {
    VEVEvozAvodez::sharedInstance().setStoreViewFactory(nullptr);
    GameHostFixture::TearDown();
    voucher_.stop();
  }
  // Moves the clock a second at a time (taking every reply in flight before
  // each move) until the condition holds; false after the given seconds.
  bool advanceUntil(const std::function<bool()>& condition, int seconds) {
    // Loads are drained before the condition is read, so a reply that has already been asked for
    // counts at the current second. With seconds = 5 the condition is read at 0 to 5 on the clock
    // and a last time after the sixth move. Loads that do not end make it return false at once.
    for (int i = 0; i <= seconds; ++i) {
      if (!os::testing::runMainUntilLoadsEnd()) return false;
      if (condition()) return true;
      os::testing::advance(1);
    }
    return condition();
  }
  // Launches with the voucher page host configured as the flag sets it.
  void start() {
    // Replies must be in place before this call, as the tests do with init and menu/new. The
    // voucher host is passed at run time because it comes from the server SetUp started.
    launch();
    ZELTServerConfig::sharedInstance().configureWithArguments(
        {std::string(ZELTServerConfig::kVoucherPageHostFlag) + "=" + voucher_.host()});
  }
  std::shared_ptr<os::ui::Window> window() {
    return os::ui::Application::sharedInstance().keyWindow();
  }
  // Returns null when the wait runs out, so callers assert on the result before using it.
  template <typename T>
  std::shared_ptr<T> waitForView() {
    std::shared_ptr<T> found;
    waitFor([&] {
      found = os::testing::findView<T>(window());
      return found != nullptr;
    });
    return found;
  }
  static std::vector<std::string> opened() {
    std::vector<std::string> out;
    for (const auto& url : os::ui::Application::sharedInstance().openedURLs()) {
      out.push_back(url->absoluteString());
    }
    return out;
  }
  // Only the luck time varies. The other times stay at 5000 or more, far beyond what these tests
  // advance the clock, so no other timer comes due while one is being checked.
  void menuTimes(double luck, const Value& codes) {
    game_.reply("menu/new", Value::dict({{"status", "200"},
                                         {"data", codes},
                                         {"time", Value::dict({{"time_shop_refresh", 6000},
                                                               {"luck_time", luck},
                                                               {"day_time", 5000},
                                                               {"active_time", 5000},
                                                               {"shop_time", 5000},
                                                               {"level_list", Value::array()}})}}));
  }
  VoucherPageServer voucher_;
};

TEST_F(GiftChainE2E, AnInitLinkNoticeOpensItsURLOnceWhenItsRunIsTapped) {
  sdk_.reply("init",
             ChannelSDKServer::initWithNotice(
                 "更新公告",
                 ChannelGameServer::jsonText(Value::dict({{"content", "新版本上线\n点此查看详情"},
                                                          {"url_content", "查看详情"},
                                                          {"url", "https://example.test/notes"}})),
                 "", "3"));
  start();
  auto notice = waitForView<VORNNoticeView>();
  ASSERT_TRUE(notice);
  os::testing::runUntilIdle();
  EXPECT_EQ(notice->titleView()->text(), "更新公告");
  EXPECT_EQ(notice->contentUrl(), "https://example.test/notes");
  const auto& text = notice->textView();
  // Find a point over the run's second character (second line).
  const std::size_t run = os::rangeOfString(text->text(), "查看详情").location;
  // Counted in characters the run starts at 8, after five characters, a line break and two more,
  // so position run + 2 = 10 is the boundary between its second and third characters. The first x
  // that maps there lies in the right half of the second character, and the 2 added moves the tap
  // clear of that edge.
  os::ui::Point over{};
  bool found = false;
  for (double y = 0; y < text->bounds().size.height && !found; y += 2) {
    for (double x = 0; x < text->bounds().size.width && !found; x += 1) {
      if (text->closestPositionToPoint({x, y}) == run + 2) {
        over = {x + 2, y};
        found = true;
      }
    }
  }
  ASSERT_TRUE(found);
  ASSERT_TRUE(os::testing::tapAt(text, over));
  os::testing::runUntilIdle();
  EXPECT_EQ(opened(), std::vector<std::string>{"https://example.test/notes"});
  ASSERT_TRUE(os::testing::tap(notice->sureButton()));
  EXPECT_FALSE(os::testing::findView<VORNNoticeView>(window()));
  // Closing the notice with its button must not open the address a second time.
  EXPECT_EQ(opened().size(), 1u);
}

TEST_F(GiftChainE2E, APageNoticeOpensWhatItsPageAsks) {
  voucher_.addPage("notice/1.html",
                   VoucherPageServer::noticePageHTML("周年庆", "https://example.test/anniversary"));
  sdk_.reply("init",
             ChannelSDKServer::initWithNotice("活动", "", voucher_.url("notice/1.html"), "2"));
  start();
  auto notice = waitForView<VORNNoticeView>();
  ASSERT_TRUE(notice);
  // The page must have been requested before a message is posted in its name.
  ASSERT_TRUE(waitFor([&] { return voucher_.requestCount("notice/1.html") >= 1; }));
  GamePage page(notice->wkWebView());
  // The message is JSON text whose data field is itself JSON text, hence the two jsonText calls.
  ASSERT_TRUE(page.postRaw(Value(ChannelGameServer::jsonText(
      Value::dict({{"action", "openurl"},
                   {"data", ChannelGameServer::jsonText(
                                Value::dict({{"link", "https://example.test/anniversary"}}))}})))));
  os::testing::runUntilIdle();
  EXPECT_EQ(opened(), std::vector<std::string>{"https://example.test/anniversary"});
  // Opening the link leaves the notice on the window.
  EXPECT_EQ(notice->superview(), window());
}

TEST_F(GiftChainE2E, TheLuckPopupsButtonClaimsTheGiftOnce) {
  menuTimes(5, Value::array({"3"}));
  start();
  login();
  reportRole();
  // The luck time is 5, so 30 seconds leaves ample room for the popup to come.
  ASSERT_TRUE(advanceUntil(
      [&] { return os::testing::findView<ZELTLuckyPlayerView>(window()) != nullptr; }, 30));
  auto pop = waitForView<ZELTLuckyPlayerView>();
  ASSERT_TRUE(pop);
  EXPECT_EQ(pop->type(), "luck");
  EXPECT_EQ(pop->tiles().size(), 1u);
  // The popup's closeBtn is also its claim button: one tap removes the popup and sends luck/get.
  ASSERT_TRUE(os::testing::tap(pop->closeBtn()));
  EXPECT_FALSE(pop->superview());
  ASSERT_TRUE(waitFor([&] { return game_.requestCount("luck/get") == 1; }));
  EXPECT_EQ(game_.lastRequestTo("luck/get")->queryItems.at("time"), "luck");
  // Two more seconds and a full drain give a repeated claim the chance to show up before the count
  // is read again.
  os::testing::advance(2);
  ASSERT_TRUE(os::testing::runMainUntilLoadsEnd());
  EXPECT_EQ(game_.requestCount("luck/get"), 1u);
}

TEST_F(GiftChainE2E, TheVoucherTabOffersATrailerWhoseRewardIsClaimedOnce) {
  auto trailer = os::media::testing::trailerBytes(12);
  ASSERT_TRUE(trailer);
  game_.replyRaw("trailers/12.mkv", std::string(trailer->begin(), trailer->end()), 200,
                 "video/x-matroska");
  // A luck time of 5000 keeps the luck popup from coming up over the store during this test.
  menuTimes(5000, Value::array({"4"}));
  game_.reply("luck/index", ChannelGameServer::refused("今日已领", "500"));
  game_.reply("freevideogift/index",
              ChannelGameServer::accepted(
                  Value::dict({{"is_get", "0"},
                               {"items", ChannelGameServer::jsonText(Value::array(
                                             {ChannelGameServer::gift("7", "元宝", "50")}))},
                               {"game_name", "试玩"},
                               {"game_desc", "看完即得"},
                               {"video_time", "10"},
                               {"down_link", "https://example.test/download"},
                               {"video_url", game_.url("trailers/12.mkv")},
                               {"video_pic", ""}})));
  start();
  login();
  reportRole();
  ASSERT_TRUE(gamePage_->post("openStore"));
  ASSERT_TRUE(
      advanceUntil([&] { return os::testing::findView<ZELTGMShopView>(window()) != nullptr; }, 5));
  auto hall = waitForView<ZELTGMShopView>();
  ASSERT_TRUE(hall);
  // The hall must hold the store layer's own tab; a voucher view of another type gives null here
  // and fails the next assertion.
  auto tab = std::dynamic_pointer_cast<ZELTVoucherView>(hall->voucher());
  ASSERT_TRUE(tab);
  ASSERT_TRUE(waitFor([&] { return tab->closeBtn()->currentTitle() == "观看视频领取道具"; }));
  EXPECT_EQ(game_.requestCount("luck/index"), 2u);  // the hall's setUserInfo and show
  ASSERT_TRUE(
      waitFor([&] { return voucher_.requestCount(VoucherPageServer::kVoucherPagePath) >= 1; }));

  // The same closeBtn that carries the video offer as its title opens the trailer player.
  ASSERT_TRUE(os::testing::tap(tab->closeBtn()));
  auto player = waitForView<ZELTFreeVedioView>();
  ASSERT_TRUE(player);
  ASSERT_TRUE(os::testing::tap(player->playIcon()));
  // Waiting for the status to leave Unknown ends on a failed load too, so the assertion below
  // reports the real status instead of a timeout.
  ASSERT_TRUE(waitFor([&] {
    return player->player() && player->player()->status() != os::media::PlayerStatus::Unknown;
  }));
  os::testing::runUntilIdle();
  ASSERT_EQ(player->player()->status(), os::media::PlayerStatus::ReadyToPlay);
  // The offer's video_time is 10, so after 9 seconds the counter shows 10 - 9 = 1 and no reward is
  // up yet; the tenth second brings it.
  os::testing::advance(9);
  EXPECT_EQ(player->counterLabel()->text(), "1s |");
  EXPECT_FALSE(os::testing::findView<ZELTVedioGiftView>(window()));
  os::testing::advance(1);
  auto reward = waitForView<ZELTVedioGiftView>();
  ASSERT_TRUE(reward);
  auto claim = os::testing::findViewByText(reward, "一键领取");
  ASSERT_TRUE(os::testing::tap(claim));
  ASSERT_TRUE(waitFor([&] { return game_.requestCount("freevideogift/get") == 1; }));
  EXPECT_FALSE(game_.lastRequestTo("freevideogift/get")->secure);
  os::testing::runUntilIdle();
  // Claiming closes the whole stack: the store hall, the player and the reward.
  EXPECT_FALSE(os::testing::findView<ZELTGMShopView>(window()));
  EXPECT_FALSE(os::testing::findView<ZELTFreeVedioView>(window()));
  EXPECT_FALSE(os::testing::findView<ZELTVedioGiftView>(window()));
  // What could claim again: a second tap finds nothing to land on, and the
  // trailer's end cannot bring the reward back.
  EXPECT_FALSE(os::testing::tap(claim)) << "the reward is gone with the first tap";
  // Sixty seconds is well past the 10 the offer asks for, so a late end-of-trailer event would
  // have shown the reward again by now.
  os::testing::advance(60);
  ASSERT_TRUE(os::testing::runMainUntilLoadsEnd());
  EXPECT_FALSE(os::testing::findView<ZELTVedioGiftView>(window()));
  EXPECT_EQ(game_.requestCount("freevideogift/get"), 1u);
}

}  // namespace
