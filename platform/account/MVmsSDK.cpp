/*
 * Serves the entry points a host application calls for start-up, login, payment, role reports,
 * URLs and orientations. An installed backend double is asked first and, when present, answers the
 * call alone; otherwise the call goes on to the login, payment and session classes. The caller's
 * blocks are wrapped in relays that tolerate an empty block and adapt the arguments. The three URL
 * callbacks differ in how they learn the sender and then share handleOpenURL().
 */
#include "platform/account/MVmsSDK.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "os/base/Describe.h"
#include "os/base/Log.h"
#include "os/base/NoDestructor.h"
#include "os/base/Strings.h"
#include "os/foundation/Bundle.h"
#include "os/foundation/NotificationCenter.h"
#include "os/net/URLCache.h"
#include "os/ui/Application.h"
#include "paysdk/VedizeSDK.h"
#include "platform/account/InstalledSlot.h"
#include "platform/account/MVLoginVCInterface.h"
#include "platform/account/MVNewPayVCInterface.h"
#include "platform/account/MVPayPlugInterface.h"
#include "platform/account/MVSourceApplications.h"
#include "platform/account/NSObject+MVLoginAPI.h"
#include "platform/account/ROZHelperBtnInterface.h"
#include "platform/net/ShareVale.h"

namespace {

// The installed facade double, else nullptr.
std::shared_ptr<MVmsSDKBackend> facadeDouble() { return MVmsSDK::backend(); }

// "a&&b" -> {"a", "", "b"}: every separator counts, as the platform splits.
std::vector<std::string> components(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t stop = text.find(separator, start);
    parts.push_back(
        text.substr(start, stop == std::string::npos ? std::string::npos : stop - start));
    // The last part is added before this return, so the result has at least one element and back()
    // on it is valid.
    if (stop == std::string::npos) return parts;
    start = stop + 1;
  }
}

// The sender named by the newest URL callback's options ("" when none is
// named); a value that is no text names no application the facade knows.
std::string senderOf(const os::Value& options) {
  const os::Value source = options[os::ui::kApplicationOpenURLOptionsSourceApplicationKey];
  // Nil becomes "", the unknown sender that the sender checks accept. A value of another kind is
  // described instead, so that it is not mistaken for an unnamed one.
  if (source.isNil()) return std::string();
  return source.isString() ? source.str() : os::describe(source);
}

// The steps shared by the three URL callbacks; `sender` is the bundle
// identifier of the application that opened the URL, "" when unknown.
bool handleOpenURL(const os::URLPtr& url, const std::string& sender) {
  // A URL passes through the tests in order: it exists, its scheme belongs to this game, its host
  // names a known purpose, its sender is accepted. False means the URL was not taken, and nothing
  // has been stored by then.
  if (!url) return false;
  auto& store = ShareVale::sharedInstance();
  // The scheme is built from the game ID held at this moment, so that ID has to be stored before a
  // URL can match.
  const std::string scheme = os::format(MVmsSDK::kURLSchemeFormat, store.gameID());
  if (url->scheme() != scheme) return false;
  const std::string host = url->host();
  if (host == MVmsSDK::kPaymentReturnHost) {
    // Only the wallet reports a wallet payment: a return that another
    // application opens would otherwise reach the cashier as paid.
    if (!MVSourceApplications::isWalletReturnSender(sender)) {
      os::log("MVmsSDK: a payment return from %s ignored: the wallet is %s (%s)", sender.c_str(),
              MVSourceApplications::walletAppBundleID().c_str(),
              MVSourceApplications::kWalletAppBundleIDKey);
      return false;
    }
    // Whether the standby block runs is the payment SDK's decision; when it
    // does, it only hands the result to the payment bridge.
    VedizeSDK::defaultService()->processOrderWithPaymentResult(
        url, [](const os::Value& result) { MVPayPlugInterface::deliverVedizeResultDic(result); });
    // True says the URL was taken, not that the payment succeeded; the result travels through the
    // block.
    return true;
  }
  // The marker may stand anywhere in the host, not only at its beginning.
  if (host.find(MVmsSDK::kQuickLoginMarker) == std::string::npos) return false;
  // The pair replaces the stored account: only the platform's own
  // applications may send one.
  if (!MVSourceApplications::isQuickLoginSender(sender)) {
    os::log("MVmsSDK: a quick-login pair from %s ignored: not one of %s", sender.c_str(),
            MVSourceApplications::kPlatformAppBundleIDsKey);
    return false;
  }
  // A host of the form "marker&name&word" splits into three parts: items[1] is the account name
  // and items.back() the password.
  const auto items = components(host, '&');
  // The marker alone names no account: nothing to store.
  if (items.size() < 2) return false;
  // Escapes in the host can spell bytes that are no text, or control
  // characters no account name or password holds (a NUL cut the stored
  // value short); such a pair could not be stored as sent, so it is not
  // taken at all.
  auto storable = [](const std::string& text) {
    return os::isValidUTF8(text) && std::none_of(text.begin(), text.end(), [](char c) {
             // The cast matters where char is signed: the bytes of a Chinese character in UTF-8
             // are 0x80 and above, would be negative, and would be refused as control characters.
             return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
           });
  };
  if (!storable(items[1]) || !storable(items.back())) return false;
  // Both texts are measured in UTF-16 units, and one exactly at the limit is still taken.
  if (os::length16(items[1]) > MVmsSDK::kLongestQuickLoginText ||
      os::length16(items.back()) > MVmsSDK::kLongestQuickLoginText) {
    // The log line gives the limit and not the texts, since one of them is a password.
    os::log("MVmsSDK: a quick-login pair ignored: a name or password longer than %d characters",
            static_cast<int>(MVmsSDK::kLongestQuickLoginText));
    return false;
  }
  // All tests come before the first store, so a refused pair leaves the stored account untouched.
  // Both values are in place before the notification, so observers read the new pair and not a mix
  // of old and new.
  store.setUserName(os::Value(items[1]));
  store.setPassWord(os::Value(items.back()));
  os::foundation::NotificationCenter::defaultCenter().post(MVmsSDK::kQuickLoginNotification);
  return true;
}

}  // namespace

