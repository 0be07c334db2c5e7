// The bind-phone, unbind-phone and reset-password forms, alone and from the
// Mine page, against the platform API stand-in's SMS codes.
#include <gtest/gtest.h>

#include <string>

#include "os/base/Describe.h"
#include "os/testing/UIInput.h"
#include "os/ui/NavigationController.h"
#include "platform/ui/MVCountDownButton.h"
#include "platform/ui/UIView+Extension.h"
#include "platform/usercenter/MVSuBangView.h"
#include "platform/usercenter/MVSuForgetView.h"
#include "platform/usercenter/MVSuJieView.h"
#include "platform/usercenter/MVSuUserVC.h"
#include "platform/usercenter/UserCentreTestSupport_test.h"

namespace {

class MVSuFormsTest : public UserCentreTest {
 protected:
  // Gives the Mine page once its dic() has been filled, or null when the page does not open or the
  // data does not arrive in time. Callers must check for null before using it.
  std::shared_ptr<MVSuUserVC> openMine() {
    auto tabBar = openUserCentre();
    if (!tabBar) return nullptr;
    auto nav =
        std::dynamic_pointer_cast<os::ui::NavigationController>(tabBar->viewControllers().front());
    auto mine = std::dynamic_pointer_cast<MVSuUserVC>(nav->viewControllers().front());
    if (!mine || !waitFor([&] { return !mine->dic().isNil(); })) return nullptr;
    return mine;
  }
  // False when the field is gone or the text could not be typed, so callers assert on the result.
  static bool type(const std::weak_ptr<os::ui::TextField>& field, std::string_view text) {
    auto f = field.lock();
    return f && os::testing::typeText(f, text);
  }
  static bool shows(const os::ui::ViewPtr& root, std::string_view text) {
    return os::testing::findViewByText(root, text) != nullptr;
  }
  static bool tapText(const os::ui::ViewPtr& root, std::string_view text) {
    auto view = os::testing::findViewByText(root, text);
    return view && os::testing::tap(view);
  }
  // Taps the form's code button, waits for the stand-in's code, and follows
  // the button's countdown to its end.
  std::string askCode(const os::ui::ViewPtr& form, const std::string& phone) {
    // The same phone gets several codes in one test. Remembering the previous one keeps the wait
    // below from accepting a stale code, and the second half of its condition rejects having no
    // code at all.
    const auto before = server_.smsCode(phone);
    auto button = std::dynamic_pointer_cast<MVCountDownButton>(
        os::testing::findViewByClassName(form, "MVCountDownButton"));
    EXPECT_NE(button, nullptr);
    if (!button || !tapText(form, "获取验证码")) return "";
    if (!waitFor([&] { return server_.smsCode(phone) != before && server_.smsCode(phone); })) {
      return "";
    }
    expectCodeCountdown(*button);
    return *server_.smsCode(phone);
  }
  std::string passwordOf(const char* name) { return server_.account(name)->password; }
};

// Each case fills a fresh form, taps its commit button and expects either a refusal with no
// request or exactly one request. The requests need not succeed: these cases cover the local
// checks, not the server's answer.
TEST_F(MVSuFormsTest, ChecksBeforeSending) {
  openGame();
  struct Case {
    const char* form;
    const char* phone;
    const char* password;
    const char* code;
    const char* refusal;  // "" when the request goes out
  };
  // Lengths 10 and 12 lie on either side of the required 11, and eleven letters show that just the
  // length counts. For the reset form, 5 and 6 units bracket the password limit, and the row with
  // a short phone, a short password and no code shows that the phone is checked first.
  const Case cases[] = {
      {"MVSuBangView", "1381234567", "", "1", "请输入正确的手机号"},
      {"MVSuBangView", "138123456789", "", "1", "请输入正确的手机号"},
      {"MVSuBangView", "abcdefghijk", "", "", "请输入验证码"},
      {"MVSuBangView", "abcdefghijk", "", "1", ""},
      {"MVSuForgetView", "13812345678", "12345", "1", "密码不少于6位"},
      {"MVSuForgetView", "1381234567", "12345", "", "请输入正确的手机号"},
      {"MVSuForgetView", "13812345678", "123456", "", "请输入验证码"},
      {"MVSuForgetView", "13812345678", "123456", "1", ""},
      {"MVSuJieView", "", "", "", "请输入验证码"},
      {"MVSuJieView", "", "", "1", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.form) + " " + c.phone + " " + c.password + " " + c.code);
    auto form = UIView_Extension::ViewFromXib(c.form);
    ASSERT_NE(form, nullptr);
    game_->addSubview(form);
    // Fields that a form lacks stay empty pointers, and typing into one would fail. The table
    // leaves those columns empty, so the steps below skip them.
    std::weak_ptr<os::ui::TextField> numF, pwdF, codeF;
    if (auto bang = std::dynamic_pointer_cast<MVSuBangView>(form)) {
      numF = bang->numF;
      codeF = bang->codeF;
    } else if (auto forget = std::dynamic_pointer_cast<MVSuForgetView>(form)) {
      numF = forget->numF;
      pwdF = forget->pwdF;
      codeF = forget->codeF;
    } else if (auto jie = std::dynamic_pointer_cast<MVSuJieView>(form)) {
      codeF = jie->codeF;
    }
    if (*c.phone) {
      ASSERT_TRUE(type(numF, c.phone));
    }
    if (*c.password) {
      ASSERT_TRUE(type(pwdF, c.password));
    }
    if (*c.code) {
      ASSERT_TRUE(type(codeF, c.code));
    }
    // Counted after the typing and right before the tap, so a difference can be put down to the
    // commit.
    const auto before = server_.apiRequests().size();
    ASSERT_TRUE(tapText(form, std::string(c.form) == "MVSuBangView"  ? "确定绑定"
                              : std::string(c.form) == "MVSuJieView" ? "确定解绑"
                                                                     : "确定"));
    if (*c.refusal) {
      EXPECT_TRUE(shows(form, c.refusal));
      // Pending work is run before counting, so a request that was queued despite the refusal
      // would show up here.
      os::testing::runUntilIdle();
      EXPECT_EQ(server_.apiRequests().size(), before);
    } else {
      EXPECT_TRUE(waitFor([&] { return server_.apiRequests().size() == before + 1; }));
    }
    form->removeFromSuperview();
  }
}

