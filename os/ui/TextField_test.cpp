/*
 * Drives a TextField inside a key window through the os::testing input helpers and checks what
 * typing, taps and return presses lead to. The fixture keeps two logs: the delegate's calls,
 * written by Recorder, and three of the control's events. Each log shows the order within itself,
 * but nothing ties the order of one to the other. Tests steer the field by changing Recorder's
 * answers between steps, then compare the logs with the text, the selection and the responder
 * state.
 */
#include "os/ui/TextField.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "os/dispatch/Testing.h"
#include "os/foundation/NotificationCenter.h"
#include "os/testing/UI.h"
#include "os/testing/UIInput.h"
#include "os/ui/Keyboard.h"
#include "os/ui/Window.h"

using namespace os::ui;

namespace {

// Writes each question down before answering it, so a refused request shows in the log as well. By
// default it agrees to everything; a test flips a flag or sets change to refuse.
struct Recorder : TextFieldDelegate {
  std::vector<std::string> calls;
  bool allowBegin = true, allowEnd = true, allowReturn = true, allowClear = true;
  std::function<bool(TextField&, os::Range16, const std::string&)> change;
  bool textFieldShouldBeginEditing(TextField&) override {
    calls.push_back("shouldBegin");
    return allowBegin;
  }
  void textFieldDidBeginEditing(TextField&) override { calls.push_back("didBegin"); }
  bool textFieldShouldEndEditing(TextField&) override {
    calls.push_back("shouldEnd");
    return allowEnd;
  }
  void textFieldDidEndEditing(TextField&) override { calls.push_back("didEnd"); }
  bool textField_shouldChangeCharactersInRange(TextField& f, os::Range16 r,
                                               const std::string& s) override {
    calls.push_back("change " + std::to_string(r.location) + "," + std::to_string(r.length) + " '" +
                    s + "'");
    return change ? change(f, r, s) : true;
  }
  bool textFieldShouldClear(TextField&) override {
    calls.push_back("shouldClear");
    return allowClear;
  }
  bool textFieldShouldReturn(TextField&) override {
    calls.push_back("shouldReturn");
    return allowReturn;
  }
};

// Builds the same scene for each test. The field refers to its delegate weakly, so the delegate
// member here is what keeps the Recorder alive while a test runs. Keyboard is one shared instance,
// so it is reset both before and after: a keyboard left up by one test would otherwise be seen by
// the next.
class TextFieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Keyboard::sharedInstance().reset();
    window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    window->makeKeyAndVisible();
    field = std::make_shared<TextField>(Rect(10, 10, 200, 30));
    window->addSubview(field);
    delegate = std::make_shared<Recorder>();
    field->setDelegate(delegate);
    field->addTarget(
        this, [this](Control&, const Event*) { events.push_back("EditingDidBegin"); },
        kControlEventEditingDidBegin);
    field->addTarget(
        this, [this](Control&, const Event*) { events.push_back("EditingChanged"); },
        kControlEventEditingChanged);
    field->addTarget(
        this, [this](Control&, const Event*) { events.push_back("EditingDidEnd"); },
        kControlEventEditingDidEnd);
  }
  void TearDown() override {
    os::testing::resetUI();
    os::testing::discardPendingWork();
    Keyboard::sharedInstance().reset();
  }
  std::shared_ptr<Window> window;
  std::shared_ptr<TextField> field;
  std::shared_ptr<Recorder> delegate;
  std::vector<std::string> events;
};

