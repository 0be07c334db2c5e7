// The welfare tab's segment container: its bar and pager, children built
// when their page is first shown, taps, swipes and the back control.
#include "platform/usercenter/MVSuWelfareVC.h"

#include <gtest/gtest.h>

#include "os/testing/UIInput.h"
#include "os/ui/Presentation.h"
#include "platform/net/ShareVale.h"
#include "platform/ui/MVSuWebVC.h"
#include "platform/usercenter/MVActivityVC.h"
#include "platform/usercenter/MVGiftVC.h"
#include "platform/usercenter/MVServerVC.h"
#include "platform/usercenter/MVWelfareVC.h"
#include "platform/usercenter/UserCentreListsTestSupport_test.h"

namespace {

// Opens the welfare tab and looks at it from outside: the bar through segment tags, the pages
// through the child controllers. open() has to succeed before segment() or built() is used, since
// both dereference welfare_.
class MVSuWelfareVCTest : public UserCentreListsTest {
 protected:
  std::shared_ptr<MVSuWelfareVC> open() {
    welfare_ = std::dynamic_pointer_cast<MVSuWelfareVC>(MVUserCentrePages().makeWelfareVC());
    if (!welfare_) return nullptr;
    nav_ = show(welfare_);
    return welfare_;
  }
  // Tags start at 10 in bar order, so page index i has tag 10 + i: the gifts, index 2, are tag 12.
  // A tag that is not in the bar gives null.
  std::shared_ptr<os::ui::Button> segment(long tag) const {
    return std::dynamic_pointer_cast<os::ui::Button>(welfare_->topView()->viewWithTag(tag));
  }
  // Asks isViewLoaded() and not view(), because reading view() would load the page and make the
  // answer true.
  bool built(std::size_t index) const {
    return welfare_->childViewControllers().at(index)->isViewLoaded();
  }

