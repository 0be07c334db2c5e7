/*
 * Plays synthetic taps, drags and long presses on views in a key window and checks what the
 * gesture recognisers report. The fixture gives every test a fresh window with one pad inside it.
 * A test attaches recognisers to the pad or to a child, then lets an os::testing helper send the
 * touches through hit testing. Callbacks write into locals captured by reference, and the
 * expectations compare them once the helper has returned.
 */
#include "os/ui/GestureRecognizer.h"

#include <gtest/gtest.h>

#include "os/dispatch/Testing.h"
#include "os/testing/UI.h"
#include "os/ui/Button.h"
#include "os/ui/Window.h"

namespace os::ui {
namespace {

class GestureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    window->makeKeyAndVisible();
    pad = std::make_shared<View>(Rect(20, 20, 200, 200));
    window->addSubview(pad);
  }
  // Runs while the fixture still holds window and pad; its members are released only afterwards.
  void TearDown() override { os::testing::resetUI(); }
  std::shared_ptr<Window> window;
  std::shared_ptr<View> pad;
};

// A view that logs the touches it receives.
class TouchLog : public View {
 public:
  using View::View;
  // One entry per callback, in order of arrival, whatever the number of touches in the set.
  std::vector<std::string> log;
  void touchesBegan(const TouchSet&, const Event*) override { log.push_back("began"); }
  void touchesMoved(const TouchSet&, const Event*) override { log.push_back("moved"); }
  void touchesEnded(const TouchSet&, const Event*) override { log.push_back("ended"); }
  void touchesCancelled(const TouchSet&, const Event*) override { log.push_back("cancelled"); }
};

TEST_F(GestureTest, TapRecognisesThroughHitTestingAndCancelsTheViewsTouch) {
  auto child = std::make_shared<TouchLog>(Rect(10, 10, 50, 50));
  pad->addSubview(child);
  Point where;
  int taps = 0;
  auto tap = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer& g) {
    ++taps;
    where = g.locationInView(pad);
  });
  pad->addGestureRecognizer(tap);
  EXPECT_EQ(tap->view(), pad);
  EXPECT_TRUE(os::testing::tap(child));  // the recogniser is on an ancestor
  EXPECT_EQ(taps, 1);
  // The tap lands in the middle of the 50 by 50 child, at (25, 25). The child's origin (10, 10) in
  // the pad makes that (35, 35); the pad's own origin in the window does not count.
  EXPECT_EQ(where, (Point{35, 35}));
  // The child hears the touch begin before the tap is recognised; recognition then replaces its
  // end with a cancel.
  EXPECT_EQ(child->log, (std::vector<std::string>{"began", "cancelled"}));
  EXPECT_EQ(tap->state(), GestureRecognizerState::Possible) << "reset after the gesture";
  // Not cancelling: the view sees the end too.
  child->log.clear();
  tap->setCancelsTouchesInView(false);
  os::testing::tap(child);
  EXPECT_EQ(child->log, (std::vector<std::string>{"began", "ended"}));
  // Moving too far is no tap.
  os::testing::drag(child, {{5, 5}, {45, 45}});
  // The second count comes from the tap with cancelling off. The drag of 40 points along each axis
  // adds none.
  EXPECT_EQ(taps, 2);
  // Disabled recognisers see nothing.
  tap->setEnabled(false);
  os::testing::tap(child);
  EXPECT_EQ(taps, 2);
}

// Accepts every touch while ignored is null. Otherwise it refuses touches whose view is the
// ignored one or lies below it, and counts each question, refused or not.
class TouchFilter : public GestureRecognizerDelegate {
 public:
  std::shared_ptr<View> ignored;
  int asked = 0;
  bool gestureRecognizer_shouldReceiveTouch(GestureRecognizer&, Touch& touch) override {
    ++asked;
    return !(ignored && touch.view() && touch.view()->isDescendantOfView(ignored.get()));
  }
};

