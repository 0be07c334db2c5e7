// The guides tab's reviews end to end, no doubles: after a login through
// the real login window, the floating button opens the user centre; the
// fourth tab's "评论" segment lists the reviews; a review typed through the
// comment bar (text with "&", "=", "+" and CJK, a key of the emoji keyboard,
// a pasted U+1F600, one emoji deleted) reaches the platform API stand-in as
// the exact UTF-8 of the bar's plain text and a pull-down lists it; its
// detail takes an answer (with "pid"); two taps on a like button before the
// first reply count one like and leave the button disabled.
#include <gtest/gtest.h>

#include <string>

#include "os/base/Describe.h"
#include "os/device/Pasteboard.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/UserDefaults.h"
#include "os/testing/UI.h"
#include "os/testing/UIInput.h"
#include "os/ui/Keyboard.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/Presentation.h"
#include "os/ui/TabBar.h"
#include "platform/account/MVLoginVC.h"
#include "platform/account/MVSubView.h"
#include "platform/net/ShareVale.h"
#include "platform/ui/ROZWindowManager.h"
#include "platform/ui/input/MVStickerPageView.h"
#include "platform/ui/input/PPQueuingScrollView.h"
#include "platform/ui/refresh/MVRefreshHeader.h"
#include "platform/ui/refresh/UIScrollView+MVRefresh.h"
#include "platform/usercenter/MVPingCell.h"
#include "platform/usercenter/MVPingTwoVC.h"
#include "platform/usercenter/MVPingVC.h"
#include "platform/usercenter/MVStrategyVC.h"
#include "platform/usercenter/MVSuStrategyVC.h"
#include "platform/usercenter/MVSuTabBarVC.h"
#include "platform/usercenter/ROZHelperBtn.h"
#include "tests/e2e/PlatformLoginFixture_test.h"
#include "tests/servers/PlatformAPIServer.h"

namespace {

class UserCentreReviewsE2E : public e2e::PlatformLoginFixture {
 protected:
  UserCentreReviewsE2E() : PlatformLoginFixture("user-centre-reviews-e2e-") {}

  void SetUp() override {
    os::foundation::UserDefaults::resetStandardUserDefaults();
    GameHostFixture::SetUp();
    ASSERT_TRUE(platform_.start());
    ASSERT_NO_FATAL_FAILURE(installPlatformBundle());
    ShareVale::distroyInstance();
    installPlatformScreens();

    PlatformAPIServer::Account player;
    player.name = "player01";
    player.password = "secret1";
    player.subAccounts = {{"sub-player01-1", "一号", "sign-1", "1747699300"}};
    player.lastSubAccount = player.subAccounts[0].username;
    platform_.addAccount(player);
    platform_.setGuides({{"新手攻略", "2026-12-01", "", platform_.url("guide/1")}});
    PlatformAPIServer::Review liked;
    liked.id = 1;
    liked.author = "老玩家";
    liked.content = "画面很好";
    liked.likes = 8;
    liked.level = 1;
    liked.goldCoins = 50;
    PlatformAPIServer::Review plain;
    plain.id = 2;
    plain.author = "新玩家";
    plain.content = "还行";
    plain.likes = 3;
    platform_.setReviews({liked, plain});
  }

