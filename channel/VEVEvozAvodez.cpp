/*
 * Carries the exchange between a game host, the platform channel and the channel's servers. A
 * login record from the platform is confirmed by the login server, a role report then yields the
 * channel role id, and that id opens the way to orders and to the store flows. Replies are handled
 * on the main queue, where the shared state lives; the delegate and the view factory are guarded
 * by a mutex instead. Store replies and timers compare storeEpoch_, which a logout advances,
 * before they touch state. Results go back to the host through its delegate.
 */
#include "channel/VEVEvozAvodez.h"

#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "channel/ZELTClaim.h"
#include "channel/ZELTCountdown.h"
#include "channel/ZELTDataFormat.h"
#include "channel/ZELTNetworkManager.h"
#include "channel/ZELTProgressHUD.h"
#include "channel/ZELTServerConfig.h"
#include "channel/libZELTLightChannel.h"
#include "channel/store/ZELTStoreLayout.h"
#include "channel/store/ZELTStoreNotifications.h"
#include "channel/store/ZELTStoreServer.h"
#include "os/base/Calendar.h"
#include "os/base/DateFormatter.h"
#include "os/base/Describe.h"
#include "os/base/DisplayText.h"
#include "os/base/Log.h"
#include "os/base/NoDestructor.h"
#include "os/base/Strings.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/dispatch/Timer.h"
#include "os/foundation/Bundle.h"
#include "os/foundation/FileManager.h"
#include "os/foundation/JSONSerialization.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/PropertyListSerialization.h"
#include "os/foundation/UserDefaults.h"
#include "os/graphics/Image.h"
#include "os/net/URLError.h"
#include "os/ui/Application.h"
#include "os/ui/GestureRecognizer.h"
#include "os/ui/Label.h"
#include "os/ui/Screen.h"
#include "os/ui/VisualEffectView.h"
#include "os/ui/Window.h"

namespace {

using os::Value;

// The "%@" text of a value.
std::string text(const Value& value) { return os::describe(value); }

// A field of the page's JSON: its "%@" text, except that the null object
// reads as missing ("(null)"), so the checks treat a field sent as null like
// one left out rather than as the text "<null>".
std::string fieldText(const Value& value) { return value.isNull() ? text(Value()) : text(value); }

// An id or a token (super_user_id, token, role_id, order_id, uid), from the
// page or a server: only a text or a number is one; anything else (an
// object, an array, a Boolean, null) reads as missing, never as its printed
// description.
std::string idText(const Value& value) {
  const bool usable = value.isString() || value.isInt() || value.isUInt() || value.isDouble();
  return usable ? text(value) : text(Value());
}

// Forms and replies go to the log with their tokens, signs and passwords masked.
void logValue(const char* prefix, const Value& value) {
  os::log("%@%@", prefix, os::maskedForLog(value));
}

// Removes spaces inside the text as well as at its ends: "a b " becomes "ab". A name made of
// spaces alone becomes empty and so fails isValidText.
std::string withoutSpaces(const std::string& s) {
  return os::stringByReplacingOccurrencesOfString(s, " ", "");
}

// Queues the work to the main queue through a global queue.
void viaGlobalToMain(std::function<void()> work) {
  // Even a caller on the main thread gets the work in a later turn of the main queue, after its
  // own code has finished, so a host callback run this way does not run inside the method that
  // queued it. The lambda is mutable because a const capture could not be moved on to the second
  // queue.
  os::dispatch::globalQueue()->async(
      [work = std::move(work)]() mutable { os::dispatch::mainQueue()->async(std::move(work)); });
}

void showError(const std::string& message) { ZELTProgressHUD::showErrorWithStatus(Value(message)); }

// A server's "msg" in the HUD, cut to a length a player can read; a reply
// without a message shows nothing.
void showServerMessage(const std::string& message) {
  // The check comes first because a reply without "msg" can read as "(null)", which must not reach
  // the player.
  if (VEVEvozAvodez::isValidText(Value(message))) {
    showError(ZELTDataFormat::serverTextForDisplay(message));
  }
}

// The first (field, message) whose value is not valid, or nullptr.
const char* firstFailure(std::initializer_list<std::pair<const std::string*, const char*>> checks) {
  // The list order decides which message is shown when several values fail; the later failures
  // stay unreported until the earlier one is put right. The pairs hold pointers, so the strings
  // must outlive the call.
  for (const auto& [value, message] : checks) {
    if (!VEVEvozAvodez::isValidText(Value(*value))) return message;
  }
  return nullptr;
}

// The unknown-error text of the channel HTTP client, for a reply that is
// JSON but not the object every channel SDK server reply is.
os::Value unknownFailureText() {
  return ZELTNetworkManager::showErrorInfoWithStatusCode(os::net::kURLErrorCannotParseResponse);
}

// POSTs the form; a reply that is a dictionary is handled on the main queue
// by onReply. Anything else fails: a request the HTTP client failed (it has
// shown its message), or a reply of another kind (the unknown-error text is
// shown here); onFailure, when given, then runs on the main queue.
void postForm(const std::string& url, const Value& form, std::function<void(const Value&)> onReply,
              std::function<void()> onFailure = nullptr) {
  // Both callbacks are queued to the main queue whichever thread the HTTP client answers on,
  // because the handlers change members without a lock. A dictionary whose code is a refusal still
  // counts as a reply and goes to onReply, not to onFailure.
  ZELTNetworkManager::PostWithURL(
      url, form,
      [onReply = std::move(onReply), onFailure](const Value& reply) {
        if (!reply.isDict()) {
          os::log("channel reply refused: a JSON %@, not an object",
                  reply.isArray() ? "array" : "value");
          ZELTProgressHUD::showErrorWithStatus(unknownFailureText());
          if (onFailure) os::dispatch::mainQueue()->async(onFailure);
          return;
        }
        os::dispatch::mainQueue()->async([onReply, reply] { onReply(reply); });
      },
      [onFailure](const Value&) {
        if (onFailure) os::dispatch::mainQueue()->async(onFailure);
      });
}

}  // namespace

// --- the shared core ------------------------------------------------------------------------

std::shared_ptr<VEVEvozAvodez> VEVEvozAvodez::shared() {
  // One instance serves the whole process. The blocks in this class capture a bare this, which
  // works because the instance stays alive until the process ends.
  static os::NoDestructor<std::shared_ptr<VEVEvozAvodez>> instance(
      std::shared_ptr<VEVEvozAvodez>(new VEVEvozAvodez()));
  return *instance;
}

VEVEvozAvodez& VEVEvozAvodez::sharedInstance() { return *shared(); }

// On the main thread the work runs inline, so a caller there sees its effect on return; from
// another thread it is queued and the caller returns first. Running inline also lets one onMain
// method call another without the second slipping behind other queued work.
void VEVEvozAvodez::onMain(std::function<void()> work) {
  if (os::dispatch::isMainThread()) {
    work();
  } else {
    os::dispatch::mainQueue()->async(std::move(work));
  }
}

// Locks the weak pointer into a strong one, so the host stays alive for the length of the call
// that uses it. The result is null once the host is gone or when none was set, so callers test it
// first.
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
  // Puts this object between the two sides: the host becomes its delegate, and it becomes the
  // platform channel's delegate, so platform results pass through here before the host hears of
  // them.
  setDelegate(delegate);
  libZELTLightChannel::sharedInstance().setDelegate(shared());
}

void VEVEvozAvodez::setStoreViewFactory(std::shared_ptr<ZELTStoreViewFactory> factory) {
  std::lock_guard<std::mutex> lock(mutex_);
  factory_ = std::move(factory);
}

// Hands out a copy of the pointer, so the lock is not held while a view is being made. Null is
// allowed: the methods that need a view then log that there is none and show nothing.
std::shared_ptr<ZELTStoreViewFactory> VEVEvozAvodez::storeViewFactory() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return factory_;
}

// Clears identity, role, order and store state together. isRunLogic_ becomes false and shop_type_
// empty, unlike in resetStoreFlags, which arms the first-report step; the next launch call sets
// both again.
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
    resetStoreState();
  });
}

// isRunLogic_ set here makes the next accepted role report take firstReportStep, once per launch
// or logout. shop_type_ is what toGmShop hands the hall: "3" is the resting value, the level offer
// sets "1" and the day gift "2".
void VEVEvozAvodez::resetStoreFlags() {
  isRunLogic_ = true;
  isHallOpen_ = false;
  isTimeStore_ = false;
  // Short texts are moved in rather than assigned from a literal, here and in
  // the role defaults: gcc 12 at -O3 reports a false overlap (-Wrestrict) in
  // the literal's copy.
  shop_type_ = std::string("3");
}

// Without roleid_ an order, a hall and the banner are refused, so clearing it is what ends the
// role. The channel user id and the token stay in place.
void VEVEvozAvodez::resetRoleAndStoreFlags() {
  roleid_.clear();
  resetStoreFlags();
}

// --- helpers --------------------------------------------------------------------------------

