// The login window over loopback HTTP on the manual clock: each way in to
// the success block, the failures the caller hears, and the steps between.
#include "platform/account/MVLoginVC.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "os/base/Strings.h"
#include "os/testing/OddTextValues.h"
#include "os/testing/UI.h"
#include "os/ui/Application.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Presentation.h"
#include "platform/account/LoginWindowTestSupport_test.h"
#include "platform/account/MVNoticeVC.h"
#include "platform/account/MVSubViewCell.h"
#include "platform/account/NSObject+MVLoginAPI.h"
#include "platform/ui/MVSuWebVC.h"
#include "platform/ui/ROZWindowManager.h"
#include "platform/ui/hud/MVProgressHUD.h"

namespace {

using login_test::LoginWindowTest;

// Adds the steps these scenarios repeat to the shared login window fixture. Replies arrive over
// loopback and are awaited with waitFor, while delays such as the gate's 1.0 s need an explicit
// advance of the clock. A scenario therefore alternates between waiting for a state and moving
// time.
class MVLoginVCTest : public LoginWindowTest {
 protected:
  // Opens the window, goes to the password tab and logs in.
  std::shared_ptr<MVLoginVC> passwordLogin(const std::string& name, const std::string& password) {
    // Returns as soon as the login button is tapped, with the reply still outstanding, so callers
    // must wait for loginData or for a recorded failure. The checks are EXPECT ones because an
    // ASSERT returns without a value, which a function returning a pointer cannot do.
    auto vc = open();
    EXPECT_TRUE(vc);
    if (!vc) return nullptr;
    EXPECT_TRUE(tapText(vc->loginView.lock(), "账号登录"));
    EXPECT_TRUE(type(vc->pwdView()->nameF, name));
    EXPECT_TRUE(type(vc->pwdView()->pwdF, password));
    EXPECT_TRUE(tapText(vc->pwdView(), "登录"));
    return vc;
  }
  // Opens the window for the player with the notice the server has now and
  // runs the notice's rules: the notice shows, or the chooser's list is
  // asked for. Nullptr when neither comes.
  std::shared_ptr<MVLoginVC> openWithNotice(const char* player, const os::Value& storedId,
                                            const PlatformAPIServer::Notice& notice) {
    // Calls the notice step directly, with no login request and no 1.0 s gate before it. The
    // player's name and the stored notice id are seeded first because the rule compares that id
    // with the server's.
    store().setUserName(os::Value(player));
    store().setNoticeId(storedId);
    server_.setNotice(notice);
    auto vc = open();
    // Request counts add up over a test's rounds, so the chooser's request is recognised by growth
    // over this baseline rather than by a fixed number.
    const auto before = server_.apiRequestCount("login/xiaohao");
    vc->ShowOrHideNotice();
    if (!waitFor([&] {
          return !vc->childViewControllers().empty() ||
                 server_.apiRequestCount("login/xiaohao") > before;
        })) {
      return nullptr;
    }
    return vc;
  }
  // The window is gone 0.3 s after the success.
  void expectClosesAfterSuccess(const std::shared_ptr<MVLoginVC>& vc) {
    // Closing clears vc->keyWindow, so a pointer of its own is needed to ask the window afterwards
    // whether it is hidden. The fade must not have been advanced yet when this is called, since
    // the window is first expected to be visible.
    auto window = vc->keyWindow;
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->isHidden());
    os::testing::advance(MVLoginVC::kCloseDuration);
    EXPECT_TRUE(window->isHidden());
    EXPECT_EQ(vc->keyWindow, nullptr);
  }
};

// Opening must leave keyboard focus with the game: the login window covers the whole screen and is
// visible, yet the game's window stays key.
TEST_F(MVLoginVCTest, OpensItsOwnDimmedWindowWithoutTakingKeyAndHidesTheButton) {
  auto vc = open();
  ASSERT_TRUE(vc);
  ASSERT_TRUE(vc->keyWindow);
  EXPECT_FALSE(vc->keyWindow->isHidden());
  EXPECT_FALSE(vc->keyWindow->isKeyWindow());
  EXPECT_TRUE(game_->isKeyWindow());
  EXPECT_EQ(vc->keyWindow->frame(), os::ui::Screen::mainScreen().bounds());
  EXPECT_EQ(vc->keyWindow->rootViewController()->className(), "MVNavigationController");
  // The whole call list is compared, so a second "hide" or an early "show" would fail here as
  // well.
  EXPECT_EQ(button_->calls(), std::vector<std::string>{"hide"});
  // Dimmed: black at 0.5; the panel springs back into place.
  ASSERT_TRUE(vc->keyWindow->backgroundColor());
  EXPECT_NEAR(vc->keyWindow->backgroundColor()->alpha(), 0.5, 1e-9);
  EXPECT_TRUE(os::graphics::isIdentity(vc->loginView.lock()->transform()));
  // No stored login: nothing is sent.
  EXPECT_EQ(server_.apiRequestCount("login/dologin"), 0u);
}

