/*
 * Builds the pay, top-up and query requests from the session and the caller's order, posts them
 * and sorts the replies into the caller's blocks. Order and balance pays go through
 * sendMayMoveMoney, which separates a refusal from an outcome nobody knows. Top-ups and queries
 * treat each transport error as a plain failure. The helpers keep no state between calls: session
 * values are read when the body is built, and the blocks are copied into the closures that wait
 * for the reply.
 */
#include <utility>

#include "os/base/Log.h"
#include "os/device/AdvertisingIdentifierManager.h"
#include "os/net/URLError.h"
#include "platform/account/MVBaseResponse.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/net/NetWorkManager.h"
#include "platform/net/ROZSdpNetTool.h"
#include "platform/net/ShareVale.h"
#include "platform/pay/NSObject+MVPayAPI.h"
#include "platform/pay/PayReplyField.h"

namespace {

using os::Value;
using API = NSObject_MVPayAPI;

ShareVale& session() { return ShareVale::sharedInstance(); }

// Goes into the bodies as an ordinary text field, though its key differs: "h" in the order pays,
// the top-ups and GetPayWayssuccess, "c" in the balance pays.
Value advertisingId() {
  return Value(os::device::AdvertisingIdentifierManager::sharedManager()->advertisingIdentifier());
}

int field(const Value& reply, const char* key) { return MVBaseResponse::intField(reply, key); }

// A code of a reply: text or a number, else missing.
Value text(const Value& reply, const char* key) { return PayReplyField::text(reply, key); }

// A refusal's message as the failure blocks pass it on: text or number, cut
// to the length shown; "服务器错误" when the reply has none.
Value message(const Value& reply, const char* key) {
  return MVBaseResponse::failureText(reply, key, API::kServerError);
}

// A success must carry its page address or signed order string as text; a
// reply without one fails as a reply that never came ("服务器错误"), so the
// order ends with a failure the player sees and the game hears.
bool carries(const Value& reply, const char* key, const API::Failed& failed) {
  // Callers must return at once when this yields false: failed has then already run, and going on
  // to success would report the same request twice.
  if (!PayReplyField::nonEmptyText(reply, key).isNil()) return true;
  os::log("NSObject(MVPayAPI): a success reply without its \"%@\" text is a failure", Value(key));
  if (failed) failed(Value(API::kServerError));
  return false;
}

// A body in the order its keys are set: text fields go out as "" when nil;
// a keyed entry ("cid") is left out when nil.
class Body {
 public:
  // A nil value still sends its key, so the server sees the same set of text fields whether or not
  // the session or the order had a value for each.
  Body& text(const char* key, const Value& value) {
    entries_.emplace_back(key, value.isNil() ? Value("") : value);
    return *this;
  }
  Body& keyed(const char* key, const Value& value) {
    // Here nil means the key is absent altogether, which the server can tell apart from an empty
    // text.
    if (!value.isNil()) entries_.emplace_back(key, value);
    return *this;
  }
  // Moves the entries out, so a Body gives its value once and must not be read again afterwards.
  Value value() { return Value::dict(std::move(entries_)); }