bool VEVEvozAvodez::isValidText(const Value& value) {
  // A missing field has already become the text "(null)" when it comes here through text(), so
  // that text counts as missing along with nil, null and the empty text. The text "0" is valid.
  if (value.isNilOrNull()) return false;
  const std::string s = text(value);
  return !s.empty() && s != "(null)";
}

// Adds the offsets to the current moment, so negative numbers go back in time. With (-19, -2, -1)
// on 2024-05-10 the result is the timestamp of 2005-03-09 at the same time of day, in whole
// seconds.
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

// The two ids swap names here. gameOrderSn holds the channel's order id, put there by
// handleOrderReply, and the game's own number sits in params, the order form. For a game order
// "G1" that the channel numbered "C9" the host gets order_id "C9" and cpOrder "G1".
Value VEVEvozAvodez::payResultRecord(const ZELTChannelOrderInfo& order) {
  return Value::dict(
      {{"order_id", order.gameOrderSn}, {"cpOrder", text(order.params["game_order_sn"])}});
}

// --- launch ---------------------------------------------------------------------------------

bool VEVEvozAvodez::application_didFinishLaunchingWithOptions(os::ui::Application& application,
                                                              const Value& launchOptions) {
  // Comes before the init request: the game id and the platform id must both be in place when
  // zlSetNoticeView builds its form, since on the main thread that call runs at once. A missing
  // ZELTPLIST leaves plist empty, and the launch goes on without a game id.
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

// Asks the server for the launch notice. No onFailure is given, so a failed request just leaves
// the notice out and the launch is not held up.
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

// Shows a notice when the code is "200" and a title is present. The title decides: a notice with
// content but no title is dropped.
void VEVEvozAvodez::handleNoticeReply(const Value& reply) {
  OS_DCHECK_ON_MAIN();
  logValue("init reply: ", reply);
  const std::string code = text(reply["code"]);
  const Value notice = reply["data"]["notice_data"];
  // A notice that is not a dictionary (null, a text, a list) is no notice.
  if (!notice.isDict() || notice.count() == 0) return;
  const std::string url = text(notice["notice_url"]);
  const std::string title = ZELTDataFormat::displayText(notice["notice_title"]);
  const std::string type = text(notice["notice_type"]);
  // The content whole (a JSON text for some types: the notice view cuts what
  // it shows); a value that is no text or number is no content.
  const Value noticeContent = notice["notice_content"];
  const std::string content =
      noticeContent.isString() ? noticeContent.str() : ZELTDataFormat::displayText(noticeContent);
  if (code != "200" || title.empty() || title == "(null)") return;
  // The factory may be unset, so a missing factory and one that makes no view end the same way: a
  // log line and no notice.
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
  // The argument is zeltgameid_ itself, passed by reference. That works because the callee copies
  // it into its block before it assigns to the member.
  onMain([this] { zelt_lightLoginWithGameId(zeltgameid_); });
}

// Sets the game id before the platform login starts, because the login callback reads zeltgameid_
// to build the server request. Emptying menuArray_ makes openActivityHall load the menu again for
// the player who logs in.
void VEVEvozAvodez::zelt_lightLoginWithGameId(const std::string& gameId) {
  onMain([this, gameId] {
    zeltgameid_ = gameId;
    libZELTLightChannel::sharedInstance().zeltChannel_lightLoginStart();
    responseArray_ = Value::array({});
    VIPArray_ = Value::array({});
    menuArray_ = Value::array({});
  });
}

// Second step of the login: the platform has answered, and its token and uid go to the channel
// server for confirmation. The identity members are not set here but in handleLoginReply, after
// the server has accepted.
void VEVEvozAvodez::zeltChannel_LightGetChannelLoginCallBack(const Value& loginRecord) {
  onMain([this, loginRecord] {
    const std::string token = idText(loginRecord["token"]);
    const std::string uid = idText(loginRecord["uid"]);
    std::string channelCode = text(loginRecord["channel_code"]);
    if (ZELTDataFormat::isBlankString(Value(channelCode))) channelCode.clear();
    zelt_superLoginCallBackWithGame_id(zeltgameid_, token, platform_id_, uid, channelCode,
                                       libZELTLightChannel::sharedInstance().loginUrl());
  });
}

// No onFailure is passed, so the host's login callback runs just for a reply that handleLoginReply
// accepts; after a failed request the player sees the HTTP client's message.
void VEVEvozAvodez::zelt_superLoginCallBackWithGame_id(
    const std::string& game_id, const std::string& token, const std::string& platform_id,
    const std::string& uid, const std::string& channel_code, const std::string& url) {
  const Value form = Value::dict({{"game_id", game_id},
                                  {"token", token},
                                  {"platform_id", platform_id},
                                  {"uid", uid},
                                  {"channel_code", channel_code},
                                  {"os_type", "2"}});
  logValue("", form);
  postForm(url, form, [this](const Value& reply) { handleLoginReply(reply); });
}

void VEVEvozAvodez::handleLoginReply(const Value& reply) {
  OS_DCHECK_ON_MAIN();
  // The checks come before the first member is written. length16 counts UTF-16 units: the token
  // "abc12" with five is refused, "abc123" with six passes.
  const std::string code = text(reply["code"]);
  const std::string superUserId = idText(reply["data"]["super_user_id"]);
  const std::string token = idText(reply["data"]["token"]);
  // Accepted only with "200", a channel user id and a token of six or more
  // characters; a refused reply leaves the identity as it was.
  if (code != "200" || ZELTDataFormat::isBlankString(Value(superUserId)) ||
      ZELTDataFormat::isBlankString(Value(token)) || os::length16(token) < 6) {
    logValue("channel login refused: ", reply);
    return;
  }
  // The whole reply is kept because handleRoleReply later passes it to the platform channel as the
  // role's responseObject.
  loginResponse_ = reply;
  super_user_id_ = superUserId;
  token_ = token;
  // The birthday is worked out from today's date, not taken from the reply: on 2024-05-10 it reads
  // "2005-03-09".
  const std::string birthday = getTimeFromTimestamp(ddpGetExpectTimestamp(-19, -2, -1));
  const Value result = Value::dict(
      {{"super_user_id", superUserId}, {"token", token}, {"auth", "1"}, {"birthday", birthday}});
  // The host is told before the stores start over. isTimeStore_ is read when the block runs, not
  // when the reply came in.
  viaGlobalToMain([this, result] {
    if (auto host = delegate()) host->zelt_LightGetChannelLoginCallBack(result);
    // A new login while the time store runs: its role is gone, the stores
    // start over.
    if (isTimeStore_) {
      // The role goes first: at its end popViewPoint's countdown asks for the banner just when a
      // role is present, so none is shown until the new player's role has been accepted.
      roleid_.clear();
      popViewPoint();
    }
  });
}

// --- can-enter ------------------------------------------------------------------------------

void VEVEvozAvodez::zelt_canEnterGameWithServiceID(const std::string& serviceID,
                                                   const std::string& serviceName) {
  // Spaces are removed in the capture, before the checks, so a service id of spaces alone is
  // refused and the form carries the shortened texts. A refusal here shows its message;
  // canEnterListenCallBack follows just for a request that was sent.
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
    logValue("", form);
    // A refused reply and a failed request both give the host "0"; code "200" gives "1". The block
    // is copied into both callbacks, which postForm runs on the main queue.
    auto answer = [this](const std::string& canEnter) {
      if (auto host = delegate()) host->canEnterListenCallBack(canEnter);
    };
    postForm(
        ZELTServerConfig::sharedInstance().channelSDKURL("login/enter"), form,
        [answer](const Value& reply) {
          logValue("", reply);
          if (text(reply["code"]) == "200") {
            answer("1");
          } else {
            answer("0");
            showServerMessage(ZELTDataFormat::displayText(reply["msg"]));
          }
        },
        [answer] { answer("0"); });
  });
}

// --- logout ---------------------------------------------------------------------------------

void VEVEvozAvodez::zelt_logout() {
  // The role is cleared before the store flows stop and the platform logs out, so a store step or
  // an order tried in between finds no role. The host hears of the logout from
  // zeltChannel_logOutCallBack, not from here.
  onMain([this] {
    resetRoleAndStoreFlags();
    stopStoreFlows();
    libZELTLightChannel::sharedInstance().zeltChannel_logout();
  });
}

void VEVEvozAvodez::zeltChannel_logOutCallBack(const std::string& /*text*/) {
  // Repeats the reset of zelt_logout, so a logout that the platform reports without that call
  // leaves the same state. After zelt_logout the repeat changes little: the flags are already set
  // and the epoch moves on once more. The host is told last, so a call it makes from inside its
  // callback meets the state already reset.
  onMain([this] {
    resetRoleAndStoreFlags();
    stopStoreFlows();
    if (auto host = delegate()) host->logOutCallBack("success");
  });
}

// (the store orchestration is at the end of this file)

// --- role report ----------------------------------------------------------------------------

