// The guides tab's segment container: its bar and pager, children built
// when their page is first shown, taps, swipes and the back control.
#include "platform/usercenter/MVSuStrategyVC.h"

#include <gtest/gtest.h>

#include "os/testing/UIInput.h"
#include "os/ui/Presentation.h"
#include "platform/net/ShareVale.h"
#include "platform/ui/MVSuWebVC.h"
#include "platform/usercenter/MVPingVC.h"
#include "platform/usercenter/MVStrategyVC.h"
#include "platform/usercenter/UserCentreListsTestSupport_test.h"

namespace {

class MVSuStrategyVCTest : public UserCentreListsTest {
 protected:
  std::shared_ptr<MVSuStrategyVC> open() {
    tab_ = std::dynamic_pointer_cast<MVSuStrategyVC>(MVUserCentrePages().makeStrategyVC());
    if (!tab_) return nullptr;
    nav_ = show(tab_);
    return tab_;
  }
  std::shared_ptr<os::ui::Button> segment(long tag) const {
    return std::dynamic_pointer_cast<os::ui::Button>(tab_->topView()->viewWithTag(tag));
  }
  bool built(std::size_t index) const {
    return tab_->childViewControllers().at(index)->isViewLoaded();
  }

  std::shared_ptr<MVSuStrategyVC> tab_;
  std::shared_ptr<os::ui::NavigationController> nav_;
};

TEST_F(MVSuStrategyVCTest, GuidesBuiltAtOnceReviewsNot) {
  ASSERT_NE(open(), nullptr);
  const auto& children = tab_->childViewControllers();
  ASSERT_EQ(children.size(), 2u);
  EXPECT_NE(std::dynamic_pointer_cast<MVStrategyVC>(children[0]), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<MVPingVC>(children[1]), nullptr);
  EXPECT_TRUE(built(0));
  EXPECT_FALSE(built(1));
  EXPECT_EQ(children[0]->view()->superview(), tab_->scrollView());
  ASSERT_TRUE(waitFor([&] { return requests("Sdkdetail/gonglue") == 1; }));
  EXPECT_EQ(requests("Sdkcomments/get"), 0u);
  EXPECT_EQ(os::ui::navigationItem(*tab_)->title(), "攻略");
  EXPECT_EQ(tab_->nowBtn(), segment(10));
  EXPECT_EQ(segment(10)->titleForState(os::ui::kControlStateNormal), "攻略");
  EXPECT_EQ(segment(11)->titleForState(os::ui::kControlStateNormal), "评论");
}

TEST_F(MVSuStrategyVCTest, TheBarIs240WideAndCentredOnNarrowAndWideScreens) {
  struct Case {
    bool landscape;
    double inset;
    double barY;
    double below;
  };
  for (const Case c : {Case{false, 0, 85, 49}, Case{false, 34, 109, 83}, Case{true, 0, 85, 49}}) {
    SCOPED_TRACE(testing::Message() << c.landscape << " " << c.inset);
    closeGame();
    openGame(c.landscape, c.inset);
    ASSERT_NE(open(), nullptr);
    const double w = tab_->view()->bounds().size.width;
    const double h = tab_->view()->bounds().size.height;
    EXPECT_EQ(tab_->topView()->frame(), os::ui::Rect((w - 240) / 2, c.barY, 240, 36));
    const double top = c.barY + 36 + 21;
    EXPECT_EQ(tab_->scrollView()->frame(), os::ui::Rect(0, top, w, h - top - c.below));
    EXPECT_EQ(tab_->scrollView()->contentSize().width, 2 * w);
    EXPECT_EQ(segment(11)->frame(), os::ui::Rect(120, 0, 120, 36));
  }
}

TEST_F(MVSuStrategyVCTest, ATapOnTheSelectedSegmentDoesNothing) {
  ASSERT_NE(open(), nullptr);
  ASSERT_TRUE(waitFor([&] { return requests("Sdkdetail/gonglue") == 1; }));
  ASSERT_TRUE(os::testing::tap(segment(10)));
  os::testing::advance(1);
  EXPECT_EQ(tab_->scrollView()->contentOffset().x, 0);
  EXPECT_TRUE(segment(10)->isSelected());
  EXPECT_FALSE(built(1));
  os::testing::runUntilIdle();
  EXPECT_EQ(requests("Sdkdetail/gonglue"), 1u);
}

TEST_F(MVSuStrategyVCTest, ReviewsAreBuiltWhenTheScrollEndsAndOnlyOnce) {
  ASSERT_NE(open(), nullptr);
  ASSERT_TRUE(os::testing::tap(segment(11)));
  EXPECT_TRUE(segment(11)->isSelected());
  EXPECT_FALSE(segment(10)->isSelected());
  os::testing::advance(0.2);
  EXPECT_FALSE(built(1)) << "built before the animation ended";
  os::testing::advance(0.2);
  const double w = tab_->scrollView()->frame().size.width;
  EXPECT_EQ(tab_->scrollView()->contentOffset().x, w);
  ASSERT_TRUE(built(1));
  auto reviews = tab_->childViewControllers()[1];
  EXPECT_EQ(reviews->view()->frame().origin.x, w);
  ASSERT_TRUE(waitFor([&] { return requests("Sdkcomments/get") == 1; }));

  ASSERT_TRUE(os::testing::tap(segment(10)));
  os::testing::advance(0.5);
  ASSERT_TRUE(os::testing::tap(segment(11)));
  os::testing::advance(0.5);
  os::testing::runUntilIdle();
  EXPECT_EQ(tab_->childViewControllers()[1], reviews);
  EXPECT_EQ(requests("Sdkcomments/get"), 1u);
  EXPECT_EQ(requests("Sdkdetail/gonglue"), 1u);
}

TEST_F(MVSuStrategyVCTest, ASwipeSelectsReviews) {
  ASSERT_NE(open(), nullptr);
  auto pager = tab_->scrollView();
  const double w = pager->frame().size.width;
  pager->setContentOffset({w, 0});
  tab_->scrollViewDidEndDecelerating(*pager);
  os::testing::runUntilIdle();
  EXPECT_TRUE(built(1));
  EXPECT_EQ(tab_->nowBtn(), segment(11));
  EXPECT_TRUE(segment(11)->isSelected());
  EXPECT_FALSE(segment(10)->isSelected());
  ASSERT_TRUE(waitFor([&] { return requests("Sdkcomments/get") == 1; }));
}

TEST_F(MVSuStrategyVCTest, BackClosesAndShowsTheButtonUnlessThePlayerHidIt) {
  for (bool hidden : {false, true}) {
    SCOPED_TRACE(hidden);
    int shown = 0;
    MVSuWebVC::setShowFloatingButton([&] { ++shown; });
    ShareVale::sharedInstance().isHideSuspend = hidden;
    tab_ = std::make_shared<MVSuStrategyVC>();
    nav_ = std::make_shared<os::ui::NavigationController>(tab_);
    os::ui::presentViewController(*root_, nav_, false);
    os::testing::advance(1);
    ASSERT_EQ(os::ui::presentedViewController(*root_), nav_);
    tab_->goBack();
    os::testing::advance(1);
    EXPECT_EQ(os::ui::presentedViewController(*root_), nullptr);
    EXPECT_EQ(shown, hidden ? 0 : 1);
  }
  ShareVale::sharedInstance().isHideSuspend = false;
  MVSuWebVC::setShowFloatingButton(nullptr);
}

}  // namespace
