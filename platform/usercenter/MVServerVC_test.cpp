// The server-opening list against the platform API stand-in: the
// explanation header, its own footer and paging, the rows.
#include "platform/usercenter/MVServerVC.h"

#include <gtest/gtest.h>

#include "platform/ui/UIColor+XTExtention.h"
#include "platform/usercenter/MVServerCell.h"
#include "platform/usercenter/MVUserCentreScenes.h"
#include "platform/usercenter/UserCentreListsTestSupport_test.h"

namespace {

// page_ owns the page under test, and table() reads through it without a check, so a page has to
// be opened or assigned before table() is used.
class MVServerVCTest : public UserCentreListsTest {
 protected:
  // Odd numbers are open and even ones are not: seed(2, ...) gives "1区" on "12-01", open, and "2区"
  // on "12-02", not open. The modulo keeps the day at two digits.
  void seed(int n, os::Value autoOpen) {
    std::vector<PlatformAPIServer::ServerOpening> list;
    for (int i = 1; i <= n; ++i) {
      list.push_back(
          {std::to_string(i) + "区", "12-0" + std::to_string(i % 10), "10:00", i % 2 == 1});
    }
    server_.setServerOpenings(list, std::move(autoOpen));
  }
  std::shared_ptr<MVServerVC> open() {
    page_ = MVUserCentreScenes::instantiate<MVServerVC>("MVServerVC");
    if (!page_) return nullptr;
    show(page_);
    // The footer flag starts as false, so its change to true is the sign that the first page has
    // been taken. A timeout gives null, which the tests assert on before they go on.
    if (!until([&] { return page_->showRefreshFooter(); })) return nullptr;
    return page_;
  }
  std::shared_ptr<os::ui::TableView> table() const { return page_->tableView.lock(); }

