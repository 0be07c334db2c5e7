// The message centre against the platform API stand-in.
#include "platform/usercenter/MVUserMsgVC.h"

#include <gtest/gtest.h>

#include "platform/ui/MVSuWebVC.h"
#include "platform/usercenter/MVUserMsgCell.h"
#include "platform/usercenter/UserCentreListsTestSupport_test.h"

namespace {

// Seeds one read and one unread message and opens the list on them. A test calls open() first, or
// builds the page itself when it needs other data or a failing load, and then works on page_ and
// nav_.
class MVUserMsgVCTest : public UserCentreListsTest {
 protected:
  void SetUp() override {
    UserCentreListsTest::SetUp();
    // A fatal failure in the base set-up only returns from that function, so it has to be tested
    // here before server_ is used.
    if (HasFatalFailure()) return;
    // The last value is the read flag: row 0 is the read message "7", row 1 the unread message
    // "8". The tests rely on this order.
    server_.setMessages(kPlayer,
                        {{"7", "已读的", "旧消息", "2026-11-30", pageURL("read"), true},
                         {"8", "未读的", "新消息", "2026-12-01", pageURL("unread"), false}});
  }
  std::string pageURL(const std::string& name) const { return server_.url("msg/" + name); }

  std::shared_ptr<MVUserMsgVC> open() {
    page_ = std::make_shared<MVUserMsgVC>();
    page_->refreshBlock = [this] { ++refreshes_; };
    nav_ = show(page_);
    // Waits for both seeded rows. If they never come the answer is null, and the ASSERT_NE in the
    // test stops it there.
    if (!until([&] { return page_->dataSource().count() == 2; })) return nullptr;
    return page_;
  }
  bool tapRow(long row) {
    auto cell = cellAt<MVUserMsgCell>(page_->tableView(), row);
    // False when the row has no message cell, so a missing cell fails the test instead of being
    // tapped.
    return cell && os::testing::tap(cell);
  }
  std::shared_ptr<MVSuWebVC> pushed() const {
    // Looks at the top of the navigation stack and is null while the list itself is on top, as the
    // list is no web page.
    return std::dynamic_pointer_cast<MVSuWebVC>(nav_->viewControllers().back());
  }

