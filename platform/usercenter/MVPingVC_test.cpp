// The review list against the platform API stand-in: sort orders, a
// refused first page, posting through the bar, the banner and a row.
#include "platform/usercenter/MVPingVC.h"

#include <gtest/gtest.h>

#include "os/testing/UIInput.h"
#include "os/ui/Screen.h"
#include "platform/ui/MVSuWebVC.h"
#include "platform/ui/refresh/MVRefreshHeader.h"
#include "platform/usercenter/MVPingCell.h"
#include "platform/usercenter/MVPingTwoVC.h"
#include "platform/usercenter/UserCentreListsTestSupport_test.h"

namespace {

// Opens the list on three known reviews and gives the tests two views of it: the rows it holds now
// and the requests it has sent. Comparing both shows whether the right page was asked for and
// whether its answer was used.
class MVPingVCTest : public UserCentreListsTest {
 protected:
  void SetUp() override {
    UserCentreListsTest::SetUp();
    if (HasFatalFailure()) return;
    // Ids give the time order; likes the popularity.
    std::vector<PlatformAPIServer::Review> reviews;
    // Each pair is id and likes. By popularity the order is 2, 1, 3 (9, 5 and 1 likes); by time,
    // newest first, it is 3, 2, 1. The two orders differ in their first row, which the tests use
    // to tell them apart.
    for (auto [id, likes] : {std::pair{1, 5}, std::pair{2, 9}, std::pair{3, 1}}) {
      PlatformAPIServer::Review r;
      r.id = id;
      r.likes = likes;
      r.content = "评论" + std::to_string(id);
      reviews.push_back(r);
    }
    server_.setReviews(reviews);
  }
  std::shared_ptr<MVPingVC> open() {
    page_ = std::make_shared<MVPingVC>();
    nav_ = show(page_);
    // The footer shows once the first page has been handled, so a test that holds that page's
    // answer can't use this helper.
    if (!until([&] { return page_->showRefreshFooter(); })) return nullptr;
    page_->view()->layoutIfNeeded();
    return page_;
  }
  std::vector<std::string> contents() const {
    std::vector<std::string> list;
    // Reads the models, not the cells, so rows scrolled out of sight count too.
    for (const auto& row : page_->dataSource().items()) {
      list.push_back(os::describe(row.objectAs<MVPingModel>()->content));
    }
    return list;
  }
  // Goes through the menu's own option list, so the title, the stored order and the reload are all
  // driven as by a tap. Time is advanced to let the menu open and close.
  void choose(unsigned long option) {
    auto menu = page_->menu();
    menu->showDropDown();
    os::testing::advance(1);
    menu->tableView_didSelectRowAtIndexPath(*menu->optionsList(), {0, static_cast<long>(option)});
    os::testing::advance(1);
  }
  std::vector<std::string> sortOrders() const {
    std::vector<std::string> list;
    for (const auto& r : server_.apiRequestsTo("Sdkcomments/get")) {
      // One entry per request as px/page: "0/2" is the second page ordered by time.
      list.push_back(os::describe(r.parameters["px"]) + "/" +
                     os::describe(r.parameters["pagecode"]));
    }
    return list;
  }

