// The floating button and the user centre end to end, no doubles: the page's
// "login" goes through the channel core, the platform facade and the real
// login window to the platform API stand-in; the real floating button then
// shows, docks, opens the user centre, whose Mine page and forms talk to the
// same stand-in, and its logout travels back to the page as
// "clientlogout". The heartbeat runs on the manual clock.
#include <gtest/gtest.h>

#include <string>

#include "os/base/Describe.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/Environment.h"
#include "os/foundation/UserDefaults.h"
#include "os/testing/UI.h"
#include "os/testing/UIInput.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Presentation.h"
#include "platform/account/MVGameOverView.h"
#include "platform/account/MVLoginVC.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/net/ShareVale.h"
#include "platform/ui/ROZWindowManager.h"
#include "platform/usercenter/MVSuBangView.h"
#include "platform/usercenter/MVSuForgetView.h"
#include "platform/usercenter/MVSuJieView.h"
#include "platform/usercenter/MVSuTabBarVC.h"
#include "platform/usercenter/MVSuUserVC.h"
#include "platform/usercenter/ROZHelperBtn.h"
#include "tests/e2e/PlatformLoginFixture_test.h"
#include "tests/servers/PlatformAPIServer.h"

namespace {

class UserCentreE2E : public e2e::PlatformLoginFixture {
 protected:
  UserCentreE2E() : PlatformLoginFixture("user-centre-e2e-") {}

  void SetUp() override {
    os::foundation::UserDefaults::resetStandardUserDefaults();
    GameHostFixture::SetUp();
    ASSERT_TRUE(platform_.start());
    ASSERT_NO_FATAL_FAILURE(installPlatformBundle());
    ShareVale::distroyInstance();
    // The platform's screens and the floating button, as the program entry
    // installs them.
    installPlatformScreens();

    PlatformAPIServer::Account player;
    player.name = "player01";
    player.password = "secret1";
    player.nickname = "小明";
    player.subAccounts = {{"sub-player01-1", "一号", "sign-1", "1747699300"},
                          {"sub-player01-2", "二号", "sign-2", "1747699400"}};
    player.lastSubAccount = player.subAccounts[0].username;
    platform_.addAccount(player);
    PlatformAPIServer::Ledger ledger;
    ledger.platformCurrency = 88;
    platform_.setLedger("player01", ledger);
  }

  static os::ui::ViewPtr in(const os::ui::ViewPtr& root, std::string_view text) {
    return os::testing::findViewByText(root, text);
  }
  static bool tapText(const os::ui::ViewPtr& root, std::string_view text) {
    auto view = in(root, text);
    EXPECT_TRUE(view) << "no " << text << "\n" << (root ? os::testing::dumpViewTree(root) : "");
    return view && os::testing::tap(view);
  }
  static bool type(const std::weak_ptr<os::ui::TextField>& field, std::string_view text) {
    auto f = field.lock();
    return f && os::testing::typeText(f, text);
  }

