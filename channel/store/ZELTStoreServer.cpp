/*
 * Carries the store's traffic with the channel game server: plain loads, claims and purchase
 * orders. Loads and claims remember the login they started under, so that a late answer can be
 * dropped once another login is current. An order is built from the user's JSON, signed, posted
 * and, when accepted, turned into a notice for the default notification centre. Replies count as
 * accepted by their status text alone, and refusals end in an error message on screen.
 */
#include "channel/store/ZELTStoreServer.h"

#include "channel/ZELTClaim.h"
#include "channel/ZELTDataFormat.h"
#include "channel/ZELTNetworkManager.h"
#include "channel/ZELTProgressHUD.h"
#include "channel/ZELTServerConfig.h"
#include "channel/store/ZELTStoreNotifications.h"
#include "os/base/Describe.h"
#include "os/base/Log.h"
#include "os/base/Strings.h"
#include "os/foundation/NotificationCenter.h"

void ZELTStoreServer::get(const std::string& pathAndQuery, ReplyBlock reply) {
  get(pathAndQuery, std::move(reply), nullptr);
}

void ZELTStoreServer::get(const std::string& pathAndQuery, ReplyBlock reply,
                          std::function<void()> failed) {
  get(pathAndQuery, std::move(reply), std::move(failed), nullptr);
}

void ZELTStoreServer::get(const std::string& pathAndQuery, ReplyBlock reply,
                          std::function<void()> failed, std::function<bool()> wanted) {
  // Both blocks run on the main queue.
  auto waited = [login = currentLogin(), wanted, pathAndQuery] {
    if (login == currentLogin() && (!wanted || wanted())) return true;
    os::log("store load nobody waits for dropped: %@", os::Value(pathAndQuery));
    return false;
  };
  ZELTNetworkManager::getWithURL(
      ZELTServerConfig::sharedInstance().channelGameURL(pathAndQuery), os::Value(),
      [waited, reply = std::move(reply)](const os::Value& object) {
        if (!waited()) return;
        if (reply) reply(object);
      },
      [waited, failed = std::move(failed)](const os::Value& message) {
        if (!waited()) return;
        // A load the player's screen waits for: the client's text.
        ZELTProgressHUD::showErrorWithStatus(message);
        if (failed) failed();
      });
}

// Has no failure block, so reply runs for an answer of the server only, and a caller cannot learn
// of a failed request here.
void ZELTStoreServer::post(const std::string& path, const os::Value& fields, ReplyBlock reply) {
  ZELTNetworkManager::PostWithURL(
      ZELTServerConfig::sharedInstance().channelGameURL(path), fields,
      [reply = std::move(reply)](const os::Value& object) {
        if (reply) reply(object);
      },
      nullptr);
}

namespace {

void sendClaim(ZELTClaim::Method method, const std::string& url, const os::Value& fields,
               ZELTStoreServer::ReplyBlock answered, std::function<void()> failed,
               std::function<void()> unknown) {
  // Read before sending, because the blocks below compare it with the login current at the time of
  // the answer.
  const unsigned long login = ZELTStoreServer::currentLogin();
  // An earlier login's claim ends without touching the screens of this one
  // (the answered block of a POST runs off the main queue, where the login
  // is not read: its screens check what they touch).
  auto current = [login] { return login == ZELTStoreServer::currentLogin(); };
  const bool onMain = method == ZELTClaim::Method::GET;
  ZELTClaim::send(
      method, url, fields,
      [answered = std::move(answered), current, onMain](const os::Value& reply) {
        // The login test is skipped for a POST, so its answered block must itself check that its
        // screen is still wanted.
        if (onMain && !current()) return;
        if (answered) answered(reply);
      },
      [failed = std::move(failed), current, onMain](const os::Value& message) {
        // Tested for both methods, unlike in the answered block, and before any error text is
        // shown.
        if (!current()) return;
        // A POST's failure text is shown by the client.
        if (onMain) ZELTProgressHUD::showErrorWithStatus(message);
        if (failed) failed();
      },
      [unknown = std::move(unknown), current] {
        if (current() && unknown) unknown();
      });
}

}  // namespace

void ZELTStoreServer::getClaim(const std::string& pathAndQuery, ReplyBlock answered,
                               std::function<void()> failed, std::function<void()> unknown) {
  sendClaim(ZELTClaim::Method::GET, ZELTServerConfig::sharedInstance().channelGameURL(pathAndQuery),
            os::Value(), std::move(answered), std::move(failed), std::move(unknown));
}

void ZELTStoreServer::postClaim(const std::string& path, const os::Value& fields,
                                ReplyBlock answered, std::function<void()> failed,
                                std::function<void()> unknown) {
  sendClaim(ZELTClaim::Method::POST, ZELTServerConfig::sharedInstance().channelGameURL(path),
            fields, std::move(answered), std::move(failed), std::move(unknown));
}

// Compares the described text, so the number 200 and the string "200" both pass, while a reply
// without a status reads "(null)" and is refused.
bool ZELTStoreServer::isAccepted(const os::Value& reply) {
  return os::describe(reply["status"]) == "200";
}

