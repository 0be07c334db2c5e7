// The welfare page against the platform API stand-in: the VIP table and
// its fold button, the welfare text and its fold, refusals.
#include "platform/usercenter/MVWelfareVC.h"

#include <gtest/gtest.h>

#include <cmath>

#include "os/ui/TabBarController.h"
#include "platform/usercenter/MVUserCentreScenes.h"
#include "platform/usercenter/MVWelfareVipCell.h"
#include "platform/usercenter/UserCentreListsTestSupport_test.h"

namespace {

// The cases script the server's welfare reply before the page is shown, because showing the page
// sends the request. The checks then read the page's own labels, buttons and constraints.
class MVWelfareVCTest : public UserCentreListsTest {
 protected:
  // Returns null when the scene yields no page or no row arrives in time, so callers assert on the
  // result. A refused load brings no rows, which is why the refusal case shows the page itself and
  // waits for a text instead.
  std::shared_ptr<MVWelfareVC> open() {
    page_ = MVUserCentreScenes::instantiate<MVWelfareVC>("MVWelfareVC");
    if (!page_) return nullptr;
    show(page_);
    if (!until([&] { return page_->dataSource().count() > 0; })) return nullptr;
    return page_;
  }
  // Entry i is called "VIP" plus i and costs i * 100, so the second entry reads "VIP2" and "200".
  // Call it before open(), or the page loads without it.
  void setWelfare(int vipEntries, std::string text) {
    PlatformAPIServer::Welfare welfare;
    welfare.rebate = "单日充值满100元返利10%";
    for (int i = 1; i <= vipEntries; ++i) {
      welfare.vip.emplace_back("VIP" + std::to_string(i), std::to_string(i * 100));
    }
    welfare.text = std::move(text);
    server_.setWelfare(welfare);
  }
  // Read from the constraint's constant, which the fold buttons change.
  double tableHeight() const { return page_->tableViewH.lock()->constant(); }
  double textHeight() const { return page_->fuliH.lock()->constant(); }

  // The page's outlets are weak pointers, so lock() on them relies on this reference keeping the
  // page, and with it the views, alive.
  std::shared_ptr<MVWelfareVC> page_;
};

TEST_F(MVWelfareVCTest, VipTableHeightsAndFolds) {
  struct Case {
    int entries;
    double height;
    bool buttonShown;
    double folded;    // after one tap
    double unfolded;  // after a second
  };
  // The header counts as a row of 44: 2 entries make 3 rows, 132 high, with no button. 3 entries
  // make 4 rows, 176, which equals the folded height, so the button shows but a tap changes
  // nothing. 10 entries make 11 rows, 484, and fold to 176.
  const Case cases[] = {
      {2, 132, false, 132, 132}, {3, 176, true, 176, 176}, {10, 484, true, 176, 484}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entries);
    setWelfare(c.entries, "一行");
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(page_->dataSource().count(), static_cast<std::size_t>(c.entries + 1));
    EXPECT_EQ(tableHeight(), c.height);
    auto button = page_->vipBtn.lock();
    EXPECT_EQ(!button->isHidden(), c.buttonShown);
    if (!c.buttonShown) {
      EXPECT_EQ(page_->tableViewBottom.lock()->constant(), 0);
      continue;
    }
    // Selected stands for unfolded, so the first tap clears it and the second brings the full
    // height back.
    EXPECT_TRUE(button->isSelected());
    page_->doVipBtnClick(*button);
    EXPECT_FALSE(button->isSelected());
    EXPECT_EQ(tableHeight(), c.folded);
    page_->doVipBtnClick(*button);
    EXPECT_EQ(tableHeight(), c.unfolded);
  }
}

TEST_F(MVWelfareVCTest, HeaderRowAndRows) {
  setWelfare(2, "一行");
  ASSERT_NE(open(), nullptr);
  auto table = page_->tableView.lock();
  auto header = cellAt<MVWelfareVipCell>(table, 0);
  // The header takes index 0, so index 2 is the second entry.
  auto row = cellAt<MVWelfareVipCell>(table, 2);
  ASSERT_TRUE(header && row);
  EXPECT_TRUE(header->isFirst());
  auto label = [](const std::shared_ptr<MVWelfareVipCell>& cell, long tag) {
    return std::dynamic_pointer_cast<os::ui::Label>(cell->viewWithTag(tag));
  };
  EXPECT_EQ(label(header, 10)->text(), "等级");
  EXPECT_EQ(label(header, 11)->text(), "充值");
  EXPECT_EQ(label(row, 10)->text(), "VIP2");
  EXPECT_EQ(label(row, 11)->text(), "200");
  EXPECT_FALSE(row->isFirst());
  EXPECT_EQ(page_->fanliL.lock()->text(), "单日充值满100元返利10%");
}

