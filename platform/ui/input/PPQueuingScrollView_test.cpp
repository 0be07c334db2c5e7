/*
 * Drives the scroll view with simulated drags and page turns and checks slots, insets, offset,
 * pool and focus after it settles. Pages acts as delegate and hands out numbered TestPage views,
 * from the pool where it can; the counters in both tell reuse from creation. The fixture puts a
 * view of width 300 without padding into a window, show() displays a first page and lets layout
 * fetch its neighbours, and the swipe helpers turn from there. A settled view rests at offset w
 * whatever page is shown, so pages are told apart by index or by view.
 */
#include "platform/ui/input/PPQueuingScrollView.h"

#include <gtest/gtest.h>

#include "os/dispatch/Testing.h"
#include "os/testing/UI.h"
#include "os/testing/UIInput.h"
#include "os/ui/Window.h"

namespace {

using os::ui::Point;
using os::ui::Rect;
using os::ui::ViewPtr;

// A page that records what the scroll view does to it: how often it was prepared for reuse and how
// often it gained or lost focus.
struct TestPage : os::ui::View, PPReusablePage {
  long index = -1;
  int reuses = 0;
  int becameFocus = 0, resignedFocus = 0;
  std::string identifier = "page";
  bool isNonreusable = false, isFocused = false;

  void prepareForReuse() override {
    ++reuses;
    // Cleared so that a reused page has a valid index only if the delegate numbered it again.
    index = -1;
  }
  const std::string& reuseIdentifier() const override { return identifier; }
  void setReuseIdentifier(std::string id) override { identifier = std::move(id); }
  bool nonreusable() const override { return isNonreusable; }
  void setNonreusable(bool b) override { isNonreusable = b; }
  bool focused() const override { return isFocused; }
  void setFocused(bool b) override { isFocused = b; }
  void didBecomeFocusPage() override { ++becameFocus; }
  void didResignFocusPage() override { ++resignedFocus; }
};

// −2 stands for no page, or a view of another type; −1 is a TestPage without a number.
long indexOf(const ViewPtr& v) {
  auto p = std::dynamic_pointer_cast<TestPage>(v);
  return p ? p->index : -2;
}

// Pages 0 ..< count, taken from the pool when it has one.
struct Pages : PPQueuingScrollViewDelegate {
  long count = 0;
  int made = 0;
  std::vector<std::pair<long, long>> focusChanges;  // (new, previous)
  ViewPtr page(PPQueuingScrollView& sv, long index) {
    // Tested before the pool is touched, so a question past either end does not use up a pooled
    // page.
    if (index < 0 || index >= count) return nullptr;
    auto p = std::dynamic_pointer_cast<TestPage>(sv.reusableViewWithIdentifer("page"));
    if (!p) {
      p = std::make_shared<TestPage>();
      ++made;
    }
    p->index = index;
    return p;
  }
  ViewPtr queuingScrollView_viewBeforeView(PPQueuingScrollView& sv, const ViewPtr& v) override {
    return page(sv, indexOf(v) - 1);
  }
  ViewPtr queuingScrollView_viewAfterView(PPQueuingScrollView& sv, const ViewPtr& v) override {
    return page(sv, indexOf(v) + 1);
  }
  void queuingScrollViewChangedFocusView(PPQueuingScrollView& sv, const ViewPtr& prev) override {
    // focusView is already the new page here; the first page shown is recorded with −2 as its
    // predecessor.
    focusChanges.push_back({indexOf(sv.focusView()), indexOf(prev)});
  }
};

class PPQueuingScrollViewTest : public ::testing::Test {
 protected:
  static constexpr double w = 300;
  void SetUp() override {
    window = std::make_shared<os::ui::Window>(Rect(0, 0, 320, 480));
    window->makeKeyAndVisible();
    sv = std::make_shared<PPQueuingScrollView>(Rect(10, 100, w, 200));
    sv->setPagePadding(0);
    window->addSubview(sv);
    // Held by the fixture, because PPQueuingScrollView itself keeps a weak reference to its
    // delegate.
    pages = std::make_shared<Pages>();
    sv->setDelegate(pages);
  }
  void TearDown() override {
    os::testing::resetUI();
    os::testing::discardPendingWork();
  }
  void show(long count, long first = 0) {
    // Set before the page is made, since page() refuses an index outside the count.
    pages->count = count;
    sv->displayView(pages->page(*sv, first));
    os::testing::runUntilIdle();
  }
  // A finger drags the content to the offset and lets go; the clock runs
  // until everything has settled.
  void swipeTo(double x) {
    // A failed ASSERT returns from this helper only; the calling test runs on.
    ASSERT_TRUE(os::testing::dragScrollView(sv, {x, 0}));
    ASSERT_TRUE(os::testing::releaseScrollView(sv));
    os::testing::advance(2);
  }
  void swipeToNext() { swipeTo(2 * w); }
  void swipeToPrevious() { swipeTo(0); }

