/*
 * Drives the process-wide Application through URL opening in both directions, lifecycle changes,
 * status bar orientation, background tasks, window ordering and controller appearance, and also
 * checks version comparison. Each test installs its own delegate, handlers or windows, and the
 * fixture resets the UI state they share afterwards. Work that the application puts off to a later
 * turn is drained with runUntilIdle, and background time is moved with advance, so many
 * expectations come in pairs, before and after such a call. The recording classes append each
 * callback to a vector, which lets a test compare the exact order as well as the set of calls.
 */
#include "os/ui/Application.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "os/base/Describe.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/NotificationCenter.h"
#include "os/testing/UI.h"
#include "os/ui/Screen.h"
#include "os/ui/SystemVersion.h"
#include "os/ui/ViewController.h"
#include "os/ui/Window.h"

namespace os::ui {
namespace {

using foundation::NotificationCenter;

// The app member refers to the same shared instance in every test, so whatever a test leaves in it
// must be undone in TearDown. GoogleTest runs TearDown even when an ASSERT ends the body early.
class ApplicationTest : public ::testing::Test {
 protected:
  void TearDown() override { os::testing::resetUI(); }
  Application& app = Application::sharedInstance();
};

// Implements the newest and the oldest URL form but not the middle one, and logs each call it
// gets. The memory warning and termination callbacks are not overridden, so they leave no entry in
// events.
class RecordingDelegate : public ApplicationDelegate {
 public:
  std::vector<std::string> events;
  bool implementOptions = true;
  std::optional<bool> application_openURL_options(Application&, const URLPtr& url,
                                                  const Value& options) override {
    // Answers before logging, so a form that counts as not implemented leaves no trace and events
    // names just the form that took the URL.
    if (!implementOptions) return std::nullopt;
    events.push_back("options:" + url->absoluteString() + " from " +
                     options[kApplicationOpenURLOptionsSourceApplicationKey].str());
    return true;
  }
  std::optional<bool> application_handleOpenURL(Application&, const URLPtr& url) override {
    events.push_back("handle:" + url->absoluteString());
    return true;
  }
  bool application_didFinishLaunchingWithOptions(Application&, const Value&) override {
    events.push_back("launch");
    return true;
  }
  void applicationDidBecomeActive(Application&) override { events.push_back("active"); }
  void applicationWillResignActive(Application&) override { events.push_back("resign"); }
  void applicationDidEnterBackground(Application&) override { events.push_back("background"); }
  void applicationWillEnterForeground(Application&) override { events.push_back("foreground"); }
};

// A stand-in for another application: receives URLs and can answer back.
class WalletApp : public URLHandler {
 public:
  std::vector<std::string> received;
  // Calls back into the application while its own delivery is still running, so the application
  // must tolerate being re-entered from a handler.
  bool openURL(const URLPtr& url, const Value&) override {
    received.push_back(url->absoluteString());
    Application::sharedInstance().openURLFromApplication(URL::parse("myapp://safepay?result=ok"),
                                                         "com.example.wallet");
    return true;
  }
};

// Covers the round trip: our URL goes out to a registered handler, and the handler's answer comes
// back through our delegate.
TEST_F(ApplicationTest, StandInApplicationReceivesOpenURLAndOpensUsBack) {
  auto delegate = std::make_shared<RecordingDelegate>();
  app.setDelegate(delegate);
  auto wallet = std::make_shared<WalletApp>();
  EXPECT_FALSE(app.canOpenURL(URL::parse("wallet://pay?order=1")));
  // The scheme is registered as "Wallet" and asked for as "WALLET", which pins that schemes match
  // without regard to case. The https URL is accepted although the test registers no handler for
  // it.
  app.registerURLHandler("Wallet", wallet);
  EXPECT_TRUE(app.canOpenURL(URL::parse("WALLET://pay?order=1")));
  EXPECT_TRUE(app.canOpenURL(URL::parse("https://example.com/")));
  EXPECT_FALSE(app.canOpenURL(URL::parse("other://x")));
  EXPECT_FALSE(app.canOpenURL(nullptr));

  // An optional keeps "completion not called yet" apart from "called with false"; an empty one
  // equals neither true nor false.
  std::optional<bool> opened;
  app.openURL(URL::parse("wallet://pay?order=1"), Value::dict(), [&](bool ok) { opened = ok; });
  EXPECT_TRUE(wallet->received.empty()) << "delivered on a later turn";
  // One drain covers the delivery to the wallet, our completion and the wallet's URL back to us,
  // which is opened during that same drain.
  os::testing::runUntilIdle();
  EXPECT_EQ(wallet->received, std::vector<std::string>{"wallet://pay?order=1"});
  EXPECT_EQ(opened, true);
  EXPECT_EQ(delegate->events,
            std::vector<std::string>{"options:myapp://safepay?result=ok from com.example.wallet"});
  // Two URLs have travelled by now, but only the outgoing one is in the record; the URL received
  // from the wallet does not count.
  ASSERT_EQ(app.openedURLs().size(), 1u);

  // With no handler for the scheme, the completion form reports false, the plain form returns
  // false, and neither adds to the opened record.
  std::optional<bool> refused;
  app.openURL(URL::parse("other://x"), Value(), [&](bool ok) { refused = ok; });
  EXPECT_FALSE(app.openURL(URL::parse("other://y")));
  os::testing::runUntilIdle();
  EXPECT_EQ(refused, false);
  EXPECT_EQ(app.openedURLs().size(), 1u);
}

// Wallet launches try their schemes from global queues while the main thread
// installs and removes handlers: every attempt is answered and recorded once.
TEST_F(ApplicationTest, URLRegistryAndOpenedRecordTakeWorkerThreads) {
  class CountingHandler : public URLHandler {
   public:
    std::atomic<int> received{0};
    bool openURL(const URLPtr&, const Value&) override {
      ++received;
      return true;
    }
  };
  // This handler is registered before the workers start and is left alone by the main thread's
  // loop, so every worker attempt has to succeed: 4 threads times 200 attempts gives 800.
  auto handler = std::make_shared<CountingHandler>();
  app.registerURLHandler("wallet", handler);
  constexpr int kThreads = 4;
  constexpr int kAttempts = 200;
  std::atomic<int> answeredYes{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop changes t while the workers run; the
    // rest is shared by reference and outlives them through the join below.
    workers.emplace_back([&, t] {
      for (int i = 0; i < kAttempts; ++i) {
        if (app.openURL(URL::parse(os::format("wallet://t%@/%@", Value(t), Value(i))))) {
          ++answeredYes;
        }
        // Mixes lookups and reads of the record into the writes, so readers also run while other
        // threads change the same tables.
        app.canOpenURL(URL::parse("other://x"));
        (void)app.openedURLs().size();
      }
    });
  }
  // Adds and removes the schemes other0 to other199 while the workers look up "wallet", so the
  // registry changes shape during their lookups.
  for (int i = 0; i < kAttempts; ++i) {
    app.registerURLHandler(os::format("other%@", Value(i)), handler);
    app.unregisterURLHandler(os::format("other%@", Value(i)));
  }
  // The totals are final only after the join. The handler's own count is checked later still,
  // after the queued deliveries have been drained.
  for (auto& w : workers) w.join();
  EXPECT_EQ(answeredYes.load(), kThreads * kAttempts);
  EXPECT_EQ(app.openedURLs().size(), std::size_t(kThreads * kAttempts));
  os::testing::runUntilIdle();
  EXPECT_EQ(handler->received.load(), kThreads * kAttempts);
}

TEST_F(ApplicationTest, IncomingURLUsesTheNewestFormTheDelegateHasAndWakesTheApp) {
  auto delegate = std::make_shared<RecordingDelegate>();
  // Makes the options form answer nullopt. The middle form is not overridden and does the same, so
  // the URL has to fall through to the oldest form.
  delegate->implementOptions = false;
  app.setDelegate(delegate);
  app.launch();
  app.enterBackground();
  // Drops the launch and background entries so that the final comparison holds only what the
  // incoming URL caused.
  delegate->events.clear();
  // A URL arriving in the background first brings the application forward and makes it active, and
  // only then reaches the delegate. None of it happens inside this call.
  app.openURLFromApplication(URL::parse("myapp://MER_QUICK?u=a"));
  EXPECT_TRUE(delegate->events.empty());
  os::testing::runUntilIdle();
  EXPECT_EQ(delegate->events,
            (std::vector<std::string>{"foreground", "active", "handle:myapp://MER_QUICK?u=a"}));
}

// Runs one full life cycle and watches it through two channels, the delegate and the notification
// center, which must agree on the order.
TEST_F(ApplicationTest, LifecyclePostsNotificationsAndCallsTheDelegate) {
  auto delegate = std::make_shared<RecordingDelegate>();
  app.setDelegate(delegate);
  std::vector<std::string> names;
  auto token = NotificationCenter::defaultCenter().addObserverForName(
      "", nullptr, nullptr, [&](const foundation::Notification& n) {
        // rfind with position 0 can match only at the start, so this is a prefix test that keeps
        // other modules' notifications out of the list.
        if (n.name.rfind("UIApplication", 0) == 0) names.push_back(n.name);
      });
  EXPECT_TRUE(app.launch(Value::dict({{kApplicationLaunchOptionsURLKey, Value("x://y")}})));
  EXPECT_EQ(app.applicationState(), ApplicationState::Active);
  // Going to the background from the active state passes through resigning first, hence "resign"
  // before "background" in the expected events.
  app.enterBackground();
  EXPECT_EQ(app.applicationState(), ApplicationState::Background);
  app.enterForeground();
  app.receiveMemoryWarning();
  app.terminate();
  // Six events stand against eight notifications because the delegate does not log the memory
  // warning or the termination.
  EXPECT_EQ(delegate->events, (std::vector<std::string>{"launch", "active", "resign", "background",
                                                        "foreground", "active"}));
  EXPECT_EQ(names, (std::vector<std::string>{
                       kApplicationDidFinishLaunchingNotification,
                       kApplicationDidBecomeActiveNotification,
                       kApplicationWillResignActiveNotification,
                       kApplicationDidEnterBackgroundNotification,
                       kApplicationWillEnterForegroundNotification,
                       kApplicationDidBecomeActiveNotification,
                       kApplicationDidReceiveMemoryWarningNotification,
                       kApplicationWillTerminateNotification,
                   }));
}

// Checks a rotation from portrait (1) to landscape right (3): notification order and payload, the
// screen's swapped sides, and a window that was created beforehand.
TEST_F(ApplicationTest, StatusBarOrientationChangesPostNotificationsAndRotateTheScreen) {
  std::vector<std::pair<std::string, Value>> seen;
  auto token = NotificationCenter::defaultCenter().addObserverForName(
      "", nullptr, nullptr, [&](const foundation::Notification& n) {
        if (n.name.find("StatusBarOrientation") != std::string::npos) {
          seen.push_back({n.name, n.userInfo[kApplicationStatusBarOrientationUserInfoKey]});
        }
      });
  EXPECT_EQ(app.statusBarOrientation(), kInterfaceOrientationPortrait);
  Rect portrait = Screen::mainScreen().bounds();
  // The later check that width takes the old height means something only if the two sides differ,
  // so the test stops here if they don't.
  ASSERT_LT(portrait.size.width, portrait.size.height);
  auto window = std::make_shared<Window>();
  app.setStatusBarOrientation(kInterfaceOrientationLandscapeRight);
  EXPECT_EQ(app.statusBarOrientation(), 3);
  ASSERT_EQ(seen.size(), 2u);
  // The two payloads point in opposite directions: the "will" notification carries the new value
  // 3, the "did" notification the previous value 1.
  EXPECT_EQ(seen[0].first, kApplicationWillChangeStatusBarOrientationNotification);
  EXPECT_EQ(seen[0].second, Value(3));
  EXPECT_EQ(seen[1].first, kApplicationDidChangeStatusBarOrientationNotification);
  EXPECT_EQ(seen[1].second, Value(1)) << "the did notification carries the old orientation";
  Rect landscape = Screen::mainScreen().bounds();
  EXPECT_EQ(landscape.size.width, portrait.size.height);
  EXPECT_EQ(window->frame(), landscape) << "full-screen windows follow the screen";
  app.setStatusBarOrientation(kInterfaceOrientationLandscapeRight);
  EXPECT_EQ(seen.size(), 2u) << "no change, no notification";
  // A refused value leaves the orientation at 3 instead of resetting it to portrait.
  app.setStatusBarOrientation(9);
  EXPECT_EQ(app.statusBarOrientation(), 3) << "out of range is refused";
}

TEST_F(ApplicationTest, BackgroundTasksExpireOnTheClock) {
  int expired = 0;
  auto id = app.beginBackgroundTaskWithExpirationHandler([&] { ++expired; });
  // This task is ended before any time passes, so its handler running at all is reported as a
  // failure.
  auto ended =
      app.beginBackgroundTaskWithExpirationHandler([&] { ADD_FAILURE() << "ended task expired"; });
  EXPECT_NE(id, kBackgroundTaskInvalid);
  EXPECT_NE(id, ended);
  app.endBackgroundTask(ended);
  app.launch();
  // Time spent active must not use up the allowance; the full amount is still expected right after
  // entering the background.
  os::testing::advance(100);
  EXPECT_EQ(expired, 0) << "no expiry while active";
  app.enterBackground();
  EXPECT_DOUBLE_EQ(app.backgroundTimeRemaining(), Application::kBackgroundTimeAllowance);
  // Stops one second short of the allowance and then adds that second, which pins the expiry to
  // the boundary itself.
  os::testing::advance(Application::kBackgroundTimeAllowance - 1);
  EXPECT_EQ(expired, 0);
  os::testing::advance(1);
  EXPECT_EQ(expired, 1);
  // The handler never calls endBackgroundTask, so an expired task has to leave the table without
  // help from its owner.
  EXPECT_EQ(app.backgroundTaskCount(), 0u);
}

TEST_F(ApplicationTest, BackgroundTasksBegunOnWorkerThreadsAreKeptApartAndExpire) {
  // A store closing on a worker queue begins and ends its own task while
  // others do the same; every identifier is distinct and the table is not
  // torn. A task begun off the main queue while in the background still
  // gets its expiry on the main queue.
  app.launch();
  constexpr int kThreads = 8, kEach = 200;
  std::vector<std::thread> threads;
  // Sized before the threads start and never resized, so each worker appends to its own inner
  // vector without a lock.
  std::vector<std::vector<BackgroundTaskIdentifier>> kept(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        auto id = app.beginBackgroundTaskWithName("worker", nullptr);
        // Odd rounds end their task and even rounds keep it, so each thread keeps 100 of 200 and
        // the 8 threads together keep 800.
        if (i % 2)
          app.endBackgroundTask(id);
        else
          kept[t].push_back(id);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // The set merges equal identifiers, so its size reaches 800 only if no two kept tasks share one.
  std::set<BackgroundTaskIdentifier> distinct;
  for (auto& ids : kept) distinct.insert(ids.begin(), ids.end());
  EXPECT_EQ(distinct.size(), std::size_t{kThreads * kEach / 2});
  EXPECT_EQ(app.backgroundTaskCount(), distinct.size());
  // Empties the table so that the last count speaks only for the task begun below.
  for (auto id : distinct) app.endBackgroundTask(id);

  app.enterBackground();
  int expired = 0;
  // The background period has already started when this task begins. Joining at once ensures it is
  // registered before the clock moves.
  std::thread([&] { app.beginBackgroundTaskWithExpirationHandler([&] { ++expired; }); }).join();
  os::testing::advance(Application::kBackgroundTimeAllowance);
  EXPECT_EQ(expired, 1);
  EXPECT_EQ(app.backgroundTaskCount(), 0u);
}

// Windows are listed from the lowest level to the highest, so the alert-level login window comes
// last. A window that was never shown is listed too.
TEST_F(ApplicationTest, WindowsOrderByLevelAndKeyWindowFollowsShowing) {
  auto game = std::make_shared<Window>();
  game->makeKeyAndVisible();
  auto login = std::make_shared<Window>();
  login->setWindowLevel(kWindowLevelAlert);
  auto hidden = std::make_shared<Window>();
  login->makeKeyAndVisible();
  {
    // The list lives in its own block so that it lets go of its windows before login.reset()
    // below; otherwise the login window would stay alive.
    auto windows = app.windows();
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_EQ(windows.back(), login);
  }
  EXPECT_EQ(app.keyWindow(), login);
  EXPECT_TRUE(login->isKeyWindow());
  EXPECT_FALSE(game->isKeyWindow());
  EXPECT_TRUE(hidden->isHidden());
  login.reset();  // a window nobody keeps goes away
  EXPECT_EQ(app.windows().size(), 2u);
  game->makeKeyWindow();
  EXPECT_EQ(app.keyWindow(), game);
}

// Logs the controller callbacks in the order they arrive, so loading, appearing and layout can be
// told apart.
class LifecycleController : public ViewController {
 public:
  std::vector<std::string> events;
  void viewDidLoad() override { events.push_back("load"); }
  void viewWillAppear(bool) override { events.push_back("willAppear"); }
  void viewDidAppear(bool) override { events.push_back("didAppear"); }
  void viewWillDisappear(bool) override { events.push_back("willDisappear"); }
  void viewDidDisappear(bool) override { events.push_back("didDisappear"); }
  void viewWillLayoutSubviews() override { events.push_back("willLayout"); }
  void viewDidLayoutSubviews() override { events.push_back("didLayout"); }
};

TEST_F(ApplicationTest, RootControllerLoadsAppearsAndFillsTheWindow) {
  auto window = std::make_shared<Window>(Rect(0, 0, 300, 500));
  auto root = std::make_shared<LifecycleController>();
  // Attaching the controller loads its view and fits it to the window, but it does not appear
  // while the window is still hidden.
  window->setRootViewController(root);
  EXPECT_EQ(root->events, std::vector<std::string>{"load"});
  EXPECT_EQ(root->view()->frame(), window->bounds());
  EXPECT_EQ(root->view()->superview(), window);
  EXPECT_EQ(root->view()->nextResponder(), root);
  window->makeKeyAndVisible();
  os::testing::runUntilIdle();
  EXPECT_EQ(root->events, (std::vector<std::string>{"load", "willAppear", "didAppear", "willLayout",
                                                    "didLayout"}));
  // A child controller whose view goes into the shown tree appears too.
  auto child = std::make_shared<LifecycleController>();
  root->addChildViewController(child);
  root->view()->addSubview(child->view());
  EXPECT_EQ(child->parentViewController(), root);
  // No layout entries here: the queue has not been drained since the child's view was added,
  // whereas its appearance follows at once.
  EXPECT_EQ(child->events, (std::vector<std::string>{"load", "willAppear", "didAppear"}));
  root->events.clear();
  // Hiding the window makes the whole controller tree disappear, the child included, without
  // waiting for a later turn.
  window->setHidden(true);
  EXPECT_EQ(root->events, (std::vector<std::string>{"willDisappear", "didDisappear"}));
  EXPECT_EQ(child->events.back(), "didDisappear");
  child->removeFromParentViewController();
  EXPECT_TRUE(root->childViewControllers().empty());
}

TEST_F(ApplicationTest, SystemVersionsCompareNumerically) {
  // As text "10.0" would sort before "9.3", so this needs the parts compared as numbers. Absent
  // parts count as zero, which makes "8" equal to "8.0.0", and 1 against 10 decides the third
  // case.
  EXPECT_GT(compareVersions("10.0", "9.3"), 0);
  EXPECT_EQ(compareVersions("8", "8.0.0"), 0);
  EXPECT_LT(compareVersions("7.1.2", "7.10"), 0);
  EXPECT_TRUE(systemVersionAtLeast("8.0"));
  EXPECT_FALSE(systemVersionAtLeast("999"));
  EXPECT_GT(Screen::mainScreen().scale(), 0);
}

}  // namespace
}  // namespace os::ui