 private:
  std::vector<std::pair<std::string, Value>> entries_;
};

// Scrambled body to the base address plus the path; exactly one of the
// blocks runs, on the main queue.
void postScrambled(const std::string& path, Value body, std::function<void(const Value&)> replied,
                   std::function<void(const os::ErrorPtr&)> transportFailed) {
  // Takes a path relative to the base address, unlike postQuery, which has to put the base address
  // in front itself. It shares its signature with postForm, so either can be passed as a Post.
  NetWorkManager::sharedInstance().PostCouponURL(
      path, body, [replied = std::move(replied)](const Value& reply) { replied(reply); },
      [transportFailed = std::move(transportFailed)](const os::ErrorPtr& error) {
        transportFailed(error);
      });
}

// The queries post to the full address.
void postQuery(const std::string& path, Value body, std::function<void(const Value&)> replied,
               std::function<void(const os::ErrorPtr&)> transportFailed) {
  // The address is the plain joining of the two strings, with nothing inserted between them.
  NetWorkManager::sharedInstance().POST(
      MVEndpointTable::apiBaseURL() + path, body,
      [replied = std::move(replied)](const Value& reply) { replied(reply); },
      [transportFailed = std::move(transportFailed)](const os::ErrorPtr& error) {
        transportFailed(error);
      });
}

void postForm(const std::string& path, Value body, std::function<void(const Value&)> replied,
              std::function<void(const os::ErrorPtr&)> transportFailed) {
  ROZSdpNetTool::sharedTool().PostWithURLString(
      path, body, [replied = std::move(replied)](const Value& reply) { replied(reply); },
      [transportFailed = std::move(transportFailed)](const os::ErrorPtr& error) {
        transportFailed(error);
      });
}

using Post = void (*)(const std::string& path, Value body,
                      std::function<void(const Value&)> replied,
                      std::function<void(const os::ErrorPtr&)> transportFailed);

// The one rule for a request that may have moved money (a balance pay; an
// order pay, whose code 11 completes the order with nothing to pay): only a
// well-formed answer of the server settles it, a dictionary whose status
// field (statusKey) reads as a number (MVBaseResponse::statusField, the
// rule of the user centre's claims too), and goes to answered. A request
// that provably never reached the server (the address unusable, the host
// not found, the connection or its handshake refused) failed: notSent.
// Every other end — the connection lost, a time-out, a status outside
// 2xx, a body cut short, no reply of the platform's, one without its
// status or with one that is no number ("", "abc") — leaves the outcome
// unknown: only the server knows whether it took the money, so unknown
// gets it (never empty: OutcomeUnknown cannot be).
void sendMayMoveMoney(Post post, const std::string& path, Value body, const char* statusKey,
                      std::function<void(const Value& reply)> answered,
                      std::function<void()> notSent, API::OutcomeUnknown unknown) {
  // One handler for both kinds of bad ending: the transport's own error and a reply without a
  // usable status. It is copied into the reply block and also passed as the failure block, so it
  // must not be moved into the first.
  auto ended = [path, notSent, unknown](const os::ErrorPtr& error) {
    // This test decides whether the player may be told that the payment failed. Reporting a lost
    // connection or a time-out as a failure could lead to a second payment for an order the server
    // has already charged.
    if (os::net::requestNeverReachedServer(error)) {
      if (notSent) notSent();
      return;
    }
    os::log(
        "NSObject(MVPayAPI): %@ ended without a well-formed answer (%@): its outcome is "
        "unknown",
        Value(path), error ? Value(error->code()) : Value());
    // Called without a test, unlike notSent, because its type rules out an empty block.
    unknown(error);
  };
  post(
      path, std::move(body),
      [statusKey, answered = std::move(answered), ended](const Value& reply) {
        // A reply with "z" as "0" has a readable status, so it is answered and later becomes a
        // refusal. A reply with "z" as "abc" or with no "z" goes to ended with an error made here
        // and counts as unknown. The key is held as a bare pointer until the reply comes, so
        // callers must pass a string literal or something that lives as long.
        if (MVBaseResponse::statusField(reply, statusKey).isNil()) {
          ended(os::net::makeURLError(os::net::kURLErrorCannotParseResponse, nullptr));
          return;
        }
        answered(reply);
      },
      ended);
}

// The body of the three order pays; only "z" differs.
Value orderPayBody(const Value& type, const Value& money, const Value& realMoney, const Value& cid,
                   const Value& orderNumber, const Value& discount, const Value& roleId,
                   const Value& serverId, const Value& productName, const Value& productDesc,
                   const Value& cpExtend) {
  // The one-letter keys have meanings of their own in each body. Here "c" is the user name, "d"
  // the role, "h" the advertising identifier and "j" the application; in balancePayBody "c" is the
  // advertising identifier, "d" the application, "h" the server and "j" the game. Lines cannot be
  // copied from one to the other.
  auto& store = session();
  return Body()
      .text("z", type)
      .text("p", money)
      .text("xx", discount)
      .text("b", realMoney)
      .keyed("cid", cid)
      .text("c", store.userName())
      .text("d", roleId)
      .text("e", serverId)
      .text("f", store.gameID())
      .text("x", orderNumber)
      .text("y", productDesc)
      .text("j", store.appID())
      .text("k", store.chanelid())
      .text("tr", store.subUserName())
      .text("h", advertisingId())
      .text("l", productName)
      .text("n", cpExtend)
      .text("os", "ios")
      .value();
}

// The body of the three balance pays; the discount only for platform
// currency.
Value balancePayBody(const char* type, const Value& money, const Value* discount,
                     const Value& realMoney, const Value& cid, const Value& roleId,
                     const Value& serverId, const Value& productName, const Value& productDesc,
                     const Value& cpExtend) {
  auto& store = session();
  Body body;
  body.text("z", type).text("p", money);
  // A null pointer leaves "xx" out of the body, while a pointer to a nil value sends it as an
  // empty text. Vouchers and star coins pass null.
  if (discount) body.text("xx", *discount);
  return body.text("b", realMoney)
      .keyed("cid", cid)
      .text("c", advertisingId())
      .text("d", store.appID())
      .text("e", store.chanelid())
      .text("f", store.userName())
      .text("x", roleId)
      .text("y", cpExtend)
      .text("j", store.gameID())
      .text("k", productName)
      .text("tr", store.subUserName())
      .text("h", serverId)
      .text("l", productDesc)
      .text("os", "ios")
      .value();
}

template <typename Model>
void sendBalancePay(const char* path, Value body, API::Success<Model> success,
                    API::FailedWithCode failed, API::OutcomeUnknown unknown) {
  // The status key is fixed to "z" and the message key to "c" for the balance pays. The order pays
  // differ in both, so they pass theirs in.
  sendMayMoveMoney(
      postScrambled, path, std::move(body), "z",
      [success, failed](const Value& reply) {
        if (field(reply, "z") != 1) {
          // The refusal carries the server's own code beside the message, so the caller can tell
          // one refusal from another. There is no free-payment case here: a status other than 1 is
          // a refusal.
          if (failed) failed(message(reply, "c"), text(reply, "z"));
          return;
        }
        if (success) success(Model::responseWithDic(reply));
      },
      [failed] {
        // Reached only when the request never got to the server. kTransportCode takes the place of
        // a server code, so the caller can tell this from a refusal.
        if (failed) failed(Value(API::kServerError), Value(API::kTransportCode));
      },
      std::move(unknown));
}

// The three order pays: the status field says 1 (the order is placed:
// placed gets the reply), the code 11 (free: the order needs no payment),
// or a refusal with the reply's message field.
void sendOrderPay(Post post, const std::string& path, Value body, const char* statusKey,
                  const char* messageKey, std::function<void(const Value&)> placed,
                  API::Failed failed, API::FreePayment free, API::OutcomeUnknown unknown) {
  sendMayMoveMoney(
      post, path, std::move(body), statusKey,
      [statusKey, messageKey, placed = std::move(placed), failed, free](const Value& reply) {
        // Reading the status here cannot meet a missing or unreadable value, because
        // sendMayMoveMoney has already sent those replies to unknown. Status 1 goes to placed, 11
        // to free, and another number, such as 0, to failed with the reply's message.
        const int code = field(reply, statusKey);
        if (code == 1) {
          // Called without a test, so it must not be empty; the three order pays each pass a
          // lambda. That lambda may still end in failed, when the reply lacks its address or order
          // string.
          placed(reply);
        } else if (code == API::kFreePaymentCode) {
          if (free) free();
        } else if (failed) {
          failed(message(reply, messageKey));
        }
      },
      [failed] {
        if (failed) failed(Value(API::kServerError));
      },
      std::move(unknown));
}

// The queries tested on a field that must say "1".
template <typename Model>
void sendQuery(const std::string& path, Value body, const char* statusKey, const char* messageKey,
               API::Success<Model> success, API::Failed failed) {
  // Nothing is paid by a query, so there is no unknown outcome: a transport error becomes
  // kCannotConnect and the caller can simply ask again. The two keys are kept as pointers until
  // the reply arrives and must be literals.
  postQuery(
      path, std::move(body),
      [statusKey, messageKey, success, failed](const Value& reply) {
        // Uses the strict test of isOne, not the numeric reading of field that the pays use.
        if (!API::isOne(reply[statusKey])) {
          if (failed) failed(message(reply, messageKey));
          return;
        }
        // The model is built only when somebody wants it, from the whole reply and not from one of
        // its fields.
        if (success) success(Model::responseWithDic(reply));
      },
      [failed](const os::ErrorPtr&) {
        if (failed) failed(Value(API::kCannotConnect));
      });
}

// Gives the replies of the WeChat top-up, the H5 pay and the WeChat pay one shape, although they
// carry the address under different keys ("c" or "data").
std::shared_ptr<NotifyServer> pageReply(const Value& url, const Value& message) {
  auto result = std::make_shared<NotifyServer>();
  result->url = url;
  result->messge = message;
  return result;
}

}  // namespace