  std::shared_ptr<os::ui::Window> window;
  std::shared_ptr<PPQueuingScrollView> sv;
  std::shared_ptr<Pages> pages;
};

TEST_F(PPQueuingScrollViewTest, ASinglePageClosesBothSides) {
  EXPECT_EQ(sv->location(), PPQueuingScrollView::kLocationUnarranged);
  show(1);
  EXPECT_EQ(sv->location(), PPQueuingScrollView::kLocationAlone);
  EXPECT_EQ(sv->contentInset().left, -w);
  EXPECT_EQ(sv->contentInset().right, -w);
  EXPECT_EQ(sv->contentOffset(), (Point{w, 0}));
  EXPECT_EQ(sv->contentSize().width, 3 * w);
  EXPECT_EQ(sv->centerView()->frame(), Rect(w, 0, w, 200));
  ViewPtr only = sv->centerView();
  // With no neighbour in either slot updateForBounds has nothing to shift, whatever offset the
  // drag reaches.
  swipeToNext();
  swipeToPrevious();
  EXPECT_EQ(sv->centerView(), only);
  EXPECT_EQ(sv->contentOffset(), (Point{w, 0}));
  EXPECT_EQ(sv->allViews().size(), 1u);
}

TEST_F(PPQueuingScrollViewTest, TwoPagesOpenOnlyTheSideWithANeighbour) {
  show(2);
  EXPECT_EQ(sv->location(), PPQueuingScrollView::kLocationFirst);
  EXPECT_EQ(sv->contentInset().left, -w);
  EXPECT_EQ(sv->contentInset().right, 10 * w);

  swipeToPrevious();  // blocked
  EXPECT_EQ(indexOf(sv->centerView()), 0);
  EXPECT_EQ(sv->contentOffset(), (Point{w, 0}));

  swipeToNext();
  EXPECT_EQ(indexOf(sv->centerView()), 1);
  // The old centre page moved over; the delegate was asked only for page 2, which does not exist.
  EXPECT_EQ(indexOf(sv->leftView()), 0);
  EXPECT_EQ(sv->rightView(), nullptr);
  EXPECT_EQ(sv->location(), PPQueuingScrollView::kLocationLast);
  EXPECT_EQ(sv->contentInset().left, 10 * w);
  EXPECT_EQ(sv->contentInset().right, -w);
  EXPECT_EQ(sv->contentOffset(), (Point{w, 0}));

  swipeToNext();  // blocked
  EXPECT_EQ(indexOf(sv->centerView()), 1);
  swipeToPrevious();
  EXPECT_EQ(indexOf(sv->centerView()), 0);
  EXPECT_EQ(sv->location(), PPQueuingScrollView::kLocationFirst);
  // The slot dropped at each shift was the empty one.
  EXPECT_TRUE(sv->reusableViewSets().empty() || sv->reusableViewSets().at("page").empty());
  // Pages 0 and 1 just change slots and are not asked for again while both are held.
  EXPECT_EQ(pages->made, 2);
}

TEST_F(PPQueuingScrollViewTest, APageThatLeavesComesBackFromThePoolForTheNextIndex) {
  show(4);
  auto first = std::dynamic_pointer_cast<TestPage>(sv->centerView());
  swipeToNext();
  EXPECT_EQ(sv->location(), PPQueuingScrollView::kLocationMiddle);
  // The left slot was empty at this turn, so page 0 only moved into it.
  EXPECT_EQ(first->reuses, 0);
  EXPECT_EQ(sv->contentOffset(), (Point{w, 0}));

  swipeToNext();  // page 0 falls out; page 3 is asked for and gets its view
  EXPECT_EQ(indexOf(sv->centerView()), 2);
  EXPECT_EQ(sv->rightView(), first);
  EXPECT_EQ(first->index, 3);
  EXPECT_EQ(first->reuses, 1);
  EXPECT_EQ(first->superview().get(), sv.get());
  EXPECT_EQ(first->frame(), Rect(2 * w, 0, w, 200));
  // Four indexes are covered by three views: 0, 1 and 2 were made, and 3 took over the first.
  EXPECT_EQ(pages->made, 3);
  EXPECT_EQ(sv->contentOffset(), (Point{w, 0}));

  swipeToNext();
  EXPECT_EQ(indexOf(sv->centerView()), 3);
  EXPECT_EQ(sv->location(), PPQueuingScrollView::kLocationLast);
  // Page 1 fell out and index 4 does not exist, so only pages 2 and 3 remain.
  EXPECT_EQ(sv->subviews().size(), 2u) << "the dropped page left the view";
  EXPECT_EQ(sv->contentOffset(), (Point{w, 0}));

  // Focus followed every turn.
  EXPECT_TRUE(first->isFocused);
  EXPECT_EQ(pages->focusChanges.back(), (std::pair<long, long>{3, 2}));
}

TEST_F(PPQueuingScrollViewTest, OneViewAnsweredAsBothNeighboursStaysInTheView) {
  struct Same : PPQueuingScrollViewDelegate {
    ViewPtr centre = std::make_shared<TestPage>();
    ViewPtr both = std::make_shared<TestPage>();
    ViewPtr queuingScrollView_viewBeforeView(PPQueuingScrollView&, const ViewPtr& v) override {
      return v == centre ? both : nullptr;
    }
    ViewPtr queuingScrollView_viewAfterView(PPQueuingScrollView&, const ViewPtr& v) override {
      return v == centre ? both : nullptr;
    }
  };
  auto same = std::make_shared<Same>();
  sv->setDelegate(same);
  sv->displayView(same->centre);
  os::testing::runUntilIdle();
  // One view fills both slots, so after layout it has the frame of the right side, which is set
  // last.
  EXPECT_EQ(sv->leftView(), same->both);
  EXPECT_EQ(sv->rightView(), same->both);
  // The turn finds left and right equal and skips the pooling, which would otherwise remove the
  // page that becomes the centre.
  swipeToNext();
  EXPECT_EQ(sv->centerView(), same->both);
  EXPECT_EQ(same->both->superview().get(), sv.get());
  EXPECT_TRUE(sv->reusableViewSets().empty() || sv->reusableViewSets().at("page").empty())
      << "a page still shown is not pooled";
}

TEST_F(PPQueuingScrollViewTest, TurnsByCodeOnlyFromAnExactRestingOffset) {
  show(3);
  // Offset 350 is short of 2w = 600, so no slots shift, and short of 1.5w = 450, so the focus
  // stays too.
  ASSERT_TRUE(os::testing::dragScrollView(sv, {w + 50, 0}));
  EXPECT_FALSE(sv->contentOffsetIsValid());
  sv->scrollToNextPageAnimated(true);
  EXPECT_EQ(sv->targetContentOffset(), (Point{0, 0})) << "ignored mid-drag";
  EXPECT_EQ(sv->contentOffset(), (Point{w + 50, 0}));
  ASSERT_TRUE(os::testing::releaseScrollView(sv));
  os::testing::advance(2);
  EXPECT_EQ(indexOf(sv->centerView()), 0);
  EXPECT_TRUE(sv->contentOffsetIsValid());

  sv->scrollToNextPageAnimated(true);
  EXPECT_EQ(sv->targetContentOffset(), (Point{2 * w, 0}));
  os::testing::advance(1);
  EXPECT_EQ(indexOf(sv->centerView()), 1);
  // The shift took w off the offset; the stored target is not adjusted.
  EXPECT_EQ(sv->contentOffset(), (Point{w, 0}));
  // The offset goes from 300 to 0, where the next layout shifts the slots to the right and adds
  // 300 again.
  sv->scrollToPreviousPageAnimated(false);
  os::testing::runUntilIdle();
  EXPECT_EQ(indexOf(sv->centerView()), 0);
  EXPECT_EQ(sv->contentOffset(), (Point{w, 0}));
}

TEST_F(PPQueuingScrollViewTest, DisplayingPoolsTheOldPagesButNotTheOneShownAgain) {
  show(3, 1);
  ViewPtr centre = sv->centerView(), left = sv->leftView(), right = sv->rightView();
  sv->displayView(centre);
  EXPECT_EQ(sv->location(), PPQueuingScrollView::kLocationUnarranged);
  EXPECT_EQ(sv->reusableViewSets().at("page").size(), 2u) << "the two side pages";
  EXPECT_EQ(centre->superview().get(), sv.get());
  EXPECT_EQ(left->superview(), nullptr);
  // This also takes a page out of the pool, so the following layout finds one view there and has a
  // second one made.
  EXPECT_EQ(sv->reusableViewWithIdentifer("page") == centre, false);
  os::testing::runUntilIdle();
  EXPECT_EQ(sv->centerView(), centre);
  EXPECT_EQ(sv->location(), PPQueuingScrollView::kLocationMiddle);
  EXPECT_EQ(sv->contentOffset(), (Point{w, 0}));

  // Another page: the current one goes to the pool.
  auto other = std::make_shared<TestPage>();
  other->index = 0;
  sv->displayView(other);
  os::testing::runUntilIdle();
  EXPECT_EQ(sv->centerView(), other);
  EXPECT_EQ(indexOf(sv->rightView()), 1);
  EXPECT_EQ(sv->location(), PPQueuingScrollView::kLocationFirst);
  EXPECT_TRUE(other->isFocused);

  // Pages without identifier or marked nonreusable are not kept.
  auto anonymous = std::make_shared<TestPage>();
  anonymous->identifier = "";
  auto kept = std::make_shared<TestPage>();
  kept->isNonreusable = true;
  std::size_t before = sv->reusableViewSets().at("page").size();
  sv->recycleView(anonymous);
  sv->recycleView(kept);
  EXPECT_EQ(sv->reusableViewSets().at("page").size(), before);
  // Nothing was pooled under this identifier; the lookup uses find and adds no entry for it.
  EXPECT_EQ(sv->reusableViewWithIdentifer("other"), nullptr);
}

TEST_F(PPQueuingScrollViewTest, PaddingLeavesTwicePaddingBetweenPages) {
  sv->setPagePadding(15);
  show(3, 1);
  EXPECT_EQ(sv->leftView()->frame(), Rect(15, 0, w - 30, 200));
  EXPECT_EQ(sv->centerView()->frame(), Rect(w + 15, 0, w - 30, 200));
  EXPECT_EQ(sv->rightView()->frame(), Rect(2 * w + 15, 0, w - 30, 200));
  // With w = 300: 315 − (15 + 270) = 30.
  EXPECT_EQ(sv->centerView()->frame().origin.x -
                (sv->leftView()->frame().origin.x + sv->leftView()->frame().size.width),
            30);
  EXPECT_EQ(sv->contentBounds(), Rect(0, 0, w - 30, 200));
}

}  // namespace
