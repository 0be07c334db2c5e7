// The ledger pages against the platform API stand-in: the balances' paths,
// titles and filters, "screen", the dropdown, the signs of the rows, the
// paging of refused and accepted pages, the layout; and the user centre's
// makers of the coupon and ledger scenes.
#include "platform/usercenter/MVSuBillVC.h"

#include <gtest/gtest.h>

#include "os/testing/OddTextValues.h"
#include "platform/ui/UIView+Extension.h"
#include "platform/usercenter/MVSuBillCell.h"
#include "platform/usercenter/MVSuCouponVC.h"
#include "platform/usercenter/MVUserCentrePages.h"
#include "platform/usercenter/MVUserCentreScenes.h"
#include "platform/usercenter/UserCentreListsTestSupport_test.h"

namespace {

using Entry = PlatformAPIServer::LedgerEntry;

// Gives the test player a small ledger for each balance and opens the page on it. The helpers read
// page_, so a test must set it, mostly through open(), before using them.
class MVSuBillVCTest : public UserCentreListsTest {
 protected:
  void SetUp() override {
    UserCentreListsTest::SetUp();
    // A fatal failure in the base set-up only returns from that function, so it has to be tested
    // here before server_ is used.
    if (HasFatalFailure()) return;
    PlatformAPIServer::Ledger ledger;
    // The last number of an entry is its filter, as sent in "screen"; 0 belongs to a ledger
    // without filters. Income and spending share the amount 100, so only the sign tells their rows
    // apart.
    ledger.platformCurrencyIncome = {{"2026-05-01", "充值", "100", 0}};
    ledger.platformCurrencySpending = {{"2026-05-02", "购买礼包", "100", 0}};
    ledger.voucherIncome = {{"2026-05-03", "后台代充", "30", 1},
                            {"2026-05-04", "金币兑换", "20", 2}};
    ledger.voucherSpending = {{"2026-05-05", "游戏充值", "12", 1}};
    ledger.starCoinIncome = {{"2026-05-06", "后台发放", "7", 1}};
    server_.setLedger(kPlayer, ledger);
  }
  std::shared_ptr<MVSuBillVC> open(bool isPtb, bool isStars, std::size_t rows) {
    page_ = MVUserCentreScenes::instantiate<MVSuBillVC>("MVSuBillVC");
    if (!page_) return nullptr;
    // viewDidLoad picks the path, titles and filters from these flags, so they are set before the
    // page is shown.
    page_->isPtb = isPtb;
    page_->isStars = isStars;
    nav_ = show(page_);
    // Waits for the footer and the exact row count together; a wrong count ends in nullptr and
    // fails the caller.
    if (!until([&] { return page_->showRefreshFooter() && page_->dataSource().count() == rows; })) {
      return nullptr;
    }
    page_->view()->layoutIfNeeded();
    return page_;
  }
  // Tag 11 is the spending button in the tests below.
  std::shared_ptr<os::ui::Button> typeButton(long tag) const {
    return std::dynamic_pointer_cast<os::ui::Button>(page_->bgView.lock()->viewWithTag(tag));
  }
  // The path and "screen" of every ledger request, in order.
  std::vector<std::string> sent() const {
    std::vector<std::string> list;
    for (const auto& r : server_.apiRequests()) {
      // The ledger paths contain "log", which leaves the page's other requests out. An entry of
      // the result reads like "Sdkhome/getdjqlog 2".
      if (r.path.find("log") == std::string::npos) continue;
      list.push_back(r.path + " " + os::describe(r.parameters["screen"]));
    }
    return list;
  }
  bool menuShown() const {
    auto menu = page_->menu();
    // menu() makes the dropdown if there is none yet. One that was never placed has no superview,
    // so it counts as not shown even when it is not hidden.
    return menu->superview() == page_->bgView.lock() && !menu->isHidden();
  }
  std::string sign(long row) {
    auto cell = cellAt<MVSuBillCell>(page_->tableView(), row);
    // A text that matches no sign turns a row without a cell into a failed comparison instead of a
    // null access.
    return cell ? cell->numL.lock()->text() : "(no cell)";
  }
  // Chooses a filter through the dropdown's list.
  void chooseFilter(unsigned long index) {
    auto menu = page_->menu();
    menu->showDropDown();
    os::testing::advance(1);
    // Selects in the dropdown's own list instead of calling the page's delegate method, so the
    // dropdown's title changes along with the request.
    menu->tableView_didSelectRowAtIndexPath(*menu->optionsList(), {0, static_cast<long>(index)});
    os::testing::advance(1);
  }

