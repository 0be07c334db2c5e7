#include "channel/VEVEvozAvodez.h"

#include <utility>

#include "channel/ZELTDataFormat.h"
#include "channel/ZELTNetworkManager.h"
#include "channel/ZELTProgressHUD.h"
#include "channel/ZELTServerConfig.h"
#include "channel/libZELTLightChannel.h"
#include "os/base/Calendar.h"
#include "os/base/DateFormatter.h"
#include "os/base/Describe.h"
#include "os/base/Log.h"
#include "os/base/Strings.h"
#include "os/dispatch/Queue.h"
#include "os/foundation/Bundle.h"
#include "os/foundation/FileManager.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/PropertyListSerialization.h"

namespace {

using os::Value;

// The "%@" text of a value.
std::string text(const Value& value) { return os::describe(value); }

std::string withoutSpaces(const std::string& s) {
  return os::stringByReplacingOccurrencesOfString(s, " ", "");
}

// Queues the work to the main queue through a global queue.
void viaGlobalToMain(std::function<void()> work) {
  os::dispatch::globalQueue()->async(
      [work = std::move(work)]() mutable { os::dispatch::mainQueue()->async(std::move(work)); });
}

void showError(const std::string& message) { ZELTProgressHUD::showErrorWithStatus(Value(message)); }

// A server's "msg" in the HUD; a reply without a message shows nothing.
void showServerMessage(const std::string& message) {
  if (VEVEvozAvodez::isValidText(Value(message))) showError(message);
}

// The first (field, message) whose value is not valid, or nullptr.
const char* firstFailure(std::initializer_list<std::pair<const std::string*, const char*>> checks) {
  for (const auto& [value, message] : checks) {
    if (!VEVEvozAvodez::isValidText(Value(*value))) return message;
  }
  return nullptr;
}

// POSTs the form; the reply (or nil for a transport failure, when wanted)
// is handled on the main queue.
void postForm(const std::string& url, const Value& form, std::function<void(const Value&)> onReply,
              std::function<void()> onFailure = nullptr) {
  ZELTNetworkManager::PostWithURL(
      url, form,
      [onReply = std::move(onReply)](const Value& reply) {
        os::dispatch::mainQueue()->async([onReply, reply] { onReply(reply); });
      },
      [onFailure = std::move(onFailure)](const Value&) {
        if (onFailure) os::dispatch::mainQueue()->async(onFailure);
      });
}

}  // namespace

// --- the shared core ------------------------------------------------------------------------

std::shared_ptr<VEVEvozAvodez> VEVEvozAvodez::shared() {
  static auto* instance = new std::shared_ptr<VEVEvozAvodez>(new VEVEvozAvodez());
  return *instance;
}

VEVEvozAvodez& VEVEvozAvodez::sharedInstance() { return *shared(); }

void VEVEvozAvodez::onMain(std::function<void()> work) {
  if (os::dispatch::isMainThread()) {
    work();
  } else {
    os::dispatch::mainQueue()->async(std::move(work));
  }
}

std::shared_ptr<VEVEvozAvodezDelegate> VEVEvozAvodez::delegate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return delegate_.lock();
}

void VEVEvozAvodez::setDelegate(const std::shared_ptr<VEVEvozAvodezDelegate>& delegate) {
  std::lock_guard<std::mutex> lock(mutex_);
  delegate_ = delegate;
}

void VEVEvozAvodez::zelt_setStartLoginListener(
    const std::shared_ptr<VEVEvozAvodezDelegate>& delegate) {
  setDelegate(delegate);
  libZELTLightChannel::sharedInstance().setDelegate(shared());
}

void VEVEvozAvodez::setStoreViewFactory(std::shared_ptr<ZELTStoreViewFactory> factory) {
  std::lock_guard<std::mutex> lock(mutex_);
  factory_ = std::move(factory);
}

std::shared_ptr<ZELTStoreViewFactory> VEVEvozAvodez::storeViewFactory() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return factory_;
}

void VEVEvozAvodez::resetState() {
  onMain([this] {
    setDelegate(nullptr);
    setStoreViewFactory(nullptr);
    zeltgameid_.clear();
    platform_id_.clear();
    super_user_id_.clear();
    token_.clear();
    loginResponse_ = Value();
    roleid_.clear();
    cp_role_id_.clear();
    service_id_.clear();
    service_name_.clear();
    role_name_.clear();
    role_level_.clear();
    power_value_.clear();
    rolesurperdic_ = Value();
    order_id_.clear();
    cpOrder_.clear();
    isRunLogic_ = false;
    isHallOpen_ = false;
    isTimeStore_ = false;
    shop_type_.clear();
  });
}

