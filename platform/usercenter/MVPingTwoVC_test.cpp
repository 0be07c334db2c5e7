// The review detail against the platform API stand-in: the header, the
// replies, the layout with and without a bottom inset, answering, and a
// like that shows on the list's row.
#include "platform/usercenter/MVPingTwoVC.h"

#include <gtest/gtest.h>

#include "os/base/DisplayText.h"
#include "os/runtime/Class.h"
#include "os/testing/UIInput.h"
#include "os/text/Font.h"
#include "os/ui/Screen.h"
#include "platform/net/NSObject+MVKeyValue.h"
#include "platform/net/NSString+URLEncode.h"
#include "platform/ui/UIView+Extension.h"
#include "platform/usercenter/MVPingCell.h"
#include "platform/usercenter/MVPingTwoCell.h"
#include "platform/usercenter/MVPingVC.h"
#include "platform/usercenter/UserCentreListsTestSupport_test.h"

namespace {

// Holds the page and its navigation controller as members, so both outlive the helper that opened
// them. The server starts with a single review, id 4 with 6 likes, and the tests build head models
// with that id to match it.
class MVPingTwoVCTest : public UserCentreListsTest {
 protected:
  void SetUp() override {
    UserCentreListsTest::SetUp();
    // A fatal failure in the base set-up only returns from that function, so it has to be checked
    // before the server is used.
    if (HasFatalFailure()) return;
    PlatformAPIServer::Review review;
    review.id = 4;
    review.content = "这游戏不错";
    review.likes = 6;
    server_.setReviews({review});
  }
  // Maps a dictionary through the class registered under its runtime name, so tests can write keys
  // such as "id" and "good" as a reply would carry them.
  static std::shared_ptr<MVPingModel> model(const os::Value& dict) {
    return NSObject_MVKeyValue::mk_objectWithKeyValues(*os::runtime::Class::named("MVPingModel"),
                                                       dict)
        .objectAs<MVPingModel>();
  }
  std::shared_ptr<MVPingTwoVC> open(std::shared_ptr<MVPingModel> head) {
    page_ = std::make_shared<MVPingTwoVC>();
    // The head goes in before the page is shown, because showing it loads the view and sends the
    // first request with the head's Id.
    page_->headModel = std::move(head);
    nav_ = show(page_);
    // The footer's appearance is taken as the sign that the first page has been handled. If it
    // never comes, the null result fails the caller's ASSERT_NE.
    if (!until([&] { return page_->showRefreshFooter(); })) return nullptr;
    page_->view()->layoutIfNeeded();
    return page_;
  }
  void addReply(const std::string& text) {
    // setReviews takes a whole list, so the present one is read, extended and put back. Parent 4
    // ties the reply to the review made in SetUp.
    auto list = server_.reviews();
    PlatformAPIServer::Review reply;
    reply.parent = 4;
    reply.content = text;
    list.push_back(reply);
    server_.setReviews(list);
  }