// Each typed character is asked about on its own. A refused one leaves the caret where it was, so
// '1' and 'b' are both offered at 1,0. Two of the four characters get in, which gives two change
// events and two notifications.
TEST_F(TextFieldTest, DelegateRefusingACharacterKeepsItOut) {
  // Digits are refused, as a name field would.
  delegate->change = [](TextField&, os::Range16, const std::string& s) {
    return s.empty() || !(s[0] >= '0' && s[0] <= '9');
  };
  int notified = 0;
  auto token = os::foundation::NotificationCenter::defaultCenter().addObserverForName(
      kTextFieldTextDidChangeNotification, nullptr, nullptr,
      [&](const os::foundation::Notification& n) {
        EXPECT_EQ(n.object.object().get(), field.get());
        ++notified;
      });
  ASSERT_TRUE(os::testing::typeText(field, "a1b2"));
  EXPECT_EQ(field->text(), "ab");
  EXPECT_EQ(delegate->calls,
            (std::vector<std::string>{"shouldBegin", "didBegin", "change 0,0 'a'", "change 1,0 '1'",
                                      "change 1,0 'b'", "change 2,0 '2'"}));
  EXPECT_EQ(events,
            (std::vector<std::string>{"EditingDidBegin", "EditingChanged", "EditingChanged"}));
  EXPECT_EQ(notified, 2);
  EXPECT_EQ(field->selectedRange(), (os::Range16{2, 0}));
}

TEST_F(TextFieldTest, RangesCountUTF16UnitsAndDeleteRemovesWholeCharacters) {
  // The literal is split because a hex escape takes in all hex digits that follow, and b is one of
  // them. The emoji fills units 1 and 2, so b is asked for at 3.
  ASSERT_TRUE(os::testing::typeText(field,
                                    "a\xF0\x9F\x98\x80"
                                    "b"));  // a😀b
  EXPECT_EQ(delegate->calls.back(), "change 3,0 'b'");
  os::testing::deleteBackward(field);
  EXPECT_EQ(field->text(), "a\xF0\x9F\x98\x80");
  os::testing::deleteBackward(field);
  EXPECT_EQ(delegate->calls.back(), "change 1,2 ''");
  EXPECT_EQ(field->text(), "a");
  // A length limit written against the range, the usual way.
  delegate->change = [](TextField& f, os::Range16 r, const std::string& s) {
    // With 1 unit in the field, x gives 1 - 0 + 1 = 2 and y gives 3, both allowed; z and w would
    // each give 4 and are refused.
    return os::length16(f.text()) - r.length + os::length16(s) <= 3;
  };
  os::testing::typeText(field, "xyzw");
  EXPECT_EQ(field->text(), "axy");
}

TEST_F(TextFieldTest, CodeSetsTextWithoutDelegateOrEvents) {
  field->setText("preset");
  EXPECT_TRUE(delegate->calls.empty());
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(field->selectedRange(), (os::Range16{6, 0}));
}

TEST_F(TextFieldTest, ReturnEndsOnExitWhenSomethingListens) {
  int exits = 0;
  field->addTarget(
      &exits, [&](Control&, const Event*) { ++exits; }, kControlEventEditingDidEndOnExit);
  os::testing::typeText(field, "hi");
  // A refused return neither sends the exit event nor resigns. Once it is agreed to, the listener
  // added above makes the field resign. EditingDidEnd is last in events because
  // EditingDidEndOnExit is only counted in exits.
  delegate->allowReturn = false;
  os::testing::pressReturn(field);
  EXPECT_EQ(exits, 0);
  EXPECT_TRUE(field->isFirstResponder());
  delegate->allowReturn = true;
  os::testing::pressReturn(field);
  EXPECT_EQ(exits, 1);
  EXPECT_FALSE(field->isFirstResponder());
  EXPECT_FALSE(field->isEditing());
  EXPECT_EQ(events.back(), "EditingDidEnd");
  EXPECT_EQ(delegate->calls.back(), "didEnd");
  EXPECT_EQ(field->text(), "hi");
}

TEST_F(TextFieldTest, TypedLineFeedGoesThroughShouldChangeAndNeverIntoTheText) {
  // A controller that closes the keyboard on return from should-change.
  delegate->change = [](TextField& f, os::Range16, const std::string& s) {
    if (s == "\n") {
      // The field loses first responder in the middle of its own keystroke here, and the false
      // that follows keeps the line feed from acting as a return press.
      f.resignFirstResponder();
      return false;
    }
    return true;
  };
  os::testing::typeText(field, "ok\n");
  EXPECT_EQ(field->text(), "ok");
  EXPECT_FALSE(field->isFirstResponder());
  EXPECT_FALSE(Keyboard::sharedInstance().isVisible());
}

