// The guide list against the platform API stand-in: the empty state, the
// rows, the pages and a tap.
#include "platform/usercenter/MVStrategyVC.h"

#include <gtest/gtest.h>

#include "os/testing/OddTextValues.h"
#include "platform/ui/MVSuWebVC.h"
#include "platform/ui/UIView+Extension.h"
#include "platform/usercenter/MVStrategyCell.h"
#include "platform/usercenter/UserCentreListsTestSupport_test.h"

namespace {

// Opens the guide list through open(), which fills page_ and nav_; table() reads page_, so it is
// usable only after that.
class MVStrategyVCTest : public UserCentreListsTest {
 protected:
  std::shared_ptr<MVStrategyVC> open() {
    page_ = std::make_shared<MVStrategyVC>();
    nav_ = show(page_);
    // The footer's appearance is the sign that the first page has been taken. On a timeout the
    // nullptr makes the caller's ASSERT_NE stop the test.
    if (!until([&] { return page_->showRefreshFooter(); })) return nullptr;
    page_->view()->layoutIfNeeded();
    return page_;
  }
  void seed(int count) {
    std::vector<PlatformAPIServer::Guide> guides;
    for (int i = 1; i <= count; ++i) {
      // Titles count from 1, so with one row per page, page n holds 攻略n. The date takes one digit:
      // i = 3 gives 2026-12-03, i = 10 gives 2026-12-00.
      guides.push_back({"攻略" + std::to_string(i), "2026-12-0" + std::to_string(i % 10), "",
                        server_.url("guide/" + std::to_string(i))});
    }
    server_.setGuides(std::move(guides));
  }
  std::shared_ptr<os::ui::TableView> table() const { return page_->tableView(); }

