// The player's coupons against the platform API stand-in: the two tabs,
// the status each sends, paging, the rows' texts and backgrounds, and the
// bar under the navigation bar.
#include "platform/usercenter/MVSuMyCouponVC.h"

#include <gtest/gtest.h>

#include "os/testing/OddTextValues.h"
#include "os/text/Font.h"
#include "platform/ui/UIImage+MVColor.h"
#include "platform/ui/UIView+Extension.h"
#include "platform/usercenter/MVSuMyCouponCell.h"
#include "platform/usercenter/UserCentreListsTestSupport_test.h"

namespace {

class MVSuMyCouponVCTest : public UserCentreListsTest {
 protected:
  // A screen with a bottom safe-area inset (the tab bar below a 44 pt
  // status bar, clear of the navigation bar).
  void SetUp() override {
    UserCentreListsTest::SetUp();
    if (HasFatalFailure()) return;
    closeGame();
    openGame(false, 34);
  }
  static PlatformAPIServer::Coupon coupon(std::string cid, bool usable, std::string money,
                                          std::string minimum, bool claimed = true) {
    PlatformAPIServer::Coupon c;
    c.cid = std::move(cid);
    c.av = usable ? "1" : "0";
    c.couponMoney = money;
    c.payMoney = minimum;
    c.gameName = "仙侠";
    c.avTime = "2030-06-30";
    c.claimed = claimed;
    return c;
  }
  void setCoupons(std::vector<PlatformAPIServer::Coupon> coupons) {
    PlatformAPIServer::Ledger ledger;
    ledger.coupons = std::move(coupons);
    server_.setLedger(kPlayer, ledger);
  }
  std::shared_ptr<MVSuMyCouponVC> open(std::size_t rows) {
    page_ = std::make_shared<MVSuMyCouponVC>();
    show(page_);
    if (!until([&] { return page_->showRefreshFooter() && page_->dataSource().count() == rows; })) {
      return nullptr;
    }
    return page_;
  }
  std::shared_ptr<os::ui::Button> tab(long tag) const {
    return std::dynamic_pointer_cast<os::ui::Button>(page_->topView()->viewWithTag(tag));
  }
  std::vector<std::string> statuses() const {
    std::vector<std::string> sent;
    for (const auto& r : server_.apiRequestsTo("Sdkhome/mycoupon")) {
      sent.push_back(os::describe(r.parameters["status"]) + "/" +
                     os::describe(r.parameters["pagecode"]));
    }
    return sent;
  }
  static double fontSize(const std::shared_ptr<os::ui::Button>& button) {
    return button->titleLabel()->font()->pointSize();
  }
  static os::graphics::BitmapPtr bitmapOf(const char* name) {
    auto image = UIImage_MVColor::sdkImageNamed(name);
    return image ? image->CGImage() : nullptr;
  }

