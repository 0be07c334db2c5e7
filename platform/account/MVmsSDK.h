// MVmsSDK: the platform SDK facade. Class operations only, no state of its
// own: launch, the login window, logout, the role report, the cashier, the
// URL callbacks and the orientation mask.
//
// The facade does its own work:
//   launch        installs the shared URL cache (4 MiB memory, 32 MiB disk,
//                 "nsurlcache");
//   login         wraps the caller's blocks in relays and opens the login
//                 window through MVLoginVCInterface; the failed relay turns
//                 (message, code text) into (code, message), the code read
//                 from its leading digits (none: 0);
//   logout        hides the floating button, cancels its online-time timer,
//                 sends the logout request and sets the login state 2 at once;
//   role report   2 at once when a required text is empty, else the role
//                 request: 1 accepted, 0 refused or not sent;
//   cashier       wraps the caller's blocks in relays and opens the cashier
//                 through MVNewPayVCInterface in the cashier's argument
//                 order (role id, server id, money, attach, product name,
//                 product description);
//   URLs          only the scheme "CkplwhSnkKklHekyvg<gameID>": host
//                 "safepay" goes to the payment SDK
//                 (VedizeSDK::processOrderWithPaymentResult) with a standby
//                 block that hands the payment result dictionary to the
//                 payment bridge (MVPayPlugInterface: MVPayPlug's
//                 vedizeResultDic); a host containing "MER_QUICK"
//                 ("MER_QUICK&name&...&password") stores the pair and posts
//                 "SendQuickLogin"; anything else is ignored. Who sent the
//                 URL counts (MVSourceApplications): a "safepay" return
//                 named as sent by another application than the wallet, or
//                 a pair named as sent by none of the platform's own
//                 applications, is logged and ignored; a URL whose sender
//                 is not named (handleOpenURL, or a phone that names none)
//                 is taken. A pair holding a name or password longer than
//                 kLongestQuickLoginText UTF-16 units, or any control
//                 character or bytes that are no UTF-8, is ignored;
//   orientations  from the bundle's "UISupportedInterfaceOrientations".
//
// Tests may install a backend that takes every operation in place of the
// facade (a facade double: platform/account/testing/MVmsSDKRecorder.h).
//
// The facade is called on the main queue; the blocks are called on the main
// queue, the login failed block once per failed attempt and again on a later
// logout from the user centre (code -9, "注销").
#pragma once

#include <cstddef>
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

  // The relays the facade hands to the login window and the cashier. The
  // login failed relay takes (message, code as text or number); the pay
  // failed relay (message, code, money).
  using LoginSuccessRelay = LoginSuccessBlock;
  using LoginFailedRelay = std::function<void(const os::Value& message, const os::Value& code)>;
  using PaySuccessRelay = PaySuccessBlock;
  using PayFailedRelay =
      std::function<void(const os::Value& message, const os::Value& code, const os::Value& money)>;

  // The application's URL scheme, formatted with the game id.
  static constexpr const char* kURLSchemeFormat = "CkplwhSnkKklHekyvg%@";
  static constexpr const char* kPaymentReturnHost = "safepay";
  static constexpr const char* kQuickLoginMarker = "MER_QUICK";
  static constexpr const char* kQuickLoginNotification = "SendQuickLogin";
  // The longest account name or password a quick-login pair may carry, in
  // UTF-16 units: far beyond any the platform issues or the login forms are
  // typed with, short of what would flood the stored session.
  static constexpr std::size_t kLongestQuickLoginText = 64;
  static constexpr std::size_t kURLCacheMemoryCapacity = 4194304;
  static constexpr std::size_t kURLCacheDiskCapacity = 33554432;
  static constexpr const char* kURLCacheDiskPath = "nsurlcache";

  // The relays around the caller's blocks (the caller's block may be empty).
  static LoginSuccessRelay loginSuccessRelay(LoginSuccessBlock success);
  static LoginFailedRelay loginFailedRelay(LoginFailedBlock failed);
  static PaySuccessRelay paySuccessRelay(PaySuccessBlock success);
  static PayFailedRelay payFailedRelay(PayFailedBlock failed);
  // A relayed code as a signed integer: a number as it is, a text by the
  // decimal value of its leading digits after optional white space and sign
  // (no digits: 0), anything else 0.
  static long codeFromValue(const os::Value& code);
  // The mask for the orientations listed: 26 portrait and landscape, 2 only
  // portrait (any entry containing "Portrait"), 24 otherwise (entries
  // containing "Left" or "Right", or none at all).
  static os::ui::InterfaceOrientationMask orientationMaskForSupportedOrientations(
      const os::Value& supported);

  // The facade double (nullptr: none, the facade does its own work). Safe
  // from any thread.
  static void setBackend(std::shared_ptr<MVmsSDKBackend> backend);
  static std::shared_ptr<MVmsSDKBackend> backend();

  // Launch: installs the shared URL cache.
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
  // The three forms of the URL callback (payment returns, quick-login
  // links); true when the URL was the application's and was acted on. The
  // sender is the options' source application, the sourceApplication
  // argument ("" when not named), or not named (handleOpenURL).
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

// A facade double: installed, it takes every operation in place of the
// facade, so tests play the platform with one. Every operation has a default
// that does nothing (URL forms: NO; orientation: both landscapes).
class MVmsSDKBackend {
 public:
  virtual ~MVmsSDKBackend() = default;

  virtual void didFinishLaunching() {}
  virtual void loadLoginViewResultSuccess(MVmsSDK::LoginSuccessBlock, MVmsSDK::LoginFailedBlock) {}
  virtual void LoginOut() {}
  virtual void SetUserInfoDataWithRoleId(const std::string&, const std::string&, const std::string&,
                                         const std::string&, const std::string&, const std::string&,
                                         MVmsSDK::RoleReportBlock) {}
  virtual void loadToPayVCWithroleid(const std::string&, const std::string&, const std::string&,
                                     const std::string&, const std::string&, const std::string&,
                                     MVmsSDK::PaySuccessBlock, MVmsSDK::PayFailedBlock) {}
  virtual bool application_openURL_options(os::ui::Application&, const os::URLPtr&,
                                           const os::Value&) {
    return false;
  }
  virtual bool application_openURL_sourceApplication_annotation(os::ui::Application&,
                                                                const os::URLPtr&,
                                                                const std::string&,
                                                                const os::Value&) {
    return false;
  }
  virtual bool application_handleOpenURL(os::ui::Application&, const os::URLPtr&) { return false; }
  virtual os::ui::InterfaceOrientationMask application_supportedInterfaceOrientationsForWindow(
      os::ui::Application&, os::ui::Window*) {
    return os::ui::kInterfaceOrientationMaskLandscape;
  }
};