void MVmsSDK::setBackend(std::shared_ptr<MVmsSDKBackend> backend) {
  installedSlot<MVmsSDKBackend>().set(std::move(backend));
}

std::shared_ptr<MVmsSDKBackend> MVmsSDK::backend() { return installedSlot<MVmsSDKBackend>().get(); }

// Calling an empty std::function throws, so the relay tests the block and lets a caller pass none.
// The block is moved into the relay, which can therefore outlive this call.
MVmsSDK::LoginSuccessRelay MVmsSDK::loginSuccessRelay(LoginSuccessBlock success) {
  return [success = std::move(success)](const os::Value& loginTime, const os::Value& userName,
                                        const os::Value& sign, const os::Value& rzStatus) {
    if (success) success(loginTime, userName, sign, rzStatus);
  };
}

// The argument order changes here: the message comes in first, but the caller's block takes the
// code first, already turned into a number.
MVmsSDK::LoginFailedRelay MVmsSDK::loginFailedRelay(LoginFailedBlock failed) {
  return [failed = std::move(failed)](const os::Value& message, const os::Value& code) {
    if (failed) failed(codeFromValue(code), message);
  };
}

MVmsSDK::PaySuccessRelay MVmsSDK::paySuccessRelay(PaySuccessBlock success) {
  return [success = std::move(success)](const os::Value& message, const os::Value& money) {
    if (success) success(message, money);
  };
}

// Unlike the login relay this one keeps the message first; only the code is converted.
MVmsSDK::PayFailedRelay MVmsSDK::payFailedRelay(PayFailedBlock failed) {
  return [failed = std::move(failed)](const os::Value& message, const os::Value& code,
                                      const os::Value& money) {
    if (failed) failed(message, codeFromValue(code), money);
  };
}

// Anything that is neither text nor number, nil included, gives 0, so the caller's block cannot
// tell a missing code from a code of 0.
long MVmsSDK::codeFromValue(const os::Value& code) {
  if (!code.isString() && !code.isNumber()) return 0;
  return static_cast<long>(code.integerValue());
}

os::ui::InterfaceOrientationMask MVmsSDK::orientationMaskForSupportedOrientations(
    const os::Value& supported) {
  // Entries are matched by parts of their names: "UIInterfaceOrientationPortraitUpsideDown" counts
  // as portrait, and either landscape side counts as landscape. Portrait with
  // "UIInterfaceOrientationLandscapeLeft" therefore gives all but upside down, which includes the
  // right side as well.
  bool portrait = false;
  bool landscape = false;
  for (const os::Value& entry : supported.items()) {
    const std::string text = os::describe(entry);
    if (text.find("Portrait") != std::string::npos) portrait = true;
    if (text.find("Left") != std::string::npos || text.find("Right") != std::string::npos) {
      landscape = true;
    }
  }
  if (portrait && landscape) return os::ui::kInterfaceOrientationMaskAllButUpsideDown;
  if (portrait) return os::ui::kInterfaceOrientationMaskPortrait;
  // This is also the answer for an empty list or one with no known name.
  return os::ui::kInterfaceOrientationMaskLandscape;
}

void MVmsSDK::didFinishLaunching() {
  if (auto backend = facadeDouble()) return backend->didFinishLaunching();
  // The shared cache is process-wide, so the replacement also affects the host application's own
  // use of it.
  os::net::URLCache::setSharedURLCache(
      os::net::URLCache::make(kURLCacheMemoryCapacity, kURLCacheDiskCapacity, kURLCacheDiskPath));
}

