/*
 * Checks the resource hall apart from its turntables: frames on several screens, goods cards, tabs
 * with their rules, which goods replies are taken, and how the hall closes. A test picks a screen,
 * then makes a hall or opens it with a goods reply, and reads frames, texts and images back
 * through the accessors. The screen is set before the hall is made, because the expected frames
 * follow from its size. Closing only queues the removal, so loops that open a hall per round run
 * the main queue until idle before the next round. Where the landscape and portrait twins agree
 * they share one test body.
 */
#include "channel/store/ZELTResourceHallView.h"

#include <gtest/gtest.h>

#include <thread>

#include "channel/store/ResourceHallTestSupport_test.h"
#include "channel/store/ZELTInfiniterItem.h"
#include "channel/store/ZELTStoreNotifications.h"
#include "channel/store/ZELTStoreScreenFactory.h"
#include "channel/store/ZELTVerInfiniterItem.h"
#include "channel/store/ZELTVerResourceHallView.h"
#include "os/ui/ScrollView.h"

namespace {

using os::Value;
using resource_testing::goodsReply;
using resource_testing::Kind;
using resource_testing::ResourceHallTest;
using store_testing::kUserInfo;

// Adds nothing to the shared fixture; the separate name only groups these tests in the gtest
// output.
class ZELTResourceHallViewTest : public ResourceHallTest {};

// The tabs are 90 wide on the 667 screen and 100 on the longer two. They stand 41 apart (36 high
// plus a gap of 5), so the rules box starts at 176 + 41 = 217, and its height of shortSide - 222
// leaves 5 free at the bottom.
TEST_F(ZELTResourceHallViewTest, LandscapeTabsAreNarrowOnSmallScreens) {
  struct Case {
    double shortSide, longSide;
    bool notch;
    double tabWidth, x;
  };
  const Case cases[] = {
      {375, 667, false, 90, 5}, {414, 736, false, 100, 35}, {375, 812, true, 100, 67}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.longSide);
    useScreen(ZELTStoreLayout::Landscape, c.shortSide, c.longSide, c.notch);
    auto hall = ZELTResourceHallView::make();
    // g is the side inset a notch adds and K the tab margin without it. On the 812 screen g = 32
    // and K = 67 - 32 = 35, the same margin as on the 736 screen.
    const double g = c.notch ? 32 : 0, K = c.x - g;
    EXPECT_EQ(hall->rebtn1()->frame(), os::ui::Rect(c.x, 94, c.tabWidth, 36));
    EXPECT_EQ(hall->rebtn2()->frame(), os::ui::Rect(c.x, 135, c.tabWidth, 36));
    EXPECT_EQ(hall->rebtn3()->frame(), os::ui::Rect(c.x, 176, c.tabWidth, 36));
    // The pane starts 10 right of the tabs and reaches the screen's right edge, notch or not. On
    // 667 it starts at 5 + 90 + 10 = 105 and is 562 wide; on 812 it starts at 177 and is 635 wide.
    EXPECT_EQ(hall->initerView()->frame(),
              os::ui::Rect(c.x + c.tabWidth + 10, 84, c.longSide - g - K - 10 - c.tabWidth,
                           c.shortSide - 84));
    EXPECT_EQ(hall->welfareView()->frame(), hall->initerView()->frame());
    EXPECT_EQ(hall->closeButton()->frame(), os::ui::Rect(c.longSide - 62 - g, 18, 32, 32));
    EXPECT_EQ(hall->descTextView()->superview()->frame(),
              os::ui::Rect(c.x, 217, c.tabWidth, c.shortSide - 222));
    // The two rules images belong to the portrait twin, so in landscape their accessors must
    // return null.
    EXPECT_FALSE(hall->redescImage());
    EXPECT_FALSE(hall->descImage());
  }
}

