// The cashier against the platform API stand-in: opening, the pay-way list,
// prices with discount and coupon, each pay path with its body and payBtn,
// the return from a pay page with the result panel, and closing.
#include "platform/pay/MVNewPayVC.h"

#include <iostream>

#include "os/base/Describe.h"
#include "os/net/Testing.h"
#include "os/testing/OddTextValues.h"
#include "os/text/AttributedString.h"
#include "os/ui/NavigationBar.h"
#include "platform/account/MVmsSDK.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/net/NetWorkManager.h"
#include "platform/net/ShareVale.h"
#include "platform/pay/MVCouponsCell.h"
#include "platform/pay/MVCouponsModel.h"
#include "platform/pay/MVCouponsVC.h"
#include "platform/pay/MVOrderCheck.h"
#include "platform/pay/MVPayPlug.h"
#include "platform/pay/PayScreensTestSupport_test.h"
#include "platform/ui/ROZWindowManager.h"
#include "tests/servers/WalletApp.h"

namespace {

using os::Value;

class MVNewPayVCTest : public PayScreensTest {
 protected:
  void setWays(std::initializer_list<int> codes) {
    std::vector<Value> ways;
    for (int code : codes) ways.push_back(Value::dict({{"z", code}, {"b", "way"}}));
    server_.setPayWays(ways);
  }
  // A cashier for 10 yuan opens and the player taps pay with the path held;
  // once the request is in, the player taps the back button.
  void payHeldAndLeave(const char* path, std::shared_ptr<MVNewPayVC>& c) {
    const auto before = count(path);
    server_.hold(path);
    c = openAndLoad("10");
    ASSERT_NE(c, nullptr);
    press(c->payBtn);
    ASSERT_TRUE(waitFor([&] { return count(path) == before + 1; }));
    ASSERT_TRUE(os::testing::tap(os::testing::findViewByAccessibilityIdentifier("MV_nav_back")));
    os::testing::advance(1);
  }
  // The one report the order ends with.
  void expectOneReport(bool success, const char* message, const char* code) {
    ASSERT_TRUE(waitFor([&] { return !reports.empty(); }));
    os::testing::advance(1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].success, success);
    EXPECT_EQ(reports[0].message, message);
    EXPECT_EQ(reports[0].code, code);
  }
  // A coupon picked in the picker: a tap on the first one listed.
  void pickCoupon(const std::shared_ptr<MVNewPayVC>& c) {
    c->goToCoupons();
    os::testing::advance(1);
    auto picker = std::dynamic_pointer_cast<MVCouponsVC>(os::ui::topPresentedViewController(root));
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(waitFor([&] { return !picker->dataSource().empty(); }));
    picker->tableView->layoutIfNeeded();
    ASSERT_FALSE(picker->tableView->visibleCells().empty());
    auto cell = std::dynamic_pointer_cast<MVCouponsCell>(picker->tableView->visibleCells()[0]);
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(os::testing::tap(cell->btn.lock())) << os::testing::dumpViewTree(cell);
    os::testing::advance(1);
    ASSERT_EQ(os::ui::topPresentedViewController(root), nav()) << "the pick closed the picker";
  }
  void giveCoupon(const std::string& cid, const Value& payMoney, const Value& couponMoney) {
    auto ledger = server_.ledger("player01");
    PlatformAPIServer::Coupon coupon;
    coupon.cid = cid;
    coupon.payMoney = payMoney;
    coupon.couponMoney = couponMoney;
    ledger.coupons.push_back(coupon);
    server_.setLedger("player01", ledger);
  }
  void setBalances(long long ptb, std::string vouchers, std::string stars) {
    auto ledger = server_.ledger("player01");
    ledger.platformCurrency = ptb;
    ledger.vouchers = std::move(vouchers);
    ledger.starCoins = std::move(stars);
    server_.setLedger("player01", ledger);
  }
  // The session's player from now on, with the balances (50 yuan of star
  // coins).
  void playAs(const std::string& player, long long ptb, std::string vouchers) {
    store().setUserName(player);
    PlatformAPIServer::Ledger ledger;
    ledger.platformCurrency = ptb;
    ledger.vouchers = std::move(vouchers);
    ledger.starCoins = "50";
    server_.setLedger(player, ledger);
  }
  static bool enabled(const std::weak_ptr<os::ui::Button>& b) {
    auto shown = b.lock();
    return shown && shown->isEnabled();
  }
};

TEST_F(MVNewPayVCTest, MoneyThatIsNotAllDigitsToastsInTheTopWindowAndOpensNothing) {
  for (const char* money : {"6.00", "", "10a", " 10", "-5"}) {
    SCOPED_TRACE(money);
    open(money);
    EXPECT_EQ(nav(), nullptr);
    EXPECT_TRUE(toastShown(MVNewPayVC::kBadMoneyMessage));
    os::testing::advance(3);  // the toast fades out
  }
  EXPECT_TRUE(button->calls().empty()) << "the floating button was not hidden";
  EXPECT_EQ(count("pay/getPayWayios"), 0u);
  EXPECT_TRUE(reports.empty());
}

TEST_F(MVNewPayVCTest, OpensInItsNavigationControllerOverTheKeyWindowsRoot) {
  auto c = openAndLoad("10");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(button->calls(), std::vector<std::string>{"hide"});
  EXPECT_EQ(os::ui::extras(*nav()).modalPresentationStyle,
            os::ui::ModalPresentationStyle::FullScreen);
  EXPECT_FALSE(nav()->shouldAutorotate()) << "the cashier decides: no rotation";
  auto title = nav()->navigationBar()->viewWithTag(MVBaseVC::kBarTitleViewTag);
  ASSERT_NE(title, nullptr);
  EXPECT_NE(os::testing::findViewByText(title, "充值中心"), nullptr);
  EXPECT_EQ(label(c->productNameL), "钻石礼包");
  auto money = c->moneyL.lock()->attributedText();
  EXPECT_EQ(money.string(), "10元");
  EXPECT_EQ(label(c->realMoneyL), "100平台币") << "the default list starts with platform currency";
  // The pay-way request.
  EXPECT_EQ(lastBody("pay/getPayWayios"),
            Value::dict(
                {{"zz", "player01"}, {"z", "1001"}, {"b", "10086"}, {"bb", "102"}, {"os", "ios"}}));
  const auto& order = MVCashierOrder::current();
  EXPECT_EQ(order.roleid, Value("role7"));
  EXPECT_EQ(order.serviceID, Value("s1"));
  EXPECT_EQ(order.cpExtend, Value("cp-ext"));
}

TEST_F(MVNewPayVCTest, TheFirstPayWayIsPreselectedWithCodesOneAndThreeSwapped) {
  struct Case {
    int first;
    std::uint64_t style;
    std::weak_ptr<os::ui::Button> MVNewPayVC::*button;
    bool vedizeTwo, wxTwo;
  } cases[] = {
      {1, 3, &MVNewPayVC::ptbIconBtn, false, false},
      {3, 1, &MVNewPayVC::wxIconBtn, false, false},
      {2, 2, &MVNewPayVC::vedizeIconBtn, false, false},
      {4, 4, &MVNewPayVC::djqIconBtn, false, false},
      {5, 5, &MVNewPayVC::GFVedizeIconBtn, false, false},
      {31, 5, &MVNewPayVC::GFVedizeIconBtn, true, false},
      {6, 6, &MVNewPayVC::GFWxIconBtn, false, false},
      {32, 6, &MVNewPayVC::GFWxIconBtn, false, true},
      {10, 10, &MVNewPayVC::xinIconBtn, false, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.first);
    setWays({k.first, 2});
    auto c = openAndLoad();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->payStyle, k.style);
    EXPECT_EQ(c->firstSelected, k.style);
    auto selected = (c.get()->*k.button).lock();
    ASSERT_NE(selected, nullptr);
    EXPECT_TRUE(selected->isSelected());
    EXPECT_EQ(c->selectedIconBtn.lock(), selected);
    EXPECT_EQ(c->isVedizeTwo, k.vedizeTwo);
    EXPECT_EQ(c->isWxpayTwo, k.wxTwo);
    c->popAction();
    os::testing::advance(1);
  }
  // A code that names no button selects none.
  setWays({7, 2});
  auto c = openAndLoad();
  EXPECT_EQ(c->payStyle, 7u);
  EXPECT_EQ(c->selectedIconBtn.lock(), nullptr);
  press(c->payBtn);
  EXPECT_EQ(server_.payOrders().size(), 0u) << "pay way 7 pays nothing";
}

