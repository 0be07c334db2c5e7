// The sub-account page against the platform API stand-in: its list with
// the roles reported, the add and rename alerts, and its refusals.
#include "platform/usercenter/MVSuSubNameVC.h"

#include <gtest/gtest.h>

#include "os/testing/UIAlerts.h"
#include "platform/ui/hud/MVProgressHUD.h"
#include "platform/usercenter/MVSuSuNameCell.h"
#include "platform/usercenter/MVSuSubNameModel.h"
#include "platform/usercenter/UserCentreListsTestSupport_test.h"

namespace {

// Seeds the player with two sub-accounts before any page exists. A test then calls open(), which
// shows the page and waits for its list, and works on page_ through the helpers below.
class MVSuSubNameVCTest : public UserCentreListsTest {
 protected:
  void SetUp() override {
    UserCentreListsTest::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so this stops before the
    // account is dereferenced.
    if (HasFatalFailure()) return;
    // Works on a copy, which is handed back through addAccount. The first sub-account has a full
    // role and the second has empty role fields.
    auto account = *server_.account(kPlayer);
    account.subAccounts = {{"player1_a", "甲", "s1", "1", "剑客", "30", "一区"},
                           {"player1_b", "乙", "s2", "2", "", "", ""}};
    account.lastSubAccount = "player1_a";
    server_.addAccount(account);
  }

  std::shared_ptr<MVSuSubNameVC> open() {
    page_ = std::dynamic_pointer_cast<MVSuSubNameVC>(
        MVUserCentrePages().makeSubNameVC("", [this] { ++logouts_; }));
    if (!page_) return nullptr;
    show(page_);
    // Waits for exactly two rows, so a test that scripts its own list must also supply two, or
    // open() returns null.
    if (!until([&] { return page_->dataSource().size() == 2; })) return nullptr;
    return page_;
  }
  std::shared_ptr<os::ui::TableView> table() const { return page_->tableView.lock(); }
  std::shared_ptr<MVSuSuNameCell> cell(long row) const {
    return cellAt<MVSuSuNameCell>(table(), row);
  }
  // Opens the alert (add, or rename of the row), types the name, taps the action.
  bool answer(long renameRow, const std::string& name, const char* action) {
    // A negative row stands for the add alert, since no row has such an index; otherwise the
    // rename starts through the table's selection callback, as a tap would.
    if (renameRow < 0) {
      page_->addSubName();
    } else {
      page_->tableView_didSelectRowAtIndexPath(*table(), {0, renameRow});
    }
    os::testing::advance(1);
    if (!os::testing::presentedAlert()) return false;
    // An empty name skips the typing and leaves the field as it opened, which is how the empty
    // case is tested.
    if (!name.empty() && !os::testing::typeIntoAlertField(0, name)) return false;
    return os::testing::tapAlertAction(action);
  }
  bool hudShown() const { return MVProgressHUD::HUDForView(page_->view()) != nullptr; }

  std::shared_ptr<MVSuSubNameVC> page_;
  int logouts_ = 0;
};

TEST_F(MVSuSubNameVCTest, ListsTheSubAccountsWithTheirRoles) {
  ASSERT_NE(open(), nullptr);
  EXPECT_EQ(page_->nameL.lock()->text(), kPlayer);
  auto body = lastBody("Sdkhome/myxiaohao");
  EXPECT_EQ(body["username"], os::Value(kPlayer));
  EXPECT_EQ(body["gid"], os::Value("10086"));
  EXPECT_EQ(body["cpsId"], os::Value("102"));
  EXPECT_EQ(body["appid"], os::Value("1001"));
  auto first = cell(0);
  auto second = cell(1);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->nameL.lock()->text(), "甲");
  // lastSubAccount is "player1_a", so only the first row shows the last-used label.
  EXPECT_FALSE(first->lastL.lock()->isHidden());
  EXPECT_TRUE(second->lastL.lock()->isHidden());
  EXPECT_EQ(first->roleL.lock()->text(), "角色名：剑客");
  EXPECT_EQ(first->levelL.lock()->text(), "等级：30");
  EXPECT_EQ(first->serverL.lock()->text(), "区服：一区");
  EXPECT_TRUE(first->titlesView.lock()->isHidden());
  EXPECT_EQ(table()->rectForRowAtIndexPath({0, 0}).size.height, 66);
  page_->doLogout();
  EXPECT_EQ(logouts_, 1);
}

