/*
 * Exercises controls with simulated touches and checks which actions fire and which state results,
 * for buttons, switches, segmented controls and page controls. The fixture puts one 80 by 40
 * button in a visible 320 by 480 window and counts its touch-down, touch-up-inside and
 * touch-up-outside actions. Touches come from the tap, tapAt and drag helpers, whose points are in
 * the touched view's own coordinates. The counters are not cleared within a test, so later
 * expectations build on earlier touches.
 */
#include "os/ui/Control.h"

#include <gtest/gtest.h>

#include "os/dispatch/Testing.h"
#include "os/runtime/ClassBuilder.h"
#include "os/testing/UI.h"
#include "os/ui/Button.h"
#include "os/ui/GestureRecognizer.h"
#include "os/ui/PageControl.h"
#include "os/ui/SegmentedControl.h"
#include "os/ui/Switch.h"
#include "os/ui/Touch.h"
#include "os/ui/Window.h"

namespace os::ui {
namespace {

// The three counting actions are registered with the fixture itself as target, so a test can drop
// them by passing this to removeTarget.
class ControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    window->makeKeyAndVisible();
    button = std::make_shared<Button>(Rect(100, 100, 80, 40));
    button->setTitle("OK", kControlStateNormal);
    window->addSubview(button);
    button->addTarget(
        this, [this](Control&, const Event*) { ++upInside; }, kControlEventTouchUpInside);
    button->addTarget(
        this, [this](Control&, const Event*) { ++upOutside; }, kControlEventTouchUpOutside);
    button->addTarget(
        this, [this](Control&, const Event*) { ++down; }, kControlEventTouchDown);
  }
  void TearDown() override { os::testing::resetUI(); }

  std::shared_ptr<Window> window;
  std::shared_ptr<Button> button;
  int upInside = 0, upOutside = 0, down = 0;
};

TEST_F(ControlTest, TapFiresTouchDownAndTouchUpInside) {
  EXPECT_TRUE(os::testing::tap(button));
  EXPECT_EQ(down, 1);
  EXPECT_EQ(upInside, 1);
  EXPECT_EQ(upOutside, 0);
  // The highlight has to be gone once the touch is up.
  EXPECT_FALSE(button->isHighlighted());
}

// The three drags share the counters: inside goes 0, 1, 1 and outside 1, 1, 2. The button is 80
// wide, so x 79 is the last whole point inside and x 80 is already out.
TEST_F(ControlTest, TouchUpOnlyCountsInsideTheBounds) {
  // Down inside, up outside: touch-up-outside, no action for inside.
  EXPECT_TRUE(os::testing::drag(button, {{40, 20}, {60, 20}, {200, 20}}));
  EXPECT_EQ(upInside, 0);
  EXPECT_EQ(upOutside, 1);
  // Out and back in: inside again.
  EXPECT_TRUE(os::testing::drag(button, {{40, 20}, {200, 20}, {79, 39}}));
  EXPECT_EQ(upInside, 1);
  // The edge at maxX is outside.
  EXPECT_TRUE(os::testing::drag(button, {{40, 20}, {80, 20}}));
  EXPECT_EQ(upInside, 1);
  EXPECT_EQ(upOutside, 2);
}

TEST_F(ControlTest, DragEventsReportEnterAndExit) {
  std::vector<std::string> seen;
  auto record = [&](const char* name) {
    // The inner lambda takes seen by reference, as it lives for the whole test, but copies name, a
    // parameter that is gone once record returns.
    return [&seen, name](Control&, const Event*) { seen.push_back(name); };
  };
  button->addTarget(nullptr, record("exit"), kControlEventTouchDragExit);
  button->addTarget(nullptr, record("enter"), kControlEventTouchDragEnter);
  button->addTarget(nullptr, record("inside"), kControlEventTouchDragInside);
  button->addTarget(nullptr, record("outside"), kControlEventTouchDragOutside);
  // The first point is the touch down and reports no drag. 10 to 20 gives inside; 20 to -50 gives
  // exit, then outside; -60 gives outside again; 30 gives enter, then inside. The crossing event
  // comes before the position event of the same move.
  os::testing::drag(button, {{10, 10}, {20, 10}, {-50, 10}, {-60, 10}, {30, 10}});
  EXPECT_EQ(seen,
            (std::vector<std::string>{"inside", "exit", "outside", "outside", "enter", "inside"}));
}