TEST_F(MVNewPayVCTest, RowsOfWaysNotOfferedCollapse) {
  setWays({2, 3, 31, 6});
  auto c = openAndLoad();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(height(c->ptbViewH), 0);
  EXPECT_EQ(height(c->djqViewH), 0);
  EXPECT_EQ(height(c->xinViewH), 0);
  EXPECT_GT(height(c->vedizeViewH), 0);
  EXPECT_GT(height(c->wxViewH), 0);
  EXPECT_GT(height(c->GFVedizeViewH), 0);
  EXPECT_GT(height(c->GFWxViewH), 0);
  EXPECT_TRUE(c->isVedizeTwo);
  EXPECT_FALSE(c->isWxpayTwo);
  // The rows stack: no gap where a row collapsed.
  auto ptbRow = c->ptbViewH.lock()->firstItem();
  auto djqRow = c->djqViewH.lock()->firstItem();
  EXPECT_EQ(ptbRow->frame().size.height, 0);
  EXPECT_EQ(ptbRow->frame().origin.y, djqRow->frame().origin.y);
  // A collapsed row clips what it holds: its name and balance are not
  // shown, so none is drawn outside what shows it.
  EXPECT_TRUE(ptbRow->clipsToBounds());
  EXPECT_EQ(os::testing::textsDrawnOutsideWhatShowsThem(), std::vector<std::string>());
}

TEST_F(MVNewPayVCTest, DiscountAndBalancesFromTheList) {
  struct Case {
    Value discount;
    const char* realMoney;
    const char* label;
  } cases[] = {
      {Value(), "10元", "（10.0折）"},       {Value(0), "10元", "（10.0折）"},
      {Value("0"), "10元", "（10.0折）"},    {Value(0.8), "8元", "（8.0折）"},
      {Value("0.88"), "8.8元", "（8.8折）"}, {Value("abc"), "10元", "（10.0折）"},
  };
  setWays({2});
  setBalances(125, "3.5", "12");
  for (const auto& k : cases) {
    SCOPED_TRACE(os::describe(k.discount));
    server_.setDiscount(k.discount);
    auto c = openAndLoad();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(label(c->realMoneyL), k.realMoney);
    EXPECT_EQ(label(c->discountL), k.label);
    EXPECT_EQ(label(c->remainPtbL), "（余额:125平台币）");
    EXPECT_EQ(label(c->remainDjqL), "（余额:3.50元）");
    EXPECT_EQ(label(c->remainXinL), "（余额:12.00元）");
    c->popAction();
    os::testing::advance(1);
  }
}

TEST_F(MVNewPayVCTest, WorkedExampleCouponDiscountAndPlatformCurrency) {
  setWays({1, 2});
  server_.setDiscount(Value("0.88"));
  setBalances(500, "0", "0");
  giveCoupon("c9", Value("10"), Value("3"));
  auto c = openAndLoad("10");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(label(c->realMoneyL), "88平台币") << "8.8 yuan";
  pickCoupon(c);
  EXPECT_EQ(MVCashierOrder::current().couponDeductedMoney, Value("7"));
  EXPECT_EQ(MVCashierOrder::current().realMoney, Value("6.16"));
  EXPECT_EQ(label(c->realMoneyL), "62平台币");
  EXPECT_EQ(label(c->discountL), "（8.8折）") << "the coupon leaves the discount label";
  EXPECT_EQ(c->couponsBtn.lock()->titleForState(os::ui::kControlStateNormal),
            std::optional<std::string>("满10减3"));
  press(c->payBtn);
  EXPECT_FALSE(enabled(c->payBtn));
  ASSERT_TRUE(waitFor([&] { return !reports.empty(); }));
  const Value body = lastBody("Ttbpaynew/ttbnew");
  EXPECT_EQ(body["z"], Value("ptb"));
  EXPECT_EQ(body["p"], Value("100"));
  EXPECT_EQ(body["b"], Value("62"));
  EXPECT_EQ(body["cid"], Value("c9"));
  EXPECT_EQ(body["xx"], Value("0.88"));
  EXPECT_EQ(body["x"], Value("role7")) << "x is the role id; no order number is sent";
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].success);
  EXPECT_EQ(reports[0].message, "支付成功");
  EXPECT_EQ(reports[0].money, "10");
  EXPECT_EQ(server_.ledger("player01").platformCurrency, 438);
  // The success closed the cashier: prices and coupon forgotten, button back.
  os::testing::advance(1);
  EXPECT_EQ(nav(), nullptr);
  EXPECT_TRUE(MVCashierOrder::current().realMoney.isNil());
  EXPECT_TRUE(MVCashierOrder::current().couponId.isNil());
  EXPECT_EQ(MVCashierOrder::current().money, Value("10"));
  EXPECT_EQ(button->calls().back(), "show");
}

TEST_F(MVNewPayVCTest, ANewOrderHasNoCouponEvenWhenTheLastCashierWentAwayUnclosed) {
  setWays({1});
  setBalances(500, "0", "0");
  giveCoupon("c1", Value("10"), Value("3"));
  auto c = openAndLoad("10");
  ASSERT_NE(c, nullptr);
  pickCoupon(c);
  ASSERT_EQ(MVCashierOrder::current().couponId, Value("c1"));
  // Dismissed from outside: popAction never runs, the pick is not cleared.
  os::ui::dismissViewControllerAnimated(*root, false, nullptr);
  os::testing::advance(1);
  ASSERT_EQ(nav(), nullptr);
  c = openAndLoad("10");
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(MVCashierOrder::current().couponId.isNil());
  EXPECT_EQ(label(c->realMoneyL), "100平台币");
  press(c->payBtn);
  ASSERT_TRUE(waitFor([&] { return !reports.empty(); }));
  EXPECT_TRUE(reports[0].success);
  const Value body = lastBody("Ttbpaynew/ttbnew");
  EXPECT_FALSE(body.contains("cid")) << "the coupon of the earlier order is not spent";
  EXPECT_EQ(body["b"], Value("100"));
}

TEST_F(MVNewPayVCTest, CouponsWorthMoreThanTheOrderOrWithoutNumbers) {
  setWays({2});
  server_.setDiscount(Value("0.9"));
  auto c = openAndLoad("10");
  ASSERT_NE(c, nullptr);
  auto coupon = std::make_shared<MVCouponsModel>();
  coupon->cid = "big";
  coupon->pay_money = "5";
  coupon->coupon_money = "30";
  c->chooseCoupon(coupon);
  EXPECT_EQ(MVCashierOrder::current().couponDeductedMoney, Value("0"));
  EXPECT_EQ(MVCashierOrder::current().realMoney, Value("0"));
  EXPECT_EQ(label(c->realMoneyL), "0元");
  // Amounts that are no numbers: ignored, nothing "NaN" shown or kept.
  for (auto [payMoney, couponMoney] : {std::pair{"10", "三元"}, std::pair{"十", "3"}}) {
    auto odd = std::make_shared<MVCouponsModel>();
    odd->cid = "odd";
    odd->pay_money = payMoney;
    odd->coupon_money = couponMoney;
    c->chooseCoupon(odd);
    EXPECT_EQ(MVCashierOrder::current().couponId, Value("big"));
    EXPECT_EQ(MVCashierOrder::current().realMoney, Value("0"));
    EXPECT_EQ(label(c->realMoneyL), "0元");
  }
}

