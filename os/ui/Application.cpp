/*
 * Holds the application's state and turns the host's calls into delegate callbacks followed by
 * notifications. Life cycle methods move state_ between active, inactive and background, and raise
 * backgroundEpoch_ so that expiry timers armed in an earlier stay in the background do nothing.
 * Background tasks and URL handlers sit in tables with a mutex each, since worker threads use
 * them. Handlers and completions run on the main queue with no mutex held, so they may call back
 * into the application.
 */
#include "os/ui/Application.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "os/base/Log.h"
#include "os/base/NoDestructor.h"
#include "os/base/Strings.h"
#include "os/dispatch/Clock.h"
#include "os/dispatch/Queue.h"
#include "os/foundation/Bundle.h"
#include "os/foundation/NotificationCenter.h"
#include "os/graphics/Context.h"
#include "os/ui/DeviceMetrics.h"
#include "os/ui/Screen.h"
#include "os/ui/Window.h"

namespace os::ui {

namespace {
// Names other than these four add no bits, so a list without any of them gives 0, which the caller
// takes as no answer.
InterfaceOrientationMask maskFromNames(const Value& names) {
  InterfaceOrientationMask mask = 0;
  for (auto& n : names.items()) {
    const std::string& s = n.str();
    if (s == "UIInterfaceOrientationPortrait") mask |= kInterfaceOrientationMaskPortrait;
    if (s == "UIInterfaceOrientationPortraitUpsideDown") {
      mask |= kInterfaceOrientationMaskPortraitUpsideDown;
    }
    if (s == "UIInterfaceOrientationLandscapeLeft") mask |= kInterfaceOrientationMaskLandscapeLeft;
    if (s == "UIInterfaceOrientationLandscapeRight") {
      mask |= kInterfaceOrientationMaskLandscapeRight;
    }
  }
  return mask;
}
}  // namespace

Application::Application() {
  // Images and image contexts made without a scale use the screen's.
  graphics::setMainScreenScale(detail::deviceMetrics().scale);
  int o = detail::deviceMetrics().orientation;
  // Values outside 1 to 4 fall back to portrait.
  orientation_ = (o >= 1 && o <= 4) ? o : kInterfaceOrientationPortrait;
}

std::shared_ptr<Application> Application::shared() {
  // Never destroyed (see the header): the delegate's object graph stays alive
  // while the process exits.
  static os::NoDestructor<std::shared_ptr<Application>> app(std::make_shared<Application>());
  return *app;
}

Application& Application::sharedInstance() { return *shared(); }

void Application::post(const char* name, const Value& userInfo) {
  foundation::NotificationCenter::defaultCenter().post(name, Value(shared()), userInfo);
}

// --- life cycle -----------------------------------------------------------------------

bool Application::launch(const Value& launchOptions) {
  // The local copy sends both callbacks to the same delegate and keeps it alive even if the first
  // one replaces it.
  auto d = delegate_;
  bool ok = true;
  if (d) ok = d->application_willFinishLaunchingWithOptions(*this, launchOptions);
  // The call stands left of && so that it runs even after the first callback answered false. False
  // then true gives false, yet the application still becomes active.
  if (d) ok = d->application_didFinishLaunchingWithOptions(*this, launchOptions) && ok;
  post(kApplicationDidFinishLaunchingNotification, launchOptions);
  becomeActive();
  return ok;
}

void Application::becomeActive() {
  if (state_ == ApplicationState::Active) return;
  // The state changes before the callbacks, so the delegate and observers already read Active.
  state_ = ApplicationState::Active;
  ++backgroundEpoch_;
  if (auto d = delegate_) d->applicationDidBecomeActive(*this);
  post(kApplicationDidBecomeActiveNotification);
}

void Application::resignActive() {
  if (state_ != ApplicationState::Active) return;
  // Here the state changes last: the delegate and observers still read Active while they are told.
  if (auto d = delegate_) d->applicationWillResignActive(*this);
  post(kApplicationWillResignActiveNotification);
  state_ = ApplicationState::Inactive;
}

void Application::enterBackground() {
  if (state_ == ApplicationState::Background) return;
  // Does nothing when already inactive, so the resign callbacks are not repeated.
  resignActive();
  state_ = ApplicationState::Background;
  // The start time and the new epoch must be set before a timer is armed, since
  // armBackgroundExpiry() computes its wait from one and captures the other.
  backgroundSince_ = dispatch::mediaTime();
  ++backgroundEpoch_;
  if (auto d = delegate_) d->applicationDidEnterBackground(*this);
  post(kApplicationDidEnterBackgroundNotification);
  armBackgroundExpiry();
}

void Application::enterForeground() {
  // From the inactive state there is no foreground callback, only activation.
  if (state_ != ApplicationState::Background) {
    becomeActive();
    return;
  }
  // Passes through Inactive, which is what the delegate reads during the foreground callback;
  // becomeActive() then completes the change.
  state_ = ApplicationState::Inactive;
  ++backgroundEpoch_;
  if (auto d = delegate_) d->applicationWillEnterForeground(*this);
  post(kApplicationWillEnterForegroundNotification);
  becomeActive();
}

void Application::terminate() {
  if (auto d = delegate_) d->applicationWillTerminate(*this);
  post(kApplicationWillTerminateNotification);
}

void Application::receiveMemoryWarning() {
  if (auto d = delegate_) d->applicationDidReceiveMemoryWarning(*this);
  post(kApplicationDidReceiveMemoryWarningNotification);
}

// --- windows ------------------------------------------------------------------------------

std::vector<std::shared_ptr<Window>> Application::windows() const {
  auto all = Window::allWindows();
  // The last element is the front-most window: level 1 with stamp 2 comes after level 0 with stamp
  // 5, because the stamp only breaks ties within a level.
  std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
    if (a->windowLevel() != b->windowLevel()) return a->windowLevel() < b->windowLevel();
    return a->orderStamp() < b->orderStamp();
  });
  return all;
}

