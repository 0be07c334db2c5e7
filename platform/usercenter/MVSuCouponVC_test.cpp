// The coupon claim centre against the platform API stand-in: the list at
// set-up, claims one by one and all at once, replies that come after the
// list changed, refusals and failures, the table's place and the two
// buttons.
#include "platform/usercenter/MVSuCouponVC.h"

#include <gtest/gtest.h>

#include "os/testing/OddTextValues.h"
#include "os/ui/Application.h"
#include "platform/net/ShareVale.h"
#include "platform/usercenter/MVSuCouponCell.h"
#include "platform/usercenter/MVSuMyCouponVC.h"
#include "platform/usercenter/MVUserCentreScenes.h"
#include "platform/usercenter/UserCentreListsTestSupport_test.h"

namespace {

class MVSuCouponVCTest : public UserCentreListsTest {
 protected:
  static PlatformAPIServer::Coupon coupon(std::string cid, bool claimed, std::string money = "10",
                                          std::string minimum = "100") {
    PlatformAPIServer::Coupon c;
    c.cid = std::move(cid);
    c.claimed = claimed;
    c.couponMoney = money;
    c.payMoney = minimum;
    c.gameName = "仙侠";
    return c;
  }
  void setCoupons(std::vector<PlatformAPIServer::Coupon> coupons) {
    PlatformAPIServer::Ledger ledger;
    ledger.coupons = std::move(coupons);
    server_.setLedger(kPlayer, ledger);
  }
  // The scene shown, its list taken (or refused: rows nil).
  std::shared_ptr<MVSuCouponVC> open(std::size_t rows) {
    page_ = MVUserCentreScenes::instantiate<MVSuCouponVC>("MVSuCouponVC");
    if (!page_) return nullptr;
    nav_ = show(page_);
    if (!until([&] { return page_->dataSource().count() == rows && page_->showRefreshFooter(); })) {
      return nullptr;
    }
    page_->view()->layoutIfNeeded();
    return page_;
  }
  double rowHeight(long row) {
    return page_->tableView_heightForRowAtIndexPath(*page_->tableView(), {0, row}).value_or(-1);
  }
  std::shared_ptr<MVSuCouponModel> model(long row) {
    return page_->dataSource()[static_cast<std::size_t>(row)].objectAs<MVSuCouponModel>();
  }
  bool tapRow(long row) {
    page_->tableView_didSelectRowAtIndexPath(*page_->tableView(), {0, row});
    return true;
  }
  bool toasted(std::string_view text) const { return shows(page_->view(), text); }