TEST_F(MVLoginVCTest, PasswordLoginReachesTheSuccessWithThePickedSubAccount) {
  // The local variable hides the fixture's account() from its own initializer onwards, so the
  // function has to be reached through this->.
  auto account = withSubs(this->account("player01", "secret1"));
  account.realNameStatus = "2";
  server_.addAccount(account);
  auto vc = passwordLogin("player01", "secret1");
  ASSERT_TRUE(waitFor([&] { return vc->loginData != nullptr; }));
  EXPECT_EQ(os::describe(store().userName()), "player01");
  EXPECT_EQ(os::describe(store().passWord()), "secret1");
  EXPECT_EQ(store().loginStyle(), 1u);
  // The real-name gate waits 1.0 s; then the notice (none) and the chooser.
  os::testing::advance(0.9);
  // At 0.9 s the gate must still be shut, so no notice has been asked for. The further 0.1 s makes
  // up kGateDelay exactly and lets the flow run on to the chooser.
  EXPECT_EQ(server_.apiRequestCount("Sdkmsg/getmsg"), 0u);
  os::testing::advance(0.1);
  ASSERT_TRUE(waitForChooser(vc, 2));
  ASSERT_TRUE(pick(vc, "一号", "sub-player01-1"));
  // The four values are login time, sub-account name, sign and real-name status. The second is the
  // picked sub-account, not the account "player01" that logged in, and the last is the "2" set on
  // the account above.
  EXPECT_EQ(outcome_.success,
            (std::vector<std::string>{"1747699300", "sub-player01-1", "sign-1", "2"}));
  EXPECT_EQ(os::describe(store().isRz()), "2");
  EXPECT_EQ(os::describe(store().subUserName()), "sub-player01-1");
  // The order is part of the expectation: the button is shown first, then given the failed block
  // and the record, and its timer starts last, when both are in place.
  EXPECT_EQ(button_->calls(), (std::vector<std::string>{"hide", "show", "setFailedBlock",
                                                        "setLoginData", "startTimer"}));
  // This compares pointers: the button must hold the very record the window holds, not an equal
  // copy.
  EXPECT_EQ(button_->loginData(), vc->loginData);
  ASSERT_TRUE(button_->failedBlock());
  expectClosesAfterSuccess(vc);
  // The failed block the button keeps is the caller's: the user centre's logout.
  button_->logoutFromUserCenter();
  ASSERT_EQ(outcome_.failures.size(), 1u);
  EXPECT_EQ(outcome_.failures[0], (std::pair<long, std::string>{-9, "注销"}));
}

// Switching the button off removes just the "show" call. It still receives the failed block and
// the record, and its timer still starts.
TEST_F(MVLoginVCTest, AButtonSwitchedOffIsNotShown) {
  server_.addAccount(withSubs(account("player02", "secret2")));
  store().isHideSuspend = true;
  auto vc = passwordLogin("player02", "secret2");
  ASSERT_TRUE(waitFor([&] { return vc->loginData != nullptr; }));
  os::testing::advance(1.0);
  ASSERT_TRUE(waitForChooser(vc));
  ASSERT_TRUE(pick(vc, "二号", "sub-player02-2"));
  EXPECT_EQ(button_->calls(),
            (std::vector<std::string>{"hide", "setFailedBlock", "setLoginData", "startTimer"}));
}

// Walks the phone tab from requesting a code to closing the window. The sub-accounts are named
// after the account, which here is the phone number, hence "sub-13800000000-1" in the pick.
TEST_F(MVLoginVCTest, PhoneCodeLoginAsksForTypeEightAndCountsDown) {
  server_.addAccount(withSubs(account("13800000000", "", "13800000000")));
  auto vc = open();
  auto form = vc->phoneView();
  ASSERT_TRUE(type(form->phoneF, "13800000000"));
  // The cast matters because the countdown helper below needs the button's own type, and the
  // pointer is kept because the title it was found by changes to the remaining seconds.
  auto send = std::dynamic_pointer_cast<MVCountDownButton>(in(form, "获取验证码"));
  ASSERT_TRUE(send);
  ASSERT_TRUE(os::testing::tap(send));
  ASSERT_TRUE(waitFor([&] { return send->currentTitle() == "剩余30秒"; }));
  const auto request = server_.apiRequestsTo("Sdkhome/yzm").at(0);
  EXPECT_EQ(request.parameters["type"], os::Value("8"));
  EXPECT_EQ(request.parameters["username"], os::Value(""));
  EXPECT_TRUE(toastShown(form, NSObject_MVLoginAPI::kCodeSent));
  // Titles at 1, 29 and 30 s.
  expectCodeCountdown(*send);

  // The code is taken from the server's record of what it issued for this number, so the login
  // depends on the code request above having been handled.
  const auto code = server_.smsCode("13800000000");
  ASSERT_TRUE(code);
  ASSERT_TRUE(type(form->codeF, *code));
  ASSERT_TRUE(tapText(form, "登录"));
  ASSERT_TRUE(waitFor([&] { return vc->loginData != nullptr; }));
  os::testing::advance(1.0);
  ASSERT_TRUE(waitForChooser(vc));
  ASSERT_TRUE(pick(vc, "一号", "sub-13800000000-1"));
  EXPECT_EQ(outcome_.success[1], "sub-13800000000-1");
  expectClosesAfterSuccess(vc);
}

