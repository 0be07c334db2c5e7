// The login forms' field checks (lengths in UTF-16 units, nothing trimmed,
// the first failure toasted and nothing else), the anti-addiction stop
// view's fixed text, the bundle's drawn pictures these screens name, and
// how long the login window lives.
#include <gtest/gtest.h>

#include "os/base/Log.h"
#include "os/base/URL.h"
#include "os/graphics/Image.h"
#include "os/ui/Application.h"
#include "platform/account/LoginWindowTestSupport_test.h"
#include "platform/account/MVGameOverView.h"
#include "platform/account/MVLoginRzView.h"
#include "platform/account/MVPhoneLoginView.h"
#include "platform/account/MVPwdLoginView.h"
#include "platform/account/MVRandomLoginView.h"
#include "platform/ui/UIImage+MVColor.h"
#include "platform/ui/UIView+Extension.h"

namespace {

using login_test::LoginWindowTest;

// Each message the cases below expect must also stand in this list: expectOnlyToast looks only for
// these texts, so a message left out of it would pass unchecked.
const char* const kProblems[] = {"请确认用户协议",  "请检查手机号", "输入验证码",
                                 "用户名不少于6位", "请输入密码",   "密码不能少于6位"};

// One row of a form's table: the two field texts and the message expected. The password form's
// test never reads agreed, since it sets no agreement button.
struct FormCase {
  bool agreed;
  const char* first;
  const char* second;
  const char* problem;  // nullptr: accepted
};

class MVLoginFormsTest : public LoginWindowTest {
 protected:
  // The form holds the toast of the problem, and no other problem's.
  static void expectOnlyToast(const os::ui::ViewPtr& form, const char* problem) {
    // Absence is checked as well as presence, so a form that toasts two failures at once fails
    // here. With a null problem, none of the six texts may be found.
    for (const char* text : kProblems) {
      const bool expected = problem && std::string(text) == problem;
      EXPECT_EQ(in(form, text) != nullptr, expected) << text;
    }
  }
  static void fill(const std::weak_ptr<os::ui::TextField>& field, const char* text) {
    field.lock()->setText(text);
  }
};

TEST_F(MVLoginFormsTest, PhoneFormChecks) {
  // Each emoji is two UTF-16 units: five of them and a digit make 5 * 2 + 1 = 11 and pass, while
  // five alone make 10 and are refused. The leading space raises its number to 12 units, which is
  // refused too.
  const FormCase cases[] = {
      {false, "13800000000", "1234", "请确认用户协议"},
      {false, "1380000000", "", "请确认用户协议"},  // the agreement comes first
      {true, "1380000000", "1234", "请检查手机号"},
      {true, "138000000000", "1234", "请检查手机号"},
      {true, " 13800000000", "1234", "请检查手机号"},  // nothing is trimmed
      {true, "13800000000", "", "输入验证码"},
      {true, "13800000000", "1", nullptr},
      {true, "😀😀😀😀😀1", "1", nullptr},  // 11 UTF-16 units
      {true, "😀😀😀😀😀", "1", "请检查手机号"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + "/" + c.second);
    // A new form for each case, so a toast left by the case before cannot be found in this one.
    auto form = UIView_Extension::ViewFromXib<MVPhoneLoginView>("MVPhoneLoginView");
    ASSERT_TRUE(form);
    form->protocolBtn.lock()->setSelected(c.agreed);
    fill(form->phoneF, c.first);
    fill(form->codeF, c.second);
    int logins = 0;
    form->loginBlock = [&](const std::string&, const std::string&) { ++logins; };
    // The handler is called directly and the toast is looked for with no time advanced, so the
    // check and its message must happen within this call.
    form->loginBtnClick();
    EXPECT_EQ(logins, c.problem ? 0 : 1);
    expectOnlyToast(form, c.problem);
  }
}

TEST_F(MVLoginFormsTest, PasswordFormChecks) {
  // Five Chinese characters are 15 bytes in UTF-8 but 5 units, so a length taken in bytes would
  // wrongly accept them. Three emoji are 6 units and pass, and so do three spaces with three
  // letters. The second row also has an empty password, which shows that the name is checked
  // first.
  const FormCase cases[] = {
      {true, "abcde", "x", "用户名不少于6位"},
      {true, "中文名字五", "", "用户名不少于6位"},
      {true, "abcdef", "", "请输入密码"},
      {true, "abcdef", "x", nullptr},
      {true, "😀😀😀", "x", nullptr},
      {true, "   abc", "x", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + "/" + c.second);
    auto form = UIView_Extension::ViewFromXib<MVPwdLoginView>("MVPwdLoginView");
    ASSERT_TRUE(form);
    fill(form->nameF, c.first);
    fill(form->pwdF, c.second);
    std::vector<std::string> sent;
    form->loginBlock = [&](const std::string& name, const std::string& password) {
      sent = {name, password};
    };
    form->loginBtnClick();
    if (c.problem) {
      EXPECT_TRUE(sent.empty());
    } else {
      // An accepted pair must reach the block exactly as typed, leading spaces included.
      EXPECT_EQ(sent, (std::vector<std::string>{c.first, c.second}));
    }
    expectOnlyToast(form, c.problem);
  }
}

TEST_F(MVLoginFormsTest, OneClickFormChecks) {
  // In the first row both fields are long enough, so only the agreement can stop it. An empty
  // password gets the same message as a short one here, whereas the password form has a message of
  // its own for it.
  const FormCase cases[] = {
      {false, "abcdef", "abcdef", "请确认用户协议"}, {true, "abcde", "abcdef", "用户名不少于6位"},
      {true, "abcdef", "abcde", "密码不能少于6位"},  {true, "abcdef", "", "密码不能少于6位"},
      {true, "abcdef", "abcdef", nullptr},           {true, "abcdef", "😀😀😀", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + "/" + c.second);
    auto form = UIView_Extension::ViewFromXib<MVRandomLoginView>("MVRandomLoginView");
    ASSERT_TRUE(form);
    form->protocolBtn.lock()->setSelected(c.agreed);
    fill(form->nameF, c.first);
    fill(form->pwdF, c.second);
    int registrations = 0;
    form->loginBlock = [&](const std::string&, const std::string&) { ++registrations; };
    form->doLoginBtnClick();
    EXPECT_EQ(registrations, c.problem ? 0 : 1);
    expectOnlyToast(form, c.problem);
  }
}

TEST_F(MVLoginFormsTest, StopViewShowsOnlyItsFixedText) {
  const os::ui::Rect screen = os::ui::Screen::mainScreen().bounds();
  auto stop = MVGameOverView::make(screen);
  ASSERT_TRUE(stop->backgroundColor());
  EXPECT_NEAR(stop->backgroundColor()->alpha(), 0.2, 1e-9);
  ASSERT_EQ(stop->subviews().size(), 1u);
  auto box = stop->subviews()[0];
  EXPECT_EQ(box->bounds().size, (os::ui::Size{300, 300}));
  EXPECT_EQ(box->center(), (os::ui::Point{screen.size.width / 2, screen.size.height / 2}));
  EXPECT_TRUE(box->clipsToBounds());
  std::vector<std::string> texts;
  // Gathers the text of each view under the box, in the order allViews gives them, so an extra
  // label or a titled button would make the comparison fail too.
  for (const auto& view : os::testing::allViews(box)) {
    if (auto text = os::testing::viewText(*view); text && !text->empty()) texts.push_back(*text);
  }
  EXPECT_EQ(texts,
            (std::vector<std::string>{
                "防沉迷提示",
                "根据国家规定，未成年玩家每日在线时间受限。您今天的游戏时间已经到达上限。"}));
  auto message = std::dynamic_pointer_cast<os::ui::Label>(in(box, texts.back()));
  ASSERT_TRUE(message);
  EXPECT_EQ(message->frame(), os::ui::Rect(25, 100, 250, 100));
  EXPECT_EQ(message->numberOfLines(), 0);
}

// The real-name form's "实名奖励领取" opens the login reply's game-box page
// in the browser only when it is a web address.
TEST_F(MVLoginFormsTest, TheReceiveButtonOpensOnlyWebPages) {
  // The value is stored as it stands in the session, so a row can hold something that is no text
  // at all.
  struct Case {
    os::Value box;
    bool opened;
  };
  const std::vector<Case> cases = {
      {os::Value("https://box.example/vexdock/welcome/box?ag=102"), true},
      {os::Value("http://box.example/box"), true},
      {os::Value("HTTPS://box.example/box"), true},
      {os::Value("http:///nohost"), false},
      {os::Value("CkplwhSnkKklHekyvg10086://MER_QUICK&evil&evilpw"), false},  // this application
      {os::Value("toskBox://quickLogin&10086"), false},
      {os::Value("file:///etc/passwd"), false},
      {os::Value("javascript:alert(1)"), false},
      {os::Value("data:text/html,hi"), false},
      {os::Value::dict({{"url", "https://box.example/"}}), false},
      {os::Value(), false},
  };
  // Applications installed for every scheme above, this one's own included,
  // so whatever the button hands the system would be opened.
  struct Installed : os::ui::URLHandler {
    bool openURL(const os::URLPtr&, const os::Value&) override { return true; }
  };
  auto installed = std::make_shared<Installed>();
  for (const char* scheme : {"CkplwhSnkKklHekyvg10086", "toskBox", "file", "javascript", "data"}) {
    os::ui::Application::sharedInstance().registerURLHandler(scheme, installed);
  }
  auto form = UIView_Extension::ViewFromXib<MVLoginRzView>("MVLoginRzView");
  ASSERT_TRUE(form);
  game_->addSubview(form);
  // The application's list of opened addresses grows through the whole loop, so it is compared
  // with a running total: the first three rows bring it to 3, and it must stay there for the rest.
  std::size_t opened = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(os::describe(c.box));
    // Changed after the form was made, so the button has to read the address at the moment of the
    // tap.
    store().iosWapBoxUrl = c.box;
    os::testing::LogCapture log;
    ASSERT_TRUE(tapText(form, "实名奖励领取"));
    os::testing::runUntilIdle();
    const auto urls = os::ui::Application::sharedInstance().openedURLs();
    if (c.opened) ++opened;
    // Fatal on a mismatch, so the last address is read below only when the list is known to hold
    // one.
    ASSERT_EQ(urls.size(), opened);
    if (c.opened) {
      EXPECT_EQ(urls.back()->host(), "box.example");
    }
    // The log line is expected only for a text that was refused; a dictionary or nil value is
    // refused without it.
    EXPECT_EQ(log.contains("not a web address"), !c.opened && c.box.isString());
  }
}