TEST_F(MVSuSubNameVCTest, ExpandingReloadsTheRowTaller) {
  ASSERT_NE(open(), nullptr);
  auto first = cell(0);
  first->doBtnClick();
  os::testing::runUntilIdle();
  EXPECT_TRUE(page_->dataSource()[0]->isShow);
  EXPECT_EQ(table()->rectForRowAtIndexPath({0, 0}).size.height, 96);
  // The second row begins where the first ends, so 96 here shows that the table laid out the rows
  // again and did not just change one cell.
  EXPECT_EQ(table()->rectForRowAtIndexPath({0, 1}).origin.y, 96);
  // The cell is fetched again because the reload may have put a different one in the row.
  auto shown = cell(0);
  EXPECT_FALSE(shown->titlesView.lock()->isHidden());
  EXPECT_TRUE(shown->btn.lock()->isSelected());
  EXPECT_EQ(shown->btnBottom.lock()->constant(), 40);
}

TEST_F(MVSuSubNameVCTest, NamesOfOneToEightUnitsAreSent) {
  ASSERT_NE(open(), nullptr);
  struct Case {
    std::string name;
    bool sent;
  };
  // Covers both sides of the limit in UTF-16 units: eight Chinese characters or letters are 8,
  // nine characters are 9, four emoji are 4 × 2 = 8, and a letter after them makes 9.
  const Case cases[] = {{"一二三四五六七八", true},
                        {"一二三四五六七八九", false},
                        {"", false},
                        {"abcdefgh", true},
                        {"😀😀😀😀", true},
                        {"😀😀😀😀a", false}};
  // Running total of accepted names, so each accepted case waits for its own request and not for
  // an earlier one.
  std::size_t sent = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(answer(0, c.name, "确认"));
    if (c.sent) {
      ++sent;
      ASSERT_TRUE(waitFor([&] { return requests("Sdkhome/editxiaohao") == sent; }));
      EXPECT_EQ(lastBody("Sdkhome/editxiaohao")["nickname"], os::Value(c.name));
    } else {
      EXPECT_TRUE(shows(page_->view(), "请输入有效字符"));
    }
    // Lets the toast of this case go before the next one looks for the same text.
    os::testing::advance(3);
  }
  // The total is 3, which shows that the three refused names sent nothing.
  EXPECT_EQ(requests("Sdkhome/editxiaohao"), sent);
}

TEST_F(MVSuSubNameVCTest, CancelSendsNothing) {
  ASSERT_NE(open(), nullptr);
  ASSERT_TRUE(answer(-1, "新号", "取消"));
  ASSERT_TRUE(answer(1, "新名", "取消"));
  // Lets pending work finish first, so a request sent late would still be counted.
  os::testing::runUntilIdle();
  EXPECT_EQ(requests("login/addxiaohao"), 0u);
  EXPECT_EQ(requests("Sdkhome/editxiaohao"), 0u);
}

TEST_F(MVSuSubNameVCTest, AnAdditionOrRenameReloadsWithRowsFolded) {
  ASSERT_NE(open(), nullptr);
  // Unfolds the first row so that the check after the addition can show that the reload folded it.
  cell(0)->doBtnClick();
  // Holding the reply keeps the addition in flight, so the spinner can be seen before release()
  // lets it end.
  server_.hold("login/addxiaohao");
  ASSERT_TRUE(answer(-1, "丙号", "确认"));
  EXPECT_TRUE(hudShown());
  server_.release("login/addxiaohao");
  ASSERT_TRUE(until([&] { return page_->dataSource().size() == 3; }));
  EXPECT_FALSE(hudShown());
  auto body = lastBody("login/addxiaohao");
  EXPECT_EQ(body.keys(), (std::vector<std::string>{"z", "c", "e", "f", "x"}));
  EXPECT_EQ(body["z"], os::Value(kPlayer));
  EXPECT_EQ(body["x"], os::Value("丙号"));
  EXPECT_FALSE(page_->dataSource()[0]->isShow);

  cell(2)->doBtnClick();
  ASSERT_TRUE(answer(2, "丁号", "确认"));
  ASSERT_TRUE(until([&] {
    // The third list request follows those of open() and of the addition. The nickname is checked
    // as well, because a request is counted before its reply has reached dataSource_.
    return requests("Sdkhome/myxiaohao") == 3 && page_->dataSource()[2]->nickname == "丁号";
  }));
  EXPECT_FALSE(page_->dataSource()[2]->isShow);
  // The rename must identify the sub-account by its username, not by the nickname that is being
  // replaced.
  EXPECT_EQ(lastBody("Sdkhome/editxiaohao")["xiaohao"],
            os::Value(server_.account(kPlayer)->subAccounts[2].username));
}