// Makes three failing attempts and a good one in the same window. Failures accumulate, so each
// attempt waits for the next size, 1, 2 and then 3, and reads the entry just added.
TEST_F(MVLoginVCTest, RefusalsAndTransportFailuresReachTheCallerAndTheWindowStays) {
  server_.addAccount(account("player03", "secret3"));
  auto vc = passwordLogin("player03", "wrong!");
  ASSERT_TRUE(waitFor([&] { return !outcome_.failures.empty(); }));
  // A refusal passes on the server's own text with code 0, while the two transport failures below
  // share a fixed text and 501.
  EXPECT_EQ(outcome_.failures[0], (std::pair<long, std::string>{0, "密码错误"}));
  EXPECT_TRUE(toastShown(vc->loginView.lock(), "密码错误"));
  os::testing::advance(0.5);  // the spinner has gone

  // A refused connection: the fixed text and 501.
  refuseConnections("login/dologin");
  ASSERT_TRUE(tapText(vc->pwdView(), "登录"));
  ASSERT_TRUE(waitFor([&] { return outcome_.failures.size() == 2; }));
  EXPECT_EQ(outcome_.failures[1], (std::pair<long, std::string>{501, "服务器错误"}));
  os::testing::advance(0.5);

  // A 500 with garbage: a failure as the transport's.
  server_.resetScripts();
  os::testing::HttpFault garbage;
  garbage.status = 500;
  garbage.garbageBody = true;
  server_.fault(PlatformAPIServer::route("login/dologin"), garbage);
  ASSERT_TRUE(tapText(vc->pwdView(), "登录"));
  ASSERT_TRUE(waitFor([&] { return outcome_.failures.size() == 3; }));
  EXPECT_EQ(outcome_.failures[2], (std::pair<long, std::string>{501, "服务器错误"}));
  os::testing::advance(0.5);

  // Still usable: the right password logs in.
  server_.resetScripts();
  // The form keeps its fields after a failure: the name "player03" is still there, and replacing
  // the password is enough for the next attempt.
  vc->pwdView()->pwdF.lock()->setText("secret3");
  ASSERT_TRUE(tapText(vc->pwdView(), "登录"));
  ASSERT_TRUE(waitFor([&] { return vc->loginData != nullptr; }));
  EXPECT_FALSE(vc->keyWindow->isHidden());
}

// The server proposes a name that is already registered, so submitting the form unchanged
// collides. The caller gets the server's text, but the code is replaced by the fixed -8.
TEST_F(MVLoginVCTest, RegistrationFailureIsMinusEightWhateverTheServerSaid) {
  server_.addAccount(account("taken01", "secret"));
  server_.proposeNames({"taken01"});
  auto vc = open();
  ASSERT_TRUE(tapText(vc->loginView.lock(), "一键注册"));
  auto form = vc->randomView();
  // The proposed name comes from the server after the tab opens, so the form must not be submitted
  // until it has been filled in.
  ASSERT_TRUE(waitFor([&] { return form->nameF.lock()->text() == "taken01"; }));
  ASSERT_TRUE(type(form->pwdF, "abcdef"));
  ASSERT_TRUE(tapText(form, "一键注册"));
  ASSERT_TRUE(waitFor([&] { return !outcome_.failures.empty(); }));
  EXPECT_EQ(outcome_.failures[0], (std::pair<long, std::string>{-8, "用户名已存在"}));
}

// Registration does not log in by itself: the screenshot and its toast come first, and the login
// request follows when the delay has run.
TEST_F(MVLoginVCTest, OneTapRegistrationSavesTheScreenAndLogsInASecondLater) {
  server_.proposeNames({"mvnew001"});
  auto vc = open();
  ASSERT_TRUE(tapText(vc->loginView.lock(), "一键注册"));
  auto form = vc->randomView();
  ASSERT_TRUE(waitFor([&] { return form->nameF.lock()->text() == "mvnew001"; }));
  ASSERT_TRUE(type(form->pwdF, "abcdef"));
  // The tab and the form's button carry the same title, so this search is limited to the form to
  // avoid tapping the tab again.
  ASSERT_TRUE(os::testing::tap(in(form, "一键注册")));
  ASSERT_TRUE(waitFor([&] { return toastShown(vc->view(), MVLoginVC::kScreenshotSaved); }));
  EXPECT_EQ(os::device::PhotoAlbum::savedImagePaths().size(), 1u);
  // The picture is saved and the toast is up, but the clock has not been advanced, so no login may
  // have been sent yet.
  EXPECT_EQ(server_.apiRequestCount("login/dologin"), 0u);
  os::testing::advance(1.0);
  ASSERT_TRUE(waitFor([&] { return vc->loginData != nullptr; }));
  EXPECT_EQ(server_.apiRequestsTo("login/dologin").at(0).parameters["z"], os::Value("mvnew001"));
}