void ZELTStoreServer::showRefusal(const os::Value& reply) {
  const std::string message = ZELTDataFormat::displayText(reply["msg"]);
  // A refusal without a displayable message falls back to the client's text for status code 0, so
  // the player does not get an empty error.
  ZELTProgressHUD::showErrorWithStatus(
      message.empty() ? ZELTNetworkManager::showErrorInfoWithStatusCode(0)
                      : os::Value(ZELTDataFormat::serverTextForDisplay(message)));
}

// Encodes everything outside the listed characters, including '&', '=' and '+', which would
// otherwise alter the query: "a b&c" becomes "a%20b%26c".
std::string ZELTStoreServer::queryComponent(const std::string& text) {
  static const os::CharacterSet kUnreserved = os::CharacterSet::fromCharacters(
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~");
  return os::stringByAddingPercentEncodingWithAllowedCharacters(text, kUnreserved);
}

// The path and the field names go in unencoded, so they must already be fit for a URL, and the
// path must not hold a '?' yet. With path "list" and the fields x = "1 2" and y = "3" the result
// is "list?x=1%202&y=3"; without fields the path comes back unchanged.
std::string ZELTStoreServer::pathWithQuery(const std::string& path,
                                           std::vector<QueryField> fields) {
  std::string address = path;
  char separator = '?';
  for (const auto& [name, value] : fields) {
    address += separator;
    address += name;
    address += '=';
    address += queryComponent(value);
    separator = '&';
  }
  return address;
}

std::string ZELTStoreServer::randomText() { return ZELTDataFormat::ZELTMD5GetRandomStr(); }

// Hashes the fields in the given order with nothing between them, then the random text, then the
// store key. Fields "7" and "1001" with random "ab" give "71001ab" followed by the key, so
// reordering the list changes the signature.
std::string ZELTStoreServer::sign(const std::vector<std::string>& fields,
                                  const std::string& random) {
  std::string text;
  for (const auto& field : fields) text += field;
  text += random;
  text += kStoreKey;
  return ZELTDataFormat::ZELTMD5WithNSString(text);
}

os::Value ZELTStoreServer::orderNotice(const os::Value& goodName, const os::Value& goodId,
                                       const os::Value& reply, const os::Value& money) {
  const os::Value data = reply["data"];
  // A value the model lacks is noticed as the text the purchase sent for it.
  auto stored = [](const os::Value& v) { return v.isNil() ? os::Value("(null)") : v; };
  // The order id and remark come from the reply, the rest from the caller. A nil value becomes the
  // text "(null)", so all five keys are present.
  return os::Value::dict({{kZELTStoreOrderGoodName, stored(goodName)},
                          {kZELTStoreOrderGoodId, stored(goodId)},
                          {kZELTStoreOrderOrderId, os::describe(data["order_id"])},
                          {kZELTStoreOrderRemark, os::describe(data["remark"])},
                          {kZELTStoreOrderMoney, stored(money)}});
}

void ZELTStoreServer::postOrderNotice(const char* notificationName, const os::Value& notice) {
  os::foundation::NotificationCenter::defaultCenter().post(notificationName, notice);
}

// A key missing from userInfo is sent and signed as "(null)" and does not stop the order.
void ZELTStoreServer::placeOrder(const std::string& userInfo, const Order& order) {
  const os::Value info = ZELTDataFormat::dictionaryWithJsonString(os::Value(userInfo));
  const std::string superUserId = os::describe(info["super_user_id"]);
  const std::string gameId = os::describe(info["game_id"]);
  const std::string superRoleId = os::describe(info["super_role_id"]);
  const std::string serviceId = os::describe(info["service_id"]);
  const std::string serviceName = os::describe(info["service_name"]);
  const std::string roleName = os::describe(info["role_name"]);
  // The order of this list is part of the signature, so a change here has to match what the server
  // computes.
  std::vector<std::string> signedFields = {superUserId, gameId, serviceId, superRoleId,
                                           order.goodId};
  if (order.remark) signedFields.push_back(*order.remark);
  // One random text serves both the signature and the "random" field; drawing a second would make
  // the two disagree.
  const std::string random = randomText();
  const std::string signature = sign(signedFields, random);
  os::MutableDict fields{{"super_user_id", superUserId}, {"game_id", gameId},
                         {"service_id", serviceId},      {"service_name", serviceName},
                         {"role_id", superRoleId},       {"role_name", roleName},
                         {"good_id", order.goodId}};
  // Sent under the same condition as it was signed above; the two tests must stay in step.
  if (order.remark) fields.set("remark", *order.remark);
  fields.set("random", random);
  fields.set("sign", signature);
  post(order.path, fields.value(),
       [name = order.notificationName, goodName = order.goodName, goodId = order.modelGoodId,
        money = order.money](const os::Value& reply) {
         if (!isAccepted(reply)) {
           showRefusal(reply);
           return;
         }
         postOrderNotice(name, orderNotice(goodName, goodId, reply, money));
       });
}
