// The resource hall's welfare and super-welfare turntables, against the
// channel game server stand-in, on the manual clock.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <numbers>

#include "channel/store/ResourceHallTestSupport_test.h"
#include "channel/store/UIImage+ZELTSizeImage.h"
#include "channel/store/ZELTResourceHallView.h"
#include "channel/store/ZELTTurnFiveGiftPopView.h"
#include "channel/store/ZELTTurnOneGiftPopView.h"
#include "channel/store/ZELTVETurnFiveGiftPopView.h"
#include "os/graphics/Bitmap.h"
#include "os/testing/UI.h"
#include "os/text/Font.h"
#include "os/text/StringDrawing.h"

namespace {

using os::Value;
using resource_testing::goodsReply;
using resource_testing::Kind;
using resource_testing::ResourceHallTest;
using resource_testing::superData;
using resource_testing::welfareData;

// Spin and load paths differ only by the "get" in front of the turntable's name. The server counts
// them separately, which lets a test tell a spin from the reload that follows it.
const char* spinPath(Kind kind) {
  return kind == Kind::Welfare ? "infiniteres/getwelfareturntable"
                               : "infiniteres/getsuperwelfareturntable";
}
const char* loadPath(Kind kind) {
  return kind == Kind::Welfare ? "infiniteres/welfareturntable"
                               : "infiniteres/superwelfareturntable";
}

class ZELTResourceTurntablesTest : public ResourceHallTest {
 protected:
  // The hall on the turntable's tab.
  std::shared_ptr<ZELTResourceHallView> openOn(
      Kind kind, ZELTStoreLayout layout = ZELTStoreLayout::Landscape) {
    useScreen(layout);
    auto hall = openHall(layout, goodsReply(1));
    // The tab is switched by calling its action directly. The pane must be the visible one, or a
    // tap on its spin buttons or sectors would not reach them.
    hall->Clickrebtn(kind == Kind::Welfare ? hall->rebtn2().get() : hall->rebtn3().get());
    return hall;
  }
  // Waits (bounded) until the turntable's ring holds n sectors: on a loaded
  // machine its reply can still be on its way when the hall has opened.
  static bool ringHas(const std::shared_ptr<ZELTResourceHallView>& hall, Kind kind, std::size_t n) {
    return waitFor([&] { return hall->cellArray(kind).size() == n; });
  }
  // Taps the spin button, lets the debounce run and the accepted reply start
  // the spin (true once it runs).
  bool startSpin(const std::shared_ptr<ZELTResourceHallView>& hall, Kind kind, bool five = false) {
    // The second on the clock lets the debounce run out and the request go. The one-spin button
    // turning disabled is the sign that the accepted reply has started the light, and it serves
    // for a five-spin too because both buttons are disabled together. On return the light has not
    // moved yet. The result is false when the tap does not land or no accepted reply comes in
    // time.
    auto button = five ? hall->clickFiveButton(kind) : hall->clickOneButton(kind);
    if (!os::testing::tap(button)) return false;
    os::testing::advance(1.0);
    return waitFor([&] { return !hall->clickOneButton(kind)->isEnabled(); });
  }
  static std::shared_ptr<ZELTTurnOneGiftPopView> onePop() {
    return std::dynamic_pointer_cast<ZELTTurnOneGiftPopView>(
        os::testing::findViewByClassName("ZELTTurnOneGiftPopView"));
  }
  // Looks for the landscape class name first and then the portrait one. The portrait pop-up
  // derives from the landscape class, so the cast fits both; with no pop-up on screen the result
  // is null.
  static std::shared_ptr<ZELTTurnFiveGiftPopView> fivePop() {
    auto view = os::testing::findViewByClassName("ZELTTurnFiveGiftPopView");
    if (!view) view = os::testing::findViewByClassName("ZELTVETurnFiveGiftPopView");
    return std::dynamic_pointer_cast<ZELTTurnFiveGiftPopView>(view);
  }
};

// Sector i is turned by i * 45 + 22.5 degrees, so sector 2 stands at 112.5. The ninth sector of
// the super ring comes to 382.5 degrees, the same direction as sector 0.
TEST_F(ZELTResourceTurntablesTest, SectorsStandAsSpokesAroundTheCentrePrize) {
  for (ZELTStoreLayout layout : {ZELTStoreLayout::Landscape, ZELTStoreLayout::Portrait}) {
    for (Kind kind : {Kind::Welfare, Kind::Super}) {
      SCOPED_TRACE(std::string(layoutName(layout)) + (kind == Kind::Super ? " super" : ""));
      auto hall = openOn(kind, layout);
      // The stand-in's 8 ring prizes and its centre prize: the super-welfare
      // ring takes every item.
      ASSERT_TRUE(ringHas(hall, kind, kind == Kind::Welfare ? 8u : 9u));
      const auto& cells = hall->cellArray(kind);
      auto wheel = kind == Kind::Welfare ? hall->turnTableImg() : hall->superturnTableImg();
      for (std::size_t i = 0; i < cells.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cells[i]->superview(), wheel);
        // The anchor makes the rotation turn about the sector's bottom centre, and the position
        // puts that point at (133, 133). The centre image's 60 by 60 frame at 103 has the same
        // middle: 103 + 30 = 133.
        EXPECT_EQ(cells[i]->layer()->anchorPoint(), (os::ui::Point{0.5, 1.0}));
        EXPECT_EQ(cells[i]->layer()->position(), (os::ui::Point{133, 133}));
        const auto expected = os::graphics::makeRotation(
            static_cast<double>(i) * std::numbers::pi / 4 + std::numbers::pi / 8);
        const auto t = cells[i]->transform();
        // The matrix entries come from sines and cosines, so they are compared with a tolerance
        // instead of for equality.
        EXPECT_NEAR(t.a, expected.a, 1e-12);
        EXPECT_NEAR(t.b, expected.b, 1e-12);
        EXPECT_NEAR(t.c, expected.c, 1e-12);
        EXPECT_NEAR(t.d, expected.d, 1e-12);
        EXPECT_EQ(cells[i]->selectBtn()->isSelected(), i == 0);
      }
      // The centre image lies above the sectors.
      auto centre = wheel->subviews().back();
      EXPECT_EQ(centre->tag(), kind == Kind::Welfare ? 102 : 101);
      EXPECT_EQ(centre->frame(), os::ui::Rect(103, 103, 60, 60));
      EXPECT_EQ(os::describe(hall->centerObj(kind)->name),
                kind == Kind::Welfare ? "大奖" : "额外大奖");
      EXPECT_EQ(hall->countLabel(kind)->text(), "1");
      // Sector 2's tip button is hit through its rotation.
      EXPECT_TRUE(os::testing::tap(cells[2]->selectBtn()));
      hall->closeClick();
      // Lets the one-second timer of the tip tapped above run out before the next hall is opened.
      os::testing::advance(1.0);
    }
  }
}

