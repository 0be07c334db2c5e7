/*
 * Drives gift cells through taps on a test window and checks the chips and pick lists a pack
 * produces, the order form the scripted game server receives, and what its reply sets off. A test
 * describes a pack as a dictionary, cellFor turns it into a configured cell, chips and pick reach
 * its slots, and buy returns the posted form. Purchases within one test go to the same server, so
 * buy waits for the request count to rise instead of for a fixed number.
 */
#include "channel/store/ZELTGiftCell.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "channel/store/StoreTestSupport_test.h"
#include "channel/store/ZELTStoreNotifications.h"
#include "channel/store/ZELTStoreServer.h"
#include "channel/store/ZELTVerticalGiftCell.h"
#include "os/base/Describe.h"
#include "os/crypto/Digest.h"

namespace {

using os::Value;
using store_testing::kUserInfo;
using store_testing::StoreTest;

// The id is also part of the name, so gift("a") has the id "a" and the name "礼a", with an amount
// of "1".
Value gift(const std::string& mid) { return ChannelGameServer::gift(mid, "礼" + mid, "1"); }

// The kind, slot count and bought flag are Values, not strings, so that a case can pass the number
// 1 or a text such as "abc". The other fields are constant, which is why expected remarks start
// with "12" and the notice carries "30".
Value pack(Value kind, Value optionalNum, std::vector<Value> fixed, std::vector<Value> optional,
           Value isBuy = Value("0")) {
  return Value::dict({{"good_id", "12"},
                      {"gift_name", "自选礼包"},
                      {"gift_money", "30"},
                      {"is_all_fixed", std::move(kind)},
                      {"is_buy", std::move(isBuy)},
                      {"optional_num", std::move(optionalNum)},
                      {"fixed_gift", Value::array(std::move(fixed))},
                      {"optional_gift", Value::array(std::move(optional))}});
}

class ZELTGiftCellTest : public StoreTest {
 protected:
  // The layout is set before the cell is made because the cell takes its width from the window.
  // setModel comes last, so the pack is configured on a cell that is already sized, on the window
  // and holding its user info. The window keeps the cell until it is removed.
  std::shared_ptr<ZELTGiftCell> cellFor(const Value& dictionary,
                                        ZELTStoreLayout layout = ZELTStoreLayout::Landscape) {
    useLayout(layout);
    std::shared_ptr<ZELTGiftCell> cell =
        layout == ZELTStoreLayout::Portrait
            ? std::make_shared<ZELTVerticalGiftCell>(os::ui::TableViewCellStyle::Default, "cell")
            : std::make_shared<ZELTGiftCell>(os::ui::TableViewCellStyle::Default, "cell");
    cell->setFrame(os::ui::Rect(0, 0, window_->bounds().size.width, 80));
    window_->addSubview(cell);
    cell->setUserInfo(kUserInfo);
    auto model = std::make_shared<ZELTTimeStoreModel>();
    model->setValuesForKeysWithDictionary(dictionary);
    cell->setModel(model);
    return cell;
  }
  // The plus picture is a subview of the strip too; the cast drops it. What remains is in subview
  // order, fixed gifts first and slots after them, so tests can address slots by index.
  static std::vector<std::shared_ptr<ZELTFixBtn>> chips(const std::shared_ptr<ZELTGiftCell>& cell) {
    std::vector<std::shared_ptr<ZELTFixBtn>> out;
    for (const auto& v : cell->fixView()->subviews()) {
      if (auto chip = std::dynamic_pointer_cast<ZELTFixBtn>(v)) out.push_back(chip);
    }
    return out;
  }
  static std::vector<std::string> mids(const ZELTGiftCell::Gifts& gifts) {
    std::vector<std::string> out;
    for (const auto& g : gifts) out.push_back(os::describe(g->mid));
    return out;
  }
  // Taps the slot, then the gift of that id in the chooser.
  void pick(const std::shared_ptr<ZELTFixBtn>& slot, const std::string& mid) {
    // A failed ASSERT leaves only this helper, not the calling test, and needs a void function, so
    // pick returns nothing.
    ASSERT_TRUE(os::testing::tap(slot));
    auto chooser = os::testing::findView<ZELTOptionalGiftView>(window_);
    ASSERT_NE(chooser, nullptr);
    // Runs any pending layout first, so the chips have their places when one of them is tapped.
    window_->layoutIfNeeded();
    for (const auto& v : chooser->subviews()) {
      auto chip = std::dynamic_pointer_cast<ZELTFixBtn>(v);
      if (chip && os::describe(chip->model()->mid) == mid) {
        ASSERT_TRUE(os::testing::tap(chip));
        // Leaves at once, since the tap can change the chooser whose subviews are being walked.
        // Reaching the end of the loop means the id was not offered.
        return;
      }
    }
    FAIL() << "no gift " << mid << " in the chooser";
  }
  // Taps buy and waits for the purchase request.
  std::map<std::string, std::string> buy(const std::shared_ptr<ZELTGiftCell>& cell) {
    // Counted before the tap, so an earlier order cannot satisfy the wait: a second purchase
    // starts at 1 and waits for 2. If no request arrives the result is an empty map, and a
    // caller's at() then throws and fails the test.
    const std::size_t before = game_.requestCount("charge/order");
    EXPECT_TRUE(os::testing::tap(cell->buyBtn()));
    EXPECT_TRUE(waitFor([&] { return game_.requestCount("charge/order") > before; }));
    auto request = game_.lastRequestTo("charge/order");
    return request ? request->form : std::map<std::string, std::string>();
  }
};

TEST_F(ZELTGiftCellTest, ACustomPackNeedsEverySlotFilledAndSendsThePicksInOrder) {
  auto cell = cellFor(pack("1", "2", {gift("a"), gift("b")}, {gift("x"), gift("y"), gift("z")}));
  auto slots = chips(cell);
  // Two fixed gifts and two slots, so slots[2] and slots[3] are the empty ones.
  ASSERT_EQ(slots.size(), 4u);
  ASSERT_TRUE(os::testing::tap(cell->buyBtn()));
  EXPECT_TRUE(waitForHUD("请选择定制礼包"));
  // Checked after the HUD has appeared, when the tap is known to have been handled.
  EXPECT_EQ(game_.requestCount("charge/order"), 0u);

  pick(slots[2], "x");
  pick(slots[3], "y");
  EXPECT_EQ(mids(cell->chooseModelArray()), (std::vector<std::string>{"x", "y"}));
  // The good id and four gifts already make five fields, so no "|0" is added.
  EXPECT_EQ(buy(cell).at("remark"), "12|a|b|x|y");
  // z into the slot showing x: x goes back to the pool.
  pick(slots[2], "z");
  // The picks are kept in the order they were made, not in slot order. Replacing x takes it out
  // and appends z, giving y, z, although z shows in the first slot; the remark below follows the
  // same order.
  EXPECT_EQ(mids(cell->chooseModelArray()), (std::vector<std::string>{"y", "z"}));
  EXPECT_EQ(mids(cell->giftModelArray()), (std::vector<std::string>{"x"}));
  EXPECT_EQ(os::describe(slots[2]->model()->mid), "z");
  EXPECT_EQ(buy(cell).at("remark"), "12|a|b|y|z");
}

TEST_F(ZELTGiftCellTest, ThePacksKindDecidesItsChips) {
  struct Case {
    const char* title;
    Value pack;
    ZELTStoreLayout layout;
    std::vector<double> chipX;
    bool plus;
    bool tag;  // the "私人定制" picture
    std::vector<std::string> fixData;
    const char* remark;
  };
  // Strip heights: 47.25 in landscape (667 x 375), 35 in portrait (375 wide).
  const Case cases[] = {
      {"custom without fixed gifts",
       pack("1", "1", {}, {gift("x")}),
       ZELTStoreLayout::Landscape,
       {60},
       false,
       true,
       {},
       nullptr},
      {"custom without fixed gifts, portrait",
       pack("1", "1", {}, {gift("x")}),
       ZELTStoreLayout::Portrait,
       {25},
       false,
       true,
       {},
       nullptr},
      {"custom with a fixed gift",
       pack("1", "1", {gift("a")}, {gift("x")}),
       ZELTStoreLayout::Landscape,
       {30, 137.25},
       true,
       true,
       {},
       nullptr},
      {"custom without slots",
       pack("1", "0", {gift("a")}, {gift("x")}),
       ZELTStoreLayout::Landscape,
       {30},
       true,
       true,
       {},
       "12|a|0|0|0"},
      {"fixed, first optional only",
       pack("2", "1", {gift("a")}, {gift("x"), gift("y"), gift("z")}),
       ZELTStoreLayout::Portrait,
       {5, 45},
       false,
       false,
       {"a", "x"},
       "12|a|x|0|0"},
      {"fixed, fewer optional than asked",
       pack("2", "5", {gift("a")}, {gift("x")}),
       ZELTStoreLayout::Landscape,
       {30, 107.25},
       false,
       false,
       {"a", "x"},
       "12|a|x|0|0"},
      {"fixed, no gifts",
       pack("2", "abc", {}, {}),
       ZELTStoreLayout::Landscape,
       {},
       false,
       false,
       {},
       "12|0|0|0|0"},
      {"another kind",
       pack("3", "2", {gift("a")}, {gift("x")}),
       ZELTStoreLayout::Landscape,
       {},
       false,
       true,
       {},
       "12|0|0|0|0"},
      {"kind as a number",
       pack(1, "1", {}, {gift("x")}),
       ZELTStoreLayout::Landscape,
       {60},
       false,
       true,
       {},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    auto cell = cellFor(c.pack, c.layout);
    std::vector<double> xs;
    for (const auto& chip : chips(cell)) xs.push_back(chip->frame().origin.x);
    // In landscape, neighbouring gifts are the strip height plus 30 apart: 30 + 47.25 + 30 =
    // 107.25. A custom pack's slot sits another 30 to the right, at 137.25, or at 60 when no fixed
    // gift precedes it. In portrait the gap is 5, so 5 + 35 + 5 = 45.
    EXPECT_EQ(xs, c.chipX);
    EXPECT_EQ(cell->showPlus(), c.plus);
    // Counts all subviews, so a leftover from building the strip would fail here even if it were
    // no chip.
    EXPECT_EQ(cell->fixView()->subviews().size(), c.chipX.size() + (c.plus ? 1 : 0));
    EXPECT_EQ(cell->fixImage()->isHidden(), !c.tag);
    EXPECT_EQ(mids(cell->fixDataArray()), c.fixData);
    // Rows with a null remark have an empty slot. Buying would send nothing and the wait in buy
    // would run out, so they skip it.
    if (c.remark) {
      EXPECT_EQ(buy(cell).at("remark"), c.remark);
    }
    // The next row's cell gets the same origin and height; this one must not stay on the window
    // with it.
    cell->removeFromSuperview();
  }
}

// Covers the flag as the text "1" and as the number 0. The tap helper returns false when the
// button takes no touches.
TEST_F(ZELTGiftCellTest, ABoughtPackCannotBeTapped) {
  auto cell = cellFor(pack("2", "0", {gift("a")}, {}, Value("1")));
  EXPECT_FALSE(cell->buyBtn()->isUserInteractionEnabled());
  EXPECT_TRUE(
      isArtwork(cell->buyBtn()->backgroundImageForState(os::ui::kControlStateNormal), "giftget"));
  EXPECT_FALSE(os::testing::tap(cell->buyBtn()));
  auto onSale = cellFor(pack("2", "0", {gift("a")}, {}, Value(0)));
  EXPECT_TRUE(
      isArtwork(onSale->buyBtn()->backgroundImageForState(os::ui::kControlStateNormal), "tobuy"));
}

TEST_F(ZELTGiftCellTest, APurchaseSendsTenSignedFieldsAndNoticesTheServersRemark) {
  // The server recomputes the signature from the form it received. A wrong one is refused, so no
  // notice arrives and the wait below fails. Its remark differs from the one sent, which shows
  // whose remark the notice carries.
  game_.replyWith("charge/order", [](const os::testing::HttpRequestRecord& request) {
    const bool signedRight =
        request.form.at("sign") == ChannelGameServer::orderSign("charge/order", request.form);
    return ScriptedJSONServer::Reply::JSON(
        signedRight ? ChannelGameServer::accepted(
                          Value::dict({{"order_id", "GS42"}, {"remark", "server remark"}}))
                    : ChannelGameServer::refused("签名错误"));
  });
  std::mutex mutex;
  std::vector<Value> notices;
  // No queue is given, so the block runs on the thread that posts. It shares notices with the
  // waiting test, hence the mutex.
  auto token = os::foundation::NotificationCenter::defaultCenter().addObserverForName(
      ZELTGIFTPAYNotification, nullptr, nullptr, [&](const os::foundation::Notification& n) {
        std::lock_guard lock(mutex);
        notices.push_back(n.object);
      });
  auto cell = cellFor(pack("2", "0", {gift("a")}, {}));
  const auto form = buy(cell);
  // The signed text is u1, 1001, s1, sr1, 12 and the padded remark run together, then random and
  // the key. The service name and role name are sent but not signed. Random differs per order, so
  // the expected map takes it from the form.
  EXPECT_EQ(form.size(), 10u);
  const std::map<std::string, std::string> expected = {
      {"super_user_id", "u1"},
      {"game_id", "1001"},
      {"service_id", "s1"},
      {"service_name", "一服"},
      {"role_id", "sr1"},
      {"role_name", "玩家"},
      {"good_id", "12"},
      {"remark", "12|a|0|0|0"},
      {"random", form.at("random")},
      {"sign", os::crypto::md5Hex("u11001s1sr11212|a|0|0|0" + form.at("random") +
                                  ZELTStoreServer::kStoreKey)}};
  EXPECT_EQ(form, expected);
  // The predicate takes the mutex itself, so the test may lock it only after the wait.
  ASSERT_TRUE(waitFor([&] {
    std::lock_guard lock(mutex);
    return notices.size() == 1;
  }));
  std::lock_guard lock(mutex);
  EXPECT_EQ(os::describe(notices[0]), os::describe(Value::dict({{"good_name", "自选礼包"},
                                                                {"good_id", "12"},
                                                                {"order_id", "GS42"},
                                                                {"remark", "server remark"},
                                                                {"money", "30"}})));
}

// Each of the six context fields falls back to the text "(null)", and the signature uses that same
// text: four times for user, game, service and role, then 12 and the padded remark.
TEST_F(ZELTGiftCellTest, AContextThatIsNoJSONIsSentAndSignedAsNull) {
  auto cell = cellFor(pack("2", "0", {}, {}));
  cell->setUserInfo("not json");
  game_.reply("charge/order", ChannelGameServer::refused("角色不存在"));
  const auto form = buy(cell);
  for (const char* key :
       {"super_user_id", "game_id", "service_id", "service_name", "role_id", "role_name"}) {
    EXPECT_EQ(form.at(key), "(null)") << key;
  }
  EXPECT_EQ(form.at("sign"), os::crypto::md5Hex("(null)(null)(null)(null)1212|0|0|0|0" +
                                                form.at("random") + ZELTStoreServer::kStoreKey));
  EXPECT_TRUE(waitForHUD("角色不存在"));
}

TEST_F(ZELTGiftCellTest, ConfiguringAgainClosesTheChooserAndForgetsThePicks) {
  auto cell = cellFor(pack("1", "2", {}, {gift("x"), gift("y")}));
  pick(chips(cell)[0], "x");
  // Only y is left in the pool, so this tap opens a second chooser, which stays open for the
  // reconfiguration to close.
  ASSERT_TRUE(os::testing::tap(chips(cell)[1]));
  ASSERT_NE(cell->alert(), nullptr);
  EXPECT_EQ(cell->alert()->superview(), window_);
  auto model = std::make_shared<ZELTTimeStoreModel>();
  model->setValuesForKeysWithDictionary(pack("2", "0", {gift("b")}, {}));
  cell->setModel(model);
  // The cell still returns the dismissed chooser, so both it and its cover can be checked for
  // having left the window.
  EXPECT_EQ(cell->alert()->superview(), nullptr);
  EXPECT_EQ(cell->alert()->coverView()->superview(), nullptr);
  EXPECT_TRUE(cell->chooseModelArray().empty());
  EXPECT_EQ(chips(cell).size(), 1u);
}

TEST_F(ZELTGiftCellTest, ASlotTapWithEveryGiftPlacedOpensNothing) {
  auto cell = cellFor(pack("1", "2", {}, {gift("x")}));
  pick(chips(cell)[0], "x");
  // One optional gift for two slots: with x placed the pool is empty. The tap does reach the slot,
  // and finding no chooser also shows that the first one has closed.
  ASSERT_TRUE(os::testing::tap(chips(cell)[1]));
  EXPECT_EQ(os::testing::findView<ZELTOptionalGiftView>(window_), nullptr);
}

}  // namespace