TEST_F(MVNewPayVCTest, VouchersAndStarCoinsShowAndSendTheCouponDeductedMoney) {
  struct Case {
    std::weak_ptr<os::ui::Button> MVNewPayVC::*button;
    const char* path;
    const char* kind;
  } cases[] = {{&MVNewPayVC::djqIconBtn, "Ttbpaynew/djqpay", "djq"},
               {&MVNewPayVC::xinIconBtn, "Ttbpaynew/starcoinpay", "xb"}};
  server_.setDiscount(Value("0.8"));
  for (const auto& k : cases) {
    SCOPED_TRACE(k.kind);
    setBalances(0, "50", "50");
    giveCoupon(std::string("c-") + k.kind, Value("10"), Value("3"));
    reports.clear();
    auto c = openAndLoad("10");
    ASSERT_NE(c, nullptr);
    press(c.get()->*k.button);
    EXPECT_EQ(label(c->realMoneyL), "10元");
    EXPECT_EQ(label(c->discountL), "") << "no discount for vouchers and star coins";
    pickCoupon(c);
    EXPECT_EQ(label(c->realMoneyL), "7元");
    press(c->payBtn);
    ASSERT_TRUE(waitFor([&] { return !reports.empty(); }));
    const Value body = lastBody(k.path);
    EXPECT_EQ(body["z"], Value(k.kind));
    EXPECT_EQ(body["p"], Value("10"));
    EXPECT_EQ(body["b"], Value("7"));
    EXPECT_EQ(body["cid"], Value(std::string("c-") + k.kind));
    EXPECT_FALSE(body.contains("xx"));
    EXPECT_FALSE(body.contains("x") && body["x"] != Value("role7")) << "x is the role id";
    EXPECT_TRUE(reports[0].success);
    const auto ledger = server_.ledger("player01");
    EXPECT_EQ(std::string(k.kind) == "djq" ? ledger.vouchers : ledger.starCoins, "43");
    os::testing::advance(1);
  }
}

TEST_F(MVNewPayVCTest, TappingTheSelectedWayAgainChangesNothing) {
  setWays({1, 2});
  auto c = openAndLoad("10");
  ASSERT_NE(c, nullptr);
  c->realMoneyL.lock()->setText("marked");
  press(c->ptbIconBtn);
  EXPECT_EQ(label(c->realMoneyL), "marked");
  EXPECT_TRUE(c->ptbIconBtn.lock()->isSelected());
  press(c->vedizeIconBtn);
  EXPECT_EQ(label(c->realMoneyL), "10元");
  EXPECT_FALSE(c->ptbIconBtn.lock()->isSelected());
  EXPECT_TRUE(c->vedizeIconBtn.lock()->isSelected());
}

TEST_F(MVNewPayVCTest, ARefusedListToastsAndSelectsNothing) {
  server_.reply(PlatformAPIServer::route("pay/getPayWayios"),
                Value::dict({{"code", 0}, {"msg", "充值通道维护中"}}));
  auto c = openAndLoad("10");
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(toastShown("充值通道维护中"));
  EXPECT_EQ(c->payStyle, 0u);
  EXPECT_GT(height(c->ptbViewH), 0);
  press(c->payBtn);
  EXPECT_TRUE(c->payBtn.lock()->isEnabled());
  EXPECT_TRUE(server_.payOrders().empty());
}

// A list with no way this cashier has (rows of null fields, of the wrong
// kind, none at all) says so and leaves nothing to tap; a refusal without a
// message says "服务器错误".
TEST_F(MVNewPayVCTest, AListWithoutAUsableWaySaysSoAndDisablesPay) {
  struct Case {
    const char* name;
    Value reply;
  };
  const Value nullRow = Value::dict({{"z", Value::null()}, {"b", Value::null()}});
  const Case cases[] = {
      {"rows of null fields",
       Value::dict({{"code", 1}, {"data", Value::array({nullRow, nullRow})}})},
      {"z an object",
       Value::dict({{"code", 1}, {"data", Value::array({Value::dict({{"z", Value::dict()}})})}})},
      {"no rows", Value::dict({{"code", 1}, {"data", Value::array({})}})},
      {"data null", Value::dict({{"code", 1}, {"data", Value::null()}})},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    server_.reply(PlatformAPIServer::route("pay/getPayWayios"), k.reply);
    auto c = openAndLoad("10");
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(toastShown("服务器错误"));
    EXPECT_EQ(c->payStyle, 0u);
    EXPECT_FALSE(c->payBtn.lock()->isEnabled());
    press(c->payBtn);
    EXPECT_TRUE(server_.payOrders().empty());
    c->popAction();
    os::testing::advance(10);
  }
  server_.reply(PlatformAPIServer::route("pay/getPayWayios"),
                Value::dict({{"code", 0}, {"msg", Value::null()}}));
  auto c = openAndLoad("10");
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(toastShown("服务器错误"));
}

TEST_F(MVNewPayVCTest, AnUnreachableListSelectsVedizeH5AndShowsEveryRow) {
  refuseConnections("pay/getPayWayios");
  auto c = openAndLoad("10");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->payStyle, 2u);
  EXPECT_TRUE(c->vedizeIconBtn.lock()->isSelected());
  for (auto row : {&MVNewPayVC::vedizeViewH, &MVNewPayVC::GFVedizeViewH, &MVNewPayVC::wxViewH,
                   &MVNewPayVC::GFWxViewH, &MVNewPayVC::ptbViewH, &MVNewPayVC::djqViewH,
                   &MVNewPayVC::xinViewH}) {
    EXPECT_GT(height(c.get()->*row), 0);
  }
}

TEST_F(MVNewPayVCTest, BalancePayFailuresReportTheServersMessageAndCode) {
  setWays({1});
  setBalances(5, "0", "0");
  auto c = openAndLoad("10");
  ASSERT_NE(c, nullptr);
  press(c->payBtn);
  ASSERT_TRUE(waitFor([&] { return !reports.empty(); }));
  EXPECT_FALSE(reports[0].success);
  EXPECT_EQ(reports[0].message, "平台币余额不足");
  EXPECT_EQ(reports[0].code, "0");
  EXPECT_EQ(reports[0].money, "10");
  EXPECT_TRUE(toastShown("平台币余额不足"));
  EXPECT_TRUE(c->payBtn.lock()->isEnabled());
  EXPECT_NE(nav(), nullptr) << "a failure leaves the cashier open";
  // A request that never reached the server (the connection refused):
  // "服务器错误", "501"; the cashier stays usable.
  MVEndpointTable::setPlatformAPIServerURL("http://127.0.0.1:1");
  press(c->payBtn);
  ASSERT_TRUE(waitFor([&] { return reports.size() == 2; }));
  MVEndpointTable::setPlatformAPIServerURL(server_.hostURL());
  EXPECT_EQ(reports[1].message, "服务器错误");
  EXPECT_EQ(reports[1].code, "501");
  EXPECT_TRUE(c->payBtn.lock()->isEnabled());
  EXPECT_EQ(c->coverView()->superview(), nullptr) << "no pending panel: nothing was sent";
}

TEST_F(MVNewPayVCTest, OrderPayFailuresAndANewOrderNumberPerTap) {
  setWays({6});
  server_.reply(PlatformAPIServer::route("wxh5/h5pay"),
                Value::dict({{"code", 0}, {"msg", "下单失败"}}));
  auto c = openAndLoad("10");
  ASSERT_NE(c, nullptr);
  press(c->payBtn);
  ASSERT_TRUE(waitFor([&] { return reports.size() == 1; }));
  os::testing::advance(0.001);  // a new millisecond
  press(c->payBtn);
  ASSERT_TRUE(waitFor([&] { return reports.size() == 2; }));
  for (const auto& r : reports) {
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message, "无法通知服务器");
    EXPECT_EQ(r.code, "3");
  }
  EXPECT_TRUE(toastShown("下单失败"));
  EXPECT_TRUE(c->payBtn.lock()->isEnabled()) << "enabled again after an official WeChat failure";
  const auto sent = server_.apiRequestsTo("wxh5/h5pay");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_NE(sent[0].parameters["x"], sent[1].parameters["x"]);
  EXPECT_FALSE(sent[0].parameters.contains("cid")) << "no coupon, no cid";
  // An H5 failure leaves payBtn disabled.
  server_.reply(PlatformAPIServer::route("H5pay/pay"), Value::dict({{"z", 0}, {"b", "关闭"}}));
  press(c->vedizeIconBtn);
  press(c->payBtn);
  ASSERT_TRUE(waitFor([&] { return reports.size() == 3; }));
  EXPECT_EQ(reports[2].code, "3");
  EXPECT_FALSE(c->payBtn.lock()->isEnabled());
}