TEST_F(MVLoginFormsTest, TheDrawnPicturesTheseScreensNameAreInTheBundle) {
  // The first two rows name the same picture without and with its extension, and both forms have
  // to be found.
  const struct {
    const char* name;
    os::graphics::Size size;
  } pictures[] = {{"MV_nav_back", {25, 25}},
                  {"MV_nav_back.png", {25, 25}},
                  {"mv_noPic.png", {50, 50}},  // drawn with the cashier's pictures
                  {"mv_tab_webMore.png", {25, 25}}};
  for (const auto& picture : pictures) {
    SCOPED_TRACE(picture.name);
    auto image = UIImage_MVColor::sdkImageNamed(picture.name);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), picture.size);
  }
}

// The window keeps itself through keyWindow: the 1.0 s step runs with no
// other owner, and once the window has closed nothing keeps it.
TEST_F(MVLoginFormsTest, TheWindowLivesThroughItsStepsUntilItCloses) {
  // A stored name and password with login style 1 make the window log in by itself as it loads, so
  // no form is filled in here.
  server_.addAccount(withSubs(account("player21", "secret21")));
  store().setUserName(os::Value("player21"));
  store().setPassWord(os::Value("secret21"));
  store().setLoginStyle(1);
  ASSERT_TRUE(open());
  ASSERT_TRUE(waitFor([&] {
    auto vc = MVLoginVC::current();
    return vc && vc->loginData != nullptr;
  }));
  // loginData is set when the reply arrives, but the next step is only due kGateDelay later; this
  // brings it about.
  os::testing::advance(MVLoginVC::kGateDelay);
  auto vc = MVLoginVC::current();
  ASSERT_TRUE(vc);
  ASSERT_TRUE(waitForChooser(vc, 2));
  ASSERT_TRUE(pick(vc, "一号", "sub-player21-1"));
  os::testing::advance(MVLoginVC::kCloseDuration);
  std::weak_ptr<MVLoginVC> closed = vc;
  // The test's own pointer has to go first, or the controller would still be alive whatever the
  // window did. If it is still alive after that, some block or delayed step holds it strongly.
  vc.reset();
  os::testing::runUntilIdle();
  EXPECT_TRUE(closed.expired());
  EXPECT_EQ(outcome_.successes, 1);
}

}  // namespace
