// The application delegate: the launch pause on the clock and the chain of
// forwards down to the platform facade (played by a recording double).
#include "game/AppDelegate.h"

#include <gtest/gtest.h>

#include <memory>

#include "channel/ZELTServerConfig.h"
#include "os/dispatch/Clock.h"
#include "os/dispatch/Testing.h"
#include "os/testing/UI.h"
#include "os/ui/Application.h"
#include "platform/account/MVmsSDK.h"
#include "platform/account/testing/MVmsSDKRecorder.h"

namespace {

// Each test gets its own delegate and recorder, but the server configuration, the MVmsSDK backend
// and the application object are shared by the whole process. That is why SetUp and TearDown put
// them into a known state.
class AppDelegateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZELTServerConfig::sharedInstance().reset();  // no server: the init request fails at once
    recorder = std::make_shared<MVmsSDKRecorder>();
    MVmsSDK::setBackend(recorder);
  }
  void TearDown() override {
    // Takes the recorder out of the shared facade, so that later tests in the process don't record
    // into it.
    MVmsSDK::setBackend(nullptr);
    os::testing::resetUI();
  }
  std::shared_ptr<MVmsSDKRecorder> recorder;
  AppDelegate delegate;
  os::ui::Application& application = os::ui::Application::sharedInstance();
};

TEST_F(AppDelegateTest, LaunchPausesTwoSecondsThenLaunchesTheChain) {
  double before = os::dispatch::now();
  EXPECT_TRUE(delegate.application_didFinishLaunchingWithOptions(application, os::Value()));
  // The comparison allows only rounding error, so nothing but the pause may advance this clock
  // during launch.
  EXPECT_DOUBLE_EQ(os::dispatch::now() - before, AppDelegate::kLaunchPause);
  // Pins the number itself, since the check above would hold for any value of the constant.
  EXPECT_DOUBLE_EQ(AppDelegate::kLaunchPause, 2.0);
  EXPECT_EQ(recorder->launchCount(), 1);
}

TEST_F(AppDelegateTest, EveryURLIsAnsweredYesAndReachesTheFacade) {
  // With the facade answering false, a true result below can only come from a layer above it.
  recorder->setURLAnswer(false);  // the facade knows none of them
  auto url = os::URL::parse("CkplwhSnkKklHekyvg10086://safepay/?result=1");
  auto other = os::URL::parse("https://example.com/unknown");
  // Comparing the optional with true fails for an empty answer as well as for false.
  EXPECT_EQ(delegate.application_openURL_options(application, url, os::Value::dict()), true);
  EXPECT_EQ(delegate.application_openURL_sourceApplication_annotation(application, other,
                                                                      "com.other", os::Value()),
            true);
  EXPECT_EQ(delegate.application_handleOpenURL(application, url), true);
  auto opened = recorder->openedURLs();
  // Stops the test on a wrong count, because the indexing below would otherwise read past the end.
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(opened[0].form, "options");
  EXPECT_EQ(opened[0].url, url->absoluteString());
  EXPECT_EQ(opened[1].form, "sourceApplication");
  EXPECT_EQ(opened[1].url, other->absoluteString());
  EXPECT_EQ(opened[2].form, "handleOpenURL");
}

TEST_F(AppDelegateTest, LifeCycleEventsReachNothingOnThePlatform) {
  delegate.applicationWillResignActive(application);
  delegate.applicationDidEnterBackground(application);
  delegate.applicationWillEnterForeground(application);
  delegate.applicationDidBecomeActive(application);
  delegate.applicationWillTerminate(application);
  // The delegate forwards four of these five events, so an empty record shows that the layers
  // below it stop them before the facade.
  EXPECT_TRUE(recorder->calls().empty());
  // The delegate keeps the platform's default orientations.
  EXPECT_FALSE(delegate.application_supportedInterfaceOrientationsForWindow(application, nullptr));
}

}  // namespace
