// The list-page base controller: its table, flags and page rules.
#include "platform/ui/refresh/MVRefreshViewController.h"

#include <thread>

#include "os/ui/NavigationItem.h"
#include "os/ui/Presentation.h"
#include "platform/ui/refresh/MVRefreshAutoNormalFooter.h"
#include "platform/ui/refresh/MVRefreshNormalHeader.h"
#include "platform/ui/refresh/RefreshTestSupport_test.h"
#include "platform/ui/refresh/UIScrollView+MVRefresh.h"

namespace refresh_test {
namespace {

using os::testing::advance;
using os::testing::runUntilIdle;

// Counts the hook calls, so a test can tell that a refresh travelled from a control, or from
// autoTriggerHeaderRefresh, to the subclass.
class CountingList : public MVRefreshViewController {
 public:
  int headerTriggers = 0;
  int footerTriggers = 0;
  void tableViewDidTriggerHeaderRefresh() override { ++headerTriggers; }
  void tableViewDidTriggerFooterRefresh() override { ++footerTriggers; }
};

class ListPageTest : public RefreshTest {
 protected:
  // The base set-up comes first because it makes the window. The lazily made table starts with an
  // empty frame, so it is given a real size before the queue is drained.
  void SetUp() override {
    RefreshTest::SetUp();
    list = std::make_shared<CountingList>();
    window->setRootViewController(list);
    list->tableView()->setFrame(os::ui::Rect(0, 0, 320, 400));
    runUntilIdle();
  }
  // Looks the footer up afresh on each call; the result is null when the slot is empty or holds
  // another kind of footer.
  std::shared_ptr<MVRefreshAutoFooter> footer() {
    return std::dynamic_pointer_cast<MVRefreshAutoFooter>(MV_footer(*list->tableView()));
  }
  std::shared_ptr<CountingList> list;
};

TEST_F(ListPageTest, TheTableAndTheFlagsAfterViewDidLoad) {
  auto table = list->tableView();
  EXPECT_EQ(table->superview(), list->view());
  EXPECT_EQ(table->separatorStyle(), os::ui::TableViewCellSeparatorStyle::None);
  EXPECT_FALSE(table->showsVerticalScrollIndicator());
  EXPECT_EQ(table->tableFooterView(), list->defaultFooterView());
  EXPECT_EQ(os::ui::navigationItem(*list)->titleView(), list->navTitleL());
  EXPECT_EQ(list->page(), 0);
  EXPECT_FALSE(list->showRefreshHeader());
  EXPECT_EQ(MV_header(*table), nullptr);
  EXPECT_EQ(MV_footer(*table), nullptr);
  EXPECT_EQ(list->dataSource().count(), 0u);

  list->setShowRefreshHeader(true);
  auto header = std::dynamic_pointer_cast<MVRefreshNormalHeader>(MV_header(*table));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->accessibilityIdentifier(), "refresh_header");
  EXPECT_TRUE(header->stateLabel()->isHidden());
  list->setShowRefreshHeader(true);
  // Compares pointers: a second header would be a different object even if it looked the same.
  EXPECT_EQ(MV_header(*table), header) << "the same value makes no new header";

  list->setShowRefreshFooter(true);
  ASSERT_NE(footer(), nullptr);
  EXPECT_EQ(footer()->accessibilityIdentifier(), "refresh_footer");

  // The hooks: a pull and a load reach them through the controls.
  header->beginRefreshing();
  // Time is advanced before the counter is read, so the refresh has a chance to reach the hook.
  advance(1);
  EXPECT_EQ(list->headerTriggers, 1);
  EXPECT_TRUE(list->isHeaderRefreshing());
  footer()->beginRefreshing();
  advance(1);
  EXPECT_EQ(list->footerTriggers, 1);
  EXPECT_TRUE(list->isFooterRefreshing());