// A refused list keeps the rows and says why: its "b", or the failure text
// when it has none that says anything.
TEST_F(MVSuSubNameVCTest, ARefusedListKeepsTheRowsAndSaysSo) {
  ASSERT_NE(open(), nullptr);
  // A copy of the shared pointers. The comparison below is by address, so it passes only if the
  // very same models stay, not rebuilt ones with equal fields.
  const auto before = page_->dataSource();
  const struct {
    os::Value b;
    const char* toast;
  } cases[] = {
      {os::Value("拒绝"), "拒绝"},
      {os::Value(), "服务器错误"},
      {os::Value(""), "服务器错误"},
      {os::Value::null(), "服务器错误"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(os::describe(c.b));
    os::testing::advance(10);  // the toasts before are gone
    ASSERT_FALSE(shows(page_->view(), c.toast));
    // The refused reply carries an empty "c", so a page that took its rows in spite of the refusal
    // would lose both and fail the comparison.
    os::Value reply = os::Value::dict({{"a", 0}, {"c", os::Value::array()}});
    // A nil b leaves the key out of the reply altogether, which is a separate case from sending an
    // empty string or a null.
    if (!c.b.isNil()) reply = os::Value::dict({{"a", 0}, {"b", c.b}, {"c", os::Value::array()}});
    server_.replyOnce(PlatformAPIServer::route("Sdkhome/myxiaohao"),
                      ScriptedJSONServer::Reply::JSON(reply));
    page_->loadData();
    ASSERT_TRUE(until([&] { return shows(page_->view(), c.toast); }));
    EXPECT_EQ(page_->dataSource(), before);
  }
}

TEST_F(MVSuSubNameVCTest, ARefusedAdditionShowsItsMessageAFailedOneOnlyHidesTheSpinner) {
  ASSERT_NE(open(), nullptr);
  server_.replyOnce(
      PlatformAPIServer::route("login/addxiaohao"),
      ScriptedJSONServer::Reply::JSON(os::Value::dict({{"code", 0}, {"msg", "已达上限"}})));
  page_->addSubNameWithName("戊号");
  ASSERT_TRUE(until([&] { return shows(page_->view(), "小号已达上限"); }));
  EXPECT_FALSE(hudShown());

  // Moves past the first toast, so the search for "服务器错误" below concerns the failed addition
  // alone.
  os::testing::advance(3);
  fault("login/addxiaohao", serverError());
  page_->addSubNameWithName("己号");
  EXPECT_TRUE(hudShown());
  // The spinner going away is the only visible sign that a failed addition has ended, so the wait
  // is on that.
  ASSERT_TRUE(until([&] { return !hudShown(); }));
  EXPECT_EQ(page_->dataSource().size(), 2u);
  EXPECT_FALSE(shows(page_->view(), "服务器错误"));
  // The single list request is the one from open(): neither the refused nor the failed addition
  // reloads.
  EXPECT_EQ(requests("Sdkhome/myxiaohao"), 1u);
}

// A refused addition without a message says "服务器错误", not "小号(null)".
TEST_F(MVSuSubNameVCTest, ARefusedAdditionWithoutAMessageShowsServerError) {
  ASSERT_NE(open(), nullptr);
  // A null, a dictionary and an empty string: none of them yields text to put after the prefix.
  for (const os::Value& msg : {os::Value::null(), os::Value::dict({{"m", 1}}), os::Value("")}) {
    SCOPED_TRACE(os::describe(msg));
    os::testing::advance(10);  // the toasts before are gone
    // Makes sure the wait below cannot succeed on a toast left from the previous round.
    ASSERT_FALSE(shows(page_->view(), "服务器错误"));
    server_.replyOnce(
        PlatformAPIServer::route("login/addxiaohao"),
        ScriptedJSONServer::Reply::JSON(os::Value::dict({{"code", 0}, {"msg", msg}})));
    page_->addSubNameWithName("戊号");
    ASSERT_TRUE(until([&] { return shows(page_->view(), "服务器错误"); }));
    EXPECT_FALSE(os::testing::findViewByText(page_->view(), "小号(null)"));
  }
}

// Row fields of the wrong kind show nothing, never "(null)" or a description.
TEST_F(MVSuSubNameVCTest, RowFieldsOfTheWrongKindShowNothing) {
  // Only the username is a plain string; each field that the row shows is null or a container.
  const os::Value row = os::Value::dict({{"username", "player1_c"},
                                         {"nickname", os::Value::null()},
                                         {"rolename", os::Value::dict({{"r", 1}})},
                                         {"rolelevel", os::Value::array({3})},
                                         {"zonename", os::Value::null()}});
  // Set before open(), because the page asks for its list as soon as its view loads. The row is
  // sent twice to meet the two rows open() waits for.
  server_.reply(PlatformAPIServer::route("Sdkhome/myxiaohao"),
                os::Value::dict({{"a", 1}, {"c", os::Value::array({row, row})}}));
  ASSERT_NE(open(), nullptr);
  auto first = cell(0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->nameL.lock()->text(), "");
  // The prefix stays when the value gives no text, so an empty result here is the bare prefix and
  // not an empty label.
  EXPECT_EQ(first->roleL.lock()->text(), "角色名：");
  EXPECT_EQ(first->levelL.lock()->text(), "等级：");
  EXPECT_EQ(first->serverL.lock()->text(), "区服：");
}

TEST_F(MVSuSubNameVCTest, AFailedListShowsServerError) {
  // The fault must be in place before the page is shown. open() is not used because it would wait
  // for two rows that do not come.
  fault("Sdkhome/myxiaohao", serverError());
  page_ = std::dynamic_pointer_cast<MVSuSubNameVC>(MVUserCentrePages().makeSubNameVC("", nullptr));
  ASSERT_NE(page_, nullptr);
  show(page_);
  ASSERT_TRUE(until([&] { return shows(page_->view(), "服务器错误"); }));
  EXPECT_TRUE(page_->dataSource().empty());
}

// A row fed each of the hostile values in every field it shows: the
// labels that put a prefix before the value cut the whole, nothing shows
// past the cut.
TEST_F(MVSuSubNameVCTest, RowsShowNoTextPastTheCut) {
  allowSlowReplies();  // megabytes of text among the values
  ASSERT_NE(open(), nullptr);
  // Expanded as the player expands it, so the row is as tall as its titles.
  cell(0)->doBtnClick();
  os::testing::runUntilIdle();
  // Fetched after the reload, so the checks run on the cell now in the expanded row.
  auto first = cell(0);
  ASSERT_TRUE(first);
  for (const auto& odd : os::testing::hostileTextValues()) {
    SCOPED_TRACE(odd.name);
    auto model = std::make_shared<MVSuSubNameModel>();
    model->username = os::Value("player1_c");
    // setModel takes the folding from the model, so without this the titles would be hidden again
    // and the role labels would go unchecked.
    model->isShow = true;
    model->nickname = model->rolename = model->rolelevel = model->zonename = odd.value;
    first->setModel(model);
    // Compared inside EXPECT_TRUE, so a failure does not print both strings, which can be
    // megabytes long. The prefixed labels are covered by the two scans of the whole cell that
    // follow.
    EXPECT_TRUE(first->nameL.lock()->text() == odd.shown);
    EXPECT_EQ(os::testing::unshowableTexts(first), std::vector<std::string>());
    EXPECT_EQ(os::testing::textsDrawnOutsideWhatShowsThem(first), std::vector<std::string>());
  }
}

}  // namespace