TEST_F(GestureTest, PanReportsStateTranslationVelocityAndAsksItsDelegate) {
  std::vector<GestureRecognizerState> states;
  std::vector<Point> translations;
  Point velocity;
  auto pan = std::make_shared<PanGestureRecognizer>();
  pan->addTarget(nullptr, [&](GestureRecognizer& g) {
    auto& p = static_cast<PanGestureRecognizer&>(g);
    states.push_back(g.state());
    translations.push_back(p.translationInView(pad));
    // Overwritten by every action, so the test ends up with the value seen at Ended.
    velocity = p.velocityInView(pad);
  });
  auto filter = std::make_shared<TouchFilter>();
  pan->setDelegate(filter);
  pad->addGestureRecognizer(pan);
  auto handle = std::make_shared<View>(Rect(150, 150, 40, 40));
  pad->addSubview(handle);

  // 4 points of movement stay below the threshold; then it begins.
  os::testing::drag(pad, {{50, 50}, {54, 50}, {70, 50}, {70, 80}}, 0.1);
  // Four points give three actions: (54, 50) is still under the threshold, (70, 50) begins the
  // pan, (70, 80) changes it and the lift ends it.
  EXPECT_EQ(states, (std::vector<GestureRecognizerState>{GestureRecognizerState::Began,
                                                         GestureRecognizerState::Changed,
                                                         GestureRecognizerState::Ended}));
  // Translation counts from the touch-down at x = 50, not from where the threshold was crossed: 70
  // - 50 = 20.
  EXPECT_EQ(translations[0], (Point{20, 0}));
  EXPECT_EQ(translations[1], (Point{20, 30}));
  EXPECT_NEAR(velocity.y, 300, 1e-6);  // 30 points in 0.1 s
  EXPECT_NEAR(velocity.x, 0, 1e-6);
  // The question is put once per touch, not once per move.
  EXPECT_EQ(filter->asked, 1);

  // The delegate refuses touches on the handle: no pan from there.
  filter->ignored = handle;
  states.clear();
  // The path is long enough to begin a pan, so an empty list can only come from the refusal.
  os::testing::drag(handle, {{10, 10}, {30, 30}, {60, 60}});
  EXPECT_TRUE(states.empty());
  // The count shows that the delegate was asked about the handle's touch as well.
  EXPECT_EQ(filter->asked, 2);
}

TEST_F(GestureTest, StateObserversHearEveryChangeWithOldAndNewBeforeTheActions) {
  using S = GestureRecognizerState;
  std::vector<std::string> log;
  auto pan = std::make_shared<PanGestureRecognizer>(
      [&](GestureRecognizer& g) { log.push_back("action " + std::to_string(int(g.state()))); });
  // Only the addresses matter: they identify the two observers when adding and removing.
  int observer = 0, other = 0;
  pan->addObserver(&observer, "state", [&](GestureRecognizer& g, const GestureRecognizerChange& c) {
    EXPECT_EQ(&g, pan.get());
    EXPECT_EQ(c.keyPath, "state");
    // The recogniser already holds the new state when its observers run, so both ways of reading
    // it agree.
    EXPECT_EQ(c.newValue, Value(static_cast<long long>(g.state())));
    log.push_back(std::to_string(c.oldValue.intValue()) + "->" +
                  std::to_string(c.newValue.intValue()));
  });
  // Registered for another key, so a state change that reached it would show up in the log.
  pan->addObserver(&other, "enabled", [&](GestureRecognizer&, const GestureRecognizerChange&) {
    log.push_back("wrong key");
  });
  pad->addGestureRecognizer(pan);
  os::testing::drag(pad, {{50, 50}, {70, 50}, {70, 80}}, 0.1);
  // Each observer entry precedes the action for the same state. The final reset, 3->0, is observed
  // but sends no action.
  EXPECT_EQ(log, (std::vector<std::string>{"0->1", "action 1", "1->2", "action 2", "2->3",
                                           "action 3", "3->0"}));

  // A drag too short to begin fails (possible -> failed), then resets.
  log.clear();
  os::testing::drag(pad, {{50, 50}, {52, 50}});
  // Failing and resetting reach observers only; no action entry appears between them.
  EXPECT_EQ(log, (std::vector<std::string>{"0->5", "5->0"}));

  // Removing the observation (again: nothing happens) ends the reports.
  pan->removeObserver(&observer, "state");
  // Removal without a key path is harmless when this observer has nothing registered.
  pan->removeObserver(&observer);
  log.clear();
  os::testing::drag(pad, {{50, 50}, {70, 50}, {70, 80}}, 0.1);
  // Actions are independent of observers and go on after the removal.
  EXPECT_EQ(log, (std::vector<std::string>{"action 1", "action 2", "action 3"}));
  EXPECT_EQ(pan->state(), S::Possible);
}