  std::shared_ptr<MVStrategyVC> page_;
  std::shared_ptr<os::ui::NavigationController> nav_;
};

TEST_F(MVStrategyVCTest, NoArticleShowsTheEmptyStateAndNoMoreData) {
  ASSERT_NE(open(), nullptr);
  auto body = lastBody("Sdkdetail/gonglue");
  EXPECT_EQ(body["username"], os::Value(kPlayer));
  EXPECT_EQ(body["type"], os::Value("ios"));
  EXPECT_EQ(body["cpsId"], os::Value("102"));
  EXPECT_EQ(body["pagecode"], os::Value("1"));
  EXPECT_FALSE(page_->showRefreshHeader()) << "no pull-down";
  EXPECT_EQ(page_->totalPage(), 0);
  EXPECT_TRUE(noMoreData(*table())) << "\"total_page\" 0";
  auto empty = page_->tempView();
  EXPECT_EQ(empty->superview(), page_->view());
  EXPECT_EQ(empty->center(), table()->center());
  EXPECT_TRUE(shows(empty, MVStrategyVC::kEmptyText));

  // A later first page with articles removes it.
  seed(1);
  // With no pull-down to drag, the test calls the refresh itself. It asks for the first page
  // again, and one article is enough to take the empty view away.
  page_->tableViewDidTriggerHeaderRefresh();
  ASSERT_TRUE(until([&] { return page_->dataSource().count() == 1; }));
  EXPECT_EQ(empty->superview(), nullptr);
}

TEST_F(MVStrategyVCTest, RowsShowTitleAndDateOn243HighCards) {
  server_.setGuides({{"新手攻略", "2026-12-01", "", server_.url("guide/1")},
                     {"进阶攻略", "2026-12-02", "not a url", server_.url("guide/2")}});
  ASSERT_NE(open(), nullptr);
  EXPECT_EQ(page_->tempView()->superview(), nullptr);
  auto first = cellAt<MVStrategyCell>(table(), 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->nameL.lock()->text(), "新手攻略");
  EXPECT_EQ(first->timeL.lock()->text(), "发布时间：2026-12-01");
  // Row 1 starting at 243 proves the height of row 0; the next check proves the height of row 1
  // itself.
  EXPECT_EQ(table()->rectForRowAtIndexPath({0, 1}).origin.y, 243);
  EXPECT_EQ(table()->rectForRowAtIndexPath({0, 1}).size.height, 243);
  EXPECT_TRUE(noMoreData(*table())) << "\"now_page\" equal to \"total_page\"";

  // A picture address that is no URL keeps what the reused cell showed.
  auto picture = os::graphics::Image::imageWithColor(os::graphics::Color::blackColor(), {4, 4});
  // A known picture is set first, so the comparison below would fail if setDic cleared or replaced
  // it.
  first->picView.lock()->setImage(picture);
  first->setDic(page_->dataSource()[1]);
  EXPECT_EQ(first->picView.lock()->image(), picture);
  EXPECT_EQ(first->nameL.lock()->text(), "进阶攻略");
}

// Row fields missing, null, a number or a list where a text is expected show
// their text or nothing, never "(null)" or a printed list.
TEST_F(MVStrategyVCTest, RowFieldsOfTheWrongKindShowTheirTextOrNothing) {
  server_.setGuides({{"新手攻略", "2026-12-01", "", server_.url("guide/1")}});
  ASSERT_NE(open(), nullptr);
  auto cell = cellAt<MVStrategyCell>(table(), 0);
  ASSERT_NE(cell, nullptr);
  const os::Value row = page_->dataSource()[0];
  for (const auto& odd : os::testing::oddTextValues()) {
    SCOPED_TRACE(odd.name);
    // Both fields get the same odd value in one pass. The date label keeps its prefix even where
    // the value shows as nothing.
    cell->setDic(os::testing::withFields(row, {"post_title", "post_date"}, odd.value));
    EXPECT_EQ(cell->nameL.lock()->text(), odd.shown);
    EXPECT_EQ(cell->timeL.lock()->text(), "发布时间：" + odd.shown);
  }
}

// One row per page and four guides give four pages. The failed request leaves page() at 2 and adds
// no row, so the next pull-up asks for page 3 and row 1 becomes 攻略3; 攻略2 is not in the list.
TEST_F(MVStrategyVCTest, AFailedNextPageStaysAdvanced) {
  server_.setPageSize(1);
  seed(4);
  ASSERT_NE(open(), nullptr);
  EXPECT_EQ(page_->totalPage(), 4);
  fault("Sdkdetail/gonglue", serverError());
  ASSERT_TRUE(pullUp(*table()));
  // A failed page leaves the row count as it was, so the end of refreshing is what the test can
  // wait for.
  ASSERT_TRUE(until([&] { return !footer(*table())->isRefreshing(); }));
  EXPECT_EQ(page_->page(), 2);
  EXPECT_EQ(page_->dataSource().count(), 1u);
  ASSERT_TRUE(pullUp(*table()));
  ASSERT_TRUE(until([&] { return page_->dataSource().count() == 2; }));
  EXPECT_EQ(page_->page(), 3);
  EXPECT_EQ(os::describe(page_->dataSource()[1]["post_title"]), "攻略3");
  EXPECT_EQ(pageCodes("Sdkdetail/gonglue"), (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(MVStrategyVCTest, ATapOpensAnUntitledPageThatGoesBack) {
  seed(1);
  ASSERT_NE(open(), nullptr);
  page_->tableView_didSelectRowAtIndexPath(*table(), {0, 0});
  // Gives the push time to finish before the top controller is read.
  os::testing::advance(1);
  auto web = std::dynamic_pointer_cast<MVSuWebVC>(nav_->viewControllers().back());
  ASSERT_NE(web, nullptr);
  EXPECT_EQ(web->name, "");
  EXPECT_EQ(web->url, server_.url("guide/1"));
  EXPECT_TRUE(web->isShowSuperVc);
  web->goBack();
  os::testing::advance(1);
  EXPECT_EQ(nav_->viewControllers().back(), page_);
}

}  // namespace