  std::shared_ptr<MVSuUserVC> openUserCentre() {
    auto button = ROZHelperBtn::shared();
    if (!os::testing::tap(button)) return nullptr;
    os::testing::advance(os::ui::kPresentationDuration);
    auto root = ROZWindowManager::topWindow()->rootViewController();
    auto tabBar = std::dynamic_pointer_cast<MVSuTabBarVC>(os::ui::presentedViewController(*root));
    if (!tabBar) return nullptr;
    auto nav =
        std::dynamic_pointer_cast<os::ui::NavigationController>(tabBar->viewControllers().front());
    auto mine = std::dynamic_pointer_cast<MVSuUserVC>(nav->viewControllers().front());
    if (!mine || !waitFor([&] { return !mine->dic().isNil(); })) return nullptr;
    return mine;
  }
  std::string askCode(const os::ui::ViewPtr& form, const std::string& phone) {
    const auto before = platform_.smsCode(phone);
    if (!tapText(form, "获取验证码")) return "";
    if (!waitFor([&] { return platform_.smsCode(phone) && platform_.smsCode(phone) != before; })) {
      return "";
    }
    // The reply reaches the form after the stand-in has made the code: wait
    // for its countdown to start, so the test's clock ends it.
    if (!waitFor([&] { return in(form, "剩余30秒") != nullptr; })) return "";
    return *platform_.smsCode(phone);
  }
};

TEST_F(UserCentreE2E, ButtonMinePageFormsAndLogout) {
  launchWithPlatform();
  ASSERT_TRUE(passwordLogin("secret1"));

  // The button shows on the game's window and docks where it is dropped.
  auto button = ROZHelperBtn::shared();
  EXPECT_FALSE(button->isHidden());
  EXPECT_EQ(button->window(), ROZWindowManager::topWindow());
  const os::ui::Point rest = button->center();
  ASSERT_TRUE(os::testing::dragOnScreen({{rest.x - 15, rest.y}, {40, 400}, {40, 400}}));
  os::testing::advance(1);
  EXPECT_EQ(button->center(), (os::ui::Point{0, 400}));

  // A tap opens the Mine page with the stand-in's profile.
  auto mine = openUserCentre();
  ASSERT_NE(mine, nullptr);
  EXPECT_TRUE(button->isHidden());
  EXPECT_EQ(mine->nickL.lock()->text(), "小明");
  EXPECT_EQ(mine->ptbL.lock()->text(), "88");

  // Bind, reset the password, unbind.
  const std::string phone = "13912345678";
  mine->showBangView();
  auto bang = mine->bangView();
  ASSERT_TRUE(type(bang->numF, phone));
  const std::string bindCode = askCode(bang, phone);
  ASSERT_FALSE(bindCode.empty());
  ASSERT_TRUE(type(bang->codeF, bindCode));
  ASSERT_TRUE(tapText(bang, "确定绑定"));
  ASSERT_TRUE(waitFor([&] { return mine->isBang(); }));
  EXPECT_EQ(mine->mobileL.lock()->text(), "139****5678");

  mine->showForgetView();
  auto forget = mine->forgetView();
  ASSERT_TRUE(type(forget->numF, phone));
  ASSERT_TRUE(type(forget->pwdF, "newpass9"));
  const std::string resetCode = askCode(forget, phone);
  ASSERT_FALSE(resetCode.empty());
  ASSERT_TRUE(type(forget->codeF, resetCode));
  ASSERT_TRUE(tapText(forget, "确定"));
  ASSERT_TRUE(waitFor([&] { return in(forget, "密码修改成功") != nullptr; }));
  os::testing::advance(MVSuForgetView::kCloseDelay);
  EXPECT_EQ(forget->superview(), nullptr);

  mine->showBangView();
  auto jie = mine->jieView();
  const std::string unbindCode = askCode(jie, phone);
  ASSERT_FALSE(unbindCode.empty());
  ASSERT_TRUE(type(jie->codeF, unbindCode));
  ASSERT_TRUE(tapText(jie, "确定解绑"));
  ASSERT_TRUE(waitFor([&] { return !mine->isBang(); }));
  EXPECT_EQ(platform_.account("player01")->phone, "");
  os::testing::advance(30);  // the code buttons' countdowns end

  // The Mine page's logout: "-9" up to the page as "clientlogout".
  ASSERT_TRUE(tapText(mine->view(), "退出登录"));
  ASSERT_TRUE(waitForReplies("clientlogout"));
  os::testing::advance(os::ui::kPresentationDuration);
  EXPECT_TRUE(button->isHidden());
  EXPECT_EQ(button->timer(), nullptr);

  // The next login tries the saved account, whose saved password is the
  // old one: refused, the form logs in with the new password.
  const std::size_t logins = platform_.apiRequestCount("login/dologin");
  auto vc = pageLogin();
  ASSERT_TRUE(vc);
  ASSERT_TRUE(waitFor([&] { return platform_.apiRequestCount("login/dologin") == logins + 1; }));
  // The client's progress HUD covers the form until it has taken the
  // refusal (its message shown): only then is the form there to tap.
  ASSERT_TRUE(waitFor([&] { return in(vc->loginView.lock(), "密码错误") != nullptr; }));
  os::testing::advance(1);
  ASSERT_TRUE(formLogin(vc, "newpass9"));
  EXPECT_EQ(platform_.apiRequestsTo("login/dologin").back().parameters["b"], os::Value("newpass9"));
}

TEST_F(UserCentreE2E, StopReplyShowsTheStopViewAndEndsTheHeartbeat) {
  auto player = *platform_.account("player01");
  player.playTimeUsedUp = true;
  platform_.addAccount(player);
  launchWithPlatform();
  ASSERT_TRUE(passwordLogin("secret1"));
  os::testing::advance(120);
  ASSERT_TRUE(waitFor([&] {
    return os::testing::findViewByClassName(ROZWindowManager::topWindow(), "MVGameOverView") !=
           nullptr;
  }));
  EXPECT_EQ(platform_.apiRequestCount("login/setTime"), 1u);
  os::testing::advance(360);
  os::testing::runUntilIdle();
  EXPECT_EQ(platform_.apiRequestCount("login/setTime"), 1u);
}

}  // namespace