TEST_F(GestureTest, PanTranslationCanBeReset) {
  std::vector<Point> translations;
  auto pan = std::make_shared<PanGestureRecognizer>([&](GestureRecognizer& g) {
    auto& p = static_cast<PanGestureRecognizer&>(g);
    translations.push_back(p.translationInView(pad));
    // Zeroing inside the action makes the next translation count from the current point, so each
    // callback sees just its own step.
    p.setTranslation({0, 0}, pad.get());
  });
  pad->addGestureRecognizer(pan);
  os::testing::drag(pad, {{10, 10}, {30, 10}, {35, 10}, {45, 10}});
  // Steps along x: 30 - 10 = 20, 35 - 30 = 5, 45 - 35 = 10, then 0 because the lift adds no
  // movement.
  EXPECT_EQ(translations, (std::vector<Point>{{20, 0}, {5, 0}, {10, 0}, {0, 0}}));
}

TEST_F(GestureTest, LongPressBeginsAfterTheMinimumDurationOnTheClock) {
  std::vector<GestureRecognizerState> states;
  auto press = std::make_shared<LongPressGestureRecognizer>(
      [&](GestureRecognizer& g) { states.push_back(g.state()); });
  pad->addGestureRecognizer(press);
  os::testing::longPress(pad, 0.4);
  EXPECT_TRUE(states.empty()) << "too short";
  // The limit is inclusive: a press of exactly 0.5 s is enough, and the finger's rest yields no
  // Changed before Ended.
  os::testing::longPress(pad, 0.5);
  EXPECT_EQ(states, (std::vector<GestureRecognizerState>{GestureRecognizerState::Began,
                                                         GestureRecognizerState::Ended}));
}

TEST_F(GestureTest, ButtonsKeepTheirTapsFromAnAncestorsRecogniser) {
  int padTaps = 0, buttonTaps = 0;
  pad->addGestureRecognizer(
      std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++padTaps; }));
  auto button = std::make_shared<Button>(Rect(0, 0, 60, 30));
  button->addTarget(
      nullptr, [&](Control&, const Event*) { ++buttonTaps; }, kControlEventTouchUpInside);
  pad->addSubview(button);
  EXPECT_TRUE(os::testing::tap(button));
  EXPECT_EQ(buttonTaps, 1);
  // In the first test a tap on a plain child did reach the pad's recogniser; a button keeps the
  // tap to itself.
  EXPECT_EQ(padTaps, 0);
  // This point lies outside the 60 by 30 button, so the same recogniser fires. That proves the
  // zero above was the button's doing.
  os::testing::tapAt(pad, {150, 150});
  EXPECT_EQ(padTaps, 1);
}

TEST_F(GestureTest, TwoRecognisersOnlyRunTogetherWhenADelegateAllows) {
  struct Together : GestureRecognizerDelegate {
    bool allow = false;
    bool gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(
        GestureRecognizer&, GestureRecognizer&) override {
      return allow;
    }
  };
  int outer = 0, inner = 0;
  auto child = std::make_shared<View>(Rect(0, 0, 100, 100));
  pad->addSubview(child);
  auto innerPan = std::make_shared<PanGestureRecognizer>([&](GestureRecognizer&) { ++inner; });
  auto outerPan = std::make_shared<PanGestureRecognizer>([&](GestureRecognizer&) { ++outer; });
  auto together = std::make_shared<Together>();
  // Only the outer pan has a delegate, so one side's consent is enough for both to run.
  outerPan->setDelegate(together);
  child->addGestureRecognizer(innerPan);
  pad->addGestureRecognizer(outerPan);
  os::testing::drag(child, {{10, 10}, {40, 10}, {60, 10}});
  // Three actions per drag: the first move begins, the second changes, the lift ends.
  EXPECT_EQ(inner, 3);
  EXPECT_EQ(outer, 0) << "the innermost recogniser wins";
  together->allow = true;
  os::testing::drag(child, {{10, 10}, {40, 10}, {60, 10}});
  EXPECT_EQ(inner, 6);
  EXPECT_EQ(outer, 3);
}

}  // namespace
}  // namespace os::ui
