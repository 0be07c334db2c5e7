/*
 * Drives a ScrollView with simulated drags, releases and clock steps, then checks its offsets,
 * delegate calls, observer calls and layout passes. The fixture puts a 320x480 scroll view with
 * 2000 points of content in a window, and a Recorder turns the delegate calls into a list of
 * strings. A typical test drags, releases and then advances the clock, because bounces, flings,
 * page settling and animated offsets move only as that clock does. Drag points are offsets to
 * reach, not distances to move, so a later drag has to name a different offset to have any effect.
 */
#include "os/ui/ScrollView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "os/base/Describe.h"
#include "os/dispatch/Testing.h"
#include "os/testing/UI.h"
#include "os/testing/UIInput.h"
#include "os/ui/TextField.h"
#include "os/ui/Window.h"

using namespace os::ui;

namespace {

// Cuts coordinates to whole numbers, so expected entries can be written as plain text such as
// "0,300".
std::string str(Point p) { return std::to_string(int(p.x)) + "," + std::to_string(int(p.y)); }

// Logs callbacks in the order they arrive. A test can set the two hooks to act from inside a
// callback; each runs after its entry is logged, so the entry shows the state before the hook
// changed anything.
struct Recorder : ScrollViewDelegate {
  std::vector<std::string> events;
  std::function<void(ScrollView&, Point*)> onWillEnd;
  std::function<void(ScrollView&)> onDidEnd;
  void add(const std::string& e) {
    // Runs of didScroll collapse into one entry.
    if (e == "didScroll" && !events.empty() && events.back() == e) return;
    events.push_back(e);
  }
  void scrollViewDidScroll(ScrollView&) override { add("didScroll"); }
  void scrollViewWillBeginDragging(ScrollView&) override { add("willBeginDragging"); }
  // Only the sign of the vertical velocity is kept, so tests do not depend on an exact speed. The
  // target is logged as proposed, before onWillEnd can rewrite it.
  void scrollViewWillEndDragging(ScrollView& s, Point v, Point* target) override {
    add("willEndDragging v=" +
        std::string(v.y == 0  ? "0"
                    : v.y > 0 ? "+"
                              : "-") +
        " target=" + str(*target));
    if (onWillEnd) onWillEnd(s, target);
  }
  void scrollViewDidEndDragging(ScrollView& s, bool decelerate) override {
    add(std::string("didEndDragging ") + (decelerate ? "1" : "0"));
    if (onDidEnd) onDidEnd(s);
  }
  void scrollViewWillBeginDecelerating(ScrollView&) override { add("willBeginDecelerating"); }
  void scrollViewDidEndDecelerating(ScrollView&) override { add("didEndDecelerating"); }
  void scrollViewDidEndScrollingAnimation(ScrollView&) override { add("didEndScrollingAnimation"); }
};

class ScrollViewTest : public ::testing::Test {
 protected:
  // Never keeps the safe area out of the sums, so offsets run from 0 to 2000 - 480 = 1520. The
  // delegate is set last, so nothing done during setup reaches the log.
  void SetUp() override {
    window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    window->makeKeyAndVisible();
    sv = std::make_shared<ScrollView>(Rect(0, 0, 320, 480));
    sv->setContentInsetAdjustmentBehavior(ScrollViewContentInsetAdjustmentBehavior::Never);
    sv->setContentSize({320, 2000});
    window->addSubview(sv);
    delegate = std::make_shared<Recorder>();
    sv->setDelegate(delegate);
  }
  // gtest calls this before it destroys the fixture, so the window, scroll view and delegate still
  // exist while the UI is reset.
  void TearDown() override {
    os::testing::resetUI();
    os::testing::discardPendingWork();
  }
  std::shared_ptr<Window> window;
  std::shared_ptr<ScrollView> sv;
  std::shared_ptr<Recorder> delegate;
};

TEST_F(ScrollViewTest, DragAndReleaseFireDelegateEventsInOrderWithObservedOffsets) {
  std::vector<std::pair<Point, Point>> changes;
  // Only the address matters: it names the observer for removeObserver below.
  int key = 0;
  sv->addObserver(&key, "contentOffset", [&](ScrollView&, const ScrollViewChange& c) {
    changes.emplace_back(pointFromValue(c.oldValue), pointFromValue(c.newValue));
  });

  // The simulated finger stays down after this call, which is why the view still reports dragging
  // and tracking until the release.
  ASSERT_TRUE(os::testing::dragScrollView(sv, {0, 300}));
  EXPECT_TRUE(sv->isDragging());
  EXPECT_TRUE(sv->isTracking());
  EXPECT_EQ(sv->contentOffset(), (Point{0, 300}));
  EXPECT_EQ(sv->panGestureRecognizer()->state(), GestureRecognizerState::Changed);

  ASSERT_TRUE(os::testing::releaseScrollView(sv));
  EXPECT_FALSE(sv->isDragging());
  EXPECT_FALSE(sv->isDecelerating());
  // With no velocity and an offset inside the range, the target is the current offset and nothing
  // is left to decelerate, hence the 0 and no decelerating events.
  EXPECT_EQ(delegate->events,
            (std::vector<std::string>{"willBeginDragging", "didScroll",
                                      "willEndDragging v=0 target=0,300", "didEndDragging 0"}));

  // Every change is seen once, each one starting where the last ended.
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.front().first, (Point{0, 0}));
  EXPECT_EQ(changes.back().second, (Point{0, 300}));
  // The number of moves in a drag is not fixed here, only that they form an unbroken chain from 0
  // to 300.
  for (std::size_t i = 1; i < changes.size(); ++i) {
    EXPECT_EQ(changes[i].first, changes[i - 1].second);
  }