// Accepts the text "1", the integer 1 and the double 1.0, since the server's status may come as
// either text or number. Text is compared exactly, so "01" and "1.0" are refused, and so is a
// missing field.
bool NSObject_MVPayAPI::isOne(const Value& field) {
  if (field.isString()) return field.str() == "1";
  if (field.isInt() || field.isUInt()) return field.integerValue() == 1;
  if (field.isDouble()) return field.doubleValue() == 1.0;
  return false;
}

// --- top-ups ----------------------------------------------------------------------------

void NSObject_MVPayAPI::doBuyPtbByVedizeWithMoney(const Self&, const Value& money,
                                                  Success<VedizeInfo> success, Failed failed) {
  auto& store = session();
  // Only starts a top-up: the reply brings the order string that the payment application still has
  // to settle. A lost request is therefore reported as a failure and not as an unknown outcome.
  Value body = Body()
                   .text("z", "zfb")
                   .text("b", money)
                   .text("c", store.userName())
                   .text("os", "ios")
                   .text("h", advertisingId())
                   .text("j", store.gameID())
                   .text("k", store.chanelid())
                   .value();
  postScrambled(
      kMVAPIVedize, std::move(body),
      [success, failed](const Value& reply) {
        if (field(reply, "z") != 1) {
          if (failed) failed(message(reply, "b"));
          return;
        }
        // Status 1 alone is not enough. Without the text in "c" there is nothing to hand to the
        // payment application, and carries has then already told the caller.
        if (!carries(reply, "c", failed)) return;
        if (success) success(VedizeInfo::responseWithDic(reply));
      },
      [failed](const os::ErrorPtr&) {
        if (failed) failed(Value(kServerError));
      });
}