// After step n the light stands on sector n modulo the ring size. Eight steps on eight sectors end
// on 0, eight on six end on 8 - 6 = 2, and sixteen on six end on 16 - 12 = 4. A one-spin thus
// takes 8 * 0.08 = 0.64 s and a five-spin 16 * 0.05 = 0.8 s.
TEST_F(ZELTResourceTurntablesTest, TheLightStepsOnTheClockAndTheResultPopsUp) {
  struct Case {
    int ring;
    bool five;
    std::vector<int> lit;  // the sector lit after each step
  };
  const Case cases[] = {
      {8, false, {1, 2, 3, 4, 5, 6, 7, 0}},
      {6, false, {1, 2, 3, 4, 5, 0, 1, 2}},
      {6, true, {1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4}},
  };
  for (ZELTStoreLayout layout : {ZELTStoreLayout::Landscape, ZELTStoreLayout::Portrait}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(layoutName(layout)) + " ring " + std::to_string(c.ring) +
                   (c.five ? " five" : " one"));
      // The reply must be scripted before the hall opens, because showing the hall sends the first
      // load.
      game_.reply(loadPath(Kind::Welfare), ChannelGameServer::accepted(welfareData(c.ring)));
      auto hall = openOn(Kind::Welfare, layout);
      ASSERT_TRUE(ringHas(hall, Kind::Welfare, static_cast<std::size_t>(c.ring)));
      // Requests from earlier rounds and from opening the hall are already counted, so the reload
      // is checked as one more than this number.
      const std::size_t loads = game_.requestCount(loadPath(Kind::Welfare));
      // The sectors the spin lights (the reload at its end builds new ones).
      const auto ring = hall->cellArray(Kind::Welfare);
      // Returns the index of the lit sector, -1 when none is lit and -2 when there are several, so
      // a light left behind by a step fails the comparison as well.
      auto litInRing = [&] {
        int lit = -1;
        for (std::size_t i = 0; i < ring.size(); ++i) {
          if (ring[i]->selectBtn()->isSelected()) lit = lit == -1 ? static_cast<int>(i) : -2;
        }
        return lit;
      };
      ASSERT_TRUE(startSpin(hall, Kind::Welfare, c.five));
      EXPECT_FALSE(hall->clickFiveButton(Kind::Welfare)->isEnabled());
      EXPECT_EQ(hall->prop_listArray().count(), c.five ? 5u : 1u);
      const double interval = c.five ? 0.05 : 0.08;
      for (std::size_t step = 0; step < c.lit.size(); ++step) {
        os::testing::advance(interval);
        EXPECT_EQ(litInRing(), c.lit[step]) << "step " << step;
        const bool last = step + 1 == c.lit.size();
        // The buttons come back in the very step that ends the spin, not when the reload answers
        // or the pop-up is closed.
        EXPECT_EQ(hall->clickOneButton(Kind::Welfare)->isEnabled(), last) << step;
      }
      // The end: buttons back, a reload, the pop-up of the kind.
      EXPECT_FALSE(hall->isSpinning());
      // The reload is sent over HTTP, so the server may count it a little after the last step.
      EXPECT_TRUE(
          waitFor([&] { return game_.requestCount(loadPath(Kind::Welfare)) == loads + 1; }));
      std::shared_ptr<ZELTStoreScreen> pop;
      if (c.five) {
        auto five = fivePop();
        ASSERT_TRUE(five);
        EXPECT_EQ(five->slots().size(), 5u);
        EXPECT_EQ(five->className(), layout == ZELTStoreLayout::Portrait
                                         ? "ZELTVETurnFiveGiftPopView"
                                         : "ZELTTurnFiveGiftPopView");
        pop = five;
        five->closeClick();
      } else {
        auto one = onePop();
        ASSERT_TRUE(one);
        // The text joins the prize's name and its amount with "*": the prize is 奖品1 and the amount
        // 10.
        EXPECT_EQ(one->name(), "奖品1*10");
        EXPECT_EQ(one->nameLabel()->text(), "奖品1*10");
        EXPECT_EQ(one->frame().size, (os::ui::Size{256, 200}));
        pop = one;
        one->giftgetBtnClick();
      }
      // Closed in the next main-queue turn.
      EXPECT_TRUE(pop->superview());
      os::testing::runUntilIdle();
      EXPECT_FALSE(pop->superview());
      settle();
      // The reload lights sector 0 again.
      EXPECT_TRUE(waitFor([&] { return litSector(hall, Kind::Welfare) == 0; }));
      hall->closeClick();
      os::testing::runUntilIdle();
      game_.resetScripts();
    }
  }
}