TEST_F(MVLoginVCTest, AnAlbumErrorLogsInAtOnce) {
  // The failure has to be in place before the form is submitted, because saving follows directly
  // on a successful registration.
  os::device::PhotoAlbum::failSaves(
      os::Error::withDescription(os::device::kALAssetsLibraryErrorDomain, -3311, "denied"));
  server_.proposeNames({"mvnew002"});
  auto vc = open();
  ASSERT_TRUE(tapText(vc->loginView.lock(), "一键注册"));
  auto form = vc->randomView();
  ASSERT_TRUE(waitFor([&] { return form->nameF.lock()->text() == "mvnew002"; }));
  ASSERT_TRUE(type(form->pwdF, "abcdef"));
  ASSERT_TRUE(os::testing::tap(in(form, "一键注册")));
  // No advance stands before this wait: with no screenshot toast to leave on screen, the login
  // skips the 1.0 s delay.
  ASSERT_TRUE(waitFor([&] { return vc->loginData != nullptr; }));
  EXPECT_FALSE(toastShown(vc->view(), MVLoginVC::kScreenshotSaved));
}

// Automatic login needs both login state 1 and the opt-out unset. The name and password are stored
// in each case, so these two settings alone decide whether a request goes out.
TEST_F(MVLoginVCTest, StoredLoginLogsInAtOnceUnlessSwitchedOffOrLoggedOut) {
  server_.addAccount(withSubs(account("player04", "secret4")));
  struct Case {
    std::uint64_t state;
    bool notAuto;
    bool sends;
  };
  for (const Case& c : {Case{1, false, true}, Case{1, true, false}, Case{2, false, false}}) {
    // Folds both settings into one number for the failure message: the three cases read 10, 11 and
    // 20.
    SCOPED_TRACE(c.state * 10 + c.notAuto);
    store().setUserName(os::Value("player04"));
    store().setPassWord(os::Value("secret4"));
    store().setLoginStyle(c.state);
    store().setIsNotAutoLogin(c.notAuto);
    // The first case sends a request, so the later ones compare with the count at their own start
    // instead of with zero.
    const auto before = server_.apiRequestCount("login/dologin");
    auto vc = open();
    // A login shows its spinner over the panel as it sends.
    EXPECT_EQ(MVProgressHUD::HUDForView(vc->loginView.lock()) != nullptr, c.sends);
    if (c.sends) {
      ASSERT_TRUE(waitFor([&] { return vc->loginData != nullptr; }));
      EXPECT_EQ(server_.apiRequestsTo("login/dologin").back().parameters["b"],
                os::Value("secret4"));
    } else {
      EXPECT_EQ(server_.apiRequestCount("login/dologin"), before);
    }
    // The window holds its controller and the controller holds the window, so clearing keyWindow
    // breaks the cycle and ends the round. Pending work is dropped too, since the first case's
    // login has left its 1.0 s gate waiting and it could otherwise run during a later case.
    vc->keyWindow->setHidden(true);
    vc->keyWindow = nullptr;
    os::testing::discardPendingWork();
  }
}

// An rz of "1" puts the real-name form ahead of the notice. As the check is compulsory the form
// has no visible close button, and submitting it is the way on tested here.
TEST_F(MVLoginVCTest, RealNameFormOfACompulsoryCheckLeadsOnAndUpdatesTheRecord) {
  auto account = withSubs(this->account("player05", "secret5"));
  account.rz = "1";
  account.mustRealName = true;
  server_.addAccount(account);
  auto vc = passwordLogin("player05", "secret5");
  ASSERT_TRUE(waitFor([&] { return vc->loginData != nullptr; }));
  os::testing::advance(1.0);
  auto form = vc->rzView();
  ASSERT_TRUE(form->superview());
  EXPECT_TRUE(form->closeBtn.lock()->isHidden());
  // With the close button hidden the constraint is 15; the optional form in the next test keeps
  // that button and has 157.5.
  EXPECT_EQ(form->rzBtnLeft.lock()->constant(), 15);
  // The gate's delay has run out, yet no notice is requested, because the form holds the flow
  // until it is dealt with.
  EXPECT_EQ(server_.apiRequestCount("Sdkmsg/getmsg"), 0u);
  // Empty fields are refused on the device, the name first.
  ASSERT_TRUE(tapText(form, "提交认证"));
  EXPECT_TRUE(toastShown(form, "请输入姓名"));
  ASSERT_TRUE(type(form->nameF, "张三"));
  ASSERT_TRUE(type(form->codeF, "110101199001011234"));
  ASSERT_TRUE(tapText(form, "提交认证"));
  ASSERT_TRUE(waitForChooser(vc));
  EXPECT_EQ(form->superview(), nullptr);
  // The accepted form is written into the record the window already holds. The same "1" must then
  // reach the caller as the fourth value of the success.
  EXPECT_EQ(os::describe(vc->loginData->rzStatus), "1");
  ASSERT_TRUE(pick(vc, "一号", "sub-player05-1"));
  EXPECT_EQ(outcome_.success[3], "1");
}