void NSObject_MVPayAPI::doBuyPtbByWxWithMoney(const Self&, const Value& money,
                                              Success<NotifyServer> success, Failed failed) {
  auto& store = session();
  // The same fields as the Vedize top-up; "z" names the channel, "wx" here and "zfb" there, and
  // the path differs too.
  Value body = Body()
                   .text("z", "wx")
                   .text("b", money)
                   .text("c", store.userName())
                   .text("os", "ios")
                   .text("h", advertisingId())
                   .text("j", store.gameID())
                   .text("k", store.chanelid())
                   .value();
  postScrambled(
      kMVAPIWxPay, std::move(body),
      [success, failed](const Value& reply) {
        if (field(reply, "z") != 1) {
          if (failed) failed(message(reply, "b"));
          return;
        }
        if (!carries(reply, "c", failed)) return;
        // For this channel "c" is the address of the page to open, so it becomes the result's url,
        // with the text of "b" beside it.
        if (success) success(pageReply(reply["c"], text(reply, "b")));
      },
      [failed](const os::ErrorPtr&) {
        if (failed) failed(Value(kServerError));
      });
}

// --- order pays ---------------------------------------------------------------------------

void NSObject_MVPayAPI::doH5PayWithMoney(const Self&, const Value& money, const Value& realMoney,
                                         const Value& cid, const Value& orderNumber,
                                         const Value& discount, const Value& payType,
                                         const Value& roleId, const Value& serverId,
                                         const Value& productName, const Value& productDesc,
                                         const Value& cpExtend, Success<NotifyServer> success,
                                         Failed failed, FreePayment free, OutcomeUnknown unknown) {
  // The channel comes from the caller as payType, while the two order pays below fix it
  // themselves.
  Value body = orderPayBody(payType, money, realMoney, cid, orderNumber, discount, roleId, serverId,
                            productName, productDesc, cpExtend);
  // failed is copied, not moved, because two places need it: the lambda, for a success reply
  // without its address, and sendOrderPay, for refusals and requests that were not sent.
  sendOrderPay(
      postScrambled, kMVAPIH5Pay, std::move(body), "z", "b",
      [success, failed](const Value& reply) {
        if (!carries(reply, "c", failed)) return;
        if (success) success(pageReply(reply["c"], text(reply, "b")));
      },
      failed, std::move(free), std::move(unknown));
}