  std::shared_ptr<os::ui::NavigationController> guidesTab() const {
    return std::dynamic_pointer_cast<os::ui::NavigationController>(
        tabBar()->viewControllers().at(3));
  }
  static bool tapAndSettle(const os::ui::ViewPtr& view) {
    if (!view || !os::testing::tap(view)) return false;
    os::testing::advance(1);
    return true;
  }
  static bool until(const std::function<bool()>& done) {
    if (!os::testing::runMainUntil(done)) return false;
    os::testing::runUntilIdle();
    return true;
  }
  template <class Cell>
  static std::shared_ptr<Cell> cellAt(const std::shared_ptr<os::ui::TableView>& table, long row) {
    table->layoutIfNeeded();
    return std::dynamic_pointer_cast<Cell>(table->cellForRowAtIndexPath({0, row}));
  }
  // The row of the review list showing the text (-1 when none).
  static long rowWithContent(const std::shared_ptr<MVPingVC>& list, const std::string& text) {
    for (std::size_t i = 0; i < list->dataSource().count(); ++i) {
      auto model = list->dataSource()[i].objectAs<MVPingModel>();
      if (model && model->content == os::Value(text)) return static_cast<long>(i);
    }
    return -1;
  }
};

TEST_F(UserCentreReviewsE2E, AReviewFromTheBarItsAnswerAndALike) {
  launchWithPlatform();
  ASSERT_TRUE(passwordLogin());
  ASSERT_TRUE(openUserCentreFromButton());
  auto bar = tabBar()->tabBar();
  ASSERT_TRUE(tapAndSettle(bar->buttonForItem(bar->items()[3].get())));
  auto tab = std::dynamic_pointer_cast<MVSuStrategyVC>(guidesTab()->viewControllers().front());
  ASSERT_NE(tab, nullptr);
  auto guides = std::dynamic_pointer_cast<MVStrategyVC>(tab->childViewControllers()[0]);
  ASSERT_TRUE(until([&] { return guides->dataSource().count() == 1; }));

  // "评论": the reviews, most liked first.
  ASSERT_TRUE(tapAndSettle(tab->topView()->viewWithTag(11)));
  auto reviews = std::dynamic_pointer_cast<MVPingVC>(tab->childViewControllers()[1]);
  ASSERT_NE(reviews, nullptr);
  ASSERT_TRUE(until([&] { return reviews->dataSource().count() == 2; }));
  EXPECT_EQ(platform_.apiRequestsTo("Sdkcomments/get").back().parameters["px"], os::Value("1"));

  // A review typed through the bar: text, a key of the emoji keyboard, a
  // pasted U+1F600, another key, and the delete key taking that one away.
  auto input = reviews->inputView();
  ASSERT_TRUE(tapAndSettle(input->textView()));
  ASSERT_TRUE(os::testing::typeText(input->textView(), "A&B=C+D 好玩"));
  ASSERT_TRUE(tapAndSettle(input->emojiBtn()));
  ASSERT_EQ(input->keyboardType(), MVInputView::kKeyboardEmoji);
  // The stand-in keyboard draws nothing: the emoji keyboard is put where the
  // keyboard is, over the window, so its keys take taps.
  auto keyboard = input->stickerKeyboard();
  keyboard->setFrame(os::ui::Keyboard::sharedInstance().frame());
  input->window()->addSubview(keyboard);
  input->window()->layoutIfNeeded();
  auto keys =
      std::dynamic_pointer_cast<MVStickerPageView>(keyboard->queuingScrollView()->centerView());
  ASSERT_NE(keys, nullptr);
  keys->layoutIfNeeded();
  ASSERT_TRUE(os::testing::tap(keys->emojiButtons()[0]));
  os::device::Pasteboard::generalPasteboard()->setString(std::string("\xF0\x9F\x98\x80"));
  input->textView()->paste();
  ASSERT_TRUE(os::testing::tap(keys->emojiButtons()[1]));
  ASSERT_TRUE(os::testing::tap(keys->deleteButton()));
  const std::string typed = input->plainText();
  EXPECT_EQ(typed.rfind("A&B=C+D 好玩", 0), 0u);
  EXPECT_NE(typed.find("\xF0\x9F\x98\x80"), std::string::npos);
  EXPECT_GT(typed.size(), std::string("A&B=C+D 好玩\xF0\x9F\x98\x80").size()) << "the emoji key";
  ASSERT_TRUE(tapAndSettle(keyboard->sendButton()));
  EXPECT_EQ(input->plainText(), "");
  keyboard->removeFromSuperview();
  ASSERT_TRUE(until([&] { return platform_.apiRequestCount("Sdkcomments/commit") == 1; }));
  const auto post = platform_.apiRequestsTo("Sdkcomments/commit").back();
  EXPECT_EQ(post.parameters["content"], os::Value(typed)) << "exactly as typed";
  // The stand-in records a request as it arrives and stores the review once
  // it has handled it: wait for the review itself.
  ASSERT_TRUE(until([&] {
    const auto all = platform_.reviews();
    return !all.empty() && all.back().content == typed;
  }));
  ASSERT_TRUE(
      until([&] { return os::testing::findViewByText(reviews->view(), "评论成功") != nullptr; }));

  // A pull-down lists it.
  MV_header(*reviews->tableView())->beginRefreshing();
  os::testing::advance(1);
  ASSERT_TRUE(until([&] { return rowWithContent(reviews, typed) >= 0; }));
  os::testing::advance(1);
  const long row = rowWithContent(reviews, typed);
  auto cell = cellAt<MVPingCell>(reviews->tableView(), row);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->showL.lock()->text(), typed);

  // Its detail takes an answer.
  ASSERT_TRUE(tapAndSettle(cell));
  auto detail = std::dynamic_pointer_cast<MVPingTwoVC>(guidesTab()->viewControllers().back());
  ASSERT_NE(detail, nullptr);
  const long long id = detail->headModel->Id.integerValue();
  EXPECT_EQ(id, platform_.reviews().back().id);
  ASSERT_TRUE(until([&] { return detail->showRefreshFooter(); }));
  auto answerBar = detail->inputView();
  ASSERT_TRUE(tapAndSettle(answerBar->textView()));
  ASSERT_TRUE(os::testing::typeText(answerBar->textView(), "谢谢支持"));
  ASSERT_TRUE(tapAndSettle(answerBar->sendBtn()));
  ASSERT_TRUE(until([&] { return platform_.apiRequestCount("Sdkcomments/commit") == 2; }));
  const auto answer = platform_.apiRequestsTo("Sdkcomments/commit").back();
  EXPECT_EQ(answer.parameters["pid"], os::Value(std::to_string(id)));
  EXPECT_EQ(answer.parameters["content"], os::Value("谢谢支持"));
  ASSERT_TRUE(until([&] { return platform_.reviews().back().parent == id; }));
  ASSERT_TRUE(
      until([&] { return os::testing::findViewByText(detail->view(), "回复成功") != nullptr; }));
  auto item = os::ui::navigationItem(*detail)->leftBarButtonItem();
  ASSERT_TRUE(item && tapAndSettle(item->customView()));
  ASSERT_EQ(guidesTab()->viewControllers().back(), tab);

  // Two taps on a like before the first reply: one like, the button off.
  const long likedRow = rowWithContent(reviews, "画面很好");
  ASSERT_GE(likedRow, 0);
  auto likedCell = cellAt<MVPingCell>(reviews->tableView(), likedRow);
  auto likeButton = likedCell->goodBtn.lock();
  platform_.hold("Sdkcomments/good");
  ASSERT_TRUE(os::testing::tap(likeButton));
  ASSERT_TRUE(os::testing::tap(likeButton));
  ASSERT_TRUE(until([&] { return platform_.apiRequestCount("Sdkcomments/good") == 2; }));
  platform_.release("Sdkcomments/good");
  ASSERT_TRUE(until([&] { return likedCell->numberL.lock()->text() == "9"; }));
  EXPECT_FALSE(likeButton->isEnabled());
  EXPECT_TRUE(platform_.liked("player01", 1));
  EXPECT_EQ(platform_.reviews().front().likes, 9);
}

}  // namespace