void VEVEvozAvodez::resetStoreFlags() {
  isRunLogic_ = true;
  isHallOpen_ = false;
  isTimeStore_ = false;
  shop_type_ = "3";
}

void VEVEvozAvodez::resetRoleAndStoreFlags() {
  roleid_.clear();
  resetStoreFlags();
}

// --- helpers --------------------------------------------------------------------------------

bool VEVEvozAvodez::isValidText(const Value& value) {
  if (value.isNilOrNull()) return false;
  const std::string s = text(value);
  return !s.empty() && s != "(null)";
}

std::string VEVEvozAvodez::ddpGetExpectTimestamp(long year, long month, long day) {
  os::DateComponents offsets;
  offsets.year = static_cast<int>(year);
  offsets.month = static_cast<int>(month);
  offsets.day = static_cast<int>(day);
  const os::Date shifted =
      os::Calendar::gregorian().dateByAddingComponents(offsets, os::Date::now());
  return os::format("%ld", static_cast<long>(shifted.timeIntervalSince1970));
}

std::string VEVEvozAvodez::getTimeFromTimestamp(const std::string& timestamp) {
  // A calendar day: the calendar year "yyyy", not the week-based "YYYY".
  os::DateFormatter formatter("yyyy-MM-dd");
  return formatter.stringFromDate(os::Date{Value(timestamp).doubleValue()});
}

Value VEVEvozAvodez::dictionaryWithJsonString(const Value& jsonString) {
  if (jsonString.isNil()) return Value();
  return ZELTDataFormat::dictionaryWithJsonString(jsonString);
}

Value VEVEvozAvodez::payResultRecord(const ZELTChannelOrderInfo& order) {
  return Value::dict(
      {{"order_id", order.gameOrderSn}, {"cpOrder", text(order.params["game_order_sn"])}});
}

// --- launch ---------------------------------------------------------------------------------

bool VEVEvozAvodez::application_didFinishLaunchingWithOptions(os::ui::Application& application,
                                                              const Value& launchOptions) {
  const std::string path =
      os::foundation::Bundle::mainBundle()->pathForResource("ZELTPLIST", "plist");
  Value plist;
  if (!path.empty()) {
    if (auto data = os::foundation::FileManager::dataWithContentsOfFile(path)) {
      plist = os::foundation::PropertyListSerialization::propertyListWithData(*data);
    }
  }
  const std::string gameId = text(plist["game_id"]);
  if (!ZELTDataFormat::isBlankString(Value(gameId))) {
    zeltgameid_ = gameId;
  } else {
    os::log("ZELTPLIST has no game_id; the channel requests cannot be sent");
  }
  platform_id_ = libZELTLightChannel::sharedInstance().platformId();
  zlSetNoticeView();
  resetStoreFlags();
  libZELTLightChannel::sharedInstance().application_didFinishLaunchingWithOptions(application,
                                                                                  launchOptions);
  return true;
}

void VEVEvozAvodez::zlSetNoticeView() {
  onMain([this] {
    if (ZELTDataFormat::isBlankString(Value(zeltgameid_))) {
      os::log("init not sent: no game id");
      return;
    }
    const Value form =
        Value::dict({{"platform_id", platform_id_}, {"game_id", zeltgameid_}, {"os_type", "2"}});
    postForm(ZELTServerConfig::sharedInstance().channelSDKURL("init"), form,
             [this](const Value& reply) { handleNoticeReply(reply); });
  });
}

void VEVEvozAvodez::handleNoticeReply(const Value& reply) {
  os::log("init reply: %@", reply);
  const std::string code = text(reply["code"]);
  const Value notice = reply["data"]["notice_data"];
  // A notice that is not a dictionary (null, a text, a list) is no notice.
  if (!notice.isDict() || notice.count() == 0) return;
  const std::string url = text(notice["notice_url"]);
  const std::string title = text(notice["notice_title"]);
  const std::string type = text(notice["notice_type"]);
  const std::string content = text(notice["notice_content"]);
  if (code != "200" || title.empty() || title == "(null)") return;
  auto factory = storeViewFactory();
  auto view = factory ? factory->makeNoticeView() : nullptr;
  if (!view) {
    os::log("notice \"%@\" not shown: no notice view available", title);
    return;
  }
  view->setNotice_url(url);
  view->setNotice_type(type);
  view->setNotice_content(content);
  view->setNotice_title(title);
  view->show();
}

