// Every claim of the channel's screens (ZELTClaim::paths()) under the faults
// that leave its outcome unknown: the server did the work, then its answer
// was lost. One request per tap; no failure text; the screen loads its
// claim state again with its own load and shows what the server holds,
// without offering again a reward the server says was claimed.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "channel/ZELTClaim.h"
#include "channel/store/ResourceHallTestSupport_test.h"
#include "channel/store/ZELTGMShopView.h"
#include "channel/store/ZELTInfiniterItem.h"
#include "channel/store/ZELTInfiniterModel.h"
#include "channel/store/ZELTStoreScreenFactory.h"
#include "channel/store/ZELTVedioGiftView.h"
#include "channel/store/ZELTVoucherView.h"
#include "os/base/Describe.h"
#include "tests/servers/VoucherPageServer.h"

namespace {

using os::Value;
using resource_testing::good;
using resource_testing::goodsReply;
using resource_testing::ResourceHallTest;
using resource_testing::superData;
using resource_testing::welfareData;
using store_testing::kUserInfo;
using Kind = ZELTResourceHallView::Kind;

const char* const kHallArtwork[] = {
    "gmbtn",     "gmbtnsel",     "vipgiftbtn", "vipgiftbtnsel", "xianshibtn", "xianshibtnsel",
    "128btn",    "128btnsel",    "xggift",     "xggiftsel",     "desc",       "getbtn",
    "chargebtn", "totalmoneybg", "albuy",      "vediobtn",      "vedioclose"};

// The failure texts a claim of unknown outcome must not show.
const char* const kFailureTexts[] = {"服务器异常！", "连接丢失，请稍后重试！",
                                     "网络请求发生未知错误，请稍后再试！", "领取失败"};

// What a screen offers for one claim, once opened with the reward offered.
struct ClaimScreen {
  std::shared_ptr<void> keep;          // the screen (and what holds it)
  std::function<bool()> tap;           // taps the claim's control (true when it hit)
  std::function<bool()> offered;       // the control offers the reward
  std::function<bool()> shownClaimed;  // the screen shows what the server said
  // Whether the screen holds the control off for a reward claimed (a
  // privilege page's button serves every category, a turntable spins while
  // the server counts: there the server refuses what is gone).
  bool holdsClaimed = true;
};

class StoreClaimsTest : public ResourceHallTest {
 protected:
  void SetUp() override {
    ResourceHallTest::SetUp();
    writeArtwork(kHallArtwork);
    ASSERT_TRUE(voucher_.start());
    ZELTServerConfig::sharedInstance().setVoucherPageHost(voucher_.host());
    ZELTServerConfig::sharedInstance().setChannelGamePlainServerURL(game_.baseURL());
    quietTabs();
  }
  void TearDown() override {
    for (auto& close : closers_) close();
    closers_.clear();
    ResourceHallTest::TearDown();
  }
  // The hall's other tabs stay quiet: their own tests load them.
  void quietTabs() {
    game_.reply("menu/new", ChannelGameServer::refused("关闭"));
    game_.reply("timestore/goodsnew", ChannelGameServer::refused("关闭"));
    game_.reply("levelstore/goodsnew", ChannelGameServer::refused("关闭"));
  }

  // The activity hall on its privilege page (vip or GM), an item chosen.
  ClaimScreen privilegePage(bool vip) {
    const Value categories = Value::array({ChannelGameServer::privilegeCategory(
        vip ? "21" : "11", "类", vip ? "5" : "1", "0",
        Value::array({ChannelGameServer::privilegeItem("1", "钻石", "10")}), "说明")});
    game_.setPrivilegeList(vip, categories);
    ZELTStoreScreenFactory factory;
    auto hall = std::dynamic_pointer_cast<ZELTGMShopView>(
        factory.makeGMShopView(ZELTStoreLayout::Landscape));
    hall->setShop_type("3");
    hall->setPlayerDic(Value::dict());
    hall->setResponseArray(vip ? Value::array({}) : categories);
    hall->setVIPArray(vip ? categories : Value::array({}));
    hall->setMenuBtnArray(Value::array({"1", "2"}));
    hall->setToken("tok");
    hall->setSuper_user_id("u1");
    hall->setUserInfo(kUserInfo);
    hall->setRoleid("sr1");
    hall->show();
    os::testing::runUntilIdle();
    window_->layoutIfNeeded();
    for (const auto& tab : hall->btnArray()) {
      if (tab->tag() == (vip ? 2 : 1)) hall->ClickSegmentView(tab);
    }
    os::testing::runUntilIdle();
    closers_.push_back([hall] { hall->closeClick(); });
    auto page = vip ? hall->vipView() : hall->gmShopView();
    auto stamped = [page] { return os::describe(page->grid()->secondMArr()[0]["is_get"]) == "1"; };
    return {hall, [page] { return os::testing::tap(page->claimButton()); },
            [page, stamped] { return page->claimButton()->isEnabled() && !stamped(); }, stamped,
            false};
  }