  // Removed observers hear nothing more.
  auto count = changes.size();
  sv->removeObserver(&key);
  // A real change, from 300 to 10, so an observer still registered would have added an entry.
  sv->setContentOffset({0, 10});
  EXPECT_EQ(changes.size(), count);
}

TEST_F(ScrollViewTest, ReleasedPastTheTopBouncesBackOnTheClock) {
  ASSERT_TRUE(os::testing::dragScrollView(sv, {0, -80}));
  EXPECT_EQ(sv->contentOffset(), (Point{0, -80}));
  os::testing::releaseScrollView(sv);
  // The release only starts the bounce. The offset stays at -80 until the clock is advanced.
  EXPECT_TRUE(sv->isDecelerating());
  EXPECT_EQ(sv->contentOffset(), (Point{0, -80}));
  os::testing::advance(2);
  EXPECT_FALSE(sv->isDecelerating());
  EXPECT_EQ(sv->contentOffset(), (Point{0, 0}));
  // A bounce counts as deceleration even at zero velocity: the target is already pulled back to
  // the edge at 0, and didEndDragging reports 1.
  EXPECT_EQ(delegate->events,
            (std::vector<std::string>{"willBeginDragging", "didScroll",
                                      "willEndDragging v=0 target=0,0", "didEndDragging 1",
                                      "willBeginDecelerating", "didScroll", "didEndDecelerating"}));
}

TEST_F(ScrollViewTest, AnInsetAddedOnReleaseIsWhereTheBounceSettles) {
  // What a pull-to-refresh header does: it takes its place above the content.
  delegate->onDidEnd = [](ScrollView& s) { s.setContentInset({54, 0, 0, 0}); };
  os::testing::dragScrollView(sv, {0, -90});
  os::testing::releaseScrollView(sv);
  os::testing::advance(2);
  EXPECT_EQ(sv->contentOffset(), (Point{0, -54}));
}

