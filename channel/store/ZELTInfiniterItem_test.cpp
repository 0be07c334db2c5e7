/*
 * Drives the goods card through real taps against a scripted game server and checks what the card
 * shows and what it sent. The card helper builds a filled card on the key window, and most tests
 * run it in both layouts, since the twins share their logic but not their frames. Replies arrive
 * asynchronously, so a test taps, waits for a HUD text or a notice, and then looks at the
 * requests. HUD, scripted replies and observers outlive a single case, so the loops clear them
 * between passes.
 */
#include "channel/store/ZELTInfiniterItem.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <mutex>

#include "channel/store/ResourceHallTestSupport_test.h"
#include "channel/store/ZELTInfiniterModel.h"
#include "channel/store/ZELTStoreNotifications.h"
#include "channel/store/ZELTStoreServer.h"
#include "channel/store/ZELTVerInfiniterItem.h"
#include "os/crypto/Digest.h"
#include "os/text/Font.h"
#include "os/text/StringDrawing.h"

namespace {

using os::Value;
using resource_testing::good;
using resource_testing::ResourceHallTest;
using store_testing::kUserInfo;

// Adds the card builder and an artwork check to the shared resource-hall fixture, which supplies
// the window and the server.
class ZELTInfiniterItemTest : public ResourceHallTest {
 protected:
  // A card of the layout with the good, on the key window.
  std::shared_ptr<ZELTInfiniterItem> card(ZELTStoreLayout layout, const Value& entry) {
    useScreen(layout);
    std::shared_ptr<ZELTInfiniterItem> item = layout == ZELTStoreLayout::Portrait
                                                  ? ZELTVerInfiniterItem::make()
                                                  : ZELTInfiniterItem::make();
    // The size comes from the metrics, so the lowest buttons lie inside the card and can be hit:
    // in landscape they end at 257 + 22 = 279 of 290, in portrait at 212 + 22 = 234 of 260.
    item->setFrame(os::ui::Rect(10, 10, item->metrics().card.width, item->metrics().card.height));
    auto model = std::make_shared<ZELTInfiniterModel>();
    model->setValuesForKeysWithDictionary(entry);
    item->setUserInfo(kUserInfo);
    item->setModel(model);
    // Taps are delivered to views in a window, so the card has to be on it before a test taps a
    // button.
    window_->addSubview(item);
    return item;
  }
  bool hasArtwork(const std::shared_ptr<os::ui::Button>& button, const char* name) {
    return isArtwork(button->backgroundImageForState(os::ui::kControlStateNormal), name);
  }
};

// Needs neither screen nor server. The entry's "id" lands in listid, "colour" has no field and is
// dropped, and a value that is no dictionary leaves the earlier fields as they were.
TEST(ZELTInfiniterModelTest, TheServerIdFillsListidAndUnknownKeysAreIgnored) {
  ZELTInfiniterModel model;
  model.setValuesForKeysWithDictionary(
      Value::dict({{"id", 17}, {"title", "礼包"}, {"colour", "red"}}));
  // Compared as a value, not as text: the id stays the number the server sent.
  EXPECT_TRUE(model.listid.isEqual(Value(17)));
  EXPECT_EQ(os::describe(model.title), "礼包");
  EXPECT_TRUE(model.money.isNil());
  model.setValuesForKeysWithDictionary(Value("not a dictionary"));
  EXPECT_TRUE(model.listid.isEqual(Value(17)));
}

// Covers each way is_buy and the flags can combine into a look: text or number, absent, and values
// outside "0" and "1".
TEST_F(ZELTInfiniterItemTest, ButtonsFollowIsBuyAndTheThreeFlags) {
  enum Look { Hidden, Claimable, Claimed };
  struct Case {
    const char* title;
    Value entry;
    bool buy;
    Look coin, welfare, super;
  };
  // The last four arguments of good are is_buy and the coin, welfare and super flags. In the
  // second row "0", "1", "7" must give claimable, claimed and hidden.
  const Case cases[] = {
      {"not bought", good("1", "0", "0", "0", "0"), true, Hidden, Hidden, Hidden},
      {"bought", good("1", "1", "0", "1", "7"), false, Claimable, Claimed, Hidden},
      {"bought as a number", good("1", 1, 0, 1, "0"), false, Claimable, Claimed, Claimable},
      {"no is_buy", good("1", Value(), "0", "0", "0"), false, Hidden, Hidden, Hidden},
      {"bought, no flags", good("1", "1", Value(), Value(), Value()), false, Hidden, Hidden,
       Hidden},
      {"another is_buy", good("1", "2", "0", "0", "0"), false, Hidden, Hidden, Hidden},
  };
  for (ZELTStoreLayout layout : {ZELTStoreLayout::Landscape, ZELTStoreLayout::Portrait}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(layoutName(layout)) + " " + c.title);
      auto item = card(layout, c.entry);
      EXPECT_EQ(item->buyBtn()->isHidden(), !c.buy);
      if (c.buy) {
        EXPECT_EQ(item->buyBtn()->titleForState(os::ui::kControlStateNormal), "30元购买");
        EXPECT_TRUE(hasArtwork(item->buyBtn(), "rehallbtn"));
      }
      const std::pair<std::shared_ptr<os::ui::Button>, Look> claims[] = {
          {item->coinBtn(), c.coin},
          {item->welfareBtn(), c.welfare},
          {item->superwelfareBtn(), c.super}};
      for (const auto& [button, look] : claims) {
        EXPECT_EQ(button->isHidden(), look == Hidden);
        // Artwork and interaction carry no meaning on a hidden button, as showClaim leaves them
        // unchanged there.
        if (look == Hidden) continue;
        EXPECT_TRUE(hasArtwork(button, look == Claimable ? "rehallbtn" : "rehallbtnalget"));
        EXPECT_EQ(button->isUserInteractionEnabled(), look == Claimable);
      }
      // A visible coin button shows the good was bought, and then all three titles are set, even
      // on a button whose own flag hides it.
      if (!item->coinBtn()->isHidden()) {
        EXPECT_EQ(item->coinBtn()->titleForState(os::ui::kControlStateNormal), "领取300");
        EXPECT_EQ(item->welfareBtn()->titleForState(os::ui::kControlStateNormal), "领取福利转盘×1");
        EXPECT_EQ(item->superwelfareBtn()->titleForState(os::ui::kControlStateNormal),
                  "领取超级转盘×2");
      }
      // Each card is placed at the same spot, so the old one is taken away before the next is
      // added.
      item->removeFromSuperview();
    }
  }
}

