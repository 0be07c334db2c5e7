/*
 * Checks which keyboard notifications text inputs cause, in what order and with which frames. The
 * fixture puts two text fields in a window and records the show and hide notifications in posted;
 * the tests then move the first responder and compare names and frames. Time moves only through
 * os::testing::advance, so a test can look between a will-notification and its did-notification.
 */
#include "os/ui/Keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/dispatch/Testing.h"
#include "os/foundation/NotificationCenter.h"
#include "os/testing/UI.h"
#include "os/testing/UIInput.h"
#include "os/ui/Screen.h"
#include "os/ui/TextField.h"
#include "os/ui/TextView.h"
#include "os/ui/Window.h"

using namespace os::ui;

namespace {

struct Posted {
  std::string name;
  Rect begin, end;
  double duration;
};

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The keyboard is shared by the whole process, so state left by an earlier test has to go
    // before this one starts.
    Keyboard::sharedInstance().reset();
    window = std::make_shared<Window>();
    window->makeKeyAndVisible();
    a = std::make_shared<TextField>(Rect(10, 10, 200, 30));
    b = std::make_shared<TextField>(Rect(10, 50, 200, 30));
    window->addSubview(a);
    window->addSubview(b);
    auto& center = os::foundation::NotificationCenter::defaultCenter();
    // The two change-frame notifications are left out, so a full show adds two entries to posted,
    // not four.
    for (const char* name : {kKeyboardWillShowNotification, kKeyboardDidShowNotification,
                             kKeyboardWillHideNotification, kKeyboardDidHideNotification}) {
      tokens.push_back(center.addObserverForName(
          name, nullptr, nullptr, [this](const os::foundation::Notification& n) {
            posted.push_back({n.name, rectFromValue(n.userInfo[kKeyboardFrameBeginUserInfoKey]),
                              rectFromValue(n.userInfo[kKeyboardFrameEndUserInfoKey]),
                              n.userInfo[kKeyboardAnimationDurationUserInfoKey].doubleValue()});
          }));
    }
    screen = Screen::mainScreen().bounds();
  }
  void TearDown() override {
    // The observers capture this and append to posted, so their tokens go before the rest of the
    // teardown.
    tokens.clear();
    os::testing::resetUI();
    os::testing::discardPendingWork();
    Keyboard::sharedInstance().reset();
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (auto& p : posted) out.push_back(p.name);
    return out;
  }
  std::shared_ptr<Window> window;
  std::shared_ptr<TextField> a, b;
  std::vector<os::foundation::ObservationToken> tokens;
  std::vector<Posted> posted;
  Rect screen;
};

TEST_F(KeyboardTest, BecomingFirstResponderShowsTheSystemKeyboardWithFrames) {
  double h = Keyboard::systemKeyboardHeight();
  ASSERT_GT(h, 0);
  ASSERT_TRUE(a->becomeFirstResponder());
  ASSERT_EQ(names(), (std::vector<std::string>{"UIKeyboardWillShowNotification"}));
  EXPECT_EQ(posted[0].end, Rect(0, screen.size.height - h, screen.size.width, h));
  // A first show starts just below the screen, already at its final height, so that only y differs
  // between begin and end.
  EXPECT_EQ(posted[0].begin, Rect(0, screen.size.height, screen.size.width, h));
  EXPECT_EQ(posted[0].duration, 0.25);
  EXPECT_TRUE(Keyboard::sharedInstance().isVisible());
  EXPECT_EQ(Keyboard::sharedInstance().frame(), posted[0].end);

  os::testing::advance(0.2);
  EXPECT_EQ(posted.size(), 1u) << "did-show waits for the animation";
  // The clock now stands at 0.3 s, past the 0.25 s duration.
  os::testing::advance(0.1);
  EXPECT_EQ(names(), (std::vector<std::string>{"UIKeyboardWillShowNotification",
                                               "UIKeyboardDidShowNotification"}));
  EXPECT_EQ(posted[1].end, posted[0].end);
}