void VEVEvozAvodez::zelt_superRoleUpdate(const std::string& roleJSON) {
  // First half of a role report: read, sign, check and send; handleRoleReply takes the answer. The
  // texts are read once into locals, so the signature, the checks and the form work on the same
  // values.
  onMain([this, roleJSON] {
    const Value report = dictionaryWithJsonString(Value(roleJSON));
    std::string powerValue = fieldText(report["power_value"]);
    const std::string superUserId = idText(report["super_user_id"]);
    const std::string roleId = idText(report["role_id"]);
    const std::string serviceId = fieldText(report["service_id"]);
    const std::string serviceName = fieldText(report["service_name"]);
    const std::string roleName = fieldText(report["role_name"]);
    const std::string roleLevel = fieldText(report["role_level"]);
    std::string describe = fieldText(report["describe"]);
    std::string money = fieldText(report["money"]);
    std::string experience = fieldText(report["experience"]);
    const std::string gameId = zeltgameid_;

    // Signed over the values as read, before any check or default.
    const std::string random = ZELTDataFormat::ZELTMD5GetRandomStr();
    // The order of the parts belongs to the signature: user id, game id, service id, random, key.
    // The same random goes into the form so that the receiver can compute the signature again;
    // another order or a fresh random would no longer match.
    const std::string sign = ZELTDataFormat::ZELTMD5WithNSString(superUserId + gameId + serviceId +
                                                                 random + kRoleOrderSignKey);
    if (ZELTDataFormat::isBlankString(Value(powerValue))) powerValue = std::string("1");

    // power_value, describe, money and experience are left out of the list because a missing one
    // gets a default: "1", empty, "0" and empty. It must not be sent as the text "(null)".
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
    if (!isValidText(Value(money))) money = std::string("0");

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
    logValue("", form);
    // A reply that arrives after a logout belongs to a player who is gone:
    // no role is stored and no store flow starts for it.
    postForm(ZELTServerConfig::sharedInstance().channelSDKURL("role/index"), form,
             [this, form, epoch = storeEpoch_](const Value& reply) {
               if (epoch != storeEpoch_) {
                 os::log("role reply after a logout dropped");
                 return;
               }
               handleRoleReply(reply, form);
             });
  });
}

void VEVEvozAvodez::handleRoleReply(const Value& reply, const Value& form) {
  OS_DCHECK_ON_MAIN();
  // Kept for zeltChannel_getUpdateRoleCallBack, which hands the host this reply as the server sent
  // it.
  rolesurperdic_ = reply;
  logValue("", reply);
  const std::string code = text(reply["code"]);
  const std::string msg = ZELTDataFormat::displayText(reply["msg"]);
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
  // An accepted reply without a usable channel role id ("data" null, a list,
  // a text, or a role id that is no text or number) is a refusal: there is
  // no role the platform or the page could be told about.
  const std::string channelRoleId = idText(reply["data"]["role_id"]);
  if (!isValidText(Value(channelRoleId))) {
    os::log("role reply without a role id refused");
    showError(kMessageNoChannelRoleId);
    return;
  }
  // Two ids stand for one role: roleid_ is the channel's, cp_role_id_ the game's. Store queries
  // carry roleid_; store orders carry cp_role_id_, because zelt_superOrder expects the id the game
  // uses.
  roleid_ = channelRoleId;
  ZELTChannelRoleInfo info;
  info.serviceId = service_id_;
  info.serviceName = service_name_;
  info.roleId = roleid_;
  info.roleName = role_name_;
  info.roleLevel = role_level_;
  info.powerValue = power_value_;
  info.params = form;
  // This is the reply to the login, not the one to this role report.
  info.responseObject = loginResponse_;
  libZELTLightChannel::sharedInstance().zeltChannel_superRoleUpdate(info);
  // Comes last because the store requests read roleid_, service_id_ and the other role fields set
  // above.
  startStores(role_level_);
}

void VEVEvozAvodez::zeltChannel_getUpdateRoleCallBack(const Value& /*statusRecord*/) {
  // rolesurperdic_ is read when the block runs, so the host gets the newest role reply at that
  // time.
  viaGlobalToMain([this] {
    if (auto host = delegate()) host->getUpdateRoleCallBack(rolesurperdic_);
  });
}

// --- order ----------------------------------------------------------------------------------

void VEVEvozAvodez::zelt_superOrder(const std::string& orderJSON) {
  // Takes an order from the game or, through toGiftPay and toResourcePay, from a store page. Both
  // arrive as the same kind of JSON text and pass the same checks.
  onMain([this, orderJSON] {
    const Value order = dictionaryWithJsonString(Value(orderJSON));
    const std::string goodId = fieldText(order["good_id"]);
    const std::string goodName = withoutSpaces(fieldText(order["good_name"]));
    const std::string gameOrderSn = fieldText(order["game_order_sn"]);
    const std::string superUserId = idText(order["super_user_id"]);
    const std::string money = fieldText(order["money"]);
    const std::string serviceId = fieldText(order["service_id"]);
    const std::string serviceName = fieldText(order["service_name"]);
    const std::string roleId = idText(order["role_id"]);
    const std::string roleName = fieldText(order["role_name"]);
    std::string remark = fieldText(order["remark"]);
    const std::string platformId = platform_id_;
    const std::string gameId = zeltgameid_;
    // A missing bundle identifier reads as "(null)" and is refused below with the package message.
    const std::string package =
        text(os::foundation::Bundle::mainBundle()->objectForInfoDictionaryKey(
            os::foundation::kCFBundleIdentifierKey));

    const std::string random = ZELTDataFormat::ZELTMD5GetRandomStr();
    // The parts differ from those of the role signature: user id, platform id, the game's order
    // number, game id, random, key. The random is sent along in the form here too.
    const std::string sign = ZELTDataFormat::ZELTMD5WithNSString(
        superUserId + platformId + gameOrderSn + gameId + random + kRoleOrderSignKey);

    // roleid_ heads the list although it is not sent: its presence shows that the channel has
    // accepted a role that still holds. The role id that is sent comes from the order JSON.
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
    // A name of exactly os::kDisplayTextMaxUnits units passes. A longer one is refused rather than
    // cut, so the name that is sent is the game's whole name apart from its spaces.
    if (os::length16(goodName) > os::kDisplayTextMaxUnits) {
      showError(kMessageGoodNameTooLong);
      return;
    }
    if (!isValidText(Value(remark))) remark.clear();

    // power_value comes from the last role report, since the order JSON is not asked for it.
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
    logValue("", form);
    // The form goes into both callbacks: the reply handler builds the platform order from it, and
    // the failure handler needs the game's order number to tell the host which order was not paid.
    postForm(
        libZELTLightChannel::sharedInstance().orderUrl(), form,
        [this, form](const Value& reply) { handleOrderReply(reply, form); },
        [this, form] { handleOrderFailure(form); });
  });
}

// Turns an accepted order into the platform's payment request. The outcome is reported later
// through zeltChannel_getPaySuccessCallBack or zeltChannel_getPayFailCallBack, with an order
// record that payResultRecord reads.
void VEVEvozAvodez::handleOrderReply(const Value& reply, const Value& form) {
  OS_DCHECK_ON_MAIN();
  logValue("", reply);
  const std::string code = text(reply["code"]);
  const std::string msg = ZELTDataFormat::displayText(reply["msg"]);
  const std::string channelOrderId = idText(reply["data"]["order_id"]);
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
  // The field named after the game's number carries the channel's order id; the game's own number
  // stays in params. payResultRecord relies on this.
  info.gameOrderSn = channelOrderId;
  info.serviceId = text(form["service_id"]);
  info.serviceName = text(form["service_name"]);
  // The platform gets the channel's role id, while the form holds the game's under "role_id".
  info.roleId = roleid_;
  info.roleName = text(form["role_name"]);
  info.powerValue = power_value_;
  info.remark = text(form["remark"]);
  info.params = form;
  info.responseObject = reply;
  libZELTLightChannel::sharedInstance().zeltChannel_superOrder(info);
}

void VEVEvozAvodez::handleOrderFailure(const Value& form) {
  OS_DCHECK_ON_MAIN();
  // The order never reached the cashier: the game hears that it was not
  // paid, with its own order number and no channel order id.
  const Value record = Value::dict({{"order_id", ""}, {"cpOrder", text(form["game_order_sn"])}});
  if (auto host = delegate()) host->getPayFailCallBack(record);
}

// --- payment outcome ------------------------------------------------------------------------

void VEVEvozAvodez::zeltChannel_getPaySuccessCallBack(
    const Value& /*statusRecord*/, const std::shared_ptr<const ZELTChannelOrderInfo>& order) {
  // A callback without an order is dropped, as there would be no order to name to the host. The
  // record is built before the hop, so the order object is not needed once this method returns.
  if (!order) return;
  const Value record = payResultRecord(*order);
  viaGlobalToMain([this, record] {
    // The host is told first; the notification follows even when no host is set.
    if (auto host = delegate()) host->getPaySuccessCallBack(record);
    os::foundation::NotificationCenter::defaultCenter().post(ZELTGIFTPAYSUCCESSNotification);
  });
}

