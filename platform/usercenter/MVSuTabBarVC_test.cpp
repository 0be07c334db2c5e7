#include "platform/usercenter/MVSuTabBarVC.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/base/Describe.h"
#include "os/crypto/Digest.h"
#include "os/ui/NavigationController.h"
#include "os/ui/TabBarItem.h"
#include "platform/net/ShareVale.h"
#include "platform/ui/MVSuWebVC.h"
#include "platform/usercenter/MVSuUserVC.h"
#include "platform/usercenter/UserCentreTestSupport_test.h"

namespace {

// Adds helpers to UserCentreTest for reaching a tab's page and for computing the expected sign
// apart from the code under test.
class MVSuTabBarVCTest : public UserCentreTest {
 protected:
  // Looks through the navigation controller that wraps a tab. An index past the last tab throws
  // from at(), and a tab of another kind gives null.
  static os::ui::ViewControllerPtr rootOf(const std::shared_ptr<MVSuTabBarVC>& tabBar,
                                          std::size_t index) {
    auto nav = std::dynamic_pointer_cast<os::ui::NavigationController>(
        tabBar->viewControllers().at(index));
    return nav ? nav->viewControllers().front() : nullptr;
  }
  // Uses the digest library directly rather than NSString_URLEncode, so an error in the helper
  // that signs the address would show as a mismatch.
  static std::string md5(const std::string& text) {
    return os::crypto::md5Hex(os::crypto::ByteView(std::string_view(text)));
  }
  std::string base() const { return server_.apiBaseURL(); }
};

TEST_F(MVSuTabBarVCTest, FiveTabsWithTheirPagesAndTheTasksAddressOfTheOpening) {
  auto tabBar = openUserCentre();
  ASSERT_NE(tabBar, nullptr);
  ASSERT_EQ(tabBar->viewControllers().size(), 5u);
  std::vector<std::string> titles;
  for (const auto& tab : tabBar->viewControllers()) {
    // titles.size() serves as the index: it is read before the push, so it runs 0, 1, 2, 3, 4 in
    // step with the loop.
    titles.push_back(os::ui::tabBarItem(*rootOf(tabBar, titles.size()))->title());
    EXPECT_NE(std::dynamic_pointer_cast<os::ui::NavigationController>(tab), nullptr);
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"我的", "福利", "任务", "攻略", "客服"}));
  EXPECT_NE(std::dynamic_pointer_cast<MVSuUserVC>(rootOf(tabBar, 0)), nullptr);
  // Checks order as well as number: one call for each of the two pages, welfare first, as the tab
  // table is evaluated from top to bottom.
  EXPECT_EQ(pages_->calls(), (std::vector<std::string>{"welfare", "strategy"}));
  auto image = os::ui::tabBarItem(*rootOf(tabBar, 0))->image();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->renderingMode(), os::graphics::ImageRenderingMode::AlwaysOriginal);

  // The manual clock starts at 1767225600 s.
  const std::string advertisingId = os::describe(adId());
  // Written out in full so that parameter order is checked too. The user name, game id and time
  // stamp need no escaping here, so they appear unchanged.
  const std::string expected = base() +
                               "Agreement/rw?username=player1&device=ios&imel=" + advertisingId +
                               "&gameid=10086&logintime=1767225600&sign=" +
                               md5("username=player1&appkey=oyddcta@!cgf&logintime=1767225600");
  auto tasks = std::dynamic_pointer_cast<MVSuWebVC>(rootOf(tabBar, 2));
  ASSERT_NE(tasks, nullptr);
  EXPECT_EQ(tasks->name, "任务");
  EXPECT_EQ(tasks->url, expected);
  auto service = std::dynamic_pointer_cast<MVSuWebVC>(rootOf(tabBar, 4));
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(service->name, "客服");
  EXPECT_EQ(service->url,
            base() + "sdkservicesdk/sdk_kefu_index?username=player1&type=ios&cpsId=102&appid=1001");

  // Opened again a second later: a new time stamp and sign.
  tabBar->isShouldDismiss = true;
  os::ui::dismissViewControllerAnimated(*tabBar, false);
  os::testing::advance(1);
  auto again = openUserCentre();
  ASSERT_NE(again, nullptr);
  auto later = std::dynamic_pointer_cast<MVSuWebVC>(rootOf(again, 2));
  // The clock moved by one second, so 1767225600 becomes 1767225601 both in logintime and inside
  // the signed text.
  EXPECT_NE(later->url.find("&logintime=1767225601&sign=" +
                            md5("username=player1&appkey=oyddcta@!cgf&logintime=1767225601")),
            std::string::npos)
      << later->url;
}

TEST_F(MVSuTabBarVCTest, TheStandInPagesMakeTheWelfareAndGuidesTabs) {
  // Takes out the fixture's recording pages, so shared() has to supply its own. The class names
  // below tell which ones were used.
  MVUserCentrePages::install(nullptr);
  auto tabBar = openUserCentre();
  ASSERT_NE(tabBar, nullptr);
  ASSERT_EQ(tabBar->viewControllers().size(), 5u);
  auto welfare = rootOf(tabBar, 1);
  ASSERT_NE(welfare, nullptr);
  EXPECT_EQ(welfare->className(), "MVSuWelfareVC");
  auto guides = rootOf(tabBar, 3);
  ASSERT_NE(guides, nullptr);
  EXPECT_EQ(guides->className(), "MVSuStrategyVC");
}