  std::shared_ptr<MVPingVC> page_;
  std::shared_ptr<os::ui::NavigationController> nav_;
};

TEST_F(MVPingVCTest, SetUpLaysOutBannerCaptionListAndBar) {
  ASSERT_NE(open(), nullptr);
  EXPECT_TRUE(page_->showRefreshHeader());
  EXPECT_EQ(page_->flag(), 1);
  EXPECT_EQ(page_->menuArr(), (std::vector<std::string>{"按时间", "按热度"}));
  EXPECT_EQ(page_->menu()->title(), "按热度");
  const double w = page_->view()->bounds().size.width;
  const double h = page_->view()->bounds().size.height;
  EXPECT_EQ(page_->inputView()->frame(), os::ui::Rect(0, h - 44, w, 44));
  EXPECT_EQ(page_->picView()->frame(), os::ui::Rect(0, 0, w, 44));
  // 54 is the banner's 44 and the gap of 10; the caption's 30 then put the table at 84.
  EXPECT_EQ(page_->topView()->frame(), os::ui::Rect(0, 54, w, 30));
  EXPECT_EQ(page_->tableView()->frame(), os::ui::Rect(0, 84, w, h - 44 - 84));
  const double screen = os::ui::Screen::mainScreen().bounds().size.width;
  // 96 is the menu's width of 80 and the margin of 16.
  EXPECT_EQ(page_->menu()->frame(), os::ui::Rect(screen - 96, 0, 80, 30));
  EXPECT_TRUE(shows(page_->topView(), "游戏点评"));
  auto body = lastBody("Sdkcomments/get");
  EXPECT_EQ(body["username"], os::Value(kPlayer));
  EXPECT_EQ(body["cpsId"], os::Value("102"));
}

TEST_F(MVPingVCTest, PopularFirstThenByTimeKeptByNextPages) {
  // Two rows per page split the three reviews over two pages.
  server_.setPageSize(2);
  ASSERT_NE(open(), nullptr);
  EXPECT_EQ(contents(), (std::vector<std::string>{"评论2", "评论1"}));
  choose(0);
  EXPECT_EQ(page_->menu()->title(), "按时间");
  // Waits on the first row, because the count is 2 in both orders and wouldn't show the change.
  ASSERT_TRUE(until([&] { return contents().front() == "评论3"; }));
  EXPECT_EQ(contents(), (std::vector<std::string>{"评论3", "评论2"}));
  ASSERT_TRUE(pullUp(*page_->tableView()));
  ASSERT_TRUE(until([&] { return page_->dataSource().count() == 3; }));
  EXPECT_EQ(contents().back(), "评论1");
  // Choosing the option shown reloads as well.
  choose(0);
  // The fall from 3 rows to 2 shows that a new first page replaced the rows rather than being
  // added to them.
  ASSERT_TRUE(until([&] { return page_->dataSource().count() == 2; }));
  // The opening load, the change of order, its second page, then the same order chosen again from
  // page 1.
  EXPECT_EQ(sortOrders(), (std::vector<std::string>{"1/1", "0/1", "0/2", "0/1"}));
}

TEST_F(MVPingVCTest, ARefusedFirstPageKeepsTheRowsAndEndsThePullDown) {
  ASSERT_NE(open(), nullptr);
  // Only the next request is refused; the opening load has already brought its three rows.
  server_.replyOnce(
      PlatformAPIServer::route("Sdkcomments/get"),
      ScriptedJSONServer::Reply::JSON(os::Value::dict({{"a", 0}, {"b", "刷新太频繁"}})));
  MV_header(*page_->tableView())->beginRefreshing();
  os::testing::advance(1);
  ASSERT_TRUE(until([&] { return shows(page_->view(), "刷新太频繁"); }));
  os::testing::advance(1);  // the header's end
  EXPECT_FALSE(page_->isHeaderRefreshing());
  EXPECT_EQ(page_->dataSource().count(), 3u);
  // The refusal must not move the page number, or the next pull-up would ask for the wrong page.
  EXPECT_EQ(page_->page(), 1);
}

TEST_F(MVPingVCTest, TwoPostsSendTwoRequestsAndToastTheirOwnAnswers) {
  ASSERT_NE(open(), nullptr);
  auto bar = page_->inputView();
  // Both posts are kept waiting, so the second is sent while the first is still open.
  server_.hold("Sdkcomments/commit");
  ASSERT_TRUE(os::testing::typeText(bar->textView(), "好玩"));
  bar->doSendBtnClick();
  EXPECT_EQ(bar->plainText(), "") << "cleared before the server answers";
  bar->doSendBtnClick();  // an empty text is posted too
  ASSERT_TRUE(waitFor([&] { return requests("Sdkcomments/commit") == 2; }));
  server_.release("Sdkcomments/commit");
  // Each answer needs its own toast, and both have to be on screen at the same time.
  ASSERT_TRUE(until([&] {
    return shows(page_->view(), "评论成功") && shows(page_->view(), "评论内容不能为空");
  }));
  const auto posts = server_.apiRequestsTo("Sdkcomments/commit");
  // The two requests may arrive in either order, so their texts are compared as a multiset.
  std::multiset<std::string> sent = {os::describe(posts[0].parameters["content"]),
                                     os::describe(posts[1].parameters["content"])};
  EXPECT_EQ(sent, (std::multiset<std::string>{"好玩", ""}));
  EXPECT_EQ(posts[0].parameters["pid"], os::Value()) << "a review, not a reply";
  EXPECT_EQ(requests("Sdkcomments/get"), 1u) << "the list is not reloaded";

  // Covers the failure handler, where no reply gives a text and the fixed message is shown.
  fault("Sdkcomments/commit", serverError());
  page_->doCommitWithText("丢了");
  ASSERT_TRUE(until([&] { return shows(page_->view(), "服务器错误"); }));
}

TEST_F(MVPingVCTest, TheBannerOpensTheRulesAndARowItsDetailOnTheSameModel) {
  ASSERT_NE(open(), nullptr);
  EXPECT_TRUE(page_->picView()->isUserInteractionEnabled());
  // Called directly in place of a tap on the banner.
  page_->goToRoleVC();
  os::testing::advance(1);
  auto web = std::dynamic_pointer_cast<MVSuWebVC>(nav_->viewControllers().back());
  ASSERT_NE(web, nullptr);
  EXPECT_EQ(web->name, "评论规则");
  EXPECT_EQ(web->url, server_.apiBaseURL() + "Agreement/yz");
  web->goBack();
  os::testing::advance(1);
  ASSERT_EQ(nav_->viewControllers().back(), page_);

  page_->tableView_didSelectRowAtIndexPath(*page_->tableView(), {0, 1});
  os::testing::advance(1);
  auto detail = std::dynamic_pointer_cast<MVPingTwoVC>(nav_->viewControllers().back());
  ASSERT_NE(detail, nullptr);
  // Compares the pointers: the detail must hold the row's own object, as a copy wouldn't carry a
  // like back to the list.
  EXPECT_EQ(detail->headModel, page_->dataSource()[1].objectAs<MVPingModel>());
  auto cell = cellAt<MVPingCell>(page_->tableView(), 0);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->myVC.lock(), page_);
}