// One account goes through binding, reset and unbinding in that order. The steps depend on each
// other: the reset needs the bound phone and reuses the bind code as a wrong one, and unbinding
// needs the phone still bound.
TEST_F(MVSuFormsTest, BindUnbindAndResetFromTheMinePage) {
  auto mine = openMine();
  ASSERT_NE(mine, nullptr);
  const std::string phone = "13812345678";

  // Reset without a bound phone is refused.
  mine->showForgetView();
  EXPECT_TRUE(shows(mine->view(), "请先绑定手机号"));
  // The refusal comes before the cover is put on the page, so nothing is left over it.
  EXPECT_EQ(mine->coverView()->superview(), nullptr);

  // Bind: a type "4" code for the number typed.
  mine->showBangView();
  auto bang = mine->bangView();
  ASSERT_EQ(bang->superview(), mine->coverView());
  ASSERT_EQ(mine->coverView()->superview(), mine->view());
  EXPECT_EQ(mine->coverView()->backgroundColor()->alpha(), 0.2);
  ASSERT_TRUE(type(bang->numF, phone));
  const std::string bindCode = askCode(bang, phone);
  ASSERT_FALSE(bindCode.empty());
  ASSERT_TRUE(type(bang->codeF, bindCode));
  ASSERT_TRUE(tapText(bang, "确定绑定"));
  // The message is looked for in the page and not in the form, because the form has been taken off
  // by then.
  ASSERT_TRUE(waitFor([&] { return shows(mine->view(), "绑定成功"); }));
  // The middle four digits are masked: 13812345678 becomes 138****5678.
  EXPECT_EQ(mine->mobileL.lock()->text(), "138****5678");
  EXPECT_TRUE(mine->isBang());
  EXPECT_EQ(bang->superview(), nullptr);
  EXPECT_EQ(mine->coverView()->superview(), nullptr);
  EXPECT_EQ(server_.account(kPlayer)->phone, phone);

  // Reset: a type "5" code; the new password works, the form closes 0.5 s
  // after the server's message.
  mine->showForgetView();
  auto forget = mine->forgetView();
  ASSERT_EQ(forget->superview(), mine->coverView());
  ASSERT_TRUE(type(forget->numF, phone));
  ASSERT_TRUE(type(forget->pwdF, "newpass1"));
  const std::string resetCode = askCode(forget, phone);
  ASSERT_FALSE(resetCode.empty());
  // A code of another kind does nothing.
  ASSERT_TRUE(type(forget->codeF, bindCode));
  ASSERT_TRUE(tapText(forget, "确定"));
  ASSERT_TRUE(waitFor([&] { return shows(forget, "验证码错误"); }));
  // The refused reset leaves the old password in place, and the form stays open so the code can be
  // corrected below.
  EXPECT_EQ(passwordOf(kPlayer), "secret1");
  // Setting the text replaces the wrong code as a whole, while the phone and the new password stay
  // as typed.
  forget->codeF.lock()->setText(resetCode);
  ASSERT_TRUE(tapText(forget, "确定"));
  ASSERT_TRUE(waitFor([&] { return shows(forget, "密码修改成功"); }));
  EXPECT_EQ(passwordOf(kPlayer), "newpass1");
  EXPECT_EQ(forget->superview(), mine->coverView());
  // The two steps bracket the 0.5 s delay: at 0.49 s the form is still on its cover, and 0.01 s
  // later both are gone.
  os::testing::advance(0.49);
  EXPECT_EQ(forget->superview(), mine->coverView());
  os::testing::advance(0.01);
  EXPECT_EQ(forget->superview(), nullptr);
  EXPECT_EQ(mine->coverView()->superview(), nullptr);

  // Unbind: a type "7" code to the bound phone.
  mine->showBangView();
  auto jie = mine->jieView();
  ASSERT_EQ(jie->superview(), mine->coverView());
  // The phone is passed here just to look up the code on the server; the unbind form has no field
  // for it.
  const std::string unbindCode = askCode(jie, phone);
  ASSERT_FALSE(unbindCode.empty());
  ASSERT_TRUE(type(jie->codeF, unbindCode));
  ASSERT_TRUE(tapText(jie, "确定解绑"));
  ASSERT_TRUE(waitFor([&] { return shows(mine->view(), "解绑成功"); }));
  EXPECT_FALSE(mine->isBang());
  EXPECT_EQ(mine->mobileL.lock()->text(), "去绑定");
  EXPECT_EQ(server_.account(kPlayer)->phone, "");
  // The code buttons' countdowns end (each holds its button while it runs).
  os::testing::advance(30);
}