// Without the compulsory flag the player may close the form, and the flow goes on to the notice as
// it does after a submission. Status 0 alone would not show this notice; its new id does.
TEST_F(MVLoginVCTest, ClosingTheOptionalRealNameFormGoesToTheNotice) {
  auto account = withSubs(this->account("player06", "secret6"));
  account.rz = "1";
  server_.addAccount(account);
  PlatformAPIServer::Notice notice;
  notice.id = "n-1";
  notice.content = os::Value("维护公告");
  notice.status = os::Value(0);
  server_.setNotice(notice);
  auto vc = passwordLogin("player06", "secret6");
  ASSERT_TRUE(waitFor([&] { return vc->loginData != nullptr; }));
  os::testing::advance(1.0);
  auto form = vc->rzView();
  EXPECT_FALSE(form->closeBtn.lock()->isHidden());
  EXPECT_EQ(form->rzBtnLeft.lock()->constant(), 157.5);
  ASSERT_TRUE(os::testing::tap(form->closeBtn.lock()));
  // A new notice id: shown once, its id kept.
  ASSERT_TRUE(waitFor([&] { return in(vc->view(), "维护公告") != nullptr; }));
  // The id is stored when the notice appears, before the player dismisses it, so the same notice
  // with status 0 would not qualify again.
  EXPECT_EQ(os::describe(store().noticeId()), "n-1");
  // The login panel is hidden while the notice is up and must be visible again once the chooser
  // follows.
  EXPECT_TRUE(vc->loginView.lock()->isHidden());
  ASSERT_TRUE(tapText(vc->view(), "我知道了"));
  EXPECT_TRUE(vc->childViewControllers().empty());
  ASSERT_TRUE(waitForChooser(vc));
  EXPECT_FALSE(vc->loginView.lock()->isHidden());
}