// --- login ----------------------------------------------------------------------------------

void VEVEvozAvodez::zelt_lightLoginStart() {
  onMain([this] { zelt_lightLoginWithGameId(zeltgameid_); });
}

void VEVEvozAvodez::zelt_lightLoginWithGameId(const std::string& gameId) {
  onMain([this, gameId] {
    zeltgameid_ = gameId;
    libZELTLightChannel::sharedInstance().zeltChannel_lightLoginStart();
  });
}

void VEVEvozAvodez::zeltChannel_LightGetChannelLoginCallBack(const Value& loginRecord) {
  onMain([this, loginRecord] {
    const std::string token = text(loginRecord["token"]);
    const std::string uid = text(loginRecord["uid"]);
    std::string channelCode = text(loginRecord["channel_code"]);
    if (ZELTDataFormat::isBlankString(Value(channelCode))) channelCode.clear();
    zelt_superLoginCallBackWithGame_id(zeltgameid_, token, platform_id_, uid, channelCode,
                                       libZELTLightChannel::sharedInstance().loginUrl());
  });
}

void VEVEvozAvodez::zelt_superLoginCallBackWithGame_id(
    const std::string& game_id, const std::string& token, const std::string& platform_id,
    const std::string& uid, const std::string& channel_code, const std::string& url) {
  const Value form = Value::dict({{"game_id", game_id},
                                  {"token", token},
                                  {"platform_id", platform_id},
                                  {"uid", uid},
                                  {"channel_code", channel_code},
                                  {"os_type", "2"}});
  os::log("%@", form);
  postForm(url, form, [this](const Value& reply) { handleLoginReply(reply); });
}

void VEVEvozAvodez::handleLoginReply(const Value& reply) {
  const std::string code = text(reply["code"]);
  const std::string superUserId = text(reply["data"]["super_user_id"]);
  const std::string token = text(reply["data"]["token"]);
  // Accepted only with "200", a channel user id and a token of six or more
  // characters; a refused reply leaves the identity as it was.
  if (code != "200" || ZELTDataFormat::isBlankString(Value(superUserId)) ||
      ZELTDataFormat::isBlankString(Value(token)) || os::length16(token) < 6) {
    os::log("channel login refused: %@", reply);
    return;
  }
  loginResponse_ = reply;
  super_user_id_ = superUserId;
  token_ = token;
  const std::string birthday = getTimeFromTimestamp(ddpGetExpectTimestamp(-19, -2, -1));
  const Value result = Value::dict(
      {{"super_user_id", superUserId}, {"token", token}, {"auth", "1"}, {"birthday", birthday}});
  viaGlobalToMain([this, result] {
    if (auto host = delegate()) host->zelt_LightGetChannelLoginCallBack(result);
    // A new login while the time store runs: its role is gone, the stores
    // start over.
    if (isTimeStore_) {
      roleid_.clear();
      popViewPoint();
    }
  });
}

// --- can-enter ------------------------------------------------------------------------------

void VEVEvozAvodez::zelt_canEnterGameWithServiceID(const std::string& serviceID,
                                                   const std::string& serviceName) {
  onMain([this, serviceID = withoutSpaces(serviceID), serviceName = withoutSpaces(serviceName)] {
    const char* failure = firstFailure({{&super_user_id_, kMessageNoSuperUserId},
                                        {&zeltgameid_, kMessageNotLoggedIn},
                                        {&serviceID, "service_id值有误"},
                                        {&serviceName, "service_name值有误"}});
    if (failure) {
      showError(failure);
      return;
    }
    const Value form = Value::dict({{"game_id", zeltgameid_},
                                    {"super_user_id", super_user_id_},
                                    {"service_id", serviceID},
                                    {"service_name", serviceName}});
    os::log("%@", form);
    auto answer = [this](const std::string& canEnter) {
      if (auto host = delegate()) host->canEnterListenCallBack(canEnter);
    };
    postForm(
        ZELTServerConfig::sharedInstance().channelSDKURL("login/enter"), form,
        [answer](const Value& reply) {
          os::log("%@", reply);
          if (text(reply["code"]) == "200") {
            answer("1");
          } else {
            answer("0");
            showServerMessage(text(reply["msg"]));
          }
        },
        [answer] { answer("0"); });
  });
}