void NSObject_MVPayAPI::doVedizeAppPayWithMoney(const Self&, const Value& money,
                                                const Value& realMoney, const Value& cid,
                                                const Value& orderNumber, const Value& discount,
                                                const Value& roleId, const Value& serverId,
                                                const Value& productName, const Value& productDesc,
                                                const Value& cpExtend, const std::string& url,
                                                Success<VedizeInfo> success, Failed failed,
                                                FreePayment free, OutcomeUnknown unknown) {
  Value body = orderPayBody("zfb", money, realMoney, cid, orderNumber, discount, roleId, serverId,
                            productName, productDesc, cpExtend);
  // The only order pay sent as a form. The address comes from the caller, where the H5 pay uses a
  // fixed path.
  sendOrderPay(
      postForm, url, std::move(body), "z", "b",
      [success, failed](const Value& reply) {
        if (!carries(reply, "c", failed)) return;
        if (success) success(VedizeInfo::responseWithDic(reply));
      },
      failed, std::move(free), std::move(unknown));
}

void NSObject_MVPayAPI::doWxPayWithMoney(const Self&, const Value& money, const Value& realMoney,
                                         const Value& cid, const Value& orderNumber,
                                         const Value& discount, const Value& roleId,
                                         const Value& serverId, const Value& productName,
                                         const Value& productDesc, const Value& cpExtend,
                                         const std::string& url, Success<NotifyServer> success,
                                         Failed failed, FreePayment free, OutcomeUnknown unknown) {
  Value body = orderPayBody("wx", money, realMoney, cid, orderNumber, discount, roleId, serverId,
                            productName, productDesc, cpExtend);
  // This endpoint answers with other names: the status in "code", the message in "msg" and the
  // page address in "data". Passing "z" as the status key would turn a reply that has only "code"
  // into an unknown outcome.
  sendOrderPay(
      postScrambled, url, std::move(body), "code", "msg",
      [success, failed](const Value& reply) {
        if (!carries(reply, "data", failed)) return;
        // The message is left nil, since no message is read from a success reply here.
        if (success) success(pageReply(reply["data"], Value()));
      },
      failed, std::move(free), std::move(unknown));
}

void NSObject_MVPayAPI::doPtbPayWithMoney(const Self&, const Value& money, const Value& realMoney,
                                          const Value& cid, const Value&, const Value& discount,
                                          const Value& roleId, const Value& serverId,
                                          const Value& productName, const Value& productDesc,
                                          const Value& cpExtend, Success<PtbPay> success,
                                          FailedWithCode failed, OutcomeUnknown unknown) {
  // The address of discount is only used while the body is being built, before the request goes
  // out, so it need not outlive this call. Passing it is what puts "xx" into the body.
  sendBalancePay<PtbPay>(kMVAPIPtbPay,
                         balancePayBody("ptb", money, &discount, realMoney, cid, roleId, serverId,
                                        productName, productDesc, cpExtend),
                         std::move(success), std::move(failed), std::move(unknown));
}