// A hall that was only made, with no reply and not shown, must already stand on tab 1 with empty
// rules and no cards. Both turntable panes exist by then but are hidden.
TEST_F(ZELTResourceHallViewTest, BothTwinsStartOnTheGoodsTab) {
  for (ZELTStoreLayout layout : {ZELTStoreLayout::Landscape, ZELTStoreLayout::Portrait}) {
    SCOPED_TRACE(layoutName(layout));
    useScreen(layout);
    auto hall = makeHall(layout);
    EXPECT_TRUE(isArtwork(hall->rebtn1()->backgroundImageForState(os::ui::kControlStateNormal),
                          "rebtn1sel"));
    EXPECT_TRUE(
        isArtwork(hall->rebtn2()->backgroundImageForState(os::ui::kControlStateNormal), "rebtn2"));
    EXPECT_FALSE(hall->initerView()->isHidden());
    EXPECT_TRUE(hall->welfareView()->isHidden());
    EXPECT_TRUE(hall->superwelfareView()->isHidden());
    EXPECT_EQ(hall->descTextView()->text(), "");
    EXPECT_TRUE(hall->cards().empty());
    if (layout == ZELTStoreLayout::Portrait) {
      EXPECT_EQ(hall->rebtn2()->frame(), os::ui::Rect(125, 104, 125, 50));
      EXPECT_FALSE(hall->redescImage()->isHidden());
      EXPECT_TRUE(hall->descImage()->isHidden());
      // The cast is unchecked and relies on the portrait goods pane being a scroll view. 530 is
      // the content height before goods arrive; setResponseData replaces it.
      EXPECT_EQ(std::static_pointer_cast<os::ui::ScrollView>(hall->initerView())->contentSize(),
                (os::ui::Size{375, 530}));
      EXPECT_EQ(hall->initerView()->frame(), os::ui::Rect(0, 179, 375, 667 - 179));
      EXPECT_EQ(hall->descImage()->frame(), os::ui::Rect(5, 667 - 85, 365, 75));
    }
  }
}