TEST_F(MVNewPayVCTest, H5PagePaidOnTheThirdTickOfThePoll) {
  setWays({2});
  auto c = openAndLoad("10");
  ASSERT_NE(c, nullptr);
  press(c->payBtn);
  EXPECT_FALSE(c->payBtn.lock()->isEnabled());
  ASSERT_TRUE(waitFor([&] { return nav()->viewControllers().size() == 2; }));
  os::testing::advance(1);
  auto page = std::dynamic_pointer_cast<MVWebPayVC>(nav()->viewControllers().back());
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(page->isGFWXH5);
  ASSERT_EQ(server_.payOrders().size(), 1u);
  const auto number = server_.payOrders()[0].number;
  EXPECT_EQ(page->url, server_.hostURL() + "/paypage/h5/" + number);
  EXPECT_EQ(lastBody("H5pay/pay")["z"], Value("zfb"));
  // The player comes back (the back button): the page goes, the panel shows
  // the pending state and the poll asks at once.
  page->popAction();
  os::testing::advance(1);
  EXPECT_EQ(nav()->viewControllers().size(), 1u);
  EXPECT_TRUE(c->payBtn.lock()->isEnabled());
  auto panel = c->noticeView();
  EXPECT_EQ(panel->superview(), c->coverView());
  EXPECT_EQ(c->coverView()->superview(), ROZWindowManager::topWindow());
  EXPECT_EQ(panel->statusL.lock()->text(), "支付中...");
  ASSERT_TRUE(waitFor([&] { return count("Pay/getUserSuccess") == 1; }));
  os::testing::advance(2);
  ASSERT_TRUE(waitFor([&] { return count("Pay/getUserSuccess") == 2; }));
  server_.markPaid(number);
  os::testing::advance(2);
  ASSERT_TRUE(waitFor([&] { return panel->statusL.lock()->text() == "支付成功"; }));
  EXPECT_EQ(c->timer(), nullptr);
  os::testing::advance(10);
  EXPECT_EQ(count("Pay/getUserSuccess"), 3u);
  EXPECT_EQ(lastBody("Pay/getUserSuccess")["z"], Value("player01"));
  // The cover takes the touches: the cashier behind cannot pay.
  EXPECT_FALSE(os::testing::tap(c->payBtn.lock()) && count("H5pay/pay") > 1);
  EXPECT_EQ(count("H5pay/pay"), 1u);
  // Back to the game: closes and reports.
  ASSERT_TRUE(os::testing::tap(os::testing::findViewByText(panel, "返回游戏")));
  os::testing::advance(1);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].success);
  EXPECT_EQ(reports[0].message, "支付成功");
  EXPECT_EQ(reports[0].money, "10");
  EXPECT_EQ(nav(), nullptr);
  EXPECT_EQ(c->coverView()->superview(), nullptr);
}

TEST_F(MVNewPayVCTest, APollThatNeverHearsOneSends31RequestsThenShowsAndReportsTheFailure) {
  setWays({3});
  auto c = openAndLoad("10");
  ASSERT_NE(c, nullptr);
  c->returnFromPayPage(nullptr);
  for (int tick = 1; tick <= 31; ++tick) {
    ASSERT_TRUE(waitFor([&] { return count("Pay/getUserSuccess") == std::size_t(tick); })) << tick;
    os::testing::advance(2);
  }
  os::testing::advance(20);
  os::testing::runUntilIdle();
  EXPECT_EQ(count("Pay/getUserSuccess"), 31u);
  EXPECT_EQ(c->timer(), nullptr);
  // Once the last answer is in, the panel no longer says it is waiting.
  ASSERT_TRUE(waitFor([&] { return c->noticeView()->statusL.lock()->text() == "支付失败"; }));
  EXPECT_EQ(c->pollRequestsLeft(), 0);
  c->noticeView()->doCancel();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_FALSE(reports[0].success);
  EXPECT_EQ(reports[0].message, "支付失败");
  EXPECT_EQ(reports[0].code, "1");
  EXPECT_EQ(reports[0].money, "10");
}

TEST_F(MVNewPayVCTest, LoadTimerRestartsAtThirty) {
  setWays({3});
  auto c = openAndLoad("10");
  ASSERT_NE(c, nullptr);
  c->loadTimer();
  for (int tick = 1; tick <= 5; ++tick) {
    ASSERT_TRUE(waitFor([&] { return count("Pay/getUserSuccess") == std::size_t(tick); }));
    os::testing::advance(2);
  }
  ASSERT_TRUE(waitFor([&] { return count("Pay/getUserSuccess") == 6; }));
  EXPECT_EQ(c->pollRequestsLeft(), 25);
  c->loadTimer();
  EXPECT_EQ(c->pollRequestsLeft(), 31);
  for (int tick = 1; tick <= 40; ++tick) {
    os::testing::advance(2);
    ASSERT_TRUE(os::testing::runMainUntilLoadsEnd());
  }
  ASSERT_TRUE(waitFor([&] { return count("Pay/getUserSuccess") == 6 + 31; }));
  EXPECT_EQ(c->timer(), nullptr);
}

TEST_F(MVNewPayVCTest, FreeOrdersShowThePaidPanelWithoutAPoll) {
  setWays({2});
  giveCoupon("all", Value("1"), Value("50"));
  auto c = openAndLoad("10");
  ASSERT_NE(c, nullptr);
  pickCoupon(c);
  press(c->payBtn);
  ASSERT_TRUE(waitFor([&] { return c->noticeView()->superview() != nullptr; }));
  EXPECT_EQ(c->noticeView()->statusL.lock()->text(), "支付成功");
  EXPECT_EQ(count("Pay/getUserSuccess"), 0u);
  EXPECT_EQ(c->timer(), nullptr);
  c->noticeView()->doCancel();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].success);
  EXPECT_EQ(reports[0].message, "支付成功");
}

TEST_F(MVNewPayVCTest, AWalletResultGoesToThePanelAndTheBoxButtonOpensTheBox) {
  ShareVale::sharedInstance().iosWapBoxUrl = Value("http://127.0.0.1:9/box");
  setWays({5});
  auto wallet = WalletApp::install({"vedizematrixbwf0cml3", "aliminipayauth"});
  auto c = openAndLoad("10");
  ASSERT_NE(c, nullptr);
  press(c->payBtn);
  ASSERT_TRUE(waitFor(
      [&] { return count("Vedizeapp/apppayios") == 1 && MVPayPlug::shared()->vedizeInfo(); }));
  os::testing::runUntilIdle();
  EXPECT_EQ(server_.apiRequestsTo("Vedizeapp/apppayios")[0].format,
            PlatformAPIServer::Format::Form);
  EXPECT_FALSE(c->payBtn.lock()->isEnabled()) << "waiting for the wallet";
  MVPayPlug::sharedInstance().setVedizeResultDic(
      Value::dict({{"resultStatus", "6001"}, {"memo", "用户中途取消"}}));
  EXPECT_EQ(c->noticeView()->statusL.lock()->text(), "取消充值");
  ASSERT_NE(c->noticeView()->payError, nullptr);
  ASSERT_TRUE(os::testing::tap(os::testing::findViewByText(c->noticeView(), "去盒子看看")));
  os::testing::advance(1);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_FALSE(reports[0].success);
  EXPECT_EQ(reports[0].message, "取消充值");
  EXPECT_EQ(reports[0].code, "1");
  EXPECT_EQ(nav(), nullptr);
  const auto opened = os::ui::Application::sharedInstance().openedURLs();
  ASSERT_FALSE(opened.empty());
  EXPECT_EQ(opened.back()->absoluteString(), "http://127.0.0.1:9/box");
  wallet->uninstall();
}

