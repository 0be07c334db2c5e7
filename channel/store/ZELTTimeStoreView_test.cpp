/*
 * Drives the time store tab against the fixture's game server and a clock the tests move by hand.
 * Most checks count requests: "timestore/goodsnew" stands for a pack load and "menu/new" for a
 * question about the next refresh. openTab brings a tab to its normal state, after which a test
 * waits for the replies, advances the clock and compares the counts. Counts add up within a test
 * unless clearRequests is called, so several tests take a starting value first.
 */
#include "channel/store/ZELTTimeStoreView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "channel/ZELTCountdown.h"
#include "channel/store/StoreTestSupport_test.h"
#include "channel/store/ZELTGiftCell.h"
#include "channel/store/ZELTVerticalTimeStoreView.h"

namespace {

using os::Value;
using store_testing::kUserInfo;
using store_testing::plist;
using store_testing::StoreTest;

// A "menu/new" reply with the seconds to the store's next refresh.
Value refreshIn(Value seconds) {
  return Value::dict({{"status", "200"},
                      {"data", Value::array({"3"})},
                      {"time", Value::dict({{"time_shop_refresh", std::move(seconds)}})}});
}

class ZELTTimeStoreViewTest : public StoreTest {
 protected:
  void TearDown() override {
    // The countdown instance is shared and outlives the test, and a pending end block holds its
    // tab. Each one is cancelled while the tab, whose address forms the key, still exists.
    for (auto& tab : tabs_) ZELTCountdown::shareInstance().cancelTimer(tab->refreshKey());
    tabs_.clear();
    StoreTest::TearDown();
  }
  // A tab as the hall makes it: context, role id, placed on the window, laid out once.
  std::shared_ptr<ZELTTimeStoreView> openTab(ZELTStoreLayout layout = ZELTStoreLayout::Landscape) {
    useLayout(layout);
    std::shared_ptr<ZELTTimeStoreView> tab = layout == ZELTStoreLayout::Portrait
                                                 ? ZELTVerticalTimeStoreView::make()
                                                 : ZELTTimeStoreView::make();
    // Recorded before anything is sent, so TearDown finds the tab even when an assertion ends the
    // test early.
    tabs_.push_back(tab);
    tab->setUserInfo(kUserInfo);
    tab->setRoleid("sr1");
    tab->setFrame(window_->bounds());
    window_->addSubview(tab);
    // This layout pass sends the tab's first "menu/new"; the pack request has already gone out
    // with setRoleid.
    window_->layoutIfNeeded();
    return tab;
  }
  bool waitRequests(const char* path, std::size_t count) {
    // Waits for at least this many requests in total, so it cannot show that there were no more;
    // tests that need an exact number settle and then compare requestCount.
    return waitFor([&] { return game_.requestCount(path) >= count; });
  }
  std::vector<std::shared_ptr<ZELTTimeStoreView>> tabs_;
};

TEST_F(ZELTTimeStoreViewTest, TheRoleIdLoadsThePacksIntoTheTable) {
  // Zero seconds arm no countdown, which leaves setRoleid as the only source of pack requests.
  game_.reply("menu/new", refreshIn(0));
  auto tab = openTab();
  ASSERT_TRUE(waitRequests("timestore/goodsnew", 1));
  ASSERT_TRUE(waitFor([&] { return tab->giftNameLabel()->text() == "限时礼包"; }));
  settle();
  auto request = game_.lastRequestTo("timestore/goodsnew");
  EXPECT_EQ(request->queryItems,
            (std::map<std::string, std::string>{
                {"game_id", "1001"}, {"role_id", "sr1"}, {"server_id", "s1"}}));
  EXPECT_EQ(tab->giftNameLabel()->text(), "限时礼包");
  EXPECT_EQ(tab->limitlabel()->text(), "礼包每日刷新");
  auto table = tab->giftVC()->tableView();
  ASSERT_EQ(table->numberOfSections(), 2);
  auto second = std::dynamic_pointer_cast<ZELTGiftCell>(
      table->cellForRowAtIndexPath(os::ui::IndexPath(1, 0)));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->reuseIdentifier(), "cell" + os::ui::IndexPath(1, 0).description());
  EXPECT_EQ(second->nameLabel()->text(), "自选礼包");