std::shared_ptr<Window> Application::keyWindow() const {
  for (auto& w : Window::allWindows()) {
    if (w->isKeyWindow()) return w;
  }
  return nullptr;
}

InterfaceOrientationMask Application::supportedInterfaceOrientationsForWindow(Window* window) {
  if (auto d = delegate_) {
    // An answer from the delegate is final even if its mask is 0, whereas a mask of 0 from the
    // bundle falls through to the default.
    if (auto m = d->application_supportedInterfaceOrientationsForWindow(*this, window)) return *m;
  }
  if (auto bundle = foundation::Bundle::mainBundle()) {
    InterfaceOrientationMask m =
        maskFromNames(bundle->objectForInfoDictionaryKey("UISupportedInterfaceOrientations"));
    if (m) return m;
  }
  return kInterfaceOrientationMaskAllButUpsideDown;
}

std::shared_ptr<Window> Application::windowForTouchAt(Point screenPoint, Point* windowPoint) const {
  auto all = windows();
  // Walks from front to back. A window whose hitTest() finds nothing lets the touch pass to the
  // one behind, and windowPoint is written only on a hit.
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    auto& w = *it;
    if (w->isHidden()) continue;
    Point p = w->convertPointFromScreen(screenPoint);
    if (w->hitTest(p, nullptr)) {
      if (windowPoint) *windowPoint = p;
      return w;
    }
  }
  return nullptr;
}

// --- status bar ----------------------------------------------------------------------------

void Application::setStatusBarOrientation(InterfaceOrientation orientation, bool) {
  // An orientation out of range or equal to the current one posts nothing and resizes nothing.
  if (orientation < 0 || orientation > 4 || orientation == orientation_) return;
  // Read before orientation_ changes, because the windows below are matched against the old
  // bounds.
  Rect oldScreen = Screen::mainScreen().bounds();
  InterfaceOrientation old = orientation_;
  // This notification carries the coming orientation, while the one after the change carries the
  // previous one.
  post(kApplicationWillChangeStatusBarOrientationNotification,
       Value::dict({{kApplicationStatusBarOrientationUserInfoKey, Value(orientation)}}));
  orientation_ = orientation;
  Rect newScreen = Screen::mainScreen().bounds();
  if (!(oldScreen == newScreen)) {
    for (auto& w : Window::allWindows()) {
      // Only a window whose frame equals the old screen exactly is resized; others keep their
      // frames.
      if (w->frame() == oldScreen) w->setFrame(newScreen);
    }
  }
  post(kApplicationDidChangeStatusBarOrientationNotification,
       Value::dict({{kApplicationStatusBarOrientationUserInfoKey, Value(old)}}));
}

void Application::setStatusBarHidden(bool hidden, bool) { statusBarHidden_ = hidden; }

void Application::setStatusBarStyle(StatusBarStyle style, bool) { statusBarStyle_ = style; }

Rect Application::statusBarFrame() const {
  if (statusBarHidden_) return Rect();
  Rect screen = Screen::mainScreen().bounds();
  double top = detail::deviceMetrics().safeAreaInsets.top;
  // A top inset of 44 gives a height of 44 in portrait and 0 in landscape. An inset of 0 gives 20
  // in both, as the landscape rule needs an inset above 20.
  double h = top > 20 ? top : 20;
  if (isLandscape(orientation_) && top > 20) h = 0;
  return Rect(0, 0, screen.size.width, h);
}