TEST_F(ZELTResourceTurntablesTest, TapsAreDebouncedAndOneSpinRunsHallWide) {
  auto hall = openOn(Kind::Welfare);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(os::testing::tap(hall->clickOneButton(Kind::Welfare)));
    if (i < 2) os::testing::advance(0.5);
  }
  os::testing::advance(0.5);
  // A tap on the other turntable's button, due while the welfare spin runs.
  hall->Clickrebtn(hall->rebtn3().get());
  ASSERT_TRUE(os::testing::tap(hall->clickOneButton(Kind::Super)));
  hall->Clickrebtn(hall->rebtn2().get());
  os::testing::advance(0.49);
  EXPECT_FALSE(hall->isSpinning());
  os::testing::advance(0.01);
  // At 2.0 s the request has only been sent, and that already counts as spinning; the buttons are
  // disabled later, once the reply is accepted.
  EXPECT_TRUE(hall->isSpinning());
  ASSERT_TRUE(waitFor([&] { return !hall->clickOneButton(Kind::Welfare)->isEnabled(); }));
  EXPECT_EQ(game_.requestCount(spinPath(Kind::Welfare)), 1u);
  auto request = game_.lastRequestTo(spinPath(Kind::Welfare));
  const std::map<std::string, std::string> query = {
      {"game_id", "1001"}, {"role_id", "sr1"}, {"server_id", "s1"}, {"nums", "1"}};
  // The whole map is compared, so an additional query item would fail the test too.
  EXPECT_EQ(request->queryItems, query);
  // While it runs its buttons take no taps.
  EXPECT_FALSE(os::testing::tap(hall->clickOneButton(Kind::Welfare)));
  EXPECT_FALSE(os::testing::tap(hall->clickFiveButton(Kind::Welfare)));
  os::testing::advance(0.5);  // the super spin's debounce fires now
  // The light started at 2.0 s and the clock now stands at 2.5 s: 0.5 / 0.08 = 6.25, so six steps
  // have been taken.
  EXPECT_EQ(litSector(hall, Kind::Welfare), 6);
  // Brings the spin to 0.641 s, just past its eighth step at 0.64. The additional millisecond
  // keeps rounding in the clock sums from deciding whether that step fires.
  os::testing::advance(0.141);
  EXPECT_FALSE(hall->isSpinning());
  EXPECT_TRUE(hall->clickOneButton(Kind::Welfare)->isEnabled());
  settle();
  // The super spin that came due during the welfare spin was dropped, not queued: it is not sent
  // after the spin has ended either.
  EXPECT_EQ(game_.requestCount(spinPath(Kind::Super)), 0u);
  EXPECT_EQ(game_.requestCount(spinPath(Kind::Welfare)), 1u);
  // Free again once the pop-up is closed: a super five-spin is sent.
  ASSERT_TRUE(onePop());
  onePop()->closeClick();
  os::testing::runUntilIdle();
  hall->Clickrebtn(hall->rebtn3().get());
  ASSERT_TRUE(startSpin(hall, Kind::Super, true));
  EXPECT_EQ(game_.lastRequestTo(spinPath(Kind::Super))->queryItems.at("nums"), "5");
  os::testing::advance(16 * 0.05 + 0.001);
  EXPECT_FALSE(hall->isSpinning());
}