TEST_F(ScrollViewTest, WithoutBouncingTheDragStopsAtTheEdge) {
  sv->setBounces(false);
  os::testing::dragScrollView(sv, {0, -80});
  EXPECT_EQ(sv->contentOffset(), (Point{0, 0}));
  os::testing::releaseScrollView(sv);
  // Far past the end on purpose: without bouncing the offset is held at 2000 - 480 = 1520.
  os::testing::dragScrollView(sv, {0, 5000});
  EXPECT_EQ(sv->contentOffset(), (Point{0, 1520}));
  os::testing::releaseScrollView(sv);
}

TEST_F(ScrollViewTest, AFlingDeceleratesToTheTargetTheDelegateChose) {
  // Replaces whatever target the fling proposed. 700 lies inside the range of 0 to 1520, so no
  // edge affects where it lands.
  delegate->onWillEnd = [](ScrollView&, Point* target) { *target = {0, 700}; };
  os::testing::dragScrollView(sv, {0, 200});
  os::testing::releaseScrollView(sv, /*fling=*/true);
  EXPECT_TRUE(sv->isDecelerating());
  // Stops the test before index 2 is read from a short list. That index is steady because runs of
  // didScroll collapse: willBeginDragging, didScroll, willEndDragging.
  ASSERT_GE(delegate->events.size(), 3u);
  // A starts-with check: the text after the sign holds the proposed target, which is left open.
  EXPECT_EQ(delegate->events[2].rfind("willEndDragging v=+", 0), 0u) << delegate->events[2];
  os::testing::advance(2);
  EXPECT_EQ(sv->contentOffset(), (Point{0, 700}));
  EXPECT_EQ(delegate->events.back(), "didEndDecelerating");
}

TEST_F(ScrollViewTest, PagingSettlesOnTheNearestPage) {
  sv->setPagingEnabled(true);
  // Pages are as tall as the view, 480. 300 / 480 is 0.625 of a page, nearer to page 1, so it
  // settles on 480.
  os::testing::dragScrollView(sv, {0, 300});
  os::testing::releaseScrollView(sv);
  os::testing::advance(2);
  EXPECT_EQ(sv->contentOffset(), (Point{0, 480}));
  // 600 / 480 is 1.25 pages, nearer to page 1 than to page 2, so it goes back to 480.
  os::testing::dragScrollView(sv, {0, 600});
  os::testing::releaseScrollView(sv);
  os::testing::advance(2);
  EXPECT_EQ(sv->contentOffset(), (Point{0, 480}));
}

TEST_F(ScrollViewTest, EveryOffsetChangeLaysTheViewOutAgain) {
  // Counts layout passes and notes the offset each one saw. The base class lays out first, so the
  // offset is read after its work.
  struct Counting : ScrollView {
    using ScrollView::ScrollView;
    int layouts = 0;
    std::vector<double> offsets;
    void layoutSubviews() override {
      ScrollView::layoutSubviews();
      ++layouts;
      offsets.push_back(contentOffset().y);
    }
  };
  auto counting = std::make_shared<Counting>(Rect(0, 0, 320, 480));
  counting->setContentSize({320, 2000});
  window->addSubview(counting);
  // Gets the first layout out of the way, so the count taken next is a steady baseline.
  counting->layoutIfNeeded();
  int before = counting->layouts;

  counting->setContentOffset({0, 100});
  counting->layoutIfNeeded();
  EXPECT_EQ(counting->layouts, before + 1);
  EXPECT_EQ(counting->offsets.back(), 100);

  // The same offset again is no change.
  counting->setContentOffset({0, 100});
  counting->layoutIfNeeded();
  EXPECT_EQ(counting->layouts, before + 1);

  // A drag lays out at its moves, on the main loop's layout passes.
  os::testing::dragScrollView(counting, {0, 300}, 3);
  os::testing::runUntilIdle();
  // Several moves may share one layout pass, so only a lower bound is checked, along with the
  // offset the last pass saw.
  EXPECT_GT(counting->layouts, before + 1);
  EXPECT_EQ(counting->offsets.back(), 300);
  os::testing::releaseScrollView(counting);
  os::testing::advance(2);
}