  std::shared_ptr<MVSuCouponVC> page_;
  std::shared_ptr<os::ui::NavigationController> nav_;
};

TEST_F(MVSuCouponVCTest, TheListComesOnceAsOnePageWithClaimedRowsFolded) {
  setCoupons({coupon("7", false), coupon("8", true)});
  ASSERT_NE(open(2), nullptr);
  EXPECT_EQ(page_->navTitleL()->text(), "抵扣券领取");
  EXPECT_FALSE(page_->showRefreshHeader());
  EXPECT_TRUE(noMoreData(*page_->tableView())) << "one page: no more data at once";
  EXPECT_EQ(requests("Sdkdetail/couponlists"), 1u);
  const auto body = lastBody("Sdkdetail/couponlists");
  EXPECT_EQ(body,
            os::Value::dict(
                {{"username", kPlayer}, {"type", "ios"}, {"cpsId", "102"}, {"gid", "10086"}}));
  EXPECT_EQ(page_->page(), 1);
  EXPECT_EQ(page_->totalPage(), 1);
  EXPECT_EQ(model(0)->cid, os::Value(7));
  EXPECT_EQ(rowHeight(0), 110);
  EXPECT_EQ(rowHeight(1), 0);
  auto cell = cellAt<MVSuCouponCell>(page_->tableView(), 0);
  ASSERT_NE(cell, nullptr);
  EXPECT_FALSE(cell->isHidden());
  EXPECT_EQ(cell->moneyL.lock()->text(), "10");
  EXPECT_EQ(cell->manL.lock()->text(), "满100元可用");
  EXPECT_EQ(cell->showL.lock()->text(), "适用于《仙侠》");
  EXPECT_EQ(cell->timeL.lock()->text(), "有效期至2030-12-31");
  auto background = cell->bgPic.lock()->image();
  ASSERT_NE(background, nullptr);
  EXPECT_TRUE(background->isResizable());
  EXPECT_EQ(background->capInsets(), (os::graphics::EdgeInsets{0, 36, 0, 179}));
  EXPECT_EQ(background->resizingMode(), os::graphics::ImageResizingMode::Stretch);
}

// Coupon fields missing, null, a number or a list where a text is expected
// show their text or nothing, never "(null)" or a printed list.
TEST_F(MVSuCouponVCTest, CouponFieldsOfTheWrongKindShowTheirTextOrNothing) {
  setCoupons({coupon("7", false)});
  ASSERT_NE(open(1), nullptr);
  auto cell = cellAt<MVSuCouponCell>(page_->tableView(), 0);
  ASSERT_NE(cell, nullptr);
  for (const auto& odd : os::testing::oddTextValues()) {
    SCOPED_TRACE(odd.name);
    auto coupon = std::make_shared<MVSuCouponModel>();
    coupon->coupon_money = coupon->pay_money = coupon->gamename = coupon->time = odd.value;
    cell->setModel(coupon);
    EXPECT_EQ(cell->moneyL.lock()->text(), odd.shown);
    EXPECT_EQ(cell->manL.lock()->text(), "满" + odd.shown + "元可用");
    EXPECT_EQ(cell->showL.lock()->text(), "适用于《" + odd.shown + "》");
    EXPECT_EQ(cell->timeL.lock()->text(), odd.shown);
  }
}

TEST_F(MVSuCouponVCTest, AClaimFoldsItsRowAndARepeatIsRefused) {
  setCoupons({coupon("7", false), coupon("9", false, "5", "50")});
  ASSERT_NE(open(2), nullptr);
  auto cell = cellAt<MVSuCouponCell>(page_->tableView(), 1);
  ASSERT_NE(cell, nullptr);
  const auto claimed = model(1);
  ASSERT_TRUE(tapRow(1));
  ASSERT_TRUE(until([&] { return claimed->isGot(); }));
  EXPECT_TRUE(toasted("领取成功"));
  EXPECT_EQ(lastBody("Sdkdetail/getcoupon"), os::Value::dict({{"cid", 9}, {"username", kPlayer}}));
  EXPECT_EQ(rowHeight(1), 0);
  EXPECT_EQ(rowHeight(0), 110);
  EXPECT_EQ(page_->dataSource().count(), 2u) << "a claimed row stays in the list";
  auto redrawn = cellAt<MVSuCouponCell>(page_->tableView(), 1);
  ASSERT_NE(redrawn, nullptr);
  EXPECT_TRUE(redrawn->isHidden());
  EXPECT_TRUE(server_.ledger(kPlayer).coupons[1].claimed);

  // The same voucher again (as a second tap that came before the first
  // reply would): the server refuses, and the refusal is toasted.
  page_->claim(claimed);
  ASSERT_TRUE(until([&] { return requests("Sdkdetail/getcoupon") == 2; }));
  ASSERT_TRUE(until([&] { return toasted("您已领取过该抵扣券"); }));

  // The last one claimed: every row folded, the footer still at its end.
  ASSERT_TRUE(tapRow(0));
  ASSERT_TRUE(until([&] { return model(0)->isGot(); }));
  EXPECT_EQ(rowHeight(0), 0);
  EXPECT_TRUE(noMoreData(*page_->tableView()));
}

TEST_F(MVSuCouponVCTest, ClaimAllEmptiesTheListUntilReopened) {
  setCoupons({coupon("7", false), coupon("8", false), coupon("9", true)});
  ASSERT_NE(open(3), nullptr);
  page_->getAllCoupons();
  ASSERT_TRUE(until([&] { return page_->dataSource().count() == 0; }));
  EXPECT_TRUE(toasted("领取成功"));
  EXPECT_EQ(lastBody("Sdkdetail/getcouponall"),
            os::Value::dict({{"gid", "10086"}, {"username", kPlayer}}));
  EXPECT_EQ(page_->tableView()->numberOfRowsInSection(0), 0);
  EXPECT_EQ(requests("Sdkdetail/couponlists"), 1u) << "the list is not asked again";
  for (const auto& c : server_.ledger(kPlayer).coupons) EXPECT_TRUE(c.claimed);

  ASSERT_NE(open(3), nullptr) << "reopened: every voucher listed, all folded";
  for (long row = 0; row < 3; ++row) EXPECT_EQ(rowHeight(row), 0);
}

// A claim, or claim all, whose connection closed before the answer may have
// been carried out: "服务器错误", and the list comes again, so a voucher is
// offered again only when the server still lists it unclaimed.
TEST_F(MVSuCouponVCTest, AClaimWithoutAnAnswerLoadsTheListAgain) {
  struct Case {
    const char* name;
    bool all;
    bool workDone;
  };
  const Case cases[] = {
      {"claim, closed after the work", false, true},
      {"claim, closed before the work", false, false},
      {"claim all, closed after the work", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setCoupons({coupon("7", false), coupon("8", false)});
    ASSERT_NE(open(2), nullptr);
    const std::size_t lists = requests("Sdkdetail/couponlists");
    const char* path = c.all ? "Sdkdetail/getcouponall" : "Sdkdetail/getcoupon";
    os::testing::HttpFault fault;
    (c.workDone ? fault.closeAfterHandler : fault.closeWithoutAnswer) = true;
    fault.times = 1;
    server_.fault(PlatformAPIServer::route(path), fault);
    if (c.all) {
      page_->getAllCoupons();
    } else {
      ASSERT_TRUE(tapRow(0));
    }
    ASSERT_TRUE(until([&] { return toasted("服务器错误"); }));
    ASSERT_TRUE(until([&] {
      return requests("Sdkdetail/couponlists") == lists + 1 && page_->dataSource().count() == 2 &&
             model(0)->isGot() == c.workDone;
    }));
    EXPECT_EQ(requests(path), 1u);
    EXPECT_EQ(rowHeight(0), c.workDone ? 0 : 110) << "offered again only when still unclaimed";
    EXPECT_EQ(rowHeight(1), c.all ? 0 : 110);
    server_.resetScripts();
    server_.clearRequests();
    nav_ = nullptr;
    page_ = nullptr;
    os::testing::advance(3);
  }
}

// A claim, or claim all, answered with a 2xx that is no answer about it (no
// status "a" that reads as a number) after the server carried it out: the
// outcome is unknown, not a refusal. The list comes again and shows the
// coupon claimed; no refusal is made up and toasted, and nothing is sent
// twice.
TEST_F(MVSuCouponVCTest, AClaimAnsweredWithoutAStatusLoadsTheListAgain) {
  const auto bodies = bodiesThatAreNoAnswer();
  for (const bool all : {false, true}) {
    for (const auto& body : bodies) {
      SCOPED_TRACE(std::string(all ? "claim all, " : "claim, ") + body.name);
      setCoupons({coupon("7", false), coupon("8", false)});
      ASSERT_NE(open(2), nullptr);
      const std::size_t lists = requests("Sdkdetail/couponlists");
      const char* path = all ? "Sdkdetail/getcouponall" : "Sdkdetail/getcoupon";
      answerAfterTheWork(path, body.body);
      if (all) {
        page_->getAllCoupons();
      } else {
        ASSERT_TRUE(tapRow(0));
      }
      ASSERT_TRUE(until([&] {
        return requests("Sdkdetail/couponlists") == lists + 1 && page_->dataSource().count() == 2 &&
               model(0)->isGot();
      }));
      EXPECT_EQ(requests(path), 1u);
      EXPECT_EQ(rowHeight(0), 0) << "a coupon claimed is not offered again";
      EXPECT_EQ(rowHeight(1), all ? 0 : 110);
      EXPECT_FALSE(toasted("服务器错误"));
      EXPECT_FALSE(toasted("领取失败"));
      EXPECT_FALSE(toasted("领取成功")) << "nothing said the claim went through";
      server_.resetScripts();
      server_.clearRequests();
      nav_ = nullptr;
      page_ = nullptr;
      os::testing::advance(3);
    }
  }
}

TEST_F(MVSuCouponVCTest, AClaimConfirmedAfterClaimAllReloadsNoRow) {
  setCoupons({coupon("7", false), coupon("8", false)});
  ASSERT_NE(open(2), nullptr);
  const auto first = model(0);
  server_.hold("Sdkdetail/getcoupon");
  ASSERT_TRUE(tapRow(0));
  ASSERT_TRUE(waitFor([&] { return requests("Sdkdetail/getcoupon") == 1; }));
  page_->getAllCoupons();
  ASSERT_TRUE(until([&] { return page_->dataSource().count() == 0; }));
  server_.release("Sdkdetail/getcoupon");
  // Confirmed for a voucher no longer listed: the voucher is marked, the
  // emptied list stays as it is.
  ASSERT_TRUE(until([&] { return first->isGot(); }));
  EXPECT_EQ(page_->dataSource().count(), 0u);
  EXPECT_EQ(page_->tableView()->numberOfRowsInSection(0), 0);
  for (const auto& c : server_.ledger(kPlayer).coupons) EXPECT_TRUE(c.claimed);
}

TEST_F(MVSuCouponVCTest, RefusalsAndFailuresAreToastedInThePage) {
  const struct {
    const char* path;
    bool refused;  // else a 500
    const char* toast;
  } cases[] = {
      {"Sdkdetail/couponlists", true, "活动已结束"},
      {"Sdkdetail/couponlists", false, "服务器错误"},
      {"Sdkdetail/getcoupon", true, "活动已结束"},
      {"Sdkdetail/getcoupon", false, "服务器错误"},
      {"Sdkdetail/getcouponall", true, "活动已结束"},
      {"Sdkdetail/getcouponall", false, "服务器错误"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.refused ? " refused" : " 500"));
    setCoupons({coupon("7", false)});
    const bool list = std::string(c.path) == "Sdkdetail/couponlists";
    if (c.refused) {
      server_.replyOnce(
          PlatformAPIServer::route(c.path),
          ScriptedJSONServer::Reply::JSON(os::Value::dict({{"a", 0}, {"b", "活动已结束"}})));
    } else {
      fault(c.path, serverError());
    }
    const std::size_t before = requests(c.path);
    if (list) {
      page_ = MVUserCentreScenes::instantiate<MVSuCouponVC>("MVSuCouponVC");
      ASSERT_NE(page_, nullptr);
      nav_ = show(page_);
      ASSERT_TRUE(until([&] { return requests(c.path) == before + 1; }));
      os::testing::advance(0.1);
      EXPECT_EQ(page_->dataSource().count(), 0u);
      EXPECT_FALSE(page_->showRefreshFooter()) << "a list not taken turns no footer on";
    } else {
      ASSERT_NE(open(1), nullptr);
      const std::size_t lists = requests("Sdkdetail/couponlists");
      if (std::string(c.path) == "Sdkdetail/getcoupon") {
        tapRow(0);
      } else {
        page_->getAllCoupons();
      }
      ASSERT_TRUE(until([&] { return requests(c.path) == before + 1; }));
      if (c.refused) {
        os::testing::advance(0.1);
        EXPECT_EQ(page_->dataSource().count(), 1u);
        EXPECT_FALSE(model(0)->isGot());
      } else {
        // The stand-in carried the claim out before its 500: the outcome is
        // unknown to the page, which loads the list again and shows the
        // coupon as the server holds it, claimed.
        EXPECT_TRUE(until([&] {
          return requests("Sdkdetail/couponlists") == lists + 1 &&
                 page_->dataSource().count() == 1u && model(0)->isGot();
        }));
      }
    }
    if (c.toast) {
      EXPECT_TRUE(until([&] { return toasted(c.toast); }));
    } else {
      EXPECT_FALSE(toasted("服务器错误"));
    }
  }
}

TEST_F(MVSuCouponVCTest, TheTableLiesBetweenTheTopContentAndTheBottomBar) {
  for (double inset : {0.0, 34.0}) {
    SCOPED_TRACE(inset);
    closeGame();
    openGame(false, inset);
    ASSERT_NE(open(0), nullptr);
    const double top = inset > 0 ? 155 : 131;
    const double bottom = inset > 0 ? 106 : 72;
    const auto size = page_->view()->bounds().size;
    EXPECT_EQ(page_->tableView()->frame(),
              os::ui::Rect(0, top, size.width, size.height - top - bottom));
  }
}

TEST_F(MVSuCouponVCTest, MyCouponsAndTheGameBox) {
  ASSERT_NE(open(0), nullptr);
  auto button = page_->navBtn();
  EXPECT_EQ(button->frame(), os::ui::Rect(0, 0, 80, 25));
  EXPECT_EQ(button->currentTitle(), "我的抵扣券");
  ASSERT_TRUE(os::testing::tap(button));
  os::testing::advance(1);
  EXPECT_NE(std::dynamic_pointer_cast<MVSuMyCouponVC>(nav_->viewControllers().back()), nullptr);

  // Only a web game-box address opens.
  EXPECT_EQ(gameBoxesOpenedBy([&] { page_->goToBox(); }), webGameBoxes());
}

}  // namespace
