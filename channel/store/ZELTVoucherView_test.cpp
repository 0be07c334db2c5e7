/*
 * Drives a real voucher tab through its gift box, its page layout and its script bridge, with a
 * scripted game server answering the gift requests and a local page server answering the web view.
 * A test scripts the replies, starts a load with setUserInfo or
 * getfreevideogiftDataWithSucessData, waits on a request count or a visible state, then reads
 * frames, texts and tiles. setPlayerDic is the short way to a shown daily box, with no request
 * behind it. A request count tells that the server was asked, not that the tab has taken the
 * reply, so checks that nothing changed let the main queue run on first. The layout and the page
 * host must be set before the first call of tab(), which builds the view.
 */
#include "channel/store/ZELTVoucherView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "channel/ZELTNetworkManager.h"
#include "channel/ZELTProgressHUD.h"
#include "channel/ZELTServerConfig.h"
#include "channel/store/StoreTestSupport_test.h"
#include "channel/store/ZELTFreeVedioView.h"
#include "channel/store/ZELTStoreScreenFactory.h"
#include "os/base/Describe.h"
#include "os/net/Testing.h"
#include "os/testing/OddTextValues.h"
#include "os/text/Font.h"
#include "os/text/StringDrawing.h"
#include "tests/servers/GamePage.h"
#include "tests/servers/VoucherPageServer.h"