  std::shared_ptr<MVSuMyCouponVC> page_;
};

TEST_F(MVSuMyCouponVCTest, UsableAtStartWithTheBarBelowTheNavigationBar) {
  for (double inset : {0.0, 34.0}) {
    SCOPED_TRACE(inset);
    closeGame();
    openGame(false, inset);
    setCoupons({coupon("1", true, "5", "50"), coupon("2", false, "8", "80"),
                coupon("3", true, "9", "90", false)});
    ASSERT_NE(open(1), nullptr);
    EXPECT_EQ(page_->navTitleL()->text(), "我的抵扣券");
    EXPECT_FALSE(page_->showRefreshHeader());
    const double w = width(*page_->view());
    const double y = inset > 0 ? 88 : 64;
    EXPECT_EQ(page_->topView()->frame(), os::ui::Rect(0, y, w, 45));
    EXPECT_EQ(page_->tableView()->frame(),
              os::ui::Rect(0, y + 45, w, height(*page_->view()) - y - 45));
    EXPECT_EQ(tab(10)->frame(), os::ui::Rect(0, 0, w / 2, 45));
    EXPECT_EQ(tab(11)->frame(), os::ui::Rect(w / 2, 0, w / 2, 45));
    EXPECT_EQ(tab(10)->currentTitle(), "可用");
    EXPECT_EQ(tab(11)->currentTitle(), "不可用");
    EXPECT_FALSE(tab(10)->isEnabled());
    EXPECT_TRUE(tab(11)->isEnabled());
    EXPECT_EQ(fontSize(tab(10)), 16);
    EXPECT_EQ(fontSize(tab(11)), 15);
    auto line = page_->indicator();
    EXPECT_EQ(line->bounds().size, (os::ui::Size{40, 3}));
    EXPECT_EQ(line->frame().origin.y, 42);
    EXPECT_EQ(centerX(*line), centerX(*tab(10)));
    EXPECT_EQ(page_->topView()->subviews().back(), line) << "the underline lies on top";
  }
  const auto body = lastBody("Sdkhome/mycoupon");
  EXPECT_EQ(body, os::Value::dict({{"username", kPlayer},
                                   {"gid", "10086"},
                                   {"cpsId", "102"},
                                   {"appid", "1001"},
                                   {"status", "1"},
                                   {"pagecode", "1"}}));
}

TEST_F(MVSuMyCouponVCTest, TheOtherTabSendsItsStatusFromPageOneAndTheSelectedOneNothing) {
  setCoupons({coupon("1", true, "5", "50"), coupon("2", false, "8", "80")});
  ASSERT_NE(open(1), nullptr);
  page_->btnClick(*tab(10));
  os::testing::runUntilIdle();
  EXPECT_EQ(statuses(), (std::vector<std::string>{"1/1"})) << "the selected tab sends nothing";

  ASSERT_TRUE(os::testing::tap(tab(11)));
  EXPECT_EQ(page_->status(), "0");
  EXPECT_EQ(page_->nowBtn(), tab(11));
  EXPECT_FALSE(tab(11)->isEnabled());
  EXPECT_TRUE(tab(10)->isEnabled());
  ASSERT_TRUE(until([&] { return statuses().size() == 2; }));
  os::testing::advance(MVSuMyCouponVC::kSwitchDuration);
  EXPECT_EQ(fontSize(tab(11)), 16);
  EXPECT_EQ(fontSize(tab(10)), 15);
  EXPECT_EQ(centerX(*page_->indicator()), centerX(*tab(11)));
  ASSERT_TRUE(until([&] {
    return page_->dataSource().count() == 1 &&
           page_->dataSource()[0].objectAs<MVSuCouponModel>()->cid == os::Value(2);
  }));
  auto cell = cellAt<MVSuMyCouponCell>(page_->tableView(), 0);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->status(), "0");
  EXPECT_EQ(cell->bgPic.lock()->image()->CGImage(), bitmapOf(MVSuMyCouponCell::kUnusableImage));

  ASSERT_TRUE(os::testing::tap(tab(10)));
  ASSERT_TRUE(until([&] { return statuses().size() == 3; }));
  EXPECT_EQ(statuses(), (std::vector<std::string>{"1/1", "0/1", "1/1"}));
  ASSERT_TRUE(until([&] {
    return page_->dataSource().count() == 1 &&
           page_->dataSource()[0].objectAs<MVSuCouponModel>()->cid == os::Value(1);
  }));
  cell = cellAt<MVSuMyCouponCell>(page_->tableView(), 0);
  EXPECT_EQ(cell->bgPic.lock()->image()->CGImage(), bitmapOf(MVSuMyCouponCell::kUsableImage));
  EXPECT_EQ(cell->bgPic.lock()->image()->capInsets(), (os::graphics::EdgeInsets{0, 226, 0, 18}));
}

