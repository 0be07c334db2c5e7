// Application (UIApplication): the shared instance with its delegate, its
// windows and key window, the status bar, the life cycle and its
// notifications, background tasks, and URL opening through a registry of URL
// schemes to handlers (other applications).
//
// The life cycle is driven by whoever runs the application (the main
// program, or a test): launch(), enterBackground(), enterForeground(),
// terminate(), receiveMemoryWarning().
//
// The shared instance lives until the process ends and is never destroyed:
// leaving main() does not release its delegate, windows and controllers, so
// none of their destructors runs while the process exits (after the worker
// threads' last tasks, alongside other exit handlers).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "os/base/URL.h"
#include "os/base/Value.h"
#include "os/ui/ApplicationDelegate.h"
#include "os/ui/Responder.h"
#include "os/ui/Types.h"

namespace os::ui {

class Window;

// Notification names and keys, as the platform spells them.
inline constexpr const char* kApplicationDidFinishLaunchingNotification =
    "UIApplicationDidFinishLaunchingNotification";
inline constexpr const char* kApplicationDidBecomeActiveNotification =
    "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* kApplicationWillResignActiveNotification =
    "UIApplicationWillResignActiveNotification";
inline constexpr const char* kApplicationDidEnterBackgroundNotification =
    "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* kApplicationWillEnterForegroundNotification =
    "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* kApplicationWillTerminateNotification =
    "UIApplicationWillTerminateNotification";
inline constexpr const char* kApplicationDidReceiveMemoryWarningNotification =
    "UIApplicationDidReceiveMemoryWarningNotification";
inline constexpr const char* kApplicationWillChangeStatusBarOrientationNotification =
    "UIApplicationWillChangeStatusBarOrientationNotification";
inline constexpr const char* kApplicationDidChangeStatusBarOrientationNotification =
    "UIApplicationDidChangeStatusBarOrientationNotification";
inline constexpr const char* kApplicationStatusBarOrientationUserInfoKey =
    "UIApplicationStatusBarOrientationUserInfoKey";
inline constexpr const char* kApplicationLaunchOptionsURLKey = "UIApplicationLaunchOptionsURLKey";
inline constexpr const char* kApplicationLaunchOptionsSourceApplicationKey =
    "UIApplicationLaunchOptionsSourceApplicationKey";
inline constexpr const char* kApplicationOpenURLOptionsSourceApplicationKey =
    "UIApplicationOpenURLOptionsSourceApplicationKey";
inline constexpr const char* kApplicationOpenURLOptionsAnnotationKey =
    "UIApplicationOpenURLOptionsAnnotationKey";

enum class ApplicationState : int { Active = 0, Inactive = 1, Background = 2 };

using BackgroundTaskIdentifier = unsigned long;
inline constexpr BackgroundTaskIdentifier kBackgroundTaskInvalid = 0;

// Another application installed on the device, reached by URL scheme.
class URLHandler {
 public:
  virtual ~URLHandler() = default;
  // Receives a URL opened with one of its schemes (on a main-loop turn after
  // the call to openURL); answers whether it handled it.
  virtual bool openURL(const URLPtr& url, const Value& options) = 0;
};

class Application : public Responder {
 public:
  static Application& sharedInstance();
  static std::shared_ptr<Application> shared();