void VEVEvozAvodez::zeltChannel_getPayFailCallBack(
    const Value& /*statusRecord*/, const std::shared_ptr<const ZELTChannelOrderInfo>& order) {
  if (!order) return;
  const Value record = payResultRecord(*order);
  // Unlike a success, a failure posts no notification; the result goes to the host's callback
  // alone.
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
  // The application events in this section go to the platform channel unchanged, and no state of
  // this class is read or written. An optional result is passed back as it came, so an event
  // without an answer stays distinct from an answer of false.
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

// --- store orchestration ----------------------------------------------------------------
//
// The phases, all on the main queue:
//   menu      showMenu: "menu/new" fills menuArray_, the timer values and
//             levelListArray_ (handleMenuReply).
//   start     startStores after each accepted role report: the once-a-day
//             arming ("nowDate" marker, "twoTimer" -> banner), then the
//             first-report step (menu, level check, "luck" timer) or the
//             level check alone.
//   banner    popViewanimate slides popView_ in; its 5 s countdown belongs
//             to the slide-in that started it (bannerGeneration_).
//   refresh   popViewPoint: "upDown" -> menu -> again while "3" is listed.
//   halls     zelt_openGmShop (debounced) -> openActivityHall -> getUsefulData
//             (GM and VIP, joined by a counter) -> toGmShop; the resource
//             hall: zelt_openResourceStore -> openResourceStore (debounced).
//   gifts     "luck" -> "day" -> "active" timers, each a query and a pop-up.
//   orders    store order notices -> one channel order per road, 1.0 s later.
// Every reply and timer of these phases carries storeEpoch_, so a reset
// (tests) drops what an earlier run left in flight.

namespace {

// ZELTCountdown finds a timer by its text key, so a start and its cancel must use the same one.
// The key of a new store timer belongs in the lists that stopStoreFlows and resetStoreState walk,
// or the timer would keep running after a logout.
const char* const kTwoTimerKey = "twoTimer";
const char* const kUpDownKey = "upDown";
// The banner's 5 s countdown is recorded too, so a reset can stop it.
const char* const kBannerCountdownKey = "ZELTTimePopView";
// These texts do double duty: they are countdown keys here and the "time" value of the luck/index
// and luck/get queries.
const char* const kGiftTimerKeys[] = {"luck", "day", "active"};

// A query value: its "%@" text with the reserved characters escaped, so a
// server id holding "&" or "=" cannot add query fields.
std::string q(const std::string& value) { return ZELTDataFormat::urlEncodeStr(value); }

// The store replies carry "status", whereas the login, role and order replies carry "code".
// Testing the wrong one would read a missing field and refuse a good reply.
bool isAccepted(const Value& reply) { return text(reply["status"]) == "200"; }

// A dictionary or an array with at least one entry.
bool hasEntries(const Value& value) {
  return (value.isDict() || value.isArray()) && value.count() > 0;
}

// A JSON text, pretty-printed, of a dictionary of texts.
std::string prettyJSON(const Value& object) {
  auto data = os::foundation::JSONSerialization::dataWithJSONObject(
      object, os::foundation::kJSONWritingPrettyPrinted);
  return data ? std::string(data->begin(), data->end()) : std::string();
}

// The integer value of a text as the platform's intValue reads it: leading
// white space, an optional sign, the digits that follow; 0 without any.
long long intValue(const std::string& s) {
  // " 12级" gives 12, "-5" gives -5 and "abc" gives 0.
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  long long v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    // Once v has 18 digits the remaining ones are read but dropped. v is therefore at most
    // 99999999999999999 when it is multiplied, and the result at most 999999999999999999, which
    // fits a long long.
    if (v < 100000000000000000LL) v = v * 10 + (s[i] - '0');
  }
  return negative ? -v : v;
}

}  // namespace

// Stricter than intValue: "30" and "30 " give 30, but "30s", an empty text, a list and nil give 0.
// Infinity and NaN give 0 as well, so a countdown gets a finite length.
double VEVEvozAvodez::secondsOf(const Value& value) {
  if (value.isInt() || value.isUInt() || value.isDouble()) {
    const double d = value.doubleValue();
    return std::isfinite(d) ? d : 0;
  }
  if (!value.isString()) return 0;
  const std::string s = text(value);
  if (s.empty()) return 0;
  char* end = nullptr;
  const double d = std::strtod(s.c_str(), &end);
  // strtod leaves end at the start of the text when it found no number. After a number, trailing
  // spaces are skipped, and whatever is left over refuses the whole text.
  if (end == s.c_str()) return 0;
  while (*end == ' ') ++end;
  if (*end != '\0' || !std::isfinite(d)) return 0;
  return d;
}

// A request copies storeEpoch_ when it is sent and passes that copy here. If it was sent at epoch
// 4 and a logout has since made it 5, its reply is stale. The second argument serves the log line
// alone.
bool VEVEvozAvodez::isStale(unsigned long epoch, const char* what) const {
  if (epoch == storeEpoch_) return false;
  os::log("store reply from before a logout dropped: %@", what);
  return true;
}

// Ends what the departing role had under way. The epoch moves before the cancels, so a block that
// is already queued still finds itself out of date. The banner's own countdown is left running, so
// a banner on screen still hides when its 5 seconds are over.
void VEVEvozAvodez::stopStoreFlows() {
  OS_DCHECK_ON_MAIN();
  // Replies, countdown finishes and pop-up blocks of before carry the old
  // epoch and now do nothing; the stores' own loads of before, likewise.
  ++storeEpoch_;
  ZELTStoreServer::loginEnded();
  for (const char* key : {kTwoTimerKey, kUpDownKey})
    ZELTCountdown::shareInstance().cancelTimer(key);
  for (const char* key : kGiftTimerKeys) ZELTCountdown::shareInstance().cancelTimer(key);
  // Target, name and argument must be the same as in performSelector, or the delayed opening would
  // not be found and the hall would be asked for after the logout.
  os::dispatch::cancelPreviousPerformRequestsWithTarget(this, "openActivityHall", Value());
  os::dispatch::cancelPreviousPerformRequestsWithTarget(this, "openResourceStore", Value());
  // The custom gift was the player's who left; its claim is not sent.
  removeCustomLuckyGift();
  luckyGiftClaimPending_ = false;
}

// Goes further than stopStoreFlows: it also drops the loaded data, the notice observers, the
// banner and the banner's countdown.
void VEVEvozAvodez::resetStoreState() {
  OS_DCHECK_ON_MAIN();
  ++storeEpoch_;
  ZELTStoreServer::loginEnded();
  // The banner's callbacks compare this number and not storeEpoch_, so it has to move as well.
  ++bannerGeneration_;
  for (const char* key : {kTwoTimerKey, kUpDownKey, kBannerCountdownKey}) {
    ZELTCountdown::shareInstance().cancelTimer(key);
  }
  for (const char* key : kGiftTimerKeys) ZELTCountdown::shareInstance().cancelTimer(key);
  // Without a name this cancels the delayed calls of this object as a whole, the order hand-offs
  // included.
  os::dispatch::cancelPreviousPerformRequestsWithTarget(this);
  os::foundation::NotificationCenter::defaultCenter().removeObserver(this);
  menuArray_ = Value::array({});
  time_shop_refresh_ = luck_time_ = day_time_ = active_time_ = shop_time_ = Value();
  levelListArray_ = Value::array({});
  responseArray_ = Value::array({});
  VIPArray_ = Value::array({});
  gmtotal_money_.clear();
  viptotal_money_.clear();
  gmdesc_.clear();
  vipdesc_.clear();
  responseData_ = Value();
  roleData1_.clear();
  giftOrderText_.clear();
  resourceOrderText_.clear();
  playerDic_ = Value();
  if (popView_ && popView_->view()) popView_->view()->removeFromSuperview();
  // With popView_ empty the next banner is made anew, by the factory in force at that time.
  popView_ = nullptr;
  removeCustomLuckyGift();
  luckyGiftClaimPending_ = false;
}

// --- menu -----------------------------------------------------------------------------------

void VEVEvozAvodez::showMenu(std::function<void(const Value&)> block) {
  // The block runs after handleMenuReply and just for an accepted reply of the current epoch, so
  // it may read menuArray_ and the timer values at once. A failed, refused or stale reply drops
  // the block without a call, and the step that waited for the menu does not happen.
  onMain([this, block = std::move(block)] {
    const std::string url = ZELTServerConfig::sharedInstance().channelGameURL(
        os::format("menu/new?game_id=%@&server_id=%@", q(zeltgameid_), q(service_id_)));
    ZELTNetworkManager::getWithURL(
        url, Value(),
        [this, block, epoch = storeEpoch_](const Value& reply) {
          if (isStale(epoch, "menu/new")) return;
          logValue("menu/new reply: ", reply);
          if (!isAccepted(reply)) return;
          handleMenuReply(reply);
          if (block) block(reply);
        },
        nullptr);
  });
}