// Measures the title independently of the card and expects the description to move down by just
// that height.
TEST_F(ZELTInfiniterItemTest, ALongTitlePushesTheDescriptionDown) {
  const std::string longTitle = "一个名字很长很长很长很长很长很长很长很长很长很长的无限资源礼包";
  for (ZELTStoreLayout layout : {ZELTStoreLayout::Landscape, ZELTStoreLayout::Portrait}) {
    SCOPED_TRACE(layoutName(layout));
    auto item = card(layout, good("1", "0", "0", "0", "0", longTitle));
    const auto& m = item->metrics();
    const double h1 =
        std::ceil(os::text::boundingRectWithSize(
                      longTitle, {m.textWidth, FLT_MAX},
                      os::text::kStringDrawingUsesLineFragmentOrigin,
                      {{os::text::kFontAttributeName, os::text::Font::boldSystemFontOfSize(8)}})
                      .size.height) +
        1;
    // A single line at size 8 stays well under 20, so this makes sure the title really wraps and
    // the case tests something.
    EXPECT_GT(h1, 20);  // several lines
    EXPECT_EQ(item->title()->frame(),
              os::ui::Rect(m.title.origin.x, m.title.origin.y, m.textWidth, h1));
    // Holds as long as the description is not stopped at the buttons: 114 + h1 may reach 205 in
    // landscape and 103 + h1 may reach 188 in portrait. A longer title would need the limited
    // value here.
    EXPECT_EQ(item->contentLabel()->frame().origin.y, m.contentTop + h1);
    EXPECT_EQ(item->contentLabel()->frame().origin.x, m.content.origin.x);
    EXPECT_EQ(item->title()->text(), longTitle);
    EXPECT_EQ(item->contentLabel()->text(), "购买即得海量资源");
    EXPECT_EQ(item->gameCoin()->text(), "300");
    // The default title of good is shorter, so its description must start higher than the one
    // under the long title.
    auto shortItem = card(layout, good("1"));
    EXPECT_LT(shortItem->contentLabel()->frame().origin.y, item->contentLabel()->frame().origin.y);
  }
}