TEST_F(MVWelfareVCTest, WelfareTextOfThreeAndFiveRows) {
  struct Case {
    const char* text;
    bool folded;
  };
  // Three lines equal the folded count and are shown whole without a button; five get the button
  // and start folded.
  for (const Case c : {Case{"第一行\n第二行\n第三行", false}, Case{"一\n二\n三\n四\n五", true}}) {
    SCOPED_TRACE(c.text);
    setWelfare(1, c.text);
    ASSERT_NE(open(), nullptr);
    auto label = page_->fuliL.lock();
    auto button = page_->fuliBtn.lock();
    if (!c.folded) {
      EXPECT_EQ(label->rows, 3);
      EXPECT_TRUE(button->isHidden());
      EXPECT_EQ(textHeight(), label->maxHeight);
      EXPECT_EQ(page_->fuliBottom.lock()->constant(), 16);
      continue;
    }
    EXPECT_EQ(label->rows, 5);
    EXPECT_FALSE(button->isHidden());
    // Worked out from the label's font, not through foldedTextHeight(), so that a wrong result
    // there would show up here.
    const double three = std::ceil(3 * label->font()->lineHeight());
    EXPECT_EQ(textHeight(), three);
    page_->showFuliOrClose(*button);
    EXPECT_EQ(textHeight(), label->maxHeight);
    page_->showFuliOrClose(*button);
    EXPECT_EQ(textHeight(), three);
  }
}

TEST_F(MVWelfareVCTest, TheTextIsTrimmed) {
  // Blank lines at either end must go before the lines are counted, or the single line of text
  // would give more than one row.
  setWelfare(1, " \n  福利内容 \n\n ");
  ASSERT_NE(open(), nullptr);
  EXPECT_EQ(page_->fuliL.lock()->text(), "福利内容");
  EXPECT_EQ(page_->fuliL.lock()->rows, 1);
}

TEST_F(MVWelfareVCTest, ARefusalToastsItsMessageAndAFailureServerError) {
  server_.replyOnce(
      PlatformAPIServer::route("Sdkdetail/fuli"),
      ScriptedJSONServer::Reply::JSON(os::Value::dict({{"a", "0"}, {"b", "暂无福利"}})));
  page_ = MVUserCentreScenes::instantiate<MVWelfareVC>("MVWelfareVC");
  ASSERT_NE(page_, nullptr);
  show(page_);
  ASSERT_TRUE(until([&] { return shows(page_->view(), "暂无福利"); }));
  EXPECT_EQ(page_->dataSource().count(), 0u);
  // The scripted refusal served the first load alone. The fault is set once its text has appeared,
  // and the load is repeated by hand on the page already on screen.
  fault("Sdkdetail/fuli", serverError());
  page_->loadData();
  ASSERT_TRUE(until([&] { return shows(page_->view(), "服务器错误"); }));
}

// A reply far bigger than any page shows (50,000 levels and a 1.5 MB text,
// together under the 4 MiB body limit) is cut to what the page takes from
// one reply.
TEST_F(MVWelfareVCTest, AHugeReplyIsCutToTheRowsAndTextAPageTakes) {
  allowSlowReplies();  // megabytes of text among the values
  // 3 << 19 is 1,572,864 bytes of one letter.
  setWelfare(50000, std::string(3 << 19, 'w'));
  ASSERT_NE(open(), nullptr);
  // The cap applies to the entries; the header row comes on top of it.
  EXPECT_EQ(page_->dataSource().count(), MVBaseResponse::kShownRowCount + 1);
  EXPECT_EQ(tableHeight(), (MVBaseResponse::kShownRowCount + 1) * MVWelfareVC::kRowHeight);
  const std::string text = page_->fuliL.lock()->text();
  // The ellipsis is added after the capped text, not counted in it.
  EXPECT_EQ(text, std::string(MVBaseResponse::kShownLabelLength, 'w') + "…");
}

// The page sits at index 1 of five tabs, so reaching index 4 proves a real switch. open() does not
// fit here, since the page has to be placed inside a tab bar controller.
TEST_F(MVWelfareVCTest, TheRebateButtonSelectsTheFifthTab) {
  setWelfare(1, "一行");
  page_ = MVUserCentreScenes::instantiate<MVWelfareVC>("MVWelfareVC");
  ASSERT_NE(page_, nullptr);
  auto tabs = std::make_shared<os::ui::TabBarController>();
  std::vector<os::ui::ViewControllerPtr> pages;
  for (int i = 0; i < 5; ++i) pages.push_back(std::make_shared<os::ui::ViewController>());
  pages[1] = page_;
  tabs->setViewControllers(pages);
  game_->setRootViewController(tabs);
  os::testing::runUntilIdle();
  page_->doFanliBtnClick();
  EXPECT_EQ(tabs->selectedIndex(), 4u);
}

}  // namespace