void MVmsSDK::loadLoginViewResultSuccess(LoginSuccessBlock success, LoginFailedBlock failed) {
  if (auto backend = facadeDouble()) {
    // The blocks are moved only on the branch that returns, so the code below still finds them
    // whole.
    return backend->loadLoginViewResultSuccess(std::move(success), std::move(failed));
  }
  MVLoginVCInterface::loadAlterLoginVCResultSuccess(loginSuccessRelay(std::move(success)),
                                                    loginFailedRelay(std::move(failed)));
}

void MVmsSDK::LoginOut() {
  if (auto backend = facadeDouble()) return backend->LoginOut();
  auto button = ROZHelperBtnInterface::shared();
  button->hide();
  // The timer is cancelled only when there is one; hiding the button comes first in either case.
  if (button->hasTimer()) button->cancelTimer();
  NSObject_MVLoginAPI::LonginOutSendToService(os::Object());
  // The login style is set whatever becomes of the request, whose outcome is not looked at here.
  ShareVale::sharedInstance().setLoginStyle(2);
}

void MVmsSDK::SetUserInfoDataWithRoleId(const std::string& roleId, const std::string& roleName,
                                        const std::string& roleLevel, const std::string& zoneId,
                                        const std::string& zoneName, const std::string& attach,
                                        RoleReportBlock block) {
  if (auto backend = facadeDouble()) {
    return backend->SetUserInfoDataWithRoleId(roleId, roleName, roleLevel, zoneId, zoneName, attach,
                                              std::move(block));
  }
  // The attach text may be empty; the other five are required. A missing one is reported with 2 at
  // once and no request is sent, while the service's answer gives 1 for success and 0 for failure.
  if (roleId.empty() || roleName.empty() || roleLevel.empty() || zoneId.empty() ||
      zoneName.empty()) {
    if (block) block(2);
    return;
  }
  const os::Value info = os::Value::dict({{"roleId", roleId},
                                          {"roleName", roleName},
                                          {"roleLevel", roleLevel},
                                          {"zoneId", zoneId},
                                          {"zoneName", zoneName},
                                          {"ext", attach}});
  NSObject_MVLoginAPI::SetRoleInfoWithInfoDic(
      os::Object(), info,
      [block] {
        if (block) block(1);
      },
      [block](const os::Value&) {
        if (block) block(0);
      });
}

void MVmsSDK::loadToPayVCWithroleid(const std::string& roleid, const std::string& money,
                                    const std::string& serverid, const std::string& productName,
                                    const std::string& productDesc, const std::string& attach,
                                    PaySuccessBlock success, PayFailedBlock faild) {
  if (auto backend = facadeDouble()) {
    return backend->loadToPayVCWithroleid(roleid, money, serverid, productName, productDesc, attach,
                                          std::move(success), std::move(faild));
  }
  // The order differs from this method's own: serverid goes before money, and attach before the
  // product texts. All of them are strings, so the compiler would not notice a swap.
  MVNewPayVCInterface::loadToPayVCWithroleid(roleid, serverid, money, attach, productName,
                                             productDesc, paySuccessRelay(std::move(success)),
                                             payFailedRelay(std::move(faild)));
}

bool MVmsSDK::application_openURL_options(os::ui::Application& application, const os::URLPtr& url,
                                          const os::Value& options) {
  if (auto backend = facadeDouble()) {
    return backend->application_openURL_options(application, url, options);
  }
  return handleOpenURL(url, senderOf(options));
}

bool MVmsSDK::application_openURL_sourceApplication_annotation(os::ui::Application& application,
                                                               const os::URLPtr& url,
                                                               const std::string& sourceApplication,
                                                               const os::Value& annotation) {
  if (auto backend = facadeDouble()) {
    return backend->application_openURL_sourceApplication_annotation(application, url,
                                                                     sourceApplication, annotation);
  }
  // The sender arrives as an argument here, so no options have to be read.
  return handleOpenURL(url, sourceApplication);
}

bool MVmsSDK::application_handleOpenURL(os::ui::Application& application, const os::URLPtr& url) {
  if (auto backend = facadeDouble()) return backend->application_handleOpenURL(application, url);
  // This callback carries no sender, so the URL is handled as one from an unknown application.
  return handleOpenURL(url, std::string());
}

os::ui::InterfaceOrientationMask MVmsSDK::application_supportedInterfaceOrientationsForWindow(
    os::ui::Application& application, os::ui::Window* window) {
  if (auto backend = facadeDouble()) {
    return backend->application_supportedInterfaceOrientationsForWindow(application, window);
  }
  auto bundle = os::foundation::Bundle::mainBundle();
  // Without a main bundle the value is nil, which yields no entries and so ends in the landscape
  // mask.
  const os::Value supported =
      bundle ? bundle->objectForInfoDictionaryKey("UISupportedInterfaceOrientations") : os::Value();
  return orientationMaskForSupportedOrientations(supported);
}
