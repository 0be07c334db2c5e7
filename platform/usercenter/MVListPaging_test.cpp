// The paging contract of the list pages, as a table over the pages that
// keep it through MVListPaging, against the platform API stand-in.
#include "platform/usercenter/MVListPaging.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/account/MVBaseResponse.h"
#include "platform/net/NetWorkManager.h"
#include "platform/net/ROZSdpNetTool.h"
#include "platform/usercenter/MVActivityVC.h"
#include "platform/usercenter/MVPingVC.h"
#include "platform/usercenter/MVSuBillVC.h"
#include "platform/usercenter/MVSuCouponVC.h"
#include "platform/usercenter/MVSuMyOrderVC.h"
#include "platform/usercenter/MVSuOrderVC.h"
#include "platform/usercenter/MVSuSubNameVC.h"
#include "platform/usercenter/MVUserCentrePages.h"
#include "platform/usercenter/MVUserCentreScenes.h"
#include "platform/usercenter/MVUserMsgVC.h"
#include "platform/usercenter/UserCentreListsTestSupport_test.h"

namespace {

using os::Value;

// One paged list for the tests that run over several of them. make builds a new page for each
// call, and seed has to run before the page is shown, because showing it sends the first request.
struct ListCase {
  const char* name;
  const char* path;
  std::function<std::shared_ptr<MVPagedListVC>()> make;
  // Gives the stand-in n rows for the page.
  std::function<void(PlatformAPIServer&, int n)> seed;
};

// The messages entry has to stay first: the test of refused pull-downs takes it by index 0. It is
// also the one of the four whose contract tests "a".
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
         // The bookings name games by id, so the games are set first and then booked for
         // "player1".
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
    // The footer is turned on when a first page is taken, with or without rows, so it marks the
    // load better than a row count. A refused or failed first page leaves it off, and the result
    // is nullptr.
    if (!until([&] { return page->showRefreshFooter(); })) {
      return nullptr;
    }
    return page;
  }
};

// Five rows at two a page make pages of 2, 2 and 1 rows. Each pull-up asks for the page after the
// one last reported, and the footer says there is no more once page 3 equals the page count 3.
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
    // The table has the rows too, not just the data source: the finish of each page reloaded it.
    EXPECT_EQ(table->numberOfRowsInSection(0), 5);
    // One request a page, in order and without repeats.
    EXPECT_EQ(pageCodes(list.path), (std::vector<std::string>{"1", "2", "3"}));
  }
}

// Three rows fit in a page of ten, so the first reply already says page 1 of 1 and the footer is
// at its end without a pull-up.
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

// One row a page and six pages keep the footer offering more through to the end. Traced: page 1,
// pull-up to 2, a failed pull-up that leaves the page at 3, then a request for 4, whose reply sets
// the page to 4.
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
    // The failure adds no rows to wait for; the end of the footer's refresh is what shows it was
    // handled.
    ASSERT_TRUE(until([&] { return !footer(*table)->isRefreshing(); }));
    EXPECT_EQ(page->page(), 3);
    EXPECT_EQ(page->dataSource().count(), 2u);
    ASSERT_TRUE(pullUp(*table));
    // The third row comes from page 4; the failed page 3 isn't asked for again, as the page codes
    // below show.
    ASSERT_TRUE(until([&] { return page->dataSource().count() == 3; }));
    EXPECT_EQ(pageCodes(list.path), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(page->page(), 4) << "the page follows the reply";
  }
}

// One reply serves both kinds of contract: refused by "a", yet with a row under "c" as well as
// under "lists". A page that tests "a" has to leave the row out, one that doesn't has to show it.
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
      // The row in "c" was not taken, and the footer stays off because the refusal returns before
      // it is turned on.
      EXPECT_EQ(page->dataSource().count(), 0u);
      EXPECT_FALSE(page->showRefreshFooter());
    } else {
      ASSERT_TRUE(until([&] { return page->showRefreshFooter(); }));
      // The row under "lists" is taken although "a" is 0, and "b" isn't shown on the page.
      EXPECT_EQ(page->dataSource().count(), 1u);
      EXPECT_FALSE(shows(page->view(), "暂时无法获取"));
    }
  }
}

