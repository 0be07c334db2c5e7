// The coupon centre and the ledgers end to end, no doubles: after a login
// through the real login window the floating button opens the user centre;
// from the Mine page's coupon entry a voucher tapped twice before the first
// answer is claimed once, shows under "我的抵扣券", and the cashier's coupon
// picker offers it; paid with platform currency, the payment shows as "-"
// in the platform-currency ledger opened from the Mine page's balance. All
// against the platform API stand-in (account and pay server).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "os/dispatch/Testing.h"
#include "os/testing/UI.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/Presentation.h"
#include "platform/pay/MVCouponsModel.h"
#include "platform/pay/MVCouponsVC.h"
#include "platform/pay/MVNewPayVC.h"
#include "platform/ui/ROZWindowManager.h"
#include "platform/usercenter/MVSuBillCell.h"
#include "platform/usercenter/MVSuBillVC.h"
#include "platform/usercenter/MVSuCouponCell.h"
#include "platform/usercenter/MVSuCouponVC.h"
#include "platform/usercenter/MVSuMyCouponCell.h"
#include "platform/usercenter/MVSuMyCouponVC.h"
#include "platform/usercenter/MVSuTabBarVC.h"
#include "platform/usercenter/MVSuUserVC.h"
#include "platform/usercenter/ROZHelperBtn.h"
#include "tests/e2e/CashierE2EFixture_test.h"

namespace e2e {
namespace {

class UserCentreCouponsE2E : public CashierE2EFixture {
 protected:
  UserCentreCouponsE2E() : CashierE2EFixture("user-centre-coupons-e2e-") {}

  void SetUp() override {
    CashierE2EFixture::SetUp();
    if (HasFatalFailure()) return;
    ROZHelperBtn::install();  // the real floating button, not the recorder
  }

  // The floating button, dropped near the left edge where it docks in
  // reach, opens the user centre on the Mine page with its profile loaded.
  std::shared_ptr<MVSuUserVC> openMine() {
    auto button = ROZHelperBtn::shared();
    if (!button) return nullptr;
    // Half of a docked button is off screen: the drag starts in the half
    // that shows.
    const os::ui::Point rest = button->center();
    const double start = rest.x < 100 ? rest.x + 15 : rest.x - 15;
    if (!os::testing::dragOnScreen({{start, rest.y}, {40, 400}, {40, 400}})) return nullptr;
    os::testing::advance(1);
    if (!os::testing::tap(button)) return nullptr;
    os::testing::advance(os::ui::kPresentationDuration);
    if (!tabBar()) return nullptr;
    auto mine = top<MVSuUserVC>();
    if (!mine || !until([&] { return !mine->dic().isNil(); })) return nullptr;
    return mine;
  }
  std::shared_ptr<MVSuTabBarVC> tabBar() const {
    auto root = ROZWindowManager::topWindow()->rootViewController();
    return std::dynamic_pointer_cast<MVSuTabBarVC>(os::ui::presentedViewController(*root));
  }
  std::shared_ptr<os::ui::NavigationController> mineTab() const {
    return std::dynamic_pointer_cast<os::ui::NavigationController>(
        tabBar()->viewControllers().at(0));
  }
  template <class T>
  std::shared_ptr<T> top() const {
    return std::dynamic_pointer_cast<T>(mineTab()->viewControllers().back());
  }
  // Taps the Mine page's entry of that accessibility identifier and lets
  // the push end.
  static bool tapEntry(const std::shared_ptr<MVSuUserVC>& mine, std::string_view id) {
    return tapAndSettle(os::testing::findViewByAccessibilityIdentifier(mine->view(), id));
  }
  static bool tapAndSettle(const os::ui::ViewPtr& view) {
    if (!view || !os::testing::tap(view)) return false;
    os::testing::advance(1);
    return true;
  }
  // The back button of the top page of the Mine tab.
  bool back() {
    auto item = os::ui::navigationItem(*mineTab()->viewControllers().back())->leftBarButtonItem();
    return item && tapAndSettle(item->customView());
  }
  // Back to the Mine page, then its close button: the user centre goes.
  bool closeUserCentre() {
    while (mineTab()->viewControllers().size() > 1) {
      if (!back()) return false;
    }
    auto mine = top<MVSuUserVC>();
    if (!mine || !tapAndSettle(os::testing::findViewByText(mine->view(), "关闭"))) return false;
    return tabBar() == nullptr;
  }
  static bool until(const std::function<bool()>& done) {
    if (!os::testing::runMainUntil(done)) return false;
    os::testing::runUntilIdle();
    return true;
  }
  template <class Cell>
  static std::shared_ptr<Cell> cellAt(const std::shared_ptr<os::ui::TableView>& table, long row) {
    table->layoutIfNeeded();
    return std::dynamic_pointer_cast<Cell>(table->cellForRowAtIndexPath({0, row}));
  }
};

TEST_F(UserCentreCouponsE2E, AClaimedCouponIsListedOfferedAndAPaymentLedgered) {
  ASSERT_NO_FATAL_FAILURE(launchAndLogIn());
  setWays({1, 2});  // code 1 is platform currency
  setPlatformCurrency(100);
  PlatformAPIServer::Coupon unclaimed;
  unclaimed.cid = "31";
  unclaimed.payMoney = "5";
  unclaimed.couponMoney = "2";
  unclaimed.gameName = "仙侠传";
  unclaimed.claimed = false;
  auto ledger = platform_.ledger(kPlayer);
  ledger.coupons = {unclaimed};
  platform_.setLedger(kPlayer, ledger);

  // The coupon centre from the Mine page's coupon entry.
  auto mine = openMine();
  ASSERT_NE(mine, nullptr) << os::testing::dumpWindows();
  ASSERT_TRUE(tapEntry(mine, "MVSuUserVC.coupons"));
  auto centre = top<MVSuCouponVC>();
  ASSERT_NE(centre, nullptr);
  ASSERT_TRUE(until([&] { return centre->dataSource().count() == 1; }));
  auto cell = cellAt<MVSuCouponCell>(centre->tableView(), 0);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->showL.lock()->text(), "适用于《仙侠传》");

