// ZELTStoreServer: how the store screens talk to the channel game server.
//
// Loads are GETs of a whole address (base address, path and query; values
// written as their "%@" texts, "(null)" when absent): the reply arrives on
// the main queue; a load that fails (no reply, an HTTP error, a body that is
// no JSON or over the client's limit) shows the client's failure text in the
// HUD. A load of an earlier login, or one its screen no longer waits for
// (a closed hall), is dropped whole: no reply block, no HUD. Purchases are POSTs of a form to base
// address and path: the reply arrives on the channel session's queue, where only the HUD and the
// order notice may be touched. Failure blocks of the store screens do nothing (the client shows its
// own HUD for a failed POST), so none is taken.
//
// A reply is accepted when the "%@" text of its "status" is "200" (the number
// 200 and the text "200" alike; a missing status is refused). A refusal of a
// request the player started shows the error HUD with the text of "msg" (cut
// to what the HUD shows; the client's unknown-error text when it is missing,
// empty or no text or number); a refused load stays silent.
//
// Signing: every purchase sends a new "random" (five digits) and "sign", the
// lower-case hexadecimal MD5 of its sign fields' texts in the order the
// endpoint gives, then random, then the store key, without separators.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "os/base/Value.h"

class ZELTStoreServer {
 public:
  using ReplyBlock = std::function<void(const os::Value& reply)>;

  // The key every purchase signature ends with.
  static constexpr const char* kStoreKey = "5f3c9e1a7b2d4086c1e8f0a3b6d9c274";

  // One field of a load's query: its name and its "%@" text.
  using QueryField = std::pair<const char*, std::string>;
  // "path?name=value&..." with each value percent-encoded as a query
  // component (everything but ASCII letters, digits and "-._~" as %XX), so
  // a role value or setting holding "&", "=", "#" or spaces stays one value.
  // Every load address of the store screens is made here.
  static std::string pathWithQuery(const std::string& path, std::vector<QueryField> fields);
  // A text as one query component.
  static std::string queryComponent(const std::string& text);

  // GET of the channel game server's base address followed by pathAndQuery.
  static void get(const std::string& pathAndQuery, ReplyBlock reply);
  // The same GET; failed runs on the main queue too (after the HUD) when no
  // reply came, for a screen that must know its request is over.
  static void get(const std::string& pathAndQuery, ReplyBlock reply, std::function<void()> failed);
  // The same GET for a load its screen may no longer wait for when it ends:
  // wanted (main queue; empty: always) says whether it still does. A load
  // nobody waits for ends without its reply block, its failure HUD or
  // failed, and is logged.
  static void get(const std::string& pathAndQuery, ReplyBlock reply, std::function<void()> failed,
                  std::function<bool()> wanted);

  // The login the store's loads belong to: the channel core moves it on
  // (loginEnded) wherever it moves its store epoch on, at every logout and
  // store reset, so every load begun before then ends as one nobody waits
  // for. Kept here, not read from the core, so the store's screens need
  // nothing of the core to load. Main queue.
  static unsigned long currentLogin() { return loginCounter(); }
  static void loginEnded() { ++loginCounter(); }

  // POST of the form fields (a dictionary of texts) to base address + path.
  static void post(const std::string& path, const os::Value& fields, ReplyBlock reply);

  // A claim of the store screens, under ZELTClaim's rule: answered gets a
  // well-formed answer; a claim that never reached the server shows the
  // client's text in the HUD, then runs failed; an unknown outcome runs
  // unknown, which loads the claim's state again before the control is
  // offered again. failed and unknown run on the main queue, and none of
  // the blocks runs for a claim of an earlier login. getClaim: a GET of
  // base address + pathAndQuery, answered on the main queue; postClaim: a
  // POST of the form to base address + path, answered on the channel
  // session's queue.
  static void getClaim(const std::string& pathAndQuery, ReplyBlock answered,
                       std::function<void()> failed, std::function<void()> unknown);
  static void postClaim(const std::string& path, const os::Value& fields, ReplyBlock answered,
                        std::function<void()> failed, std::function<void()> unknown);

  static bool isAccepted(const os::Value& reply);
  // The error HUD with the reply's "msg" (see above). Any queue.
  static void showRefusal(const os::Value& reply);

  // A new "random" text.
  static std::string randomText();
  // The "sign" of the field texts (in signing order) and the random text.
  static std::string sign(const std::vector<std::string>& fields, const std::string& random);

  // The store order notice: good name, id and money as the model holds them
  // ("(null)" for a missing one), order id and remark the "%@" texts of the
  // reply's "data".
  static os::Value orderNotice(const os::Value& goodName, const os::Value& goodId,
                               const os::Value& reply, const os::Value& money);
  // Posts the notification with the notice, on the calling queue.
  static void postOrderNotice(const char* notificationName, const os::Value& notice);

  // A purchase a store screen starts for one good.
  struct Order {
    std::string path;                   // "charge/order", "charge/levelorder", ...
    std::string goodId;                 // the "good_id" text
    std::optional<std::string> remark;  // sent and signed after good_id when present
    const char* notificationName;
    os::Value goodName, modelGoodId, money;  // the order notice's, as the model holds them
  };
  // Signs and posts the order with the role fields of userInfo (the JSON
  // text of the role context the hall hands its screens). A refusal shows
  // the error HUD; an accepted reply posts the order notice.
  static void placeOrder(const std::string& userInfo, const Order& order);

 private:
  static unsigned long& loginCounter() {
    static unsigned long login = 0;
    return login;
  }
};
