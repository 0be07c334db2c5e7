/*
 * Drives the real alert through the platform's test UI: a test shows it, advances the clock past
 * the presentation, taps a button or resigns active, then drains the main queue and reads what the
 * delegate recorded. The drain matters, because the delegate hears of a tap only from a queued
 * call. The fixture builds one two-button alert without showing it, and tests that make and answer
 * their own alerts in a loop release it first. The last test reaches the same alert through the
 * facade's confirm route, with doubles supplying the gateway's reply.
 */
#include "paysdk/h5/APayAlertView.h"

#include "os/testing/OddTextValues.h"
#include "os/testing/UI.h"
#include "os/testing/UIAlerts.h"
#include "paysdk/h5/H5TestSupport_test.h"
#include "paysdk/testing/PaySDKDoubles.h"

namespace h5_test {
namespace {

// Keeps the indices in the order of the calls, so a missing call, a doubled one and a wrong number
// can be told apart.
class RecordingAlertDelegate : public APayAlertViewDelegate {
 public:
  std::vector<std::int64_t> indices;
  void alertView_clickedButtonAtIndex(APayAlertViewInterface&, std::int64_t index) override {
    indices.push_back(index);
  }
};

class APayAlertViewTest : public H5Test {
 protected:
  // Starts from the active state, so that resignActive in a test is a real change.
  APayAlertViewTest() { app.becomeActive(); }
  // The alert holds its delegate weakly, so this member keeps the recorder alive. It stands before
  // the alert because the alert's initializer passes it on.
  std::shared_ptr<RecordingAlertDelegate> delegate = std::make_shared<RecordingAlertDelegate>();
  std::shared_ptr<APayAlertView> alert =
      APayAlertView::make("提示", "需要下载钱包", delegate, "取消", {"下载"});
};

// The gateway's confirm reply names the alert's title, message and buttons:
// each of the hostile texts shows cut, however long.
TEST_F(APayAlertViewTest, TheGatewaysTextsShowNoTextPastTheCut) {
  alert.reset();
  for (const auto& odd : os::testing::hostileTextValues()) {
    if (!odd.value.isString()) continue;  // the reply's texts are texts
    SCOPED_TRACE(odd.name);
    // One text serves as title, message and both button titles, so a single pass covers each place
    // where the alert draws text.
    const std::string text = odd.value.str();
    auto shown = APayAlertView::make(text, text, delegate, text, {text});
    shown->show();
    os::testing::advance(0.5);  // the presentation
    auto presented = os::testing::presentedAlert();
    ASSERT_NE(presented, nullptr);
    EXPECT_TRUE(presented->message() == odd.shown);
    EXPECT_EQ(os::testing::unshowableTexts(), std::vector<std::string>());
    EXPECT_EQ(os::testing::textsDrawnOutsideWhatShowsThem(), std::vector<std::string>());
    // Picked by position, since the title is the odd text itself; with a cancel title, action 0 is
    // the cancel button. The alert has to be answered before the next pass presents another.
    ASSERT_TRUE(presented->pickAction(presented->actions()[0]));
    os::testing::runUntilIdle();
    os::testing::advance(0.5);
  }
}

TEST_F(APayAlertViewTest, ButtonsAreNumberedInTheOrderAddedAndTapsReachTheDelegateLater) {
  EXPECT_EQ(alert->cancelButtonIndex(), 0);
  alert.reset();  // it would follow the application too
  struct Case {
    const char* title;
    std::int64_t index;
  };
  // Each button gets a fresh alert, because a tap finishes the one it lands on.
  for (const Case& c : {Case{"下载", 1}, Case{"取消", 0}}) {
    auto shown = APayAlertView::make("提示", "需要下载钱包", delegate, "取消", {"下载"});
    shown->show();
    os::testing::advance(0.5);  // the presentation
    ASSERT_EQ(os::testing::alertTitle(), "提示");
    EXPECT_EQ(os::testing::alertActionTitles(), (std::vector<std::string>{"取消", "下载"}));
    // Presented from a clear controller put into the key window.
    ASSERT_NE(shown->bottomContrller(), nullptr);
    EXPECT_EQ(shown->bottomContrller()->view()->superview(), window);
    EXPECT_EQ(shown->bottomContrller()->view()->backgroundColor(),
              os::graphics::Color::clearColor());
    // The recorder is shared by both passes; without the clear the second would read {1, 0}
    // instead of {0}.
    delegate->indices.clear();
    ASSERT_TRUE(os::testing::tapAlertAction(c.title));
    os::testing::runUntilIdle();
    EXPECT_EQ(delegate->indices, (std::vector<std::int64_t>{c.index})) << c.title;
    // Once answered it no longer follows the application.
    app.resignActive();
    // Gives a cancel queued by mistake the chance to arrive, so that the count below would catch
    // it.
    os::testing::runUntilIdle();
    app.becomeActive();
    EXPECT_EQ(delegate->indices.size(), 1u);
    EXPECT_EQ(os::testing::presentedAlert(), nullptr);
    // Its release takes the bottom controller's view away.
    auto bottom = shown->bottomContrller()->view();
    // The view was kept in a local, so its superview can still be read once the alert is gone.
    shown.reset();
    EXPECT_EQ(bottom->superview(), nullptr);
  }
}

TEST_F(APayAlertViewTest, ResigningActiveTakesTheAlertDownAsACancel) {
  alert->show();
  os::testing::advance(0.5);
  ASSERT_NE(os::testing::presentedAlert(), nullptr);
  app.resignActive();
  EXPECT_TRUE(delegate->indices.empty());  // queued, not at once
  os::testing::runUntilIdle();
  // Exactly one call, carrying 0, the index of the cancel button "取消".
  EXPECT_EQ(delegate->indices, (std::vector<std::int64_t>{0}));
  EXPECT_EQ(os::testing::presentedAlert(), nullptr);
  EXPECT_EQ(alert->alertContrller(), nullptr);
  EXPECT_EQ(alert->bottomContrller(), nullptr);
  // The getter answers -1 whenever there is no alert controller, whatever index is stored.
  EXPECT_EQ(alert->cancelButtonIndex(), -1);
  app.becomeActive();
}

TEST_F(APayAlertViewTest, ANilTitleAddsNothingAndWithoutCancelTheIndicesStartAtZero) {
  // A missing title uses up no number: the fixture's buttons hold 0 and 1, so the next real title
  // gets 2.
  EXPECT_EQ(alert->actionWithTitle(std::nullopt, 0), -1);
  EXPECT_EQ(alert->alertContrller()->actions().size(), 2u);
  EXPECT_EQ(alert->actionWithTitle("再想想", 0), 2);

  auto plain = APayAlertView::make("t", "m", delegate, "", {"a", "b"});
  // With the empty cancel title only "a" and "b" become buttons, and no cancel index is set.
  EXPECT_EQ(plain->cancelButtonIndex(), -1);
  EXPECT_EQ(plain->alertContrller()->actions().size(), 2u);
  // The index is passed on as given, so the delegate hears -1, and it does so although this alert
  // was never shown.
  plain->dismissWithClickedButtonIndex(plain->cancelButtonIndex(), false);
  os::testing::runUntilIdle();
  EXPECT_EQ(delegate->indices, (std::vector<std::int64_t>{-1}));
}

TEST_F(APayAlertViewTest, ADelegateGoneBeforeTheTapHearsNothingAndTheFactoryMakesRealAlerts) {
  alert->show();
  os::testing::advance(0.5);
  // Drops the last strong reference to the recorder while the alert is still on screen.
  delegate.reset();
  ASSERT_TRUE(os::testing::tapAlertAction("下载"));
  os::testing::runUntilIdle();  // nothing to call, no crash

  APayAlertView::install();
  auto recorder = std::make_shared<RecordingAlertDelegate>();
  auto made = APayAlertViewInterface::make("提示", "m", recorder, "取消", {"确定"});
  // The interface hands out its own type, so the cast is what shows that the installed factory
  // made the real alert.
  ASSERT_NE(std::dynamic_pointer_cast<APayAlertView>(made), nullptr);
  // The factory is static and would otherwise outlive this test.
  APayAlertViewInterface::setFactory(nullptr);
}

// The facade's confirm route with the real alert: OK downloads whether or
// not the gateway gave a cancel title (without one OK is the first button).
TEST_F(APayAlertViewTest, TheConfirmAlertsOkDownloadsWithOrWithoutACancelButton) {
  alert.reset();
  struct Case {
    const char* cancel;
    std::vector<std::string> titles;
    std::int64_t okIndex;
  };
  const Case cases[] = {{"取消", {"取消", "下载"}, 1}, {"", {"下载"}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cancel);
    // New doubles for each pass, so order 0 below is the order of this pass.
    PaySDKDoubles doubles;
    APayAlertView::install();
    auto sdk = VedizeSDK::defaultService();
    std::vector<os::Value> results;
    sdk->payOrder("partner=\"2088\"&out_trade_no=\"C1\"", "host",
                  [&](const os::Value& r) { results.push_back(r); });
    const os::Value param = os::Value::dict(
        {{"title", os::Value("提示")},
         {"message", os::Value("请安装钱包")},
         {"ok", os::Value("下载")},
         {"cancel", os::Value(c.cancel)},
         {"ok_action", os::Value::dict({{"command", os::Value("download")},
                                        {"url", os::Value("https://apps.test/w")}})},
         {"cancel_action", os::Value::dict({{"command", os::Value("exit")}})}});
    doubles.processor->answerOrder(
        0, os::Value::dict({{"command", os::Value("confirm")}, {"confirm_param", param}}));
    // The order already has its one result while the alert still waits for a tap.
    ASSERT_EQ(results.size(), 1u);
    os::testing::advance(0.5);  // the presentation
    EXPECT_EQ(os::testing::alertActionTitles(), c.titles);
    ASSERT_EQ(sdk->pendingAlertCount(), 1u);
    // Counted relative to now, since the first pass has already opened an address by the time the
    // second runs.
    const std::size_t opened = app.openedURLs().size();
    ASSERT_TRUE(os::testing::tapAlertAction("下载"));
    os::testing::runUntilIdle();
    ASSERT_EQ(app.openedURLs().size(), opened + 1);
    EXPECT_EQ(app.openedURLs().back()->absoluteString(), "https://apps.test/w");
    // The facade lets go of the alert once it has been answered.
    EXPECT_EQ(sdk->pendingAlertCount(), 0u);
    os::testing::advance(2);  // the payment gate
  }
}

}  // namespace
}  // namespace h5_test