// --- logout ---------------------------------------------------------------------------------

void VEVEvozAvodez::zelt_logout() {
  onMain([this] {
    resetRoleAndStoreFlags();
    libZELTLightChannel::sharedInstance().zeltChannel_logout();
  });
}

void VEVEvozAvodez::zeltChannel_logOutCallBack(const std::string& /*text*/) {
  onMain([this] {
    resetRoleAndStoreFlags();
    if (auto host = delegate()) host->logOutCallBack("success");
  });
}

// --- stores ---------------------------------------------------------------------------------

void VEVEvozAvodez::zelt_openGmShop() {
  onMain([] { os::log("VEVEvozAvodez: the activity hall is not part of this build"); });
}

void VEVEvozAvodez::zelt_openResourceStore() {
  onMain([] { os::log("VEVEvozAvodez: the resource hall is not part of this build"); });
}

void VEVEvozAvodez::popViewPoint() {
  onMain([] { os::log("VEVEvozAvodez: the store refresh is not part of this build"); });
}

// --- role report ----------------------------------------------------------------------------

void VEVEvozAvodez::zelt_superRoleUpdate(const std::string& roleJSON) {
  onMain([this, roleJSON] {
    const Value report = dictionaryWithJsonString(Value(roleJSON));
    std::string powerValue = text(report["power_value"]);
    const std::string superUserId = text(report["super_user_id"]);
    const std::string roleId = text(report["role_id"]);
    const std::string serviceId = text(report["service_id"]);
    const std::string serviceName = text(report["service_name"]);
    const std::string roleName = text(report["role_name"]);
    const std::string roleLevel = text(report["role_level"]);
    std::string describe = text(report["describe"]);
    std::string money = text(report["money"]);
    std::string experience = text(report["experience"]);
    const std::string gameId = zeltgameid_;

    // Signed over the values as read, before any check or default.
    const std::string random = ZELTDataFormat::ZELTMD5GetRandomStr();
    const std::string sign = ZELTDataFormat::ZELTMD5WithNSString(superUserId + gameId + serviceId +
                                                                 random + kRoleOrderSignKey);
    if (ZELTDataFormat::isBlankString(Value(powerValue))) powerValue = "1";

    const char* failure = firstFailure({{&superUserId, kMessageNoSuperUserId},
                                        {&roleId, "roleid为空"},
                                        {&gameId, "game_id为空"},
                                        {&serviceId, "service_id为空"},
                                        {&serviceName, "service_name为空"},
                                        {&roleName, "role_name为空"},
                                        {&roleLevel, "role_level为空"}});
    if (failure) {
      showError(failure);
      return;
    }
    if (!isValidText(Value(experience))) experience.clear();
    if (!isValidText(Value(describe))) describe.clear();
    if (!isValidText(Value(money))) money = "0";

    const Value form = Value::dict({{"super_user_id", superUserId},
                                    {"game_id", gameId},
                                    {"service_id", serviceId},
                                    {"service_name", serviceName},
                                    {"role_id", roleId},
                                    {"role_name", roleName},
                                    {"role_level", roleLevel},
                                    {"power_value", powerValue},
                                    {"describe", describe},
                                    {"money", money},
                                    {"experience", experience},
                                    {"random", random},
                                    {"sign", sign},
                                    {"os_type", "2"}});
    os::log("%@", form);
    postForm(ZELTServerConfig::sharedInstance().channelSDKURL("role/index"), form,
             [this, form](const Value& reply) { handleRoleReply(reply, form); });
  });
}

void VEVEvozAvodez::handleRoleReply(const Value& reply, const Value& form) {
  rolesurperdic_ = reply;
  os::log("%@", reply);
  const std::string code = text(reply["code"]);
  const std::string msg = text(reply["msg"]);
  // The role fields follow the last report, whatever the reply.
  cp_role_id_ = text(form["role_id"]);
  service_id_ = text(form["service_id"]);
  service_name_ = text(form["service_name"]);
  role_name_ = text(form["role_name"]);
  role_level_ = text(form["role_level"]);
  power_value_ = text(form["power_value"]);
  if (code != "200") {
    showServerMessage(msg);
    return;
  }
  roleid_ = text(reply["data"]["role_id"]);
  ZELTChannelRoleInfo info;
  info.serviceId = service_id_;
  info.serviceName = service_name_;
  info.roleId = roleid_;
  info.roleName = role_name_;
  info.roleLevel = role_level_;
  info.powerValue = power_value_;
  info.params = form;
  info.responseObject = loginResponse_;
  libZELTLightChannel::sharedInstance().zeltChannel_superRoleUpdate(info);
}