// Each obstacle is undone before the next is set, so that every refused tap has a single cause.
TEST_F(ControlTest, DisabledHiddenAndCoveredButtonsAreNotTapped) {
  button->setEnabled(false);
  EXPECT_FALSE(os::testing::tap(button));
  button->setEnabled(true);
  button->setHidden(true);
  EXPECT_FALSE(os::testing::tap(button));
  button->setHidden(false);
  button->setUserInteractionEnabled(false);
  EXPECT_FALSE(os::testing::tap(button));
  button->setUserInteractionEnabled(true);
  // Added after the button and as large as the window, so it lies on top of the button everywhere.
  auto cover = std::make_shared<View>(Rect(0, 0, 320, 480));
  window->addSubview(cover);
  EXPECT_FALSE(os::testing::tap(button));
  EXPECT_EQ(upInside, 0);
  EXPECT_EQ(down, 0);
  // A cover that takes no touches lets them through.
  cover->setUserInteractionEnabled(false);
  EXPECT_TRUE(os::testing::tap(button));
  EXPECT_EQ(upInside, 1);
}

// Here tap returns false although the touch was delivered: the result tells whether the given view
// was hit, and the cover was hit instead.
TEST_F(ControlTest, DimmingCoverSwallowsTapsAndDismissesItself) {
  auto cover = std::make_shared<View>(window->bounds());
  cover->setBackgroundColor(Color::colorWithWhite(0, 0.4));
  auto panel = std::make_shared<View>(Rect(40, 200, 240, 120));
  auto close = std::make_shared<Button>(Rect(10, 10, 60, 30));
  close->setTitle("Close", kControlStateNormal);
  int closed = 0, dismissed = 0;
  close->addTarget(
      nullptr, [&](Control&, const Event*) { ++closed; }, kControlEventTouchUpInside);
  auto tapCover = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer& g) {
    // Recognized has the same value as Ended, so this counts finished taps and ignores a cancelled
    // one.
    if (g.state() == GestureRecognizerState::Recognized) ++dismissed;
  });
  cover->addGestureRecognizer(tapCover);
  panel->addSubview(close);
  cover->addSubview(panel);
  window->addSubview(cover);

  // The button ends at y 140 and the panel starts at y 200, so the touch lands on the cover itself
  // and its recogniser fires once.
  EXPECT_FALSE(os::testing::tap(button)) << os::testing::dumpWindows();
  EXPECT_EQ(upInside, 0);
  EXPECT_EQ(dismissed, 1);
  // The close button inside the cover gets its own tap; the cover's
  // recogniser doesn't take it.
  EXPECT_TRUE(os::testing::tap(close));
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(dismissed, 1);
  // Removing the cover uncovers the button.
  cover->removeFromSuperview();
  EXPECT_TRUE(os::testing::tap(button));
  EXPECT_EQ(upInside, 1);
}

// The upper window has the same frame and a higher level, so it takes the touch. Hiding it must
// also hand key status back to the first window.
TEST_F(ControlTest, WindowAboveCoversTheOneBelow) {
  auto login = std::make_shared<Window>(Rect(0, 0, 320, 480));
  login->setWindowLevel(kWindowLevelNormal + 1);
  login->makeKeyAndVisible();
  EXPECT_FALSE(os::testing::tap(button));
  login->setHidden(true);
  EXPECT_TRUE(window->isKeyWindow());
  EXPECT_TRUE(os::testing::tap(button));
  EXPECT_EQ(upInside, 1);
}

TEST_F(ControlTest, RemovingTargetsStopsTheirActions) {
  int other = 0;
  // Only the address of token matters; it gives this action an identity different from the
  // fixture's.
  int token = 0;
  button->addTarget(
      &token, [&](Control&, const Event*) { ++other; }, kControlEventTouchUpInside);
  button->removeTarget(this, kControlEventTouchUpInside);
  os::testing::tap(button);
  EXPECT_EQ(upInside, 0);
  EXPECT_EQ(down, 1);  // other events of the target stay
  EXPECT_EQ(other, 1);
  // A null target matches every entry, so the other counter stays at 1 after the next tap and no
  // event remains registered.
  button->removeTarget(nullptr, kControlEventAllEvents);
  os::testing::tap(button);
  EXPECT_EQ(other, 1);
  EXPECT_EQ(button->allControlEvents(), 0u);
}