// Landscape cards stand in one row, 142 apart: four of them span 4 * 140 + 3 * 2 = 566, and
// centring that in 562 gives the start of -3. Portrait has two columns with equal gaps of (375 - 2
// * 162) / 3 = 17, so the second column starts at 17 + 162 + 17 = 196. A fifth portrait card is
// expected to keep a default Rect.
TEST_F(ZELTResourceHallViewTest, CardsStandInTheirTwinsPlaces) {
  struct Case {
    ZELTStoreLayout layout;
    std::size_t goods;
    std::vector<os::ui::Rect> frames;
  };
  // Landscape 667 wide: the goods pane is 562 wide, the row starts at -3.
  // Portrait 375 wide: o = 17.
  const Case cases[] = {
      {ZELTStoreLayout::Landscape, 1, {{-3, 0, 140, 290}}},
      {ZELTStoreLayout::Landscape,
       4,
       {{-3, 0, 140, 290}, {139, 0, 140, 290}, {281, 0, 140, 290}, {423, 0, 140, 290}}},
      {ZELTStoreLayout::Landscape,
       5,
       {{-3, 0, 140, 290},
        {139, 0, 140, 290},
        {281, 0, 140, 290},
        {423, 0, 140, 290},
        {565, 0, 140, 290}}},
      {ZELTStoreLayout::Portrait,
       5,
       {{17, 0, 162, 260}, {196, 0, 162, 260}, {17, 260, 162, 260}, {196, 260, 162, 260}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(layoutName(c.layout)) + " " + std::to_string(c.goods));
    useScreen(c.layout);
    auto hall = openHall(c.layout, goodsReply(c.goods), false);
    ASSERT_EQ(hall->cards().size(), c.goods);
    for (std::size_t i = 0; i < c.goods; ++i) {
      EXPECT_EQ(hall->cards()[i]->frame(), c.frames[i]) << i;
      EXPECT_EQ(hall->cards()[i]->className(), c.layout == ZELTStoreLayout::Portrait
                                                   ? "ZELTVerInfiniterItem"
                                                   : "ZELTInfiniterItem");
      EXPECT_EQ(hall->cards()[i]->superview(), hall->initerView());
      // The hall hands its role context on to its cards, so it must have been set before the cards
      // are built.
      EXPECT_EQ(hall->cards()[i]->userInfo(), kUserInfo);
    }
    EXPECT_EQ(os::describe(hall->cards()[0]->model()->listid), "501");
    hall->closeClick();
    os::testing::runUntilIdle();
  }
}

// With one row of goods the rules sit at the bottom of the pane, at 488 - 75 = 413. With three
// goods the second row ends at 2 * 260 = 520, so the rules move there and the content grows to 520
// + 75 + 5 = 600. The hall is not shown here: setResponseData alone does this layout.
TEST_F(ZELTResourceHallViewTest, PortraitGoodsScrollBelowTheirRules) {
  struct Case {
    std::size_t goods;
    os::ui::Rect rules;
    double contentHeight;
  };
  // The pane is 667 - 179 = 488 high; the bottom of rebtn1 is 154.
  const Case cases[] = {{2, {5, 488 - 75, 365, 75}, 667 - 154}, {3, {5, 520, 365, 75}, 600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.goods);
    useScreen(ZELTStoreLayout::Portrait);
    auto hall = ZELTVerResourceHallView::make();
    hall->setResponseData(goodsReply(c.goods));
    EXPECT_EQ(hall->redescImage()->frame(), c.rules);
    EXPECT_EQ(std::static_pointer_cast<os::ui::ScrollView>(hall->initerView())->contentSize(),
              (os::ui::Size{375, c.contentHeight}));
    EXPECT_EQ(hall->redescTextView()->text(), "资源规则");
    // In portrait the goods rules go to redescTextView; descTextView stays empty until a turntable
    // tab is tapped.
    EXPECT_EQ(hall->descTextView()->text(), "");
    EXPECT_EQ(hall->noticeLabel()->text(), "资源公告");
    EXPECT_EQ(hall->resourceListArray().count(), c.goods);
  }
}

TEST_F(ZELTResourceHallViewTest, TabsSwitchPanesAndTakeTheRuleAtTheTap) {
  for (ZELTStoreLayout layout : {ZELTStoreLayout::Landscape, ZELTStoreLayout::Portrait}) {
    SCOPED_TRACE(layoutName(layout));
    useScreen(layout);
    auto hall = openHall(layout, goodsReply(1), false);
    // Before the welfare load has answered: an empty rule.
    hall->Clickrebtn(hall->rebtn2().get());
    EXPECT_EQ(hall->descTextView()->text(), "");
    ASSERT_TRUE(
        waitFor([&] { return !hall->welfarerule().empty() && !hall->superwelfarerule().empty(); }));
    // The rule has now arrived while its tab is open, yet the text stays empty: it is copied at
    // the tap and not refreshed by a load.
    EXPECT_EQ(hall->descTextView()->text(), "");

    struct Row {
      // A pointer to the hall's own tab member. rebtn1() and its siblings return references, so
      // the address stays good while the hall lives.
      const std::shared_ptr<os::ui::Button>* tab;
      int shown;
      const char* rule;
    };
    const Row rows[] = {{&hall->rebtn2(), 1, "福利转盘\n每次抽奖消耗一次次数"},
                        {&hall->rebtn3(), 2, "超级福利转盘\n每次抽奖消耗一次次数"},
                        {&hall->rebtn1(), 0, "资源规则"}};
    for (const Row& row : rows) {
      SCOPED_TRACE(row.shown);
      ASSERT_TRUE(os::testing::tap(*row.tab));
      EXPECT_EQ(hall->initerView()->isHidden(), row.shown != 0);
      EXPECT_EQ(hall->welfareView()->isHidden(), row.shown != 1);
      EXPECT_EQ(hall->superwelfareView()->isHidden(), row.shown != 2);
      const std::shared_ptr<os::ui::Button>* tabs[] = {&hall->rebtn1(), &hall->rebtn2(),
                                                       &hall->rebtn3()};
      for (int i = 0; i < 3; ++i) {
        const std::string name = os::format("rebtn%d", i + 1) + (i == row.shown ? "sel" : "");
        EXPECT_TRUE(
            isArtwork((*tabs[i])->backgroundImageForState(os::ui::kControlStateNormal), name))
            << name;
      }
      EXPECT_EQ(hall->descTextView()->text(), row.rule);
      if (layout == ZELTStoreLayout::Portrait) {
        EXPECT_EQ(hall->redescImage()->isHidden(), row.shown != 0);
        EXPECT_EQ(hall->descImage()->isHidden(), row.shown == 0);
      }
    }
    // Another sender changes nothing.
    hall->Clickrebtn(hall->closeButton().get());
    // The last row left the goods tab open, so an unknown sender must leave the goods pane
    // visible.
    EXPECT_FALSE(hall->initerView()->isHidden());
    hall->closeClick();
    os::testing::runUntilIdle();
  }
}

TEST_F(ZELTResourceHallViewTest, OnlyAnAcceptedGoodsReplyWithDataFillsTheHall) {
  struct Case {
    const char* title;
    Value reply;
    std::size_t goods;
    const char* rule;
    const char* notice;
  };
  const Value list = Value::array({resource_testing::good("1")});
  // The reply is taken only with status 200, here also as a number, and with a dictionary as data.
  // Within it the fields are judged one by one: a list that is a text gives no goods, while the
  // notice 5 beside it is still shown as "5".
  const Case cases[] = {
      {"accepted", goodsReply(2), 2, "资源规则", "资源公告"},
      {"status a number", Value::dict({{"status", 200}, {"data", Value::dict({{"list", list}})}}),
       1, "", ""},
      {"refused", ChannelGameServer::refused("忙"), 0, "", ""},
      {"no status", Value::dict({{"data", Value::dict({{"list", list}})}}), 0, "", ""},
      {"empty data", ChannelGameServer::accepted(Value::dict({})), 0, "", ""},
      {"data a list", ChannelGameServer::accepted(list), 0, "", ""},
      {"list a text", ChannelGameServer::accepted(Value::dict({{"list", "x"}, {"notice", 5}})), 0,
       "", "5"},
      // Texts of the wrong kind show nothing, never "(null)" or a description.
      {"rule null, notice an object",
       ChannelGameServer::accepted(Value::dict({{"list", list},
                                                {"rule_content", Value::null()},
                                                {"notice", Value::dict({{"t", "x"}})}})),
       1, "", ""},
      {"rule a list, notice true",
       ChannelGameServer::accepted(
           Value::dict({{"list", list}, {"rule_content", Value::array({"r"})}, {"notice", true}})),
       1, "", ""},
      {"no JSON", Value(), 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    auto hall = ZELTResourceHallView::make();
    hall->setResponseData(c.reply);
    EXPECT_EQ(hall->resourceListArray().count(), c.goods);
    EXPECT_EQ(hall->resourcerule(), c.rule);
    EXPECT_EQ(hall->descTextView()->text(), c.rule);
    EXPECT_EQ(hall->noticeLabel()->text(), c.notice);
    // The raw reply is kept even when it is refused, so responseData() does not tell whether the
    // hall was filled.
    EXPECT_TRUE(hall->responseData().isEqual(c.reply));
  }
}

TEST_F(ZELTResourceHallViewTest, APurchaseNoticeFromAnotherQueueClosesTheHallOnTheMainQueue) {
  for (ZELTStoreLayout layout : {ZELTStoreLayout::Landscape, ZELTStoreLayout::Portrait}) {
    SCOPED_TRACE(layoutName(layout));
    useScreen(layout);
    auto hall = openHall(layout, goodsReply(1));
    // Dropping the local pointer below leaves the window's hold on the hall as what keeps it on
    // screen; the weak pointer watches it without prolonging its life.
    std::weak_ptr<ZELTResourceHallView> weak = hall;
    auto cover = hall->coverView();
    ASSERT_TRUE(cover);
    EXPECT_EQ(hall->frame(), os::ui::Screen::mainScreen().bounds());
    std::thread::id blockThread;
    int closes = 0;
    hall->setCloseBlock([&] {
      ++closes;
      blockThread = std::this_thread::get_id();
    });
    hall.reset();
    std::thread poster([] {
      os::foundation::NotificationCenter::defaultCenter().post(ZELTResourcePAYNotification,
                                                               Value::dict({{"good_id", "501"}}));
    });
    // The id must be read before join(): a joined std::thread reports the empty id.
    const std::thread::id posterId = poster.get_id();
    poster.join();
    // Notices are delivered on the posting thread, so the close block has run by the time join()
    // returns. The join also orders the plain writes to closes and blockThread before these reads.
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(blockThread, posterId);
    // Still on the key window until the main queue turns.
    ASSERT_FALSE(weak.expired());
    EXPECT_TRUE(weak.lock()->superview());
    os::testing::runUntilIdle();
    EXPECT_FALSE(cover->superview());
    // Something may still hold the hall at this point. Its release is not required, only that it
    // has left the window.
    if (auto left = weak.lock()) {
      EXPECT_FALSE(left->superview());
    }
    // It no longer observes: a second notice closes nothing.
    os::foundation::NotificationCenter::defaultCenter().post(ZELTResourcePAYNotification, Value());
    EXPECT_EQ(closes, 1);
  }
}

// The local pointer keeps the hall alive here, so its superview can be read both before and after
// the queued removal.
TEST_F(ZELTResourceHallViewTest, TheCloseButtonRemovesHallAndCoverInTheNextMainQueueTurn) {
  auto hall = openHall(ZELTStoreLayout::Landscape, goodsReply(1), false);
  auto cover = hall->coverView();
  ASSERT_TRUE(os::testing::tap(hall->closeButton()));
  EXPECT_TRUE(hall->superview());
  os::testing::runUntilIdle();
  EXPECT_FALSE(hall->superview());
  EXPECT_FALSE(cover->superview());
}

TEST_F(ZELTResourceHallViewTest, TheStoreFactoryMakesTheTwinOfTheLayout) {
  ZELTStoreScreenFactory factory;
  for (ZELTStoreLayout layout : {ZELTStoreLayout::Landscape, ZELTStoreLayout::Portrait}) {
    useScreen(layout);
    auto made =
        std::dynamic_pointer_cast<ZELTResourceHallView>(factory.makeResourceHallView(layout));
    ASSERT_TRUE(made);
    // The cast succeeds for both twins, since the portrait one derives from ZELTResourceHallView;
    // only the class name and the layout tell them apart.
    EXPECT_EQ(made->className(), layout == ZELTStoreLayout::Portrait ? "ZELTVerResourceHallView"
                                                                     : "ZELTResourceHallView");
    EXPECT_EQ(made->layout(), layout);
    EXPECT_TRUE(made->rebtn1());  // built
  }
}

}  // namespace
