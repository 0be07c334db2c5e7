// The paging contract of the list pages, as a table over the pages that
// keep it through MVListPaging, against the platform API stand-in.
#include "platform/usercenter/MVListPaging.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/usercenter/MVActivityVC.h"
#include "platform/usercenter/MVSuMyOrderVC.h"
#include "platform/usercenter/MVSuOrderVC.h"
#include "platform/usercenter/MVUserMsgVC.h"
#include "platform/usercenter/UserCentreListsTestSupport_test.h"

namespace {

using os::Value;

struct ListCase {
  const char* name;
  const char* path;
  std::function<std::shared_ptr<MVPagedListVC>()> make;
  // Gives the stand-in n rows for the page.
  std::function<void(PlatformAPIServer&, int n)> seed;
};

std::vector<ListCase> listCases() {
  return {
      {"messages", "Mynews/listnews", [] { return std::make_shared<MVUserMsgVC>(); },
       [](PlatformAPIServer& server, int n) {
         std::vector<PlatformAPIServer::Message> messages;
         for (int i = 1; i <= n; ++i) {
           messages.push_back(
               {std::to_string(i), "消息" + std::to_string(i), "内容", "2026-12-01", "", false});
         }
         server.setMessages("player1", messages);
       }},
      {"activities", "Sdkdetail/gameActivity", [] { return std::make_shared<MVActivityVC>(); },
       [](PlatformAPIServer& server, int n) {
         std::vector<PlatformAPIServer::Activity> activities;
         for (int i = 1; i <= n; ++i) {
           activities.push_back(
               {"新", "#FF0000", "活动" + std::to_string(i), "2026-12-01", "", ""});
         }
         server.setActivities(activities);
       }},
      {"bookings", "Sdkhome/bookinglist", [] { return std::make_shared<MVSuOrderVC>(); },
       [](PlatformAPIServer& server, int n) {
         std::vector<PlatformAPIServer::Game> games;
         for (int i = 1; i <= n; ++i) {
           PlatformAPIServer::Game game;
           game.id = std::to_string(i);
           game.name = "游戏" + std::to_string(i);
           games.push_back(game);
         }
         server.setGames(games);
       }},
      {"my bookings", "Sdkhome/mybookinglist", [] { return std::make_shared<MVSuMyOrderVC>(); },
       [](PlatformAPIServer& server, int n) {
         std::vector<PlatformAPIServer::Game> games;
         std::vector<std::string> ids;
         for (int i = 1; i <= n; ++i) {
           PlatformAPIServer::Game game;
           game.id = std::to_string(i);
           games.push_back(game);
           ids.push_back(game.id);
         }
         server.setGames(games);
         server.setBookings("player1", ids);
       }},
  };
}

class MVListPagingTest : public UserCentreListsTest {
 protected:
  // The page shown, its first page taken.
  std::shared_ptr<MVPagedListVC> open(const ListCase& list) {
    auto page = list.make();
    show(page);
    if (!until([&] { return page->showRefreshFooter(); })) {
      return nullptr;
    }
    return page;
  }
};

TEST_F(MVListPagingTest, ThreePagesThenNoMore) {
  server_.setPageSize(2);
  for (const auto& list : listCases()) {
    SCOPED_TRACE(list.name);
    server_.clearRequests();
    list.seed(server_, 5);
    auto page = open(list);
    ASSERT_NE(page, nullptr);
    auto table = page->tableView();
    EXPECT_EQ(page->page(), 1);
    EXPECT_EQ(page->totalPage(), 3);
    EXPECT_EQ(page->dataSource().count(), 2u);
    EXPECT_FALSE(noMoreData(*table));
    ASSERT_TRUE(pullUp(*table));
    ASSERT_TRUE(until([&] { return page->dataSource().count() == 4; }));
    EXPECT_EQ(page->page(), 2);
    EXPECT_FALSE(noMoreData(*table));
    ASSERT_TRUE(pullUp(*table));
    ASSERT_TRUE(until([&] { return page->dataSource().count() == 5; }));
    EXPECT_EQ(page->page(), 3);
    EXPECT_TRUE(noMoreData(*table));
    EXPECT_EQ(table->numberOfRowsInSection(0), 5);
    EXPECT_EQ(pageCodes(list.path), (std::vector<std::string>{"1", "2", "3"}));
  }
}

TEST_F(MVListPagingTest, OnePageIsNoMoreAtOnce) {
  server_.setPageSize(10);
  for (const auto& list : listCases()) {
    SCOPED_TRACE(list.name);
    list.seed(server_, 3);
    auto page = open(list);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->page(), 1);
    EXPECT_EQ(page->totalPage(), 1);
    EXPECT_TRUE(noMoreData(*page->tableView()));
  }
}