  // A goods card of the resource hall with the claim of the kind offered.
  ClaimScreen goodsCard(const char* type) {
    auto card = ZELTInfiniterItem::make();
    card->setFrame(os::ui::Rect(10, 10, card->metrics().card.width, card->metrics().card.height));
    auto model = std::make_shared<ZELTInfiniterModel>();
    model->setValuesForKeysWithDictionary(good("501", "1", "0", "0", "0"));
    card->setUserInfo(kUserInfo);
    card->setModel(model);
    window_->addSubview(card);
    closers_.push_back([card] { card->removeFromSuperview(); });
    const std::string kind = type;
    auto button = [card, kind] {
      return kind == ZELTInfiniterItem::kCoin      ? card->coinBtn()
             : kind == ZELTInfiniterItem::kWelfare ? card->welfareBtn()
                                                   : card->superwelfareBtn();
    };
    auto flag = [card, kind] {
      return os::describe(kind == ZELTInfiniterItem::kCoin      ? card->model()->is_coin
                          : kind == ZELTInfiniterItem::kWelfare ? card->model()->is_welfare
                                                                : card->model()->is_superwelfare);
    };
    return {card, [button] { return os::testing::tap(button()); },
            [button] { return !button()->isHidden() && button()->isUserInteractionEnabled(); },
            [flag] { return flag() == "1"; }};
  }

  // The resource hall on a turntable: a spin of it offered.
  ClaimScreen spin(Kind kind) {
    auto hall = openHall(ZELTStoreLayout::Landscape, goodsReply(1));
    hall->Clickrebtn(kind == Kind::Welfare ? hall->rebtn2().get() : hall->rebtn3().get());
    closers_.push_back([hall] { hall->closeClick(); });
    return {hall,
            [hall, kind] {
              const bool hit = os::testing::tap(hall->clickOneButton(kind));
              os::testing::advance(1.0);  // the debounce
              return hit;
            },
            [hall, kind] { return !hall->isSpinning() && hall->userNums(kind) != "0"; },
            [hall, kind] { return hall->userNums(kind) == "0"; }, false};
  }

  // The resource hall with the super turntable's bar full: its extra prize
  // offered.
  ClaimScreen extraPrize() {
    game_.replyOnce(
        "infiniteres/superwelfareturntable",
        ScriptedJSONServer::Reply::JSON(ChannelGameServer::accepted(superData("5", "5"))));
    auto hall = openHall(ZELTStoreLayout::Landscape, goodsReply(1));
    hall->Clickrebtn(hall->rebtn3().get());
    EXPECT_TRUE(waitFor([&] { return hall->processIcon()->isUserInteractionEnabled(); }));
    closers_.push_back([hall] { hall->closeClick(); });
    return {hall, [hall] { return os::testing::tap(hall->processIcon()); },
            [hall] { return hall->processIcon()->isUserInteractionEnabled(); },
            [hall] { return hall->processIcon()->layer()->allAnimations().empty(); }};
  }

  // The voucher tab with the day's gift offered.
  ClaimScreen dailyGift() {
    game_.replyOnce("luck/index",
                    ScriptedJSONServer::Reply::JSON(ChannelGameServer::accepted(Value::dict(
                        {{"title", "每日礼包"},
                         {"items", Value::array({ChannelGameServer::gift("1", "礼", "3")})}}))));
    auto tab = ZELTVoucherView::make();
    const os::ui::Size screen = os::ui::Screen::mainScreen().bounds().size;
    tab->setFrame(os::ui::Rect(0, 30, screen.width - 60, screen.height - 60));
    window_->addSubview(tab);
    tab->setUserInfo(kUserInfo);
    EXPECT_TRUE(waitFor([&] { return !tab->dayGiftView()->isHidden(); }));
    closers_.push_back([tab] { tab->removeFromSuperview(); });
    auto shown = [tab] { return !tab->dayGiftView()->isHidden() && tab->closeBtn()->isEnabled(); };
    return {tab, [tab] { return os::testing::tap(tab->closeBtn()); }, shown,
            [tab] { return tab->dayGiftView()->isHidden(); }};
  }

