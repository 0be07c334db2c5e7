// The activity list against the platform API stand-in: the empty-list
// view, the rows and a tap.
#include "platform/usercenter/MVActivityVC.h"

#include <gtest/gtest.h>

#include "os/testing/OddTextValues.h"
#include "platform/ui/MVSuWebVC.h"
#include "platform/ui/UIColor+XTExtention.h"
#include "platform/ui/UIView+Extension.h"
#include "platform/ui/refresh/MVRefreshHeader.h"
#include "platform/usercenter/MVActivityCell.h"
#include "platform/usercenter/UserCentreListsTestSupport_test.h"

namespace {

// Fixture that opens the list inside a navigation controller. Tests set the server's activities
// before open when the first page should have rows.
class MVActivityVCTest : public UserCentreListsTest {
 protected:
  std::shared_ptr<MVActivityVC> open() {
    page_ = std::make_shared<MVActivityVC>();
    nav_ = show(page_);
    // The footer flag is taken as the sign that the first page has been handled. If it never turns
    // true the result is null, so callers assert on it before touching page_.
    if (!until([&] { return page_->showRefreshFooter(); })) return nullptr;
    page_->view()->layoutIfNeeded();
    return page_;
  }
  // Tag and date are the same for each activity, so tests vary only the title, the tag colour and
  // the address.
  static PlatformAPIServer::Activity activity(const char* title, const char* colour,
                                              std::string url) {
    return {"热", colour, title, "2026-12-01", "", std::move(url)};
  }

  // Strong references keep the page and its navigation controller alive for the whole test, beyond
  // the end of open.
  std::shared_ptr<MVActivityVC> page_;
  std::shared_ptr<os::ui::NavigationController> nav_;
};

TEST_F(MVActivityVCTest, AnEmptyFirstPageShowsTheEmptyViewUntilAPullDownBringsRows) {
  ASSERT_NE(open(), nullptr);
  auto body = lastBody("Sdkdetail/gameActivity");
  EXPECT_EQ(body["type"], os::Value("ios"));
  // The page number goes out as a number but is compared as text, the form in which the recorded
  // body gives it.
  EXPECT_EQ(body["pagecode"], os::Value("1"));
  EXPECT_EQ(body["cpsId"], os::Value("102"));
  EXPECT_TRUE(page_->showRefreshHeader());
  auto empty = page_->tempView();
  EXPECT_EQ(empty->superview(), page_->view());
  EXPECT_EQ(empty->center(), page_->tableView()->center());
  EXPECT_TRUE(shows(empty, MVActivityVC::kEmptyText));

  // The server gets its row only after the empty page was shown, so the same page goes from no
  // rows to one.
  server_.setActivities({activity("双旦活动", "#FF6600", "")});
  MV_header(*page_->tableView())->beginRefreshing();
  os::testing::advance(1);
  ASSERT_TRUE(until([&] { return page_->dataSource().count() == 1; }));
  os::testing::advance(1);  // the header's end
  EXPECT_FALSE(page_->isHeaderRefreshing());
  EXPECT_EQ(empty->superview(), nullptr);
  // One request for the first load and one for the pull; a third would mean that the pull loaded
  // twice.
  EXPECT_EQ(requests("Sdkdetail/gameActivity"), 2u);
}

TEST_F(MVActivityVCTest, RowsShowTheirTagTitleAndDate) {
  // The second activity has a colour that cannot be parsed, to cover the fall back to a clear tag.
  server_.setActivities({activity("双旦活动", "#FF6600", server_.url("act/1")),
                         activity("无色", "not a colour", "")});
  ASSERT_NE(open(), nullptr);
  auto first = cellAt<MVActivityCell>(page_->tableView(), 0);
  auto second = cellAt<MVActivityCell>(page_->tableView(), 1);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->nameL.lock()->text(), "双旦活动");
  EXPECT_EQ(first->tagL.lock()->text(), "热");
  EXPECT_EQ(first->timeL.lock()->text(), "发布时间：2026-12-01");
  EXPECT_EQ(first->tagL.lock()->backgroundColor(),
            std::optional<os::ui::Color>(UIColor_XTExtention::colorWithHexString("#FF6600")));
  EXPECT_EQ(second->tagL.lock()->backgroundColor(),
            std::optional<os::ui::Color>(os::ui::Color::clearColor()));
  EXPECT_EQ(page_->tempView()->superview(), nullptr);
  // Rows as high as their card.
  EXPECT_EQ(page_->tableView()->rectForRowAtIndexPath({0, 1}).origin.y,
            bottom(*first->bgView.lock()) + 8);
}

// Row fields missing, null, a number or a list where a text is expected show
// their text or nothing, never "(null)" or a printed list.
TEST_F(MVActivityVCTest, RowFieldsOfTheWrongKindShowTheirTextOrNothing) {
  server_.setActivities({activity("双旦活动", "#FF6600", server_.url("act/1"))});
  ASSERT_NE(open(), nullptr);
  auto cell = cellAt<MVActivityCell>(page_->tableView(), 0);
  ASSERT_NE(cell, nullptr);
  // A row as the server sent it; each odd value replaces only the three text fields, so the others
  // stay valid.
  const os::Value row = page_->dataSource()[0];
  for (const auto& odd : os::testing::oddTextValues()) {
    SCOPED_TRACE(odd.name);
    cell->setDic(os::testing::withFields(row, {"flag", "post_title", "post_date"}, odd.value));
    EXPECT_EQ(cell->tagL.lock()->text(), odd.shown);
    EXPECT_EQ(cell->nameL.lock()->text(), odd.shown);
    // The label's prefix stays even when the odd value shows as nothing.
    EXPECT_EQ(cell->timeL.lock()->text(), "发布时间：" + odd.shown);
  }
}

TEST_F(MVActivityVCTest, ATapOpensAnUntitledPageWithOrWithoutAnAddress) {
  server_.setActivities(
      {activity("有地址", "#FF6600", server_.url("act/1")), activity("无地址", "#FF6600", "")});
  ASSERT_NE(open(), nullptr);
  // Row 0 has an address and row 1 has none; both must open a page, the second with an empty url.
  for (long row : {0L, 1L}) {
    SCOPED_TRACE(row);
    page_->tableView_didSelectRowAtIndexPath(*page_->tableView(), {0, row});
    os::testing::advance(1);
    // The cast gives null if nothing was pushed, because the last controller would then still be
    // the list.
    auto web = std::dynamic_pointer_cast<MVSuWebVC>(nav_->viewControllers().back());
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(web->name, "");
    EXPECT_EQ(web->url, row == 0 ? server_.url("act/1") : "");
    EXPECT_TRUE(web->isShowSuperVc);
    // Returns to the list so that the second tap starts from the same stack as the first.
    nav_->popViewControllerAnimated(false);
  }
}

}  // namespace