  // A refused reply changes nothing and says nothing.
  game_.reply("timestore/goodsnew", ChannelGameServer::refused("忙"));
  tab->getTimeStoreData();
  ASSERT_TRUE(waitRequests("timestore/goodsnew", 2));
  settle();
  EXPECT_EQ(tab->giftNameLabel()->text(), "限时礼包");
  EXPECT_EQ(table->numberOfSections(), 2);
  EXPECT_EQ(hudText(), "");
}

TEST_F(ZELTTimeStoreViewTest, ARoleIdBeforeTheContextSendsNullAndABlankGameIdSendsNothing) {
  game_.reply("menu/new", refreshIn(0));
  // Made directly because openTab would set the context first. Outside a window no layout pass
  // runs either, so "menu/new" is asked only by the explicit refreshData below.
  auto early = ZELTTimeStoreView::make();
  tabs_.push_back(early);
  early->setRoleid("sr1");
  ASSERT_TRUE(waitRequests("timestore/goodsnew", 1));
  EXPECT_EQ(game_.lastRequestTo("timestore/goodsnew")->queryItems.at("server_id"), "(null)");

  env_.write("Bundle/ZELTPLIST.plist", plist("<key>game_id</key><string> </string>"));
  early->setUserInfo(kUserInfo);
  early->setRoleid("sr1");
  early->refreshData();
  ASSERT_TRUE(waitRequests("menu/new", 1));  // the refresh still asks, with the blank id
  settle();
  // Still the one request from before the game id went blank: the second setRoleid returned
  // without sending.
  EXPECT_EQ(game_.requestCount("timestore/goodsnew"), 1u);
}

TEST_F(ZELTTimeStoreViewTest, TheRefreshCountdownTicksAndItsEndReloadsAndAsksAgain) {
  game_.reply("menu/new", refreshIn(125));
  auto tab = openTab();
  ASSERT_TRUE(waitRequests("menu/new", 1));
  // 125 s is 2 x 60 + 5, and the full time is shown before the clock has moved.
  ASSERT_TRUE(waitFor([&] { return tab->countLabel()->text() == "倒计时2分钟5秒"; }));
  os::testing::advance(1);
  EXPECT_EQ(tab->countLabel()->text(), "倒计时2分钟4秒");
  settle();
  // Taken after settling, so the load from setRoleid is already included and the next one can come
  // only from the countdown's end.
  const std::size_t packs = game_.requestCount("timestore/goodsnew");
  // With the 1 s above this makes 125 s, exactly the countdown's length.
  os::testing::advance(124);
  ASSERT_TRUE(waitRequests("timestore/goodsnew", packs + 1));
  ASSERT_TRUE(waitRequests("menu/new", 2));
}

TEST_F(ZELTTimeStoreViewTest, ATabLeftAloneLoadsOnlyWhenItsOneCountdownEnds) {
  game_.reply("menu/new", refreshIn(20));
  // Replies slower than a quick look, as on a loaded machine: the clock moves
  // on only once they are taken.
  os::testing::HttpFault slow;
  slow.delay = 0.4;
  game_.fault("menu/new", slow);
  auto tab = openTab();
  // Together with the pass in openTab this makes three layout passes, and so three "menu/new"
  // requests.
  for (int pass = 0; pass < 2; ++pass) {
    tab->setNeedsLayout();
    window_->layoutIfNeeded();
  }
  ASSERT_TRUE(waitRequests("menu/new", 3));
  // Text in the label proves that a reply has armed the countdown; moving the clock earlier would
  // shift every later end.
  ASSERT_TRUE(waitFor([&] { return !tab->countLabel()->text().empty(); }));
  settle();
  const std::size_t packs = game_.requestCount("timestore/goodsnew");
  for (int second = 1; second <= 60; ++second) {
    os::testing::advance(1);
    settle();
  }
  // Three layout passes armed one countdown: one reload every 20 s. Each
  // second's replies were taken before the clock moved on, so the countdown
  // each reply arms starts when it would on a phone; a second or third
  // countdown would show as more requests.
  EXPECT_EQ(game_.requestCount("timestore/goodsnew"), packs + 3);
  // Three requests from the layout passes and one from each of the three ends, at 20, 40 and 60 s.
  EXPECT_EQ(game_.requestCount("menu/new"), 6u);
}