  std::shared_ptr<MVSuBillVC> page_;
  std::shared_ptr<os::ui::NavigationController> nav_;
};

TEST_F(MVSuBillVCTest, EachBalanceHasItsPathsTitlesAndFilters) {
  // Each row names what the page must show and ask for. The last one sets both flags and expects
  // the platform currency results, since isPtb goes first.
  const struct {
    bool isPtb, isStars;
    const char* name;
    const char* title;
    const char* income;
    const char* spending;
    std::vector<std::string> incomeFilters;
    std::vector<std::string> spendingFilters;  // empty: the dropdown hidden
  } cases[] = {
      {true, false, "平台币", "平台币明细", "Userexpand/getptblog", "Userexpand/payptblog", {}, {}},
      {false,
       false,
       "代金券",
       "代金券明细",
       "Sdkhome/getdjqlog",
       "Sdkhome/paydjqlog",
       {"后台代充", "金币兑换", "渠道代充"},
       {"游戏充值", "代理撤回"}},
      {false,
       true,
       "星币",
       "星币明细",
       "Sdkhome/getstarcoinlog",
       "Sdkhome/paystarcoinlog",
       {"后台发放", "金币兑换"},
       {}},
      {true, true, "平台币", "平台币明细", "Userexpand/getptblog", "Userexpand/payptblog", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // The request counts below start from zero for each balance only because the log is emptied
    // here.
    server_.clearRequests();
    // The expected rows follow the seeded income: one for platform currency, one for star coins,
    // two for vouchers.
    ASSERT_NE(open(c.isPtb, c.isStars, c.isPtb ? 1 : (c.isStars ? 1 : 2)), nullptr);
    EXPECT_EQ(page_->showL.lock()->text(), c.name);
    EXPECT_EQ(page_->navTitleL()->text(), c.title);
    EXPECT_EQ(page_->tableView()->rowHeight(), 45);
    EXPECT_FALSE(page_->showRefreshHeader());
    EXPECT_EQ(page_->menuArr(), c.incomeFilters);
    EXPECT_EQ(menuShown(), !c.incomeFilters.empty()) << "placed only with income filters";
    if (!c.incomeFilters.empty()) {
      EXPECT_EQ(page_->menu()->title(), c.incomeFilters.front());
    }
    const auto body = lastBody(c.income);
    EXPECT_EQ(body, os::Value::dict({{"username", kPlayer},
                                     {"appid", "1001"},
                                     {"type", "ios"},
                                     {"screen", "0"},
                                     {"pagecode", "1"}}));

    ASSERT_TRUE(os::testing::tap(typeButton(11)));
    ASSERT_TRUE(until([&] { return requests(c.spending) == 1; }));
    EXPECT_EQ(menuShown(), !c.spendingFilters.empty());
    if (!c.spendingFilters.empty()) {
      EXPECT_EQ(page_->menuArr(), c.spendingFilters);
      EXPECT_EQ(page_->menu()->title(), c.spendingFilters.front());
    }
    ASSERT_TRUE(os::testing::tap(page_->oneBtn.lock()));
    // The second income request is the return to income; the first was the load.
    ASSERT_TRUE(until([&] { return requests(c.income) == 2; }));
    EXPECT_EQ(menuShown(), !c.incomeFilters.empty());
    if (!c.incomeFilters.empty()) {
      EXPECT_EQ(page_->menu()->title(), c.incomeFilters.front());
    }
    // The load sends 0, while each type change sends 1, also on the way back to income.
    EXPECT_EQ(sent(), (std::vector<std::string>{std::string(c.income) + " 0",
                                                std::string(c.spending) + " 1",
                                                std::string(c.income) + " 1"}));
  }
}

TEST_F(MVSuBillVCTest, FiltersSendTheirIndexPlusOneAndATapOnTheSelectedTypeNothing) {
  ASSERT_NE(open(false, false, 2), nullptr);
  // Income is already selected, so this must send nothing. The full list at the end proves it,
  // having no request between "screen" 0 and 2.
  page_->doTypeBtnClick(*page_->oneBtn.lock());
  os::testing::runUntilIdle();
  chooseFilter(1);
  // Index 1 sends "screen" 2, which only the 金币兑换 entry carries, so two rows become one.
  ASSERT_TRUE(until([&] { return page_->dataSource().count() == 1; }));
  EXPECT_EQ(page_->menu()->title(), "金币兑换");
  chooseFilter(2);
  // No voucher income carries filter 3, so the test waits for the third request instead of a row
  // count.
  ASSERT_TRUE(until([&] { return requests("Sdkhome/getdjqlog") == 3; }));
  ASSERT_TRUE(os::testing::tap(typeButton(11)));
  ASSERT_TRUE(until([&] { return requests("Sdkhome/paydjqlog") == 1; }));
  // The same index now picks from the spending filters, so the title becomes 代理撤回 while "screen"
  // is again 2.
  chooseFilter(1);
  ASSERT_TRUE(until([&] { return requests("Sdkhome/paydjqlog") == 2; }));
  EXPECT_EQ(page_->menu()->title(), "代理撤回");
  EXPECT_EQ(sent(), (std::vector<std::string>{"Sdkhome/getdjqlog 0", "Sdkhome/getdjqlog 2",
                                              "Sdkhome/getdjqlog 3", "Sdkhome/paydjqlog 1",
                                              "Sdkhome/paydjqlog 2"}));
}

// The switch to spending is tried twice, first with a server error, then with a reply whose "a" is
// 0. Both leave the income row in place, and it must still be drawn with "+" although spending is
// selected.
TEST_F(MVSuBillVCTest, ARowsSignFollowsItsLedgerAlsoAfterAFailedOrRefusedSwitch) {
  ASSERT_NE(open(true, false, 1), nullptr);
  EXPECT_EQ(sign(0), "+100");
  for (bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "refused" : "failed");
    if (refused) {
      server_.replyOnce(
          PlatformAPIServer::route("Userexpand/payptblog"),
          ScriptedJSONServer::Reply::JSON(os::Value::dict({{"a", 0}, {"b", "请稍后再试"}})));
    } else {
      fault("Userexpand/payptblog", serverError());
    }
    // The second round already has a spending request behind it, so the count is compared with its
    // value before the tap.
    const std::size_t before = requests("Userexpand/payptblog");
    ASSERT_TRUE(os::testing::tap(typeButton(11)));
    ASSERT_TRUE(until([&] { return requests("Userexpand/payptblog") == before + 1; }));
    // The request is counted before its answer has been handled; this gives the answer time to
    // arrive.
    os::testing::advance(0.1);
    // The selected button changes even though the rows do not, which is why the sign cannot be
    // taken from it.
    EXPECT_EQ(page_->nowBtn(), typeButton(11));
    ASSERT_EQ(page_->dataSource().count(), 1u);
    // Draws the cells again, so the check sees a sign worked out after the switch and not a label
    // left from before it.
    page_->tableView()->reloadData();
    EXPECT_EQ(sign(0), "+100") << "kept income rows stay income rows";
    if (refused) {
      EXPECT_TRUE(until([&] { return shows(page_->view(), "请稍后再试"); }));
    }
    // Back to income for the next case (the first page comes again).
    const std::size_t incomes = requests("Userexpand/getptblog");
    ASSERT_TRUE(os::testing::tap(page_->oneBtn.lock()));
    ASSERT_TRUE(until([&] { return requests("Userexpand/getptblog") == incomes + 1; }));
    os::testing::advance(0.1);
  }
  // With neither fault in place the spending rows replace the income row, and the same amount gets
  // "-".
  ASSERT_TRUE(os::testing::tap(typeButton(11)));
  ASSERT_TRUE(until([&] { return sign(0) == "-100"; }));
}

// Row fields missing, null, a number or a list where a text is expected show
// their text or nothing, never "(null)" or a printed list.
TEST_F(MVSuBillVCTest, RowFieldsOfTheWrongKindShowTheirTextOrNothing) {
  ASSERT_NE(open(true, false, 1), nullptr);
  auto cell = cellAt<MVSuBillCell>(page_->tableView(), 0);
  ASSERT_NE(cell, nullptr);
  for (const auto& odd : os::testing::oddTextValues()) {
    SCOPED_TRACE(odd.name);
    cell->setDic(
        os::testing::withFields(page_->dataSource()[0], {"time", "remark", "money"}, odd.value));
    // Called after setDic because it reads the amount stored there; the "+" stays even when the
    // amount shows as nothing.
    cell->setIsGet(true);
    EXPECT_EQ(cell->timeL.lock()->text(), odd.shown);
    EXPECT_EQ(cell->extL.lock()->text(), odd.shown);
    EXPECT_EQ(cell->numL.lock()->text(), "+" + odd.shown);
  }
}

// Two voucher entries at one per page give two pages. The reply for page 2 has "a" 0, which would
// refuse a first page, yet its row must be added.
TEST_F(MVSuBillVCTest, OnlyTheFirstPageTestsA) {
  server_.setPageSize(1);
  ASSERT_NE(open(false, false, 1), nullptr);
  EXPECT_EQ(page_->totalPage(), 2);
  server_.replyOnce(
      PlatformAPIServer::route("Sdkhome/getdjqlog"),
      ScriptedJSONServer::Reply::JSON(os::Value::dict(
          {{"a", 0},
           {"c",
            os::Value::dict({{"lists", os::Value::array({os::Value::dict(
                                           {{"time", "t"}, {"remark", "r"}, {"money", "9"}})})},
                             {"now_page", 2},
                             {"total_page", 2}})}})));
  ASSERT_TRUE(pullUp(*page_->tableView()));
  ASSERT_TRUE(until([&] { return page_->dataSource().count() == 2; }));
  // The scripted row came from the income path, so its amount "9" is drawn with "+".
  EXPECT_EQ(sign(1), "+9");
  EXPECT_EQ(pageCodes("Sdkhome/getdjqlog"), (std::vector<std::string>{"1", "2"}));
  // "now_page" and "total_page" are both 2, which ends the list.
  EXPECT_TRUE(noMoreData(*page_->tableView()));
}

TEST_F(MVSuBillVCTest, TheUnderlineFollowsTheTypeAtEveryLayout) {
  ASSERT_NE(open(false, false, 2), nullptr);
  auto line = page_->indicator.lock();
  auto bar = page_->bgView.lock();
  EXPECT_EQ(centerX(*line), centerX(*page_->oneBtn.lock()));
  // Repeats the page's own sum, so the frame check holds for whatever size the bar gets from its
  // scene.
  const double top = bottom(*bar) + 5;
  EXPECT_EQ(page_->tableView()->frame(),
            os::ui::Rect(16, top, width(*page_->view()) - 32, height(*page_->view()) - top));
  ASSERT_TRUE(os::testing::tap(typeButton(11)));
  // The tap has already moved the line, so it is pushed away first; only the layout pass can then
  // bring it back under the spending button.
  setCenterX(*line, 0);
  page_->view()->setNeedsLayout();
  page_->view()->layoutIfNeeded();
  EXPECT_EQ(centerX(*line), centerX(*typeButton(11)));
}

TEST_F(MVSuBillVCTest, TheUserCentreMakesTheCouponAndLedgerScenes) {
  MVUserCentrePages::install(std::make_shared<MVUserCentrePages>());
  auto pages = MVUserCentrePages::shared();
  EXPECT_NE(std::dynamic_pointer_cast<MVSuCouponVC>(pages->makeCouponVC()), nullptr);
  // The pairs are platform currency, star coins and, with both flags false, vouchers.
  for (auto [isPtb, isStars] : {std::pair{true, false}, {false, true}, {false, false}}) {
    auto bill = std::dynamic_pointer_cast<MVSuBillVC>(pages->makeBillVC(isPtb, isStars));
    ASSERT_NE(bill, nullptr);
    EXPECT_EQ(bill->isPtb, isPtb);
    EXPECT_EQ(bill->isStars, isStars);
  }
}

TEST_F(MVSuBillVCTest, ASlowAnswerForTheTypeLeftChangesNothing) {
  // Reloads before reading, so the list shows the rows and recorded paths as they are now.
  auto signs = [&] {
    page_->tableView()->reloadData();
    std::vector<std::string> list;
    for (long row = 0; row < static_cast<long>(page_->dataSource().count()); ++row) {
      list.push_back(sign(row));
    }
    return list;
  };
  // The income ledger's first page is slow; the player turns to spending.
  holdNextAnswer("Userexpand/getptblog");
  // Built by hand because open() waits for the income rows, which do not come while their answer
  // is held.
  page_ = MVUserCentreScenes::instantiate<MVSuBillVC>("MVSuBillVC");
  ASSERT_NE(page_, nullptr);
  page_->isPtb = true;
  nav_ = show(page_);
  // The income request must be on its way before the tap, or there would be no late answer to
  // test.
  ASSERT_TRUE(until([&] { return requests("Userexpand/getptblog") == 1; }));
  ASSERT_TRUE(os::testing::tap(typeButton(11)));
  // The spending rows arrive while the income answer is still held.
  ASSERT_TRUE(until([&] { return signs() == std::vector<std::string>{"-100"}; }));
  // Once released, the late income page must neither replace the spending row nor turn its sign:
  // the list is still "-100".
  EXPECT_EQ(releaseHeldAnswer("Userexpand/getptblog", signs), std::vector<std::string>{"-100"});
  EXPECT_EQ(page_->nowBtn(), typeButton(11));
}

}  // namespace
