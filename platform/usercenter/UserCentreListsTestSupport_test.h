// Fixture of the user centre's list pages: the user-centre fixture with the
// stand-in's lists, a page shown as the root of a navigation controller on
// the game window, and helpers to read requests, rows and toasts, and to
// pull the load-more footer.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "os/base/Describe.h"
#include "os/base/Log.h"
#include "os/dispatch/Testing.h"
#include "os/testing/OddTextValues.h"
#include "os/testing/UI.h"
#include "os/ui/NavigationController.h"
#include "os/ui/TableView.h"
#include "platform/ui/refresh/MVRefreshAutoStateFooter.h"
#include "platform/ui/refresh/MVRefreshConst.h"
#include "platform/ui/refresh/UIScrollView+MVRefresh.h"
#include "platform/usercenter/UserCentreTestSupport_test.h"

class UserCentreListsTest : public UserCentreTest {
 protected:
  void SetUp() override {
    UserCentreTest::SetUp();
    if (HasFatalFailure()) return;
    openGame(false, 0);
  }

  // The page as the root of a new navigation controller on the game window,
  // its view loaded.
  std::shared_ptr<os::ui::NavigationController> show(const os::ui::ViewControllerPtr& page) {
    auto nav = std::make_shared<os::ui::NavigationController>(page);
    game_->setRootViewController(nav);
    os::testing::runUntilIdle();
    page->view();
    os::testing::runUntilIdle();
    return nav;
  }

  std::size_t requests(const char* path) const { return server_.apiRequestCount(path); }
  // The parameters of the last request to the path (nil when none).
  os::Value lastBody(const char* path) const {
    auto list = server_.apiRequestsTo(path);
    return list.empty() ? os::Value() : list.back().parameters;
  }
  std::vector<std::string> pageCodes(const char* path) const {
    std::vector<std::string> codes;
    for (const auto& r : server_.apiRequestsTo(path)) {
      codes.push_back(os::describe(r.parameters["pagecode"]));
    }
    return codes;
  }
  // The next answer to the API path is held back whole until
  // releaseHeldAnswer: a slow reply.
  void holdNextAnswer(const char* apiPath) {
    os::testing::HttpFault held;
    held.steps = {0};
    held.times = 1;
    fault(apiPath, held);
  }
  // Lets the held answer go and waits until the page has dealt with it: the
  // paging left it (and says so in the log), or it changed what `shown`
  // reads. Answers what `shown` reads then.
  std::vector<std::string> releaseHeldAnswer(
      const char* apiPath, const std::function<std::vector<std::string>()>& shown) {
    os::testing::LogCapture log;
    const auto before = shown();
    server_.releaseStep(PlatformAPIServer::route(apiPath));
    EXPECT_TRUE(until([&] {
      return log.contains("MVListPaging: the answer to an earlier request") || shown() != before;
    }));
    return shown();
  }

  // Every later request to the API path is carried out by the stand-in (the
  // work is done: a claim given out), then answered with the body instead
  // of the stand-in's own answer.
  void answerAfterTheWork(const char* apiPath, os::Value body) {
    server_.replyWith(PlatformAPIServer::route(apiPath),
                      [this, body](const os::testing::HttpRequestRecord& request) {
                        server_.defaultReplyFor(request);
                        return ScriptedJSONServer::Reply::JSON(body);
                      });
  }

  // Waits for the condition, then runs what the main queue has ready (a
  // list finishes its request one main-queue turn after the reply).
  static bool until(const std::function<bool()>& done) {
    if (!waitFor(done)) return false;
    os::testing::runUntilIdle();
    return true;
  }

  template <class Cell>
  static std::shared_ptr<Cell> cellAt(const std::shared_ptr<os::ui::TableView>& table, long row) {
    table->layoutIfNeeded();
    return std::dynamic_pointer_cast<Cell>(table->cellForRowAtIndexPath({0, row}));
  }
  static bool shows(const os::ui::ViewPtr& root, std::string_view text) {
    return os::testing::findViewByText(root, text) != nullptr;
  }

  // The footer of the table, and a pull-up (the footer starts refreshing).
  static std::shared_ptr<MVRefreshAutoStateFooter> footer(os::ui::TableView& table) {
    return std::dynamic_pointer_cast<MVRefreshAutoStateFooter>(MV_footer(table));
  }
  static bool pullUp(os::ui::TableView& table) {
    auto f = footer(table);
    if (!f || f->state() == MVRefreshStateNoMoreData) return false;
    f->beginRefreshing();
    os::testing::advance(1);
    return true;
  }
  static bool noMoreData(os::ui::TableView& table) {
    auto f = footer(table);
    return f && f->state() == MVRefreshStateNoMoreData &&
           f->stateLabel()->text() == "已全部加载完毕";
  }

  static os::testing::HttpFault serverError(int times = 1) {
    os::testing::HttpFault fault;
    fault.status = 500;
    fault.times = times;
    return fault;
  }
};
