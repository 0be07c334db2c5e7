/*
 * Drives the trailer view end to end, with generated trailers served by a test game server and
 * time moved on by advance. The helper playing makes, fills and shows a view and taps its play
 * icon; ready then waits for the player, and reward looks for the pop-up on the window. The tests
 * check the counter text, what each way of closing leaves behind, the claim request, the layout
 * and the address escaping. Views go into views_ so that TearDown can dismiss those still open.
 */
#include "channel/store/ZELTFreeVedioView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "channel/ZELTProgressHUD.h"
#include "channel/store/StoreTestSupport_test.h"
#include "channel/store/ZELTVedioGiftView.h"
#include "os/base/Describe.h"
#include "os/media/AudioSession.h"
#include "os/media/testing/TrailerMuxer.h"
#include "os/ui/Application.h"

namespace {

using os::Value;
using store_testing::StoreTest;

class ZELTFreeVedioViewTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    writeArtwork({"vediobtn", "vedioclose"});
    // The session is a shared instance, so a category left by an earlier test could otherwise pass
    // the playback check.
    os::media::AudioSession::sharedInstance().reset();
  }
  void TearDown() override {
    // Cancels countdowns and observers while the base fixture still stands; the countdown is
    // shared and could otherwise reach into the next test.
    for (const auto& view : views_) view->dissMiss();
    StoreTest::TearDown();
  }
  // A trailer of the given seconds served by the game server's stand-in.
  std::string trailer(double seconds) {
    // Named in tenths of a second, so 10.5 gives 105 and 60 gives 600, and lengths with fractions
    // keep separate paths.
    const std::string path = "trailers/" + std::to_string(static_cast<int>(seconds * 10)) + ".mkv";
    auto bytes = os::media::testing::trailerBytes(seconds);
    EXPECT_TRUE(bytes);
    game_.replyRaw(path, std::string(bytes->begin(), bytes->end()), 200, "video/x-matroska");
    return game_.url(path);
  }
  static Value data(const std::string& videoURL, const Value& videoTime, int gifts = 2) {
    std::vector<Value> items;
    for (int i = 0; i < gifts; ++i) {
      items.push_back(ChannelGameServer::gift(std::to_string(i), "礼" + std::to_string(i), "5"));
    }
    Value d = Value::dict({{"game_name", "试玩游戏"},
                           {"game_desc", "一款好玩的游戏"},
                           {"down_link", "https://example.test/download"},
                           {"video_url", videoURL},
                           {"items", ChannelGameServer::jsonText(Value::array(items))}});
    if (!videoTime.isNil()) {
      auto m = os::MutableDict::from(d);
      m.set("video_time", videoTime);
      d = m.value();
    }
    return d;
  }
  std::shared_ptr<ZELTFreeVedioView> playing(const Value& dic) {
    auto view = ZELTFreeVedioView::make();
    views_.push_back(view);
    view->setPlayerDic(dic);
    view->setUserInfo(store_testing::kUserInfo);
    view->setCloseBlock([this] { events.push_back("close block"); });
    view->show();
    EXPECT_TRUE(os::testing::tap(view->playIcon()));
    return view;
  }
  // Waits until the trailer is read and playing has started.
  static bool ready(const std::shared_ptr<ZELTFreeVedioView>& view) {
    // Failed also counts as known, so the test with an unplayable trailer can wait here too.
    const bool known = waitFor([&] {
      return view->player() && view->player()->status() != os::media::PlayerStatus::Unknown;
    });
    // Lets queued main-queue work run, including the tick at time 0.
    os::testing::runUntilIdle();
    return known;
  }
  std::shared_ptr<ZELTVedioGiftView> reward() const {
    for (const auto& subview : window_->subviews()) {
      if (auto gift = std::dynamic_pointer_cast<ZELTVedioGiftView>(subview)) return gift;
    }
    return nullptr;
  }
  std::vector<std::shared_ptr<ZELTFreeVedioView>> views_;
  std::vector<std::string> events;
};