TEST_F(KeyboardTest, TheFieldHasBegunEditingWhenTheKeyboardShows) {
  bool editingAtShow = false;
  auto token = os::foundation::NotificationCenter::defaultCenter().addObserverForName(
      kKeyboardWillShowNotification, nullptr, nullptr,
      [&](const os::foundation::Notification&) { editingAtShow = a->isEditing(); });
  // No clock step is needed: the will-show is posted while the field is becoming first responder,
  // and that is the moment the observer samples.
  a->becomeFirstResponder();
  EXPECT_TRUE(editingAtShow);
}

TEST_F(KeyboardTest, MovingBetweenFieldsShowsAgainWithoutHiding) {
  a->becomeFirstResponder();
  // Lets the did-show of the first field arrive before the list is cleared; otherwise it would be
  // counted with the second field's.
  os::testing::advance(1);
  posted.clear();
  ASSERT_TRUE(b->becomeFirstResponder());
  os::testing::advance(1);
  // The first field's resignation must leave no trace here: its hide is held back during the
  // handover and dropped once the second field shows.
  EXPECT_EQ(names(), (std::vector<std::string>{"UIKeyboardWillShowNotification",
                                               "UIKeyboardDidShowNotification"}));
  EXPECT_TRUE(Keyboard::sharedInstance().isVisible());
}

TEST_F(KeyboardTest, ResigningHidesAndACustomInputViewHasItsOwnHeight) {
  a->becomeFirstResponder();
  a->setInputView(std::make_shared<View>(Rect(0, 0, 320, 216)));
  a->reloadInputViews();
  // Both entries are will-shows, since the clock hasn't moved and the did-shows are still waiting.
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[1].name, "UIKeyboardWillShowNotification");
  EXPECT_EQ(posted[1].end.size.height, 216);
  EXPECT_EQ(posted[1].end.origin.y, screen.size.height - 216);
  // The keyboard was already up, so the second show starts from where the first one ended, not
  // from below the screen.
  EXPECT_EQ(posted[1].begin, posted[0].end);

  os::testing::advance(1);
  posted.clear();
  ASSERT_TRUE(a->resignFirstResponder());
  os::testing::advance(1);
  EXPECT_EQ(names(), (std::vector<std::string>{"UIKeyboardWillHideNotification",
                                               "UIKeyboardDidHideNotification"}));
  EXPECT_EQ(posted[0].end.origin.y, screen.size.height);
  EXPECT_FALSE(Keyboard::sharedInstance().isVisible());

  // Reloading the input views of a field that is not editing does nothing.
  posted.clear();
  a->reloadInputViews();
  EXPECT_TRUE(posted.empty());
}

TEST_F(KeyboardTest, TextViewsRaiseTheKeyboardOnlyWhenEditable) {
  auto tv = std::make_shared<TextView>(Rect(0, 100, 300, 200));
  window->addSubview(tv);
  tv->setEditable(false);
  EXPECT_TRUE(tv->becomeFirstResponder());
  EXPECT_TRUE(posted.empty());
  // Gives up first responder while still not editable, so that becoming it again below is a fresh
  // start with editing allowed.
  tv->resignFirstResponder();
  tv->setEditable(true);
  EXPECT_TRUE(tv->becomeFirstResponder());
  EXPECT_EQ(names(), (std::vector<std::string>{"UIKeyboardWillShowNotification"}));
  // A non-text responder taking over hides the keyboard.
  struct Plain : View {
    bool canBecomeFirstResponder() const override { return true; }
  };
  auto plain = std::make_shared<Plain>();
  window->addSubview(plain);
  ASSERT_TRUE(plain->becomeFirstResponder());
  // The last entry is the will-hide because the clock stands still and the did-hide has not been
  // posted yet.
  EXPECT_EQ(posted.back().name, "UIKeyboardWillHideNotification");
}

}  // namespace