  std::shared_ptr<MVServerVC> page_;
};

TEST_F(MVServerVCTest, TheHeaderShowsWhileAutoIsTrue) {
  struct Case {
    const char* name;
    os::Value autoOpen;
    bool header;
  };
  // The field is read with boolValue, so the text "1" counts as true, while the number 0 and a
  // missing value count as false.
  const Case cases[] = {{"true", true, true},
                        {"1", "1", true},
                        {"false", false, false},
                        {"0", 0, false},
                        {"missing", os::Value(), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    seed(2, c.autoOpen);
    ASSERT_NE(open(), nullptr);
    auto header = table()->tableHeaderView();
    if (!c.header) {
      EXPECT_EQ(header, nullptr);
      continue;
    }
    // Compares pointers: the table has to hold the cached header itself, not a second one that
    // looks alike.
    ASSERT_EQ(header, page_->headView());
    EXPECT_EQ(header->frame().size.height, 80);
    EXPECT_TRUE(shows(header, "开服说明：动态开服"));
  }
}

TEST_F(MVServerVCTest, PagesTwoAndThreeThenNoMore) {
  // Six rows at two per page make three pages.
  server_.setPageSize(2);
  seed(6, true);
  ASSERT_NE(open(), nullptr);
  EXPECT_EQ(page_->page(), 1);
  EXPECT_EQ(page_->totalPage(), 3);
  EXPECT_EQ(lastBody("Server/lists2")["gid"], os::Value("10086"));
  // The first page has already brought 2 rows, so the two pulls have to end at 4 and 6.
  for (std::size_t rows : {4u, 6u}) {
    // Checked before each pull, when the page is 1 or 2 of 3 and the footer must still offer more.
    ASSERT_FALSE(noMoreData(*table()));
    ASSERT_TRUE(pullUp(*table()));
    ASSERT_TRUE(until([&] { return page_->dataSource().count() == rows; }));
  }
  EXPECT_EQ(page_->page(), 3);
  EXPECT_TRUE(noMoreData(*table()));
  // Shows that each page was asked for once and in order; a doubled load would add a fourth entry.
  EXPECT_EQ(pageCodes("Server/lists2"), (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(MVServerVCTest, AFailedFirstPageLeavesNoFooterAndAFailedNextPageItsPage) {
  // Set before the page exists, because showing it sends the first request. The fault is used up
  // by that request, so the refresh further down gets a real answer.
  fault("Server/lists2", serverError());
  page_ = MVUserCentreScenes::instantiate<MVServerVC>("MVServerVC");
  ASSERT_NE(page_, nullptr);
  show(page_);
  // open() cannot be used here, since it waits for a footer that a failed first page does not
  // bring. The count of requests is watched instead.
  ASSERT_TRUE(waitFor([&] { return requests("Server/lists2") == 1; }));
  server_.setPageSize(1);
  seed(5, false);
  page_->tableViewDidTriggerHeaderRefresh();
  ASSERT_TRUE(until([&] { return page_->showRefreshFooter(); }));
  EXPECT_EQ(page_->dataSource().count(), 1u) << "the failed first page added nothing";
  fault("Server/lists2", serverError());
  ASSERT_TRUE(pullUp(*table()));
  // A failed load adds no row to wait for, so the end of the footer's refreshing marks that it is
  // over.
  ASSERT_TRUE(until([&] { return !footer(*table())->isRefreshing(); }));
  // The counter stays at 2 after the failure, so the next pull asks for page 3. That page holds
  // one row, which makes 1 + 1 = 2.
  EXPECT_EQ(page_->page(), 2);
  ASSERT_TRUE(pullUp(*table()));
  ASSERT_TRUE(until([&] { return page_->dataSource().count() == 2; }));
  // In order: the failed first page, its repeat, the failed second page and then the third. Page 2
  // is not asked for again.
  EXPECT_EQ(pageCodes("Server/lists2"), (std::vector<std::string>{"1", "1", "2", "3"}));
}

TEST_F(MVServerVCTest, RowsShowNameTimeAndStatus) {
  server_.setServerOpenings(
      {{"一区", "12月1日", "10:00", true}, {"二区", "12月2日", "20:30", false}}, os::Value());
  ASSERT_NE(open(), nullptr);
  // From here on the name open means this cell and hides the fixture's method.
  auto open = cellAt<MVServerCell>(table(), 0);
  auto soon = cellAt<MVServerCell>(table(), 1);
  ASSERT_TRUE(open && soon);
  EXPECT_EQ(open->serverL.lock()->text(), "一区");
  EXPECT_EQ(open->timeL.lock()->text(), "12月1日 10:00");
  EXPECT_EQ(open->statusL.lock()->text(), "已开服");
  EXPECT_EQ(open->statusL.lock()->backgroundColor(),
            std::optional<os::ui::Color>(os::ui::Color::lightGrayColor()));
  EXPECT_EQ(soon->statusL.lock()->text(), "未开服");
  EXPECT_EQ(soon->statusL.lock()->backgroundColor(),
            std::optional<os::ui::Color>(UIColor_XTExtention::colorWithHexString("#6137E7")));
  // In the cell's code only awakeFromNib sets the template mode, so this also shows that it ran
  // for a cell loaded from the nib.
  auto dot = open->pointIcon.lock()->image();
  ASSERT_NE(dot, nullptr);
  EXPECT_EQ(dot->renderingMode(), os::graphics::ImageRenderingMode::AlwaysTemplate);
}

// A first page that fails says so ("服务器错误") instead of showing an empty
// list without a word; so does a next page.
TEST_F(MVServerVCTest, AFailedPageShowsTheFailureText) {
  // The four faults are an error status, an unreadable body with and without status 500, and a
  // connection closed without an answer. Each has to lead to the same text and leave no rows.
  os::testing::HttpFault garbage;
  garbage.garbageBody = true;
  os::testing::HttpFault garbage500 = garbage;
  garbage500.status = 500;
  os::testing::HttpFault closed;
  closed.closeWithoutAnswer = true;
  const std::pair<const char*, os::testing::HttpFault> faults[] = {{"500", serverError()},
                                                                   {"garbage", garbage},
                                                                   {"500 garbage", garbage500},
                                                                   {"closed", closed}};
  for (const auto& [name, f] : faults) {
    SCOPED_TRACE(name);
    // Clears the script of the round before, so that each round meets just its own fault.
    server_.resetScripts();
    fault("Server/lists2", f);
    page_ = MVUserCentreScenes::instantiate<MVServerVC>("MVServerVC");
    ASSERT_NE(page_, nullptr);
    show(page_);
    ASSERT_TRUE(until([&] { return shows(page_->view(), "服务器错误"); }));
    EXPECT_EQ(page_->dataSource().count(), 0u);
  }
  server_.resetScripts();
  server_.setPageSize(1);
  seed(3, false);
  ASSERT_NE(open(), nullptr);
  os::testing::advance(60);  // the toasts before are gone
  // Makes sure that the text found at the end comes from the failed second page and was not on
  // screen before.
  ASSERT_FALSE(shows(page_->view(), "服务器错误"));
  fault("Server/lists2", serverError());
  ASSERT_TRUE(pullUp(*table()));
  EXPECT_TRUE(until([&] { return shows(page_->view(), "服务器错误"); }));
}

// Row fields of the wrong kind show nothing, never "(null)" or a printed
// object.
TEST_F(MVServerVCTest, RowFieldsOfTheWrongKindShowNothing) {
  // The first row has null and a dictionary where text belongs, the second a number as name and no
  // hour, and the third no fields at all.
  const os::Value rows = os::Value::array({os::Value::dict({{"servername", os::Value::null()},
                                                            {"day", os::Value::dict({{"d", 1}})},
                                                            {"hour", os::Value::null()}}),
                                           os::Value::dict({{"servername", 3}, {"day", "12月3日"}}),
                                           os::Value::dict()});
  // The paging fields stay valid, so the page loads normally and only the row fields are odd.
  server_.reply(PlatformAPIServer::route("Server/lists2"),
                os::Value::dict({{"lists", rows}, {"now_page", 1}, {"total_page", 1}}));
  ASSERT_NE(open(), nullptr);
  // Pairs of name and time, by row. The number 3 is shown as "3", and the day without an hour has
  // no space after it.
  const std::pair<const char*, const char*> shown[] = {{"", ""}, {"3", "12月3日"}, {"", ""}};
  for (long row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    auto cell = cellAt<MVServerCell>(table(), row);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->serverL.lock()->text(), shown[row].first);
    EXPECT_EQ(cell->timeL.lock()->text(), shown[row].second);
  }
}

// A row fed each of the hostile values in every field it shows: day and
// hour joined are cut as one text, nothing shows past the cut.
TEST_F(MVServerVCTest, RowsShowNoTextPastTheCut) {
  allowSlowReplies();  // megabytes of text among the values
  // One ordinary row is enough to get a real cell from the table. The loop then feeds that cell
  // directly, without a request for each value.
  server_.setServerOpenings({{"一区", "12月1日", "10:00", true}}, os::Value());
  ASSERT_NE(open(), nullptr);
  auto cell = cellAt<MVServerCell>(table(), 0);
  ASSERT_TRUE(cell);
  const os::Value row = os::Value::dict(
      {{"servername", "一区"}, {"day", "12月1日"}, {"hour", "10:00"}, {"status", 1}});
  for (const auto& odd : os::testing::hostileTextValues()) {
    SCOPED_TRACE(odd.name);
    // The same cell takes one value after another, so text left over from the value before would
    // fail the comparison as well.
    cell->setDic(os::testing::withFields(row, {"servername", "day", "hour"}, odd.value));
    // EXPECT_EQ would print both texts on a failure, and these can be megabytes long.
    EXPECT_TRUE(cell->serverL.lock()->text() == odd.shown);
    EXPECT_EQ(os::testing::unshowableTexts(cell), std::vector<std::string>());
    EXPECT_EQ(os::testing::textsDrawnOutsideWhatShowsThem(cell), std::vector<std::string>());
  }
}

}  // namespace