  std::shared_ptr<MVUserMsgVC> page_;
  std::shared_ptr<os::ui::NavigationController> nav_;
  int refreshes_ = 0;
};

TEST_F(MVUserMsgVCTest, SetUpListsTheMessagesWithTheirDots) {
  ASSERT_NE(open(), nullptr);
  EXPECT_EQ(page_->navTitleL()->text(), "消息中心");
  const auto bounds = page_->view()->bounds();
  EXPECT_EQ(page_->tableView()->frame(),
            os::ui::Rect(0, 64, bounds.size.width, bounds.size.height - 64));
  EXPECT_FALSE(page_->showRefreshHeader());
  auto body = lastBody("Mynews/listnews");
  EXPECT_EQ(body["username"], os::Value(kPlayer));
  EXPECT_EQ(body["channel"], os::Value("102"));
  // The page sends the number 1, and the recorded body holds it as the text "1".
  EXPECT_EQ(body["pagecode"], os::Value("1"));
  auto read = cellAt<MVUserMsgCell>(page_->tableView(), 0);
  auto unread = cellAt<MVUserMsgCell>(page_->tableView(), 1);
  ASSERT_TRUE(read && unread);
  EXPECT_EQ(read->nameL.lock()->text(), "已读的");
  EXPECT_EQ(read->timeL.lock()->text(), "2026-11-30");
  EXPECT_EQ(read->showL.lock()->text(), "旧消息");
  EXPECT_TRUE(read->pointView.lock()->isHidden());
  EXPECT_FALSE(unread->pointView.lock()->isHidden());
  // The message is seeded with the text "7", while the model holds the number 7; msgId is
  // registered as an NSNumber.
  EXPECT_EQ(read->model()->msgId, os::Value(7));
}

// A list that fails to load says so instead of staying empty without a word.
TEST_F(MVUserMsgVCTest, AFailedLoadShowsTheFailureText) {
  os::testing::HttpFault garbage;
  garbage.garbageBody = true;
  os::testing::HttpFault garbage500 = garbage;
  garbage500.status = 500;
  // Covers an error status, an unreadable body, and both together, because each must end in the
  // same text.
  const std::pair<const char*, os::testing::HttpFault> faults[] = {
      {"500", serverError()}, {"garbage", garbage}, {"500 garbage", garbage500}};
  for (const auto& [name, f] : faults) {
    SCOPED_TRACE(name);
    // Clears the scripts of the round before, so that each round meets its own fault alone.
    server_.resetScripts();
    fault("Mynews/listnews", f);
    page_ = std::make_shared<MVUserMsgVC>();
    nav_ = show(page_);
    ASSERT_TRUE(until([&] { return shows(page_->view(), "服务器错误"); }));
    EXPECT_EQ(page_->dataSource().count(), 0u);
  }
}

TEST_F(MVUserMsgVCTest, TableStartsBelowATallerBarWithABottomInset) {
  closeGame();
  openGame(false, 34);
  // The page is built after the game is reopened, so its set-up sees the new insets. The table
  // then starts at 88, against 64 in the set-up test, which a fixed offset could not satisfy.
  page_ = std::make_shared<MVUserMsgVC>();
  show(page_);
  EXPECT_EQ(page_->tableView()->frame().origin.y, 88);
}

TEST_F(MVUserMsgVCTest, AReadMessageOpensItsPageAndSendsNoMark) {
  ASSERT_NE(open(), nullptr);
  ASSERT_TRUE(tapRow(0));
  // Lets pending work finish first; otherwise the count of zero marks below could pass merely
  // because a request had not gone out yet.
  os::testing::runUntilIdle();
  auto web = pushed();
  ASSERT_NE(web, nullptr);
  EXPECT_EQ(web->name, "已读的");
  EXPECT_EQ(web->url, pageURL("read"));
  EXPECT_TRUE(web->isShowSuperVc);
  EXPECT_EQ(requests("Mynews/news"), 0u);
}

TEST_F(MVUserMsgVCTest, AnUnreadMessageLosesItsDotOnlyOnceTheServerAgreed) {
  ASSERT_NE(open(), nullptr);
  // Holds the reply back, which makes the time between request and answer visible: the web page is
  // already open, but the dot and the refresh count must not have changed.
  server_.hold("Mynews/news");
  ASSERT_TRUE(tapRow(1));
  ASSERT_TRUE(waitFor([&] { return requests("Mynews/news") == 1; }));
  EXPECT_NE(pushed(), nullptr) << "the page opens before the mark";
  EXPECT_EQ(lastBody("Mynews/news")["id"], os::Value("8"));
  EXPECT_EQ(refreshes_, 0);
  EXPECT_FALSE(cellAt<MVUserMsgCell>(page_->tableView(), 1)->pointView.lock()->isHidden());
  server_.release("Mynews/news");
  ASSERT_TRUE(until([&] { return refreshes_ == 1; }));
  // The cell is fetched again, since the reload may have put another one in the row.
  EXPECT_TRUE(cellAt<MVUserMsgCell>(page_->tableView(), 1)->pointView.lock()->isHidden());
  EXPECT_EQ(server_.messages(kPlayer)[1].read, true);
}

TEST_F(MVUserMsgVCTest, ARefusedOrFailedMarkChangesNothing) {
  for (bool refused : {true, false}) {
    SCOPED_TRACE(refused ? "refused" : "failed");
    server_.setMessages(kPlayer,
                        {{"8", "未读的", "新消息", "2026-12-01", pageURL("unread"), false}});
    // The second round reuses the fixture, so the recorded requests and the refresh count start
    // again from zero.
    server_.clearRequests();
    refreshes_ = 0;
    page_ = std::make_shared<MVUserMsgVC>();
    page_->refreshBlock = [this] { ++refreshes_; };
    nav_ = show(page_);
    ASSERT_TRUE(until([&] { return page_->dataSource().count() == 1; }));
    if (refused) {
      // Scripts a single refusal, so the second tap below gets the server's normal answer.
      server_.replyOnce(
          PlatformAPIServer::route("Mynews/news"),
          ScriptedJSONServer::Reply::JSON(os::Value::dict({{"a", 0}, {"b", "失败"}})));
    } else {
      fault("Mynews/news", serverError());
    }
    ASSERT_TRUE(tapRow(0));
    ASSERT_TRUE(waitFor([&] { return requests("Mynews/news") == 1; }));
    os::testing::advance(1);
    // The first tap pushed the web page even though its mark failed; popping it brings the list
    // back for the second tap.
    nav_->popViewControllerAnimated(false);
    os::testing::advance(1);
    // The next tap marks again (the first changed nothing), and the server
    // takes this one.
    ASSERT_TRUE(tapRow(0));
    ASSERT_TRUE(until([&] { return refreshes_ == 1; }));
    // Two marks prove that the first left the message unread: had its status become "1", the
    // second tap would have sent nothing and the count would be 1.
    EXPECT_EQ(requests("Mynews/news"), 2u);
    // The refusal's own text is not toasted, because the mark's reply handler returns without a
    // message when "a" is not 1.
    EXPECT_FALSE(shows(page_->view(), "失败"));
  }
}

}  // namespace