// Replaces the menu on each accepted reply but touches the timer values just when "time" has
// entries. A key absent from such a "time" reads as nil, which secondsOf turns into 0.
void VEVEvozAvodez::handleMenuReply(const Value& reply) {
  OS_DCHECK_ON_MAIN();
  // A "data" that is not a list counts as no menu.
  const Value data = reply["data"];
  menuArray_ = data.isArray() ? data.mutableCopy() : Value::array({});
  const Value time = reply["time"];
  if (!ZELTDataFormat::isBlankDictionary(time)) {
    time_shop_refresh_ = time["time_shop_refresh"];
    luck_time_ = time["luck_time"];
    day_time_ = time["day_time"];
    active_time_ = time["active_time"];
    shop_time_ = time["shop_time"];
    const Value levels = time["level_list"];
    // A list replaces the level ranges, and a "time" without "level_list" clears them.
    if (levels.isArray()) {
      levelListArray_ = levels.mutableCopy();
    } else if (levels.isNil()) {
      levelListArray_ = Value::array({});
    }
    // Anything else (a text, a number, null) leaves the ranges in force.
  }
}

bool VEVEvozAvodez::menuHasTimeStore() const {
  if (!menuArray_.isArray()) return false;
  for (std::size_t i = 0; i < menuArray_.count(); ++i) {
    // Compared as text, so the number 3 and the text "3" both count.
    if (text(menuArray_[i]) == "3") return true;
  }
  return false;
}

// --- store start and the daily reminder -----------------------------------------------------

void VEVEvozAvodez::startStores(const std::string& roleLevel) {
  // Two separate steps follow an accepted role report: the daily reminder, which the stored marker
  // limits, and the level offers, which are looked at after each report.
  onMain([this, roleLevel] {
    auto defaults = os::foundation::UserDefaults::standardUserDefaults();
    const std::string before = defaults ? text(defaults->objectForKey(kNowDateKey)) : "(null)";
    os::DateFormatter formatter("yyyy-MM-dd");
    // Day and account run together: on 2024-05-10 the account "1001" gives "2024-05-101001". One
    // marker is stored at a time, so a new day arms the reminder again and so does a change of
    // account.
    const std::string marker = formatter.stringFromDate(os::Date::now()) + super_user_id_;
    os::log("日期比较：之前：%@ 现在：%@", before, marker);
    if (before == marker) {
      os::log("一天就显示一次");
    } else {
      // The marker is compared now but written by armDailyReminder, after a menu that lists "3". A
      // day whose menu lacks it stays open for the next role report.
      showMenu([this, marker](const Value&) {
        // One arming per reply, however often "3" is listed.
        if (menuHasTimeStore()) armDailyReminder(marker);
      });
    }
    // The flag is cleared before the step, so later reports check the level offers alone until a
    // launch or a logout sets it again. The first report also starts the gift chain.
    if (isRunLogic_) {
      isRunLogic_ = false;
      firstReportStep(roleLevel);
    } else {
      checkLevelOffers(roleLevel);
    }
  });
}

// Marks the day as used when the countdown starts, not when the banner is seen, so a game closed
// before shop_time_ has passed does not arm the reminder again that day for the same account.
// isTimeStore_ has to be true for popViewanimate to show anything.
void VEVEvozAvodez::armDailyReminder(const std::string& marker) {
  OS_DCHECK_ON_MAIN();
  os::log("time-store reminder armed: the banner in %@ s", text(shop_time_));
  isTimeStore_ = true;
  if (auto defaults = os::foundation::UserDefaults::standardUserDefaults()) {
    defaults->setObject(Value(marker), kNowDateKey);
    defaults->synchronize();
  }
  ZELTCountdown::shareInstance().countdown(
      secondsOf(shop_time_), nullptr,
      [this, epoch = storeEpoch_] {
        if (epoch == storeEpoch_) popViewanimate();
      },
      kTwoTimerKey);
}

// One turn of the refresh loop: wait time_shop_refresh_ seconds, ask for the menu, and start the
// next turn from its reply. A menu without "3", a failed or refused request, or a logout ends the
// loop. A second call uses the same countdown key.
void VEVEvozAvodez::popViewPoint() {
  onMain([this] {
    os::log("store refresh in %@ s", text(time_shop_refresh_));
    ZELTCountdown::shareInstance().countdown(
        secondsOf(time_shop_refresh_), nullptr,
        [this, epoch = storeEpoch_] {
          if (epoch != storeEpoch_) return;
          showMenu([this](const Value&) {
            if (!menuHasTimeStore()) return;
            isTimeStore_ = true;
            popViewPoint();
          });
          // The banner does not wait for the menu requested just above; popViewanimate makes its
          // own check of isTimeStore_ and of an open hall.
          if (!ZELTDataFormat::isBlankString(Value(roleid_))) popViewanimate();
        },
        kUpDownKey);
  });
}

// Made on first need and then reused, so the tap recognizer is attached once. When the factory
// gives no banner, popView_ stays null and the next call tries again.
std::shared_ptr<ZELTTimePopViewInterface> VEVEvozAvodez::popView() {
  OS_DCHECK_ON_MAIN();
  if (popView_) return popView_;
  auto factory = storeViewFactory();
  popView_ = factory ? factory->makeTimePopView() : nullptr;
  if (popView_ && popView_->view()) {
    auto tap = std::make_shared<os::ui::TapGestureRecognizer>(
        [this](os::ui::GestureRecognizer&) { addPopGestureRecognizer(); });
    popView_->view()->addGestureRecognizer(tap);
  }
  return popView_;
}

void VEVEvozAvodez::hidePopView() {
  OS_DCHECK_ON_MAIN();
  // The banner stays in its window, hidden, and the next slide-in uses it again.
  if (popView_ && popView_->view()) popView_->view()->setHidden(true);
}

void VEVEvozAvodez::popViewanimate() {
  onMain([this] {
    // The banner needs a closed activity hall, a menu that has listed the time store, and an
    // accepted role. They are tested here, at the end of the countdown, because they can change
    // during the wait.
    if (isHallOpen_ || !isTimeStore_ || !isValidText(Value(roleid_))) return;
    auto banner = popView();
    auto view = banner ? banner->view() : nullptr;
    auto window = os::ui::Application::sharedInstance().keyWindow();
    if (!view || !window) {
      os::log("reminder banner not shown: %@", view ? "no key window" : "no banner view");
      return;
    }
    window->addSubview(view);
    banner->setCloseBlock([this] { onMain([this] { hidePopView(); }); });
    // In portrait, on a screen for which isBangsScreen is true, the banner stops 32 points below
    // the top edge; in landscape and on other screens it ends flush with it.
    const double top =
        os::ui::isPortrait(os::ui::Application::sharedInstance().statusBarOrientation()) &&
                ZELTDataFormat::isBangsScreen()
            ? 32
            : 0;
    // Centres the banner: a 400-point screen and a 300-point banner would give x = 50. The start
    // frame below has minus the banner's height as its y, so the banner waits just above the
    // screen and slides down to top.
    const double x =
        (os::ui::Screen::mainScreen().bounds().size.width - ZELTTimePopViewInterface::kWidth) * 0.5;
    const os::ui::Rect end(x, top, ZELTTimePopViewInterface::kWidth,
                           ZELTTimePopViewInterface::kHeight);
    view->setFrame(os::ui::Rect(x, -ZELTTimePopViewInterface::kHeight,
                                ZELTTimePopViewInterface::kWidth,
                                ZELTTimePopViewInterface::kHeight));
    view->setHidden(false);
    // The completion block holds the view weakly, so it does not keep a dropped banner alive. If
    // the view is still there, its frame is set to the end position once more.
    std::weak_ptr<os::ui::View> weakView = view;
    os::ui::View::animateWithDuration(
        2.0, [view, end] { view->setFrame(end); },
        [weakView, end](bool) {
          if (auto v = weakView.lock()) v->setFrame(end);
        });
    // Each slide-in takes a new number, and its countdown carries that number. If the banner comes
    // in again after 3 seconds, what is left of countdown 1 sees bannerGeneration_ at 2 and
    // neither changes the label nor hides the new banner.
    const unsigned long generation = ++bannerGeneration_;
    // An earlier slide-in's countdown stops here: one countdown per banner.
    ZELTCountdown::shareInstance().cancelTimer(kBannerCountdownKey);
    ZELTCountdown::shareInstance().countdown(
        5,
        [this, generation](double remaining) {
          if (generation != bannerGeneration_ || !popView_) return;
          if (auto label = popView_->lastTimeLabel()) {
            // The cast drops the fraction: 4.9 seconds remaining are shown as 4.
            label->setText(os::format("%d秒后自动关闭", static_cast<int>(remaining)));
          }
        },
        [this, generation] {
          if (generation == bannerGeneration_) hidePopView();
        },
        kBannerCountdownKey);
  });
}

// Handles the tap on the banner: it hides the banner and asks for the activity hall through the
// debounce of zelt_openGmShop.
void VEVEvozAvodez::addPopGestureRecognizer() {
  onMain([this] {
    hidePopView();
    zelt_openGmShop();
  });
}

