// The gift-code list against the platform API stand-in: types, claims,
// copying, stale and malformed replies.
#include "platform/usercenter/MVGiftVC.h"

#include <gtest/gtest.h>

#include "os/device/Pasteboard.h"
#include "os/testing/OddTextValues.h"
#include "platform/ui/ROZWindowManager.h"
#include "platform/usercenter/MVGiftCell.h"
#include "platform/usercenter/MVUserCentreScenes.h"
#include "platform/usercenter/UserCentreListsTestSupport_test.h"

namespace {

// Shared start of the gift list tests. open() must have succeeded before typeButton, cell or
// height is called: they lock page_'s weak outlets and use the result without a check.
class MVGiftVCTest : public UserCentreListsTest {
 protected:
  void SetUp() override {
    UserCentreListsTest::SetUp();
    // A fatal assertion in the base leaves just the base's own function, so the failure has to be
    // asked for here before server_ is used.
    if (HasFatalFailure()) return;
    // The third field is the type: two packs of type 0, one of type 2 and none of type 1. The
    // three different counts let a test tell by the row count which type is shown.
    server_.setGifts({{"1", "新手礼包", 0, "金币×100", "2026-12-31", "进游戏后兑换"},
                      {"2", "进阶礼包", 0, "钻石×10", "2026-12-31", "进游戏后兑换"},
                      {"3", "充值礼包", 2, "元宝×50", "2027-01-31", "充值后兑换"}});
  }
  // Gives nullptr when the page can't be made or its two rows of type 0 don't come, so a test that
  // replaces the packs still has to offer two of that type.
  std::shared_ptr<MVGiftVC> open() {
    page_ = MVUserCentreScenes::instantiate<MVGiftVC>("MVGiftVC");
    if (!page_) return nullptr;
    show(page_);
    if (!until([&] { return page_->dataSource().count() == 2; })) return nullptr;
    return page_;
  }
  std::shared_ptr<os::ui::Button> typeButton(long tag) const {
    return std::dynamic_pointer_cast<os::ui::Button>(page_->btnsView.lock()->viewWithTag(tag));
  }
  std::shared_ptr<MVGiftCell> cell(long row) const {
    return cellAt<MVGiftCell>(page_->tableView.lock(), row);
  }
  double height() const { return page_->tableViewH.lock()->constant(); }
  static bool toastOnTop(std::string_view text) {
    return shows(ROZWindowManager::topWindow(), text);
  }