// --- background tasks ------------------------------------------------------------------------

BackgroundTaskIdentifier Application::beginBackgroundTaskWithExpirationHandler(
    std::function<void()> handler) {
  return beginBackgroundTaskWithName("", std::move(handler));
}

BackgroundTaskIdentifier Application::beginBackgroundTaskWithName(std::string name,
                                                                  std::function<void()> handler) {
  BackgroundTaskIdentifier id;
  {
    // The lock ends with this block because armBackgroundExpiry() takes the same non-recursive
    // mutex to count the tasks. Identifiers start at 1, which keeps them apart from
    // kBackgroundTaskInvalid.
    std::lock_guard lock(tasksMutex_);
    id = nextTask_++;
    tasks_[id] = Task{std::move(name), std::move(handler)};
  }
  // The application's state belongs to the main queue.
  if (dispatch::isMainThread()) {
    // A task begun while already in the background needs its own timer, since enterBackground()
    // arms none when no task is open.
    if (state_ == ApplicationState::Background) armBackgroundExpiry();
  } else {
    dispatch::mainQueue()->async([] {
      auto& app = Application::sharedInstance();
      if (app.state_ == ApplicationState::Background) app.armBackgroundExpiry();
    });
  }
  return id;
}

void Application::endBackgroundTask(BackgroundTaskIdentifier identifier) {
  std::lock_guard lock(tasksMutex_);
  // Ending an unknown or already ended identifier does nothing.
  tasks_.erase(identifier);
}

double Application::backgroundTimeRemaining() const {
  // Outside the background the answer is the largest finite double. Inside, 12 seconds of use
  // leave 30 - 12 = 18, and the result never drops below 0.
  if (state_ != ApplicationState::Background) return std::numeric_limits<double>::max();
  double used = dispatch::mediaTime() - backgroundSince_;
  return std::max(0.0, kBackgroundTimeAllowance - used);
}

void Application::armBackgroundExpiry() {
  if (backgroundTaskCount() == 0) return;
  // Captured by value to recognise a stale timer. If the epoch is 2 when the timer is armed,
  // returning to the foreground raises it to 3 and activation to 4, so the timer finds a mismatch
  // and returns.
  unsigned long epoch = backgroundEpoch_;
  double wait = backgroundTimeRemaining();
  dispatch::mainQueue()->after(wait, [epoch] {
    auto& app = Application::sharedInstance();
    if (app.backgroundEpoch_ != epoch || app.state_ != ApplicationState::Background) return;
    // Expiry handlers run for the tasks still open; a task that a handler
    // doesn't end is ended for it, as the system would end the process.
    auto ids = std::vector<BackgroundTaskIdentifier>();
    {
      // Takes a snapshot of the identifiers, because handlers may begin or end tasks and so change
      // the map during the loop.
      std::lock_guard lock(app.tasksMutex_);
      for (auto& [id, task] : app.tasks_) ids.push_back(id);
    }
    for (auto id : ids) {
      std::function<void()> handler;
      {
        std::lock_guard lock(app.tasksMutex_);
        // Looked up again, as an earlier handler may have ended this task.
        auto it = app.tasks_.find(id);
        if (it == app.tasks_.end()) continue;
        // Copied so that it outlives its table entry and can run unlocked; a handler calling
        // endBackgroundTask() would otherwise wait for a mutex its own thread holds.
        handler = it->second.expiry;
      }
      if (handler) handler();  // may end its own task
    }
    // Covers only the snapshot, so tasks begun by the handlers stay open. Nothing is erased, and
    // nothing logged, for a task that its handler already ended.
    for (auto id : ids) {
      std::size_t erased;
      {
        std::lock_guard lock(app.tasksMutex_);
        erased = app.tasks_.erase(id);
      }
      if (erased) os::log("background task %@ expired without ending", Value(id));
    }
  });
}

// --- remote notifications ----------------------------------------------------------------------

void Application::didRegisterForRemoteNotifications(const Data& token) {
  if (auto d = delegate_)
    d->application_didRegisterForRemoteNotificationsWithDeviceToken(*this, token);
}

void Application::didFailToRegisterForRemoteNotifications(const ErrorPtr& error) {
  if (auto d = delegate_)
    d->application_didFailToRegisterForRemoteNotificationsWithError(*this, error);
}