TEST_F(MVListPagingTest, AFailedPullUpLeavesThePageAdvanced) {
  server_.setPageSize(1);
  for (const auto& list : listCases()) {
    SCOPED_TRACE(list.name);
    server_.clearRequests();
    list.seed(server_, 6);
    auto page = open(list);
    ASSERT_NE(page, nullptr);
    auto table = page->tableView();
    ASSERT_TRUE(pullUp(*table));
    ASSERT_TRUE(until([&] { return page->dataSource().count() == 2; }));
    ASSERT_EQ(page->page(), 2);
    fault(list.path, serverError());
    ASSERT_TRUE(pullUp(*table));
    ASSERT_TRUE(until([&] { return !footer(*table)->isRefreshing(); }));
    EXPECT_EQ(page->page(), 3);
    EXPECT_EQ(page->dataSource().count(), 2u);
    ASSERT_TRUE(pullUp(*table));
    ASSERT_TRUE(until([&] { return page->dataSource().count() == 3; }));
    EXPECT_EQ(pageCodes(list.path), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(page->page(), 4) << "the page follows the reply";
  }
}

TEST_F(MVListPagingTest, ARefusedFirstPageToastsWhereTheContractTestsA) {
  for (const auto& list : listCases()) {
    SCOPED_TRACE(list.name);
    const bool testsA = std::string(list.path) == "Mynews/listnews";
    server_.replyOnce(PlatformAPIServer::route(list.path),
                      ScriptedJSONServer::Reply::JSON(Value::dict(
                          {{"a", 0},
                           {"b", "暂时无法获取"},
                           {"c", Value::array({Value::dict({{"id", 1}, {"title", "x"}})})},
                           {"lists", Value::array({Value::dict({{"id", 1}})})},
                           {"nowpage", 1},
                           {"now_page", 1}})));
    auto page = list.make();
    show(page);
    if (testsA) {
      ASSERT_TRUE(until([&] { return shows(page->view(), "暂时无法获取"); }));
      EXPECT_EQ(page->dataSource().count(), 0u);
      EXPECT_FALSE(page->showRefreshFooter());
    } else {
      ASSERT_TRUE(until([&] { return page->showRefreshFooter(); }));
      EXPECT_EQ(page->dataSource().count(), 1u);
      EXPECT_FALSE(shows(page->view(), "暂时无法获取"));
    }
  }
}

TEST_F(MVListPagingTest, RepliesAreReadAtTheContractsKeys) {
  struct Case {
    const char* name;
    MVListPaging::Layout layout;
    Value reply;
    std::size_t rows;
    std::int32_t now, total;
  };
  const Value one = Value::array({Value::dict({{"id", 1}})});
  const Case cases[] = {
      {"messages", MVListPaging::Layout::Messages,
       Value::dict({{"c", one}, {"nowpage", "2"}, {"allnum", 5}}), 1, 2, 5},
      {"messages ignore lists", MVListPaging::Layout::Messages,
       Value::dict({{"lists", one}, {"now_page", 2}, {"total_page", 5}}), 0, 0, 0},
      {"lists", MVListPaging::Layout::Lists,
       Value::dict({{"lists", one}, {"now_page", 3}, {"total_page", "4"}}), 1, 3, 4},
      {"lists ignore c", MVListPaging::Layout::Lists,
       Value::dict({{"c", Value::dict({{"lists", one}, {"now_page", 3}})}}), 0, 0, 0},
      {"lists in c", MVListPaging::Layout::ListsInC,
       Value::dict({{"c", Value::dict({{"lists", one}, {"now_page", 3}, {"total_page", 4}})}}), 1,
       3, 4},
      {"missing numbers", MVListPaging::Layout::Lists, Value::dict({{"lists", one}}), 1, 0, 0},
      {"not a dictionary", MVListPaging::Layout::Lists, Value::array({one}), 0, 0, 0},
      {"rows not an array", MVListPaging::Layout::Messages,
       Value::dict({{"c", "x"}, {"nowpage", 1}}), 0, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MVListPaging paging;
    paging.layout = c.layout;
    EXPECT_EQ(paging.rowsOf(c.reply).count(), c.rows);
    EXPECT_EQ(paging.nowPageOf(c.reply), c.now);
    EXPECT_EQ(paging.totalPageOf(c.reply), c.total);
  }
}

TEST_F(MVListPagingTest, MissingPageNumbersMeanNoMore) {
  server_.reply(PlatformAPIServer::route("Sdkdetail/gameActivity"),
                Value::dict({{"lists", Value::array({Value::dict({{"post_title", "x"}})})}}));
  auto page = std::make_shared<MVActivityVC>();
  show(page);
  ASSERT_TRUE(until([&] { return page->showRefreshFooter(); }));
  EXPECT_EQ(page->page(), 0);
  EXPECT_EQ(page->totalPage(), 0);
  EXPECT_EQ(page->dataSource().count(), 1u);
  EXPECT_TRUE(noMoreData(*page->tableView()));
}

}  // namespace