  std::shared_ptr<MVGiftVC> page_;
};

TEST_F(MVGiftVCTest, TheFirstTypeIsListedUnclaimed) {
  ASSERT_NE(open(), nullptr);
  auto body = lastBody("Sdkdetail/card");
  EXPECT_EQ(body["lx"], os::Value("0"));
  EXPECT_EQ(body["username"], os::Value(kPlayer));
  EXPECT_EQ(body["gid"], os::Value("10086"));
  EXPECT_EQ(body["appid"], os::Value("1001"));
  EXPECT_EQ(height(), 240);
  auto first = cell(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->nameL.lock()->text(), "新手礼包");
  EXPECT_EQ(first->btn.lock()->currentTitle(), "领取");
  EXPECT_EQ(first->showL.lock()->text(), "金币×100");
  EXPECT_EQ(first->timeL.lock()->text(), "有效期至：2026-12-31");
}

TEST_F(MVGiftVCTest, TypeButtonsSendTheirTagLessTenOnce) {
  ASSERT_NE(open(), nullptr);
  ASSERT_TRUE(os::testing::tap(typeButton(10)));
  // Gives a request time to go out if the tap had caused one; without it the count below would
  // prove nothing.
  os::testing::runUntilIdle();
  EXPECT_EQ(requests("Sdkdetail/card"), 1u) << "a tap on the selected type sends nothing";
  ASSERT_TRUE(os::testing::tap(typeButton(12)));
  EXPECT_EQ(page_->nowBtn(), typeButton(12));
  EXPECT_TRUE(typeButton(12)->isSelected());
  EXPECT_FALSE(typeButton(10)->isSelected());
  // Tag 12 is type 2, which has one pack, so the count falls from 2 to 1 when the new reply is
  // taken.
  ASSERT_TRUE(until([&] { return page_->dataSource().count() == 1; }));
  EXPECT_EQ(lastBody("Sdkdetail/card")["lx"], os::Value("2"));
  EXPECT_EQ(height(), 120);
  ASSERT_TRUE(os::testing::tap(typeButton(11)));
  ASSERT_TRUE(until([&] { return page_->dataSource().count() == 0; }));
  EXPECT_EQ(height(), 0) << "an empty array is an empty list";
}

TEST_F(MVGiftVCTest, AClaimReloadsAndCopyPutsExactlyTheCode) {
  ASSERT_NE(open(), nullptr);
  ASSERT_TRUE(os::testing::tap(cell(0)->btn.lock()));
  // The request count reaches 2 when the reload is sent; the status shows that its reply is in and
  // the rows can be read.
  ASSERT_TRUE(until([&] {
    return requests("Sdkdetail/card") == 2 && page_->dataSource()[0]["status"].boolValue();
  }));
  EXPECT_TRUE(toastOnTop("领取成功"));
  EXPECT_EQ(lastBody("Card/receive")["cardid"], os::Value("1"));
  const std::string code = *server_.giftCode(kPlayer, "1");
  auto claimed = cell(0);
  EXPECT_EQ(claimed->btn.lock()->currentTitle(), "复制");
  EXPECT_EQ(claimed->showL.lock()->text(), "礼包码：" + code);
  EXPECT_EQ(claimed->timeL.lock()->text(), "进游戏后兑换");

  os::testing::advance(3);
  ASSERT_TRUE(os::testing::tap(claimed->btn.lock()));
  // The pasteboard holds the bare code, without the "礼包码：" that the label puts before it.
  EXPECT_EQ(os::device::Pasteboard::generalPasteboard()->string(),
            std::optional<std::string>(code));
  // The copy is done at once but its toast follows a moment later: absent right after the tap,
  // there 0.1 s on.
  EXPECT_FALSE(toastOnTop("复制成功"));
  os::testing::advance(0.1);
  EXPECT_TRUE(toastOnTop("复制成功"));
  EXPECT_EQ(requests("Card/receive"), 1u);
}

// Row fields missing, null, a number or a list where a text is expected show
// their text or nothing, never "(null)" or a printed list; claimed and
// unclaimed rows alike.
TEST_F(MVGiftVCTest, RowFieldsOfTheWrongKindShowTheirTextOrNothing) {
  ASSERT_NE(open(), nullptr);
  auto row = cell(0);
  ASSERT_NE(row, nullptr);
  for (const auto& odd : os::testing::oddTextValues()) {
    SCOPED_TRACE(odd.name);
    const std::vector<std::string> fields = {"name", "code", "card_context", "end_time", "excerpt"};
    // The five fields get the same odd value at once, so a label is covered whichever of them it
    // reads. Status 1 is a claimed row: the fixed "礼包码：" stays even when the value shows as
    // nothing.
    row->setDic(
        os::testing::withFields(os::Value::dict({{"id", "1"}, {"status", 1}}), fields, odd.value));
    EXPECT_EQ(row->nameL.lock()->text(), odd.shown);
    EXPECT_EQ(row->showL.lock()->text(), "礼包码：" + odd.shown);
    EXPECT_EQ(row->timeL.lock()->text(), odd.shown);
    row->setDic(
        os::testing::withFields(os::Value::dict({{"id", "1"}, {"status", 0}}), fields, odd.value));
    EXPECT_EQ(row->timeL.lock()->text(), "有效期至：" + odd.shown);
    EXPECT_EQ(row->showL.lock()->text(), odd.shown);
  }
}

// A claim whose connection closed after the server gave the pack out: the
// toast says "服务器错误", and the list comes again and shows the pack
// claimed, with its code, instead of offering it again.
TEST_F(MVGiftVCTest, AClaimWithoutAnAnswerLoadsTheListAgain) {
  ASSERT_NE(open(), nullptr);
  os::testing::HttpFault fault;
  // The handler runs first, so the claim is recorded although the page gets no reply; times 1 uses
  // the fault up with this request.
  fault.closeAfterHandler = true;
  fault.times = 1;
  server_.fault(PlatformAPIServer::route("Card/receive"), fault);
  ASSERT_TRUE(os::testing::tap(cell(0)->btn.lock()));
  ASSERT_TRUE(until([&] {
    return requests("Sdkdetail/card") == 2 && page_->dataSource()[0]["status"].boolValue();
  }));
  EXPECT_TRUE(toastOnTop("服务器错误"));
  EXPECT_EQ(requests("Card/receive"), 1u);
  EXPECT_EQ(cell(0)->btn.lock()->currentTitle(), "复制");
}

// A claim answered with a 2xx that is no answer about it (no status "a"
// that reads as a number) after the server gave the pack out: the outcome is
// unknown, not a refusal. The list comes again and shows the pack claimed
// with its code; no refusal is made up and toasted.
TEST_F(MVGiftVCTest, AClaimAnsweredWithoutAStatusLoadsTheListAgain) {
  const auto bodies = bodiesThatAreNoAnswer();
  // Raised before use, so the cases claim packs 11, 12 and so on, clear of the fixed pack "2".
  int id = 10;
  for (const auto& body : bodies) {
    SCOPED_TRACE(body.name);
    // A pack of its own for each case (a claimed one stays claimed).
    server_.setGifts(
        {{std::to_string(++id), "新手礼包", 0, "金币×100", "2026-12-31", "进游戏后兑换"},
         {"2", "进阶礼包", 0, "钻石×10", "2026-12-31", "进游戏后兑换"}});
    ASSERT_NE(open(), nullptr);
    answerAfterTheWork("Card/receive", body.body);
    const std::size_t lists = requests("Sdkdetail/card");
    ASSERT_TRUE(os::testing::tap(cell(0)->btn.lock()));
    ASSERT_TRUE(until([&] {
      return requests("Sdkdetail/card") == lists + 1 &&
             page_->dataSource()[0]["status"].boolValue();
    }));
    EXPECT_EQ(cell(0)->btn.lock()->currentTitle(), "复制");
    EXPECT_FALSE(toastOnTop("服务器错误"));
    EXPECT_FALSE(toastOnTop("领取失败"));
    // The scripted answer, the request log and the page are dropped, so the next case opens a new
    // page against a server that answers normally.
    server_.resetScripts();
    server_.clearRequests();
    page_ = nullptr;
    os::testing::advance(3);
  }
}

TEST_F(MVGiftVCTest, ARepeatedClaimIsRefusedAndDoesNotReload) {
  ASSERT_NE(open(), nullptr);
  auto first = cell(0);
  ASSERT_TRUE(os::testing::tap(first->btn.lock()));
  ASSERT_TRUE(until([&] {
    return requests("Sdkdetail/card") == 2 && page_->dataSource()[0]["status"].boolValue();
  }));
  // A row shown before the reload claims again.
  first->setDic(os::Value::dict({{"id", "1"}, {"status", 0}}));
  os::testing::advance(3);
  first->doBtnClick();
  ASSERT_TRUE(until([&] { return toastOnTop("您已领取过该礼包"); }));
  // The second claim did reach the server, but the list count stays at 2: a refusal changes
  // nothing that a reload could show.
  EXPECT_EQ(requests("Card/receive"), 2u);
  EXPECT_EQ(requests("Sdkdetail/card"), 2u);
}

TEST_F(MVGiftVCTest, AClaimReloadsTheTypeSelectedWhenItsReplyComes) {
  ASSERT_NE(open(), nullptr);
  server_.hold("Card/receive");
  ASSERT_TRUE(os::testing::tap(cell(0)->btn.lock()));
  // The claim must have reached the server before the type changes, or the order under test isn't
  // fixed.
  ASSERT_TRUE(waitFor([&] { return requests("Card/receive") == 1; }));
  ASSERT_TRUE(os::testing::tap(typeButton(12)));
  ASSERT_TRUE(until([&] { return page_->dataSource().count() == 1; }));
  server_.release("Card/receive");
  // Three lists: type 0 at the start, type 2 after the tap, and the reload after the claim, which
  // must ask for type 2 although the claim began under type 0.
  ASSERT_TRUE(until([&] { return requests("Sdkdetail/card") == 3; }));
  EXPECT_EQ(lastBody("Sdkdetail/card")["lx"], os::Value("2"));
}

TEST_F(MVGiftVCTest, AStaleReplyIsDropped) {
  ASSERT_NE(open(), nullptr);
  ASSERT_TRUE(os::testing::tap(typeButton(12)));
  ASSERT_TRUE(until([&] { return page_->dataSource().count() == 1; }));
  // A reply of type 0 that comes after the switch to type 2.
  page_->takeReply(
      0, os::Value::array({os::Value::dict({{"name", "旧"}}), os::Value::dict({{"name", "旧"}})}));
  // Had the old reply been taken, there would be 2 rows named "旧" and a height of 240.
  EXPECT_EQ(page_->dataSource().count(), 1u);
  EXPECT_EQ(page_->dataSource()[0]["name"], os::Value("充值礼包"));
  EXPECT_EQ(height(), 120);
}

TEST_F(MVGiftVCTest, RepliesThatAreNoArrayOrHoldOtherElements) {
  struct Case {
    const char* name;
    os::Value reply;
    std::size_t rows;
  };
  // Of the four mixed elements one is a dictionary, which leaves one row. This case stands last
  // because the failed load at the end needs a list that still has a row.
  const Case cases[] = {
      {"object", os::Value::dict({{"a", 0}, {"b", "x"}}), 0},
      {"mixed", os::Value::array({os::Value::dict({{"name", "甲"}}), "x", 3, os::Value::null()}),
       1},
  };
  ASSERT_NE(open(), nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Sent under the selected type, so the reply isn't dropped as stale and its form alone
    // decides.
    page_->takeReply(page_->selectedType(), c.reply);
    EXPECT_EQ(page_->dataSource().count(), c.rows);
    EXPECT_EQ(height(), 120.0 * c.rows);
    // Makes the table lay out its cells, so a row with nothing but a name goes through the cell as
    // well.
    page_->tableView.lock()->layoutIfNeeded();
  }
  fault("Sdkdetail/card", serverError());
  page_->loadData();
  ASSERT_TRUE(until([&] { return shows(page_->view(), "服务器错误"); }));
  EXPECT_EQ(page_->dataSource().count(), 1u);
}

}  // namespace