TEST_F(MVLoginVCTest, NoticeRules) {
  server_.addAccount(account("player07", "secret7"));
  struct Case {
    const char* storedId;
    const char* id;
    os::Value status;
    os::Value content;
    bool shown;
  };
  // The first three rows vary what qualifies a notice: a known id with status 0 stays away, the
  // new id "n-2" shows despite status 0, and status 1 shows a known id, here even as the text "1".
  // The fourth row qualifies by id and by status, but its null content rules it out. The fifth has
  // no status and a known id, so nothing qualifies it.
  const Case cases[] = {
      {"n-1", "n-1", os::Value(0), os::Value("旧公告"), false},
      {"n-1", "n-2", os::Value(0), os::Value("新公告"), true},
      {"n-1", "n-1", os::Value("1"), os::Value("每次公告"), true},
      {"", "n-3", os::Value(1), os::Value::null(), false},
      {"n-1", "n-1", os::Value(), os::Value("无状态"), false},
      // Content of no text kind is nothing to show (not its description).
      {"n-1", "n-4", os::Value(1), os::Value::dict({{"x", 1}}), false},
      {"n-1", "n-5", os::Value(1), os::Value::array({"公告"}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    PlatformAPIServer::Notice notice;
    notice.id = c.id;
    notice.status = c.status;
    notice.content = c.content;
    auto vc = openWithNotice("player07", os::Value(c.storedId), notice);
    ASSERT_TRUE(vc);
    // The helper returns on either outcome, and a child controller tells them apart: with a notice
    // there is one, otherwise the chooser's list was requested.
    EXPECT_EQ(!vc->childViewControllers().empty(), c.shown);
    if (c.shown) {
      EXPECT_EQ(os::describe(store().noticeId()), c.id);
    }
    // Ends the round's window, which would otherwise keep itself alive and lie over the next one.
    vc->keyWindow->setHidden(true);
    vc->keyWindow = nullptr;
  }
}

// A pick the server refuses must leave no trace: the chooser goes, its rows are dropped and the
// success relay stays silent.
TEST_F(MVLoginVCTest, ARefusedPickTakesThePlayerBackToTheForms) {
  server_.addAccount(withSubs(account("player08", "secret8")));
  auto vc = passwordLogin("player08", "secret8");
  ASSERT_TRUE(waitFor([&] { return vc->loginData != nullptr; }));
  os::testing::advance(1.0);
  ASSERT_TRUE(waitForChooser(vc));
  auto chooser = vc->subNameView();
  // Only the last-used sub-account shows the label.
  auto table = chooser->tableView.lock();
  // The table makes its cells during layout, so layout is forced before they are searched for.
  table->layoutIfNeeded();
  EXPECT_EQ(os::testing::findViewsByClassName(table, "MVSubViewCell").size(), 2u);
  std::vector<bool> lastShown;
  for (auto& cell : os::testing::findViewsByClassName(table, "MVSubViewCell")) {
    lastShown.push_back(!std::static_pointer_cast<MVSubViewCell>(cell)->lastL.lock()->isHidden());
  }
  EXPECT_EQ(std::count(lastShown.begin(), lastShown.end(), true), 1);

  // The refusal is scripted for a single reply, with "a" as 0 and the text for the alert in "b".
  server_.replyOnce(
      PlatformAPIServer::route("Index/adddllog"),
      ScriptedJSONServer::Reply::JSON(os::Value::dict({{"a", 0}, {"b", "小号已封禁"}})));
  // The name is found by its label, and the tap goes to the view that contains the label.
  ASSERT_TRUE(os::testing::tap(in(chooser, "一号")->superview()));
  ASSERT_TRUE(waitFor([] { return os::testing::presentedAlert() != nullptr; }));
  EXPECT_EQ(os::testing::alertTitle(), "提示");
  EXPECT_EQ(os::testing::alertMessage(), "小号已封禁");
  ASSERT_TRUE(os::testing::tapAlertAction("确定"));
  os::testing::advance(0.5);
  EXPECT_EQ(chooser->superview(), nullptr)
      << os::testing::alertTitle() << os::testing::alertMessage();
  // Emptying the list along with the view keeps rows of this login from appearing when the chooser
  // is next opened.
  EXPECT_TRUE(chooser->dataSource.empty());
  EXPECT_EQ(outcome_.successes, 0);
}

// Names of one to eight characters pass. Length counts characters, not bytes: the accepted name
// has 8 characters but takes 24 bytes in UTF-8, while the refused one has 9.
TEST_F(MVLoginVCTest, AddingASubAccountChecksTheNameLength) {
  server_.addAccount(account("player09", "secret9"));
  auto vc = passwordLogin("player09", "secret9");
  ASSERT_TRUE(waitFor([&] { return vc->loginData != nullptr; }));
  os::testing::advance(1.0);
  auto chooser = vc->subNameView();
  // No sub-accounts yet: the server's message and the placeholder.
  ASSERT_TRUE(waitFor([&] { return toastShown(chooser, "暂无小号，请添加"); }));
  for (const char* name : {"", "九个字的小号名称啊"}) {
    ASSERT_TRUE(tapText(chooser, "添加小号"));
    // Gives the alert time to come up, as its field and buttons can be used only once it is
    // presented.
    os::testing::advance(0.5);
    ASSERT_TRUE(os::testing::presentedAlert()) << os::testing::dumpWindows();
    EXPECT_EQ(os::testing::alertTitle(), "添加新小号");
    // For the empty name the field is left untouched, which covers confirming without typing.
    if (*name) {
      ASSERT_TRUE(os::testing::typeIntoAlertField(0, name));
    }
    ASSERT_TRUE(os::testing::tapAlertAction("确认"));
    EXPECT_TRUE(toastShown(chooser, "请输入有效字符"));
  }
  // Both bad names were stopped on the device, so the count is still zero before the valid one is
  // entered.
  EXPECT_EQ(server_.apiRequestCount("login/addxiaohao"), 0u);
  ASSERT_TRUE(tapText(chooser, "添加小号"));
  os::testing::advance(0.5);
  ASSERT_TRUE(os::testing::typeIntoAlertField(0, "八个字的小号名称"));
  ASSERT_TRUE(os::testing::tapAlertAction("确认"));
  ASSERT_TRUE(waitFor([&] { return chooser->dataSource.size() == 1; }));
  EXPECT_EQ(os::describe(chooser->dataSource[0]->nickname), "八个字的小号名称");
}

// The chooser's requests reach the screen when they fail; a list entry of
// the wrong kind is not listed, and a name of the wrong kind not shown.
TEST_F(MVLoginVCTest, TheChoosersFailuresAreShownAndOnlyTextIsListed) {
  // Covers the chooser in three stages: the list fails to load, adding a name fails, and then a
  // list with malformed entries arrives.
  server_.addAccount(account("player31", "secret31"));
  refuseConnections("login/xiaohao");
  auto vc = passwordLogin("player31", "secret31");
  ASSERT_TRUE(waitFor([&] { return vc->loginData != nullptr; }));
  os::testing::advance(1.0);
  auto chooser = vc->subNameView();
  ASSERT_TRUE(waitFor([&] { return toastShown(chooser, "服务器错误"); }))
      << os::testing::dumpViewTree(chooser);

  // Adding without an answer: the spinner goes and the top window says so.
  refuseConnections("login/addxiaohao");
  ASSERT_TRUE(tapText(chooser, "添加小号"));
  os::testing::advance(0.5);
  ASSERT_TRUE(os::testing::typeIntoAlertField(0, "新小号"));
  ASSERT_TRUE(os::testing::tapAlertAction("确认"));
  ASSERT_TRUE(waitFor([&] { return server_.apiRequestCount("login/addxiaohao") == 1; }));
  ASSERT_TRUE(waitFor([&] { return !MVProgressHUD::HUDForView(chooser); }));
  // This toast is looked for on the top window, unlike the list's failure above, which appears in
  // the chooser itself.
  ASSERT_TRUE(waitFor([&] { return toastShown(ROZWindowManager::topWindow(), "服务器错误"); }));

  // A list whose second entry has an object for a name and whose third has
  // no identity: two rows, the second without a name.
  server_.resetScripts();
  const os::Value object = os::Value::dict({{"x", 1}});
  server_.reply(
      PlatformAPIServer::route("login/xiaohao"),
      os::Value::dict(
          {{"headimage", object},
           {"data",
            os::Value::array({os::Value::dict({{"username", "s-1"}, {"nickname", "一号"}}),
                              os::Value::dict({{"username", "s-2"}, {"nickname", object}}),
                              os::Value::dict({{"username", object}, {"nickname", "冒名"}})})}}));
  chooser->loadData();
  // Three entries are sent and two kept. An entry needs a text username to be listed, while one
  // with an unusable nickname still gets its row.
  ASSERT_TRUE(waitFor([&] { return chooser->dataSource.size() == 2; }));
  auto table = chooser->tableView.lock();
  table->layoutIfNeeded();
  EXPECT_TRUE(in(chooser, "一号"));
  EXPECT_FALSE(in(chooser, "冒名"));
  // "x = 1" is how the object would read if it were described as text, so finding it would mean a
  // value of the wrong kind had been turned into a name.
  EXPECT_FALSE(in(chooser, "x = 1")) << os::testing::dumpViewTree(chooser);
}

// The login window's server texts, the notice and the sub-accounts' names,
// fed each of the hostile values: nothing shows past the cut.
TEST_F(MVLoginVCTest, TheNoticeShowsNoTextPastTheCut) {
  allowSlowReplies();  // megabytes of text among the values
  server_.addAccount(account("player32", "secret32"));
  for (const auto& odd : os::testing::hostileTextValues()) {
    SCOPED_TRACE(odd.name);
    PlatformAPIServer::Notice notice;
    notice.id = "n-1";
    notice.status = os::Value(1);
    notice.content = odd.value;
    auto vc = openWithNotice("player32", os::Value("n-1"), notice);
    ASSERT_TRUE(vc);
    // These two searches name no view, unlike the chooser's test below, which limits them to the
    // chooser. Closing the window after each round keeps its texts out of the next search.
    EXPECT_EQ(os::testing::unshowableTexts(), std::vector<std::string>());
    EXPECT_EQ(os::testing::textsDrawnOutsideWhatShowsThem(), std::vector<std::string>());
    vc->keyWindow->setHidden(true);
    vc->keyWindow = nullptr;
  }
}

// One login serves all rounds: the list reply is replaced and reloaded in the same chooser, so
// rows must also be renewed properly from one value to the next.
TEST_F(MVLoginVCTest, TheChooserShowsNoTextPastTheCut) {
  allowSlowReplies();  // megabytes of text among the values
  server_.addAccount(account("player33", "secret33"));
  auto vc = passwordLogin("player33", "secret33");
  ASSERT_TRUE(waitFor([&] { return vc->loginData != nullptr; }));
  os::testing::advance(1.0);
  auto chooser = vc->subNameView();
  int round = 0;
  for (const auto& odd : os::testing::hostileTextValues()) {
    // A JSON reply carries texts only: a lone surrogate reaches a screen from
    // a page, not from a server.
    if (odd.value.isString() && !os::isValidUTF8(odd.value.str())) continue;
    SCOPED_TRACE(odd.name);
    // Each round's sub-account has a name of its own, to know its list is in.
    const os::Value username("s-" + std::to_string(++round));
    server_.reply(
        PlatformAPIServer::route("login/xiaohao"),
        os::Value::dict({{"data", os::Value::array({os::Value::dict(
                                      {{"username", username}, {"nickname", odd.value}})})}}));
    chooser->loadData();
    ASSERT_TRUE(waitFor([&] {
      return chooser->dataSource.size() == 1 && chooser->dataSource[0]->username == username;
    }));
    // The data source changes before the table is laid out again, so pending work is finished and
    // layout forced before the drawn texts are examined.
    os::testing::runUntilIdle();
    chooser->tableView.lock()->layoutIfNeeded();
    EXPECT_EQ(os::testing::unshowableTexts(chooser), std::vector<std::string>());
    EXPECT_EQ(os::testing::textsDrawnOutsideWhatShowsThem(chooser), std::vector<std::string>());
  }
}

// What a login reply leaves out, or holds as no text, stays stored; a
// success naming no account is no login, and the window says so.
TEST_F(MVLoginVCTest, ALoginReplyOfTheWrongKindKeepsTheStoredSession) {
  store().setUserName(os::Value("player-old"));
  store().setPassWord(os::Value("pw-old"));
  store().setSid(os::Value("sid-old"));
  store().setIsRz(os::Value("1"));
  const os::Value object = os::Value::dict({{"x", 1}});
  server_.reply(PlatformAPIServer::route("login/dologin"),
                os::Value::dict({{"z", 1}, {"b", object}, {"sid", "sid-new"}}));
  auto vc = passwordLogin("player32", "secret32");
  ASSERT_TRUE(waitFor([&] { return !outcome_.failures.empty(); }));
  EXPECT_EQ(outcome_.failures.back(), (std::pair<long, std::string>{501, "服务器错误"}));
  EXPECT_TRUE(toastShown(vc->loginView.lock(), "服务器错误"));
  EXPECT_EQ(vc->loginData, nullptr);
  EXPECT_EQ(store().userName(), os::Value("player-old"));
  // The refused reply did carry a valid text sid, "sid-new". It is not stored either, so a reply
  // that names no account changes nothing in the session.
  EXPECT_EQ(store().sid(), os::Value("sid-old"));
  os::testing::advance(0.5);

  // Now the account is named, so the login counts, but password, sid and isck hold no text. Just
  // the user name is replaced.
  server_.reply(PlatformAPIServer::route("login/dologin"),
                os::Value::dict({{"z", 1},
                                 {"x", "登录成功"},
                                 {"b", "player32"},
                                 {"c", os::Value::null()},
                                 {"sid", object},
                                 {"isck", os::Value::array({"0"})},
                                 {"rz", "0"}}));
  ASSERT_TRUE(tapText(vc->pwdView(), "登录"));
  ASSERT_TRUE(waitFor([&] { return vc->loginData != nullptr; }));
  EXPECT_EQ(store().userName(), os::Value("player32"));
  // The password typed into the form was "secret32", yet the stored one stays "pw-old": the
  // session takes it from the reply's "c", which is null here.
  EXPECT_EQ(store().passWord(), os::Value("pw-old"));
  EXPECT_EQ(store().sid(), os::Value("sid-old"));
  // The reply's rz of "0" is a text but does not land here; the stored real-name state stays as it
  // was because isck came as an array.
  EXPECT_EQ(store().isRz(), os::Value("1"));
}

// Tabs and pager must follow each other in both directions: a tab tap moves the pager, and a swipe
// moves the selection.
TEST_F(MVLoginVCTest, TabsAndPager) {
  auto vc = open();
  auto pager = vc->scrollView.lock();
  auto tab10 = std::static_pointer_cast<os::ui::Button>(in(vc->btnsView.lock(), "手机登录"));
  // The selected tab does nothing.
  ASSERT_TRUE(os::testing::tap(tab10));
  EXPECT_TRUE(tab10->isSelected());
  EXPECT_EQ(pager->contentOffset().x, 0);
  ASSERT_TRUE(tapText(vc->btnsView.lock(), "账号登录"));
  // Pages are 300 wide, so tab 11 sits at offset 300 and tab 12 at 600.
  EXPECT_EQ(pager->contentOffset().x, 300);
  EXPECT_FALSE(tab10->isSelected());
  EXPECT_EQ(vc->nowBtn.lock()->tag(), 11);
  // Swiping to page 2 selects the tab tagged 12.
  ASSERT_TRUE(os::testing::dragScrollView(pager, {600, 0}));
  ASSERT_TRUE(os::testing::releaseScrollView(pager));
  os::testing::advance(1.0);
  // The tag follows from the page the pager rests on: 600 / 300 gives page 2, and 10 + 2 is 12.
  // The selection changes once the pager has come to rest, hence the release and the advance
  // before this line.
  EXPECT_EQ(vc->nowBtn.lock()->tag(), 12);
  EXPECT_TRUE(vc->nowBtn.lock()->isSelected());
}

// The agreement opens in the login window's own navigation stack, so going back returns to the
// login panel with the window still open.
TEST_F(MVLoginVCTest, AgreementPageIsPushedOverTheWindow) {
  auto vc = open();
  ASSERT_TRUE(tapText(vc->phoneView(), "我已阅读并同意用户协议"));
  // Lets the push finish before the stack is read; the pop below is given the same time.
  os::testing::advance(1.0);
  auto nav = os::ui::navigationController(*vc);
  ASSERT_EQ(nav->viewControllers().size(), 2u);
  auto page = std::dynamic_pointer_cast<MVSuWebVC>(nav->topViewController());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->name, "用户协议");
  // The address is built from the API base in use, which here points at the test server.
  EXPECT_EQ(page->url, server_.apiBaseURL() + "Agreement/xieyi");
  EXPECT_TRUE(page->isShowSuperVc);
  page->goBack();
  os::testing::advance(1.0);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
}

}  // namespace