TEST_F(ZELTFreeVedioViewTest, ALongTrailerStopsAtTheRequiredSecond) {
  useLayout(ZELTStoreLayout::Landscape);
  auto view = playing(data(trailer(60), "30"));
  EXPECT_EQ(os::media::AudioSession::sharedInstance().category(),
            os::media::kAudioSessionCategoryPlayback);
  EXPECT_EQ(view->counterLabel()->text(), "30s |");
  EXPECT_FALSE(view->playerViewController()->showsPlaybackControls());
  EXPECT_EQ(view->playerViewController()->videoGravity(),
            os::media::kLayerVideoGravityResizeAspect);
  ASSERT_TRUE(ready(view));
  EXPECT_EQ(view->counterLabel()->text(), "30s |");
  os::testing::advance(1);
  EXPECT_EQ(view->counterLabel()->text(), "29s |");
  os::testing::advance(28);
  EXPECT_EQ(view->counterLabel()->text(), "1s |");
  EXPECT_FALSE(reward());
  os::testing::advance(1);
  ASSERT_TRUE(reward());
  EXPECT_TRUE(view->popGift());
  EXPECT_EQ(view->player()->rate(), 0);
  EXPECT_NEAR(view->player()->currentTime(), 30, 1e-6);
  EXPECT_FALSE(view->playerViewController()->view()->superview());
  EXPECT_FALSE(view->closeView()->superview());
  EXPECT_EQ(view->playView()->superview(), window_);  // the info bar stays
  // The trailer still has 30 unplayed seconds; more time must neither resume it nor add a second
  // pop-up.
  os::testing::advance(60);
  int rewards = 0;
  for (const auto& subview : window_->subviews()) {
    rewards += std::dynamic_pointer_cast<ZELTVedioGiftView>(subview) != nullptr;
  }
  EXPECT_EQ(rewards, 1);
}

TEST_F(ZELTFreeVedioViewTest, AShortTrailerCountsTheMissingSecondsOnce) {
  useLayout(ZELTStoreLayout::Landscape);
  auto view = playing(data(trailer(10.5), "30"));
  ASSERT_TRUE(ready(view));
  // The tick at 10 falls in the last whole second of 10.5, so the countdown of 30 - 10.5 = 19.5
  // starts and writes 19 over the 20 that tick had just set.
  os::testing::advance(10);
  EXPECT_FALSE(view->remainderKey().empty());
  const std::string key = view->remainderKey();
  EXPECT_EQ(view->counterLabel()->text(), "19s |");
  os::testing::advance(0.5);  // the trailer ends; the stop's call starts nothing new
  EXPECT_EQ(view->remainderKey(), key);
  EXPECT_EQ(view->counterLabel()->text(), "19s |");
  std::vector<std::string> seen;
  // The clock stands at 10.5, so half a second leads to 11 and whole steps follow. The countdown
  // then gives 18.5 down to 0.5, which is 19 values, each shown rounded down.
  for (int second = 11; second <= 29; ++second) {
    os::testing::advance(second == 11 ? 0.5 : 1);
    seen.push_back(view->counterLabel()->text());
  }
  EXPECT_EQ(seen.front(), "18s |");
  EXPECT_EQ(seen.back(), "0s |");
  EXPECT_EQ(seen.size(), 19u);
  EXPECT_FALSE(reward());
  os::testing::advance(1);
  EXPECT_TRUE(reward());
}

