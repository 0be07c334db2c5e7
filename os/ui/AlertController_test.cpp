/*
 * Presents alerts and sheets from a root controller in a test window and checks how they are laid
 * out, answered and dismissed. The fixture sets up the window and a root that records its calls in
 * a shared log. Tests move the clock themselves with advance to finish an animated presentation,
 * while tapAlertAction returns with the dismissal over and the handler run. The last test reaches
 * the classes by their runtime names instead.
 */
#include "os/ui/AlertController.h"

#include <gtest/gtest.h>

#include "ControllerTestSupport_test.h"
#include "os/dispatch/Testing.h"
#include "os/runtime/Class.h"
#include "os/testing/UI.h"
#include "os/testing/UIAlerts.h"
#include "os/ui/Presentation.h"
#include "os/ui/TextField.h"
#include "os/ui/Window.h"

namespace os::ui {
namespace {

using testsupport::RecordingController;

class AlertControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log = testsupport::makeLog();
    root = std::make_shared<RecordingController>("root", log);
    window = std::make_shared<Window>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    // Drops what the root recorded while the window came up, so a test sees only the calls it
    // causes.
    log->clear();
  }
  void TearDown() override { os::testing::resetUI(); }

  testsupport::Log log;
  std::shared_ptr<RecordingController> root;
  std::shared_ptr<Window> window;
};

TEST_F(AlertControllerTest, AlertIsAnsweredThroughTheTestingHelpers) {
  auto alert = AlertController::alertControllerWithTitle("Rename", "Enter a new name",
                                                         AlertControllerStyle::Alert);
  std::string typed;
  std::vector<std::string> picked;
  alert->addTextFieldWithConfigurationHandler([](TextField& f) { f.setPlaceholder("Name"); });
  alert->addAction(AlertAction::actionWithTitle(
      "Cancel", AlertActionStyle::Cancel, [&](AlertAction& a) { picked.push_back(a.title()); }));
  // The alert owns the action and the action owns this handler, so the handler holds the alert
  // weakly to avoid a cycle.
  alert->addAction(AlertAction::actionWithTitle(
      "OK", AlertActionStyle::Default,
      [&, weak = std::weak_ptr<AlertController>(alert)](AlertAction& a) {
        picked.push_back(a.title());
        typed = weak.lock()->textFields()[0]->text();
      }));
  // The configuration handler runs inside the add call, so the placeholder is there before the
  // alert is presented.
  ASSERT_EQ(alert->textFields().size(), 1u);
  EXPECT_EQ(alert->textFields()[0]->placeholder(), "Name");

  EXPECT_EQ(os::testing::presentedAlert(), nullptr);
  presentViewController(*root, alert, true);
  os::testing::advance(kPresentationDuration);
  EXPECT_EQ(os::testing::presentedAlert(), alert);
  EXPECT_EQ(os::testing::alertTitle(), "Rename");
  EXPECT_EQ(os::testing::alertMessage(), "Enter a new name");
  EXPECT_EQ(os::testing::alertActionTitles(), (std::vector<std::string>{"Cancel", "OK"}));
  EXPECT_TRUE(root->isVisible()) << "an alert leaves its presenter on screen";

  EXPECT_TRUE(os::testing::typeIntoAlertField(0, "Zed"));
  // The alert has one field, so index 1 is out of range and nothing is typed.
  EXPECT_FALSE(os::testing::typeIntoAlertField(1, "nothing there"));
  EXPECT_FALSE(os::testing::tapAlertAction("Missing"));
  EXPECT_TRUE(os::testing::tapAlertAction("OK"));
  EXPECT_EQ(picked, std::vector<std::string>{"OK"}) << "one action, once";
  EXPECT_EQ(typed, "Zed");
  EXPECT_EQ(os::testing::presentedAlert(), nullptr);
  EXPECT_EQ(presentedViewController(*root), nullptr);
  EXPECT_EQ(alert->view()->superview(), nullptr);
  // The alert is presented over full screen, so the presenter must never be told that it
  // disappears.
  EXPECT_TRUE(std::find(log->begin(), log->end(), "root.willDisappear") == log->end());
}