TEST_F(MVSuTabBarVCTest, AddressValuesAreQueryComponentsSignedRaw) {
  struct Case {
    const char* userName;
    const char* inAddress;
  };
  // One name that passes unchanged, one where "&", "=", "#" and a space become %26, %3D, %23 and
  // %20, and one where two characters become three UTF-8 bytes each.
  const Case cases[] = {
      {"plain_Name-1.x~", "plain_Name-1.x~"},
      {"a&b=c#d e", "a%26b%3Dc%23d%20e"},
      {"玩家", "%E7%8E%A9%E5%AE%B6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.userName);
    store().setUserName(os::Value(c.userName));
    // An unescaped "1&x=2" would end cpsId at "1" and add a parameter x.
    store().setChanelid(os::Value("1&x=2"));
    const std::string tasks = MVSuTabBarVC::tasksAddress("42");
    EXPECT_EQ(tasks.substr(0, tasks.find("&device=")),
              base() + "Agreement/rw?username=" + c.inAddress);
    // The 6 skips the length of "&sign=", leaving the digest, which is the last part of the
    // address. It is compared with the raw name, not with inAddress.
    EXPECT_EQ(tasks.substr(tasks.find("&sign=") + 6),
              md5(std::string("username=") + c.userName + "&appkey=oyddcta@!cgf&logintime=42"));
    EXPECT_EQ(MVSuTabBarVC::customerServiceAddress(),
              base() + "sdkservicesdk/sdk_kefu_index?username=" + c.inAddress +
                  "&type=ios&cpsId=1%26x%3D2&appid=1001");
  }
}

// A setting that is missing, null or of another kind is an empty value in
// the address, never "(null)" or "<null>" (the chatbot page's address
// follows the same rule).
TEST_F(MVSuTabBarVCTest, MissingSettingsAreEmptyAddressValues) {
  // Three kinds of unusable value: absent, an explicit null, and an array in place of text.
  const os::Value odd[] = {os::Value(), os::Value::null(), os::Value::array({"x"})};
  for (const auto& value : odd) {
    SCOPED_TRACE(os::describe(value));
    store().setUserName(value);
    store().setChanelid(value);
    const std::string tasks = MVSuTabBarVC::tasksAddress("42");
    EXPECT_EQ(tasks.substr(0, tasks.find("&device=")), base() + "Agreement/rw?username=");
    EXPECT_EQ(MVSuTabBarVC::customerServiceAddress(),
              base() + "sdkservicesdk/sdk_kefu_index?username=&type=ios&cpsId=&appid=1001");
  }
  // A number is not counted as a missing value: 7 is written as "7".
  store().setUserName(os::Value(7));
  store().setChanelid(os::Value(7));
  EXPECT_EQ(MVSuTabBarVC::customerServiceAddress(),
            base() + "sdkservicesdk/sdk_kefu_index?username=7&type=ios&cpsId=7&appid=1001");
}

TEST_F(MVSuTabBarVCTest, DismissalsOfTheTabBarItself) {
  auto tabBar = openUserCentre();
  ASSERT_NE(tabBar, nullptr);
  // Shared by the first two dismissals: it stays 0 after the dropped one and becomes 1 after the
  // one that closes the presented controller.
  int completions = 0;
  // Nothing presented, no logout: dropped, completion and all.
  os::ui::dismissViewControllerAnimated(*tabBar, false, [&] { ++completions; });
  EXPECT_EQ(os::ui::presentedViewController(*root_), tabBar);
  EXPECT_EQ(completions, 0);

  // While it presents another controller: that one goes.
  auto other = std::make_shared<os::ui::ViewController>();
  os::ui::presentViewController(*tabBar, other, false);
  os::ui::dismissViewControllerAnimated(*tabBar, false, [&] { ++completions; });
  EXPECT_EQ(os::ui::presentedViewController(*tabBar), nullptr);
  // The tab bar itself must still be up: the dismissal took away the controller above it and no
  // more.
  EXPECT_EQ(os::ui::presentedViewController(*root_), tabBar);
  EXPECT_EQ(completions, 1);

  // The Mine page's logout: the button's block, then the tab bar goes.
  int logouts = 0;
  tabBar->logoutBlock = [&] { ++logouts; };
  auto mine = std::dynamic_pointer_cast<MVSuUserVC>(rootOf(tabBar, 0));
  ASSERT_NE(mine, nullptr);
  // Goes through the block that addChildVcs put on the page, so the flag, the tab bar's
  // logoutBlock and the dismissal are tested as one chain.
  mine->doLogout();
  EXPECT_TRUE(tabBar->isShouldDismiss);
  EXPECT_EQ(logouts, 1);
  // The logout dismissal is animated, so the presenting controller is checked after the animation
  // time has passed.
  os::testing::advance(os::ui::kPresentationDuration);
  EXPECT_EQ(os::ui::presentedViewController(*root_), nullptr);
  EXPECT_TRUE(ROZHelperBtn::shared()->isHidden()) << "the button stays hidden after a logout";
}

TEST_F(MVSuTabBarVCTest, ClosingFromATabShowsTheButtonUnlessSwitchedOff) {
  // The setting is written on each pass before opening, so the second pass does not depend on what
  // the first one left in the store.
  for (bool switchedOff : {false, true}) {
    SCOPED_TRACE(switchedOff ? "switched off" : "on");
    store().isHideSuspend = switchedOff;
    auto tabBar = openUserCentre();
    ASSERT_NE(tabBar, nullptr);
    EXPECT_TRUE(ROZHelperBtn::shared()->isHidden());
    auto tasks = std::dynamic_pointer_cast<MVSuWebVC>(rootOf(tabBar, 2));
    ASSERT_NE(tasks, nullptr);
    // isShouldDismiss is still false here, so this closing must not depend on the tab bar's own
    // dismissal rule.
    tasks->goBack();
    os::testing::advance(os::ui::kPresentationDuration);
    EXPECT_EQ(os::ui::presentedViewController(*root_), nullptr);
    EXPECT_EQ(ROZHelperBtn::shared()->isHidden(), switchedOff);
  }
}

}  // namespace