// Gives the seconds left in the current hour. Formatting with "HH" and parsing the text back cuts
// off minutes and seconds: at 14:20:30 the start is 14:00:00, and 3600 - 1230 leaves 2370. If the
// text cannot be parsed, now serves as the start and the result is 3600.
std::string VEVEvozAvodez::getNowTimeWithString() {
  // "yyyy": the calendar year (the week year would move a late-December
  // hour into the next year).
  os::DateFormatter formatter("yyyy-MM-dd HH");
  const os::Date now = os::Date::now();
  const auto hour = formatter.dateFromString(formatter.stringFromDate(now));
  const double start = hour ? hour->timeIntervalSince1970 : now.timeIntervalSince1970;
  return os::format("%ld", static_cast<long>(start + 3600 - now.timeIntervalSince1970));
}

std::string VEVEvozAvodez::getNowTimeTimestamp() {
  return os::format("%ld", static_cast<long>(os::Date::now().timeIntervalSince1970));
}

// --- activity hall --------------------------------------------------------------------------

void VEVEvozAvodez::zelt_openGmShop() {
  onMain([this] {
    // Cancelling and scheduling together form a debounce: calls at 0.0 s and 0.6 s open the hall
    // once, at 1.6 s. Both steps must name the same target, selector and argument.
    os::dispatch::cancelPreviousPerformRequestsWithTarget(this, "openActivityHall", Value());
    os::dispatch::performSelector(this, "openActivityHall", Value(), 1.0,
                                  [this] { openActivityHall(); });
  });
}

// A missing game id is told to the player, while a missing role ends the opening quietly. The menu
// is loaded first when menuArray_ is empty, as it is after a login start, because toGmShop hands
// it to the hall for its buttons.
void VEVEvozAvodez::openActivityHall() {
  onMain([this] {
    if (!isValidText(Value(zeltgameid_))) {
      showError(kMessageNotLoggedIn);
      return;
    }
    if (!isValidText(Value(roleid_))) return;
    if (isHallOpen_) {
      os::log("activity hall already open; opening ignored");
      return;
    }
    if (menuArray_.count() > 0) {
      getUsefulData();
    } else {
      showMenu([this](const Value&) { getUsefulData(); });
    }
  });
}

void VEVEvozAvodez::getUsefulData() {
  onMain([this] {
    // The two answers are joined on the main queue; a request that fails or
    // is refused leaves its opening unanswered, and nothing waits for it (a
    // failure shows its text in the HUD).
    auto answered = std::make_shared<int>(0);
    // Both requests share one counter through the shared pointer. The first answer makes it 1 and
    // returns, the second makes it 2 and opens the hall, whichever order they come in. A stale
    // call stops before the increment.
    auto join = [this, answered, epoch = storeEpoch_] {
      if (epoch != storeEpoch_ || ++*answered != 2) return;
      // The observers are in place before the hall is shown, so an order placed right after it
      // appears is not missed.
      observeOrderNotices(ZELTGIFTPAYNotification, false);
      observeOrderNotices(ZELTLEVELPAYNotification, false);
      toGmShop();
    };
    const std::string query = os::format("?game_id=%@&role_id=%@&server_id=%@", q(zeltgameid_),
                                         q(roleid_), q(service_id_));
    auto request = [this, join, query](const char* path, bool vip) {
      ZELTNetworkManager::getWithURL(
          ZELTServerConfig::sharedInstance().channelGameURL(path + query), Value(),
          [this, join, vip, path, epoch = storeEpoch_](const Value& reply) {
            if (isStale(epoch, path)) return;
            logValue(os::format("%@ reply: ", path).c_str(), reply);
            if (!isAccepted(reply)) return;
            const Value data = reply["data"];
            // An accepted reply with empty data still counts as an answer and reaches join(); it
            // leaves the list, total and description of its side as they were.
            if (hasEntries(data) && data.isDict()) {
              const Value list = data["list"];
              const Value copy = list.isArray() ? list.mutableCopy() : Value::array({});
              const std::string total = ZELTDataFormat::serverTextForDisplay(
                  ZELTDataFormat::displayText(data["total_money"]));
              const std::string desc =
                  ZELTDataFormat::serverTextForDisplay(ZELTDataFormat::displayText(data["desc"]));
              if (vip) {
                VIPArray_ = copy;
                viptotal_money_ = total;
                vipdesc_ = desc;
              } else {
                responseArray_ = copy;
                gmtotal_money_ = total;
                gmdesc_ = desc;
              }
            }
            // Called after the members are filled, since the second answer opens the hall with
            // them.
            join();
          },
          [this, path, epoch = storeEpoch_](const Value& message) {
            os::log("%@ failed", path);
            // A failed request the player started: the client's text.
            if (epoch == storeEpoch_) ZELTProgressHUD::showErrorWithStatus(message);
          });
    };
    request("store/gmgoods", false);
    request("store/vipgoods", true);
  });
}

// The context names both role ids: super_role_id is the channel's and cp_role_id the game's, while
// channel_id is the platform id. It also carries the login token, so this text does not belong in
// a log unmasked.
std::string VEVEvozAvodez::roleContextJSON() const {
  return prettyJSON(Value::dict({{"super_user_id", super_user_id_},
                                 {"super_role_id", roleid_},
                                 {"super_token", token_},
                                 {"cp_role_id", cp_role_id_},
                                 {"game_id", zeltgameid_},
                                 {"service_id", service_id_},
                                 {"channel_id", platform_id_},
                                 {"service_name", service_name_},
                                 {"role_name", role_name_},
                                 {"role_level", role_level_}}));
}

void VEVEvozAvodez::toGmShop() {
  onMain([this] {
    // The role is checked again: a logout may have come since the opening
    // was asked for; and one hall at a time.
    if (!isValidText(Value(roleid_))) {
      os::log("activity hall not shown: no role");
      return;
    }
    if (isHallOpen_) {
      os::log("activity hall already open; opening ignored");
      return;
    }
    // The layout is taken at the moment of showing, not when the hall was asked for, because the
    // device may be turned while the requests are under way.
    const ZELTStoreLayout layout = currentLayout();
    os::log(layout == ZELTStoreLayout::Portrait ? "竖屏" : "横屏");
    auto factory = storeViewFactory();
    auto hall = factory ? factory->makeGMShopView(layout) : nullptr;
    if (!hall) {
      os::log("activity hall not shown: no hall view");
      return;
    }
    // Raised before show(), so a banner or a second opening that comes up meanwhile is turned
    // away. The close block lowers it again.
    isHallOpen_ = true;
    hall->setShop_type(shop_type_);
    hall->setPlayerDic(playerDic_);
    hall->setResponseArray(responseArray_);
    hall->setVIPArray(VIPArray_);
    hall->setMenuBtnArray(menuArray_);
    hall->setToken(token_);
    hall->setSuper_user_id(super_user_id_);
    hall->setGmdesc(gmdesc_);
    hall->setVipdesc(vipdesc_);
    hall->setGmtotal_money(gmtotal_money_);
    hall->setViptotal_money(viptotal_money_);
    hall->setUserInfo(roleContextJSON());
    hall->setRoleid(roleid_);
    // hallRechargeHandler
    hall->setRechargeBlock([this](const std::string& json) {
      // The page's text goes to the host as it is; no order is sent from here.
      onMain([this, json] {
        if (auto host = delegate()) host->rechargeCallBack(json);
      });
    });
    // hallCloseHandler: the window may close itself off the main queue.
    const bool portrait = layout == ZELTStoreLayout::Portrait;
    // The epoch is the one at the time of showing. A hall that stays open over a logout and closes
    // later must not lower isHallOpen_ for a hall of the next login.
    hall->setCloseBlock([this, portrait, epoch = storeEpoch_] {
      onMain([this, portrait, epoch] {
        if (epoch != storeEpoch_) return;
        if (portrait) os::log("关闭");
        isHallOpen_ = false;
        // Returns to the resting value, so a "1" or "2" set by an offer does not carry over to the
        // next opening.
        shop_type_ = std::string("3");
      });
    });
    hall->show();
  });
}

// --- resource hall --------------------------------------------------------------------------

void VEVEvozAvodez::zelt_openResourceStore() {
  // Unlike for the activity hall, the request goes out at once and the 1.0 s delay comes after the
  // reply. A second reply within that second replaces responseData_ and the pending opening, so
  // one hall is shown.
  onMain([this] {
    if (!isValidText(Value(zeltgameid_))) {
      showError(kMessageNotLoggedIn);
      return;
    }
    if (!isValidText(Value(roleid_))) {
      showError(kMessageNoRoleReported);
      return;
    }
    const std::string url = ZELTServerConfig::sharedInstance().channelGameURL(
        os::format("infiniteres/goodsnew?game_id=%@&role_id=%@&server_id=%@", q(zeltgameid_),
                   q(roleid_), q(service_id_)));
    ZELTNetworkManager::getWithURL(
        url, Value(),
        [this, epoch = storeEpoch_](const Value& reply) {
          if (isStale(epoch, "infiniteres/goodsnew")) return;
          logValue("infiniteres/goodsnew reply: ", reply);
          if (!isAccepted(reply)) return;
          const Value data = reply["data"];
          // Empty data means the resource store is not open: the player gets the pop-up, and
          // nothing is stored or observed.
          if (!data.isDict() || data.count() == 0) {
            auto factory = storeViewFactory();
            auto notOpen = factory ? factory->makeNotOpenView() : nullptr;
            if (notOpen) {
              notOpen->show();
            } else {
              os::log("resource store not open; no pop-up view");
            }
            return;
          }
          // The whole reply is kept, not just its "data"; openResourceStore passes it to the hall.
          responseData_ = reply;
          observeOrderNotices(ZELTResourcePAYNotification, true);
          os::dispatch::cancelPreviousPerformRequestsWithTarget(this, "openResourceStore", Value());
          os::dispatch::performSelector(this, "openResourceStore", Value(), 1.0,
                                        [this] { openResourceStore(); });
        },
        [this, epoch = storeEpoch_](const Value& message) {
          os::log("infiniteres/goodsnew failed");
          if (epoch == storeEpoch_) ZELTProgressHUD::showErrorWithStatus(message);
        });
  });
}