  std::shared_ptr<MVSuWelfareVC> welfare_;
  std::shared_ptr<os::ui::NavigationController> nav_;
};

TEST_F(MVSuWelfareVCTest, ChildrenInOrderAndOnlyTheFirstBuilt) {
  ASSERT_NE(open(), nullptr);
  const auto& children = welfare_->childViewControllers();
  ASSERT_EQ(children.size(), 4u);
  EXPECT_NE(std::dynamic_pointer_cast<MVWelfareVC>(children[0]), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<MVActivityVC>(children[1]), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<MVGiftVC>(children[2]), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<MVServerVC>(children[3]), nullptr);
  EXPECT_TRUE(built(0));
  EXPECT_FALSE(built(1) || built(2) || built(3));
  // Reading view() here builds nothing new, as the first page was just found loaded.
  EXPECT_EQ(children[0]->view()->superview(), welfare_->scrollView());
  ASSERT_TRUE(waitFor([&] { return requests("Sdkdetail/fuli") == 1; }));
  // The counts are unsigned, so a sum of 0 means that none of the three other pages has sent its
  // request.
  EXPECT_EQ(
      requests("Sdkdetail/gameActivity") + requests("Sdkdetail/card") + requests("Server/lists2"),
      0u);
  EXPECT_EQ(os::ui::navigationItem(*welfare_)->title(), "福利");
  EXPECT_EQ(welfare_->nowBtn(), segment(10));
  EXPECT_TRUE(segment(10)->isSelected());
  const char* titles[] = {"福利", "活动", "礼包", "开服"};
  for (long i = 0; i < 4; ++i) {
    EXPECT_EQ(segment(10 + i)->titleForState(os::ui::kControlStateNormal), titles[i]);
  }
}

// The inset moves both ends of the pager. Without one, the bar at 85 puts the pager's top at 85 +
// 36 + 21 = 142 and leaves 49 below. With 34, the top is 109 + 57 = 166 and the space below is 49
// + 34 = 83.
TEST_F(MVSuWelfareVCTest, BarAndPagerWithAndWithoutABottomInset) {
  struct Case {
    double inset;
    double barY;
    double below;
  };
  for (const Case c : {Case{0, 85, 49}, Case{34, 109, 83}}) {
    SCOPED_TRACE(c.inset);
    // The game is opened again for each case so that the page is laid out with that case's inset;
    // open() then replaces welfare_ and nav_.
    closeGame();
    openGame(false, c.inset);
    ASSERT_NE(open(), nullptr);
    const double w = welfare_->view()->bounds().size.width;
    const double h = welfare_->view()->bounds().size.height;
    EXPECT_EQ(welfare_->topView()->frame(), os::ui::Rect(32, c.barY, w - 64, 36));
    const double top = c.barY + 36 + 21;
    EXPECT_EQ(welfare_->scrollView()->frame(), os::ui::Rect(0, top, w, h - top - c.below));
    EXPECT_EQ(welfare_->scrollView()->contentSize().width, 4 * w);
    EXPECT_EQ(segment(13)->frame(), os::ui::Rect(3 * (w - 64) / 4, 0, (w - 64) / 4, 36));
  }
}

TEST_F(MVSuWelfareVCTest, ATapOnTheSelectedSegmentDoesNothing) {
  ASSERT_NE(open(), nullptr);
  ASSERT_TRUE(os::testing::tap(segment(10)));
  os::testing::advance(1);
  EXPECT_EQ(welfare_->scrollView()->contentOffset().x, 0);
  EXPECT_TRUE(segment(10)->isSelected());
  EXPECT_FALSE(built(1) || built(2) || built(3));
}

// The tap moves the selection at once, but the page is built when the scroll animation ends, which
// the two steps of 0.2 place between 0.2 and 0.4 seconds.
TEST_F(MVSuWelfareVCTest, GiftsAreBuiltWhenTheScrollEndsAndOnlyOnce) {
  ASSERT_NE(open(), nullptr);
  ASSERT_TRUE(os::testing::tap(segment(12)));
  EXPECT_TRUE(segment(12)->isSelected());
  EXPECT_FALSE(segment(10)->isSelected());
  os::testing::advance(0.2);
  EXPECT_FALSE(built(2)) << "built before the animation ended";
  os::testing::advance(0.2);
  const double w = welfare_->scrollView()->frame().size.width;
  EXPECT_EQ(welfare_->scrollView()->contentOffset().x, 2 * w);
  ASSERT_TRUE(built(2));
  EXPECT_FALSE(built(1)) << "the page passed on the way is not built";
  auto gifts = welfare_->childViewControllers()[2];
  EXPECT_EQ(gifts->view()->frame().origin.x, 2 * w);
  ASSERT_TRUE(waitFor([&] { return requests("Sdkdetail/card") == 1; }));

  // Leaving and coming back must find the same controller and send no second request, which shows
  // that a page once built is kept.
  ASSERT_TRUE(os::testing::tap(segment(10)));
  os::testing::advance(0.5);
  ASSERT_TRUE(os::testing::tap(segment(12)));
  os::testing::advance(0.5);
  EXPECT_EQ(welfare_->childViewControllers()[2], gifts);
  EXPECT_EQ(requests("Sdkdetail/card"), 1u);
}

TEST_F(MVSuWelfareVCTest, ASwipeSelectsItsSegment) {
  ASSERT_NE(open(), nullptr);
  auto pager = welfare_->scrollView();
  const double w = pager->frame().size.width;
  // A swipe that settles on the second page.
  pager->setContentOffset({w, 0});
  // Setting the offset only places the pager, so the end of the swipe is reported by hand; that
  // call is what selects the segment and builds the page.
  welfare_->scrollViewDidEndDecelerating(*pager);
  os::testing::runUntilIdle();
  EXPECT_EQ(pager->contentOffset().x, w);
  EXPECT_TRUE(built(1));
  EXPECT_EQ(welfare_->nowBtn(), segment(11));
  EXPECT_TRUE(segment(11)->isSelected());
  EXPECT_FALSE(segment(10)->isSelected());
  ASSERT_TRUE(waitFor([&] { return requests("Sdkdetail/gameActivity") == 1; }));
}

TEST_F(MVSuWelfareVCTest, BackClosesAndShowsTheButtonUnlessThePlayerHidIt) {
  for (bool hidden : {false, true}) {
    SCOPED_TRACE(hidden);
    int shown = 0;
    // The hook is static and captures the local counter by reference, so each round installs its
    // own and the test clears it after the loop.
    MVSuWebVC::setShowFloatingButton([&] { ++shown; });
    ShareVale::sharedInstance().isHideSuspend = hidden;
    welfare_ = std::make_shared<MVSuWelfareVC>();
    nav_ = std::make_shared<os::ui::NavigationController>(welfare_);
    // Presented over the root so that goBack() has a presentation to dismiss, which the null check
    // after it confirms.
    os::ui::presentViewController(*root_, nav_, false);
    os::testing::advance(1);
    ASSERT_EQ(os::ui::presentedViewController(*root_), nav_);
    welfare_->goBack();
    os::testing::advance(1);
    EXPECT_EQ(os::ui::presentedViewController(*root_), nullptr);
    // Closing calls the hook once when isHideSuspend is false and not at all when it is true.
    EXPECT_EQ(shown, hidden ? 0 : 1);
  }
  MVSuWebVC::setShowFloatingButton(nullptr);
}

}  // namespace
