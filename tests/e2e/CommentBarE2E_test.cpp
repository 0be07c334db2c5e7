// A game-review page takes a comment by hand through its comment bar: the
// player taps the field, types, switches to the emoji keyboard, deletes and
// picks emoji there, switches back, types, pastes, deletes and presses
// return. The page posts the bar's plain text through ROZSdpNetTool to the
// platform API stand-in, which records the exact UTF-8 text; the page then
// clears the bar, which is back at 44 points with its placeholder.
//
// The keyboard stand-in shows nothing: while the emoji keyboard is up, the
// test puts the bar's sticker keyboard into the window at the keyboard's
// frame, where a phone would show it, and taps its keys there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "os/device/Pasteboard.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/TestSupport.h"
#include "os/graphics/Image.h"
#include "os/testing/UI.h"
#include "os/testing/UIInput.h"
#include "os/ui/Application.h"
#include "os/ui/ApplicationDelegate.h"
#include "os/ui/Keyboard.h"
#include "os/ui/Screen.h"
#include "os/ui/Window.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/net/ROZSdpNetTool.h"
#include "platform/net/ShareVale.h"
#include "platform/ui/input/MVInputView.h"
#include "platform/ui/input/MVStickerPageView.h"
#include "tests/e2e/SourceDir_test.h"
#include "tests/servers/PlatformAPIServer.h"

namespace {

using os::ui::Rect;

// The review page's comment request (a path of the test page).
constexpr const char* kCommentPath = "Gamecomment/addcomment";

using e2e::sourceDir;

// The review page: the comment bar at its bottom; a send posts the bar's
// plain text and clears the bar once the server has answered.
class ReviewPage : public os::ui::View, public MVInputViewDelegate {
 public:
  using View::View;
  std::shared_ptr<MVInputView> bar;
  int posts = 0;
  int answers = 0;
  bool failed = false;

  void placeBar() {
    const double h = bar->heightThatFits();
    bar->setFrame(
        Rect(0, bounds().size.height - h - safeAreaInsets().bottom, bounds().size.width, h));
  }
  void inputViewDidClickSendButton(MVInputView& input) override {
    ++posts;
    std::weak_ptr<MVInputView> weakBar = bar;
    auto self = std::static_pointer_cast<ReviewPage>(shared_from_this());
    ROZSdpNetTool::sharedTool().PostWithURLString(
        kCommentPath, os::Value::dict({{"gid", "42"}, {"content", input.plainText()}}),
        [self, weakBar](const os::Value&) {
          ++self->answers;
          if (auto b = weakBar.lock()) b->clearText();
        },
        [self](const os::ErrorPtr&) {
          ++self->answers;
          self->failed = true;
        });
  }
};

class CommentBarE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    fs::copy_file(sourceDir() + "/resources/MV.plist", env_.bundle() + "/MV.plist");
    os::graphics::Image::clearNamedCache();
    server_.addRoute(kCommentPath, [](const PlatformAPIServer::Request&) {
      return os::Value::dict({{"code", 1}, {"msg", "评论成功"}});
    });
    ASSERT_TRUE(server_.start());
    MVEndpointTable::configureWithArguments({"--platform-api-server=" + server_.hostURL()});
    ShareVale::distroyInstance();

    os::ui::Keyboard::sharedInstance().reset();
    window_ = std::make_shared<os::ui::Window>(os::ui::Screen::mainScreen().bounds());
    app_ = std::make_shared<os::ui::ApplicationDelegate>();
    app_->window = window_;
    os::ui::Application::sharedInstance().setDelegate(app_);
    page_ = std::make_shared<ReviewPage>(window_->bounds());
    window_->addSubview(page_);
    window_->makeKeyAndVisible();
    page_->bar = MVInputView::make();
    page_->bar->setDelegate(page_);
    page_->addSubview(page_->bar);
    page_->placeBar();
    os::testing::runUntilIdle();
  }
  void TearDown() override {
    window_->setHidden(true);
    os::testing::resetUI();
    os::testing::discardPendingWork();
    os::ui::Keyboard::sharedInstance().reset();
    ShareVale::distroyInstance();
    MVEndpointTable::setPlatformAPIServerURL("");
    os::graphics::Image::clearNamedCache();
  }

  MVInputView& bar() { return *page_->bar; }

  // Puts the sticker keyboard where the keyboard stand-in stands, and
  // answers its first page.
  std::shared_ptr<MVStickerPageView> hostEmojiKeyboard() {
    auto keyboard = bar().stickerKeyboard();
    EXPECT_EQ(bar().textView()->inputView(), keyboard);
    keyboard->setFrame(os::ui::Keyboard::sharedInstance().frame());
    window_->addSubview(keyboard);
    window_->layoutIfNeeded();
    auto pages = os::testing::findViews(keyboard, [](const os::ui::View& v) {
      auto* p = dynamic_cast<const MVStickerPageView*>(&v);
      return p && p->pageIndex() == 0 && !p->emojiButtons().empty();
    });
    EXPECT_FALSE(pages.empty());
    return pages.empty() ? nullptr : std::static_pointer_cast<MVStickerPageView>(pages[0]);
  }

  os::foundation::testsupport::ScopedEnvironment env_;
  PlatformAPIServer server_;
  std::shared_ptr<os::ui::Window> window_;
  std::shared_ptr<os::ui::ApplicationDelegate> app_;
  std::shared_ptr<ReviewPage> page_;
};

