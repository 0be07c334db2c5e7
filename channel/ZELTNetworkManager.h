// ZELTNetworkManager: the HTTP client every channel request goes through:
// the channel core's forms to the channel SDK server and the store requests
// of the channel game server.
//
// GET puts the query in the address and delivers its reply on the main
// queue; POST sends a form body and delivers on the channel session's own
// queue (callers hop to the main queue before they touch views).
//
// Limits: every request runs on the channel's own URL session, made from the
// default configuration with a 3 s deadline for the whole exchange
// (timeoutIntervalForResource; the request's own 3 s time-out only catches
// silence) and a 4 MiB cap on the reply body (maximumResponseBodyLength). A
// server that trickles or streams without end fails at 3 s with −1001, a
// larger body (counted after decoding, so a compressed bomb stops there too)
// with −1103.
//
// What reaches which block: a reply with a 2xx status whose body parses as
// JSON goes to the success block (mutable containers; a JSON text of any
// kind, "[]" included). Everything else goes to the failure block with a
// Chinese message (showErrorInfoWithStatusCode): a transport error by its
// code; a status outside 2xx by the status ("服务器异常！" for 500, the
// unknown-error text for the rest, 401 included), whatever its body says; a body
// that is empty or does not parse (HTML, garbage, cut short, a lone
// surrogate escape) by −1017, the unknown-error text. A POST that failed
// also shows its message in the channel HUD. Exactly one block is called;
// an empty block is simply not called. No retry of the client's own; the
// transport sends a request again (once, on a fresh connection) only when it
// is a read (isRead), and never a request that changes state.
//
// Unknown outcome: a request that changes state (a claim, an order, a
// report) ended without a reply the success block takes, and not because it
// provably never reached the server (os::net::requestNeverReachedServer):
// the connection lost after the work, a time-out, a status outside 2xx, a
// body cut short or no JSON. The server may have done the work. A caller
// that gives an OutcomeUnknownBlock gets such an end there instead of the
// failure block (and a POST shows no failure HUD for it): only a reload of
// what the server holds tells what happened. The rule is kept here, once
// (outcomeUnknown), for every channel request.
//
// Escaping: form keys and values are percent-encoded (so "&", "=", "+" and
// spaces reach the server intact); a GET address is escaped once: characters
// a query may not hold are written %XX, escapes already in it stay as they
// are.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/base/Value.h"
#include "os/net/URLRequest.h"
#include "os/net/URLSession.h"

class ZELTNetworkManager {
 public:
  // The reply object (dictionary, array, or nil when the body is not JSON).
  using SuccessBlock = std::function<void(const os::Value& responseObject)>;
  // The failure text (never nil).
  using FailureBlock = std::function<void(const os::Value& message)>;

  // The time-out of every channel request: idle and whole exchange alike.
  static constexpr double kDefaultTimeoutInterval = 3.0;
  // The largest reply body a channel request accepts, in bytes.
  static constexpr std::int64_t kMaximumResponseBodyLength = 4 * 1024 * 1024;

  // GET of the address with the parameters' form text appended as its query
  // (nil or empty parameters: the address alone).
  static void getWithURL(const std::string& url, const os::Value& params, SuccessBlock success,
                         FailureBlock failure);
  // POST of the parameters as a form body to the address.
  static void PostWithURL(const std::string& url, const os::Value& params, SuccessBlock success,
                          FailureBlock failure);
  // The same requests for a caller that tells an unknown outcome (above)
  // from a failure: unknown gets the failure text of such an end; failure
  // gets the rest. Same queues as above.
  using OutcomeUnknownBlock = std::function<void(const os::Value& message)>;
  static void getWithURL(const std::string& url, const os::Value& params, SuccessBlock success,
                         FailureBlock failure, OutcomeUnknownBlock unknown);
  static void PostWithURL(const std::string& url, const os::Value& params, SuccessBlock success,
                          FailureBlock failure, OutcomeUnknownBlock unknown);

  // Whether a request that ended without a reply the success block takes
  // (error: the transport's, nil for a status or body the client refused)
  // left its outcome unknown: it changes state (HTTPShouldSendAtMostOnce)
  // and it did not provably stay short of the server.
  static bool outcomeUnknown(const os::net::URLRequest& request, const os::ErrorPtr& error);

  // The form text: "key=value&" for each entry in the dictionary's order,
  // keys and values ("%@" text) percent-encoded; "" for no entries.
  static std::string dealWithParam(const os::Value& params);
  // The failure text of an HTTP status or URL error code.
  static os::Value showErrorInfoWithStatusCode(std::int64_t code);
  // The failure text of a transport error: by the HTTP status it carries
  // under "com.sdpnet.serialization.response.error.response", else by its
  // own code.
  static os::Value failureTextForError(const os::ErrorPtr& error);

  // The requests as they are sent (nullopt when no URL can be made of the
  // address).
  static std::optional<os::net::URLRequest> requestForGET(const std::string& url,
                                                          const os::Value& params);
  static std::optional<os::net::URLRequest> requestForPOST(const std::string& url,
                                                           const os::Value& params);
  // The address a GET is sent to.
  static std::string escapedGETAddress(const std::string& url, const os::Value& params);

  // Whether a request to the address only reads (its path ends with one of
  // readPaths(), after a "/"): a menu, a store's list, a pop-up's state.
  // Every other request, GET or POST, changes state (a login, a role report,
  // an order, a purchase, a claim, a level report) and is sent at most once
  // (URLRequest's HTTPShouldSendAtMostOnce): never again by the transport
  // after its connection died, whatever the server did, and a redirect is
  // its answer. A path nobody listed is one of those.
  static bool isRead(const os::URL& address);
  static const std::vector<std::string_view>& readPaths();

  // Test hooks: the time-out of new requests, idle and whole exchange
  // (kDefaultTimeoutInterval unless changed; a value <= 0 restores the
  // default), and the reply body cap (kMaximumResponseBodyLength unless
  // changed; 0 means no cap, a value < 0 restores the default). A change
  // takes effect for requests started after it (a new session; requests
  // under way finish on the old one).
  static double timeoutInterval();
  static void setTimeoutInterval(double seconds);
  static std::int64_t maximumResponseBodyLength();
  static void setMaximumResponseBodyLength(std::int64_t bytes);
  // The session requests start on now.
  static os::net::URLSessionPtr session();

  // NSDictionary(ZELTDealNull): a mutable copy with every null object and
  // every "(null)" text replaced by the empty text.
  static os::Value deleteNull(const os::Value& dictionary);
};
