// ApplicationDelegate (UIApplicationDelegate): every operation optional. The
// URL callbacks answer std::nullopt when not implemented, so the application
// calls the newest form the delegate has, as the platform does.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "os/base/Data.h"
#include "os/base/Error.h"
#include "os/base/URL.h"
#include "os/base/Value.h"
#include "os/ui/Types.h"

namespace os::ui {

class Application;
class Window;

class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;

  // The delegate's window property.
  std::shared_ptr<Window> window;

  virtual bool application_willFinishLaunchingWithOptions(Application&, const Value&) {
    return true;
  }
  virtual bool application_didFinishLaunchingWithOptions(Application&, const Value&) {
    return true;
  }

  // URL opening in its three forms (newest first).
  virtual std::optional<bool> application_openURL_options(Application&, const URLPtr&,
                                                          const Value& /*options*/) {
    return std::nullopt;
  }
  virtual std::optional<bool> application_openURL_sourceApplication_annotation(
      Application&, const URLPtr&, const std::string& /*sourceApplication*/,
      const Value& /*annotation*/) {
    return std::nullopt;
  }
  virtual std::optional<bool> application_handleOpenURL(Application&, const URLPtr&) {
    return std::nullopt;
  }

  // Life cycle.
  virtual void applicationDidBecomeActive(Application&) {}
  virtual void applicationWillResignActive(Application&) {}
  virtual void applicationDidEnterBackground(Application&) {}
  virtual void applicationWillEnterForeground(Application&) {}
  virtual void applicationWillTerminate(Application&) {}
  virtual void applicationDidReceiveMemoryWarning(Application&) {}

  // The orientations a window may take; nullopt: not implemented (the
  // application's default mask applies).
  virtual std::optional<InterfaceOrientationMask>
  application_supportedInterfaceOrientationsForWindow(Application&, Window*) {
    return std::nullopt;
  }

  // Remote notifications.
  virtual void application_didRegisterForRemoteNotificationsWithDeviceToken(Application&,
                                                                            const Data&) {}
  virtual void application_didFailToRegisterForRemoteNotificationsWithError(Application&,
                                                                            const ErrorPtr&) {}
  virtual void application_didReceiveRemoteNotification(Application&, const Value& /*userInfo*/) {}
  // Answers false when not implemented (the older form is called then).
  virtual bool application_didReceiveRemoteNotification_fetchCompletionHandler(
      Application&, const Value& /*userInfo*/, std::function<void(int)> /*completion*/) {
    return false;
  }
};

}  // namespace os::ui
