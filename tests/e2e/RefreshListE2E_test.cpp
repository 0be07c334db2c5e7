// A paged list end to end: a list page built on MVRefreshViewController
// loads its pages through ROZSdpNetTool from the platform API stand-in over
// real loopback HTTP. Pulling down loads page 1, scrolling to the end loads
// page 2 and then the last page, which shows "已全部加载完毕" and loads no
// more; a 500 or a reply that is not JSON ends the refresh without reloading,
// the rows kept and the footer state recomputed.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "os/dispatch/Testing.h"
#include "os/foundation/TestSupport.h"
#include "os/testing/UI.h"
#include "os/testing/UIInput.h"
#include "os/ui/Window.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/net/ROZSdpNetTool.h"
#include "platform/ui/refresh/MVRefreshAutoNormalFooter.h"
#include "platform/ui/refresh/MVRefreshHeader.h"
#include "platform/ui/refresh/MVRefreshViewController.h"
#include "platform/ui/refresh/UIScrollView+MVRefresh.h"
#include "tests/servers/PlatformAPIServer.h"

namespace {

using os::testing::advance;

constexpr int kRowsPerPage = 20;
constexpr int kTotalPages = 3;

// A message list: page n of the reply's "data" fills the rows.
class MessageList : public MVRefreshViewController {
 public:
  int requests = 0;
  int finished = 0;

  void viewDidLoad() override {
    MVRefreshViewController::viewDidLoad();
    setShowRefreshHeader(true);
    setShowRefreshFooter(true);
  }
  void tableViewDidTriggerHeaderRefresh() override { load(1, true); }
  void tableViewDidTriggerFooterRefresh() override { load(page() + 1, false); }
  long tableView_numberOfRowsInSection(os::ui::TableView&, long) override {
    return static_cast<long>(dataSource().count());
  }

 private:
  void load(int wanted, bool isHeader) {
    ++requests;
    std::weak_ptr<MessageList> weak = std::dynamic_pointer_cast<MessageList>(shared_from_this());
    ROZSdpNetTool::sharedTool().PostWithURLString(
        kMVAPIListNews, os::Value::dict({{"page", std::to_string(wanted)}}),
        [weak, wanted, isHeader](const os::Value& reply) {
          auto self = weak.lock();
          if (!self) return;
          if (reply["code"].intValue() == 1) {
            if (isHeader) self->dataSource().removeAll();
            for (const os::Value& row : reply["data"]["list"].items()) self->dataSource().add(row);
            self->setPage(wanted);
            self->setTotalPage(reply["data"]["totalPage"].intValue());
          }
          ++self->finished;
          self->tableViewDidFinishTriggerHeader(isHeader, true);
        },
        [weak, isHeader](const os::ErrorPtr&) {
          auto self = weak.lock();
          if (!self) return;
          ++self->finished;
          self->tableViewDidFinishTriggerHeader(isHeader, false);
        });
  }
};

class RefreshListE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.start());
    MVEndpointTable::configureWithArguments({"--platform-api-server=" + server.hostURL()});
    server.replyWith(
        PlatformAPIServer::route(kMVAPIListNews),
        [](const os::testing::HttpRequestRecord& request) {
          int page =
              std::stoi(request.form.count("page") ? request.form.at("page") : std::string("1"));
          std::vector<os::Value> rows;
          for (int i = 0; i < kRowsPerPage; ++i)
            rows.push_back(os::Value("message " + std::to_string(page) + "." + std::to_string(i)));
          return ScriptedJSONServer::Reply::JSON(os::Value::dict(
              {{"code", 1},
               {"data",
                os::Value::dict({{"list", os::Value::array(rows)}, {"totalPage", kTotalPages}})}}));
        });
    window = std::make_shared<os::ui::Window>(os::ui::Rect(0, 0, 320, 480));
    window->makeKeyAndVisible();
    list = std::make_shared<MessageList>();
    window->setRootViewController(list);
    table = list->tableView();
    table->setFrame(os::ui::Rect(0, 0, 320, 400));
    table->setContentInsetAdjustmentBehavior(
        os::ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    table->setRowHeight(44);
    os::testing::runUntilIdle();
  }
  void TearDown() override {
    os::testing::resetUI();
    os::testing::discardPendingWork();
    MVEndpointTable::setPlatformAPIServerURL("");
  }
  // Waits for the reply of the request under way, then lets the controls settle.
  void awaitReply(int finished) {
    ASSERT_TRUE(os::testing::runMainUntil([&] { return list->finished == finished; }));
    advance(1);
  }
  void scrollToEnd() {
    table->layoutIfNeeded();
    double end = table->contentSize().height + table->contentInset().bottom - 400;
    ASSERT_TRUE(os::testing::dragScrollView(table, {0, end}));
    ASSERT_TRUE(os::testing::releaseScrollView(table));
    advance(0.6);  // the footer's callback comes 0.5 s after it starts loading
  }
  MVRefreshAutoNormalFooter& footer() {
    return static_cast<MVRefreshAutoNormalFooter&>(*MV_footer(*table));
  }

  os::foundation::testsupport::ScopedEnvironment env;
  PlatformAPIServer server;
  std::shared_ptr<os::ui::Window> window;
  std::shared_ptr<MessageList> list;
  std::shared_ptr<os::ui::TableView> table;
};