void VEVEvozAvodez::zeltChannel_getUpdateRoleCallBack(const Value& /*statusRecord*/) {
  viaGlobalToMain([this] {
    if (auto host = delegate()) host->getUpdateRoleCallBack(rolesurperdic_);
  });
}

// --- order ----------------------------------------------------------------------------------

void VEVEvozAvodez::zelt_superOrder(const std::string& orderJSON) {
  onMain([this, orderJSON] {
    const Value order = dictionaryWithJsonString(Value(orderJSON));
    const std::string goodId = text(order["good_id"]);
    const std::string goodName = withoutSpaces(text(order["good_name"]));
    const std::string gameOrderSn = text(order["game_order_sn"]);
    const std::string superUserId = text(order["super_user_id"]);
    const std::string money = text(order["money"]);
    const std::string serviceId = text(order["service_id"]);
    const std::string serviceName = text(order["service_name"]);
    const std::string roleId = text(order["role_id"]);
    const std::string roleName = text(order["role_name"]);
    std::string remark = text(order["remark"]);
    const std::string platformId = platform_id_;
    const std::string gameId = zeltgameid_;
    const std::string package =
        text(os::foundation::Bundle::mainBundle()->objectForInfoDictionaryKey(
            os::foundation::kCFBundleIdentifierKey));

    const std::string random = ZELTDataFormat::ZELTMD5GetRandomStr();
    const std::string sign = ZELTDataFormat::ZELTMD5WithNSString(
        superUserId + platformId + gameOrderSn + gameId + random + kRoleOrderSignKey);

    const char* failure = firstFailure({{&roleid_, kMessageNoRoleReported},
                                        {&roleId, "角色id为空"},
                                        {&superUserId, kMessageNoSuperUserId},
                                        {&goodId, "good_id为空"},
                                        {&goodName, "good_name为空"},
                                        {&platformId, "platform_id为空"},
                                        {&gameId, "game_id为空"},
                                        {&gameOrderSn, "game_order_sn为空"},
                                        {&package, "package为空"},
                                        {&money, "money传入数据有误"},
                                        {&serviceId, "service_id为空"},
                                        {&serviceName, "service_name为空"},
                                        {&roleName, "role_name为空"}});
    if (failure) {
      showError(failure);
      return;
    }
    if (!isValidText(Value(remark))) remark.clear();

    const Value form = Value::dict({{"good_id", goodId},
                                    {"good_name", goodName},
                                    {"platform_id", platformId},
                                    {"game_id", gameId},
                                    {"game_order_sn", gameOrderSn},
                                    {"package", package},
                                    {"super_user_id", superUserId},
                                    {"power_value", power_value_},
                                    {"money", money},
                                    {"service_id", serviceId},
                                    {"service_name", serviceName},
                                    {"role_id", roleId},
                                    {"role_name", roleName},
                                    {"remark", remark},
                                    {"os_type", "2"},
                                    {"random", random},
                                    {"sign", sign}});
    os::log("%@", form);
    postForm(libZELTLightChannel::sharedInstance().orderUrl(), form,
             [this, form](const Value& reply) { handleOrderReply(reply, form); });
  });
}

void VEVEvozAvodez::handleOrderReply(const Value& reply, const Value& form) {
  os::log("%@", reply);
  const std::string code = text(reply["code"]);
  const std::string msg = text(reply["msg"]);
  const std::string channelOrderId = text(reply["data"]["order_id"]);
  if (code != "200") {
    showServerMessage(msg);
    return;
  }
  // Without a channel order id there is nothing the cashier could be paid for.
  if (ZELTDataFormat::isBlankString(Value(channelOrderId))) {
    showError(kMessageNoChannelOrderId);
    return;
  }
  order_id_ = channelOrderId;
  cpOrder_ = text(form["game_order_sn"]);
  ZELTChannelOrderInfo info;
  info.goodID = text(form["good_id"]);
  info.payMoney = text(form["money"]);
  info.goodName = text(form["good_name"]);
  info.gameOrderSn = channelOrderId;
  info.serviceId = text(form["service_id"]);
  info.serviceName = text(form["service_name"]);
  info.roleId = roleid_;
  info.roleName = text(form["role_name"]);
  info.powerValue = power_value_;
  info.remark = text(form["remark"]);
  info.params = form;
  info.responseObject = reply;
  libZELTLightChannel::sharedInstance().zeltChannel_superOrder(info);
}