// Follows one purchase from the tap to the signed form and on to the notice posted for the
// accepted order.
TEST_F(ZELTInfiniterItemTest, APurchaseSignsItsNineFieldsAndPostsTheNotice) {
  for (ZELTStoreLayout layout : {ZELTStoreLayout::Landscape, ZELTStoreLayout::Portrait}) {
    SCOPED_TRACE(layoutName(layout));
    // Drops the requests of the previous layout, so the one found below belongs to this pass.
    game_.clearRequests();
    auto item = card(layout, good(17, "0"));
    // The purchase reply is handled on the session's queue, so the observer may run off the main
    // thread; the lock guards the list it shares with the test.
    std::mutex lock;
    std::vector<Value> notices;
    os::foundation::NotificationCenter::defaultCenter().addObserver(
        this, ZELTResourcePAYNotification, nullptr, [&](const os::foundation::Notification& n) {
          std::lock_guard<std::mutex> hold(lock);
          notices.push_back(n.object);
        });
    ASSERT_TRUE(os::testing::tap(item->buyBtn()));
    ASSERT_TRUE(waitFor([&] {
      std::lock_guard<std::mutex> hold(lock);
      return !notices.empty();
    }));
    // The observer refers to lock and notices by reference, so it has to go before they leave
    // scope at the end of the pass.
    os::foundation::NotificationCenter::defaultCenter().removeObserver(this);
    auto request = game_.lastRequestTo("charge/resorder");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "POST");
    const auto& form = request->form;
    ASSERT_EQ(form.size(), 9u);
    // The random text differs per order, so it is read from the form, checked for its length of 5,
    // and then used to rebuild the expected signature.
    const std::string random = form.at("random");
    EXPECT_EQ(random.size(), 5u);
    // The signature is the MD5 of the values joined without separators: u1, 1001, s1, sr1, 17,
    // then the random text and the store key. The service and role names are sent but not signed.
    const std::map<std::string, std::string> expected = {
        {"super_user_id", "u1"},
        {"game_id", "1001"},
        {"service_id", "s1"},
        {"service_name", "一服"},
        {"role_id", "sr1"},
        {"role_name", "玩家"},
        {"good_id", "17"},
        {"random", random},
        {"sign", os::crypto::md5Hex("u11001s1sr117" + random + ZELTStoreServer::kStoreKey)}};
    EXPECT_EQ(form, expected);
    std::lock_guard<std::mutex> hold(lock);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(os::describe(notices[0]["good_name"]), "无限资源礼包");
    EXPECT_EQ(os::describe(notices[0]["good_id"]), "17");
    EXPECT_EQ(os::describe(notices[0]["money"]), "30");
    // rfind from position 0 can match at the start alone, so this checks that the order id begins
    // with "GS".
    EXPECT_EQ(os::describe(notices[0]["order_id"]).rfind("GS", 0), 0u);
    EXPECT_EQ(os::describe(notices[0]["remark"]), "");
    // Runs the main-queue work still pending, so a HUD queued by the purchase would be visible by
    // the check below.
    os::testing::runUntilIdle();
    EXPECT_EQ(hudText(), "");  // no HUD of its own
  }
}

// A purchase that is not accepted must show a message and post no notice.
TEST_F(ZELTInfiniterItemTest, ARefusedPurchaseShowsTheServersMessage) {
  struct Case {
    Value reply;
    const char* hud;
  };
  // The second reply has a status but no "msg", so the general network text is expected instead.
  const Case cases[] = {{ChannelGameServer::refused("库存不足"), "库存不足"},
                        {Value::dict({{"status", "300"}}), "网络请求发生未知错误，请稍后再试！"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hud);
    game_.reply("charge/resorder", c.reply);
    int notices = 0;
    os::foundation::NotificationCenter::defaultCenter().addObserver(
        this, ZELTResourcePAYNotification, nullptr,
        [&](const os::foundation::Notification&) { ++notices; });
    auto item = card(ZELTStoreLayout::Landscape, good("1"));
    ASSERT_TRUE(os::testing::tap(item->buyBtn()));
    EXPECT_TRUE(waitForHUD(c.hud));
    os::foundation::NotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_EQ(notices, 0);
    // Cleared so that the next case waits for its own text and does not see this one.
    ZELTProgressHUD::dismiss();
    os::testing::runUntilIdle();
  }
}

