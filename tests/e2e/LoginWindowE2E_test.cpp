// The platform's login window end to end, no facade double: the page's
// "login" goes through the channel core, its adapter, the platform facade
// and the real login window, which talks to the platform API stand-in (as
// the account server) over loopback HTTP; the picked sub-account reaches
// the channel login ("login/index") and the page hears "loginNotify". The
// floating button is the recording double, so the user centre's logout can
// be played. Manual clock throughout.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "os/base/Describe.h"
#include "os/base/URL.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/Environment.h"
#include "os/foundation/UserDefaults.h"
#include "os/testing/UI.h"
#include "os/testing/UIAlerts.h"
#include "os/testing/UIInput.h"
#include "os/ui/Application.h"
#include "platform/account/MVLoginVC.h"
#include "platform/account/ROZHelperBtnInterface.h"
#include "platform/account/testing/ROZHelperBtnRecorder.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/net/ShareVale.h"
#include "tests/e2e/PlatformLoginFixture_test.h"
#include "tests/servers/PlatformAPIServer.h"

namespace {

class LoginWindowE2E : public e2e::PlatformLoginFixture {
 protected:
  LoginWindowE2E() : PlatformLoginFixture("login-window-e2e-") {}

  void SetUp() override {
    // The container's path repeats with the test's name (--gtest_repeat):
    // the defaults read it afresh instead of keeping the last run's account.
    os::foundation::UserDefaults::resetStandardUserDefaults();
    GameHostFixture::SetUp();
    // The facade does its own work: no double.
    MVmsSDK::setBackend(nullptr);
    ASSERT_TRUE(platform_.start());
    // The platform's files in the application bundle: MV.plist, the
    // channel folder and the assembled ZURAR.bundle.
    ASSERT_NO_FATAL_FAILURE(installPlatformBundle());
    ShareVale::distroyInstance();
    ROZHelperBtnInterface::install(button_);
    // The program entry installs the login window; the tests do it here.
    MVLoginVC::installAsLoginWindow();
  }

  void TearDown() override {
    closeWindow();
    os::testing::discardPendingWork();
    ROZHelperBtnInterface::install(nullptr);
    PlatformLoginFixture::TearDown();
  }

  // Quits the application; the next launch starts from what the container
  // and the device folder keep.
  void quit() {
    closeWindow();
    os::testing::discardPendingWork();
    VEVEvozAvodez::sharedInstance().resetState();
    gamePage_.reset();
    host_.reset();
    launched_ = LaunchedApplication();
    os::testing::resetUI();
    ShareVale::distroyInstance();
    os::foundation::UserDefaults::resetStandardUserDefaults();
  }

  static os::ui::ViewPtr in(const os::ui::ViewPtr& root, std::string_view text) {
    return os::testing::findViewByText(root, text);
  }
  static bool tapText(const os::ui::ViewPtr& root, std::string_view text) {
    auto view = in(root, text);
    EXPECT_TRUE(view) << "no " << text << "\n" << (root ? os::testing::dumpViewTree(root) : "");
    if (!view) return false;
    if (os::testing::tap(view)) return true;
    ADD_FAILURE() << "the tap on " << text << " did not land\n" << os::testing::dumpWindows();
    return false;
  }
  static bool type(const std::weak_ptr<os::ui::TextField>& field, std::string_view text) {
    auto f = field.lock();
    return f && os::testing::typeText(f, text);
  }

  // The login went through: 1.0 s to the real-name gate, then the notice
  // (none) and the chooser with its rows.
  bool reachChooser(const std::shared_ptr<MVLoginVC>& vc, std::size_t rows = 1) {
    if (!waitFor([&] { return vc->loginData != nullptr; })) return false;
    os::testing::advance(MVLoginVC::kGateDelay);
    return chooserShown(vc, rows);
  }
  bool chooserShown(const std::shared_ptr<MVLoginVC>& vc, std::size_t rows = 1) {
    return waitFor([&] {
      auto chooser = vc->subNameView();
      return chooser && chooser->superview() && chooser->dataSource.size() >= rows;
    });
  }
  // Picks the row; the server takes the pick, the panel springs out, the
  // channel login follows and the page hears "loginNotify".
  bool pick(const std::shared_ptr<MVLoginVC>& vc, std::string_view nickname) {
    auto chooser = vc->subNameView();
    if (auto table = chooser->tableView.lock()) table->layoutIfNeeded();
    // Counted before the tap: the pick leaves on a worker thread at once and
    // may be on the server before the tap returns.
    const std::size_t notified = gamePage_->repliesWithAction("loginNotify").size();
    const std::size_t picks = platform_.apiRequestCount("Index/adddllog");
    auto row = in(chooser, nickname);
    if (!row || !os::testing::tap(row->superview())) {
      ADD_FAILURE() << "no row " << nickname << "\n" << os::testing::dumpViewTree(chooser);
      return false;
    }
    if (!waitFor([&] { return platform_.apiRequestCount("Index/adddllog") > picks; })) {
      ADD_FAILURE() << "the pick was not sent\n" << os::testing::dumpWindows();
      return false;
    }
    // The pick's reply is on its way; the spring starts when it is in.
    if (!waitFor([&] {
          return !os::graphics::isIdentity(vc->loginView.lock()->transform()) || !vc->keyWindow;
        })) {
      ADD_FAILURE() << "the pick was not taken\n" << os::testing::dumpViewTree(chooser);
      return false;
    }
    os::testing::advance(MVLoginVC::kSpringOutDuration);
    os::testing::advance(MVLoginVC::kCloseDuration);
    if (!waitForReplies("loginNotify", notified + 1)) {
      ADD_FAILURE() << "no loginNotify; channel logins " << sdk_.requestCount("login/index");
      return false;
    }
    return true;
  }