TEST_F(ControlTest, SendActionsForControlEventsFiresMatchingTargets) {
  // Two event bits in one call, with no touch involved: each target registered for either bit
  // runs, and the touch-up-outside one stays silent.
  button->sendActionsForControlEvents(kControlEventTouchUpInside | kControlEventTouchDown);
  EXPECT_EQ(upInside, 1);
  EXPECT_EQ(down, 1);
  EXPECT_EQ(upOutside, 0);
}

// Has no knowledge of controls; the registration below is what makes its method reachable by name.
class ActionTarget : public os::Object {
 public:
  int taps = 0;
  void buttonTapped() { ++taps; }
};

// The name is matched as a string, colon included, so the selector given to addTarget has to be
// spelled the same way. The sender arrives in the arguments, which the lambda ignores.
OS_RUNTIME_REGISTER(ControlTestActionTarget) {
  os::runtime::ClassBuilder<ActionTarget>("ControlTestActionTarget")
      .method("buttonTapped:",
              [](ActionTarget& t, const os::runtime::Arguments&) { t.buttonTapped(); });
}

TEST_F(ControlTest, SelectorTargetsAreCalledByNameAndHeldWeakly) {
  auto target = std::make_shared<ActionTarget>();
  button->addTarget(target, "buttonTapped:", kControlEventTouchUpInside);
  os::testing::tap(button);
  EXPECT_EQ(target->taps, 1);
  EXPECT_EQ(button->actionsForTarget(target.get(), kControlEventTouchUpInside),
            std::vector<std::string>{"buttonTapped:"});
  // The control's weak hold lets this destroy the target. The fixture's own action still runs for
  // both taps, so upInside reaching 2 shows the second tap was delivered.
  target.reset();  // gone: tapping is harmless
  os::testing::tap(button);
  EXPECT_EQ(upInside, 2);
}

// A subclass that follows its title colour elsewhere sees every setter call,
// through a base pointer too.
TEST_F(ControlTest, SetTitleColorReachesASubclassOverride) {
  struct BorderButton : Button {
    void setTitleColor(std::optional<Color> color, ControlState state) override {
      // The base call keeps the colour stored for its state, which the last expectation reads
      // back; without it only the border would change.
      Button::setTitleColor(color, state);
      if (color) layer()->setBorderColor(*color);
    }
  };
  auto bordered = std::make_shared<BorderButton>();
  // Calling through a Button reference makes the test depend on setTitleColor being virtual.
  Button& base = *bordered;
  base.setTitleColor(Color::greenColor(), kControlStateSelected);
  EXPECT_EQ(*bordered->layer()->borderColor(), Color::greenColor());
  EXPECT_EQ(bordered->titleColorForState(kControlStateSelected), Color::greenColor());
}

// No title is set for the selected state and no colour for the highlighted one, so both the
// state's own values and the fallback to normal get tested.
TEST_F(ControlTest, ButtonShowsTheValuesOfItsState) {
  button->setTitle("Pressed", kControlStateHighlighted);
  button->setTitleColor(Color::redColor(), kControlStateNormal);
  button->setTitleColor(Color::blueColor(), kControlStateSelected);
  EXPECT_EQ(button->titleLabel()->text(), "OK");
  EXPECT_EQ(button->titleLabel()->textColor(), Color::redColor());
  button->setHighlighted(true);
  EXPECT_EQ(button->currentTitle(), "Pressed");
  EXPECT_EQ(button->titleLabel()->text(), "Pressed");
  button->setHighlighted(false);
  button->setSelected(true);
  EXPECT_EQ(button->currentTitle(), "OK");  // selected falls back to normal
  EXPECT_EQ(button->currentTitleColor(), Color::blueColor());
  EXPECT_EQ(button->state(), kControlStateSelected);
  button->setEnabled(false);
  // States are bits that add up: disabling a selected button keeps the selected bit.
  EXPECT_EQ(button->state(), kControlStateSelected | kControlStateDisabled);
  // A custom button's default title colour is white; a system one's the tint.
  auto custom = std::make_shared<Button>();
  custom->setTitle("x", kControlStateNormal);
  EXPECT_EQ(custom->currentTitleColor(), Color::whiteColor());
  auto system = Button::buttonWithType(ButtonType::System);
  EXPECT_EQ(system->currentTitleColor(), system->tintColor());
}