  // The free-video reward pop-up: its claim closes it whatever comes.
  ClaimScreen freeVideoReward() {
    auto popup = ZELTVedioGiftView::make();
    popup->setUserInfo(kUserInfo);
    popup->setDicArray(Value::array({ChannelGameServer::gift("1", "礼", "3")}));
    popup->setCloseBlock([] {});
    popup->show();
    return {popup, [popup] { return os::testing::tap(popup->getBtn()); },
            [popup] { return popup->superview() != nullptr; }, [] { return true; }};
  }

  // The screen of a claim path, and how its state load answers that the
  // claim was taken.
  struct Row {
    std::function<ClaimScreen()> open;
    std::function<void()> answerClaimed;
  };
  std::map<std::string, Row> rows() {
    auto goodsClaimed = [this](const char* flag) {
      return [this, flag] {
        Value entry = good("501", "1", "0", "0", "0");
        os::MutableDict copy = os::MutableDict::from(entry.mutableCopy());
        copy.set(flag, "1");
        game_.reply("infiniteres/goodsnew",
                    ChannelGameServer::accepted(Value::dict(
                        {{"list", Value::array({copy.value()})}, {"rule_content", ""}})));
      };
    };
    return {
        // The stand-in remembers a claimed level: its lists stamp it.
        {"store/getgm", {[this] { return privilegePage(false); }, [] {}}},
        {"store/getvip", {[this] { return privilegePage(true); }, [] {}}},
        {"infiniteres/getcoin",
         {[this] { return goodsCard(ZELTInfiniterItem::kCoin); }, goodsClaimed("is_coin")}},
        {"infiniteres/getwelfare",
         {[this] { return goodsCard(ZELTInfiniterItem::kWelfare); }, goodsClaimed("is_welfare")}},
        {"infiniteres/getsuperwelfare",
         {[this] { return goodsCard(ZELTInfiniterItem::kSuper); },
          goodsClaimed("is_superwelfare")}},
        {"infiniteres/getwelfareturntable",
         {[this] { return spin(Kind::Welfare); },
          [this] {
            game_.reply("infiniteres/welfareturntable",
                        ChannelGameServer::accepted(welfareData(8, true, "0")));
          }}},
        {"infiniteres/getsuperwelfareturntable",
         {[this] { return spin(Kind::Super); },
          [this] {
            Value data = superData("5", "6");
            os::MutableDict copy = os::MutableDict::from(data.mutableCopy());
            copy.set("user_superwelfare_nums", "0");
            game_.reply("infiniteres/superwelfareturntable",
                        ChannelGameServer::accepted(copy.value()));
          }}},
        {"infiniteres/getsuperprop",
         {[this] { return extraPrize(); },
          [this] {
            game_.reply("infiniteres/superwelfareturntable",
                        ChannelGameServer::accepted(superData("0", "5")));
          }}},
        {"luck/get",
         {[this] { return dailyGift(); },
          [this] {
            game_.reply("luck/index",
                        ChannelGameServer::accepted(Value::dict({{"items", Value::array({})}})));
          }}},
        {"freevideogift/get", {[this] { return freeVideoReward(); }, [] {}}},
    };
  }

