/*
 * Carries the core's requests to the platform's static calls and builds the blocks that bring the
 * answers back. Login and payment blocks end in relayToDelegate, while the role report and the
 * logout call the delegate themselves. The delegate is looked up at the moment of each call, so a
 * result that comes after it has gone is dropped without an error. One mutex guards the delegate
 * and the three stored strings, and it is released before the delegate runs. The blocks and queued
 * work hold a plain this, so they rely on the shared instance outliving them.
 */
#include "channel/libZELTLightChannel.h"

#include <utility>

#include "channel/ZELTServerConfig.h"
#include "os/base/Date.h"
#include "os/base/Describe.h"
#include "os/base/Log.h"
#include "os/dispatch/Queue.h"

namespace {

constexpr const char* kPlatformId = "256";

}  // namespace

// The constructor is private, so this is the way to reach the adapter. A function-local static is
// built once, on first use, even when several threads arrive together.
libZELTLightChannel& libZELTLightChannel::sharedInstance() {
  static os::NoDestructor<libZELTLightChannel> instance;
  return *instance;
}

std::string libZELTLightChannel::platformId() const { return kPlatformId; }

void libZELTLightChannel::setPlatformId(const std::string& platformId) {
  std::lock_guard<std::mutex> lock(mutex_);
  platformIdSet_ = platformId;
}

// The address is asked for on every call and no copy is kept here, so a changed server
// configuration shows in the next answer.
std::string libZELTLightChannel::loginUrl() const {
  return ZELTServerConfig::sharedInstance().channelSDKURL("login/index");
}

void libZELTLightChannel::setLoginUrl(const std::string& loginUrl) {
  std::lock_guard<std::mutex> lock(mutex_);
  loginUrlSet_ = loginUrl;
}

std::string libZELTLightChannel::orderUrl() const {
  return ZELTServerConfig::sharedInstance().channelSDKURL("order/index");
}

void libZELTLightChannel::setOrderUrl(const std::string& orderUrl) {
  std::lock_guard<std::mutex> lock(mutex_);
  orderUrlSet_ = orderUrl;
}

// Returns an owning pointer, or null once the delegate has been released. The caller's copy keeps
// the delegate alive through its call, and since the lock ends here, a callback may call
// setDelegate without blocking on the mutex.
std::shared_ptr<ZELTLightChannelDelegate> libZELTLightChannel::delegate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return delegate_.lock();
}

// Keeps a weak reference only: the caller must go on owning the delegate, or results stop
// arriving. Null clears it.
void libZELTLightChannel::setDelegate(const std::shared_ptr<ZELTLightChannelDelegate>& delegate) {
  std::lock_guard<std::mutex> lock(mutex_);
  delegate_ = delegate;
}

void libZELTLightChannel::zeltChannel_setStartLoginListener(
    const std::shared_ptr<ZELTLightChannelDelegate>& delegate) {
  sharedInstance().setDelegate(delegate);
}

os::Value libZELTLightChannel::statusRecord() { return os::Value::dict({{"status", "success"}}); }

std::string libZELTLightChannel::getCurrentTimes() {
  // The cast drops the fraction instead of rounding, so 12.75 gives "12". It also makes the
  // argument the long that %ld expects.
  return os::format("%ld", static_cast<long>(os::Date::now().timeIntervalSince1970));
}

void libZELTLightChannel::relayToDelegate(std::function<void(ZELTLightChannelDelegate&)> call) {
  // This lambda is mutable so that the inner std::move really moves the function on; in a const
  // lambda it would copy it.
  os::dispatch::globalQueue()->async([this, call = std::move(call)]() mutable {
    os::dispatch::mainQueue()->async([this, call = std::move(call)] {
      // The delegate is read here, after both hops, so one set or cleared in the meantime is
      // respected.
      if (auto target = delegate()) call(*target);
    });
  });
}

// --- login -----------------------------------------------------------------------------

MVmsSDK::LoginSuccessBlock libZELTLightChannel::channelLoginSuccessHandler() {
  return [this](const os::Value& loginTime, const os::Value& userName, const os::Value& sign,
                const os::Value& /*realNameStatus*/) {
    // The record is turned into text while the block runs, before any hop. The block's first
    // argument, the login time, goes under "channel_code", and an empty value becomes the text
    // "(null)" instead of a missing key.
    const os::Value record = os::Value::dict({{"token", os::describe(sign)},
                                              {"uid", os::describe(userName)},
                                              {"channel_code", os::describe(loginTime)}});
    relayToDelegate([record](ZELTLightChannelDelegate& target) {
      target.zeltChannel_LightGetChannelLoginCallBack(record);
    });
  };
}