TEST_F(ControlTest, ButtonLaysOutImageAndTitleWithinContentInsets) {
  auto image = graphics::Image::imageWithColor(Color::redColor(), {20, 20}, 1);
  button->setImage(image, kControlStateNormal);
  // Ten points on the left and on the right leave 60 of the button's 80 points for image and
  // title.
  button->setContentEdgeInsets({0, 10, 0, 10});
  button->layoutIfNeeded();
  Rect img = button->imageView()->frame();
  Rect title = button->titleLabel()->frame();
  EXPECT_EQ(img.size, (Size{20, 20}));
  // The image is 20 high in a button of 40, so centring puts it at (40 - 20) / 2 = 10.
  EXPECT_DOUBLE_EQ(img.origin.y, 10);
  EXPECT_DOUBLE_EQ(title.origin.x, img.origin.x + 20);
  // The gap left of the image must equal the gap right of the title; the title's width depends on
  // the font, so no fixed number is used.
  EXPECT_NEAR(img.origin.x - 0, 80 - (title.origin.x + title.size.width), 1e-9) << "centred";
  button->setContentHorizontalAlignment(ControlContentHorizontalAlignment::Left);
  button->layoutIfNeeded();
  EXPECT_DOUBLE_EQ(button->imageView()->frame().origin.x, 10);
  Size fit = button->sizeThatFits({0, 0});
  // The image's 20, the title's width and the two side insets of 10 each.
  EXPECT_DOUBLE_EQ(fit.width, 20 + title.size.width + 20);
}

// One counter serves all three controls: the switch brings it to 1, the segments to 2 and the
// pages to 4.
TEST_F(ControlTest, SwitchSegmentsAndPagesChangeValueWhenTapped) {
  int changes = 0;
  auto counted = [&](Control& c) {
    c.addTarget(
        nullptr, [&](Control&, const Event*) { ++changes; }, kControlEventValueChanged);
  };
  auto toggle = std::make_shared<Switch>(Rect(10, 10, 100, 100));
  EXPECT_EQ(toggle->frame().size, (Size{Switch::kWidth, Switch::kHeight})) << "fixed size";
  counted(*toggle);
  window->addSubview(toggle);
  EXPECT_TRUE(os::testing::tap(toggle));
  EXPECT_TRUE(toggle->isOn());
  EXPECT_EQ(changes, 1);
  toggle->setOn(false);
  EXPECT_EQ(changes, 1) << "setting in code sends nothing";

  auto segments = std::make_shared<SegmentedControl>(std::vector<std::string>{"A", "B", "C"});
  segments->setFrame(Rect(10, 300, 150, 30));
  counted(*segments);
  window->addSubview(segments);
  EXPECT_EQ(segments->selectedSegmentIndex(), SegmentedControl::kNoSegment);
  // Three segments share 150 points, 50 each, so x 120 and x 125 both fall in the third, index 2.
  os::testing::tapAt(segments, {120, 15});
  EXPECT_EQ(segments->selectedSegmentIndex(), 2);
  os::testing::tapAt(segments, {125, 15});
  EXPECT_EQ(changes, 2) << "the selected segment again is no change";
  // This overload disables one segment, not the control; the tap at x 5 lands on it and leaves the
  // selection alone.
  segments->setEnabled(false, 0);
  os::testing::tapAt(segments, {5, 15});
  EXPECT_EQ(segments->selectedSegmentIndex(), 2);
  // The selection follows its segment: "C" moves from index 2 to index 1 and stays selected.
  segments->removeSegmentAtIndex(0);
  EXPECT_EQ(segments->selectedSegmentIndex(), 1);
  EXPECT_EQ(segments->titleForSegmentAtIndex(1), "C");

  auto pages = std::make_shared<PageControl>(Rect(0, 400, 200, 37));
  pages->setNumberOfPages(3);
  counted(*pages);
  window->addSubview(pages);
  // x 150 is in the right half of 200 points, so each tap goes one page forward: 0 to 1, 1 to 2,
  // then no further.
  os::testing::tapAt(pages, {150, 10});
  EXPECT_EQ(pages->currentPage(), 1);
  os::testing::tapAt(pages, {150, 10});
  os::testing::tapAt(pages, {150, 10});
  EXPECT_EQ(pages->currentPage(), 2) << "stays on the last page";
  // Two page changes on top of the earlier 2; the tap on the last page sent nothing.
  EXPECT_EQ(changes, 4);
  // The current page was 2 and no longer exists, so it must be brought back into range.
  pages->setNumberOfPages(1);
  EXPECT_EQ(pages->currentPage(), 0);
}

}  // namespace
}  // namespace os::ui