TEST_F(RefreshListE2ETest, PullDownThenScrollThroughEveryPageThenFailures) {
  // Pull down: page 1.
  ASSERT_TRUE(os::testing::dragScrollView(table, {0, -80}));
  ASSERT_TRUE(os::testing::releaseScrollView(table));
  advance(0.5);
  ASSERT_EQ(list->requests, 1);
  awaitReply(1);
  EXPECT_EQ(list->page(), 1);
  EXPECT_EQ(table->numberOfRowsInSection(0), kRowsPerPage);
  EXPECT_EQ(MV_header(*table)->state(), MVRefreshStateIdle);
  EXPECT_EQ(table->contentInset().top, 0);
  EXPECT_EQ(footer().state(), MVRefreshStateIdle);
  ASSERT_EQ(server.apiRequestCount(kMVAPIListNews), 1u);
  EXPECT_EQ(server.apiRequestsTo(kMVAPIListNews)[0].parameters["page"], os::Value("1"));

  // Scrolling to the end: page 2, then the last page.
  scrollToEnd();
  ASSERT_EQ(list->requests, 2);
  awaitReply(2);
  EXPECT_EQ(list->page(), 2);
  EXPECT_EQ(table->numberOfRowsInSection(0), 2 * kRowsPerPage);
  EXPECT_EQ(footer().state(), MVRefreshStateIdle);
  scrollToEnd();
  ASSERT_EQ(list->requests, 3);
  awaitReply(3);
  EXPECT_EQ(list->page(), 3);
  EXPECT_EQ(table->numberOfRowsInSection(0), 3 * kRowsPerPage);
  EXPECT_EQ(footer().state(), MVRefreshStateNoMoreData);
  EXPECT_EQ(footer().stateLabel()->text(), "已全部加载完毕");
  EXPECT_NE(os::testing::findViewByText(window, "已全部加载完毕"), nullptr);

  // No more loads at the end.
  scrollToEnd();
  advance(1);
  EXPECT_EQ(list->requests, 3);
  EXPECT_EQ(server.apiRequestCount(kMVAPIListNews), 3u);

  // A 500 and then a reply that is no JSON: the refresh ends, the rows stay,
  // the footer is recomputed from the unchanged page 3 of 3.
  const int failures[] = {0, 1};
  int finished = 3;
  for (int kind : failures) {
    if (kind == 0) {
      server.replyOnce(PlatformAPIServer::route(kMVAPIListNews),
                       ScriptedJSONServer::Reply::raw("", 500));
    } else {
      server.replyOnce(PlatformAPIServer::route(kMVAPIListNews),
                       ScriptedJSONServer::Reply::raw("<html>busy</html>", 200));
    }
    ASSERT_TRUE(os::testing::dragScrollView(table, {0, -80}));
    ASSERT_TRUE(os::testing::releaseScrollView(table));
    advance(0.5);
    awaitReply(++finished);
    EXPECT_EQ(table->numberOfRowsInSection(0), 3 * kRowsPerPage) << kind;
    EXPECT_EQ(MV_header(*table)->state(), MVRefreshStateIdle) << kind;
    EXPECT_EQ(table->contentInset().top, 0) << kind;
    EXPECT_EQ(footer().state(), MVRefreshStateNoMoreData) << kind;
  }
  EXPECT_EQ(list->page(), 3);
}

}  // namespace