TEST_F(TextFieldTest, RefusedBeginOrEndKeepsTheResponder) {
  delegate->allowBegin = false;
  EXPECT_FALSE(os::testing::typeText(field, "x"));
  EXPECT_FALSE(field->isFirstResponder());
  EXPECT_TRUE(events.empty());

  delegate->allowBegin = true;
  ASSERT_TRUE(field->becomeFirstResponder());
  delegate->allowEnd = false;
  EXPECT_FALSE(field->resignFirstResponder());
  EXPECT_TRUE(field->isFirstResponder());
  auto other = std::make_shared<TextField>(Rect(10, 50, 200, 30));
  window->addSubview(other);
  // The second field can take over only if the first lets go, and the first one's delegate still
  // says no.
  EXPECT_FALSE(other->becomeFirstResponder());
  EXPECT_TRUE(field->isFirstResponder());
  // Leaving the window ends editing whatever the delegate says.
  field->removeFromSuperview();
  EXPECT_FALSE(field->isFirstResponder());
  EXPECT_EQ(delegate->calls.back(), "didEnd");
}

TEST_F(TextFieldTest, TapBeginsEditingAndTheClearButtonClears) {
  field->setText("abc");
  field->setClearButtonMode(TextFieldViewMode::WhileEditing);
  EXPECT_FALSE(field->isClearButtonShown());
  ASSERT_TRUE(os::testing::tap(field));
  EXPECT_TRUE(field->isEditing());
  EXPECT_TRUE(field->isClearButtonShown());
  Rect clear = field->clearButtonRectForBounds(field->bounds());
  // The text gives up room to the button: the bounds are 200 wide, so the text must be narrower.
  EXPECT_LT(field->textRectForBounds(field->bounds()).size.width, 200);
  delegate->allowClear = false;
  os::testing::tapAt(field, {os::graphics::midX(clear), os::graphics::midY(clear)});
  EXPECT_EQ(field->text(), "abc");
  delegate->allowClear = true;
  os::testing::tapAt(field, {os::graphics::midX(clear), os::graphics::midY(clear)});
  EXPECT_EQ(field->text(), "");
  EXPECT_EQ(events.back(), "EditingChanged");
  EXPECT_EQ(delegate->calls.back(), "shouldClear");
}

TEST_F(TextFieldTest, SideViewsFollowTheirModesAndSecureTextShowsBullets) {
  auto left = std::make_shared<View>(Rect(0, 0, 20, 20));
  field->setLeftView(left);
  field->setLeftViewMode(TextFieldViewMode::UnlessEditing);
  // A layout pass is forced before each look at the left view's place. The text then starts at 20,
  // the view's width, and once editing begins UnlessEditing takes the view out of the field.
  window->layoutIfNeeded();
  EXPECT_EQ(left->superview(), field);
  EXPECT_EQ(field->textRectForBounds(field->bounds()).origin.x, 20);
  field->becomeFirstResponder();
  window->layoutIfNeeded();
  EXPECT_EQ(left->superview(), nullptr);

  field->setSecureTextEntry(true);
  os::testing::typeText(field, "pw");
  EXPECT_EQ(field->text(), "pw");
  EXPECT_EQ(field->displayedText(), "\u2022\u2022");
  EXPECT_EQ(field->description().find("pw"), std::string::npos) << "no password in logs";
  field->setPlaceholder("Name");
  ASSERT_TRUE(field->attributedPlaceholder());
  EXPECT_EQ(field->attributedPlaceholder()->string(), "Name");
}

TEST_F(TextFieldTest, ReturnKeyDisabledWhileEmptyWhenAutomatic) {
  field->setEnablesReturnKeyAutomatically(true);
  field->becomeFirstResponder();
  os::testing::pressReturn(field);
  // Empty text disables the key, so the press does not reach the delegate; with x typed, the next
  // press asks shouldReturn.
  EXPECT_EQ(std::count(delegate->calls.begin(), delegate->calls.end(), "shouldReturn"), 0);
  os::testing::typeText(field, "x");
  os::testing::pressReturn(field);
  EXPECT_EQ(delegate->calls.back(), "shouldReturn");
}

}  // namespace