TEST_F(ZELTTimeStoreViewTest, NoRefreshTimeArmsNoCountdown) {
  // Zero, a negative number and text that is no number must all be treated as no refresh time.
  for (Value seconds : {Value(0), Value(-3), Value("abc")}) {
    SCOPED_TRACE(os::describe(seconds));
    // Each round expects exactly one request of each kind, so the previous round's requests must
    // not count.
    game_.clearRequests();
    game_.reply("menu/new", refreshIn(seconds));
    auto tab = openTab();
    ASSERT_TRUE(waitRequests("menu/new", 1));
    settle();
    os::testing::advance(5);
    settle();
    EXPECT_EQ(game_.requestCount("menu/new"), 1u);
    EXPECT_EQ(game_.requestCount("timestore/goodsnew"), 1u);
    tab->removeFromSuperview();
  }
}

TEST_F(ZELTTimeStoreViewTest, APaymentReloadsThePacksUntilTheTabLeavesTheWindow) {
  game_.reply("menu/new", refreshIn(30));
  auto tab = openTab();
  ASSERT_TRUE(waitRequests("timestore/goodsnew", 1));
  os::foundation::NotificationCenter::defaultCenter().post("ZELTGIFTPAYSUCCESSNotification");
  ASSERT_TRUE(waitRequests("timestore/goodsnew", 2));
  settle();
  tab->removeFromSuperview();
  os::foundation::NotificationCenter::defaultCenter().post("ZELTGIFTPAYSUCCESSNotification");
  // Twice the 30 s countdown: had leaving the window not cancelled it, its end would have shown up
  // as another pack load.
  os::testing::advance(60);
  settle();
  EXPECT_EQ(game_.requestCount("timestore/goodsnew"), 2u);
}

TEST_F(ZELTTimeStoreViewTest, TheTwinsDifferOnlyInTheirLayoutRecord) {
  game_.reply("menu/new", refreshIn(0));
  struct Case {
    ZELTStoreLayout layout;
    const char* tabClass;
    const char* cellClass;
    os::ui::Rect countLabel, limitlabel, table;
    double rowHeight;
  };
  // The numbers follow from ZELTTimeStoreMetrics. On the 667 x 375 landscape screen the row height
  // is (375 - 170) / 4 = 51.25 and the table is 667 - 120 = 547 wide; on the 375 x 667 portrait
  // screen the notice starts at 667 - 140 = 527.
  const Case cases[] = {
      {ZELTStoreLayout::Landscape, "ZELTTimeStoreView", "ZELTGiftCell",
       os::ui::Rect(407, 30, 160, 20), os::ui::Rect(5, 285, 587, 30),
       os::ui::Rect(20, 42, 547, 233), 51.25},
      {ZELTStoreLayout::Portrait, "ZELTVerticalTimeStoreView", "ZELTVerticalGiftCell",
       os::ui::Rect(145, 55, 145, 12), os::ui::Rect(5, 527, 295, 30),
       os::ui::Rect(20, 70, 255, 422), 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(layoutName(c.layout));
    // The counts are not cleared between the two layouts, so the wait is for one request more than
    // before.
    const std::size_t before = game_.requestCount("timestore/goodsnew");
    auto tab = openTab(c.layout);
    ASSERT_TRUE(waitRequests("timestore/goodsnew", before + 1));
    // The row and cell checks below need the packs in the table, which the arrival of the request
    // alone does not prove.
    ASSERT_TRUE(waitFor([&] { return tab->giftVC()->giftModelArray().size() == 2; }));
    settle();
    EXPECT_EQ(tab->className(), c.tabClass);
    EXPECT_EQ(tab->countLabel()->frame(), c.countLabel);
    EXPECT_EQ(tab->limitlabel()->frame(), c.limitlabel);
    auto table = tab->giftVC()->tableView();
    EXPECT_EQ(table->frame(), c.table);
    EXPECT_EQ(table->rectForRowAtIndexPath(os::ui::IndexPath(0, 0)).size.height, c.rowHeight);
    auto cell = table->cellForRowAtIndexPath(os::ui::IndexPath(0, 0));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->className(), c.cellClass);
    tab->removeFromSuperview();
  }
}

}  // namespace