// Whatever the spin's answer, the hall must become free again. Only a reply that parses as JSON
// carries a "msg" for the HUD, and a missing status counts as refused. A broken body, a server
// error, a closed connection and a time-out expect no text.
TEST_F(ZELTResourceTurntablesTest, BadSpinRepliesFreeTheSpinWithoutLight) {
  struct Case {
    const char* title;
    std::function<void(ChannelGameServer&)> script;
    const char* hud;  // "" for none
  };
  const Case cases[] = {
      {"refused",
       [](ChannelGameServer& s) {
         s.reply("infiniteres/getwelfareturntable", ChannelGameServer::refused("次数不足"));
       },
       "次数不足"},
      {"status absent",
       [](ChannelGameServer& s) {
         s.reply("infiniteres/getwelfareturntable", Value::dict({{"msg", "?"}}));
       },
       "?"},
      {"not JSON",
       [](ChannelGameServer& s) { s.replyRaw("infiniteres/getwelfareturntable", "<html>", 200); },
       ""},
      {"server error",
       [](ChannelGameServer& s) { s.replyRaw("infiniteres/getwelfareturntable", "", 500); }, ""},
      {"connection closed",
       [](ChannelGameServer& s) {
         os::testing::HttpFault fault;
         fault.closeWithoutAnswer = true;
         s.fault("infiniteres/getwelfareturntable", fault);
       },
       ""},
      {"time-out",
       [](ChannelGameServer& s) {
         // The answer takes 3.5 s against a limit of 0.5 s, so the request times out long before
         // it comes.
         ZELTNetworkManager::setTimeoutInterval(0.5);
         os::testing::HttpFault fault;
         fault.delay = 3.5;
         s.fault("infiniteres/getwelfareturntable", fault);
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // The time-out is a static setting and outlives the hall, so it is put back to the test value
    // before each round opens one.
    ZELTNetworkManager::setTimeoutInterval(store_testing::kStoreTestTimeout);
    auto hall = openOn(Kind::Welfare);
    // The script is installed once the hall has opened, so the fault meets the spin and not the
    // steps that open the hall.
    c.script(game_);
    const std::size_t before = game_.requestCount(spinPath(Kind::Welfare));
    ASSERT_TRUE(os::testing::tap(hall->clickOneButton(Kind::Welfare)));
    os::testing::advance(1.0);
    // A refusal frees the spin at once, but after an unknown outcome the turntable is loaded again
    // first, so the end has to be waited for.
    ASSERT_TRUE(waitFor([&] { return !hall->isSpinning(); }));
    EXPECT_GE(game_.requestCount(spinPath(Kind::Welfare)), before + 1);  // the client may retry
    if (*c.hud) {
      EXPECT_TRUE(waitForHUD(c.hud));
    }
    // One second would hold twelve steps of 0.08 s. With the light still on sector 0, no step
    // timer can have been started.
    os::testing::advance(1.0);
    EXPECT_EQ(litSector(hall, Kind::Welfare), 0);
    EXPECT_TRUE(hall->clickOneButton(Kind::Welfare)->isEnabled());
    EXPECT_FALSE(onePop());
    // The next spin is sent.
    game_.resetScripts();
    // A complete spin after the bad one shows that nothing of it is left over: the request goes
    // out, the light runs its eight steps and the pop-up comes.
    ASSERT_TRUE(startSpin(hall, Kind::Welfare));
    os::testing::advance(8 * 0.08 + 0.001);
    os::testing::runUntilIdle();
    ASSERT_TRUE(onePop());
    onePop()->closeClick();
    hall->closeClick();
    ZELTProgressHUD::dismiss();
    os::testing::runUntilIdle();
  }
}

// The step counter belongs to the spin and not to the ring, so a rebuilt ring takes the light up
// at counter modulo its own size. Step 4 lights sector 4 % 3 = 1 of the new ring, and step 8 ends
// on 8 % 3 = 2.
TEST_F(ZELTResourceTurntablesTest, ARingRebuiltMidSpinKeepsOneLightAndTheSpinEnds) {
  auto hall = openOn(Kind::Welfare);
  ASSERT_TRUE(startSpin(hall, Kind::Welfare));
  os::testing::advance(3 * 0.08 + 0.001);
  EXPECT_EQ(litSector(hall, Kind::Welfare), 3);
  // A goods card's claim reloads the turntable with a smaller ring.
  game_.reply(loadPath(Kind::Welfare), ChannelGameServer::accepted(welfareData(3)));
  hall->getInfiniteresWelfareData();
  ASSERT_TRUE(waitFor([&] { return hall->cellArray(Kind::Welfare).size() == 3u; }));
  os::testing::advance(0.08);
  EXPECT_EQ(litSector(hall, Kind::Welfare), 4 % 3);
  // The ring the spin ends on (the reload at its end builds another).
  const auto ring = hall->cellArray(Kind::Welfare);
  os::testing::advance(4 * 0.08 + 0.001);
  EXPECT_FALSE(hall->isSpinning());
  for (std::size_t i = 0; i < ring.size(); ++i) {
    EXPECT_EQ(ring[i]->selectBtn()->isSelected(), i == 8 % 3) << i;
  }
  EXPECT_TRUE(onePop());
}

// With no sectors there is no size to take the counter modulo of, so a step has to count on
// without touching the ring. Both spins must still reach their stop count, free the hall and
// enable the buttons.
TEST_F(ZELTResourceTurntablesTest, AnEmptyRingAndAnEmptyPrizeList) {
  // No sectors: the spin steps without a light and ends as usual.
  game_.reply(loadPath(Kind::Welfare), ChannelGameServer::accepted(welfareData(0, false)));
  game_.reply(spinPath(Kind::Welfare),
              ChannelGameServer::accepted(Value::dict({{"prop_list", Value::array()}})));
  auto hall = openOn(Kind::Welfare);
  EXPECT_TRUE(hall->cellArray(Kind::Welfare).empty());
  ASSERT_TRUE(startSpin(hall, Kind::Welfare));
  os::testing::advance(8 * 0.08 + 0.001);
  EXPECT_FALSE(hall->isSpinning());
  os::testing::runUntilIdle();
  // Nothing won in a one-spin: no pop-up; in a five-spin a pop-up without slots.
  EXPECT_FALSE(onePop());
  // An accepted reply without data also counts as an empty prize list.
  game_.reply(spinPath(Kind::Welfare), ChannelGameServer::accepted());
  ASSERT_TRUE(startSpin(hall, Kind::Welfare, true));
  EXPECT_EQ(hall->prop_listArray().count(), 0u);
  os::testing::advance(16 * 0.05 + 0.001);
  os::testing::runUntilIdle();
  auto pop = fivePop();
  ASSERT_TRUE(pop);
  EXPECT_TRUE(pop->slots().empty());
}

// The filled length is used / goal of the 206 long bar. 3 of 5 gives 0.6 * 206 = 123.6, and 5 of 5
// fills it. With a goal of 0, one use fills the bar and no use leaves it empty; a text that is no
// number together with a null goal leaves it empty as well.
TEST_F(ZELTResourceTurntablesTest, TheProgressBarTowardsTheExtraPrize) {
  struct Case {
    Value used, goal;
    double length;
    bool full;
  };
  const Case cases[] = {{"3", "5", static_cast<double>(0.6f * 206.0f), false},
                        {"5", "5", 206, true},
                        {"1", "0", 206, true},
                        {"0", "0", 0, false},
                        {"x", Value(), 0, false}};
  for (ZELTStoreLayout layout : {ZELTStoreLayout::Landscape, ZELTStoreLayout::Portrait}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(layoutName(layout)) + " " + os::describe(c.used) + " of " +
                   os::describe(c.goal));
      game_.reply(loadPath(Kind::Super), ChannelGameServer::accepted(superData(c.used, c.goal)));
      // A reply slower than a quick look, as on a loaded machine.
      os::testing::HttpFault slow;
      slow.delay = 0.4;
      // The bar is read straight after openOn, so these checks rely on opening the hall to wait
      // even for a slow load.
      game_.fault(loadPath(Kind::Super), slow);
      auto hall = openOn(Kind::Super, layout);
      const os::ui::Rect fill = hall->processView()->frame();
      const bool portrait = layout == ZELTStoreLayout::Portrait;
      // The bar grows along its height in portrait and along its width in landscape; the other
      // side stays 40. The expected length is computed in float, hence the tolerance.
      EXPECT_NEAR(portrait ? fill.size.height : fill.size.width, c.length, 1e-4);
      EXPECT_EQ(portrait ? fill.size.width : fill.size.height, 40);
      EXPECT_EQ(hall->processIcon()->isUserInteractionEnabled(), c.full);
      // The one animation is the blink. It must be there exactly when the icon takes taps, so a
      // bar that is not full shows a still icon.
      EXPECT_EQ(hall->processIcon()->layer()->allAnimations().size(), c.full ? 1u : 0u);
      const std::size_t claims = game_.requestCount("infiniteres/getsuperprop");
      const bool tapped = os::testing::tap(hall->processIcon());
      // While the bar is not full the icon has user interaction switched off, so the tap does not
      // land and no claim may be sent.
      EXPECT_EQ(tapped, c.full);
      settle();
      EXPECT_EQ(game_.requestCount("infiniteres/getsuperprop"), claims + (c.full ? 1 : 0));
      if (c.full) {
        const std::map<std::string, std::string> query = {
            {"game_id", "1001"}, {"role_id", "sr1"}, {"server_id", "s1"}};
        // The claim sends the same game, role and server values as a spin, but no "nums".
        EXPECT_EQ(game_.lastRequestTo("infiniteres/getsuperprop")->queryItems, query);
        EXPECT_TRUE(waitForHUD("领取成功"));
      }
      hall->closeClick();
      ZELTProgressHUD::dismiss();
      os::testing::runUntilIdle();
      game_.resetScripts();
    }
  }
}