void Application::didReceiveRemoteNotification(const Value& userInfo) {
  auto d = delegate_;
  if (!d) return;
  // The callback with a completion handler is tried first, and the plain one runs only if it
  // answers false. The fetch result passed to the completion is ignored.
  if (!d->application_didReceiveRemoteNotification_fetchCompletionHandler(*this, userInfo,
                                                                          [](int) {})) {
    d->application_didReceiveRemoteNotification(*this, userInfo);
  }
}

// --- URLs ---------------------------------------------------------------------------------------

bool Application::canOpenURL(const URLPtr& url) const {
  if (!url) return false;
  std::string scheme = os::lowercaseASCII(url->scheme());
  if (scheme.empty()) return false;
  // Web addresses need no registered handler, so they are answered without taking the lock.
  if (scheme == "http" || scheme == "https") return true;
  std::lock_guard lock(urlMutex_);
  return handlers_.count(scheme) > 0;
}

bool Application::openURL(const URLPtr& url) {
  // The answer says whether the URL can be opened, not what the handler later returns.
  bool can = canOpenURL(url);
  openURL(url, Value::dict(), nullptr);
  return can;
}

void Application::openURL(const URLPtr& url, const Value& options,
                          std::function<void(bool)> completion) {
  if (!canOpenURL(url)) {
    // A refusal also arrives on a later turn, so the completion never runs inside this call.
    if (completion) dispatch::mainQueue()->async([completion] { completion(false); });
    return;
  }
  std::string scheme = os::lowercaseASCII(url->scheme());
  std::shared_ptr<URLHandler> handler;
  {
    std::lock_guard lock(urlMutex_);
    // Recorded at the time of the call, so the URL is listed even if its handler later answers
    // false. The copied pointer keeps the handler alive if it is unregistered before its turn.
    opened_.push_back(url);
    if (auto it = handlers_.find(scheme); it != handlers_.end()) handler = it->second;
  }
  dispatch::mainQueue()->async([handler, url, options, completion] {
    // With no handler, as for a plain web address, the URL counts as opened.
    bool ok = handler ? handler->openURL(url, options) : true;
    if (completion) completion(ok);
  });
}

void Application::registerURLHandler(const std::string& scheme,
                                     std::shared_ptr<URLHandler> handler) {
  if (scheme.empty()) return;
  std::lock_guard lock(urlMutex_);
  // Registering a scheme again replaces its handler, and a null handler removes it. The key is
  // lowercased as in the lookup, so "MyApp" serves "myapp:" URLs.
  if (handler) {
    handlers_[os::lowercaseASCII(scheme)] = std::move(handler);
  } else {
    handlers_.erase(os::lowercaseASCII(scheme));
  }
}

void Application::unregisterURLHandler(const std::string& scheme) {
  std::lock_guard lock(urlMutex_);
  handlers_.erase(os::lowercaseASCII(scheme));
}

void Application::openURLFromApplication(const URLPtr& url, std::string sourceApplication,
                                         Value annotation) {
  if (!url) return;
  dispatch::mainQueue()->async([url, source = std::move(sourceApplication), annotation] {
    auto& app = Application::sharedInstance();
    // Comes before the delegate is fetched, so the URL goes to whichever delegate is set once the
    // foreground callbacks are done.
    if (app.state_ == ApplicationState::Background) app.enterForeground();
    auto d = app.delegate_;
    if (!d) return;
    auto options = MutableDict();
    if (!source.empty()) options.set(kApplicationOpenURLOptionsSourceApplicationKey, Value(source));
    if (!annotation.isNil()) options.set(kApplicationOpenURLOptionsAnnotationKey, annotation);
    // Tried from the newest callback to the oldest, stopping at the first that answers true; the
    // answer of the last is not used.
    if (d->application_openURL_options(app, url, options.value())) return;
    if (d->application_openURL_sourceApplication_annotation(app, url, source, annotation)) return;
    d->application_handleOpenURL(app, url);
  });
}

void Application::resetForTesting() {
  delegate_.reset();
  state_ = ApplicationState::Inactive;
  int o = detail::deviceMetrics().orientation;
  orientation_ = (o >= 1 && o <= 4) ? o : kInterfaceOrientationPortrait;
  statusBarHidden_ = false;
  statusBarStyle_ = StatusBarStyle::Default;
  networkActivity_ = false;
  badge_ = 0;
  idleTimerDisabled_ = false;
  ignoring_ = 0;
  registeredForRemote_ = false;
  tasks_.clear();
  // Turns expiry timers still waiting from before the reset into no-ops. nextTask_ is not reset,
  // so an identifier kept from earlier cannot end a newer task.
  ++backgroundEpoch_;
  std::lock_guard lock(urlMutex_);
  handlers_.clear();
  opened_.clear();
}

}  // namespace os::ui