  // Tapped twice before the first answer: the second claim is refused.
  platform_.hold("Sdkdetail/getcoupon");
  ASSERT_TRUE(os::testing::tap(cell));
  ASSERT_TRUE(os::testing::tap(cell));
  ASSERT_TRUE(until([&] { return platform_.apiRequestCount("Sdkdetail/getcoupon") == 2; }));
  platform_.release("Sdkdetail/getcoupon");
  // The two answers may be taken in either order.
  ASSERT_TRUE(until([&] {
    return os::testing::findViewByText(centre->view(), "您已领取过该抵扣券") != nullptr &&
           os::testing::findViewByText(centre->view(), "领取成功") != nullptr;
  }));
  EXPECT_EQ(centre->tableView_heightForRowAtIndexPath(*centre->tableView(), {0, 0}), 0.0);
  EXPECT_TRUE(platform_.ledger(kPlayer).coupons.at(0).claimed);

  // Under "我的抵扣券", usable.
  ASSERT_TRUE(tapAndSettle(centre->navBtn()));
  auto myCoupons = top<MVSuMyCouponVC>();
  ASSERT_NE(myCoupons, nullptr);
  ASSERT_TRUE(until([&] { return myCoupons->dataSource().count() == 1; }));
  auto mineCell = cellAt<MVSuMyCouponCell>(myCoupons->tableView(), 0);
  ASSERT_NE(mineCell, nullptr);
  EXPECT_EQ(mineCell->showL.lock()->text(), "满5减2");
  EXPECT_EQ(mineCell->nameL.lock()->text(), "仙侠传可用");
  ASSERT_TRUE(closeUserCentre());

  // The cashier's coupon picker offers it; paid with platform currency.
  auto c = pagePays("cp-coupon-1", "6");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->payStyle, MVNewPayVC::kPlatformCurrency);
  ASSERT_NO_FATAL_FAILURE(pickFirstCoupon(c));
  EXPECT_EQ(MVCashierOrder::current().couponId, os::Value("31"));
  ASSERT_TRUE(tapButton(c->payBtn));
  ASSERT_TRUE(waitForReplies("payNotify"));
  EXPECT_EQ(lastBody("Ttbpaynew/ttbnew")["b"], os::Value("40"));
  os::testing::advance(1);

  // The platform-currency ledger from the Mine page's balance: the
  // payment is spending.
  mine = openMine();
  ASSERT_NE(mine, nullptr);
  ASSERT_TRUE(tapEntry(mine, "MVSuUserVC.ptb"));
  auto bills = top<MVSuBillVC>();
  ASSERT_NE(bills, nullptr);
  EXPECT_TRUE(bills->isPtb);
  ASSERT_TRUE(until([&] { return bills->showRefreshFooter(); }));
  EXPECT_EQ(bills->dataSource().count(), 0u) << "no income yet";
  auto spending = std::dynamic_pointer_cast<os::ui::Button>(bills->bgView.lock()->viewWithTag(11));
  ASSERT_TRUE(tapAndSettle(spending));
  ASSERT_TRUE(until([&] { return bills->dataSource().count() == 1; }));
  auto row = cellAt<MVSuBillCell>(bills->tableView(), 0);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->numL.lock()->text(), "-40");
  EXPECT_EQ(row->extL.lock()->text(), "游戏充值");
  EXPECT_EQ(platform_.apiRequestsTo("Userexpand/payptblog").back().parameters["screen"],
            os::Value("1"));
}

}  // namespace
}  // namespace e2e