// The page's product name and description and the result panel's texts,
// each of the hostile values: the cashier shows none past the cut.
TEST_F(MVNewPayVCTest, TheCashierAndItsPanelShowNoTextPastTheCut) {
  allowSlowReplies();  // megabytes of text among the values
  for (const auto& odd : os::testing::hostileTextValues()) {
    SCOPED_TRACE(odd.name);
    auto c = openAndLoad("10", odd.value, odd.value);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(label(c->productNameL) == odd.shown);
    EXPECT_EQ(os::testing::unshowableTexts(), std::vector<std::string>());
    EXPECT_EQ(os::testing::textsDrawnOutsideWhatShowsThem(), std::vector<std::string>());
    c->noticeView()->setState(nullptr, Value("1"), odd.value);
    EXPECT_EQ(os::testing::unshowableTexts(c->noticeView()), std::vector<std::string>());
    EXPECT_EQ(os::testing::textsDrawnOutsideWhatShowsThem(c->noticeView()),
              std::vector<std::string>());
    c->popAction();
    os::testing::advance(1);
    ASSERT_EQ(nav(), nullptr);
  }
}

TEST_F(MVNewPayVCTest, TheBackButtonClosesWithoutReporting) {
  ShareVale::sharedInstance().isHideSuspend = true;
  giveCoupon("c1", Value("10"), Value("3"));
  auto c = openAndLoad("10");
  ASSERT_NE(c, nullptr);
  pickCoupon(c);
  ASSERT_FALSE(MVCashierOrder::current().couponId.isNil());
  ASSERT_TRUE(os::testing::tap(os::testing::findViewByAccessibilityIdentifier("MV_nav_back")));
  os::testing::advance(1);
  EXPECT_EQ(nav(), nullptr);
  EXPECT_TRUE(reports.empty());
  EXPECT_TRUE(MVCashierOrder::current().couponId.isNil());
  EXPECT_TRUE(MVCashierOrder::current().couponDeductedMoney.isNil());
  EXPECT_EQ(button->calls(), std::vector<std::string>{"hide"}) << "switched off: not shown";
}

// A success reply without its page address or signed order string (an
// object, null, a number) ends the order: the player reads why, the caller
// hears the failure, and nothing is pushed or handed to the wallet.
TEST_F(MVNewPayVCTest, PaySuccessesWithoutTheirAddressEndTheOrder) {
  struct Case {
    const char* name;
    int wayCode;
    const char* path;
    Value reply;
  };
  const std::vector<Case> cases = {
      {"H5 page an object", 2, "H5pay/pay",
       Value::dict({{"z", 1}, {"c", Value::dict({{"u", "x"}})}})},
      {"H5 page null", 3, "H5pay/pay", Value::dict({{"z", 1}, {"c", Value::null()}})},
      {"official WeChat page a list", 6, "wxh5/h5pay",
       Value::dict({{"code", 1}, {"data", Value::array({"x"})}})},
      {"wallet order a number", 5, "Vedizeapp/apppayios", Value::dict({{"z", 1}, {"c", 7}})},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    server_.resetScripts();
    server_.reply(PlatformAPIServer::route(k.path), k.reply);
    setWays({k.wayCode});
    reports.clear();
    auto c = openAndLoad("10");
    ASSERT_NE(c, nullptr);
    press(c->payBtn);
    ASSERT_TRUE(waitFor([&] { return !reports.empty(); }));
    EXPECT_EQ(reports[0].message, "无法通知服务器");
    EXPECT_EQ(reports[0].code, "3");
    EXPECT_TRUE(toastShown("服务器错误"));
    EXPECT_EQ(nav()->viewControllers().size(), 1u);
    EXPECT_EQ(MVPayPlug::sharedInstance().vedizeInfo(), nullptr);
    c->popAction();
    os::testing::advance(3);
  }
}

// --- replies after the player left ----------------------------------------------------------