TEST_F(ScrollViewTest, AnOffsetSetByCodeDuringADragIsWhereTheFingerGoesOnFrom) {
  ASSERT_TRUE(os::testing::dragScrollView(sv, {0, 300}));
  sv->setContentOffset({0, 100});  // a recycling view jumping back by a page
  // There was no release, so this continues the same drag. It must go from 100 to 150; an offset
  // still worked out from where the finger stood at 300 would undo the jump made by code.
  ASSERT_TRUE(os::testing::dragScrollView(sv, {0, 150}));
  EXPECT_EQ(sv->contentOffset(), (Point{0, 150}));
  ASSERT_TRUE(os::testing::releaseScrollView(sv));
  // Gives any leftover movement time to show: the view has to stay at 150 after the release too.
  os::testing::advance(2);
  EXPECT_EQ(sv->contentOffset(), (Point{0, 150}));
}

TEST_F(ScrollViewTest, AnimatedOffsetMovesOnTheClockThenEnds) {
  sv->setContentOffset({0, 400}, true);
  // Starting the animation moves nothing by itself; the first step needs the clock.
  EXPECT_EQ(sv->contentOffset(), (Point{0, 0}));
  os::testing::advance(0.1);
  double mid = sv->contentOffset().y;
  EXPECT_GT(mid, 0);
  EXPECT_LT(mid, 400);
  EXPECT_EQ(
      std::count(delegate->events.begin(), delegate->events.end(), "didEndScrollingAnimation"), 0);
  // 0.4 seconds in all, by which time the animation must have arrived and reported its end, while
  // at 0.1 it was still on the way.
  os::testing::advance(0.3);
  EXPECT_EQ(sv->contentOffset(), (Point{0, 400}));
  EXPECT_EQ(delegate->events.back(), "didEndScrollingAnimation");

  // A plain set stops a running animation: no end event, no later moves.
  delegate->events.clear();
  sv->setContentOffset({0, 0}, true);
  os::testing::advance(0.05);
  sv->setContentOffset({0, 100});
  // Long enough for the stopped animation to have moved the offset or sent its end event, had it
  // still been running.
  os::testing::advance(1);
  EXPECT_EQ(sv->contentOffset(), (Point{0, 100}));
  EXPECT_EQ(delegate->events.back(), "didScroll");
}

TEST_F(ScrollViewTest, SizeAndInsetObserversSeeOldAndNewValues) {
  std::vector<std::string> seen;
  // Both observers share the test object as their key and differ only in key path.
  sv->addObserver(this, "contentSize", [&](ScrollView&, const ScrollViewChange& c) {
    seen.push_back(c.keyPath + " " + os::describe(c.oldValue) + " -> " + os::describe(c.newValue));
  });
  sv->addObserver(this, "contentInset", [&](ScrollView&, const ScrollViewChange& c) {
    EdgeInsets o = ScrollView::insetsFromValue(c.oldValue),
               n = ScrollView::insetsFromValue(c.newValue);
    seen.push_back(c.keyPath + " " + std::to_string(int(o.top)) + " -> " +
                   std::to_string(int(n.top)));
  });
  sv->setContentSize({320, 900});
  sv->setContentInset({20, 0, 0, 0});
  // Exactly two entries: each setter notifies its own key path once and not the other one.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].substr(0, 12), "contentSize ");
  // Only the old and new heights are looked for, so the test does not depend on how a size is
  // written out.
  EXPECT_NE(seen[0].find("2000"), std::string::npos);
  EXPECT_NE(seen[0].find("900"), std::string::npos);
  EXPECT_EQ(seen[1], "contentInset 0 -> 20");
  // The top inset of 20 lowers the minimum to -20. The maximum is 900 - 480 = 420, with no bottom
  // inset to add.
  EXPECT_EQ(sv->minimumContentOffset(), (Point{0, -20}));
  EXPECT_EQ(sv->maximumContentOffset(), (Point{0, 420}));
}