  VoucherPageServer voucher_;
  std::vector<std::function<void()>> closers_;
};

struct Fault {
  const char* name;
  std::function<os::testing::HttpFault()> make;
};

const Fault kFaults[] = {
    {"closed after the work",
     [] {
       os::testing::HttpFault f;
       f.closeAfterHandler = true;
       return f;
     }},
    {"500 after the work",
     [] {
       os::testing::HttpFault f;
       f.status = 500;
       return f;
     }},
    {"no JSON after the work",
     [] {
       os::testing::HttpFault f;
       f.garbageBody = true;
       return f;
     }},
    {"a short body",
     [] {
       os::testing::HttpFault f;
       f.truncateAfter = 5;
       return f;
     }},
};

bool showsFailureText(const std::string& hud) {
  for (const char* text : kFailureTexts) {
    if (hud == text) return true;
  }
  return false;
}

TEST_F(StoreClaimsTest, EveryClaimIsListedWithAScreenAndAStateLoad) {
  const auto table = rows();
  for (const ZELTClaim::Path& path : ZELTClaim::paths()) {
    SCOPED_TRACE(path.claim);
    EXPECT_TRUE(table.count(path.claim)) << "a claim without a row in this table";
    EXPECT_NE(path.stateLoad, nullptr);
    EXPECT_EQ(ZELTClaim::find(path.claim), &path);
  }
  EXPECT_EQ(table.size(), ZELTClaim::paths().size());
  EXPECT_EQ(ZELTClaim::find("store/gmgoods"), nullptr);
}

TEST_F(StoreClaimsTest, AnUnknownOutcomeReloadsTheClaimStateBeforeOfferingAgain) {
  const auto table = rows();
  for (const ZELTClaim::Path& path : ZELTClaim::paths()) {
    const Row& row = table.at(path.claim);
    const bool popup = std::string(path.claim) == "freevideogift/get";
    for (const Fault& fault : kFaults) {
      SCOPED_TRACE(std::string(path.claim) + ", " + fault.name);
      game_.resetScripts();
      quietTabs();
      ZELTProgressHUD::dismiss();
      os::testing::runUntilIdle();
      ClaimScreen screen = row.open();
      settle();
      ASSERT_TRUE(screen.offered());
      os::testing::HttpFault spoil = fault.make();
      spoil.times = 1;
      game_.fault(path.claim, spoil);
      row.answerClaimed();
      const std::size_t claims = game_.requestCount(path.claim);
      const std::size_t loads = game_.requestCount(path.stateLoad);
      ASSERT_TRUE(screen.tap());
      ASSERT_TRUE(waitFor([&] { return game_.requestCount(path.claim) == claims + 1; }));
      if (!popup) {
        // The state is loaded again, and the screen shows what it says.
        EXPECT_TRUE(waitFor([&] { return game_.requestCount(path.stateLoad) > loads; }));
        EXPECT_TRUE(waitFor([&] { return screen.shownClaimed(); }));
      }
      settle();
      os::testing::runUntilIdle();
      EXPECT_FALSE(showsFailureText(hudText())) << hudText();
      EXPECT_FALSE(screen.offered()) << "a reward the server says was claimed is offered again";
      if (screen.holdsClaimed) {
        // A second tap claims nothing more.
        screen.tap();
        settle();
        EXPECT_EQ(game_.requestCount(path.claim), claims + 1);
      }
      for (auto& close : closers_) close();
      closers_.clear();
      os::testing::runUntilIdle();
    }
  }
}

// An unknown outcome whose reload finds the reward still there offers it
// again: the next tap claims it.
TEST_F(StoreClaimsTest, ARewardTheServerStillOffersIsOfferedAgainAfterTheReload) {
  os::testing::HttpFault closed;
  closed.closeWithoutAnswer = true;  // the work is not done
  closed.times = 1;
  ClaimScreen screen = goodsCard(ZELTInfiniterItem::kCoin);
  game_.reply("infiniteres/goodsnew",
              ChannelGameServer::accepted(
                  Value::dict({{"list", Value::array({good("501", "1", "0", "0", "0")})}})));
  game_.fault("infiniteres/getcoin", closed);
  ASSERT_TRUE(screen.tap());
  ASSERT_TRUE(waitFor([&] { return game_.requestCount("infiniteres/goodsnew") == 1; }));
  settle();
  EXPECT_FALSE(showsFailureText(hudText())) << hudText();
  EXPECT_EQ(game_.requestCount("infiniteres/getcoin"), 1u);
  ASSERT_TRUE(waitFor([&] { return screen.offered(); }));
  ASSERT_TRUE(screen.tap());
  EXPECT_TRUE(waitForHUD("领取成功"));
  EXPECT_EQ(game_.requestCount("infiniteres/getcoin"), 2u);
}

}  // namespace