  std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_; }
  void setDelegate(std::shared_ptr<ApplicationDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  // --- life cycle ----------------------------------------------------------------
  // Will/did finish launching with the options, then becomes active.
  bool launch(const Value& launchOptions = Value());
  // Will resign active, then did enter background (notifications too).
  void enterBackground();
  // Will enter foreground, then did become active.
  void enterForeground();
  void resignActive();
  void becomeActive();
  void terminate();
  void receiveMemoryWarning();
  ApplicationState applicationState() const { return state_; }

  // --- windows --------------------------------------------------------------------
  // Every window, back to front: by window level, then in the order shown.
  std::vector<std::shared_ptr<Window>> windows() const;
  std::shared_ptr<Window> keyWindow() const;
  // The delegate's answer, else the orientations of the bundle (all but
  // upside down by default).
  InterfaceOrientationMask supportedInterfaceOrientationsForWindow(Window* window);
  // The front-most visible window containing a screen point that takes the
  // touch there, and the point in its coordinates.
  std::shared_ptr<Window> windowForTouchAt(Point screenPoint, Point* windowPoint = nullptr) const;
  void beginIgnoringInteractionEvents() { ++ignoring_; }
  void endIgnoringInteractionEvents() {
    if (ignoring_ > 0) --ignoring_;
  }
  bool isIgnoringInteractionEvents() const { return ignoring_ > 0; }

  // --- status bar -----------------------------------------------------------------
  InterfaceOrientation statusBarOrientation() const { return orientation_; }
  // Posts the will/did change notifications (the did notification's user
  // info holds the previous orientation) and resizes windows that filled the
  // screen to the new screen bounds.
  void setStatusBarOrientation(InterfaceOrientation orientation, bool animated = false);
  bool isStatusBarHidden() const { return statusBarHidden_; }
  void setStatusBarHidden(bool hidden, bool animated = false);
  StatusBarStyle statusBarStyle() const { return statusBarStyle_; }
  void setStatusBarStyle(StatusBarStyle style, bool animated = false);
  // Zero when hidden; otherwise the screen's width and the safe top inset
  // (20 points without one; none in landscape on a phone with a notch).
  Rect statusBarFrame() const;
  bool isNetworkActivityIndicatorVisible() const { return networkActivity_; }
  void setNetworkActivityIndicatorVisible(bool v) { networkActivity_ = v; }
  long applicationIconBadgeNumber() const { return badge_; }
  void setApplicationIconBadgeNumber(long n) { badge_ = n; }
  bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
  void setIdleTimerDisabled(bool b) { idleTimerDisabled_ = b; }

  // --- background tasks -----------------------------------------------------------
  // Seconds a background task may run after entering the background before
  // its expiry handler is called.
  static constexpr double kBackgroundTimeAllowance = 30;
  BackgroundTaskIdentifier beginBackgroundTaskWithExpirationHandler(std::function<void()> handler);
  BackgroundTaskIdentifier beginBackgroundTaskWithName(std::string name,
                                                       std::function<void()> handler);
  void endBackgroundTask(BackgroundTaskIdentifier identifier);
  // Infinity while not in the background.
  double backgroundTimeRemaining() const;
  std::size_t backgroundTaskCount() const {
    std::lock_guard lock(tasksMutex_);
    return tasks_.size();
  }

  // --- remote notifications -------------------------------------------------------
  void registerForRemoteNotifications() { registeredForRemote_ = true; }
  bool isRegisteredForRemoteNotifications() const { return registeredForRemote_; }
  // What the system says back (tests and the host call these).
  void didRegisterForRemoteNotifications(const Data& deviceToken);
  void didFailToRegisterForRemoteNotifications(const ErrorPtr& error);
  void didReceiveRemoteNotification(const Value& userInfo);

  // --- URLs -------------------------------------------------------------------------
  // The scheme registry and the record of opened URLs may be used from any
  // thread (wallet launches run on a global queue); handlers are still
  // called on the main queue.
  // An application is registered for the URL's scheme (case-insensitive), or
  // it is an http(s) address (the browser).
  bool canOpenURL(const URLPtr& url) const;
  // The older form: answers canOpenURL; the handler receives the URL on a
  // later main-loop turn.
  bool openURL(const URLPtr& url);
  // The newer form: the completion (on a later turn) tells whether it opened.
  void openURL(const URLPtr& url, const Value& options, std::function<void(bool)> completion);
  void registerURLHandler(const std::string& scheme, std::shared_ptr<URLHandler> handler);
  void unregisterURLHandler(const std::string& scheme);
  // Every URL this application opened elsewhere, in order (a copy: URLs may
  // be opened from worker queues meanwhile).
  std::vector<URLPtr> openedURLs() const {
    std::lock_guard lock(urlMutex_);
    return opened_;
  }
  // Another application opens this one with a URL: on a later main-loop
  // turn the delegate receives it through the newest URL callback it has
  // (becoming active first when it was in the background).
  void openURLFromApplication(const URLPtr& url, std::string sourceApplication = "",
                              Value annotation = Value());

  std::shared_ptr<Responder> nextResponder() const override { return nullptr; }
  std::string className() const override { return "UIApplication"; }

  // Back to the state of a fresh process (tests): no delegate, handlers or
  // background tasks, portrait, status bar shown, inactive.
  void resetForTesting();

  Application();

 private:
  void post(const char* name, const Value& userInfo = Value());
  void armBackgroundExpiry();
  struct Task {
    std::string name;
    std::function<void()> expiry;
  };

  std::shared_ptr<ApplicationDelegate> delegate_;
  ApplicationState state_ = ApplicationState::Inactive;
  InterfaceOrientation orientation_ = kInterfaceOrientationPortrait;
  bool statusBarHidden_ = false;
  StatusBarStyle statusBarStyle_ = StatusBarStyle::Default;
  bool networkActivity_ = false;
  long badge_ = 0;
  bool idleTimerDisabled_ = false;
  int ignoring_ = 0;
  bool registeredForRemote_ = false;
  // Background tasks may be begun and ended from any thread (a store closing
  // on a worker queue); the table and the counter are guarded by tasksMutex_.
  mutable std::mutex tasksMutex_;
  std::map<BackgroundTaskIdentifier, Task> tasks_;
  BackgroundTaskIdentifier nextTask_ = 1;
  double backgroundSince_ = 0;
  unsigned long backgroundEpoch_ = 0;
  // handlers_ and opened_ are guarded by urlMutex_ (see URLs above).
  mutable std::mutex urlMutex_;
  std::map<std::string, std::shared_ptr<URLHandler>> handlers_;
  std::vector<URLPtr> opened_;
};

}  // namespace os::ui