void VEVEvozAvodez::openResourceStore() {
  onMain([this] {
    // The role is tested again because it may be gone after the 1.0 s wait. isHallOpen_ is neither
    // read nor set here: it stands for the activity hall.
    if (!isValidText(Value(roleid_))) {
      os::log("resource hall not shown: no role");
      return;
    }
    auto factory = storeViewFactory();
    auto hall = factory ? factory->makeResourceHallView(currentLayout()) : nullptr;
    if (!hall) {
      os::log("resource hall not shown: no hall view");
      return;
    }
    hall->setUserInfo(roleContextJSON());
    hall->setResponseData(responseData_);
    hall->show();
  });
}

// --- level-up offer and the gift chain --------------------------------------------------------

void VEVEvozAvodez::firstReportStep(const std::string& roleLevel) {
  // The level check and the gift timer wait for the menu reply because levelListArray_ and
  // luck_time_ come with it. Without an accepted reply this step does neither.
  showMenu([this, roleLevel](const Value&) {
    checkLevelOffers(roleLevel);
    addPlayerGiftLogicWithTime(secondsOf(luck_time_), "luck");
  });
}

// A range is a text such as "10,20" with both ends included: the levels "15" and "20" match, "21"
// does not. An entry that does not split into two parts, such as "10" or "1,2,3", is skipped. Each
// matching range sends its own report, and none is sent while the activity hall is open.
void VEVEvozAvodez::checkLevelOffers(const std::string& roleLevel) {
  onMain([this, roleLevel] {
    const long long level = intValue(roleLevel);
    const Value ranges = levelListArray_;
    for (std::size_t i = 0; i < ranges.count(); ++i) {
      const std::vector<std::string> parts = os::componentsSeparatedByString(text(ranges[i]), ",");
      if (parts.size() != 2) continue;
      if (intValue(parts[0]) <= level && level <= intValue(parts[1]) && !isHallOpen_) {
        levelstoreReport([](const Value&) {});
      }
    }
  });
}

// The level sent is role_level_, from the newest report, and not the argument of checkLevelOffers.
// The block runs for an accepted reply whether or not it held an offer.
void VEVEvozAvodez::levelstoreReport(std::function<void(const Value&)> block) {
  onMain([this, block = std::move(block)] {
    const std::string url = ZELTServerConfig::sharedInstance().channelGameURL(
        os::format("levelstore/report?server_id=%@&role_id=%@&platform_id=%@&game_id=%@&level=%@",
                   q(service_id_), q(roleid_), q(platform_id_), q(zeltgameid_), q(role_level_)));
    ZELTNetworkManager::getWithURL(
        url, Value(),
        [this, block, epoch = storeEpoch_](const Value& reply) {
          if (isStale(epoch, "levelstore/report")) return;
          logValue("levelstore/report", reply);
          os::log("levelstore/report handled");
          if (!isAccepted(reply)) return;
          // Only a dictionary is an offer (a list or a text shows nothing).
          const Value data = reply["data"];
          if (data.isDict() && data.count() > 0) {
            auto factory = storeViewFactory();
            auto offer = factory ? factory->makeLevelPopView() : nullptr;
            if (offer) {
              offer->setAdPic(text(data["ads_pic"]));
              offer->setItems(text(data["items"]));
              // levelOfferGoHandler: the hall on its level-store tab.
              offer->setCloseBlock([this, epoch] {
                // The epoch of the request is used again here, so an offer closed after a logout
                // opens nothing.
                onMain([this, epoch] {
                  if (epoch != storeEpoch_) return;
                  // Set before openActivityHall because toGmShop reads shop_type_ when it fills
                  // the hall.
                  shop_type_ = std::string("1");
                  openActivityHall();
                });
              });
              offer->show();
            } else {
              os::log("level-up offer not shown: no offer view");
            }
          }
          if (block) block(reply);
        },
        nullptr);
  });
}

// One link of the gift chain: wait, query, then let giftStep decide. timetype is the countdown's
// key as well, so "luck", "day" and "active" run separately and the cancels in stopStoreFlows find
// them.
void VEVEvozAvodez::addPlayerGiftLogicWithTime(double seconds, const std::string& timetype) {
  onMain([this, seconds, timetype] {
    ZELTCountdown::shareInstance().countdown(
        seconds, nullptr,
        [this, timetype, epoch = storeEpoch_] {
          if (epoch != storeEpoch_) return;
          getLuckyPlayerDataWithTime(
              timetype, [this, timetype](const Value& reply) { giftStep(reply, timetype); });
        },
        timetype);
  });
}

// An accepted reply goes to the caller. A refused one moves the chain on without a pop-up: "luck"
// schedules "day", "day" schedules "active", and "active" schedules nothing. A failed request has
// no handler here and ends the chain.
void VEVEvozAvodez::getLuckyPlayerDataWithTime(const std::string& timetype,
                                               std::function<void(const Value&)> sucessData) {
  onMain([this, timetype, sucessData = std::move(sucessData)] {
    const std::string url = ZELTServerConfig::sharedInstance().channelGameURL(
        os::format("luck/index?game_id=%@&role_id=%@&server_id=%@&time=%@", q(zeltgameid_),
                   q(roleid_), q(service_id_), q(timetype)));
    ZELTNetworkManager::getWithURL(
        url, Value(),
        [this, timetype, sucessData, epoch = storeEpoch_](const Value& reply) {
          if (isStale(epoch, "luck/index")) return;
          logValue("luck/index reply: ", reply);
          if (isAccepted(reply)) {
            if (sucessData) sucessData(reply);
          } else if (timetype == "luck") {
            addPlayerGiftLogicWithTime(secondsOf(day_time_), "day");
          } else if (timetype == "day") {
            addPlayerGiftLogicWithTime(secondsOf(active_time_), "active");
          }
        },
        nullptr);
  });
}

// Chooses how an offered gift is shown. Without items nothing is shown and no further timer
// starts, because the next link is started by the closing of the pop-up or by the reply to the
// claim.
void VEVEvozAvodez::giftStep(const Value& reply, const std::string& timetype) {
  OS_DCHECK_ON_MAIN();
  const Value data = reply["data"];
  if (!hasEntries(data["items"])) return;
  // Just the "luck" gift can take this road: "2" leads to the view built in this class, other
  // values to the factory's pop-up.
  if (timetype == "luck" && text(data["is_custom"]) == "2") {
    showCustomLuckyGift();
    return;
  }
  auto factory = storeViewFactory();
  auto popup = factory ? factory->makeLuckyPlayerView(currentLayout()) : nullptr;
  if (!popup) {
    os::log("gift pop-up not shown: no pop-up view");
    return;
  }
  popup->setPlayerDic(data);
  popup->setType(timetype);
  // The reply is captured because the "day" gift's data is handed on for the hall when the pop-up
  // closes.
  popup->setCloseBlock([this, timetype, reply, epoch = storeEpoch_] {
    onMain([this, timetype, reply, epoch] {
      if (epoch == storeEpoch_) luckyGiftCloseHandler(timetype, reply);
    });
  });
  popup->show();
}

// Closing the pop-up claims the gift, except for "day", which sends no claim here: it schedules
// "active" and, unless a hall is open, asks for the hall with "2". "luck" claims and then
// schedules "day"; "active" claims and ends the chain.
void VEVEvozAvodez::luckyGiftCloseHandler(const std::string& timetype, const Value& reply) {
  OS_DCHECK_ON_MAIN();
  if (timetype == "day") {
    addPlayerGiftLogicWithTime(secondsOf(active_time_), "active");
    if (!isHallOpen_) {
      shop_type_ = std::string("2");
      openActivityHall();
      playerDic_ = reply["data"];
    }
    return;
  }
  const std::string url = ZELTServerConfig::sharedInstance().channelGameURL(
      os::format("luck/get?game_id=%@&role_id=%@&server_id=%@&time=%@", q(zeltgameid_), q(roleid_),
                 q(service_id_), q(timetype)));
  // The pop-up is gone: a claim that failed or whose outcome is unknown
  // ends the chain, and the gift is offered again only by the server's next
  // "luck/index".
  ZELTClaim::send(
      ZELTClaim::Method::GET, url, Value(),
      [this, timetype, epoch = storeEpoch_](const Value& claim) {
        if (isStale(epoch, "luck/get")) return;
        logValue("luck/get reply: ", claim);
        if (isAccepted(claim)) os::log("领取成功");
        // An accepted and a refused claim both move on to "day"; a failed or unknown outcome stops
        // the chain in the callbacks below.
        if (timetype == "luck") addPlayerGiftLogicWithTime(secondsOf(day_time_), "day");
      },
      [](const Value&) { os::log("luck/get failed; the gift chain ends"); },
      [] { os::log("luck/get failed; the gift chain ends"); });
}