MVmsSDK::LoginFailedBlock libZELTLightChannel::channelLoginFailedHandler() {
  return [this](long code, const os::Value& /*message*/) {
    // Only a logout from the platform's user centre is passed on.
    if (code != -9) return;
    // Codes such as -1 or 0 have already returned, so a failed login gives the core no call at all
    // and the core must not wait for one.
    relayToDelegate(
        [](ZELTLightChannelDelegate& target) { target.zeltChannel_logOutCallBack("success"); });
  };
}

void libZELTLightChannel::zeltChannel_lightLoginStart() {
  MVmsSDK::loadLoginViewResultSuccess(channelLoginSuccessHandler(), channelLoginFailedHandler());
}

// --- role ------------------------------------------------------------------------------

MVmsSDK::RoleReportBlock libZELTLightChannel::channelRoleReportResultHandler() {
  return [](long code) { os::log("上报角色code:%ld", code); };
}

// Both lambdas copy roleInfo, because the caller's object may be gone by the time the main queue
// runs them.
void libZELTLightChannel::zeltChannel_superRoleUpdate(const ZELTChannelRoleInfo& roleInfo) {
  // The core hears of success first; the platform's verdict is only logged.
  os::dispatch::globalQueue()->async([this, roleInfo] {
    os::dispatch::mainQueue()->async([this, roleInfo] {
      // A missing delegate skips only this callback; the platform still gets the role below.
      if (auto target = delegate()) target->zeltChannel_getUpdateRoleCallBack(statusRecord());
      MVmsSDK::SetUserInfoDataWithRoleId(roleInfo.roleId, roleInfo.roleName, roleInfo.roleLevel,
                                         roleInfo.serviceId, roleInfo.serviceName, "",
                                         channelRoleReportResultHandler());
    });
  });
}

// --- order -----------------------------------------------------------------------------

MVmsSDK::PaySuccessBlock libZELTLightChannel::channelPaySuccessHandler(
    std::shared_ptr<const ZELTChannelOrderInfo> order) {
  // The block owns a share of its order, so the order lives until the outcome arrives, and two
  // open payments cannot mix up theirs.
  return [this, order](const os::Value& /*message*/, const os::Value& /*money*/) {
    relayToDelegate([order](ZELTLightChannelDelegate& target) {
      target.zeltChannel_getPaySuccessCallBack(statusRecord(), order);
    });
  };
}

MVmsSDK::PayFailedBlock libZELTLightChannel::channelPayFailedHandler(
    std::shared_ptr<const ZELTChannelOrderInfo> order) {
  return [this, order](const os::Value& /*message*/, long /*code*/, const os::Value& /*money*/) {
    relayToDelegate([order](ZELTLightChannelDelegate& target) {
      // The status record is the same as for a paid order. The core must tell the outcomes apart
      // by which method is called, not by the record.
      target.zeltChannel_getPayFailCallBack(statusRecord(), order);
    });
  };
}

void libZELTLightChannel::zeltChannel_superOrder(const ZELTChannelOrderInfo& orderInfo) {
  // One const copy serves the call and both blocks, so the caller may change or drop its own order
  // as soon as this returns.
  auto order = std::make_shared<const ZELTChannelOrderInfo>(orderInfo);
  // goodName is passed twice, as product name and as description, and gameOrderSn travels as the
  // attached text.
  MVmsSDK::loadToPayVCWithroleid(order->roleId, order->payMoney, order->serviceId, order->goodName,
                                 order->goodName, order->gameOrderSn,
                                 channelPaySuccessHandler(order), channelPayFailedHandler(order));
}

// --- logout ----------------------------------------------------------------------------

void libZELTLightChannel::zeltChannel_logout() {
  MVmsSDK::LoginOut();
  if (auto target = delegate()) target->zeltChannel_logOutCallBack("success");
}

// --- application events --------------------------------------------------------------

bool libZELTLightChannel::application_didFinishLaunchingWithOptions(os::ui::Application&,
                                                                    const os::Value&) {
  MVmsSDK::didFinishLaunching();
  return true;
}

std::optional<bool> libZELTLightChannel::application_openURL_options(
    os::ui::Application& application, const os::URLPtr& url, const os::Value& options) {
  MVmsSDK::application_openURL_options(application, url, options);
  return true;
}

std::optional<bool> libZELTLightChannel::application_openURL_sourceApplication_annotation(
    os::ui::Application& application, const os::URLPtr& url, const std::string& sourceApplication,
    const os::Value& annotation) {
  MVmsSDK::application_openURL_sourceApplication_annotation(application, url, sourceApplication,
                                                            annotation);
  return true;
}

std::optional<bool> libZELTLightChannel::application_handleOpenURL(os::ui::Application& application,
                                                                   const os::URLPtr& url) {
  MVmsSDK::application_handleOpenURL(application, url);
  return true;
}

std::optional<os::ui::InterfaceOrientationMask>
libZELTLightChannel::application_supportedInterfaceOrientationsForWindow(
    os::ui::Application& application, os::ui::Window* window) {
  return MVmsSDK::application_supportedInterfaceOrientationsForWindow(application, window);
}