// After an ordinary 30 the values lie at edges: just past the signed 32-bit range, at 2 to the
// power 32, far beyond long long, below zero, and texts with no usable number. Each must show a
// bounded count of at least 0.
TEST_F(ZELTFreeVedioViewTest, TheCounterKeepsAnyServerCountInRange) {
  useLayout(ZELTStoreLayout::Landscape);
  const std::string url = trailer(3);
  struct Case {
    Value videoTime;
    const char* shown;
  } cases[] = {
      {Value("30"), "30s |"},
      {Value("2147483648"), "2147483648s |"},
      {Value(4294967296.0), "4294967296s |"},
      {Value("1e300"), "10000000000000000s |"},
      {Value("-5"), "0s |"},
      {Value("nan"), "0s |"},
      {Value("几秒"), "0s |"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(os::describe(c.videoTime));
    auto view = playing(data(url, c.videoTime));
    // The count is checked without waiting for playback, since tapStartIcon has already written
    // it.
    EXPECT_EQ(view->counterLabel()->text(), c.shown);
    view->dissMiss();
    views_.clear();
    os::testing::runUntilIdle();
  }
}

TEST_F(ZELTFreeVedioViewTest, ADismissEndsEverythingWithoutAGift) {
  useLayout(ZELTStoreLayout::Landscape);
  for (double length : {10.5, 60.0}) {
    SCOPED_TRACE(length);
    auto view = playing(data(trailer(length), "30"));
    ASSERT_TRUE(ready(view));
    // At 12 seconds the 10.5 second trailer is over and the remainder countdown runs; at 5 the 60
    // second one is still playing. The two dismissals thus cover both things that could finish the
    // trailer later.
    os::testing::advance(length < 30 ? 12 : 5);
    std::weak_ptr<ZELTFreeVedioView> weak = view;
    // Subview 0 is the counter label and 1 the close button, in the order tapStartIcon adds them.
    auto close = std::dynamic_pointer_cast<os::ui::Button>(view->closeView()->subviews()[1]);
    ASSERT_TRUE(close);
    EXPECT_TRUE(os::testing::tap(close));
    EXPECT_FALSE(view->superview());
    EXPECT_FALSE(view->coverView()->superview());
    EXPECT_FALSE(view->playView()->superview());
    EXPECT_TRUE(view->playView()->subviews().empty());
    EXPECT_FALSE(view->playerViewController()->view()->superview());
    // Far past the required 30 seconds, so a countdown or observer left behind would have opened
    // the reward.
    os::testing::advance(120);
    EXPECT_FALSE(reward());
    EXPECT_TRUE(events.empty());
    // Drops the test's own references, so only something the view left behind could keep it alive.
    views_.clear();
    view.reset();
    os::testing::runUntilIdle();
    EXPECT_FALSE(weak.lock());  // nothing keeps a dismissed trailer
  }
}

TEST_F(ZELTFreeVedioViewTest, TheClaimClosesTheWholeChainInOrder) {
  useLayout(ZELTStoreLayout::Landscape);
  // Two required seconds in a 3 second trailer: playback reaches them itself and no remainder
  // countdown starts.
  auto view = playing(data(trailer(3), "2", 4));
  ASSERT_TRUE(ready(view));
  os::testing::advance(2);
  auto gift = reward();
  ASSERT_TRUE(gift);
  // Centred on a 667 by 375 screen: (667 - 575) / 2 = 46 and (375 - 310) / 2 = 32.5.
  EXPECT_EQ(gift->frame(), os::ui::Rect(46, 32.5, 575, 310));
  ASSERT_EQ(gift->tiles().size(), 4u);
  EXPECT_EQ(gift->tiles()[0]->frame(), os::ui::Rect(137.5, 100, 85, 85));
  EXPECT_EQ(gift->tiles()[1]->frame(), os::ui::Rect(247.5, 100, 85, 85));
  EXPECT_EQ(gift->tiles()[2]->frame(), os::ui::Rect(357.5, 100, 85, 85));
  // The fourth gift has a tile but no place: the first three sit 110 apart, the last keeps an
  // empty frame.
  EXPECT_EQ(gift->tiles()[3]->frame(), os::ui::Rect());
  EXPECT_EQ(gift->tiles()[0]->layer()->borderWidth(), 2);
  // Replaces the block vedioFinishAct set, to record the order; it must call closeClick itself, or
  // the trailer would stay.
  gift->setCloseBlock([this, view, block = std::function<void()>()] {
    events.push_back("reward close block");
    view->closeClick();
  });
  EXPECT_TRUE(os::testing::tap(gift->getBtn()));
  ASSERT_TRUE(waitFor([&] { return game_.requestCount("freevideogift/get") == 1; }));
  const auto claim = *game_.lastRequestTo("freevideogift/get");
  EXPECT_EQ(claim.queryItems.at("game_id"), "1001");
  EXPECT_EQ(claim.queryItems.at("platform_id"), "256");
  EXPECT_EQ(claim.queryItems.at("role_id"), "sr1");
  EXPECT_EQ(claim.queryItems.at("server_id"), "s1");
  // The view's close block comes second because it runs inside the closeClick that the reward's
  // block calls.
  EXPECT_EQ(events, (std::vector<std::string>{"reward close block", "close block"}));
  EXPECT_FALSE(gift->superview());
  EXPECT_FALSE(view->superview());
  EXPECT_FALSE(view->playView()->superview());
  // What could claim again: a second tap on the button finds nothing to
  // land on, and the trailer's end cannot show the reward a second time.
  EXPECT_FALSE(os::testing::tap(gift->getBtn())) << "the reward is gone with the first tap";
  EXPECT_FALSE(view->player() && view->player()->rate() != 0) << "the trailer plays no more";
  os::testing::advance(60);
  EXPECT_FALSE(reward());
  EXPECT_EQ(game_.requestCount("freevideogift/get"), 1u);
}

// The chain closes at once, but a claim the server refuses or that fails
// still tells the player why; the reward is offered again by the next
// trailer, and its claim goes out again.
// A refusal is an answer: its text shows. A claim the server may have
// carried out (a 500, no JSON, the connection lost) has an unknown outcome
// and shows no failure text (the claims table of ZELTClaim_test.cpp).
TEST_F(ZELTFreeVedioViewTest, ARefusedClaimShowsItsTextAndTheRewardStaysClaimable) {
  useLayout(ZELTStoreLayout::Landscape);
  struct Case {
    const char* title;
    std::function<void()> script;
    std::string hud;
  };
  const std::vector<Case> cases = {
      {"refused",
       [&] { game_.reply("freevideogift/get", ChannelGameServer::refused("今日已领取")); },
       "今日已领取"},
      {"refused without a message",
       [&] {
         // This 500 is a status inside a JSON answer, so it counts as a refusal; without a msg the
         // general text shows.
         game_.reply("freevideogift/get", Value::dict({{"status", "500"}}));
       },
       "网络请求发生未知错误，请稍后再试！"},
      {"refused without a status",
       [&] {
         game_.reply("freevideogift/get", Value::dict({{"msg", "活动已结束"}}));
       },
       "活动已结束"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    ZELTProgressHUD::dismiss();
    os::testing::runUntilIdle();
    c.script();
    auto view = playing(data(trailer(3), "2"));
    ASSERT_TRUE(ready(view));
    os::testing::advance(2);
    auto gift = reward();
    ASSERT_TRUE(gift) << "the reward is offered again";
    // Requests add up over the cases, so the claim is proved by a rise and not by a fixed number.
    const std::size_t claims = game_.requestCount("freevideogift/get");
    EXPECT_TRUE(os::testing::tap(gift->getBtn()));
    EXPECT_TRUE(waitForHUD(c.hud));
    EXPECT_GT(game_.requestCount("freevideogift/get"), claims);
    EXPECT_FALSE(gift->superview());
    game_.resetScripts();
  }
}

TEST_F(ZELTFreeVedioViewTest, TheRewardsOwnCloseBlockClearsTheGiftFlag) {
  useLayout(ZELTStoreLayout::Portrait);
  // The required time reads as 0, so the tick at time 0 already finishes the trailer, and ready is
  // enough to bring the reward.
  auto view = playing(data(trailer(3), Value()));  // no video_time: 0
  EXPECT_EQ(view->counterLabel()->text(), "0s |");
  ASSERT_TRUE(ready(view));
  auto gift = reward();
  ASSERT_TRUE(gift);
  EXPECT_EQ(gift->frame().size, (os::ui::Size{330, 340}));
  EXPECT_TRUE(view->popGift());
  // The reward's own close button, third on its panel. Tapping it runs the block from
  // vedioFinishAct, which closes the trailer and clears popGift_, and it sends the claim as well.
  auto close = std::dynamic_pointer_cast<os::ui::Button>(gift->backbg()->subviews()[2]);
  ASSERT_TRUE(close);
  EXPECT_TRUE(os::testing::tap(close));
  EXPECT_FALSE(view->popGift());
  EXPECT_EQ(events, std::vector<std::string>{"close block"});
  ASSERT_TRUE(waitFor([&] { return game_.requestCount("freevideogift/get") == 1; }));
}

TEST_F(ZELTFreeVedioViewTest, AnUnplayableTrailerLeavesOnlyItsCloseButton) {
  useLayout(ZELTStoreLayout::Landscape);
  // The player ends as Failed, so the count stays at the 30 that tapStartIcon wrote and no reward
  // can come.
  auto view = playing(data(game_.url("trailers/missing.mkv"), "30"));
  ASSERT_TRUE(ready(view));
  EXPECT_EQ(view->player()->status(), os::media::PlayerStatus::Failed);
  os::testing::advance(60);
  EXPECT_EQ(view->counterLabel()->text(), "30s |");
  EXPECT_FALSE(reward());
  EXPECT_EQ(view->closeView()->superview(), window_);
}

TEST_F(ZELTFreeVedioViewTest, ThePanelAndTheInfoBarFollowOrientationAndNotch) {
  struct Case {
    ZELTStoreLayout layout;
    bool notch;
    os::ui::Rect panel, player, bar;
  };
  // On 375 by 812 the panel starts at (375 - 330) / 2 = 22.5 and (812 - 575) / 2 = 118.5. The bar
  // takes 80 off the player's height and a portrait notch 32 more: 700 against 732. In landscape
  // it is 375 - 80 = 295, and the notch changes nothing.
  const Case cases[] = {
      {ZELTStoreLayout::Portrait,
       true,
       {22.5, 118.5, 330, 575},
       {0, 0, 375, 700},
       {0, 700, 375, 80}},
      {ZELTStoreLayout::Portrait,
       false,
       {22.5, 118.5, 330, 575},
       {0, 0, 375, 732},
       {0, 732, 375, 80}},
      {ZELTStoreLayout::Landscape,
       true,
       {118.5, 32.5, 575, 310},
       {0, 0, 812, 295},
       {0, 295, 812, 80}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(layoutName(c.layout)) + (c.notch ? " notch" : ""));
    useLayout(c.layout, 375, 812);
    auto profile = os::device::DeviceProfile::current();
    profile.safeAreaInsets =
        c.notch ? os::device::EdgeInsets{44, 0, 34, 0} : os::device::EdgeInsets{};
    os::device::DeviceProfile::setCurrent(profile);
    // Every window follows the screen (the notch test reads the first one).
    for (const auto& window : os::ui::Application::sharedInstance().windows()) {
      window->setFrame(os::ui::Screen::mainScreen().bounds());
    }
    auto view = playing(data(game_.url("trailers/none.mkv"), "30"));
    EXPECT_EQ(view->frame(), c.panel);
    EXPECT_EQ(view->playerViewController()->view()->frame(), c.player);
    EXPECT_EQ(view->playView()->frame(), c.bar);
    EXPECT_EQ(view->name()->superview(), view->playView());
    EXPECT_EQ(view->closeView()->frame(), os::ui::Rect(c.bar.size.width - 120, 45, 90, 30));
    // "点击试玩" opens the download link on the info bar too.
    EXPECT_TRUE(os::testing::tap(view->closeBtn()));
    os::testing::runUntilIdle();
    EXPECT_EQ(os::ui::Application::sharedInstance().openedURLs().back()->absoluteString(),
              "https://example.test/download");
    view->dissMiss();
  }
}

TEST(ZELTFreeVedioViewAddressTest, OnlyChineseAddressesAreEscaped) {
  // % and the delimiters are in the kept set, so %20 is not escaped twice; each Chinese character
  // here becomes three UTF-8 bytes.
  EXPECT_EQ(ZELTFreeVedioView::playableAddress("http://v.test/视频.mp4?a=1&b=%20#t"),
            "http://v.test/%E8%A7%86%E9%A2%91.mp4?a=1&b=%20#t");
  EXPECT_EQ(ZELTFreeVedioView::playableAddress("http://v.test/[x]!$'()*+,;=@~"),
            "http://v.test/[x]!$'()*+,;=@~");
  // Space and | lie outside the kept set and are escaped along with the Chinese character; the
  // next address has a space but no such character and stays as it is.
  EXPECT_EQ(ZELTFreeVedioView::playableAddress("http://v.test/a b|视"),
            "http://v.test/a%20b%7C%E8%A7%86");
  EXPECT_EQ(ZELTFreeVedioView::playableAddress("http://v.test/a b"), "http://v.test/a b");
}

}  // namespace