TEST_F(MVSuMyCouponVCTest, RowsReadTheRuleWithTheSignInTwentyPoints) {
  setCoupons({coupon("1", true, "5", "50")});
  ASSERT_NE(open(1), nullptr);
  auto cell = cellAt<MVSuMyCouponCell>(page_->tableView(), 0);
  ASSERT_NE(cell, nullptr);
  const auto money = cell->moneyL.lock()->attributedText();
  EXPECT_EQ(money.string(), "¥5");
  EXPECT_EQ(money.attributeAtIndex(os::text::kFontAttributeName, 0).font()->pointSize(), 20);
  EXPECT_TRUE(money.attributeAtIndex(os::text::kFontAttributeName, 1).isNil())
      << "the amount keeps the label's own font";
  EXPECT_EQ(cell->manL.lock()->text(), "满50可用");
  EXPECT_EQ(cell->showL.lock()->text(), "满50减5");
  EXPECT_EQ(cell->nameL.lock()->text(), "仙侠可用");
  EXPECT_EQ(cell->timeL.lock()->text(), "2030-06-30到期");
  EXPECT_EQ(page_->tableView()->rowHeight(), 100);
}

// Coupon fields missing, null, a number or a list where a text is expected
// show their text or nothing, never "(null)" or a printed list.
TEST_F(MVSuMyCouponVCTest, CouponFieldsOfTheWrongKindShowTheirTextOrNothing) {
  setCoupons({coupon("1", true, "5", "50")});
  ASSERT_NE(open(1), nullptr);
  auto cell = cellAt<MVSuMyCouponCell>(page_->tableView(), 0);
  ASSERT_NE(cell, nullptr);
  for (const auto& odd : os::testing::oddTextValues()) {
    SCOPED_TRACE(odd.name);
    auto coupon = std::make_shared<MVSuCouponModel>();
    coupon->coupon_money = coupon->pay_money = coupon->gamename = coupon->end_time = odd.value;
    cell->setModel(coupon);
    EXPECT_EQ(cell->moneyL.lock()->attributedText().string(), "¥" + odd.shown);
    EXPECT_EQ(cell->manL.lock()->text(), "满" + odd.shown + "可用");
    EXPECT_EQ(cell->showL.lock()->text(), "满" + odd.shown + "减" + odd.shown);
    EXPECT_EQ(cell->nameL.lock()->text(), odd.shown + "可用");
    EXPECT_EQ(cell->timeL.lock()->text(), odd.shown + "到期");
  }
}

TEST_F(MVSuMyCouponVCTest, NextPagesKeepTheStatusOfTheTab) {
  server_.setPageSize(1);
  setCoupons(
      {coupon("1", false, "5", "50"), coupon("2", false, "6", "60"), coupon("3", true, "7", "70")});
  ASSERT_NE(open(1), nullptr);
  ASSERT_TRUE(os::testing::tap(tab(11)));
  ASSERT_TRUE(until([&] {
    return statuses().size() == 2 && page_->dataSource().count() == 1 && page_->totalPage() == 2;
  }));
  ASSERT_TRUE(pullUp(*page_->tableView()));
  ASSERT_TRUE(until([&] { return page_->dataSource().count() == 2; }));
  EXPECT_EQ(statuses(), (std::vector<std::string>{"1/1", "0/1", "0/2"}));
  EXPECT_TRUE(noMoreData(*page_->tableView()));
}

TEST_F(MVSuMyCouponVCTest, ASlowAnswerForTheTabLeftChangesNothing) {
  setCoupons({coupon("1", true, "5", "50"), coupon("2", false, "8", "80")});
  auto cids = [&] {
    std::vector<std::string> list;
    for (const auto& row : page_->dataSource().items()) {
      list.push_back(os::describe(row.objectAs<MVSuCouponModel>()->cid));
    }
    return list;
  };
  // The usable tab's first page is slow; the player turns to "不可用".
  holdNextAnswer("Sdkhome/mycoupon");
  page_ = std::make_shared<MVSuMyCouponVC>();
  show(page_);
  ASSERT_TRUE(until([&] { return statuses().size() == 1; }));
  ASSERT_TRUE(os::testing::tap(tab(11)));
  ASSERT_TRUE(until([&] { return cids() == std::vector<std::string>{"2"}; }));
  EXPECT_EQ(releaseHeldAnswer("Sdkhome/mycoupon", cids), std::vector<std::string>{"2"});
  EXPECT_EQ(page_->status(), "0");
  EXPECT_EQ(statuses(), (std::vector<std::string>{"1/1", "0/1"}));
}

}  // namespace
