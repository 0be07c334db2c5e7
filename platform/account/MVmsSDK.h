// MVmsSDK: the platform SDK facade. Class operations only: launch, the login
// window, logout, the role report, the cashier, the URL callbacks and the
// orientation mask.
//
// Every operation forwards to the installed MVmsSDKBackend, which does the
// work (the platform's login window, cashier and API requests live behind
// it). With no backend installed an operation writes one log line and does
// nothing: no block is called, the URL forms answer NO and the orientation
// mask is both landscapes. Tests install a recording backend
// (platform/account/testing/MVmsSDKRecorder.h).
//
// The facade is called on the main queue; blocks are called by the backend
// (on the main queue) at most once each, except the login window's failed
// block, which the floating button keeps and may call again later (code -9
// and "注销" when the player logs out in the user centre).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "os/base/URL.h"
#include "os/base/Value.h"
#include "os/ui/Types.h"

namespace os::ui {
class Application;
class Window;
}  // namespace os::ui

class MVmsSDKBackend;

class MVmsSDK {
 public:
  // Login success: login time, user name, sign and real-name status of the
  // account chosen (texts; nil where the platform has none).
  using LoginSuccessBlock =
      std::function<void(const os::Value& loginTime, const os::Value& userName,
                         const os::Value& sign, const os::Value& realNameStatus)>;
  // Login failure or logout: a code (-9: logout from the user centre) and a message.
  using LoginFailedBlock = std::function<void(long code, const os::Value& message)>;
  // Role report outcome: 1 accepted, 0 refused, 2 a required text was empty.
  using RoleReportBlock = std::function<void(long code)>;
  // Cashier outcome: a completed payment (message, money) ...
  using PaySuccessBlock = std::function<void(const os::Value& message, const os::Value& money)>;
  // ... or a failed or abandoned one (message, code, money).
  using PayFailedBlock =
      std::function<void(const os::Value& message, long code, const os::Value& money)>;

  // Log line written by an operation when no backend is installed: "MVmsSDK:
  // no platform backend installed, <operation> ignored".
  static constexpr const char* kNoBackendLogFormat =
      "MVmsSDK: no platform backend installed, %s ignored";

  // The backend every operation forwards to (nullptr: none). Safe from any thread.
  static void setBackend(std::shared_ptr<MVmsSDKBackend> backend);
  static std::shared_ptr<MVmsSDKBackend> backend();

  // Launch: installs the shared URL cache (4 MiB memory, 32 MiB disk, "nsurlcache").
  static void didFinishLaunching();
  // Shows the login window; the success block once after a login, the
  // failed block on failures and on a later logout (code -9).
  static void loadLoginViewResultSuccess(LoginSuccessBlock success, LoginFailedBlock failed);
  // Logs out of the platform; returns at once and calls no block.
  static void LoginOut();
  // Reports the role to the platform ("ext" = attach).
  static void SetUserInfoDataWithRoleId(const std::string& roleId, const std::string& roleName,
                                        const std::string& roleLevel, const std::string& zoneId,
                                        const std::string& zoneName, const std::string& attach,
                                        RoleReportBlock block);
  // Opens the cashier for one order; attach is the channel order id.
  static void loadToPayVCWithroleid(const std::string& roleid, const std::string& money,
                                    const std::string& serverid, const std::string& productName,
                                    const std::string& productDesc, const std::string& attach,
                                    PaySuccessBlock success, PayFailedBlock faild);
  // The three forms of the URL callback (payment returns, quick-login links).
  static bool application_openURL_options(os::ui::Application& application, const os::URLPtr& url,
                                          const os::Value& options);
  static bool application_openURL_sourceApplication_annotation(os::ui::Application& application,
                                                               const os::URLPtr& url,
                                                               const std::string& sourceApplication,
                                                               const os::Value& annotation);
  static bool application_handleOpenURL(os::ui::Application& application, const os::URLPtr& url);
  // The orientation mask of the bundle's "UISupportedInterfaceOrientations".
  static os::ui::InterfaceOrientationMask application_supportedInterfaceOrientationsForWindow(
      os::ui::Application& application, os::ui::Window* window);

  MVmsSDK() = delete;
};

// The platform side of the facade: one virtual operation per facade
// operation, with the facade's arguments and meaning.
class MVmsSDKBackend {
 public:
  virtual ~MVmsSDKBackend() = default;

  virtual void didFinishLaunching() = 0;
  virtual void loadLoginViewResultSuccess(MVmsSDK::LoginSuccessBlock success,
                                          MVmsSDK::LoginFailedBlock failed) = 0;
  virtual void LoginOut() = 0;
  virtual void SetUserInfoDataWithRoleId(const std::string& roleId, const std::string& roleName,
                                         const std::string& roleLevel, const std::string& zoneId,
                                         const std::string& zoneName, const std::string& attach,
                                         MVmsSDK::RoleReportBlock block) = 0;
  virtual void loadToPayVCWithroleid(const std::string& roleid, const std::string& money,
                                     const std::string& serverid, const std::string& productName,
                                     const std::string& productDesc, const std::string& attach,
                                     MVmsSDK::PaySuccessBlock success,
                                     MVmsSDK::PayFailedBlock faild) = 0;
  virtual bool application_openURL_options(os::ui::Application& application, const os::URLPtr& url,
                                           const os::Value& options) = 0;
  virtual bool application_openURL_sourceApplication_annotation(
      os::ui::Application& application, const os::URLPtr& url, const std::string& sourceApplication,
      const os::Value& annotation) = 0;
  virtual bool application_handleOpenURL(os::ui::Application& application,
                                         const os::URLPtr& url) = 0;
  virtual os::ui::InterfaceOrientationMask application_supportedInterfaceOrientationsForWindow(
      os::ui::Application& application, os::ui::Window* window) = 0;
};