TEST_F(CommentBarE2ETest, ACommentTypedByHandReachesTheServerExactly) {
  auto placeholder = bar().textView()->placeholderLabel();
  EXPECT_EQ(bar().frame().size.height, 44);
  EXPECT_FALSE(placeholder->isHidden());
  const double restBottom = bar().frame().origin.y + 44;

  // The field: the system keyboard, typing.
  ASSERT_TRUE(os::testing::tap(bar().textView()));
  ASSERT_TRUE(bar().isFirstResponder());
  EXPECT_EQ(bar().keyboardType(), MVInputView::kKeyboardSystem);
  ASSERT_TRUE(os::testing::typeText(bar().textView(), "好玩x"));
  EXPECT_TRUE(placeholder->isHidden());

  // The emoji keyboard: a short press of its delete key takes the "x", two
  // emoji go in, another short press takes the second one whole.
  ASSERT_TRUE(os::testing::tap(bar().emojiBtn()));
  EXPECT_EQ(bar().keyboardType(), MVInputView::kKeyboardEmoji);
  os::testing::advance(0.5);
  auto sheet = hostEmojiKeyboard();
  ASSERT_TRUE(sheet);
  auto deleteKey = sheet->deleteButton();
  {
    auto press = os::testing::touchDown(deleteKey);
    ASSERT_TRUE(press.landed());
    os::testing::advance(0.05);
    ASSERT_TRUE(press.lift());
  }
  EXPECT_EQ(bar().plainText(), "好玩");
  const std::string first = sheet->emojis().at(0)->image();
  const std::string second = sheet->emojis().at(3)->image();
  ASSERT_TRUE(os::testing::tap(sheet->emojiButtons().at(0)));
  ASSERT_TRUE(os::testing::tap(sheet->emojiButtons().at(3)));
  EXPECT_EQ(bar().plainText(), "好玩" + first + second);
  {
    auto press = os::testing::touchDown(deleteKey);
    ASSERT_TRUE(press.landed());
    os::testing::advance(0.05);
    ASSERT_TRUE(press.lift());
  }
  EXPECT_EQ(bar().plainText(), "好玩" + first);
  // No repeat left running after the lift.
  os::testing::advance(1);
  EXPECT_EQ(bar().plainText(), "好玩" + first);

  // Back to the system keyboard: typing, a two-line paste, one delete.
  ASSERT_TRUE(os::testing::tap(bar().emojiBtn()));
  EXPECT_EQ(bar().keyboardType(), MVInputView::kKeyboardSystem);
  bar().stickerKeyboard()->removeFromSuperview();
  os::testing::advance(0.5);
  ASSERT_TRUE(os::testing::typeText(bar().textView(), " 赞\xF0\x9F\x91\x8D"));
  os::device::Pasteboard::generalPasteboard()->setString("第二行\n第三行");
  bar().textView()->paste();
  ASSERT_TRUE(os::testing::deleteBackward(bar().textView()));
  os::testing::advance(0.3);
  const std::string expected = "好玩" + first + " 赞\xF0\x9F\x91\x8D第二行\n第三";
  EXPECT_EQ(bar().plainText(), expected);
  EXPECT_GT(bar().frame().size.height, 44);  // two lines

  // Return sends; the page posts the plain text and clears the bar.
  ASSERT_TRUE(os::testing::pressReturn(bar().textView()));
  EXPECT_EQ(page_->posts, 1);
  ASSERT_TRUE(os::testing::runMainUntil([&] { return page_->answers > 0; }));
  EXPECT_FALSE(page_->failed);
  auto requests = server_.apiRequestsTo(kCommentPath);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].format, PlatformAPIServer::Format::Form);
  EXPECT_EQ(requests[0].parameters["content"].str(), expected);
  EXPECT_EQ(requests[0].parameters["gid"].str(), "42");

  os::testing::advance(0.5);
  EXPECT_EQ(bar().plainText(), "");
  EXPECT_FALSE(bar().isFirstResponder());
  EXPECT_FALSE(placeholder->isHidden());
  EXPECT_EQ(bar().frame().size.height, 44);
  EXPECT_DOUBLE_EQ(bar().frame().origin.y + 44, restBottom);
  EXPECT_FALSE(os::ui::Keyboard::sharedInstance().isVisible());
}

}  // namespace