// The stand-in holds the pay reply while the player taps the back button and
// a new order opens; the reply then reaches the order that paid, and only
// it, with the money that order had.
TEST_F(MVNewPayVCTest, LateBalancePayRepliesReachTheOrderThatPaid) {
  struct Case {
    const char* name;
    int wayCode;       // the only pay way offered
    const char* path;  // the request held
    std::function<void()> script;
    bool success;
    const char* message;
    const char* code;
    std::string (*balance)(const PlatformAPIServer::Ledger&);  // the one the way pays from
    const char* balanceAfter;
  };
  using Ledger = PlatformAPIServer::Ledger;
  const auto coins = [](const Ledger& l) { return std::to_string(l.platformCurrency); };
  const auto vouchers = [](const Ledger& l) { return l.vouchers; };
  const auto stars = [](const Ledger& l) { return l.starCoins; };
  const std::vector<Case> cases = {
      {"platform currency paid", 1, "Ttbpaynew/ttbnew", nullptr, true, "支付成功", "", coins,
       "900"},
      {"vouchers paid", 4, "Ttbpaynew/djqpay", nullptr, true, "支付成功", "", vouchers, "40"},
      {"star coins paid", 10, "Ttbpaynew/starcoinpay", nullptr, true, "支付成功", "", stars, "40"},
      {"platform currency refused", 1, "Ttbpaynew/ttbnew", [this] { setBalances(5, "0", "0"); },
       false, "平台币余额不足", "0", coins, "5"},
      {"vouchers refused", 4, "Ttbpaynew/djqpay", [this] { setBalances(1000, "0.5", "50"); }, false,
       "代金券余额不足", "0", vouchers, "0.5"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    server_.resetScripts();
    setBalances(1000, "50", "50");
    if (k.script) k.script();
    setWays({k.wayCode});
    reports.clear();
    std::shared_ptr<MVNewPayVC> c;
    ASSERT_NO_FATAL_FAILURE(payHeldAndLeave(k.path, c));
    ASSERT_EQ(nav(), nullptr);
    c.reset();
    // The next order opens before the reply comes in.
    auto next = openAndLoad("20");
    ASSERT_NE(next, nullptr);
    server_.release(k.path);
    ASSERT_NO_FATAL_FAILURE(expectOneReport(k.success, k.message, k.code));
    EXPECT_EQ(reports[0].money, "10") << "the order that paid, not the one open now";
    EXPECT_EQ(cashier(), next) << "the late reply leaves the open cashier alone";
    EXPECT_TRUE(next->payBtn.lock()->isEnabled());
    EXPECT_EQ(os::testing::findViewByText(k.message), nullptr) << "nothing toasted";
    EXPECT_EQ(k.balance(server_.ledger("player01")), k.balanceAfter);
    next->popAction();
    os::testing::advance(1);
  }
}

// A balance pay whose answer is lost after it was sent (held past the
// client's bound, or its connection dropped once the stand-in had answered)
// is no refusal: the stand-in's ledger may have taken the money. With the
// cashier open the pending panel shows and the check reads the balance
// again; with the cashier closed the order's check runs on its own. Either
// way the order ends as the ledger says: paid when the balance fell by the
// pay, else, at the check's end, the pending failure with the checking
// text. Each case pays as a player of its own.
TEST_F(MVNewPayVCTest, ABalancePayWhoseAnswerIsLostEndsAsTheLedgerSays) {
  enum class Lost { PastTheBound, ConnectionDropped };
  struct Case {
    const char* name;
    int wayCode;
    const char* path;
    Lost lost;
    bool leave;     // the player taps back before the answer is lost
    bool enough;    // the balance covers the order (else the server refuses)
    bool paid;      // what the order hears: "支付成功", or "支付失败" / "1"
    long long ptb;  // the balances after
    const char* vouchers;
    const char* stars;
  };
  const std::vector<Case> cases = {
      {"platform currency, past the bound, open", 1, "Ttbpaynew/ttbnew", Lost::PastTheBound, false,
       true, true, 900, "50", "50"},
      {"vouchers, past the bound, open", 4, "Ttbpaynew/djqpay", Lost::PastTheBound, false, true,
       true, 1000, "40", "50"},
      {"star coins, past the bound, open", 10, "Ttbpaynew/starcoinpay", Lost::PastTheBound, false,
       true, true, 1000, "50", "40"},
      {"platform currency, past the bound, closed", 1, "Ttbpaynew/ttbnew", Lost::PastTheBound, true,
       true, true, 900, "50", "50"},
      {"vouchers, past the bound, closed", 4, "Ttbpaynew/djqpay", Lost::PastTheBound, true, true,
       true, 1000, "40", "50"},
      {"star coins, past the bound, closed", 10, "Ttbpaynew/starcoinpay", Lost::PastTheBound, true,
       true, true, 1000, "50", "40"},
      {"vouchers, connection dropped, open", 4, "Ttbpaynew/djqpay", Lost::ConnectionDropped, false,
       true, true, 1000, "40", "50"},
      {"star coins, connection dropped, closed", 10, "Ttbpaynew/starcoinpay",
       Lost::ConnectionDropped, true, true, true, 1000, "50", "40"},
      {"refused, connection dropped, open", 1, "Ttbpaynew/ttbnew", Lost::ConnectionDropped, false,
       false, false, 5, "50", "50"},
      {"refused, past the bound, closed", 4, "Ttbpaynew/djqpay", Lost::PastTheBound, true, false,
       false, 1000, "5", "50"},
  };
  int n = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string player = "lost" + std::to_string(++n);
    playAs(player, k.enough || k.wayCode != 1 ? 1000 : 5, k.enough || k.wayCode != 4 ? "50" : "5");
    server_.resetScripts();
    setWays({k.wayCode});
    reports.clear();
    auto c = openAndLoad("10");
    ASSERT_NE(c, nullptr);
    const auto sent = count(k.path);
    const char* checked =
        MVOrderCheck::path(k.wayCode == 1   ? MVOrderCheck::Balance::PlatformCurrency
                           : k.wayCode == 4 ? MVOrderCheck::Balance::Vouchers
                                            : MVOrderCheck::Balance::StarCoins);
    const auto polls = count(checked);
    const auto asked = count("Pay/getUserSuccess");
    server_.hold(k.path);
    if (k.lost == Lost::ConnectionDropped) {
      os::testing::HttpFault dropped;  // the head, none of the body, then closed
      dropped.truncateAfter = 0;
      fault(k.path, dropped);
    } else {
      // Short, but long enough for the request to reach the stand-in (which
      // then takes the money) on a loaded machine.
      NetWorkManager::setTimeoutIntervalForTesting(2);
    }
    // The tap and, for the player who leaves, the back button, with no turn
    // of the main queue between: no answer can come before the cashier
    // closes. The pay leaves once the balance before it was read.
    c->payBtn.lock()->sendActionsForControlEvents(os::ui::kControlEventTouchUpInside);
    if (k.leave) {
      ASSERT_TRUE(os::testing::tap(os::testing::findViewByAccessibilityIdentifier("MV_nav_back")));
      os::testing::advance(1);
      ASSERT_EQ(nav(), nullptr);
    }
    ASSERT_TRUE(waitFor([&] { return count(k.path) == sent + 1; }));
    NetWorkManager::setTimeoutIntervalForTesting(0);
    EXPECT_EQ(count(checked), polls + 1) << "the balance read just before the pay";
    if (k.lost == Lost::ConnectionDropped) server_.release(k.path);

    if (!k.leave) {
      // The pending panel, then the poll's answer.
      auto panel = c->noticeView();
      ASSERT_TRUE(waitFor([&] { return c->coverView()->superview() != nullptr; }));
      EXPECT_EQ(panel->superview(), c->coverView());
      EXPECT_TRUE(reports.empty()) << "the panel's buttons report";
      EXPECT_FALSE(toastShown("服务器错误"));
    }
    if (k.paid) {
      ASSERT_TRUE(waitFor([&] {
        return k.leave ? !reports.empty() : c->noticeView()->statusL.lock()->text() == "支付成功";
      }));
    } else {
      // The first read after the pay decides (the balance did not fall by
      // it); the check asks on to its end without reading again.
      ASSERT_TRUE(waitFor([&] { return count(checked) == polls + 2; }));
      for (int tick = 1; tick <= 32; ++tick) os::testing::advance(2);
      if (k.leave) {
        ASSERT_TRUE(waitFor([&] { return !reports.empty(); }));
        EXPECT_TRUE(toastShown(MVNewPayVC::kCheckingText));
      }
      EXPECT_EQ(count(checked), polls + 2);
    }
    EXPECT_EQ(count("Pay/getUserSuccess"), asked) << "never the per-player question";
    if (!k.leave) {
      const char* end = k.paid ? "支付成功" : MVNewPayVC::kCheckingText;
      ASSERT_TRUE(waitFor([&] { return c->noticeView()->statusL.lock()->text() == end; }));
      ASSERT_TRUE(os::testing::tap(os::testing::findViewByText(c->noticeView(), "返回游戏")));
      os::testing::advance(1);
      EXPECT_EQ(nav(), nullptr);
    }
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].success, k.paid);
    EXPECT_EQ(reports[0].message, k.paid ? "支付成功" : "支付失败");
    EXPECT_EQ(reports[0].code, k.paid ? "" : "1");
    EXPECT_EQ(reports[0].money, "10");
    const auto after = server_.ledger(player);
    EXPECT_EQ(after.platformCurrency, k.ptb);
    EXPECT_EQ(after.vouchers, k.vouchers);
    EXPECT_EQ(after.starCoins, k.stars);
    server_.release(k.path);
    // Nothing more reaches the order.
    os::testing::advance(70);
    os::testing::runUntilIdle();
    EXPECT_EQ(reports.size(), 1u);
    c.reset();
  }
}