// Each claim must send one request, turn its own button and call at most the block of its own
// turntable.
TEST_F(ZELTInfiniterItemTest, ClaimsTurnTheirButtonAndReloadOnlyTheirTurntable) {
  struct Case {
    const char* type;
    const char* path;
    bool refused;
    int welfareReloads, superReloads;
  };
  // The last row repeats the welfare claim with a refusal: no block runs and the button can still
  // be tapped.
  const Case cases[] = {
      {"coin", "infiniteres/getcoin", false, 0, 0},
      {"welfare", "infiniteres/getwelfare", false, 1, 0},
      {"super", "infiniteres/getsuperwelfare", false, 0, 1},
      {"welfare", "infiniteres/getwelfare", true, 0, 0},
  };
  for (ZELTStoreLayout layout : {ZELTStoreLayout::Landscape, ZELTStoreLayout::Portrait}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(layoutName(layout)) + " " + c.type + (c.refused ? " refused" : ""));
      // Removes the refusal scripted in the last row, which would otherwise also answer the
      // welfare claim of the portrait pass.
      game_.resetScripts();
      if (c.refused) game_.reply(c.path, ChannelGameServer::refused("已领取"));
      // Bought with all three flags "0", so whichever button the case picks is visible and
      // enabled.
      auto item = card(layout, good("42", "1", "0", "0", "0"));
      int welfare = 0, super = 0;
      item->setWelfareBlock([&] { ++welfare; });
      item->setSuperwelfareBlock([&] { ++super; });
      const std::string type = c.type;
      auto button = type == "coin"      ? item->coinBtn()
                    : type == "welfare" ? item->welfareBtn()
                                        : item->superwelfareBtn();
      // Requests of earlier cases still count, so the test compares with the number before the
      // tap.
      const std::size_t before = game_.requestCount(c.path);
      ASSERT_TRUE(os::testing::tap(button));
      EXPECT_TRUE(waitForHUD(c.refused ? "已领取" : "领取成功"));
      auto request = game_.lastRequestTo(c.path);
      ASSERT_TRUE(request);
      EXPECT_EQ(game_.requestCount(c.path), before + 1);
      const std::map<std::string, std::string> query = {
          {"game_id", "1001"}, {"role_id", "sr1"}, {"server_id", "s1"}, {"good_id", "42"}};
      EXPECT_EQ(request->queryItems, query);
      EXPECT_EQ(welfare, c.welfareReloads);
      EXPECT_EQ(super, c.superReloads);
      EXPECT_TRUE(hasArtwork(button, c.refused ? "rehallbtn" : "rehallbtnalget"));
      // After a refusal the button stays enabled for another try; after an accepted claim it is
      // off.
      EXPECT_EQ(button->isUserInteractionEnabled(), c.refused);
      ZELTProgressHUD::dismiss();
      os::testing::runUntilIdle();
      item->removeFromSuperview();
    }
  }
}

// Checks that role values are escaped one by one when the claim's query is put together.
TEST_F(ZELTInfiniterItemTest, RoleValuesStayOneQueryValueEach) {
  // A role context whose values hold the query's own separators.
  std::string info = kUserInfo;
  // A text that does not occur makes find return npos and replace throw std::out_of_range, so a
  // changed fixture string fails the test instead of leaving it without effect.
  const auto replace = [&](const std::string& from, const std::string& to) {
    info.replace(info.find(from), from.size(), to);
  };
  // Unescaped, the "&" would end server_id and start a second good_id, "#" would cut off the rest
  // as a fragment, and "+" could be read as a space.
  replace(R"("service_id" : "s1")", R"("service_id" : "s1&good_id=999")");
  replace(R"("super_role_id" : "sr1")", R"("super_role_id" : "r 1#x+y%")");
  auto item = card(ZELTStoreLayout::Landscape, good("42", "1", "0", "0", "0"));
  // Replaces the context given by the card helper. The claim parses userInfo_ at the tap, so a
  // value set after the model still counts.
  item->setUserInfo(info);
  ASSERT_TRUE(os::testing::tap(item->coinBtn()));
  EXPECT_TRUE(waitForHUD("领取成功"));
  auto request = game_.lastRequestTo("infiniteres/getcoin");
  ASSERT_TRUE(request);
  const std::map<std::string, std::string> query = {{"game_id", "1001"},
                                                    {"role_id", "r 1#x+y%"},
                                                    {"server_id", "s1&good_id=999"},
                                                    {"good_id", "42"}};
  EXPECT_EQ(request->queryItems, query);
  // The decoded items alone could hide a stray parameter, so the raw query is searched too: with
  // "=" escaped, this text cannot occur in it.
  EXPECT_EQ(request->query.find("good_id=999"), std::string::npos) << request->query;
}

}  // namespace