// --- payment outcome ------------------------------------------------------------------------

void VEVEvozAvodez::zeltChannel_getPaySuccessCallBack(
    const Value& /*statusRecord*/, const std::shared_ptr<const ZELTChannelOrderInfo>& order) {
  if (!order) return;
  const Value record = payResultRecord(*order);
  viaGlobalToMain([this, record] {
    if (auto host = delegate()) host->getPaySuccessCallBack(record);
    os::foundation::NotificationCenter::defaultCenter().post(ZELTGIFTPAYSUCCESSNotification);
  });
}

void VEVEvozAvodez::zeltChannel_getPayFailCallBack(
    const Value& /*statusRecord*/, const std::shared_ptr<const ZELTChannelOrderInfo>& order) {
  if (!order) return;
  const Value record = payResultRecord(*order);
  onMain([this, record] {
    viaGlobalToMain([this, record] {
      if (auto host = delegate()) host->getPayFailCallBack(record);
    });
  });
}

// --- application events ---------------------------------------------------------------------

std::optional<bool> VEVEvozAvodez::application_openURL_options(os::ui::Application& application,
                                                               const os::URLPtr& url,
                                                               const Value& options) {
  return libZELTLightChannel::sharedInstance().application_openURL_options(application, url,
                                                                           options);
}

std::optional<bool> VEVEvozAvodez::application_openURL_sourceApplication_annotation(
    os::ui::Application& application, const os::URLPtr& url, const std::string& sourceApplication,
    const Value& annotation) {
  return libZELTLightChannel::sharedInstance().application_openURL_sourceApplication_annotation(
      application, url, sourceApplication, annotation);
}

std::optional<bool> VEVEvozAvodez::application_handleOpenURL(os::ui::Application& application,
                                                             const os::URLPtr& url) {
  return libZELTLightChannel::sharedInstance().application_handleOpenURL(application, url);
}

void VEVEvozAvodez::applicationDidBecomeActive(os::ui::Application& application) {
  libZELTLightChannel::sharedInstance().applicationDidBecomeActive(application);
}

void VEVEvozAvodez::applicationWillResignActive(os::ui::Application& application) {
  libZELTLightChannel::sharedInstance().applicationWillResignActive(application);
}

void VEVEvozAvodez::applicationDidEnterBackground(os::ui::Application& application) {
  libZELTLightChannel::sharedInstance().applicationDidEnterBackground(application);
}

void VEVEvozAvodez::applicationWillEnterForeground(os::ui::Application& application) {
  libZELTLightChannel::sharedInstance().applicationWillEnterForeground(application);
}

void VEVEvozAvodez::applicationWillTerminate(os::ui::Application& application) {
  libZELTLightChannel::sharedInstance().applicationWillTerminate(application);
}

std::optional<os::ui::InterfaceOrientationMask>
VEVEvozAvodez::application_supportedInterfaceOrientationsForWindow(os::ui::Application& application,
                                                                   os::ui::Window* window) {
  return libZELTLightChannel::sharedInstance().application_supportedInterfaceOrientationsForWindow(
      application, window);
}

void VEVEvozAvodez::application_didRegisterForRemoteNotificationsWithDeviceToken(
    os::ui::Application& application, const os::Data& deviceToken) {
  libZELTLightChannel::sharedInstance()
      .application_didRegisterForRemoteNotificationsWithDeviceToken(application, deviceToken);
}

void VEVEvozAvodez::application_didFailToRegisterForRemoteNotificationsWithError(
    os::ui::Application& application, const os::ErrorPtr& error) {
  libZELTLightChannel::sharedInstance()
      .application_didFailToRegisterForRemoteNotificationsWithError(application, error);
}

void VEVEvozAvodez::application_didReceiveRemoteNotification(os::ui::Application& application,
                                                             const Value& userInfo) {
  libZELTLightChannel::sharedInstance().application_didReceiveRemoteNotification(application,
                                                                                 userInfo);
}