// Every list page whose first page tests "a" ends a pull-down the player
// started, and says why, when the first page is refused (its "b", or the
// failure text when it has none) or fails; the rows stay.
TEST_F(MVListPagingTest, ARefusedOrFailedFirstPageEndsThePullDownWithAWord) {
  // Each of the four pages gets a row of its own kind before it opens, since a list that was empty
  // from the start couldn't show that a refusal keeps its rows.
  PlatformAPIServer::Ledger ledger;
  ledger.voucherIncome = {{"2026-05-03", "后台代充", "30", 1}};
  PlatformAPIServer::Coupon coupon;
  coupon.cid = "7";
  ledger.coupons = {coupon};
  server_.setLedger("player1", ledger);
  listCases()[0].seed(server_, 1);
  PlatformAPIServer::Review review;
  review.id = 1;
  review.content = "评论1";
  server_.setReviews({review});
  const struct {
    const char* name;
    std::function<std::shared_ptr<MVPagedListVC>()> make;
  } pages[] = {
      {"messages", [] { return std::make_shared<MVUserMsgVC>(); }},
      {"reviews", [] { return std::make_shared<MVPingVC>(); }},
      {"ledger", [] { return MVUserCentreScenes::instantiate<MVSuBillVC>("MVSuBillVC"); }},
      {"coupons", [] { return MVUserCentreScenes::instantiate<MVSuCouponVC>("MVSuCouponVC"); }},
  };
  const struct {
    const char* name;
    std::optional<Value> reply;  // none: a 500
    const char* toast;
  } answers[] = {
      {"refused", Value::dict({{"a", 0}, {"b", "暂时无法获取"}}), "暂时无法获取"},
      {"refused without a message", Value::dict({{"a", 0}}), "服务器错误"},
      {"refused with an empty message", Value::dict({{"a", 0}, {"b", ""}}), "服务器错误"},
      {"failed", std::nullopt, "服务器错误"},
  };
  for (const auto& p : pages) {
    auto page = p.make();
    ASSERT_NE(page, nullptr) << p.name;
    show(page);
    ASSERT_TRUE(until([&] { return page->showRefreshFooter(); })) << p.name;
    const std::size_t rows = page->dataSource().count();
    ASSERT_GT(rows, 0u) << p.name;
    const char* path = page->paging.path.c_str();
    page->setShowRefreshHeader(true);
    for (const auto& a : answers) {
      SCOPED_TRACE(std::string(p.name) + ", " + a.name);
      os::testing::advance(10);  // the toasts before are gone
      // Three answers toast the same text, so one left from the case before would pass for this
      // one's.
      ASSERT_FALSE(shows(page->view(), a.toast));
      if (a.reply) {
        server_.replyOnce(PlatformAPIServer::route(path),
                          ScriptedJSONServer::Reply::JSON(*a.reply));
      } else {
        fault(path, serverError());
      }
      const std::size_t before = requests(path);
      // Started through the header, as a player's pull-down would be, because the point is that
      // the header stops again.
      MV_header(*page->tableView())->beginRefreshing();
      ASSERT_TRUE(page->isHeaderRefreshing());
      os::testing::advance(1);
      ASSERT_TRUE(waitFor([&] { return requests(path) == before + 1; }));
      EXPECT_TRUE(until([&] { return shows(page->view(), a.toast); }));
      os::testing::advance(1);  // the header's end
      EXPECT_FALSE(page->isHeaderRefreshing());
      // Neither a refusal nor a failure empties the list; the old rows go when a first page is
      // taken.
      EXPECT_EQ(page->dataSource().count(), rows);
    }
  }
}