// Both turntables first get rings of six, so a six afterwards means that the reply was ignored.
// Refused replies, missing data and null items leave the old ring standing. Items of another kind,
// such as a text, count as an empty list: the ring is cleared, and the rule is replaced as well.
TEST_F(ZELTResourceTurntablesTest, LoadsTakeOnlyAcceptedRepliesWithData) {
  struct Case {
    const char* title;
    Value welfare, super;
    std::size_t welfareRing, superRing;
    const char* welfareRule;
  };
  // The items are overwritten on a mutable copy of the normal data, so apart from the null this
  // reply is complete.
  const Value nullItems = [] {
    Value d = welfareData(8).mutableCopy();
    d.dictStorage()->set("items", Value::null());
    return d;
  }();
  const Value superNullItems = [] {
    Value d = superData("1", "5").mutableCopy();
    d.dictStorage()->set("items", Value::null());
    return d;
  }();
  // The welfare rule is the title, a line break and the rule text. A title or rule of the wrong
  // kind counts as empty, and a rule without a title stands alone with no line break in front.
  const Case cases[] = {
      {"refused", ChannelGameServer::refused("忙"), ChannelGameServer::refused("忙"), 6, 6,
       "福利转盘\n每次抽奖消耗一次次数"},
      {"no data", ChannelGameServer::accepted(), ChannelGameServer::accepted(), 6, 6,
       "福利转盘\n每次抽奖消耗一次次数"},
      {"status a number", Value::dict({{"status", 200}, {"data", welfareData(4)}}),
       Value::dict({{"status", 200}, {"data", superData("1", "5", 4)}}), 4, 4,
       "福利转盘\n每次抽奖消耗一次次数"},
      {"null items", ChannelGameServer::accepted(nullItems),
       ChannelGameServer::accepted(superNullItems), 6, 6, "福利转盘\n每次抽奖消耗一次次数"},
      {"items a text", ChannelGameServer::accepted(Value::dict({{"items", "x"}})),
       ChannelGameServer::accepted(Value::dict({{"items", "x"}, {"select_extra_items", 3}})), 0, 0,
       ""},
      {"title null, rule an object",
       ChannelGameServer::accepted(Value::dict({{"items", "x"},
                                                {"active_title", Value::null()},
                                                {"active_rule", Value::dict({{"r", 1}})}})),
       ChannelGameServer::accepted(Value::dict({{"items", "x"}})), 0, 0, ""},
      {"rule alone",
       ChannelGameServer::accepted(Value::dict({{"items", "x"}, {"active_rule", "每次一次"}})),
       ChannelGameServer::accepted(Value::dict({{"items", "x"}})), 0, 0, "每次一次"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    game_.reply(loadPath(Kind::Welfare), ChannelGameServer::accepted(welfareData(6)));
    game_.reply(loadPath(Kind::Super), ChannelGameServer::accepted(superData("1", "5", 6)));
    auto hall = openOn(Kind::Welfare);
    ASSERT_TRUE(ringHas(hall, Kind::Welfare, 6u));
    game_.reply(loadPath(Kind::Welfare), c.welfare);
    game_.reply(loadPath(Kind::Super), c.super);
    const std::size_t w = game_.requestCount(loadPath(Kind::Welfare));
    const std::size_t s = game_.requestCount(loadPath(Kind::Super));
    hall->getInfiniteresWelfareData();
    hall->getInfiniteresSuperWelfareData();
    // Waits first for both requests to reach the server and then for things to settle. Reading the
    // rings sooner could pass the "unchanged" rows merely because the reply had not been handled
    // yet.
    ASSERT_TRUE(waitFor([&] {
      return game_.requestCount(loadPath(Kind::Welfare)) > w &&
             game_.requestCount(loadPath(Kind::Super)) > s;
    }));
    settle();
    EXPECT_EQ(hall->cellArray(Kind::Welfare).size(), c.welfareRing);
    EXPECT_EQ(hall->cellArray(Kind::Super).size(), c.superRing);
    EXPECT_EQ(hall->welfarerule(), c.welfareRule);
    hall->closeClick();
    os::testing::runUntilIdle();
    game_.resetScripts();
  }
}

// The first and third entries form the ring. The second has no "is_super" at all and still counts
// as a centre prize; the fourth, marked 2, then replaces it.
TEST_F(ZELTResourceTurntablesTest, EveryEntryButZeroIsTheCentrePrizeTheLaterOneWins) {
  Value items = Value::array(
      {ChannelGameServer::prize("1", "一", "1"), Value::dict({{"name", "无标记"}, {"amount", "2"}}),
       ChannelGameServer::prize("3", "三", "3"), Value::dict({{"name", "二号"}, {"is_super", 2}})});
  game_.reply(
      loadPath(Kind::Welfare),
      ChannelGameServer::accepted(Value::dict({{"items", items}, {"user_welfare_nums", 4}})));
  auto hall = openOn(Kind::Welfare);
  ASSERT_TRUE(ringHas(hall, Kind::Welfare, 2u));
  EXPECT_EQ(os::describe(hall->centerObj(Kind::Welfare)->name), "二号");
  EXPECT_EQ(hall->countLabel(Kind::Welfare)->text(), "4");
  EXPECT_EQ(hall->welfarerule(), "");
  // The ring's second sector is the third entry of the list, so its amount is 3: entries taken as
  // centre prize leave no gap in the ring.
  EXPECT_EQ(hall->cellArray(Kind::Welfare)[1]->num()->text(), "×3");
}

TEST_F(ZELTResourceTurntablesTest, CentreTipsLiveOneSecondFromTheFirstTap) {
  for (ZELTStoreLayout layout : {ZELTStoreLayout::Landscape, ZELTStoreLayout::Portrait}) {
    SCOPED_TRACE(layoutName(layout));
    auto hall = openOn(Kind::Super, layout);
    ASSERT_TRUE(ringHas(hall, Kind::Super, 9u));
    auto centre = hall->superturnTableImg()->subviews().back();
    ASSERT_TRUE(os::testing::tap(centre));
    ASSERT_EQ(hall->tipsArray().size(), 1u);
    auto first = hall->tipsArray()[0];
    EXPECT_EQ(first->text(), "额外大奖");
    EXPECT_EQ(first->superview(), hall->superwelfareView());
    // Converting to a null view gives window coordinates. The tip's origin inside the pane is that
    // window origin plus the offset, 60 up in portrait and 80 left and 20 up in landscape; the
    // numbers are not converted into the pane's own coordinates.
    const os::ui::Rect R = centre->convertRectToView(centre->bounds(), nullptr);
    const os::ui::Point offset =
        layout == ZELTStoreLayout::Portrait ? os::ui::Point{0, -60} : os::ui::Point{-80, -20};
    EXPECT_EQ(first->frame().origin, (os::ui::Point{R.origin.x + offset.x, R.origin.y + offset.y}));
    os::testing::advance(0.5);
    ASSERT_TRUE(os::testing::tap(centre));
    auto second = hall->tipsArray().back();
    EXPECT_FALSE(first->superview());
    EXPECT_TRUE(second->superview());
    os::testing::advance(0.501);  // the first tap's timer takes every tip away
    EXPECT_FALSE(second->superview());
    hall->closeClick();
    // The second tap's timer is due at 1.5 s and still pending here; this lets it fire before the
    // next layout opens a hall.
    os::testing::advance(1.0);
  }
}

// A sector's tips follow the same timing as the centre's but are kept by the cell and placed on
// the wheel. Taps at 0 and 0.6 s leave no tip at 1.001 s.
TEST_F(ZELTResourceTurntablesTest, SectorTipsAndAmounts) {
  for (ZELTStoreLayout layout : {ZELTStoreLayout::Landscape, ZELTStoreLayout::Portrait}) {
    SCOPED_TRACE(layoutName(layout));
    auto hall = openOn(Kind::Welfare, layout);
    ASSERT_TRUE(ringHas(hall, Kind::Welfare, 8u));
    auto cell = hall->cellArray(Kind::Welfare)[0];
    EXPECT_EQ(cell->num()->text(), "×10");
    ASSERT_TRUE(cell->num()->hasAttributedText());
    // Kept in a named local because shadow() returns a pointer that may lead into this value; a
    // temporary would be gone before the checks below.
    const os::text::AttributeValue shadowValue =
        cell->num()->attributedText().attributeAtIndex(os::text::kShadowAttributeName, 0);
    const os::text::Shadow* shadow = shadowValue.shadow();
    ASSERT_TRUE(shadow);
    EXPECT_EQ(shadow->shadowOffset, (os::ui::Size{-1, 1}));
    EXPECT_EQ(shadow->shadowBlurRadius, 1);
    // An unlit sector shows no background at all. The light is nothing but the image of the
    // selected state, so lighting a sector means selecting its button.
    EXPECT_EQ(cell->selectBtn()->backgroundImageForState(os::ui::kControlStateNormal), nullptr);
    EXPECT_TRUE(isArtwork(cell->selectBtn()->backgroundImageForState(os::ui::kControlStateSelected),
                          "turnablechoose"));
    ASSERT_TRUE(os::testing::tap(cell->selectBtn()));
    ASSERT_EQ(cell->tipsArray().size(), 1u);
    auto first = cell->tipsArray()[0];
    EXPECT_EQ(first->text(), "奖品1");
    EXPECT_EQ(first->superview(), hall->turnTableImg());
    const os::ui::Point origin =
        cell->selectBtn()->convertRectToView(cell->selectBtn()->bounds(), nullptr).origin;
    // The two layouts swap the offsets: the tip goes 160 up and 20 left in portrait, 160 left and
    // 20 up in landscape.
    const os::ui::Point expected = layout == ZELTStoreLayout::Portrait
                                       ? os::ui::Point{origin.x - 20, origin.y - 160}
                                       : os::ui::Point{origin.x - 160, origin.y - 20};
    EXPECT_EQ(first->frame().origin, expected);
    os::testing::advance(0.6);
    ASSERT_TRUE(os::testing::tap(cell->selectBtn()));
    auto second = cell->tipsArray().back();
    EXPECT_FALSE(first->superview());
    EXPECT_TRUE(second->superview());
    os::testing::advance(0.401);
    EXPECT_FALSE(second->superview());
    hall->closeClick();
    os::testing::advance(1.0);
  }
}

TEST_F(ZELTResourceTurntablesTest, TheHallClosedMidSpinStillShowsThePopUp) {
  auto hall = openOn(Kind::Welfare);
  ASSERT_TRUE(startSpin(hall, Kind::Welfare));
  std::weak_ptr<ZELTResourceHallView> weak = hall;
  hall->closeClick();
  // With the window's hold and this pointer gone, the running spin is what keeps the hall alive
  // until its last step.
  hall.reset();
  os::testing::runUntilIdle();
  EXPECT_FALSE(weak.expired());  // the spin holds it
  EXPECT_FALSE(weak.lock()->superview());
  os::testing::advance(8 * 0.08 + 0.001);
  os::testing::runUntilIdle();
  auto pop = onePop();
  ASSERT_TRUE(pop);
  // Being on a window shows that the pop-up was really shown, although the hall it came from had
  // already left the screen.
  EXPECT_TRUE(pop->window());
}

// The name label is 19 wider than its text and centred in a width of 228: text of 150 gives 169,
// at x = 59 / 2 = 29.5. A long name stops at 218, which puts it at x = 5, and wraps to more than
// one line.
TEST_F(ZELTResourceTurntablesTest, OnePrizeNameLabelsFitTheirText) {
  auto pop = ZELTTurnOneGiftPopView::make();
  const auto font = os::text::Font::systemFontOfSize(10);
  // Measures within a width of 200 and without a height limit, then rounds up, so that a fraction
  // of a point does not cut the text.
  auto measured = [&](const std::string& text) {
    return std::ceil(os::text::boundingRectWithSize(text, {200, FLT_MAX},
                                                    os::text::kStringDrawingUsesLineFragmentOrigin,
                                                    {{os::text::kFontAttributeName, font}})
                         .size.width);
  };
  // A name measuring 150 wide (ideographs, letters and narrow letters).
  std::string name150;
  // The width of a glyph depends on the installed font, so a fitting name is searched for instead
  // of written down. The empty() tests end all three loops at the first hit; otherwise the search
  // stops after at most 17 * 13 * 13 = 2873 names.
  for (int n = 0; n <= 16 && name150.empty(); ++n) {
    for (int m = 0; m <= 12 && name150.empty(); ++m) {
      for (int k = 0; k <= 12 && name150.empty(); ++k) {
        std::string s;
        for (int x = 0; x < n; ++x) s += "奖";
        s += std::string(static_cast<std::size_t>(m), 'a') +
             std::string(static_cast<std::size_t>(k), 'i');
        if (measured(s) == 150) name150 = s;
      }
    }
  }
  ASSERT_FALSE(name150.empty());
  pop->setName(name150);
  EXPECT_EQ(pop->nameLabel()->frame().size.width, 169);
  EXPECT_EQ(pop->nameLabel()->frame().origin.x, (228 - 169) / 2.0);
  EXPECT_EQ(pop->nameLabel()->frame().origin.y, 94);
  pop->setName("一个很长很长很长很长很长很长很长很长很长很长很长很长很长很长的奖品名字*1");
  EXPECT_EQ(pop->nameLabel()->frame().size.width, 218);
  EXPECT_EQ(pop->nameLabel()->frame().origin.x, 5);
  EXPECT_GT(pop->nameLabel()->frame().size.height, 20);
}

// Portrait places two slots in the first row, 98 apart, and begins the second row 90 lower and
// further left. Landscape keeps the third slot in its single row. The slots are laid out by
// setProp_listArray, before the pop-up is shown.
TEST_F(ZELTResourceTurntablesTest, FivePrizeSlotsInBothTwins) {
  std::vector<Value> prizes;
  for (int i = 0; i < 3; ++i) prizes.push_back(ChannelGameServer::prize("1", "钻石", "10"));
  useScreen(ZELTStoreLayout::Portrait);
  auto portrait = ZELTVETurnFiveGiftPopView::make();
  portrait->setProp_listArray(Value::array(prizes));
  ASSERT_EQ(portrait->slots().size(), 3u);
  EXPECT_EQ(portrait->slots()[0]->frame(), os::ui::Rect(94, 40, 62, 80));
  EXPECT_EQ(portrait->slots()[1]->frame(), os::ui::Rect(192, 40, 62, 80));
  EXPECT_EQ(portrait->slots()[2]->frame(), os::ui::Rect(45, 130, 62, 80));
  auto landscape = ZELTTurnFiveGiftPopView::make();
  landscape->setProp_listArray(Value::array(prizes));
  EXPECT_EQ(landscape->slots()[2]->frame(), os::ui::Rect(208, 60, 62, 180));
  EXPECT_TRUE(os::testing::findViewByText(landscape, "钻石*10"));
  landscape->show();
  EXPECT_EQ(landscape->frame().size, (os::ui::Size{506, 275}));
  EXPECT_EQ(landscape->center(), window_->center());
  landscape->closeClick();
  os::testing::runUntilIdle();
  EXPECT_FALSE(landscape->superview());
}

// The rect is in points and the crop takes three pixels for each, whatever the screen's scale. 190
// gives 570, 123.6 gives 370.8 and is rounded to 371, and 300 would give 900 but stops at the
// bitmap's 618. Zero, NaN and infinite widths must give no image instead of a broken crop.
TEST(ZELTSizeImageTest, TheCropIsThreePixelsPerPoint) {
  auto bitmap = os::graphics::Bitmap::create(618, 120, os::graphics::PixelFormat::straightRGBA());
  auto image = os::graphics::Image::imageWithCGImage(bitmap);
  struct Case {
    os::ui::Rect rect;
    long width, height;  // pixels, 0 for no image
  };
  const Case cases[] = {{{0, 0, 190, 40}, 570, 120}, {{0, 0, 123.6, 40}, 371, 120},
                        {{0, 0, 300, 40}, 618, 120}, {{0, 0, 0, 40}, 0, 0},
                        {{0, 0, NAN, 40}, 0, 0},     {{0, 0, INFINITY, 40}, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rect.size.width);
    auto cropped = ZELTSizeImage::interceptionWithRect(image, c.rect);
    if (c.width == 0) {
      EXPECT_FALSE(cropped);
      // There is no bitmap to measure without an image, so the size checks are skipped for these
      // rows.
      continue;
    }
    ASSERT_TRUE(cropped);
    EXPECT_EQ(static_cast<long>(cropped->CGImage()->width()), c.width);
    EXPECT_EQ(static_cast<long>(cropped->CGImage()->height()), c.height);
    // The result carries the screen's scale and not 3, so its size in points can differ from that
    // of the requested rect on screens of another scale.
    EXPECT_EQ(cropped->scale(), os::ui::Screen::mainScreen().scale());
  }
  EXPECT_FALSE(ZELTSizeImage::interceptionWithRect(nullptr, os::ui::Rect(0, 0, 1, 1)));
}

// The duration covers one direction only: with autoreverse, a full blink at 0.5 s takes 1.0 s.
// FLT_MAX repeats are endless in practice. 0.5 is exact in float, so the duration can be compared
// for equality after its conversion to double.
TEST(ZELTResourceHallAnimationTest, TheBlinkFadesOutAndBackForEver) {
  auto blink = ZELTResourceHallView::opacityForever_Animation(0.5f);
  EXPECT_EQ(blink->keyPath, "opacity");
  EXPECT_EQ(blink->fromValue.doubleValue(), 1.0);
  EXPECT_EQ(blink->toValue.doubleValue(), 0.0);
  EXPECT_TRUE(blink->autoreverses);
  EXPECT_EQ(blink->duration, 0.5);
  EXPECT_EQ(blink->repeatCount, FLT_MAX);
  EXPECT_FALSE(blink->removedOnCompletion);
  EXPECT_EQ(blink->fillMode, os::ui::kFillModeForwards);
  EXPECT_EQ(blink->timingFunction, os::ui::kTimingFunctionEaseIn);
}

}  // namespace