  list->setShowRefreshHeader(false);
  list->setShowRefreshFooter(false);
  EXPECT_EQ(MV_header(*table), nullptr);
  // The local pointer keeps the header alive after its slot is cleared, so its removal from the
  // table can be checked too.
  EXPECT_EQ(header->superview(), nullptr);
  EXPECT_EQ(MV_footer(*table), nullptr);
  EXPECT_FALSE(list->isHeaderRefreshing());
}

TEST_F(ListPageTest, FinishedRequestsSetTheFooterFromPageAndTotalPage) {
  list->setShowRefreshHeader(true);
  list->setShowRefreshFooter(true);
  // One finished request: which control started it, the page numbers its reply left, and the
  // footer state expected afterwards.
  struct Case {
    bool header;
    int page, totalPage;
    MVRefreshState footerState;
  };
  // The cases share one list, so each starts from the state the last one left. The final case
  // follows 0 of 0, so it also shows that a header request with 1 of 2 takes the footer out of no
  // more data.
  const Case cases[] = {
      {true, 1, 3, MVRefreshStateIdle},       {true, 3, 3, MVRefreshStateNoMoreData},
      {false, 2, 3, MVRefreshStateIdle},      {false, 3, 3, MVRefreshStateNoMoreData},
      {true, 0, 0, MVRefreshStateNoMoreData},  // totalPage never set
      {true, 1, 2, MVRefreshStateIdle},
  };
  for (const Case& c : cases) {
    auto header = MV_header(*list->tableView());
    if (c.header)
      header->beginRefreshing();
    else
      footer()->beginRefreshing();
    advance(1);
    // The page numbers are set before the end is reported, because the queued step compares them
    // when it runs.
    list->setPage(c.page);
    list->setTotalPage(c.totalPage);
    list->tableViewDidFinishTriggerHeader(c.header, true);
    // Runs the queued step first, then gives the controls time to finish ending.
    runUntilIdle();
    advance(1);
    // Holds for footer requests as well: they must leave the header idle.
    EXPECT_EQ(header->state(), MVRefreshStateIdle) << c.page << "/" << c.totalPage;
    EXPECT_EQ(footer()->state(), c.footerState) << c.page << "/" << c.totalPage;
    if (c.footerState == MVRefreshStateNoMoreData) {
      EXPECT_EQ(
          std::dynamic_pointer_cast<MVRefreshAutoNormalFooter>(footer())->stateLabel()->text(),
          "已全部加载完毕");
    }
  }
}

TEST_F(ListPageTest, FlagsOffAutoTriggerAndAWorkerThread) {
  list->autoTriggerHeaderRefresh();
  // With the header off, the call must not reach the hook.
  EXPECT_EQ(list->headerTriggers, 0);
  list->setShowRefreshHeader(true);
  list->autoTriggerHeaderRefresh();
  EXPECT_EQ(list->headerTriggers, 1);
  EXPECT_EQ(MV_header(*list->tableView())->state(), MVRefreshStateIdle) << "the header stays";

  // A finished header request with the footer off touches no footer.
  list->tableViewDidFinishTriggerHeader(true, false);
  runUntilIdle();
  EXPECT_EQ(MV_footer(*list->tableView()), nullptr);

  // From a worker thread: nothing happens until the main queue runs it.
  list->setShowRefreshFooter(true);
  footer()->beginRefreshing();
  advance(1);
  list->setPage(1);
  list->setTotalPage(1);
  std::thread worker([&] { list->tableViewDidFinishTriggerHeader(false, false); });
  worker.join();
  // The worker has been joined, so the call has returned, yet the footer is still refreshing: the
  // call only queued its work. Draining the queue then ends it, and as 1 < 1 is false the footer
  // goes to no more data.
  EXPECT_EQ(footer()->state(), MVRefreshStateRefreshing);
  runUntilIdle();
  EXPECT_EQ(footer()->state(), MVRefreshStateNoMoreData);
}

}  // namespace
}  // namespace refresh_test