// The pending panel's "返回游戏" while the check of a pay whose answer was
// lost has not answered yet (its first question held by the stand-in): the
// cashier closes without a report, the check goes on, and the order hears
// once what it found: paid when the server did the work, else at the
// check's end the pending failure, with the checking text toasted.
TEST_F(MVNewPayVCTest, BackToGameWhileTheChecksAnswerIsLateReportsWhatTheCheckFinds) {
  struct Case {
    const char* name;
    int wayCode;
    const char* path;     // the pay, closed without its answer
    const char* checked;  // the check's question, its first answer late
    bool workDone;        // the stand-in did the pay before closing
  };
  const std::vector<Case> cases = {
      {"platform currency taken", 1, "Ttbpaynew/ttbnew", "Ttbpay/getTTB", true},
      {"vouchers taken", 4, "Ttbpaynew/djqpay", "Ttbpay/getDJQ", true},
      {"star coins taken", 10, "Ttbpaynew/starcoinpay", "pay/getPayWayios", true},
      {"free H5 pay completed", 2, "H5pay/pay", "pay/payRecords", true},
      {"platform currency not taken", 1, "Ttbpaynew/ttbnew", "Ttbpay/getTTB", false},
      {"free wallet pay not sent on", 5, "Vedizeapp/apppayios", "pay/payRecords", false},
  };
  int n = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    playAs("late" + std::to_string(++n), 1000, "50");
    server_.resetScripts();
    setWays({k.wayCode});
    // An order of 10 yuan at this discount costs nothing: code 11.
    const bool free = std::string(k.path).rfind("Ttbpaynew/", 0) != 0;
    server_.setDiscount(free ? Value("0.0001") : Value());
    reports.clear();
    auto c = openAndLoad("10");
    ASSERT_NE(c, nullptr);
    const auto asked = count(k.checked);
    os::testing::HttpFault lost;
    (k.workDone ? lost.closeAfterHandler : lost.closeWithoutAnswer) = true;
    lost.times = 1;
    fault(k.path, lost);
    // A balance pay reads its balance just before it leaves: that read
    // passes, the check's first is held.
    const std::size_t before = free ? 0 : 1;
    server_.hold(k.checked, before);
    press(c->payBtn);
    ASSERT_TRUE(waitFor([&] { return c->coverView()->superview() != nullptr; }));
    EXPECT_EQ(label(c->noticeView()->statusL), MVNewPayVC::kPendingText);
    ASSERT_TRUE(waitFor([&] { return count(k.checked) > asked + before; }))
        << "the first question is in";
    ASSERT_TRUE(os::testing::tap(os::testing::findViewByText(c->noticeView(), "返回游戏")));
    os::testing::advance(1);
    EXPECT_EQ(nav(), nullptr);
    EXPECT_TRUE(reports.empty()) << "nothing told before the check found it";
    server_.release(k.checked);
    if (!k.workDone) {
      // An order's records are asked each time; a balance's first read
      // after the pay decided.
      for (int tick = 2; tick <= 31; ++tick) {
        os::testing::advance(MVNewPayVC::kPollInterval);
        ASSERT_TRUE(waitFor([&] { return count(k.checked) == asked + (free ? tick : 2); })) << tick;
      }
      os::testing::advance(MVNewPayVC::kPollInterval);
    }
    ASSERT_NO_FATAL_FAILURE(
        expectOneReport(k.workDone, k.workDone ? "支付成功" : "支付失败", k.workDone ? "" : "1"));
    EXPECT_EQ(reports[0].money, "10");
    if (!k.workDone) {
      EXPECT_TRUE(toastShown(MVNewPayVC::kCheckingText));
    }
    EXPECT_EQ(count(k.checked), asked + (free ? (k.workDone ? 1 : 31) : 2));
    os::testing::advance(70);
    os::testing::runUntilIdle();
    EXPECT_EQ(reports.size(), 1u) << "told once";
    c.reset();
    os::testing::advance(3);  // the toast leaves
  }
  server_.setDiscount(Value());
}

// A balance pay closed before the server read it (nothing taken) while
// the same account's balance fell by the same amount elsewhere (another
// game, another device): before the pay (after the cashier showed the
// balance) or during the check (after its first read). The check never
// takes that debit for this pay: the order ends with the pending report.
// The honest pay, whose money the server took before its answer was lost,
// is still paid after one read of the balance. The cashier stays open, or
// the player leaves it at once.
TEST_F(MVNewPayVCTest, ADebitElsewhereIsNeverTakenForThisPay) {
  enum class Debit { None, BeforeThePay, DuringTheCheck };
  struct Case {
    const char* name;
    int wayCode;
    const char* path;
    const char* checked;
    Debit elsewhere;
    bool taken;  // the server took the pay's money before the answer was lost
    bool leave;
  };
  const std::vector<Case> cases = {
      {"platform currency, debit before, open", 1, "Ttbpaynew/ttbnew", "Ttbpay/getTTB",
       Debit::BeforeThePay, false, false},
      {"vouchers, debit before, closed", 4, "Ttbpaynew/djqpay", "Ttbpay/getDJQ",
       Debit::BeforeThePay, false, true},
      {"star coins, debit before, open", 10, "Ttbpaynew/starcoinpay", "pay/getPayWayios",
       Debit::BeforeThePay, false, false},
      {"platform currency, debit during, closed", 1, "Ttbpaynew/ttbnew", "Ttbpay/getTTB",
       Debit::DuringTheCheck, false, true},
      {"vouchers, debit during, open", 4, "Ttbpaynew/djqpay", "Ttbpay/getDJQ",
       Debit::DuringTheCheck, false, false},
      {"star coins, debit during, closed", 10, "Ttbpaynew/starcoinpay", "pay/getPayWayios",
       Debit::DuringTheCheck, false, true},
      {"platform currency, honest, open", 1, "Ttbpaynew/ttbnew", "Ttbpay/getTTB", Debit::None, true,
       false},
      {"vouchers, honest, closed", 4, "Ttbpaynew/djqpay", "Ttbpay/getDJQ", Debit::None, true, true},
      {"star coins, honest, open", 10, "Ttbpaynew/starcoinpay", "pay/getPayWayios", Debit::None,
       true, false},
  };
  int n = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string player = "elsewhere" + std::to_string(++n);
    playAs(player, 1000, "50");
    server_.resetScripts();
    setWays({k.wayCode});
    reports.clear();
    auto c = openAndLoad("10");
    ASSERT_NE(c, nullptr);
    // The debit made elsewhere: what this pay costs (10 yuan, or 100 in
    // platform currency) from the balance it pays from.
    const auto debitElsewhere = [&] {
      auto ledger = server_.ledger(player);
      if (k.wayCode == 1) ledger.platformCurrency -= 100;
      if (k.wayCode == 4) ledger.vouchers = "40";
      if (k.wayCode == 10) ledger.starCoins = "40";
      server_.setLedger(player, ledger);
    };
    if (k.elsewhere == Debit::BeforeThePay) debitElsewhere();
    const auto asked = count(k.checked);
    const auto worked = server_.apiWorkCount(k.checked);
    os::testing::HttpFault lost;
    (k.taken ? lost.closeAfterHandler : lost.closeWithoutAnswer) = true;
    lost.times = 1;
    fault(k.path, lost);
    c->payBtn.lock()->sendActionsForControlEvents(os::ui::kControlEventTouchUpInside);
    if (k.leave) {
      ASSERT_TRUE(os::testing::tap(os::testing::findViewByAccessibilityIdentifier("MV_nav_back")));
      os::testing::advance(1);
      ASSERT_EQ(nav(), nullptr);
    }
    // The order's check has ended: it reported, or the panel shows its end.
    const auto ended = [&] {
      const std::string shown = label(c->noticeView()->statusL);
      return k.leave ? !reports.empty()
                     : shown == MVNewPayVC::kPaidMessage || shown == MVNewPayVC::kCheckingText;
    };
    if (k.elsewhere == Debit::DuringTheCheck) {
      // The check's first read done (on the balance the pay left), the
      // debit elsewhere comes before its next question.
      ASSERT_TRUE(waitFor([&] { return server_.apiWorkCount(k.checked) >= worked + 2; }));
      debitElsewhere();
    }
    // The check under way (the balance read before the pay and once
    // after), or already ended.
    ASSERT_TRUE(waitFor([&] { return count(k.checked) >= asked + 2 || ended(); }));
    if (k.taken) {
      ASSERT_TRUE(waitFor(ended));
      EXPECT_EQ(count(k.checked), asked + 2) << "paid after one read before and one after";
    } else {
      for (int tick = 1; tick <= 32; ++tick) {
        os::testing::advance(MVNewPayVC::kPollInterval);
        os::testing::runUntilIdle();
      }
      ASSERT_TRUE(waitFor(ended)) << label(c->noticeView()->statusL);
    }
    if (!k.leave) {
      ASSERT_TRUE(os::testing::tap(os::testing::findViewByText(c->noticeView(), "返回游戏")));
      os::testing::advance(1);
    }
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].success, k.taken) << "never paid by a debit made elsewhere";
    EXPECT_EQ(reports[0].message, k.taken ? "支付成功" : "支付失败");
    EXPECT_EQ(reports[0].code, k.taken ? "" : "1");
    os::testing::advance(70);
    os::testing::runUntilIdle();
    EXPECT_EQ(reports.size(), 1u);
    c.reset();
  }
}