void NSObject_MVPayAPI::doDjqPayWithMoney(const Self&, const Value& money, const Value& realMoney,
                                          const Value& cid, const Value& roleId,
                                          const Value& serverId, const Value& productName,
                                          const Value& productDesc, const Value& cpExtend,
                                          Success<DiscountPayWay> success, FailedWithCode failed,
                                          OutcomeUnknown unknown) {
  // Differs from the platform-currency pay in the type "djq", the path, the model and the missing
  // discount: the null pointer keeps "xx" out of the body.
  sendBalancePay<DiscountPayWay>(kMVAPIVoucherPay,
                                 balancePayBody("djq", money, nullptr, realMoney, cid, roleId,
                                                serverId, productName, productDesc, cpExtend),
                                 std::move(success), std::move(failed), std::move(unknown));
}

void NSObject_MVPayAPI::doStarsPayWithMoney(const Self&, const Value& money, const Value& realMoney,
                                            const Value& cid, const Value& roleId,
                                            const Value& serverId, const Value& productName,
                                            const Value& productDesc, const Value& cpExtend,
                                            Success<DiscountPayWay> success, FailedWithCode failed,
                                            OutcomeUnknown unknown) {
  // Sent like the voucher pay and answered with the same model; only the path and the type "xb"
  // differ.
  sendBalancePay<DiscountPayWay>(kMVAPIStarCoinPay,
                                 balancePayBody("xb", money, nullptr, realMoney, cid, roleId,
                                                serverId, productName, productDesc, cpExtend),
                                 std::move(success), std::move(failed), std::move(unknown));
}

// --- queries --------------------------------------------------------------------------------

void NSObject_MVPayAPI::GetMyPtbMoneyWithsuccess(const Self&, Success<GetMyPtbResult> success,
                                                 Failed failed) {
  auto& store = session();
  // The last two keys name the reply's status and message. For both balance queries they are "z"
  // and "c"; the customer-service and pay-record queries use "code" and "msg".
  sendQuery<GetMyPtbResult>(kMVAPIPtbBalance,
                            Body().text("z", store.appID()).text("b", store.userName()).value(),
                            "z", "c", std::move(success), std::move(failed));
}

void NSObject_MVPayAPI::GetMyDiscountMoneyWithsuccess(const Self&,
                                                      Success<GetMyDiscountResult> success,
                                                      Failed failed) {
  auto& store = session();
  // Unlike the platform-currency balance, this one is asked for with the game as well, sent under
  // "c".
  sendQuery<GetMyDiscountResult>(
      kMVAPIVoucherBalance,
      Body().text("z", store.appID()).text("b", store.userName()).text("c", store.gameID()).value(),
      "z", "c", std::move(success), std::move(failed));
}

void NSObject_MVPayAPI::GetServiceQQAndPhonesuccess(const Self&, Success<HelpQQAndTel> success,
                                                    Failed failed) {
  // Asks by application alone, so it does not depend on a user being logged in.
  sendQuery<HelpQQAndTel>(kMVAPICustomerService, Body().text("z", session().appID()).value(),
                          "code", "msg", std::move(success), std::move(failed));
}

void NSObject_MVPayAPI::payRecordsWithStatus(const Self&, const Value& status, const Value& page,
                                             Success<OrderRecords> success, Failed failed) {
  auto& store = session();
  // status and page are passed through unchecked under "c" and "d"; a nil one goes out as an empty
  // text.
  sendQuery<OrderRecords>(kMVAPIPayRecords,
                          Body()
                              .text("z", store.userName())
                              .text("b", store.appID())
                              .text("c", status)
                              .text("d", page)
                              .value(),
                          "code", "msg", std::move(success), std::move(failed));
}

void NSObject_MVPayAPI::getGameDetailInfosuccess(const Self&, ReplySuccess success, Failed failed) {
  auto& store = session();
  // Posts directly and not through sendQuery, because the caller gets the raw "data" value, while
  // sendQuery builds a model from the whole reply.
  postQuery(
      kGameDetailPath, Body().text("z", store.appID()).text("b", store.gameID()).value(),
      [success, failed](const Value& reply) {
        if (!isOne(reply["code"])) {
          if (failed) failed(message(reply, "msg"));
          return;
        }
        if (success) success(reply["data"]);
      },
      [failed](const os::ErrorPtr&) {
        if (failed) failed(Value(kCannotConnect));
      });
}