  std::shared_ptr<MVPingTwoVC> page_;
  std::shared_ptr<os::ui::NavigationController> nav_;
};

TEST_F(MVPingTwoVCTest, AReviewWithoutRepliesShowsItsHeaderAndNoMore) {
  auto head = model(os::Value::dict({{"id", 4}, {"content", "这游戏不错"}, {"good", 6}}));
  ASSERT_NE(open(head), nullptr);
  EXPECT_EQ(page_->navTitleL()->text(), "评论");
  EXPECT_FALSE(page_->showRefreshHeader());
  auto body = lastBody("Sdkcomments/listscomments");
  // The model was given the number 4; the request carries it as text.
  EXPECT_EQ(body["comments_id"], os::Value("4"));
  EXPECT_EQ(body["pagecode"], os::Value("1"));
  EXPECT_EQ(page_->dataSource().count(), 0u);
  EXPECT_TRUE(noMoreData(*page_->tableView()));
  // Compares the views themselves: the table must hold the page's own head, not a second one.
  EXPECT_EQ(page_->tableView()->tableHeaderView(), page_->headView());
  EXPECT_EQ(page_->headView()->frame().size.height, head->headH());
  EXPECT_EQ(page_->headView()->model(), head);
  EXPECT_EQ(page_->headView()->myVC.lock(), page_);
  EXPECT_TRUE(shows(page_->headView(), "这游戏不错"));
}

TEST_F(MVPingTwoVCTest, RepliesAreRowsOfTheirOwn) {
  addReply("同意");
  addReply("我也觉得");
  // This head has only an id, which is all the request for replies needs.
  ASSERT_NE(open(model(os::Value::dict({{"id", 4}}))), nullptr);
  auto first = cellAt<MVPingTwoCell>(page_->tableView(), 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->showL.lock()->text(), "同意");
  EXPECT_EQ(first->myVC.lock(), page_);
  EXPECT_EQ(page_->dataSource().count(), 2u);
}

TEST_F(MVPingTwoVCTest, TheBarAndTheTableMoveWithABottomInset) {
  struct Case {
    double inset;
    double lift;
    double top;
  };
  // Without an inset the table starts at 64 and the bar touches the bottom; with an inset of 34
  // the bar rises by 34 and the table starts at 88.
  for (const Case c : {Case{0, 0, 64}, Case{34, 34, 88}}) {
    SCOPED_TRACE(c.inset);
    // The game is reopened for each case, so that the page is laid out in a window with that
    // case's inset.
    closeGame();
    openGame(false, c.inset);
    ASSERT_NE(open(model(os::Value::dict({{"id", 4}}))), nullptr);
    const double w = page_->view()->bounds().size.width;
    const double h = page_->view()->bounds().size.height;
    EXPECT_EQ(page_->inputView()->frame(), os::ui::Rect(0, h - 44 - c.lift, w, 44));
    // With the bar 44 high, the table is h - 108 high without the inset and h - 166 with it.
    EXPECT_EQ(page_->tableView()->frame(), os::ui::Rect(0, c.top, w, h - 44 - c.lift - c.top));
  }
}

TEST_F(MVPingTwoVCTest, ALongTextGivesATallerHeader) {
  auto shortOne = model(os::Value::dict({{"id", 4}, {"content", "短"}}));
  // The run of 300 letters has no space to break at, so the measuring must also wrap inside a
  // word.
  auto longOne = model(os::Value::dict(
      {{"id", 4}, {"content", std::string(300, 'w') + "很长很长的评论，写了很多很多的字。"}}));
  ASSERT_NE(open(shortOne), nullptr);
  const double low = page_->headView()->frame().size.height;
  // A second page is opened because a page sizes its head only once, on first use.
  ASSERT_NE(open(longOne), nullptr);
  const double high = page_->headView()->frame().size.height;
  EXPECT_GT(high, low + 40);
  // The text takes the room measured for it; the like row stays inside.
  auto head = page_->headView();
  head->layoutIfNeeded();
  // The last 80 points of the header are kept free for what stands under the text.
  EXPECT_LE(bottom(*head->showL.lock()), high - 80);
  EXPECT_LE(bottom(*head->goodBtn.lock()), high);
}

TEST_F(MVPingTwoVCTest, ALongReviewsHeaderIsAsHighAsTheTextItShows) {
  // Reviews of 64 KiB and 1 MiB, with and without break opportunities: the
  // header is measured on the text it shows (cut for display), at its right
  // height (many lines, not one), and the text fits the header.
  std::string mixed;
  while (mixed.size() < (1u << 20)) mixed += "很长的评论 with words 👍🏽 ";
  // One repeat of the mixed text is 36 bytes, so 65536 bytes hold 1820 repeats and 16 bytes more.
  // Those 16 are the five Chinese characters and a space, so the cut splits no character.
  const std::string reviews[] = {std::string(64 * 1024, 'w'), std::string(1u << 20, 'w'),
                                 mixed.substr(0, 64 * 1024), mixed};
  for (const std::string& review : reviews) {
    SCOPED_TRACE(review.size());
    auto head = model(os::Value::dict({{"id", 4}, {"content", review}}));
    ASSERT_NE(open(head), nullptr);
    auto shown = page_->headView()->showL.lock();
    ASSERT_TRUE(shown);
    // The label must hold the display form of the review, and the height below is measured on that
    // same text rather than on the full review.
    EXPECT_EQ(shown->text(), os::displayText(os::Value(review)));
    // The 32 are the text's side margins, 16 on each side.
    const double width = os::ui::Screen::mainScreen().bounds().size.width - 32;
    const double textHeight =
        NSString_URLEncode::getHeightWithText(os::Value(shown->text()), width, 13);
    // The fixed parts around the text take 147.5 points. With 80 of them under the text, at most
    // 67.5 are left above it.
    EXPECT_EQ(head->headH(), textHeight + 147.5);
    EXPECT_EQ(page_->headView()->frame().size.height, head->headH());
    EXPECT_GT(textHeight, 50 * os::text::Font::systemFontOfSize(13)->lineHeight());
    page_->headView()->layoutIfNeeded();
    EXPECT_LE(bottom(*shown), head->headH() - 80);
  }
}

TEST_F(MVPingTwoVCTest, AnAnswerCarriesPidAndClearsTheBarAtOnce) {
  ASSERT_NE(open(model(os::Value::dict({{"id", 4}}))), nullptr);
  auto bar = page_->inputView();
  // The answer is held back so that the empty bar below can only come from the send itself, not
  // from a reply.
  server_.hold("Sdkcomments/commit");
  ASSERT_TRUE(os::testing::typeText(bar->textView(), "说得对"));
  bar->doSendBtnClick();
  EXPECT_EQ(bar->plainText(), "");
  // The request must have reached the server before the hold is lifted.
  ASSERT_TRUE(waitFor([&] { return requests("Sdkcomments/commit") == 1; }));
  server_.release("Sdkcomments/commit");
  ASSERT_TRUE(until([&] { return shows(page_->view(), "回复成功"); }));
  auto body = lastBody("Sdkcomments/commit");
  EXPECT_EQ(body["pid"], os::Value("4"));
  EXPECT_EQ(body["content"], os::Value("说得对"));
  // The server filed the text under review 4, so "pid" made it a reply and not a new review.
  EXPECT_EQ(server_.reviews().back().parent, 4);
  // The one request is the load at set-up.
  EXPECT_EQ(requests("Sdkcomments/listscomments"), 1u) << "the replies are not reloaded";
}

TEST_F(MVPingTwoVCTest, ALikeInTheHeaderShowsOnTheListsRow) {
  auto list = std::make_shared<MVPingVC>();
  nav_ = show(list);
  // SetUp's review is the list's only row, so row 0 below is review 4.
  ASSERT_TRUE(until([&] { return list->dataSource().count() == 1; }));
  list->tableView_didSelectRowAtIndexPath(*list->tableView(), {0, 0});
  os::testing::advance(1);
  auto detail = std::dynamic_pointer_cast<MVPingTwoVC>(nav_->viewControllers().back());
  ASSERT_NE(detail, nullptr);
  detail->view();
  // The like is made on the detail's model, which came from the list's row, and no model is copied
  // back afterwards.
  detail->headView()->doGoodBtnClick();
  // The model is marked as liked only after the server has answered, hence the wait. The count
  // then goes from 6 to 7.
  ASSERT_TRUE(until([&] { return detail->headModel->isgood.intValue() == 1; }));
  EXPECT_EQ(detail->headView()->goodL.lock()->text(), "7");
  nav_->popViewControllerAnimated(false);
  os::testing::advance(1);
  // Configures the rows again from the models already loaded; without it the row would keep what
  // it drew before the like.
  list->tableView()->reloadData();
  auto row = cellAt<MVPingCell>(list->tableView(), 0);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->numberL.lock()->text(), "7");
  // The row's button is off because the shared model now says the review is liked.
  EXPECT_FALSE(row->goodBtn.lock()->isEnabled());
}

}  // namespace