TEST_F(MVPingVCTest, ASlowAnswerForTheOrderLeftChangesNothing) {
  server_.setPageSize(2);
  // The popular order's first page is slow; the player chooses "按时间".
  holdNextAnswer("Sdkcomments/get");
  // Built by hand, because open() would wait for the first page, which is held back here.
  page_ = std::make_shared<MVPingVC>();
  nav_ = show(page_);
  // The slow request must be on its way before the order changes; otherwise the hold would catch
  // the wrong one.
  ASSERT_TRUE(until([&] { return sortOrders().size() == 1; }));
  choose(0);
  const std::vector<std::string> byTime{"评论3", "评论2"};
  ASSERT_TRUE(until([&] { return contents() == byTime; }));
  // The late answer holds reviews 2 and 1; using it would replace the rows ordered by time.
  EXPECT_EQ(releaseHeldAnswer("Sdkcomments/get", [&] { return contents(); }), byTime);
  // The next page follows the order shown, and repeats no review.
  ASSERT_TRUE(pullUp(*page_->tableView()));
  // Waits for any change of the count, so that wrongly added rows fail the comparison below
  // instead of running into a timeout.
  ASSERT_TRUE(until([&] { return page_->dataSource().count() != 2; }));
  EXPECT_EQ(contents(), (std::vector<std::string>{"评论3", "评论2", "评论1"}));
  // The page number still fits the order shown: after 0/1 comes 0/2, and nothing is asked again
  // for the order left.
  EXPECT_EQ(sortOrders(), (std::vector<std::string>{"1/1", "0/1", "0/2"}));
}

// A pull-down and a pull-up overlap, in both orders: each control ends, and
// the rows are the first page's.
TEST_F(MVPingVCTest, APullDownAndAPullUpOnTheWayTogetherBothEnd) {
  server_.setPageSize(2);
  const std::vector<std::string> firstPage{"评论2", "评论1"};
  auto pullDown = [&] {
    MV_header(*page_->tableView())->beginRefreshing();
    os::testing::advance(1);
  };
  auto footerRefreshing = [&] {
    // The table may have no footer, which counts as not refreshing.
    auto f = footer(*page_->tableView());
    return f && f->isRefreshing();
  };
  for (const bool pullDownFirst : {true, false}) {
    SCOPED_TRACE(pullDownFirst ? "pull-down, then pull-up" : "pull-up, then pull-down");
    // Each turn opens a new page, but the server's request log runs on, hence the count taken as a
    // starting point below.
    ASSERT_NE(open(), nullptr);
    ASSERT_EQ(contents(), firstPage);
    const std::size_t before = requests("Sdkcomments/get");
    // The earlier of the two is slow.
    holdNextAnswer("Sdkcomments/get");
    if (pullDownFirst) {
      pullDown();
      // Makes sure the held answer is the pull-down's before the pull-up sends its own request.
      ASSERT_TRUE(waitFor([&] { return requests("Sdkcomments/get") == before + 1; }));
      ASSERT_TRUE(pullUp(*page_->tableView()));
      // The pull-up is answered first and adds the third review; the late first page then brings
      // the list back to two rows.
      ASSERT_TRUE(until([&] { return page_->dataSource().count() == 3; }));
      // The pull-down's own reply still comes in: the first page again.
      ASSERT_TRUE(releaseHeldAnswer("Sdkcomments/get", [&] { return contents(); }) == firstPage);
    } else {
      ASSERT_TRUE(pullUp(*page_->tableView()));
      ASSERT_TRUE(waitFor([&] { return requests("Sdkcomments/get") == before + 1; }));
      pullDown();
      // The pull-down overtakes the held pull-up and ends with the first page in place.
      ASSERT_TRUE(until([&] { return !page_->isHeaderRefreshing(); }));
      // The pull-up's reply is left: no row of it is added.
      EXPECT_EQ(releaseHeldAnswer("Sdkcomments/get", [&] { return contents(); }), firstPage);
    }
    os::testing::advance(1);  // the controls' end
    EXPECT_FALSE(page_->isHeaderRefreshing());
    EXPECT_FALSE(footerRefreshing());
    EXPECT_EQ(contents(), firstPage);
    // Back at 1 in both orders, so the pull-up below asks for page 2 and not page 3.
    EXPECT_EQ(page_->page(), 1);
    // The next pull-up asks for the second page and adds its row once.
    ASSERT_TRUE(pullUp(*page_->tableView()));
    // Exactly three rows: a second page added twice would make four.
    ASSERT_TRUE(until([&] { return page_->dataSource().count() == 3; }));
    EXPECT_EQ(contents().back(), "评论3");
    EXPECT_EQ(pageCodes("Sdkcomments/get").back(), "2");
  }
}

}  // namespace
