/*
 * Runs the level store tab in both layouts against a scripted game server and a clock the tests
 * move by hand. levelGift and levelList build the replies, openTab puts a tab on the window and
 * waits for its first list, and row fetches a section's cell. A script has to be set before the
 * action that triggers the request, because layout passes and countdown ends load at once. Network
 * replies are awaited with waitFor, while countdown seconds pass only through
 * os::testing::advance. Countdown keys depend only on the section, so tabs opened one after
 * another share them and each has to be cleaned up.
 */
#include "channel/store/ZELTLevelstoreView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "channel/VEVEvozAvodez.h"
#include "channel/ZELTCountdown.h"
#include "channel/ZELTProgressHUD.h"
#include "channel/store/StoreTestSupport_test.h"
#include "channel/store/ZELTFixBtn.h"
#include "channel/store/ZELTLevelCell.h"
#include "channel/store/ZELTStoreNotifications.h"
#include "channel/store/ZELTStoreServer.h"
#include "channel/store/ZELTVerLevelCell.h"
#include "channel/store/ZELTVerLevelstoreView.h"
#include "os/base/Describe.h"
#include "os/crypto/Digest.h"

namespace {

using os::Value;
using store_testing::kUserInfo;
using store_testing::StoreTest;

// Builds one gift entry. A nil argument removes its key altogether, so passing Value() tests a
// reply without the field. The items travel as JSON text, by default an empty array.
Value levelGift(Value goodId, Value isBuy, Value lostTime, Value items = Value("[]")) {
  std::vector<std::pair<std::string, Value>> entries = {
      {"good_id", std::move(goodId)},     {"good_name", "等级礼包"},
      {"is_buy", std::move(isBuy)},       {"items", std::move(items)},
      {"lost_time", std::move(lostTime)}, {"money", "30"}};
  std::erase_if(entries, [](const auto& entry) { return entry.second.isNil(); });
  return Value::dict(std::move(entries));
}

// Wraps the gifts in an accepted reply. A nil notice leaves "notice_content" out, which is how a
// test gets a list without a notice.
Value levelList(std::vector<Value> gifts, Value notice = Value("等级礼包限时购买")) {
  std::vector<std::pair<std::string, Value>> data = {{"list", Value::array(std::move(gifts))}};
  if (!notice.isNil()) data.emplace_back("notice_content", std::move(notice));
  return ChannelGameServer::accepted(Value::dict(std::move(data)));
}

class ZELTLevelstoreViewTest : public StoreTest {
 protected:
  void TearDown() override {
    // The countdown service is shared and its countdowns hold their row and controller, so one
    // left running would reach into the next test. Sections 0 to 3 cover the lists used here,
    // which have at most three gifts.
    for (int section = 0; section < 4; ++section) {
      ZELTCountdown::shareInstance().cancelTimer(
          ZELTLevelStoreController::rowKey(os::ui::IndexPath(section, 0)));
    }
    StoreTest::TearDown();
  }
  // A tab of the layout, sized by the hall, on the key window, with its first
  // list loaded.
  std::shared_ptr<ZELTLevelstoreView> openTab(ZELTStoreLayout layout = ZELTStoreLayout::Landscape) {
    // Set before make(), because the tab's constructor works out its metrics from the main
    // screen's size at that moment.
    useLayout(layout);
    std::shared_ptr<ZELTLevelstoreView> tab = layout == ZELTStoreLayout::Portrait
                                                  ? ZELTVerLevelstoreView::make()
                                                  : ZELTLevelstoreView::make();
    tab->setUserInfo(kUserInfo);
    window_->addSubview(tab);
    tab->setFrame(window_->bounds());
    // Counted first, since a test may open several tabs and the server keeps counting across them.
    const std::size_t before = game_.requestCount("levelstore/goodsnew");
    window_->layoutIfNeeded();
    EXPECT_TRUE(waitFor([&] { return game_.requestCount("levelstore/goodsnew") > before; }));
    // Needs a scripted list with at least one gift, or the wait fails. The models are filled
    // before the queued reloadData runs, hence the settle() that follows.
    EXPECT_TRUE(waitFor([&] { return !tab->giftVC()->giftModelArray().empty(); }));
    settle();
    return tab;
  }
  // Lets a reply arrive and the table reload.
  static std::shared_ptr<ZELTLevelCell> row(const std::shared_ptr<ZELTLevelstoreView>& tab,
                                            long section) {
    return std::dynamic_pointer_cast<ZELTLevelCell>(
        tab->giftVC()->tableView()->cellForRowAtIndexPath(os::ui::IndexPath(section, 0)));
  }
};

TEST(ZELTLevelStoreTextTest, TheCountdownTextIsHoursMinutesSecondsOfTheWholeSeconds) {
  // The first text has the form the running countdown passes in. 90061 is 25·3600 + 60 + 1, so the
  // hours go past 24, and 360000 gives three hour digits. 59.9 loses its fraction instead of
  // rounding up to a minute, and text that is no number counts as 0.
  const std::pair<const char*, const char*> cases[] = {
      {"3725.000000", "01:02:05"}, {"90061", "25:01:01"},   {"59.9", "00:00:59"},
      {"0", "00:00:00"},           {"360000", "100:00:00"}, {"abc", "00:00:00"},
  };
  for (const auto& [seconds, text] : cases) {
    EXPECT_EQ(ZELTLevelStoreController::getMMSSFromSS(seconds), text) << seconds;
  }
}

TEST_F(ZELTLevelstoreViewTest, EachLayoutPassLoadsTheListForTheRoleOfTheContext) {
  // The gift is bought, so no countdown end can add a request to the exact count of 2 checked at
  // the end.
  game_.reply("levelstore/goodsnew", levelList({levelGift("801", "1", "0")}));
  auto tab = openTab();
  auto request = game_.lastRequestTo("levelstore/goodsnew");
  ASSERT_TRUE(request);
  const std::map<std::string, std::string> query = {{"server_id", "s1"},
                                                    {"role_id", "sr1"},
                                                    {"platform_id", "256"},
                                                    {"game_id", "1001"},
                                                    {"level", "30"}};
  EXPECT_EQ(request->queryItems, query);
  EXPECT_EQ(tab->limitlabel()->text(), "等级礼包限时购买");
  EXPECT_EQ(tab->giftVC()->tableView()->numberOfSections(), 1);
  // Without this mark layoutIfNeeded would find nothing to do and layoutSubviews, which starts the
  // load, would not run.
  tab->setNeedsLayout();
  window_->layoutIfNeeded();
  EXPECT_TRUE(waitFor([&] { return game_.requestCount("levelstore/goodsnew") == 2; }));
}

TEST_F(ZELTLevelstoreViewTest, OnlyAnAcceptedReplyWithDataChangesTheTab) {
  game_.reply("levelstore/goodsnew", levelList({levelGift("801", "1", "0")}));
  auto tab = openTab();
  struct Case {
    const char* title;
    Value reply;
    const char* notice;
    long sections;
  };
  // The cases share one tab and their order matters: the first three must leave the opening list
  // and notice untouched, and the last two then replace them. A numeric 200 is accepted like the
  // text, and its empty list clears the table because the data still has entries.
  const Case cases[] = {
      {"refused", ChannelGameServer::refused("忙"), "等级礼包限时购买", 1},
      {"empty data", ChannelGameServer::accepted(Value::dict({})), "等级礼包限时购买", 1},
      {"no data", ChannelGameServer::accepted(), "等级礼包限时购买", 1},
      {"status as number",
       Value::dict(
           {{"status", 200},
            {"data", Value::dict({{"notice_content", "新公告"}, {"list", Value::array({})}})}}),
       "新公告", 0},
      {"no notice", levelList({levelGift("801", "1", "0"), levelGift("802", "1", "0")}, Value()),
       "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    game_.reply("levelstore/goodsnew", c.reply);
    const std::size_t before = game_.requestCount("levelstore/goodsnew");
    tab->refreshData();
    ASSERT_TRUE(waitFor([&] { return game_.requestCount("levelstore/goodsnew") > before; }));
    // For the first three cases this is true before the reply has been handled. The checks after
    // settle() are the ones that would catch an unwanted change.
    EXPECT_TRUE(waitFor([&] {
      return tab->limitlabel()->text() == c.notice &&
             tab->giftVC()->giftModelArray().size() == static_cast<std::size_t>(c.sections);
    }));
    settle();
    EXPECT_EQ(tab->limitlabel()->text(), c.notice);
    EXPECT_EQ(tab->giftVC()->tableView()->numberOfSections(), c.sections);
  }
  // A refused list load stays silent, unlike a refused purchase.
  EXPECT_EQ(hudText(), "");
}

TEST_F(ZELTLevelstoreViewTest, TheTwinsDifferOnlyInTheirLayoutRecord) {
  // Only the first gift gets items, so its row shows three chips while the second row's strip must
  // stay empty.
  const std::string items = ChannelGameServer::jsonText(
      Value::array({ChannelGameServer::gift("1", "a", "1"), ChannelGameServer::gift("2", "b", "2"),
                    ChannelGameServer::gift("3", "c", "3")}));
  game_.reply("levelstore/goodsnew",
              levelList({levelGift("801", "1", "0", Value(items)), levelGift("802", "1", "0"),
                         levelGift("803", "1", "0")}));
  struct Case {
    ZELTStoreLayout layout;
    const char* tabClass;
    const char* rowClass;
    double rowHeight;
    // Worked out from the metrics record. Landscape has W = 667 and an inner width of 667 - 102 =
    // 565, so the button stands at 565 - 85 = 480 and the strip is 565 - 98 - 80 = 387 wide.
    // Portrait has W = 375 and an inner width of 283, so the button stands at 283 / 2 - 35 = 106.5
    // and the strip is 283 - 83 = 200 wide.
    os::ui::Rect notice, buy, strip;
    // Chip i stands at (h + chipGap)·i + chipStart, h being the strip's height. Landscape steps by
    // 56 + 30 = 86 from 30, portrait by 40 + 5 = 45 from 5.
    std::vector<double> chipX;
  };
  // Screens of 667 x 375 (landscape) and 375 x 667 (portrait).
  const Case cases[] = {
      {ZELTStoreLayout::Landscape,
       "ZELTLevelstoreView",
       "ZELTLevelCell",
       60,
       os::ui::Rect(5, 285, 597, 30),
       os::ui::Rect(480, 18, 80, 25),
       os::ui::Rect(98, 2, 387, 56),
       {30, 116, 202}},
      {ZELTStoreLayout::Portrait,
       "ZELTVerLevelstoreView",
       "ZELTVerLevelCell",
       80,
       os::ui::Rect(5, 517, 295, 30),
       os::ui::Rect(106.5, 50, 70, 25),
       os::ui::Rect(83, 5, 200, 40),
       {5, 50, 95}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(layoutName(c.layout));
    auto tab = openTab(c.layout);
    EXPECT_EQ(tab->className(), c.tabClass);
    EXPECT_EQ(tab->limitlabel()->frame(), c.notice);
    auto table = tab->giftVC()->tableView();
    ASSERT_EQ(table->numberOfSections(), 3);
    EXPECT_EQ(table->rectForRowAtIndexPath(os::ui::IndexPath(0, 0)).size.height, c.rowHeight);
    // Sections stand 5 points apart (0.1 above, 5 below each row).
    EXPECT_NEAR(table->rectForRowAtIndexPath(os::ui::IndexPath(1, 0)).origin.y -
                    table->rectForRowAtIndexPath(os::ui::IndexPath(0, 0)).origin.y,
                c.rowHeight + 5.1, 1e-9);
    auto second = row(tab, 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->className(), c.rowClass);
    EXPECT_EQ(second->reuseIdentifier(), "cell" + os::ui::IndexPath(1, 0).description());
    auto first = row(tab, 0);
    EXPECT_EQ(first->buyBtn()->frame(), c.buy);
    EXPECT_EQ(first->fixView()->frame(), c.strip);
    std::vector<double> xs;
    for (const auto& chip : first->fixView()->subviews()) {
      EXPECT_EQ(chip->className(), "ZELTFixBtn");
      // Chips are as wide as the strip is high, which is why the x formula can use the height as
      // the chip's width.
      EXPECT_EQ(chip->frame().size.width, c.strip.size.height);
      xs.push_back(chip->frame().origin.x);
    }
    EXPECT_EQ(xs, c.chipX);
    EXPECT_TRUE(second->fixView()->subviews().empty());
    tab->removeFromSuperview();
  }
}

TEST_F(ZELTLevelstoreViewTest, TheBuyButtonShowsThePriceAndTheBoughtState) {
  const std::string items = ChannelGameServer::jsonText(Value::array({}));
  struct Case {
    const char* title;
    Value isBuy;
    bool tappable;
    bool countsDown;
  };
  // Two separate rules meet here: only "0", as text or number, starts a countdown, and only "1"
  // turns the button off. Any other value, or none, leaves a tappable button without a countdown.
  const Case cases[] = {
      {"on sale", Value("0"), true, true},  {"number 0", Value(0), true, true},
      {"bought", Value("1"), false, false}, {"other value", Value("2"), true, false},
      {"no value", Value(), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Value gift = levelGift("801", c.isBuy, "100");
    game_.reply("levelstore/goodsnew", levelList({gift}));
    auto tab = openTab();
    auto cell = row(tab, 0);
    ASSERT_NE(cell, nullptr);
    // The title stays the price in every case, bought or not; only the colour and the touch
    // handling change.
    EXPECT_EQ(cell->buyBtn()->titleForState(os::ui::kControlStateNormal), "30元购买");
    EXPECT_EQ(cell->buyBtn()->isUserInteractionEnabled(), c.tappable);
    EXPECT_EQ(*cell->buyBtn()->backgroundColor(),
              c.tappable ? os::ui::Color::colorWithRed(17 / 255.0, 204 / 255.0, 177 / 255.0, 1)
                         : os::ui::Color::colorWithRed(181 / 255.0, 181 / 255.0, 181 / 255.0, 1));
    // 100 seconds read as 1 minute 40. Where no countdown starts nothing writes to the label, so
    // it stays empty.
    EXPECT_EQ(cell->timeLabel()->text(), c.countsDown ? "00:01:40" : "");
    tab->removeFromSuperview();
    // The next case's tab uses the same key for its first row, so nothing may be left running
    // under it.
    ZELTCountdown::shareInstance().cancelTimer(
        ZELTLevelStoreController::rowKey(os::ui::IndexPath(0, 0)));
  }
}

TEST_F(ZELTLevelstoreViewTest, ARowCountsDownEachSecondAndLoadsTheListAtItsEnd) {
  game_.reply("levelstore/goodsnew", levelList({levelGift("801", "0", "3725")}));
  auto tab = openTab();
  auto cell = row(tab, 0);
  ASSERT_NE(cell, nullptr);
  // The clock has not moved yet, so the countdown writes its starting value at once: 3725 = 3600 +
  // 2·60 + 5.
  EXPECT_EQ(cell->timeLabel()->text(), "01:02:05");
  os::testing::advance(1);
  EXPECT_EQ(cell->timeLabel()->text(), "01:02:04");
  // A reload configures the row again: one countdown under its key, not two.
  game_.reply("levelstore/goodsnew", levelList({levelGift("801", "0", "3")}));
  tab->refreshData();
  ASSERT_TRUE(waitFor([&] { return cell->timeLabel()->text() == "00:00:03"; }));
  os::testing::advance(2);
  EXPECT_EQ(cell->timeLabel()->text(), "00:00:01");
  // Scripted before the last second passes, because the countdown's end sends its request straight
  // away.
  game_.reply("levelstore/goodsnew", levelList({levelGift("801", "1", "0")}));
  os::testing::advance(1);
  EXPECT_EQ(cell->timeLabel()->text(), "00:00:00");
  // The three loads are the opening one, the refreshData above and the one from the countdown's
  // end.
  ASSERT_TRUE(waitFor([&] { return game_.requestCount("levelstore/goodsnew") == 3; }));
  // The button turning off shows that the bought list has reached the row. The same cell can be
  // watched across reloads because its reuse identifier belongs to this section alone.
  ASSERT_TRUE(waitFor([&] {
    os::testing::runUntilIdle();
    return !cell->buyBtn()->isUserInteractionEnabled();
  }));
  settle();
  // Now bought: no countdown, the label keeps its text, nothing more loads.
  os::testing::advance(3725);
  settle();
  EXPECT_EQ(game_.requestCount("levelstore/goodsnew"), 3u);
  EXPECT_EQ(cell->timeLabel()->text(), "00:00:00");
}

// A row's countdown belongs to its hall and its login: once the hall has
// closed or the player has logged out, its end loads nothing, and a reload
// already on the way that fails shows nothing over the game.
TEST_F(ZELTLevelstoreViewTest, ARowCountdownOfAClosedHallOrAnEarlierLoginLoadsNothing) {
  struct Case {
    const char* title;
    std::function<void(ZELTLevelstoreView&)> end;
  };
  const std::vector<Case> cases = {
      {"hall closed", [](ZELTLevelstoreView& tab) { tab.removeFromSuperview(); }},
      {"logged out",
       [](ZELTLevelstoreView&) { VEVEvozAvodez::sharedInstance().zeltChannel_logOutCallBack(""); }},
  };
  for (const Case& c : cases) {
    for (const bool reloadOnTheWay : {false, true}) {
      SCOPED_TRACE(std::string(c.title) + (reloadOnTheWay ? ", reload on the way" : ""));
      game_.reply("levelstore/goodsnew", levelList({levelGift("801", "0", "3")}));
      auto tab = openTab();
      ASSERT_NE(row(tab, 0), nullptr);
      // The server fails from now on.
      game_.replyRaw("levelstore/goodsnew", "", 500);
      const std::size_t loads = game_.requestCount("levelstore/goodsnew");
      // The three seconds let the countdown end and send its reload, whose failing reply is held
      // back for 0.3 seconds. The hall or login then ends while that request is still open.
      if (reloadOnTheWay) {
        os::testing::HttpFault slow;
        slow.delay = 0.3;
        slow.status = 500;
        slow.times = 1;
        game_.fault("levelstore/goodsnew", slow);
        os::testing::advance(3);
        ASSERT_TRUE(
            waitFor([&] { return game_.requestCount("levelstore/goodsnew") == loads + 1; }));
      }
      c.end(*tab);
      // Well past the 3 seconds of the row. A closed hall has cancelled the countdown; after a
      // logout it may run out, but refreshData stops at loadsEnded(). The count therefore stays as
      // it was, plus the one reload sent beforehand.
      os::testing::advance(10);
      settle();
      os::testing::runUntilIdle();
      EXPECT_EQ(game_.requestCount("levelstore/goodsnew"), loads + (reloadOnTheWay ? 1 : 0));
      // The failed reload would report an error, but its wanted block now answers false.
      EXPECT_EQ(hudText(), "");
      game_.resetScripts();
      // The closed-hall case has already removed the tab. After a logout this removal is what
      // cancels the tab's remaining countdowns.
      tab->removeFromSuperview();
      ZELTProgressHUD::dismiss();
      os::testing::runUntilIdle();
    }
  }
}

TEST_F(ZELTLevelstoreViewTest, ARowThatBecomesBoughtKeepsItsRunningCountdownToItsEnd) {
  game_.reply("levelstore/goodsnew", levelList({levelGift("801", "0", "5")}));
  auto tab = openTab();
  auto cell = row(tab, 0);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->timeLabel()->text(), "00:00:05");
  // Same gift and same "lost_time", now bought: configuring the row skips the whole countdown
  // branch, and with it the cancelTimer call.
  game_.reply("levelstore/goodsnew", levelList({levelGift("801", "1", "5")}));
  tab->refreshData();
  ASSERT_TRUE(waitFor([&] {
    os::testing::runUntilIdle();
    return !cell->buyBtn()->isUserInteractionEnabled();
  }));
  os::testing::advance(1);
  // One of the five seconds is gone, so the old countdown is still writing into the row. The four
  // seconds below bring it to 0 and to its reload.
  EXPECT_EQ(cell->timeLabel()->text(), "00:00:04");
  const std::size_t loads = game_.requestCount("levelstore/goodsnew");
  os::testing::advance(4);
  EXPECT_EQ(cell->timeLabel()->text(), "00:00:00");
  EXPECT_TRUE(waitFor([&] { return game_.requestCount("levelstore/goodsnew") == loads + 1; }));
}

TEST_F(ZELTLevelstoreViewTest, ARowThatStartsAtZeroLoadsOnceAndThenStays) {
  // Text zero, a missing field and a negative number all fail the test for more than 0 seconds.
  for (Value lost : {Value("0"), Value(), Value("-5")}) {
    SCOPED_TRACE(os::describe(lost));
    // Sets the count back, so each case can expect exactly 2 requests.
    game_.clearRequests();
    game_.reply("levelstore/goodsnew", levelList({levelGift("801", "0", lost)}));
    auto tab = openTab();
    // The first list's row ends at once and asks again; the list it gets
    // still starts at 0 and shows it without asking once more.
    ASSERT_TRUE(waitFor([&] { return game_.requestCount("levelstore/goodsnew") == 2; }));
    settle();
    os::testing::advance(10);
    settle();
    EXPECT_EQ(game_.requestCount("levelstore/goodsnew"), 2u);
    EXPECT_EQ(row(tab, 0)->timeLabel()->text(), "00:00:00");
    tab->removeFromSuperview();
  }
}

TEST_F(ZELTLevelstoreViewTest, ABuyTapSendsTheSignedLevelOrderAndPostsTheNotice) {
  // The id is a number on purpose: the order form carries it as the text "42", while the
  // notification below hands on the number itself.
  game_.reply("levelstore/goodsnew", levelList({levelGift(42, "0", "100")}));
  auto tab = openTab();
  std::vector<Value> notices;
  std::mutex mutex;
  auto token = os::foundation::NotificationCenter::defaultCenter().addObserverForName(
      ZELTLEVELPAYNotification, nullptr, nullptr, [&](const os::foundation::Notification& n) {
        // The block may run on another thread than the waiting test, so both sides take the lock
        // around notices.
        std::lock_guard lock(mutex);
        notices.push_back(n.object);
      });
  ASSERT_TRUE(os::testing::tap(row(tab, 0)->buyBtn()));
  ASSERT_TRUE(waitFor([&] {
    std::lock_guard lock(mutex);
    return notices.size() == 1;
  }));
  auto request = game_.lastRequestTo("charge/levelorder");
  ASSERT_TRUE(request);
  const auto& form = request->form;
  EXPECT_EQ(form.size(), 9u);
  // "random" and "sign" differ from order to order, so they are copied from the form itself; this
  // map proves only that they are there, and the signature is checked on its own below.
  const std::map<std::string, std::string> expected = {
      {"super_user_id", "u1"},  {"game_id", "1001"},
      {"service_id", "s1"},     {"service_name", "一服"},
      {"role_id", "sr1"},       {"role_name", "玩家"},
      {"good_id", "42"},        {"random", form.at("random")},
      {"sign", form.at("sign")}};
  EXPECT_EQ(form, expected);
  // The signed text joins the values without separators: "u1", "1001", "s1", "sr1" and "42" make
  // "u11001s1sr142", followed by the random text and the store key. The service and role names are
  // not part of it.
  EXPECT_EQ(form.at("sign"), os::crypto::md5Hex("u11001s1sr142" + form.at("random") +
                                                std::string(ZELTStoreServer::kStoreKey)));
  std::lock_guard lock(mutex);
  EXPECT_EQ(notices[0]["good_id"], Value(42));
  EXPECT_EQ(notices[0]["good_name"].str(), "等级礼包");
  EXPECT_EQ(notices[0]["money"].str(), "30");
  EXPECT_EQ(notices[0]["order_id"].str(), "GS000001");
  EXPECT_EQ(notices[0]["remark"].str(), "");
}

TEST_F(ZELTLevelstoreViewTest, ARefusedPurchaseShowsTheServersMessageAndTheRowStaysTappable) {
  game_.reply("levelstore/goodsnew", levelList({levelGift("801", "0", "100")}));
  auto tab = openTab();
  int notices = 0;
  auto token = os::foundation::NotificationCenter::defaultCenter().addObserverForName(
      ZELTLEVELPAYNotification, nullptr, nullptr,
      [&](const os::foundation::Notification&) { ++notices; });
  // The first reply brings its own message. The second has a failing status and no message, so the
  // general error text appears instead.
  const std::pair<Value, const char*> refusals[] = {
      {ChannelGameServer::refused("礼包已过期"), "礼包已过期"},
      {Value::dict({{"status", "500"}}), "网络请求发生未知错误，请稍后再试！"},
  };
  for (const auto& [reply, text] : refusals) {
    game_.reply("charge/levelorder", reply);
    // The second round taps the same row again, which proves that a refusal leaves the button
    // working.
    ASSERT_TRUE(os::testing::tap(row(tab, 0)->buyBtn()));
    EXPECT_TRUE(waitForHUD(text));
    ZELTProgressHUD::dismiss();
  }
  EXPECT_EQ(game_.requestCount("charge/levelorder"), 2u);
  // The pay notification belongs to an accepted order, so neither refusal may post one.
  EXPECT_EQ(notices, 0);
}

}  // namespace