namespace {

using os::Value;
using store_testing::StoreTest;

// Adds to the store fixture the page server, the one tab a test works on and the log its close
// block writes to. The game server, the window and the waiting helpers are inherited.
class ZELTVoucherViewTest : public StoreTest {
 protected:
  // The page host is set before a tab exists because layout passes load the page from it. If the
  // page server does not start, the assertion ends the set-up and gtest skips the test body.
  void SetUp() override {
    StoreTest::SetUp();
    writeArtwork({"vediobtn", "vedioclose"});
    ASSERT_TRUE(voucher_.start());
    ZELTServerConfig::sharedInstance().setVoucherPageHost(voucher_.host());
    useLayout(ZELTStoreLayout::Landscape);
  }
  // The tab goes before the base fixture is torn down, since its close block captures this fixture
  // by raw pointer and the view sits on the window. The null check covers tests that never called
  // tab() or dropped the view themselves.
  void TearDown() override {
    if (tab_) tab_->removeFromSuperview();
    tab_.reset();
    StoreTest::TearDown();
  }
  // The tab on the window as the landscape hall places it.
  std::shared_ptr<ZELTVoucherView> tab() {
    // Built on first use, so a test can still change the layout or script replies beforehand;
    // after tab_.reset() the next call builds a fresh one.
    if (!tab_) {
      tab_ = ZELTVoucherView::make();
      const os::ui::Size screen = os::ui::Screen::mainScreen().bounds().size;
      // On the 667 by 375 landscape screen this gives a tab of 607 by 315, from which the build
      // test expects a scroll area of 577 by 270.
      tab_->setFrame(os::ui::Rect(0, 30, screen.width - 60, screen.height - 60));
      tab_->setCloseBlock([this] { events.push_back("hall close"); });
      window_->addSubview(tab_);
    }
    return tab_;
  }
  // Numbers the gifts from 0, so that n gifts can be told apart and their tiles counted; gifts(0)
  // is an empty list.
  static Value gifts(int n) {
    std::vector<Value> out;
    for (int i = 0; i < n; ++i) {
      out.push_back(ChannelGameServer::gift(std::to_string(i), "礼" + std::to_string(i), "3"));
    }
    return Value::array(out);
  }
  // An accepted free-video reply. A nil isGet leaves the key out of the dictionary altogether
  // instead of sending a null, which is how the "no is_get" case is made.
  static Value freeVideo(const Value& isGet, const Value& items) {
    Value data = Value::dict({{"items", items}, {"video_time", "10"}, {"video_url", ""}});
    if (!isGet.isNil()) {
      data = Value::dict(
          {{"is_get", isGet}, {"items", items}, {"video_time", "10"}, {"video_url", ""}});
    }
    return ChannelGameServer::accepted(data);
  }
  // The left edges of the item row's subviews in the order they were added. It reads every
  // subview, so it also exposes tiles left over from an earlier gift.
  static std::vector<double> tileXs(const std::shared_ptr<ZELTVoucherView>& view) {
    std::vector<double> out;
    for (const auto& tile : view->itemView()->subviews()) out.push_back(tile->frame().origin.x);
    return out;
  }
  // The button's title is the sign that the box has turned to the free video: it changes once the
  // reply has been taken, later than the request count does. False means that the wait ran out.
  bool freeVideoBox() {
    return waitFor([&] { return tab()->closeBtn()->currentTitle() == "观看视频领取道具"; });
  }
  VoucherPageServer voucher_;
  std::shared_ptr<ZELTVoucherView> tab_;
  std::vector<std::string> events;
};

TEST_F(ZELTVoucherViewTest, TheTabIsBuiltWithItsBoxHidden) {
  auto view = tab();
  // 577: the tab is 60 narrower than the screen, and the scroll area leaves 15 on either side of
  // it.
  const double w = 667 - 90;
  EXPECT_EQ(view->view().get(), view.get());
  EXPECT_EQ(view->welfareView()->frame(), os::ui::Rect(15, 15, w, 375 - 105));
  EXPECT_EQ(view->welfareView()->contentSize(), (os::ui::Size{w, 530}));
  EXPECT_TRUE(view->dayGiftView()->isHidden());
  EXPECT_EQ(view->dayGiftView()->frame(), os::ui::Rect(0, 0, w, 200));
  EXPECT_EQ(view->dayLabel()->text(), "领取每日礼包");
  EXPECT_EQ(view->itemView()->frame(), os::ui::Rect(0, 65, w, 85));
  EXPECT_EQ(view->closeBtn()->frame(), os::ui::Rect(w / 2 - 90, 160, 180, 35));
  EXPECT_EQ(view->closeBtn()->currentTitle(), "一键领取");
  EXPECT_EQ(view->wkWebView()->frame(), os::ui::Rect(0, 0, w, 375 - 105));
  // The page is the last subview and so lies on top. With both at y 0 it would cover the box,
  // which is why showing the box has to move the page down.
  EXPECT_EQ(view->welfareView()->subviews().back(), view->wkWebView());
}

// The halls know just the interface, so the cast is what shows that the factory's maker is wired
// to this class.
TEST_F(ZELTVoucherViewTest, TheStoreFactoryMakesThisTabForTheHalls) {
  ZELTStoreScreenFactory factory;
  ASSERT_TRUE(factory.voucherViewMaker());
  auto made = factory.voucherViewMaker()();
  EXPECT_TRUE(std::dynamic_pointer_cast<ZELTVoucherView>(made));
}

TEST_F(ZELTVoucherViewTest, EveryLayoutPassLoadsThePageAgain) {
  auto view = tab();
  os::testing::runUntilIdle();
  ASSERT_TRUE(
      waitFor([&] { return voucher_.requestCount(VoucherPageServer::kVoucherPagePath) >= 1; }));
  // How many loads the first placing causes is left open; the test counts from here and asks for
  // one more after a single further layout pass.
  const std::size_t before = voucher_.requestCount(VoucherPageServer::kVoucherPagePath);
  // A new size marks the view for layout; without it layoutIfNeeded would have nothing to do.
  view->setFrame(os::ui::Rect(0, 30, 600, 300));
  view->layoutIfNeeded();
  ASSERT_TRUE(waitFor(
      [&] { return voucher_.requestCount(VoucherPageServer::kVoucherPagePath) == before + 1; }));
  EXPECT_EQ(voucher_.lastRequestTo(VoucherPageServer::kVoucherPagePath)->queryItems.at("os_type"),
            "2");
}

TEST_F(ZELTVoucherViewTest, EachUserInfoLoadsTheDailyGift) {
  game_.reply("luck/index", ChannelGameServer::accepted(Value::dict(
                                {{"title", "每日"}, {"content", "登录礼"}, {"items", gifts(3)}})));
  auto view = tab();
  view->setUserInfo(store_testing::kUserInfo);
  view->setUserInfo(store_testing::kUserInfo);
  // Two requests for two calls with the same text: the tab does not skip a role context it already
  // has. The replies may still be on their way here, hence the wait for the loads to end below.
  ASSERT_TRUE(waitFor([&] { return game_.requestCount("luck/index") == 2; }));
  const auto load = *game_.lastRequestTo("luck/index");
  EXPECT_EQ(load.queryItems.at("game_id"), "1001");
  EXPECT_EQ(load.queryItems.at("role_id"), "sr1");
  EXPECT_EQ(load.queryItems.at("server_id"), "s1");
  EXPECT_EQ(load.queryItems.at("time"), "day");
  ASSERT_TRUE(os::testing::runMainUntilLoadsEnd());
  // A gift loaded again takes the place of the one shown (its tiles are not
  // stacked on themselves); the three places on a screen 667 wide.
  EXPECT_EQ(tileXs(view), (std::vector<double>{138.5, 248.5, 358.5}));
  EXPECT_FALSE(view->dayGiftView()->isHidden());
  EXPECT_FALSE(view->titleLabel()->isHidden());
  EXPECT_EQ(view->titleLabel()->text(), "每日-登录礼");
  // The page gives up at its top what the box takes: 270 - 215 leaves a height of 55.
  EXPECT_EQ(view->wkWebView()->frame(), os::ui::Rect(0, 215, 577, 375 - 105 - 215));
  // An accepted load with gifts must not go on to ask for the free-video offer.
  EXPECT_EQ(game_.requestCount("freevideogift/index"), 0u);
}

// The day's gift loaded again shows what the last load brought: the tiles
// of an earlier gift do not stay under the new one.
TEST_F(ZELTVoucherViewTest, ALaterGiftReplacesTheTilesShown) {
  game_.reply("luck/index", ChannelGameServer::accepted(Value::dict(
                                {{"title", "每日"}, {"content", "登录礼"}, {"items", gifts(3)}})));
  auto view = tab();
  view->setUserInfo(store_testing::kUserInfo);
  ASSERT_TRUE(waitFor([&] { return view->itemView()->subviews().size() == 3; }));
  game_.reply("luck/index", ChannelGameServer::accepted(Value::dict(
                                {{"title", "每日"}, {"content", "次日礼"}, {"items", gifts(1)}})));
  view->setUserInfo(store_testing::kUserInfo);
  // The title is awaited because it differs between the two gifts; the box itself is visible all
  // along.
  ASSERT_TRUE(waitFor([&] { return view->titleLabel()->text() == "每日-次日礼"; }));
  // A single tile takes the first of the three places and is not centred in the row.
  EXPECT_EQ(tileXs(view), (std::vector<double>{138.5}));
}

// The expected frame is worked out from the same text measurement as the label needs, so the test
// does not depend on the font's exact widths.
TEST_F(ZELTVoucherViewTest, TheTitleLineIsCentredUnlessTooWide) {
  const double w = 577;
  struct Case {
    Value data;
    std::string text;
  };
  // Two hundred capitals in bold 10 point are far wider than the 577 of the row, which forces the
  // second branch below.
  const std::string wide(200, 'M');
  const Case cases[] = {
      {Value::dict({{"title", "A"}, {"items", gifts(1)}}), "A-"},
      {Value::dict({{"title", wide}, {"content", "B"}, {"items", gifts(1)}}), wide + "-B"},
  };
  auto view = tab();
  for (const Case& c : cases) {
    view->setPlayerDic(c.data);
    EXPECT_EQ(view->titleLabel()->text(), c.text);
    const os::ui::Rect measured = os::text::boundingRectWithSize(
        c.text, {w, DBL_MAX}, os::text::kStringDrawingUsesLineFragmentOrigin,
        {{os::text::kFontAttributeName, os::text::Font::boldSystemFontOfSize(10)}});
    const double cw = std::ceil(measured.size.width) + 1, ch = std::ceil(measured.size.height) + 8;
    // The text is centred while its rounded width leaves at least 10 spare. A width of 20 gives x
    // = 288.5 - 10 - 5 = 273.5 and a label 28 wide; 567 is the last width that is centred, and
    // from 568 on the label starts at 5 and is 567 wide.
    const os::ui::Rect expected = w >= cw + 10 ? os::ui::Rect(w / 2 - cw / 2 - 5, 35, cw + 8, ch)
                                               : os::ui::Rect(5, 35, w - 10, ch);
    EXPECT_EQ(view->titleLabel()->frame(), expected) << c.text;
  }
  // The expected value above picks its branch by the same condition, so this fixed number makes
  // sure that the wide case really took the wide one.
  EXPECT_EQ(view->titleLabel()->frame().origin.x, 5);  // the wide one
}

// A title or content missing, null, a number or a list shows its text or
// nothing, never "(null)" or a printed list.
TEST_F(ZELTVoucherViewTest, TitleFieldsOfTheWrongKindShowTheirTextOrNothing) {
  auto view = tab();
  for (const auto& odd : os::testing::oddTextValues()) {
    SCOPED_TRACE(odd.name);
    // Title and content get the same odd value, so its shown text is expected on both sides of the
    // dash; a value that shows nothing leaves the dash alone.
    view->setPlayerDic(os::testing::withFields(Value::dict({{"items", gifts(1)}}),
                                               {"title", "content"}, odd.value));
    EXPECT_EQ(view->titleLabel()->text(), odd.shown + "-" + odd.shown);
  }
}

TEST_F(ZELTVoucherViewTest, PortraitTilesSitCloser) {
  // Must come before tab(), as the fixture starts out in landscape.
  useLayout(ZELTStoreLayout::Portrait);
  auto view = tab();
  view->setPlayerDic(Value::dict({{"title", "A"}, {"items", gifts(4)}}));
  // 142.5, the centre of a row 285 wide. The three places come to 12.5, 102.5 and 192.5, 90 apart
  // where landscape has 110.
  const double c = (375 - 90) / 2.0;
  EXPECT_EQ(tileXs(view), (std::vector<double>{c - 130, c - 40, c + 50, 0}));
  // A fourth gift still gets a tile, but there is no place for it: its frame stays empty, so it
  // takes up no room on screen.
  EXPECT_EQ(view->itemView()->subviews()[3]->frame(), os::ui::Rect());
}

TEST_F(ZELTVoucherViewTest, ALoadAcceptedWithoutGiftsChangesNothingARefusalAsksForFreeVideo) {
  // The two one-time replies are used up in order: the first load is accepted with an empty list,
  // the second is refused.
  game_.replyOnce("luck/index", ScriptedJSONServer::Reply::JSON(ChannelGameServer::accepted(
                                    Value::dict({{"items", Value::array({})}}))));
  game_.replyOnce("luck/index",
                  ScriptedJSONServer::Reply::JSON(ChannelGameServer::refused("无", "500")));
  // The free-video reply carries its items as JSON text inside a string, unlike "luck/index",
  // whose items are a plain list.
  game_.reply("freevideogift/index", freeVideo("0", Value(ChannelGameServer::jsonText(gifts(2)))));
  auto view = tab();
  view->setUserInfo(store_testing::kUserInfo);
  // The first load has reached the server before the second starts, so each gets the reply meant
  // for it.
  ASSERT_TRUE(waitFor([&] { return game_.requestCount("luck/index") == 1; }));
  view->setUserInfo(store_testing::kUserInfo);
  ASSERT_TRUE(freeVideoBox());
  // One query after two loads: the refusal asked for the offer, the load without gifts did not.
  EXPECT_EQ(game_.requestCount("freevideogift/index"), 1u);
  const auto query = *game_.lastRequestTo("freevideogift/index");
  EXPECT_FALSE(query.secure);
  EXPECT_EQ(query.queryItems.at("platform_id"), "256");
  EXPECT_EQ(query.queryItems.at("role_id"), "sr1");
  EXPECT_EQ(query.queryItems.at("screen_type"), "1");
  EXPECT_FALSE(view->dayGiftView()->isHidden());
  EXPECT_TRUE(view->titleLabel()->isHidden());
  EXPECT_EQ(view->dayLabel()->text(), "点击观看视频, 即可免费领取道具");
  // With the title line hidden the row moves up by 10, from 65 to 55.
  EXPECT_EQ(view->itemView()->frame(), os::ui::Rect(0, 55, 577, 85));
  EXPECT_EQ(view->itemView()->subviews().size(), 2u);
}

// Each case starts from a daily box with one tile, so a tile count of 1 means the row was left
// alone, 3 that the offer's gifts replaced it, and 0 that the old tile was cleared although the
// items could not be read. A reply without "is_get" is expected to keep the box, while "1" hides
// it.
TEST_F(ZELTVoucherViewTest, FreeVideoRepliesDecideTheBox) {
  const Value items = Value(ChannelGameServer::jsonText(gifts(3)));
  struct Case {
    const char* title;
    Value reply;
    bool box;  // the box shows afterwards (it showed the daily gift before)
    std::size_t tiles;
  };
  const Case cases[] = {
      {"offered", freeVideo("0", items), true, 3},
      {"taken", freeVideo("1", items), false, 1},
      {"refused", ChannelGameServer::refused("no"), false, 1},
      {"data no dictionary", ChannelGameServer::accepted(Value("x")), false, 1},
      {"no is_get", freeVideo(Value(), items), true, 1},
      {"items no JSON", freeVideo("0", Value("[oops")), true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // Drops the last case's tab, so that its box state and stored reply cannot satisfy the waits
    // of this one.
    tab_.reset();
    window_->setFrame(os::ui::Screen::mainScreen().bounds());
    auto view = tab();
    view->setPlayerDic(Value::dict({{"title", "A"}, {"items", gifts(1)}}));
    // Stands in for a loaded page 400 high. The scroll content must then be 400 + 215 = 615 with
    // the box and 400 without it.
    view->wkWebView()->scrollView()->setContentSize(os::ui::Size{577, 400});
    game_.reply("freevideogift/index", c.reply);
    // The server's counts run on across the cases, so the wait is for one more than before.
    const std::size_t before = game_.requestCount("freevideogift/index");
    view->getfreevideogiftDataWithSucessData([] { ADD_FAILURE() << "the block is never called"; });
    ASSERT_TRUE(waitFor([&] { return game_.requestCount("freevideogift/index") == before + 1; }));
    // The reply hops to the main queue once more.
    ASSERT_TRUE(waitFor(
        [&] { return c.box ? !view->datadic().isNil() : view->dayGiftView()->isHidden(); }));
    os::testing::runUntilIdle();
    EXPECT_EQ(view->dayGiftView()->isHidden(), !c.box);
    EXPECT_EQ(view->wkWebView()->frame().origin.y, c.box ? 215 : 0);
    EXPECT_EQ(view->welfareView()->contentSize().height, c.box ? 615 : 400);
    EXPECT_EQ(view->itemView()->subviews().size(), c.tiles);
    view->removeFromSuperview();
  }
}

// The daily gift's load and the free-video query that time out end as any
// failure does: nothing asked further, the tab as it was; the next answers
// are taken.
TEST_F(ZELTVoucherViewTest, RequestsThatTimeOutLeaveTheTabAsItWas) {
  // Restores the time-out in its destructor, which also runs when a failed assertion returns
  // early; otherwise the short value would leak into later tests.
  struct ShortTimeOut {
    double saved = ZELTNetworkManager::timeoutInterval();
    ShortTimeOut() { ZELTNetworkManager::setTimeoutInterval(0.5); }
    ~ShortTimeOut() { ZELTNetworkManager::setTimeoutInterval(saved); }
  } shortTimeOut;
  os::testing::HttpFault slow;
  // Two seconds against a time-out of half a second, for one request; the next request to the same
  // path gets the scripted reply again.
  slow.delay = 2;
  slow.times = 1;
  // Every request of the channel's session has ended (a time-out included):
  // asked again at each pass until one answer counts none.
  auto noRequestLeft = [] {
    // Shared and atomic because the completion handler may run on another thread and after the
    // wait has given up. It starts at -1, so "not answered yet" is not taken for "none left".
    auto left = std::make_shared<std::atomic<int>>(-1);
    return waitFor([left] {
      if (*left == 0) return true;
      ZELTNetworkManager::session()->getAllTasksWithCompletionHandler(
          [left](std::vector<os::net::URLSessionTaskPtr> tasks) {
            *left = static_cast<int>(tasks.size());
          });
      return false;
    });
  };

  game_.fault("luck/index", slow);
  auto view = tab();
  view->setUserInfo(store_testing::kUserInfo);
  ASSERT_TRUE(waitFor([&] { return game_.requestCount("luck/index") == 1; }));
  // The request count rises as soon as the server is asked; this waits until the client has given
  // the request up.
  ASSERT_TRUE(noRequestLeft());
  os::testing::runUntilIdle();
  EXPECT_TRUE(view->dayGiftView()->isHidden());
  EXPECT_EQ(game_.requestCount("freevideogift/index"), 0u);

  // Puts up a daily box first, so that the second time-out has a visible state it could wrongly
  // change.
  view->setPlayerDic(Value::dict({{"title", "A"}, {"items", gifts(1)}}));
  game_.fault("freevideogift/index", slow);
  view->getfreevideogiftDataWithSucessData([] {});
  ASSERT_TRUE(waitFor([&] { return game_.requestCount("freevideogift/index") == 1; }));
  ASSERT_TRUE(noRequestLeft());
  os::testing::runUntilIdle();
  EXPECT_FALSE(view->dayGiftView()->isHidden());
  EXPECT_EQ(view->closeBtn()->currentTitle(), "一键领取");
  EXPECT_EQ(view->itemView()->subviews().size(), 1u);

  game_.reply("freevideogift/index", freeVideo("0", Value(ChannelGameServer::jsonText(gifts(2)))));
  view->getfreevideogiftDataWithSucessData([] {});
  EXPECT_TRUE(freeVideoBox());
}

TEST_F(ZELTVoucherViewTest, AFailedFreeVideoLoadShowsTheClientsTextWhileTheTabIsThere) {
  const std::string unknown = "网络请求发生未知错误，请稍后再试！";
  struct Case {
    const char* title;
    std::function<void(ChannelGameServer&)> script;
    std::string hud;
  };
  const std::vector<Case> cases = {
      {"server error", [](ChannelGameServer& s) { s.replyRaw("freevideogift/index", "", 500); },
       "服务器异常！"},
      {"not JSON", [](ChannelGameServer& s) { s.replyRaw("freevideogift/index", "<html>", 200); },
       unknown},
      {"over the body limit",
       [](ChannelGameServer& s) {
         // The reply holds 200 characters of padding, well over a limit of 64, so the client
         // refuses the body by its size although the JSON is valid.
         ZELTNetworkManager::setMaximumResponseBodyLength(64);
         s.reply("freevideogift/index",
                 ChannelGameServer::accepted(Value::dict({{"pad", std::string(200, 'x')}})));
       },
       unknown},
  };
  auto view = tab();
  view->setPlayerDic(Value::dict({{"title", "A"}, {"items", gifts(1)}}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // Two of the cases expect the same text, so the old message must be gone before the next load
    // or the wait would be met by it.
    ZELTProgressHUD::dismiss();
    os::testing::runUntilIdle();
    c.script(game_);
    view->getfreevideogiftDataWithSucessData([] {});
    EXPECT_TRUE(waitForHUD(c.hud));
    // The limit is shared by the whole channel. The HUD check above is an EXPECT and not an
    // ASSERT, so this line is reached even when the check fails.
    ZELTNetworkManager::setMaximumResponseBodyLength(
        ZELTNetworkManager::kMaximumResponseBodyLength);
    // The hall stays as it was.
    EXPECT_FALSE(view->dayGiftView()->isHidden());
    EXPECT_EQ(view->closeBtn()->currentTitle(), "一键领取");
  }
  // A tab that is gone (its hall closed) when the load fails shows nothing.
  ZELTProgressHUD::dismiss();
  os::testing::runUntilIdle();
  os::testing::HttpFault slow;
  // Long enough for the tab to be released below before the error arrives.
  slow.delay = 0.3;
  slow.status = 500;
  slow.times = 1;
  game_.fault("freevideogift/index", slow);
  view->getfreevideogiftDataWithSucessData([] {});
  // The window, the local variable and the fixture each hold the tab; all three must let go for it
  // to be really gone.
  view->removeFromSuperview();
  view.reset();
  tab_.reset();
  settle();
  os::testing::runUntilIdle();
  EXPECT_EQ(hudText(), "");
}

TEST_F(ZELTVoucherViewTest, TheDailyClaimShowsItsOutcome) {
  game_.reply("luck/index",
              ChannelGameServer::accepted(Value::dict({{"title", "A"}, {"items", gifts(1)}})));
  // Refuses the first claim; the later ones fall back to the server's standing reply, which the
  // success text below relies on.
  game_.replyOnce("luck/get", ScriptedJSONServer::Reply::JSON(ChannelGameServer::refused("x")));
  auto view = tab();
  view->setUserInfo(store_testing::kUserInfo);
  ASSERT_TRUE(waitFor([&] { return !view->dayGiftView()->isHidden(); }));
  EXPECT_TRUE(os::testing::tap(view->closeBtn()));
  ASSERT_TRUE(waitForHUD("领取失败"));
  EXPECT_EQ(view->closeBtn()->currentTitle(), "一键领取");
  // A refused claim keeps the daily gift on offer and must not move on to the free video.
  EXPECT_EQ(game_.requestCount("freevideogift/index"), 0u);

  // With "is_get" at "1" there is nothing more to offer, so the successful claim ends in a hidden
  // box and the page back at y 0.
  game_.reply("freevideogift/index", freeVideo("1", Value("[]")));
  EXPECT_TRUE(os::testing::tap(view->closeBtn()));
  ASSERT_TRUE(waitForHUD("领取成功"));
  const auto claim = *game_.lastRequestTo("luck/get");
  EXPECT_EQ(claim.queryItems.at("time"), "day");
  ASSERT_TRUE(waitFor([&] { return view->dayGiftView()->isHidden(); }));
  EXPECT_EQ(view->wkWebView()->frame().origin.y, 0);

  game_.reply("freevideogift/index", freeVideo("0", Value(ChannelGameServer::jsonText(gifts(2)))));
  // The last claim hid the box, so it is put up again before the next tap. This time the offer
  // stands, and the box stays visible with the free-video button.
  view->setPlayerDic(Value::dict({{"title", "A"}, {"items", gifts(1)}}));
  EXPECT_TRUE(os::testing::tap(view->closeBtn()));
  ASSERT_TRUE(freeVideoBox());
  EXPECT_FALSE(view->dayGiftView()->isHidden());
}

TEST_F(ZELTVoucherViewTest, TheFreeVideoButtonOpensTheTrailerWhoseClaimClosesTheHall) {
  auto view = tab();
  view->setUserInfo(store_testing::kUserInfo);
  game_.reply("luck/index", ChannelGameServer::refused("none"));
  view->setUserInfo(store_testing::kUserInfo);
  ASSERT_TRUE(freeVideoBox());
  EXPECT_TRUE(os::testing::tap(view->closeBtn()));
  // The trailer player is added to the window itself, above the tab, and so is its last subview.
  auto trailer = std::dynamic_pointer_cast<ZELTFreeVedioView>(window_->subviews().back());
  ASSERT_TRUE(trailer);
  EXPECT_EQ(trailer->userInfo(), store_testing::kUserInfo);
  // The player receives the offer's whole data, with the "is_get" that let the box appear.
  EXPECT_EQ(os::describe(trailer->playerDic()["is_get"]), "0");
  trailer->closeClick();
  // Exactly one entry: the claim runs the hall's close block once, and does so before closeClick
  // returns.
  EXPECT_EQ(events, std::vector<std::string>{"hall close"});
  EXPECT_TRUE(view->dayGiftView()->isHidden());
  EXPECT_FALSE(trailer->superview());
}

TEST_F(ZELTVoucherViewTest, ThePageHeightMovesTheScrollArea) {
  auto view = tab();
  view->wkWebView()->scrollView()->setContentSize(os::ui::Size{577, 1000});
  EXPECT_EQ(view->wkWebView()->frame().size.height, 1000);
  // The 215 is added on a height change even though the box is hidden: 1000 + 215. Showing the box
  // afterwards therefore leaves the content size as it is.
  EXPECT_EQ(view->welfareView()->contentSize(), (os::ui::Size{577, 1215}));
  view->setPlayerDic(Value::dict({{"title", "A"}, {"items", gifts(1)}}));
  EXPECT_EQ(view->welfareView()->contentSize(), (os::ui::Size{577, 1215}));
  view->wkWebView()->scrollView()->setContentSize(os::ui::Size{577, 1100});
  // A height change while the box shows keeps the page at 215 and takes the new height in full.
  EXPECT_EQ(view->wkWebView()->frame(), os::ui::Rect(0, 215, 577, 1100));
  EXPECT_EQ(view->welfareView()->contentSize(), (os::ui::Size{577, 1315}));
}

TEST_F(ZELTVoucherViewTest, GetRemarkAnswersTheRoleContextAsALiteral) {
  auto view = tab();
  GamePage page(view->wkWebView());
  struct Case {
    const char* title;
    std::string userInfo;
    std::string text;
  };
  // The first case loses the space inside the name as well as those between the JSON tokens. In
  // the second an unescaped apostrophe would end the single-quoted literal and the literal would
  // swallow the backslashes, so getting the JSON back intact shows that both were escaped. Text
  // that is no JSON is still answered, with an empty dictionary.
  const Case cases[] = {
      {"a name with a space", R"({"role_name" : "玩 家", "game_id" : "1001"})",
       R"({"data":{"role_name":"玩家","game_id":"1001"}})"},
      {"quotes and backslashes", R"({"role_name":"a'b\\c\"d"})",
       R"({"data":{"role_name":"a'b\\c\"d"}})"},
      {"unreadable", "not json", R"({"data":{}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // Empties the recorded replies, so that the count below belongs to this case alone.
    page.clear();
    view->setUserInfo(c.userInfo);
    EXPECT_TRUE(page.post("get_remark"));
    EXPECT_TRUE(page.post("other"));
    // Posted under a handler name the tab does not register, so the post itself fails; "other"
    // does reach the tab but gets no answer. Three posts thus leave one reply.
    EXPECT_FALSE(page.postRaw(Value("{\"action\":\"get_remark\"}"), "another"));
    os::testing::runUntilIdle();
    ASSERT_EQ(page.replies().size(), 1u);
    EXPECT_EQ(page.replies()[0].text, c.text);
    // Each answer is a well-formed literal. (The view's own viewport script,
    // run whenever its page's load ends, may come in between: no answer.)
    for (const std::string& script : page.malformedScripts()) {
      EXPECT_EQ(script.find("CallbackFromIOS"), std::string::npos) << script;
    }
  }
}

TEST_F(ZELTVoucherViewTest, PanelsAreAnsweredAtOnceAndAClosedTabIsFreed) {
  std::weak_ptr<ZELTVoucherView> weak;
  {
    // Made directly and not through tab(), because the fixture's own reference would keep the view
    // alive.
    auto view = ZELTVoucherView::make();
    weak = view;
    store_testing::expectPanelsAnsweredAtOnce(*view, view->wkWebView());
  }
  // Lets blocks still queued for the main queue finish, since one of them could hold the tab for a
  // moment longer.
  os::testing::runUntilIdle();
  EXPECT_FALSE(weak.lock());
}

}  // namespace