  // The uid of the last channel login.
  std::string lastChannelUid() {
    auto requests = sdk_.requestsTo("login/index");
    if (requests.empty()) return "";
    auto it = requests.back().form.find("uid");
    return it == requests.back().form.end() ? "" : it->second;
  }

  PlatformAPIServer::Account account(std::string name, std::string password,
                                     std::string phone = "") {
    PlatformAPIServer::Account a;
    a.name = name;
    a.password = std::move(password);
    a.phone = std::move(phone);
    a.subAccounts = {{"sub-" + name + "-1", "一号", "sign-1", "1747699300"},
                     {"sub-" + name + "-2", "二号", "sign-2", "1747699400"}};
    a.lastSubAccount = a.subAccounts[0].username;
    return a;
  }

  std::shared_ptr<ROZHelperBtnRecorder> button_ = std::make_shared<ROZHelperBtnRecorder>();
};

TEST_F(LoginWindowE2E, PasswordLoginThroughRealNameAndNoticeReachesTheChannel) {
  auto player = account("player01", "secret1");
  player.rz = "1";
  platform_.addAccount(player);
  PlatformAPIServer::Notice notice;
  notice.id = "n-7";
  notice.content = os::Value("今晚维护");
  notice.status = os::Value(0);
  platform_.setNotice(notice);
  launchWithPlatform();

  auto vc = pageLogin();
  ASSERT_TRUE(vc);
  EXPECT_EQ(button_->calls(), std::vector<std::string>{"hide"});
  ASSERT_TRUE(tapText(vc->loginView.lock(), "账号登录"));
  ASSERT_TRUE(type(vc->pwdView()->nameF, "player01"));
  ASSERT_TRUE(type(vc->pwdView()->pwdF, "secret1"));
  ASSERT_TRUE(tapText(vc->pwdView(), "登录"));
  ASSERT_TRUE(waitFor([&] { return vc->loginData != nullptr; }));
  os::testing::advance(MVLoginVC::kGateDelay);

  // The real-name step.
  auto form = vc->rzView();
  ASSERT_TRUE(form->superview());
  ASSERT_TRUE(type(form->nameF, "张三"));
  ASSERT_TRUE(type(form->codeF, "110101199001011234"));
  ASSERT_TRUE(tapText(form, "提交认证"));
  // The notice step.
  ASSERT_TRUE(waitFor([&] { return in(vc->view(), "今晚维护") != nullptr; }));
  ASSERT_TRUE(tapText(vc->view(), "我知道了"));
  ASSERT_TRUE(chooserShown(vc, 2));
  ASSERT_TRUE(pick(vc, "二号"));

  EXPECT_EQ(lastChannelUid(), "sub-player01-2");
  auto notify = gamePage_->repliesWithAction("loginNotify");
  ASSERT_EQ(notify.size(), 1u);
  EXPECT_EQ(notify[0]["data"]["super_user_id"], os::Value(ChannelSDKServer::kSuperUserID));
  EXPECT_EQ(platform_.apiRequestCount("login/idcheck"), 1u);
  EXPECT_EQ(os::describe(ShareVale::sharedInstance().noticeId()), "n-7");
  EXPECT_EQ(button_->calls(), (std::vector<std::string>{"hide", "show", "setFailedBlock",
                                                        "setLoginData", "startTimer"}));
  EXPECT_EQ(vc->keyWindow, nullptr);
}

TEST_F(LoginWindowE2E, PhoneCodeLoginReachesTheChannel) {
  platform_.addAccount(account("13800000000", "", "13800000000"));
  launchWithPlatform();
  auto vc = pageLogin();
  ASSERT_TRUE(vc);
  auto form = vc->phoneView();
  ASSERT_TRUE(type(form->phoneF, "13800000000"));
  ASSERT_TRUE(tapText(form, "获取验证码"));
  ASSERT_TRUE(waitFor([&] { return platform_.smsCode("13800000000").has_value(); }));
  ASSERT_TRUE(type(form->codeF, *platform_.smsCode("13800000000")));
  ASSERT_TRUE(tapText(form, "登录"));
  ASSERT_TRUE(reachChooser(vc, 2));
  ASSERT_TRUE(pick(vc, "一号"));
  EXPECT_EQ(lastChannelUid(), "sub-13800000000-1");
  // The send-code button's countdown keeps the button until it ends.
  os::testing::advance(30);
}

TEST_F(LoginWindowE2E, OneTapRegistrationAddsASubAccountAndReachesTheChannel) {
  platform_.proposeNames({"mvnew001"});
  launchWithPlatform();
  auto vc = pageLogin();
  ASSERT_TRUE(vc);
  ASSERT_TRUE(tapText(vc->loginView.lock(), "一键注册"));
  auto form = vc->randomView();
  ASSERT_TRUE(waitFor([&] { return form->nameF.lock()->text() == "mvnew001"; }));
  ASSERT_TRUE(type(form->pwdF, "abcdef"));
  ASSERT_TRUE(tapText(form, "一键注册"));
  ASSERT_TRUE(waitFor([&] { return in(vc->view(), MVLoginVC::kScreenshotSaved) != nullptr; }));
  os::testing::advance(MVLoginVC::kGateDelay);  // then the login
  ASSERT_TRUE(waitFor([&] { return vc->loginData != nullptr; }));
  os::testing::advance(MVLoginVC::kGateDelay);
  // A new account has no sub-accounts: the player adds one.
  auto chooser = vc->subNameView();
  ASSERT_TRUE(waitFor([&] { return chooser->superview() && in(chooser, "暂无小号，请添加"); }));
  ASSERT_TRUE(tapText(chooser, "添加小号"));
  os::testing::advance(0.5);
  ASSERT_TRUE(os::testing::typeIntoAlertField(0, "新的小号"));
  ASSERT_TRUE(os::testing::tapAlertAction("确认"));
  ASSERT_TRUE(chooserShown(vc, 1));
  os::testing::advance(0.5);  // the spinner of the request fades
  const std::string sub = os::describe(chooser->dataSource[0]->username);
  ASSERT_TRUE(pick(vc, "新的小号"));
  EXPECT_EQ(lastChannelUid(), sub);
  EXPECT_EQ(platform_.apiRequestsTo("login/dologin").at(0).parameters["z"], os::Value("mvnew001"));
}

TEST_F(LoginWindowE2E, TheNextLaunchLogsTheStoredAccountInWithoutATap) {
  platform_.addAccount(account("player02", "secret2"));
  launchWithPlatform();
  auto vc = pageLogin();
  ASSERT_TRUE(tapText(vc->loginView.lock(), "账号登录"));
  ASSERT_TRUE(type(vc->pwdView()->nameF, "player02"));
  ASSERT_TRUE(type(vc->pwdView()->pwdF, "secret2"));
  ASSERT_TRUE(tapText(vc->pwdView(), "登录"));
  ASSERT_TRUE(reachChooser(vc, 2));
  ASSERT_TRUE(pick(vc, "一号"));
  vc.reset();
  quit();

  // Same container and device folder: the window logs in on its own.
  launchWithPlatform();
  vc = pageLogin();
  ASSERT_TRUE(vc);
  ASSERT_TRUE(waitFor([&] { return platform_.apiRequestCount("login/dologin") == 2; }));
  const auto sent = platform_.apiRequestsTo("login/dologin").back();
  EXPECT_EQ(sent.parameters["z"], os::Value("player02"));
  EXPECT_EQ(sent.parameters["b"], os::Value("secret2"));
  ASSERT_TRUE(reachChooser(vc, 2));
  ASSERT_TRUE(pick(vc, "二号"));
  EXPECT_EQ(lastChannelUid(), "sub-player02-2");
  EXPECT_EQ(gamePage_->repliesWithAction("loginNotify").size(), 1u);
}

TEST_F(LoginWindowE2E, AQuickLoginURLChangesThePairTheNextAutomaticLoginSends) {
  platform_.addAccount(account("player03", "secret3"));
  platform_.addAccount(account("quick01", "qpw001"));
  launchWithPlatform();
  auto vc = pageLogin();
  ASSERT_TRUE(tapText(vc->loginView.lock(), "账号登录"));
  ASSERT_TRUE(type(vc->pwdView()->nameF, "player03"));
  ASSERT_TRUE(type(vc->pwdView()->pwdF, "secret3"));
  ASSERT_TRUE(tapText(vc->pwdView(), "登录"));
  ASSERT_TRUE(reachChooser(vc, 2));
  ASSERT_TRUE(pick(vc, "一号"));

  // The game box opens the application with the quick-login pair.
  os::ui::Application::sharedInstance().openURLFromApplication(os::URL::parse(
      std::string("CkplwhSnkKklHekyvg") + e2e::kGameID + "://MER_QUICK&quick01&qpw001"));
  ASSERT_TRUE(
      waitFor([] { return os::describe(ShareVale::sharedInstance().userName()) == "quick01"; }));
  vc = pageLogin();
  ASSERT_TRUE(waitFor([&] { return platform_.apiRequestCount("login/dologin") == 2; }));
  const auto sent = platform_.apiRequestsTo("login/dologin").back();
  EXPECT_EQ(sent.parameters["z"], os::Value("quick01"));
  EXPECT_EQ(sent.parameters["b"], os::Value("qpw001"));
  ASSERT_TRUE(reachChooser(vc, 2));
  ASSERT_TRUE(pick(vc, "二号"));
  EXPECT_EQ(lastChannelUid(), "sub-quick01-2");
}

TEST_F(LoginWindowE2E, UserCentreLogoutReturnsTheNextLoginToTheChooser) {
  platform_.addAccount(account("player04", "secret4"));
  launchWithPlatform();
  auto vc = pageLogin();
  ASSERT_TRUE(tapText(vc->loginView.lock(), "账号登录"));
  ASSERT_TRUE(type(vc->pwdView()->nameF, "player04"));
  ASSERT_TRUE(type(vc->pwdView()->pwdF, "secret4"));
  ASSERT_TRUE(tapText(vc->pwdView(), "登录"));
  ASSERT_TRUE(reachChooser(vc, 2));
  ASSERT_TRUE(pick(vc, "一号"));

  // The user centre's logout: the failed block with ("注销", "-9").
  ASSERT_TRUE(button_->logoutFromUserCenter());
  ASSERT_TRUE(waitForReplies("clientlogout"));
  ASSERT_TRUE(waitFor([&] { return page_.requestsTo("/index.html").size() == 2; }));
  // The login state stays 1: the next login logs the account in again and
  // offers its sub-accounts.
  EXPECT_EQ(ShareVale::sharedInstance().loginStyle(), 1u);
  vc = pageLogin();
  ASSERT_TRUE(reachChooser(vc, 2));
  EXPECT_EQ(platform_.apiRequestsTo("login/dologin").back().parameters["z"], os::Value("player04"));
  ASSERT_TRUE(pick(vc, "二号"));
  EXPECT_EQ(lastChannelUid(), "sub-player04-2");
}

TEST_F(LoginWindowE2E, RoleReportAndLogoutReachThePlatform) {
  platform_.addAccount(account("player05", "secret5"));
  launchWithPlatform();
  auto vc = pageLogin();
  ASSERT_TRUE(tapText(vc->loginView.lock(), "账号登录"));
  ASSERT_TRUE(type(vc->pwdView()->nameF, "player05"));
  ASSERT_TRUE(type(vc->pwdView()->pwdF, "secret5"));
  ASSERT_TRUE(tapText(vc->pwdView(), "登录"));
  ASSERT_TRUE(reachChooser(vc, 2));
  ASSERT_TRUE(pick(vc, "一号"));

  reportRole();
  ASSERT_TRUE(waitFor([&] { return platform_.apiRequestCount("User/setRole") == 1; }));
  const auto role = platform_.apiRequestsTo("User/setRole")[0].parameters;
  SCOPED_TRACE(os::describe(role));
  EXPECT_EQ(role["z"], os::Value("player05"));
  EXPECT_FALSE(os::describe(role["c"]).empty());  // the channel's own role id
  EXPECT_EQ(role["d"], os::Value("Hero"));
  EXPECT_EQ(role["f"], os::Value("s-9"));
  EXPECT_EQ(role["x"], os::Value("Server 9"));
  EXPECT_EQ(role["xh"], os::Value("sub-player05-1"));

  ASSERT_TRUE(gamePage_->post("logout"));
  ASSERT_TRUE(waitFor([&] { return platform_.apiRequestCount("login/logout") == 1; }));
  EXPECT_EQ(platform_.apiRequestsTo("login/logout")[0].parameters["z"], os::Value("player05"));
  EXPECT_EQ(ShareVale::sharedInstance().loginStyle(), 2u);
  ASSERT_TRUE(waitForReplies("clientlogout"));
}

}  // namespace