// A reply past a list's limits still leaves the player rows or a text that
// stays (not only a toast that fades), on every list that shares them: the platform managers' bound
// on a reply's body (NetWorkManager and ROZSdpNetTool, kMaximumResponseBodyLength) and the rows a
// screen takes from one reply (MVBaseResponse::kShownRowCount, taken by MVListPaging and the
// sub-account page). More rows than that show the first of them; a body past the bound shows the
// failure text.
TEST_F(MVListPagingTest, RepliesPastTheListLimitsShowRowsOrAText) {
  // A null rows means a paged list, whose count is read from dataSource(); the sub-account page
  // isn't one and gives its own. reply wraps the same rows in the form each list reads.
  const struct {
    const char* name;
    const char* path;
    std::function<os::ui::ViewControllerPtr()> make;
    std::function<std::size_t(const os::ui::ViewControllerPtr&)> rows;
    std::function<Value(Value rows)> reply;
  } lists[] = {
      {"messages", "Mynews/listnews", [] { return std::make_shared<MVUserMsgVC>(); }, nullptr,
       [](Value rows) {
         return Value::dict({{"a", 1}, {"c", rows}, {"nowpage", 1}, {"allnum", 1}});
       }},
      {"activities", "Sdkdetail/gameActivity", [] { return std::make_shared<MVActivityVC>(); },
       nullptr,
       [](Value rows) {
         return Value::dict({{"lists", rows}, {"now_page", 1}, {"total_page", 1}});
       }},
      {"bookings", "Sdkhome/bookinglist", [] { return std::make_shared<MVSuOrderVC>(); }, nullptr,
       [](Value rows) {
         return Value::dict({{"lists", rows}, {"now_page", 1}, {"total_page", 1}});
       }},
      {"my bookings", "Sdkhome/mybookinglist", [] { return std::make_shared<MVSuMyOrderVC>(); },
       nullptr,
       [](Value rows) {
         return Value::dict({{"lists", rows}, {"now_page", 1}, {"total_page", 1}});
       }},
      {"sub-accounts", "Sdkhome/myxiaohao",
       [] { return MVUserCentrePages().makeSubNameVC("", nullptr); },
       [](const os::ui::ViewControllerPtr& page) {
         return std::dynamic_pointer_cast<MVSuSubNameVC>(page)->dataSource().size();
       },
       [](Value rows) {
         return Value::dict({{"a", 1}, {"b", ""}, {"c", rows}});
       }},
  };
  std::vector<Value> many;
  // 500 rows past the limit, each with an id, a title and a username, so that the same elements
  // can be sent to each list.
  for (std::size_t i = 0; i < MVBaseResponse::kShownRowCount + 500; ++i) {
    many.push_back(Value::dict({{"id", std::to_string(i)},
                                {"title", "行" + std::to_string(i)},
                                {"username", "player1_" + std::to_string(i)}}));
  }
  const Value manyRows = Value::array(std::move(many));
  for (const auto& list : lists) {
    auto rowsOf = [&](const os::ui::ViewControllerPtr& page) {
      if (list.rows) return list.rows(page);
      return std::dynamic_pointer_cast<MVPagedListVC>(page)->dataSource().count();
    };
    {
      SCOPED_TRACE(std::string(list.name) + ", more rows than a screen takes");
      server_.reply(PlatformAPIServer::route(list.path), list.reply(manyRows));
      auto page = list.make();
      ASSERT_NE(page, nullptr);
      show(page);
      // The count settles at the limit: the rows past it are left out and the load isn't treated
      // as a failure.
      EXPECT_TRUE(until([&] { return rowsOf(page) == MVBaseResponse::kShownRowCount; }));
    }
    {
      SCOPED_TRACE(std::string(list.name) + ", a body past the bound");
      os::testing::advance(10);  // the toasts before are gone
      // One oversized body tests both managers, which holds just as long as their bounds are
      // equal; a change to one of them alone stops the build here.
      static_assert(NetWorkManager::kMaximumResponseBodyLength ==
                    ROZSdpNetTool::kMaximumResponseBodyLength);
      server_.replyRaw(PlatformAPIServer::route(list.path),
                       std::string(NetWorkManager::kMaximumResponseBodyLength + 1, 'x'));
      auto page = list.make();
      show(page);
      EXPECT_TRUE(until([&] { return shows(page->view(), "服务器错误"); }));
      EXPECT_EQ(rowsOf(page), 0u);
      // The toast fades; the list area keeps the text.
      os::testing::advance(10);
      EXPECT_TRUE(shows(page->view(), "服务器错误")) << "the list went silent";
      EXPECT_EQ(rowsOf(page), 0u);
      // A load that answers takes the text away.
      server_.reply(PlatformAPIServer::route(list.path), list.reply(Value::array({})));
      // A paged list asks for its first page again through the header's handler, the sub-account
      // page through loadData. The reply has no rows: an answer is enough to take the text away,
      // rows aren't needed.
      if (auto paged = std::dynamic_pointer_cast<MVPagedListVC>(page)) {
        paged->tableViewDidTriggerHeaderRefresh();
      } else {
        std::dynamic_pointer_cast<MVSuSubNameVC>(page)->loadData();
      }
      EXPECT_TRUE(until([&] { return !shows(page->view(), "服务器错误"); }));
    }
  }
}

// Reads replies straight through the contract, without a page or a request. Each layout looks at
// its own keys: the same row and numbers under another layout's keys count as nothing.
TEST_F(MVListPagingTest, RepliesAreReadAtTheContractsKeys) {
  struct Case {
    const char* name;
    MVListPaging::Layout layout;
    Value reply;
    std::size_t rows;
    std::int32_t now, total;
  };
  const Value one = Value::array({Value::dict({{"id", 1}})});
  // Numbers sent as text count like numbers: "nowpage" "2" gives 2. In the last case "c" is a text
  // and gives no rows, yet "nowpage" beside it still gives 1, and the missing "allnum" gives 0.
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
    // With modelClass left empty the rows stay raw, so no registered class is needed.
    MVListPaging paging;
    paging.layout = c.layout;
    EXPECT_EQ(paging.rowsOf(c.reply).count(), c.rows);
    EXPECT_EQ(paging.nowPageOf(c.reply), c.now);
    EXPECT_EQ(paging.totalPageOf(c.reply), c.total);
  }
}

// A reply without page numbers gives page 0 of 0. The footer then ends at once instead of asking
// for further pages, and the one row is shown all the same.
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