void NSObject_MVPayAPI::GetPayWayssuccess(const Self&, ReplySuccess success, Failed failed) {
  auto& store = session();
  postQuery(
      kMVAPIPayWays,
      Body()
          .text("z", store.appID())
          .text("b", store.gameID())
          .text("h", advertisingId())
          .text("os", "ios")
          .value(),
      [success, failed](const Value& reply) {
        if (!isOne(reply["code"])) {
          if (failed) failed(message(reply, "msg"));
          return;
        }
        // Takes the first entry whose "z" reads as 2 and hands on its "d". With entries of "z" 1,
        // 2 and 2, the second entry's "d" is passed and the third is not looked at.
        for (const Value& way : reply["data"].items()) {
          if (way["z"].intValue() != 2) continue;
          if (success) success(way["d"]);
          // Leaves the whole block, not just the loop; otherwise a match would run on into the
          // failure below and the caller would hear both.
          return;
        }
        // No way the caller asked for: a failure, so nobody waits for ever.
        if (failed) failed(Value(kServerError));
      },
      [failed](const os::ErrorPtr&) {
        if (failed) failed(Value(kCannotConnect));
      });
}

void NSObject_MVPayAPI::getGiffCodeForInfoid(const Self&, const Value&, ReplySuccess, Failed) {}

void NSObject_MVPayAPI::GetGamePresentHtmlsuccess(const Self&, ReplySuccess, Failed) {}

// --- the cashier's screens ---------------------------------------------------------------------

void NSObject_MVPayAPI::cashierPayWaysWithSuccess(const Self&, ReplySuccess success,
                                                  std::function<void()> failed) {
  auto& store = session();
  // Asks the same path as GetPayWayssuccess but as a scrambled post and with other keys: the user
  // name goes as "zz" and the channel as "bb".
  postScrambled(
      kMVAPIPayWays,
      Body()
          .text("zz", store.userName())
          .text("z", store.appID())
          .text("b", store.gameID())
          .text("bb", store.chanelid())
          .text("os", "ios")
          .value(),
      [success](const Value& reply) {
        // The whole reply is passed on without a look at its status, so a refusal by the server
        // also arrives here and the caller has to check for it.
        if (success) success(reply);
      },
      [failed](const os::ErrorPtr&) {
        if (failed) failed();
      });
}

void NSObject_MVPayAPI::getCouponsWithMoney(
    const Self&, const Value& money,
    std::function<void(std::vector<std::shared_ptr<MVCouponsModel>>)> success, Failed failed) {
  auto& store = session();
  postQuery(
      kMVAPIGetCoupons,
      Body()
          .text("z", store.userName())
          .text("b", store.appID())
          .text("e", store.gameID())
          .text("f", store.chanelid())
          .text("mm", money)
          .value(),
      [success, failed](const Value& reply) {
        // Reads the status as a number through field, where most queries use isOne.
        if (field(reply, "code") != 1) {
          if (failed) failed(message(reply, "msg"));
          return;
        }
        // The vector may turn out empty, so callers should be ready for a success without coupons.
        if (success) success(MVCouponsModel::modelsWithReply(reply));
      },
      [failed](const os::ErrorPtr&) {
        if (failed) failed(Value(kCannotConnect));
      });
}

void NSObject_MVPayAPI::getUserSuccessWithAnswer(
    const Self&, std::function<void(bool paid)> answered,
    std::function<void(const os::ErrorPtr& error)> failed) {
  // Asks by user name only; no order number is sent, so the answer is not tied to an order the
  // caller could name.
  postQuery(
      kMVAPIPayResult, Body().text("z", session().userName()).value(),
      [answered](const Value& reply) {
        // A reply that does not say 1, or has no "z" at all, is answered as not paid. Only a
        // transport error goes to failed, so the caller can tell "not paid" from "could not ask".
        if (answered) answered(isOne(reply["z"]));
      },
      [failed](const os::ErrorPtr& error) {
        if (failed) failed(error);
      });
}