void VEVEvozAvodez::showCustomLuckyGift() {
  OS_DCHECK_ON_MAIN();
  auto window = os::ui::Application::sharedInstance().keyWindow();
  if (!window) {
    os::log("custom lucky gift not shown: no key window");
    return;
  }
  // An earlier pop-up goes first: overwriting the members would lose the references to views that
  // are still in the window.
  removeCustomLuckyGift();
  const os::ui::Rect screen = os::ui::Screen::mainScreen().bounds();
  const double w = screen.size.width;
  const double h = screen.size.height;
  // The cover and the gift are separate children of the window, so the blur's alpha of 0.4 does
  // not fade the gift, which is added later and lies on top.
  coverView_ = std::make_shared<os::ui::View>(os::ui::Rect(0, 0, w, h));
  auto blur = std::make_shared<os::ui::VisualEffectView>(
      os::ui::BlurEffect::effectWithStyle(os::ui::BlurEffectStyle::Dark));
  blur->setFrame(os::ui::Rect(0, 0, w, h));
  blur->setAlpha(0.4);
  coverView_->addSubview(blur);
  window->addSubview(coverView_);

  const bool portrait = currentLayout() == ZELTStoreLayout::Portrait;
  // A picture missing from the bundle leaves its image view empty.
  auto picture = [](const char* name) { return os::graphics::Image::imageNamed(name); };
  // Centred on the screen: in portrait at 390 x 844 the 330 x 540 picture starts at (30, 152).
  luckyGiftView_ = std::make_shared<os::ui::ImageView>(
      portrait ? os::ui::Rect((w - 330) / 2, (h - 540) / 2, 330, 540)
               : os::ui::Rect((w - 575) / 2, (h - 310) / 2, 575, 310));
  luckyGiftView_->setImage(picture(portrait ? "ZELTLight.bundle/luck/luckygifttwver"
                                            : "ZELTLight.bundle/luck/luckygifttw"));
  luckyGiftView_->setUserInteractionEnabled(true);
  window->addSubview(luckyGiftView_);

  // The coordinates are those of the gift picture, not of the screen: in portrait 110 points stay
  // free on both sides of the 110-point button in the 330-point picture.
  auto button = std::make_shared<os::ui::ImageView>(portrait ? os::ui::Rect(110, 490, 110, 35)
                                                             : os::ui::Rect(241, 265, 92, 32));
  button->setImage(picture(portrait ? "ZELTLight.bundle/luck/luckygiftverbtn"
                                    : "ZELTLight.bundle/luck/luckygifttwbtn"));
  // Image views take no touches until this is switched on, and a touch has to get through the
  // picture to reach the button, so both have it enabled.
  button->setUserInteractionEnabled(true);
  button->addGestureRecognizer(std::make_shared<os::ui::TapGestureRecognizer>(
      [this](os::ui::GestureRecognizer&) { addGestureluckyGiftView(); }));
  luckyGiftView_->addSubview(button);
}

// Also works with nothing shown, so callers need no check, and both members are null afterwards.
// The list of subviews is held in a local copy because removing a view changes its parent's list.
void VEVEvozAvodez::removeCustomLuckyGift() {
  OS_DCHECK_ON_MAIN();
  for (os::ui::View* view : {static_cast<os::ui::View*>(luckyGiftView_.get()), coverView_.get()}) {
    if (!view) continue;
    const auto subviews = view->subviews();
    for (const auto& sub : subviews) sub->removeFromSuperview();
    view->removeFromSuperview();
  }
  luckyGiftView_ = nullptr;
  coverView_ = nullptr;
}

// Claims the custom gift on a tap of its button. luckyGiftClaimPending_ is lowered again by the
// reply, by a failure or by stopStoreFlows. A stale callback leaves it alone, as it may by then
// guard a claim of the next login.
void VEVEvozAvodez::addGestureluckyGiftView() {
  onMain([this] {
    // A second tap while the claim is under way claims nothing more.
    if (luckyGiftClaimPending_ || !luckyGiftView_) return;
    luckyGiftClaimPending_ = true;
    const std::string url = ZELTServerConfig::sharedInstance().channelGameURL(
        os::format("luck/get?game_id=%@&role_id=%@&server_id=%@&time=luck", q(zeltgameid_),
                   q(roleid_), q(service_id_)));
    // A claim that failed or whose outcome is unknown removes the pop-up:
    // the gift is offered again only by the server's next "luck/index".
    auto ended = [this, epoch = storeEpoch_] {
      if (epoch != storeEpoch_) return;
      luckyGiftClaimPending_ = false;
      removeCustomLuckyGift();
    };
    // Both failure callbacks end through the same block. A reply, accepted or refused, removes the
    // gift and goes on to the "day" timer.
    ZELTClaim::send(
        ZELTClaim::Method::GET, url, Value(),
        [this, epoch = storeEpoch_](const Value& claim) {
          if (isStale(epoch, "luck/get")) return;
          luckyGiftClaimPending_ = false;
          logValue("luck/get reply: ", claim);
          if (isAccepted(claim)) os::log("领取成功");
          removeCustomLuckyGift();
          addPlayerGiftLogicWithTime(secondsOf(day_time_), "day");
        },
        [ended](const Value&) { ended(); }, ended);
  });
}

// --- store order hand-off -------------------------------------------------------------------

void VEVEvozAvodez::observeOrderNotices(const char* name, bool resource) {
  // One observation per notice name: a hall opened again registers again,
  // and one notice still gives one delivery.
  auto& center = os::foundation::NotificationCenter::defaultCenter();
  // The removal has to come first; after the add it would take away the new observer too.
  center.removeObserver(this, name, nullptr);
  center.addObserver(this, name, nullptr,
                     [this, resource](const os::foundation::Notification& note) {
                       if (resource) {
                         resourcePayData(note);
                       } else {
                         giftPayData(note);
                       }
                     });
}

void VEVEvozAvodez::giftPayData(const os::foundation::Notification& notification) {
  // The object is copied out because the notification is passed by reference and may be gone when
  // a queued block runs.
  const Value notice = notification.object;
  onMain([this, notice] { storeOrderNotice(notice, false); });
}

void VEVEvozAvodez::resourcePayData(const os::foundation::Notification& notification) {
  const Value notice = notification.object;
  onMain([this, notice] { storeOrderNotice(notice, true); });
}

// Builds the kind of JSON text that zelt_superOrder also gets from the game, so store orders go
// through the same checks. The product fields come from the notice and the role fields from the
// last report. A product field missing from the notice becomes "(null)" and is refused there; a
// missing remark is sent empty.
void VEVEvozAvodez::storeOrderNotice(const Value& notice, bool resource) {
  OS_DCHECK_ON_MAIN();
  const std::string json =
      prettyJSON(Value::dict({{"good_id", text(notice[kZELTStoreOrderGoodId])},
                              {"good_name", text(notice[kZELTStoreOrderGoodName])},
                              {"game_order_sn", text(notice[kZELTStoreOrderOrderId])},
                              {"super_user_id", super_user_id_},
                              {"money", text(notice[kZELTStoreOrderMoney])},
                              {"service_id", service_id_},
                              {"service_name", service_name_},
                              {"role_id", cp_role_id_},
                              {"role_name", role_name_},
                              {"remark", text(notice[kZELTStoreOrderRemark])}}));
  roleData1_ = json;
  // Gift and resource orders have their own selector and their own stored text, so an order of one
  // kind does not cancel one of the other.
  const char* selector = resource ? "toResourcePay" : "toGiftPay";
  (resource ? resourceOrderText_ : giftOrderText_) = json;
  // A second notice of the same kind within 1.0 s replaces the first: its text overwrites the
  // stored one and the earlier delayed call is cancelled, so one order goes out.
  os::dispatch::cancelPreviousPerformRequestsWithTarget(this, selector, Value());
  os::dispatch::performSelector(this, selector, Value(), 1.0, [this, resource] {
    if (resource) {
      toResourcePay();
    } else {
      toGiftPay();
    }
  });
}

void VEVEvozAvodez::toGiftPay() {
  // The stored text is read when the delay is over, so it is the one of the latest notice.
  onMain([this] { zelt_superOrder(giftOrderText_); });
}

void VEVEvozAvodez::toResourcePay() {
  onMain([this] { zelt_superOrder(resourceOrderText_); });
}