// Titles and messages as long as a label shows, of many lines or one word,
// in alerts and sheets with and without a field: the box stays on the
// screen, its texts within their frames, and every button can be tapped.
TEST_F(AlertControllerTest, LongTextsLeaveTheButtonsOnTheScreen) {
  const std::string words = [] {
    // Five characters a turn, so 6000 words make exactly 30000 characters.
    std::string w;
    while (w.size() < 30000) w += "word ";
    return w;
  }();
  struct Case {
    const char* name;
    std::string title, message;
    AlertControllerStyle style;
    bool field;
  };
  // The cases share out the text room differently: a short title leaves the rest to the message,
  // an empty message leaves it all to the title, and in the third two texts compete for it.
  const Case cases[] = {
      {"a long message", "提示", words, AlertControllerStyle::Alert, false},
      {"a long title and a field", words, "", AlertControllerStyle::Alert, true},
      {"both long", words, std::string(100000, '\n'), AlertControllerStyle::Alert, false},
      {"a long word in a sheet", "", std::string(50000, 'w'), AlertControllerStyle::ActionSheet,
       false},
  };
  for (const Case& c : cases) {
    // A pick dismisses the alert, so each answer needs a newly built one.
    for (const char* answer : {"Cancel", "OK"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + answer);
      auto alert = AlertController::alertControllerWithTitle(c.title, c.message, c.style);
      if (c.field) alert->addTextFieldWithConfigurationHandler([](TextField&) {});
      std::vector<std::string> picked;
      for (const char* title : {"Cancel", "OK"}) {
        alert->addAction(AlertAction::actionWithTitle(
            title,
            std::string(title) == "Cancel" ? AlertActionStyle::Cancel : AlertActionStyle::Default,
            [&](AlertAction& a) { picked.push_back(a.title()); }));
      }
      presentViewController(*root, alert, true);
      os::testing::advance(kPresentationDuration);
      const Rect screen = window->bounds();
      for (const auto& view : os::testing::allViews(alert->view())) {
        // The outermost view is the dimmed background; the check is for what lies on it.
        if (view == alert->view()) continue;
        // A null target means window coordinates, as on the platform, so views at any depth
        // compare directly with the window's bounds.
        const Rect frame =
            view->convertRectToView(view->bounds(), static_cast<const View*>(nullptr));
        EXPECT_GE(frame.origin.y, screen.origin.y) << view->className();
        EXPECT_LE(frame.origin.y + frame.size.height, screen.origin.y + screen.size.height)
            << view->className();
      }
      // A label's frame can fit the screen while its text spills out of it, so drawn text is
      // checked separately.
      EXPECT_EQ(os::testing::textsDrawnOutsideWhatShowsThem(alert->view()),
                std::vector<std::string>());
      EXPECT_TRUE(os::testing::tapAlertAction(answer));
      EXPECT_EQ(picked, std::vector<std::string>{answer});
    }
  }
}

TEST_F(AlertControllerTest, HandlerRunsAfterTheAlertHasGone) {
  auto alert = AlertController::alertControllerWithTitle("T", "", AlertControllerStyle::Alert);
  bool presenterFree = false;
  alert->addAction(AlertAction::actionWithTitle("Go", AlertActionStyle::Default, [&](AlertAction&) {
    // Sampled inside the handler: true only if the root no longer presents anything at that
    // moment.
    presenterFree = presentedViewController(*root) == nullptr;
  }));
  presentViewController(*root, alert, false);
  auto button = alert->buttonForAction(alert->actions()[0].get());
  // Unlike tapAlertAction, a plain tap does not move the clock, so the dismissal is still under
  // way at the next check.
  ASSERT_TRUE(os::testing::tap(button));
  EXPECT_FALSE(presenterFree);
  // pickAction animates the dismissal even though this alert was presented without animation.
  os::testing::advance(kPresentationDuration);
  EXPECT_TRUE(presenterFree);
}

TEST_F(AlertControllerTest, DisabledActionsAndSheetRules) {
  auto sheet =
      AlertController::alertControllerWithTitle("", "Pick", AlertControllerStyle::ActionSheet);
  int runs = 0;
  auto cancel = AlertAction::actionWithTitle("Cancel", AlertActionStyle::Cancel);
  sheet->addAction(cancel);
  // Refused by addAction, so the two actions counted below are the first cancel and "Delete".
  sheet->addAction(AlertAction::actionWithTitle("Cancel 2", AlertActionStyle::Cancel));
  auto destroy = AlertAction::actionWithTitle("Delete", AlertActionStyle::Destructive,
                                              [&](AlertAction&) { ++runs; });
  destroy->setEnabled(false);
  sheet->addAction(destroy);
  // The style is checked before the handler is looked at, so passing null makes no difference
  // here.
  sheet->addTextFieldWithConfigurationHandler(nullptr);
  EXPECT_EQ(sheet->actions().size(), 2u) << "one cancel action only";
  EXPECT_TRUE(sheet->textFields().empty()) << "sheets have no fields";
  presentViewController(*root, sheet, false);
  // The sheet shows cancel last.
  EXPECT_LT(sheet->buttonForAction(destroy.get())->frame().origin.y,
            sheet->buttonForAction(cancel.get())->frame().origin.y);
  EXPECT_EQ(sheet->buttonForAction(destroy.get())->currentTitleColor(), Color::redColor());
  // A disabled action neither runs its handler nor dismisses the sheet, which is still presented
  // two lines below.
  EXPECT_FALSE(os::testing::tapAlertAction("Delete"));
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(os::testing::presentedAlert(), sheet);
  // This action has no handler; picking it still dismisses the sheet.
  EXPECT_TRUE(os::testing::tapAlertAction("Cancel"));
  EXPECT_EQ(os::testing::presentedAlert(), nullptr);
}

TEST_F(AlertControllerTest, ClassesAreFoundByName) {
  const auto* cls = runtime::Class::named("UIAlertController");
  ASSERT_NE(cls, nullptr);
  // The style travels as a plain integer; 1 is AlertControllerStyle::Alert.
  auto made = cls->callClassHook("alertControllerWithTitle:message:preferredStyle:",
                                 {Value("T"), Value("M"), Value(1)});
  ASSERT_TRUE(made.has_value());
  auto alert = made->objectAs<AlertController>();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->title(), "T");
  EXPECT_EQ(alert->message(), "M");
  const auto* action = runtime::Class::named("UIAlertAction");
  ASSERT_NE(action, nullptr);
  EXPECT_TRUE(action->respondsToClassHook("actionWithTitle:style:handler:"));
}

}  // namespace
}  // namespace os::ui
