#include "platform/usercenter/MVSuUserVC.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "os/base/Describe.h"
#include "os/base/Strings.h"
#include "os/device/Pasteboard.h"
#include "os/graphics/Bitmap.h"
#include "os/graphics/Image.h"
#include "os/testing/OddTextValues.h"
#include "os/testing/UI.h"
#include "os/testing/UIAlerts.h"
#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationController.h"
#include "os/ui/ShownText.h"
#include "os/ui/Snapshot.h"
#include "platform/net/ShareVale.h"
#include "platform/usercenter/UserCentreTestSupport_test.h"

namespace {

using os::Value;

class MVSuUserVCTest : public UserCentreTest {
 protected:
  // The Mine page of a user centre just opened, with its first reply in.
  std::shared_ptr<MVSuUserVC> openMine() {
    auto tabBar = openUserCentre();
    if (!tabBar) return nullptr;
    auto nav =
        std::dynamic_pointer_cast<os::ui::NavigationController>(tabBar->viewControllers().front());
    auto mine = std::dynamic_pointer_cast<MVSuUserVC>(nav->viewControllers().front());
    if (!mine || !waitFor([&] { return !mine->dic().isNil(); })) return nullptr;
    return mine;
  }
  std::size_t loads() const { return server_.apiRequestCount("sdkhome/index"); }
  // Scripts the reply, reloads and waits for its uinfo to be taken.
  bool reload(const std::shared_ptr<MVSuUserVC>& mine, const Value& reply) {
    server_.reply(PlatformAPIServer::route("sdkhome/index"), reply);
    const std::size_t before = loads();
    mine->loadData();
    return waitFor([&] { return loads() > before && mine->dic() == reply["c"]; });
  }
  static std::string text(const std::weak_ptr<os::ui::Label>& label) {
    auto l = label.lock();
    return l ? l->text() : "<no label>";
  }
  static bool hidden(const std::weak_ptr<os::ui::View>& view) {
    auto v = view.lock();
    return !v || v->isHidden();
  }
  bool toastShown(const std::shared_ptr<MVSuUserVC>& mine, std::string_view message) {
    return os::testing::findViewByText(mine->view(), message) != nullptr;
  }
  os::ui::ViewPtr control(const std::shared_ptr<MVSuUserVC>& mine, std::string_view id) {
    return os::testing::findViewByAccessibilityIdentifier(mine->view(), id);
  }
};

TEST_F(MVSuUserVCTest, ShowsTheProfileOfTheStandIn) {
  auto account = *server_.account(kPlayer);
  account.nickname = "小明";
  account.phone = "13812345678";
  account.unreadMessages = 2;
  server_.addAccount(account);
  PlatformAPIServer::Ledger ledger;
  ledger.platformCurrency = 120;
  ledger.vouchers = "8.5";
  ledger.starCoins = "3";
  ledger.coupons = {PlatformAPIServer::Coupon{}, PlatformAPIServer::Coupon{}};
  server_.setLedger(kPlayer, ledger);

  auto mine = openMine();
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(text(mine->nickL), "小明");
  EXPECT_EQ(text(mine->nameL), "账号：player1");
  EXPECT_EQ(text(mine->ptbL), "120");
  EXPECT_EQ(text(mine->djqL), "8.5");
  EXPECT_EQ(text(mine->xinL), "3");
  EXPECT_EQ(text(mine->msgNumL), "2");
  EXPECT_EQ(text(mine->couponNumL), "共2张");
  EXPECT_EQ(mine->couponMoneyL.lock()->attributedText().string(), "￥6");
  EXPECT_TRUE(mine->isBang());
  EXPECT_EQ(text(mine->mobileTitleL), "更换手机号");
  EXPECT_EQ(text(mine->mobileL), "138****5678");
  EXPECT_EQ(text(mine->rzL), "未认证");
  EXPECT_EQ(text(mine->versionL), "V2.71");
  EXPECT_EQ(loads(), 1u) << "the first appearance does not reload";
}

// The relative luminance of an sRGB colour (0 black .. 1 white).
double luminance(double r, double g, double b) {
  auto linear = [](double c) {
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

// The header's white texts, the close button and the title, stand on the
// header's colour band, so they can be read: the contrast between each
// text's colour and the picture drawn behind it (read beside its glyphs)
// is at least 3 to 1, what large text needs.
TEST_F(MVSuUserVCTest, TheHeaderTextsCanBeRead) {
  auto mine = openMine();
  ASSERT_NE(mine, nullptr);
  auto picture = os::ui::snapshotImage(*mine->view(), 1);
  ASSERT_TRUE(picture && picture->CGImage());
  const auto& pixels = *picture->CGImage();
  for (const char* text : {"关闭", "个人中心"}) {
    SCOPED_TRACE(text);
    auto view = os::testing::findViewByText(mine->view(), text);
    ASSERT_NE(view, nullptr);
    os::ui::Color color;
    if (auto button = std::dynamic_pointer_cast<os::ui::Button>(view)) {
      color = button->titleLabel()->textColor();
    } else {
      auto label = std::dynamic_pointer_cast<os::ui::Label>(view);
      ASSERT_NE(label, nullptr);
      color = label->textColor();
    }
    // Beside the glyphs: the left edge of the text's frame, half way down.
    const auto frame = view->convertRectToView(view->bounds(), mine->view());
    const auto x = static_cast<std::size_t>(frame.origin.x + 1);
    const auto y = static_cast<std::size_t>(frame.origin.y + frame.size.height / 2);
    ASSERT_LT(x, pixels.width());
    ASSERT_LT(y, pixels.height());
    std::uint8_t behind[4];
    pixels.pixelRGBA(x, y, behind);
    const double textLight = luminance(color.red(), color.green(), color.blue());
    const double backLight = luminance(behind[0] / 255.0, behind[1] / 255.0, behind[2] / 255.0);
    const double contrast =
        (std::max(textLight, backLight) + 0.05) / (std::min(textLight, backLight) + 0.05);
    EXPECT_GE(contrast, 3.0) << "text " << color.description() << " on (" << int(behind[0]) << ", "
                             << int(behind[1]) << ", " << int(behind[2]) << ")";
  }
}

TEST_F(MVSuUserVCTest, ReplyCases) {
  auto mine = openMine();
  ASSERT_NE(mine, nullptr);
  struct Case {
    const char* name;
    Value c;
    const char* nick;
    const char* ptb;
    bool badgeHidden;
    const char* badge;
    bool vipHidden;
    double payLeft;
  };
  const Case cases[] = {
      {"all there",
       Value::dict({{"uinfo", Value::dict({{"nicename", "阿星"},
                                           {"money", 5},
                                           {"weidu", 3},
                                           {"vippic", "http://127.0.0.1:9/v.png"}})},
                    {"coupon", Value::dict({{"money", 3}, {"count", 1}})}}),
       "阿星", "5", false, "3", false, 60},
      {"empty texts and no unread",
       Value::dict({{"uinfo",
                     Value::dict({{"nicename", ""}, {"money", "0"}, {"weidu", 0}, {"vippic", ""}})},
                    {"coupon", Value::dict()}}),
       "昵称", "0", true, "", true, 5},
      {"missing values", Value::dict({{"uinfo", Value::dict()}, {"coupon", Value::dict()}}), "昵称",
       "", true, "", true, 5},
      {"values of the wrong kind",
       Value::dict({{"uinfo", Value::dict({{"nicename", Value::dict({{"n", "x"}})},
                                           {"user_login", Value::array({"a"})},
                                           {"money", Value::null()},
                                           {"djq", true}})},
                    {"coupon",
                     Value::dict({{"money", Value::null()}, {"count", Value::dict({{"n", 1}})}})}}),
       "昵称", "", true, "", true, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(reload(mine, Value::dict({{"a", 1}, {"b", ""}, {"c", c.c}})));
    EXPECT_EQ(text(mine->nickL), c.nick);
    EXPECT_EQ(text(mine->ptbL), c.ptb);
    EXPECT_EQ(hidden(mine->msgNumL), c.badgeHidden);
    if (!c.badgeHidden) {
      EXPECT_EQ(text(mine->msgNumL), c.badge);
    }
    EXPECT_EQ(hidden(mine->vipPic), c.vipHidden);
    EXPECT_EQ(mine->payPicLeft.lock()->constant(), c.payLeft);
    // Nothing on the page reads "(null)" or a printed object.
    for (const auto& label : {text(mine->nameL), text(mine->couponNumL), text(mine->djqL),
                              text(mine->xinL), mine->couponMoneyL.lock()->text()}) {
      EXPECT_EQ(label.find("(null)"), std::string::npos) << label;
      EXPECT_EQ(label.find('{'), std::string::npos) << label;
      EXPECT_EQ(label.find('('), std::string::npos) << label;
    }
  }
  EXPECT_EQ(text(mine->nameL), "账号：");
  EXPECT_EQ(text(mine->couponNumL), "共张");
  EXPECT_EQ(text(mine->mobileL), "去绑定");

  // A refusal shows its message and keeps what was shown.
  const Value kept = mine->dic();
  server_.reply(PlatformAPIServer::route("sdkhome/index"),
                Value::dict({{"a", 0}, {"b", "服务繁忙"}}));
  mine->loadData();
  ASSERT_TRUE(waitFor([&] { return toastShown(mine, "服务繁忙"); }));
  EXPECT_EQ(mine->dic(), kept);
  // A refusal without a message, or a reply that is a list: "服务器错误".
  for (const Value& reply : {Value::dict({{"a", 0}}), Value::array({Value::dict({{"a", 1}})})}) {
    SCOPED_TRACE(os::describe(reply));
    os::testing::advance(60);  // the toasts before are gone
    ASSERT_FALSE(toastShown(mine, "服务器错误"));
    server_.reply(PlatformAPIServer::route("sdkhome/index"), reply);
    mine->loadData();
    ASSERT_TRUE(waitFor([&] { return toastShown(mine, "服务器错误"); }));
    EXPECT_EQ(mine->dic(), kept);
    os::testing::runUntilIdle();
  }
  // A failed request: "服务器错误".
  refuseConnections("sdkhome/index");
  mine->loadData();
  EXPECT_TRUE(waitFor([&] { return toastShown(mine, "服务器错误"); }));
  EXPECT_EQ(mine->dic(), kept);
}

// The profile fed each of the hostile values in every text it shows: the
// account's "账号：" and the value are cut as one text, nothing on the page
// shows past the cut.
TEST_F(MVSuUserVCTest, NoTextOnThePageShowsPastTheCut) {
  allowSlowReplies();  // megabytes of text among the values
  auto mine = openMine();
  ASSERT_NE(mine, nullptr);
  const std::vector<std::pair<const char*, const char*>> fields = {
      {"uinfo", "nicename"}, {"uinfo", "user_login"}, {"uinfo", "money"}, {"uinfo", "djq"},
      {"uinfo", "starcoin"}, {"coupon", "money"},     {"coupon", "count"}};
  int round = 0;
  // Shows the reply with the value in the fields; false when it never came.
  auto show = [&](const Value& value, const std::vector<std::pair<const char*, const char*>>& in) {
    // Each round's unread count is its own, to know its reply is in.
    const Value unread(++round);
    os::MutableDict uinfo = os::MutableDict::from(Value::dict({{"weidu", unread}}).mutableCopy());
    os::MutableDict coupon = os::MutableDict::from(Value::dict().mutableCopy());
    for (const auto& [part, key] : in) {
      (std::string(part) == "uinfo" ? uinfo : coupon).set(key, value);
    }
    server_.reply(
        PlatformAPIServer::route("sdkhome/index"),
        Value::dict({{"a", 1},
                     {"b", ""},
                     {"c", Value::dict({{"uinfo", uinfo.value()}, {"coupon", coupon.value()}})}}));
    mine->loadData();
    return waitFor([&] { return mine->dic()["uinfo"]["weidu"] == unread; });
  };
  for (const auto& odd : os::testing::hostileTextValues()) {
    // A JSON reply carries texts only: a lone surrogate reaches a screen from
    // a page, not from a server.
    if (odd.value.isString() && !os::isValidUTF8(odd.value.str())) continue;
    SCOPED_TRACE(odd.name);
    // Megabytes go in the account only, whose label composes them: a reply
    // past the client's bound (4 MB) is refused whole.
    const bool large = odd.value.isString() && odd.value.str().size() > (1u << 20);
    ASSERT_TRUE(show(odd.value, large ? decltype(fields){{"uinfo", "user_login"}} : fields));
    EXPECT_TRUE(text(mine->nameL) == os::ui::shownText("账号：" + odd.shown));
    EXPECT_EQ(os::testing::unshowableTexts(mine->view()), std::vector<std::string>());
    EXPECT_EQ(os::testing::textsDrawnOutsideWhatShowsThem(mine->view()),
              std::vector<std::string>());
  }
}

TEST_F(MVSuUserVCTest, ReloadsOnReturnAndTheBadgeFollowsReadMessages) {
  auto account = *server_.account(kPlayer);
  account.unreadMessages = 3;
  server_.addAccount(account);
  auto mine = openMine();
  ASSERT_NE(mine, nullptr);
  auto nav = os::ui::navigationController(*mine);
  EXPECT_TRUE(nav->isNavigationBarHidden());

  mine->goToOtherVC(11);
  os::testing::advance(1);
  ASSERT_EQ(pages_->calls().back(), "userMsg");
  EXPECT_EQ(nav->topViewController(), pages_->lastMade());
  pages_->refreshBlock()();
  EXPECT_EQ(text(mine->msgNumL), "2");
  EXPECT_FALSE(hidden(mine->msgNumL));
  nav->popViewControllerAnimated(false);
  os::testing::runUntilIdle();
  ASSERT_TRUE(waitFor([&] { return loads() == 2; })) << "the return reloads";

  // The last unread message read: the badge goes.
  ASSERT_TRUE(reload(mine, Value::dict({{"a", 1},
                                        {"c", Value::dict({{"uinfo", Value::dict({{"weidu", 1}})},
                                                           {"coupon", Value::dict()}})}})));
  mine->goToOtherVC(11);
  pages_->refreshBlock()();
  EXPECT_TRUE(hidden(mine->msgNumL));
}

TEST_F(MVSuUserVCTest, EntriesPushTheirPages) {
  auto account = *server_.account(kPlayer);
  account.avatar = "http://127.0.0.1:9/a.png";
  server_.addAccount(account);
  auto mine = openMine();
  ASSERT_NE(mine, nullptr);
  mine->goToCouponVc();
  mine->goToPtbVc();
  mine->goToBillVc();
  mine->goToStarsVc();
  mine->goToSubNameVC();
  mine->goToOtherVC(13);
  mine->goToOtherVC(99);
  EXPECT_EQ(pages_->calls(),
            (std::vector<std::string>{"welfare", "strategy", "coupon", "bill isPtb=1 isStars=0",
                                      "bill isPtb=0 isStars=0", "bill isPtb=0 isStars=1",
                                      "subName http://127.0.0.1:9/a.png", "order", "order"}));
  // The sub-accounts page reaches the logout relay through the Mine page.
  int logouts = 0;
  mine->logoutBlock = [&] { ++logouts; };
  pages_->subNameLogoutBlock()();
  EXPECT_EQ(logouts, 1);

  // The title-level page is a web page over this one.
  auto nav = os::ui::navigationController(*mine);
  os::testing::advance(1);
  nav->popToRootViewControllerAnimated(false);
  os::testing::advance(1);
  mine->goToWebVc();
  os::testing::advance(1);
  auto top = std::dynamic_pointer_cast<MVSuWebVC>(nav->topViewController());
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->name, "用户头衔等级说明");
  EXPECT_EQ(top->url, server_.apiBaseURL() + "Agreement/tx");
  EXPECT_TRUE(top->isShowSuperVc);

  // Tag 10 opens the game-box page with the system when it is a web
  // address, and pushes nothing.
  const auto depth = nav->viewControllers().size();
  EXPECT_EQ(gameBoxesOpenedBy([&] { mine->goToOtherVC(10); }), webGameBoxes());
  os::testing::advance(1);
  EXPECT_EQ(nav->viewControllers().size(), depth);
}

TEST_F(MVSuUserVCTest, SwitchesAndCopy) {
  auto mine = openMine();
  ASSERT_NE(mine, nullptr);
  auto autoLogin = mine->autoLoginBtn.lock();
  ASSERT_TRUE(autoLogin->isSelected());
  ASSERT_TRUE(os::testing::tap(control(mine, "MVSuUserVC.autoLogin")));
  EXPECT_FALSE(autoLogin->isSelected());
  // Kept across a relaunch (a new session store reads the defaults).
  ShareVale::distroyInstance();
  EXPECT_TRUE(ShareVale::sharedInstance().isNotAutoLogin());

  // The floating button: off after "确定", and on again only in the switch.
  auto suspend = mine->suspendStatusBtn.lock();
  ASSERT_TRUE(suspend->isSelected());
  ASSERT_TRUE(os::testing::tap(control(mine, "MVSuUserVC.floatingButton")));
  os::testing::advance(1);
  EXPECT_EQ(os::testing::alertTitle(), "温馨提示");
  ASSERT_TRUE(os::testing::tapAlertAction("确定"));
  os::testing::advance(1);
  EXPECT_FALSE(suspend->isSelected());
  EXPECT_TRUE(ShareVale::sharedInstance().isHideSuspend);
  ASSERT_TRUE(os::testing::tap(control(mine, "MVSuUserVC.floatingButton")));
  EXPECT_TRUE(suspend->isSelected());
  EXPECT_TRUE(ShareVale::sharedInstance().isHideSuspend);
  mine->goBack();
  os::testing::advance(1);
  EXPECT_EQ(os::ui::presentedViewController(*root_), nullptr);
  EXPECT_TRUE(ROZHelperBtn::shared()->isHidden());
}

TEST_F(MVSuUserVCTest, CopyPutsTheAccountOnThePasteboardThenToasts) {
  auto mine = openMine();
  ASSERT_NE(mine, nullptr);
  ASSERT_TRUE(os::testing::tap(control(mine, "MVSuUserVC.copy")));
  EXPECT_EQ(os::device::Pasteboard::generalPasteboard()->string(), "player1");
  EXPECT_FALSE(toastShown(mine, "账号复制成功"));
  os::testing::advance(0.1);
  EXPECT_TRUE(toastShown(mine, "账号复制成功"));
}

}  // namespace