// Two orders pay from the same vouchers: the first's request reaches the
// server, which carries it out only later (its answer then comes); the
// second's is closed before the server read it. The first's debit lands
// between the second's reads of the balance: it is never taken for the
// second. The first hears it was paid, by its own answer; the second the
// pending report.
TEST_F(MVNewPayVCTest, AnEarlierPayOfTheBalanceLandingLateNeverPaysForALaterOne) {
  playAs("twopays", 1000, "50");
  setWays({4});
  const char* path = "Ttbpaynew/djqpay";
  auto first = openAndLoad("10");
  ASSERT_NE(first, nullptr);
  server_.holdWork(path);
  const auto sent = count(path);
  press(first->payBtn);
  ASSERT_TRUE(waitFor([&] { return count(path) == sent + 1; }));
  ASSERT_TRUE(os::testing::tap(os::testing::findViewByAccessibilityIdentifier("MV_nav_back")));
  os::testing::advance(1);
  ASSERT_EQ(nav(), nullptr);
  first.reset();

  auto second = openAndLoad("10");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(label(second->remainDjqL), "（余额:50.00元）") << "nothing taken yet";
  os::testing::HttpFault lost;
  lost.closeWithoutAnswer = true;
  lost.times = 1;
  fault(path, lost);
  // The tap and the back button, with no turn of the main queue between.
  second->payBtn.lock()->sendActionsForControlEvents(os::ui::kControlEventTouchUpInside);
  ASSERT_TRUE(os::testing::tap(os::testing::findViewByAccessibilityIdentifier("MV_nav_back")));
  os::testing::advance(1);
  ASSERT_EQ(nav(), nullptr);
  ASSERT_TRUE(waitFor([&] { return count(path) == sent + 2; }));
  // The first pay is carried out now; its answer reaches its order.
  server_.release(path);
  ASSERT_TRUE(waitFor([&] { return !reports.empty(); }));
  EXPECT_EQ(server_.ledger("twopays").vouchers, "40");
  for (int tick = 1; tick <= 32; ++tick) {
    os::testing::advance(MVNewPayVC::kPollInterval);
    os::testing::runUntilIdle();
  }
  ASSERT_TRUE(waitFor([&] { return reports.size() == 2; }));
  os::testing::advance(70);
  os::testing::runUntilIdle();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_TRUE(reports[0].success);
  EXPECT_EQ(reports[0].message, "支付成功");
  EXPECT_FALSE(reports[1].success) << "the first pay's debit is not the second's";
  EXPECT_EQ(reports[1].message, "支付失败");
  EXPECT_EQ(reports[1].code, "1");
}

// Order pays whose reply comes after the back button: a page or wallet
// order is not opened and ends as cancelled, failures and free payments are
// reported as they would have been.
TEST_F(MVNewPayVCTest, LateOrderPayRepliesEndTheOrder) {
  struct Case {
    const char* name;
    int wayCode;
    const char* path;
    Value reply;  // nil: the stand-in's own answer
    bool success;
    const char* message;
    const char* code;
  };
  const std::vector<Case> cases = {
      {"H5 page", 2, "H5pay/pay", Value(), false, "取消充值", "1"},
      {"official WeChat page", 6, "wxh5/h5pay", Value(), false, "取消充值", "1"},
      {"wallet order", 5, "Vedizeapp/apppayios", Value(), false, "取消充值", "1"},
      {"wallet refused", 5, "Vedizeapp/apppayios", Value::dict({{"z", 0}, {"b", "下单失败"}}),
       false, "无法通知服务器", "3"},
      {"H5 free", 2, "H5pay/pay", Value::dict({{"z", 11}}), true, "支付成功", ""},
  };
  auto wallet = WalletApp::install({"vedizematrixbwf0cml3", "aliminipayauth"});
  wallet->setAnswer(WalletApp::Answer::Paid);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    server_.resetScripts();
    if (!k.reply.isNil()) server_.reply(PlatformAPIServer::route(k.path), k.reply);
    setWays({k.wayCode});
    reports.clear();
    std::shared_ptr<MVNewPayVC> c;
    ASSERT_NO_FATAL_FAILURE(payHeldAndLeave(k.path, c));
    ASSERT_EQ(count(k.path), 1u);
    server_.release(k.path);
    ASSERT_NO_FATAL_FAILURE(expectOneReport(k.success, k.message, k.code));
    EXPECT_EQ(reports[0].money, "10");
    EXPECT_EQ(nav(), nullptr) << "nothing pushed or presented";
    EXPECT_EQ(c->noticeView()->superview(), nullptr) << "no panel";
    EXPECT_EQ(c->timer(), nullptr) << "no poll";
    server_.clearRequests();
  }
  EXPECT_TRUE(wallet->launches().empty()) << "the wallet is not launched for a player who left";
  EXPECT_EQ(MVPayPlug::sharedInstance().vedizeInfo(), nullptr);
  wallet->uninstall();
}

// The wallet was launched, then the player closed the cashier: the wallet's
// result is the order's, reported once; the bridge's later results are not.
TEST_F(MVNewPayVCTest, AWalletResultAfterTheCashierClosedIsReportedOnce) {
  setWays({5});
  auto c = openAndLoad("10");
  ASSERT_NE(c, nullptr);
  press(c->payBtn);
  ASSERT_TRUE(waitFor([&] { return MVPayPlug::sharedInstance().vedizeInfo() != nullptr; }));
  os::testing::runUntilIdle();
  ASSERT_TRUE(os::testing::tap(os::testing::findViewByAccessibilityIdentifier("MV_nav_back")));
  os::testing::advance(1);
  c.reset();
  ASSERT_TRUE(reports.empty());
  auto& plug = MVPayPlug::sharedInstance();
  plug.setVedizeResultDic(Value::dict({{"resultStatus", "9000"}}));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].success);
  EXPECT_EQ(reports[0].message, MVPayPlug::kPaidMessage);
  EXPECT_EQ(reports[0].money, "10");
  plug.setVedizeResultDic(Value::dict({{"resultStatus", "6001"}}));
  EXPECT_EQ(reports.size(), 1u);
}

// The panel's box button opens only web addresses (the picker's test holds
// the table of the others).
TEST_F(MVNewPayVCTest, ThePanelsBoxButtonOpensOnlyWebAddresses) {
  struct Case {
    const char* box;
    bool opens;
  } cases[] = {{"https://box.example/app?id=1", true},
               {"CkplwhSnkKklHekyvg10086://safepay?resultStatus=9000", false},
               {"http:///nohost", false}};
  ScopedURLSchemes installed({"CkplwhSnkKklHekyvg10086"});
  setWays({2});
  for (const auto& k : cases) {
    SCOPED_TRACE(k.box);
    ShareVale::sharedInstance().iosWapBoxUrl = Value(k.box);
    reports.clear();
    const auto opened = os::ui::Application::sharedInstance().openedURLs().size();
    auto c = openAndLoad("10");
    ASSERT_NE(c, nullptr);
    c->payWithFree();
    ASSERT_TRUE(os::testing::tap(os::testing::findViewByText(c->noticeView(), "去盒子看看")));
    os::testing::advance(1);
    ASSERT_EQ(reports.size(), 1u) << "the panel reports whatever the address";
    EXPECT_EQ(nav(), nullptr);
    const auto urls = os::ui::Application::sharedInstance().openedURLs();
    EXPECT_EQ(urls.size(), opened + (k.opens ? 1 : 0));
    if (k.opens && !urls.empty()) {
      EXPECT_EQ(urls.back()->absoluteString(), k.box);
    }
  }
}

TEST_F(MVNewPayVCTest, TheFacadeOpensTheInstalledCashierWithItsArgumentOrder) {
  MVNewPayVC::install();
  MVmsSDK::loadToPayVCWithroleid("r9", "30", "s7", "礼包", "描述", "attach-1", nullptr, nullptr);
  os::testing::advance(1);
  ASSERT_NE(cashier(), nullptr);
  const auto& order = MVCashierOrder::current();
  EXPECT_EQ(order.roleid, Value("r9"));
  EXPECT_EQ(order.money, Value("30"));
  EXPECT_EQ(order.serviceID, Value("s7"));
  EXPECT_EQ(order.productName, Value("礼包"));
  EXPECT_EQ(order.productDesc, Value("描述"));
  EXPECT_EQ(order.cpExtend, Value("attach-1"));
}

}  // namespace