// Runs the same close twice, changing just isShowCover, to show that the flag decides what happens
// to the superview while the form leaves and empties its fields either way.
TEST_F(MVSuFormsTest, ClosingWithAndWithoutCover) {
  openGame();
  for (bool onCover : {true, false}) {
    SCOPED_TRACE(onCover ? "on a cover" : "without a cover");
    // Stands in for the cover, being the form's direct superview.
    auto holder = std::make_shared<os::ui::View>(game_->bounds());
    game_->addSubview(holder);
    auto form = UIView_Extension::ViewFromXib<MVSuForgetView>("MVSuForgetView");
    ASSERT_NE(form, nullptr);
    form->isShowCover = onCover;
    holder->addSubview(form);
    ASSERT_TRUE(type(form->numF, "13812345678"));
    ASSERT_TRUE(type(form->pwdF, "secret"));
    form->doClose();
    EXPECT_EQ(form->superview(), nullptr);
    // The holder must be gone in the cover run and still attached in the other one.
    EXPECT_EQ(holder->superview() == nullptr, onCover);
    EXPECT_EQ(form->numF.lock()->text(), "");
    EXPECT_EQ(form->pwdF.lock()->text(), "");
    // Cleans up after the run without a cover, where closing the form left the holder in place.
    holder->removeFromSuperview();
  }
}

// The eye is found by its title, so finding the second title after the first tap also proves that
// the button switched state.
TEST_F(MVSuFormsTest, TheEyeShowsThePassword) {
  openGame();
  auto form = UIView_Extension::ViewFromXib<MVSuForgetView>("MVSuForgetView");
  ASSERT_NE(form, nullptr);
  game_->addSubview(form);
  auto field = form->pwdF.lock();
  ASSERT_TRUE(field->isSecureTextEntry());
  ASSERT_TRUE(tapText(form, "显示"));
  EXPECT_FALSE(field->isSecureTextEntry());
  ASSERT_TRUE(tapText(form, "隐藏"));
  EXPECT_TRUE(field->isSecureTextEntry());
}

}  // namespace
