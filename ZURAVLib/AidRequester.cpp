/*
 * Builds the request for an aid, sends it in one of two ways and reads the reply by searching for
 * markers in its text. postRest waits and returns the result. postRestAsync keeps its arguments in
 * the object, and the connection's callbacks gather the body and finish the work. Both use
 * makeRequest and aidFromJson, and both store a readable result in AidStorage. The service address
 * and the time-outs are shared by all requesters and guarded by one mutex.
 */
#include "ZURAVLib/AidRequester.h"

#include <mutex>

#include "ZURAVLib/AidStorage.h"
#include "os/base/Log.h"
#include "os/base/NoDestructor.h"
#include "os/base/Strings.h"
#include "os/base/URL.h"

namespace {

// The mutex guards the other three fields; the functions below hold it just long enough to copy or
// set them.
struct ServiceConfig {
  std::mutex mutex;
  std::string url;
  double blockingTimeout = AidRequester::kBlockingTimeout;
  double delegateTimeout = AidRequester::kDelegateTimeout;
};

ServiceConfig& config() {
  // Built on first use and not destroyed at exit, so a request still running on another thread
  // then does not find a dead mutex.
  static os::NoDestructor<ServiceConfig> c;
  return *c;
}

// The member pointer picks which time-out is read under the lock. The mutex is not recursive, so a
// caller must not hold it already.
double timeoutOf(double ServiceConfig::*which) {
  std::lock_guard<std::mutex> lock(config().mutex);
  return config().*which;
}

std::string escaped(const std::string& value) {
  // Everything outside this set is escaped, so a value cannot end its own parameter: "to&ken+1"
  // becomes "to%26ken%2B1".
  static const os::CharacterSet unreserved = os::CharacterSet::fromCharacters(
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~");
  return os::stringByAddingPercentEncodingWithAllowedCharacters(value, unreserved);
}

// The text after the first `marker` in `text` up to the first "," that
// follows it; nullopt when there is no such comma.
std::optional<std::string> valueAfter(const std::string& text, std::string_view marker) {
  // In "{isError:false,status:200," the marker "isError:" is at 1, the value starts at 9 and the
  // comma is at 14, which gives "false".
  const std::size_t at = text.find(marker);
  if (at == std::string::npos) return std::nullopt;
  const std::size_t start = at + marker.size();
  const std::size_t comma = text.find(',', start);
  if (comma == std::string::npos) return std::nullopt;
  return text.substr(start, comma - start);
}

}  // namespace

void AidRequester::setServiceURL(const std::string& url) {
  std::lock_guard<std::mutex> lock(config().mutex);
  config().url = url;
  // An empty address stays empty and does not become "/", so it still means that no service is
  // configured.
  if (!url.empty() && url.back() != '/') config().url.push_back('/');
}

std::string AidRequester::serviceURL() {
  std::lock_guard<std::mutex> lock(config().mutex);
  return config().url;
}

void AidRequester::setTimeouts(double blocking, double delegate) {
  std::lock_guard<std::mutex> lock(config().mutex);
  config().blockingTimeout = blocking > 0 ? blocking : kBlockingTimeout;
  config().delegateTimeout = delegate > 0 ? delegate : kDelegateTimeout;
}

std::string AidRequester::postUrl(const std::string& appName, const std::string& token,
                                  const std::string& zurav, const std::string& oldAid) {
  // The "&" and "=" between parameters are added outside escaped(), which would otherwise encode
  // them as well.
  return serviceURL() + escaped(appName) + "/get_aid/?" + escaped("auth[token]") + "=" +
         escaped(token) + "&type=" + "zurav" + "&id=" + escaped(zurav) + "&aid=" + escaped(oldAid);
}

bool AidRequester::isContainStr(const std::optional<std::string>& text,
                                const std::optional<std::string>& part) {
  // False when either side is missing; an empty part is found in whatever text is present.
  return text && part && text->find(*part) != std::string::npos;
}

std::optional<std::string> AidRequester::aidFromJson(const std::string& reply,
                                                     const std::string& oldAid) {
  std::string text;
  text.reserve(reply.size());
  for (char c : reply) {
    // Without quotes one set of markers fits both quoted and bare keys.
    if (c != '"') text.push_back(c);
  }
  const std::size_t dataAt = text.find("data:{");
  // The markers are looked for ahead of the data object, so a "status:" inside the data is not
  // taken for the reply's own.
  const std::string head = dataAt == std::string::npos ? text : text.substr(0, dataAt);

  std::optional<std::string> error;
  std::optional<std::string> status;
  if (head.find("isError:") != std::string::npos) {
    error = valueAfter(text, "isError:");
    // A marker with no comma after it, as in "{isError:true}", makes the reply unreadable. A
    // marker that is absent altogether leaves the optional empty, and the scan goes on.
    if (!error) return std::nullopt;
  }
  if (head.find("status:") != std::string::npos) {
    status = valueAfter(text, "status:");
    if (!status) return std::nullopt;
  }

  if (error == "true") {
    // The empty string is a result, not a failure: the callers store it and so replace the old
    // aid. Other error replies keep the old aid.
    if (status == "404" || status == "401") return std::string();
    return oldAid;
  }
  if (error == "false" && dataAt != std::string::npos) {
    // 6 is the length of "data:{"; for the sample reply data becomes "aid:ABC,action:new}}".
    const std::string data = text.substr(dataAt + 6);
    const std::size_t actionAt = data.find("action");
    if (actionAt == std::string::npos) return std::nullopt;
    // Runs to the end of the reply, so a "new" within an aid that stands before the action does
    // not count.
    const std::string action = data.substr(actionAt);
    if (isContainStr(action, "new") || isContainStr(action, "changed")) {
      const std::size_t comma = data.find(',');
      const std::size_t aidAt = data.find("aid:");
      // The aid has to come before the first comma. In "aid:ABC,action:new}}" aidAt is 0 and comma
      // is 7, so 3 characters from 4 give "ABC"; with the action first the reply is unreadable.
      if (comma == std::string::npos || aidAt == std::string::npos || aidAt + 4 > comma) {
        return std::nullopt;
      }
      std::string aid = data.substr(aidAt + 4, comma - (aidAt + 4));
      if (!aid.empty()) return aid;
    }
  }
  // Reached by an empty reply, one without "isError:", an action such as "keep", and a new aid
  // that is empty.
  return oldAid;
}

os::net::URLRequest AidRequester::makeRequest(const std::string& appName, const std::string& token,
                                              const std::string& zurav, const std::string& oldAid,
                                              double timeout) {
  os::net::URLRequest request(os::URL::parse(postUrl(appName, token, zurav, oldAid)),
                              os::net::URLRequestCachePolicy::UseProtocolCachePolicy, timeout);
  // The time-out given above restarts with progress; this one limits the exchange as a whole.
  request.setTimeoutIntervalForResource(timeout);
  request.setMaximumResponseBodyLength(kMaximumReplyLength);
  request.setHTTPMethod("POST");
  request.setValue("application/x-www-form-urlencoded", "Content-Type");
  request.setHTTPBody(os::dataFromString("type=focus-c"));
  return request;
}

std::optional<std::string> AidRequester::postRest(const std::string& appName,
                                                  const std::string& token,
                                                  const std::string& zurav,
                                                  const std::string& oldAid) {
  const os::net::URLRequest request =
      makeRequest(appName, token, zurav, oldAid, timeoutOf(&ServiceConfig::blockingTimeout));
  // Stays empty when the address cannot be parsed or no answer comes.
  std::optional<os::Data> body;
  if (request.URL())
    body = os::net::URLConnection::sendSynchronousRequest(request, nullptr, nullptr);
  // No answer reads like an empty reply: the old aid, stored anew.
  auto aid = aidFromJson(body ? os::stringFromData(*body) : std::string(), oldAid);
  // Runs for an unchanged aid too, which renews its stored time.
  if (aid) AidStorage::setAid(*aid, appName);
  return aid;
}

void AidRequester::postRestAsync(const std::string& appName, const std::string& token,
                                 const std::string& zurav, const std::string& oldAid,
                                 const AidProtocolDelegatePtr& delegate) {
  // Set before the connection is made, because the callbacks read these fields. received_ is not
  // cleared here, so each call needs a requester of its own, held by a shared_ptr.
  mAidDelegate_ = delegate;
  mOldAid_ = oldAid;
  mAppName_ = appName;
  const os::net::URLRequest request =
      makeRequest(appName, token, zurav, oldAid, timeoutOf(&ServiceConfig::delegateTimeout));
  os::net::URLConnectionPtr connection;
  if (request.URL())
    connection = os::net::URLConnection::connectionWithRequest(request, shared_from_this());
  report(connection ? kAidEventRequestStarted : kAidEventConnectionFailed, mOldAid_);
  // No callback will follow to release the delegate, so it is let go here.
  if (!connection) mAidDelegate_.reset();
}

void AidRequester::report(std::int64_t event, const std::string& aid) {
  if (mAidDelegate_) mAidDelegate_->onAidEventChanged(event, aid);
}

void AidRequester::connection_didReceiveData(const os::net::URLConnectionPtr&,
                                             const os::Data& data) {
  // Chunks may split a marker, so they are joined and read once at the end.
  received_.insert(received_.end(), data.begin(), data.end());
}

void AidRequester::connection_didFailWithError(const os::net::URLConnectionPtr&,
                                               const os::ErrorPtr& error) {
  // The error's domain and code only: its description and user info carry
  // the request's address, and with it the access token and device id.
  os::log("didFailWithError: %@ %ld", error ? error->domain() : std::string("(null)"),
          static_cast<long>(error ? error->code() : 0));
  report(kAidEventRequestFailed, mOldAid_);
  // Comes after the report, which needs the delegate. Letting go also ends an ownership cycle if
  // the delegate holds this requester.
  mAidDelegate_.reset();
}

void AidRequester::connectionDidFinishLoading(const os::net::URLConnectionPtr&) {
  auto aid = aidFromJson(os::stringFromData(received_), mOldAid_);
  if (aid) {
    // Stored before it is reported, so a delegate that asks for the aid during the callback finds
    // the new one.
    AidStorage::setAid(*aid, mAppName_);
    report(kAidEventAidAvailable, *aid);
  } else {
    report(kAidEventRequestFailed, mOldAid_);
  }
  mAidDelegate_.reset();
}