TEST_F(ScrollViewTest, AdjustedInsetTakesTheSafeAreaByBehaviour) {
  auto full = std::make_shared<Window>();
  full->makeKeyAndVisible();
  // Keeps the default adjustment behaviour, unlike the fixture's scroll view, so the safe area is
  // added in. Expected values are built from the window's own insets and hold for whatever size
  // those have.
  auto s = std::make_shared<ScrollView>(full->bounds());
  s->setContentSize({full->bounds().size.width, 3000});
  full->addSubview(s);
  EdgeInsets safe = full->safeAreaInsets();
  s->setContentInset({10, 0, 0, 0});
  EXPECT_EQ(s->adjustedContentInset().top, 10 + safe.top);
  EXPECT_EQ(s->adjustedContentInset().bottom, safe.bottom);
  s->setContentInsetAdjustmentBehavior(ScrollViewContentInsetAdjustmentBehavior::Never);
  EXPECT_EQ(s->adjustedContentInset(), (EdgeInsets{10, 0, 0, 0}));
}

TEST_F(ScrollViewTest, ContentThatFitsDoesNotScrollUnlessItAlwaysBounces) {
  // 100 points of content in a 480-point view leave no room to scroll, so the drag to 50 is held
  // at 0.
  sv->setContentSize({320, 100});
  os::testing::dragScrollView(sv, {0, 50});
  EXPECT_EQ(sv->contentOffset(), (Point{0, 0}));
  os::testing::releaseScrollView(sv);
  // The same drag is now followed to 50, but 0 is still the only resting offset, so the release
  // brings it back.
  sv->setAlwaysBounceVertical(true);
  os::testing::dragScrollView(sv, {0, 50});
  EXPECT_EQ(sv->contentOffset(), (Point{0, 50}));
  os::testing::releaseScrollView(sv);
  os::testing::advance(2);
  EXPECT_EQ(sv->contentOffset(), (Point{0, 0}));
}

TEST_F(ScrollViewTest, TouchesStopAtTheScrollView) {
  // Stands above the scroll view to count touches that get passed up to it.
  struct Counting : View {
    int began = 0;
    void touchesBegan(const TouchSet&, const Event*) override { ++began; }
  };
  auto container = std::make_shared<Counting>();
  container->setFrame(Rect(0, 0, 320, 480));
  // Moves the scroll view under the container, so that a touch it let through would reach the
  // container next.
  sv->removeFromSuperview();
  container->addSubview(sv);
  window->addSubview(container);
  auto inner = std::make_shared<View>(Rect(0, 0, 100, 100));
  sv->addSubview(inner);
  // One tap on a subview and one on the scroll view itself: neither may be passed on to the
  // container.
  EXPECT_TRUE(os::testing::tap(inner));
  EXPECT_TRUE(os::testing::tap(sv));
  EXPECT_EQ(container->began, 0);
  EXPECT_FALSE(sv->isTracking());
}

TEST_F(ScrollViewTest, DraggingClosesTheKeyboardWhenAskedTo) {
  auto field = std::make_shared<TextField>(Rect(0, 0, 100, 30));
  window->addSubview(field);
  ASSERT_TRUE(field->becomeFirstResponder());
  // The control case: in the default mode a drag leaves the field as first responder, so the later
  // change is due to the mode alone.
  os::testing::dragScrollView(sv, {0, 100});
  os::testing::releaseScrollView(sv);
  EXPECT_TRUE(field->isFirstResponder());
  sv->setKeyboardDismissMode(ScrollViewKeyboardDismissMode::OnDrag);
  // The offset is already 100 from the first drag, so this one has to aim further to move at all.
  os::testing::dragScrollView(sv, {0, 200});
  os::testing::releaseScrollView(sv);
  EXPECT_FALSE(field->isFirstResponder());
}

}  // namespace
