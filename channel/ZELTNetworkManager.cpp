/*
 * Builds GET and POST requests from a parameter dictionary, runs them on one shared session and
 * sorts each ending into success, failure or unknown outcome. Both methods follow the same path:
 * build the request, start a task, pass what comes back through finish(), and let a deliver lambda
 * pick the block to call. GET's lambda hops to the main queue, while POST's stays on the session's
 * queue and may raise the HUD. The limits and the session live in one state behind a mutex;
 * changing a limit drops the session, and session() makes the next one from the new values.
 */
#include "channel/ZELTNetworkManager.h"

#include <mutex>

#include "channel/ZELTProgressHUD.h"
#include "os/base/Describe.h"
#include "os/base/Log.h"
#include "os/base/NoDestructor.h"
#include "os/base/Strings.h"
#include "os/dispatch/Queue.h"
#include "os/foundation/JSONSerialization.h"
#include "os/net/HTTPURLResponse.h"
#include "os/net/URLError.h"
#include "os/net/URLSessionConfiguration.h"

namespace {

constexpr const char* kResponseErrorKey = "com.sdpnet.serialization.response.error.response";

// The channel's own session and the limits it is made with.
struct ChannelSession {
  std::mutex mutex;
  double timeoutInterval = ZELTNetworkManager::kDefaultTimeoutInterval;
  std::int64_t maximumResponseBodyLength = ZELTNetworkManager::kMaximumResponseBodyLength;
  os::net::URLSessionPtr session;  // made on first use and after a change of limits
};

// The state is never destroyed, so a request or a late reply during program exit still finds a
// live mutex.
ChannelSession& channelSession() {
  static os::NoDestructor<ChannelSession> state;
  return *state;
}

// Runs the change under the lock; when it changed a limit, the next request
// gets a new session and the old one finishes what it runs, then goes away.
void changeLimits(const std::function<bool(ChannelSession&)>& change) {
  ChannelSession& state = channelSession();
  os::net::URLSessionPtr old;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    // Moving the pointer out leaves state.session null, which is what tells session() to make a
    // new one. The change must return false when nothing differs, or a running session would be
    // replaced for no reason.
    if (change(state)) old = std::move(state.session);
  }
  // Done after the lock is released: the mutex is not recursive, so anything run from here that
  // asked for a limit or the session would otherwise deadlock.
  if (old) old->finishTasksAndInvalidate();
}

const char kHex[] = "0123456789ABCDEF";

void appendEscaped(std::string& out, unsigned char byte) {
  // The high four bits come first, then the low four: "&" is 0x26 and becomes "%26".
  out += '%';
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
}

bool isUnreserved(unsigned char c) {
  // The ranges are spelled out so that the answer does not depend on the locale, and every byte
  // from 0x80 up is refused.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// A key or value of a form: everything but the unreserved characters as %XX.
std::string formEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Works byte by byte, so a character of several UTF-8 bytes becomes several escapes: C3 A9 turns
  // into "%C3%A9".
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (isUnreserved(c)) {
      out += ch;
    } else {
      appendEscaped(out, c);
    }
  }
  return out;
}

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// An address escaped once: characters a query may not hold become %XX, while
// a "%XX" escape already in the text stays as it is.
std::string escapedOnce(std::string_view text) {
  static const os::CharacterSet allowed = os::CharacterSet::URLQueryAllowed();
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The cast matters where char is signed: a byte from 0x80 up would be negative there and pass
    // the c < 0x80 test below.
    const auto c = static_cast<unsigned char>(text[i]);
    // Only a "%" followed by two hex digits counts as an escape; any other is itself escaped.
    // "50%&a=%41" becomes "50%25&a=%41".
    if (c == '%' && i + 2 < text.size() && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2])) {
      out.append(text.substr(i, 3));
      i += 2;
    } else if (c < 0x80 && c != '%' && allowed.contains(c)) {
      out += static_cast<char>(c);
    } else {
      appendEscaped(out, c);
    }
  }
  return out;
}

// What a finished exchange comes to: the parsed reply, or the failure text
// (nil for 401) and whether the outcome is unknown.
struct Finished {
  bool succeeded = false;
  os::Value reply;
  os::Value message;
  bool outcomeUnknown = false;
};

Finished failed(os::Value message) { return {false, os::Value(), std::move(message)}; }

Finished finishReply(const std::optional<os::Data>& data, const os::net::URLResponsePtr& response,
                     const os::ErrorPtr& error) {
  // With neither an error nor data, the null error gives the unknown-error text.
  if (error || !data) return failed(ZELTNetworkManager::failureTextForError(error));
  // The status is judged before the body, so an error page that happens to be valid JSON still
  // fails. A response that is not HTTP has no status and goes straight to parsing.
  if (auto http = os::net::asHTTPResponse(response)) {
    const int status = http->statusCode();
    if (status < 200 || status > 299) {
      os::log("channel reply refused: HTTP status %d (%ld bytes)", status,
              static_cast<long>(data->size()));
      return failed(ZELTNetworkManager::showErrorInfoWithStatusCode(status));
    }
  }
  os::ErrorPtr parseError;
  os::Value reply;
  // An empty body skips the parser and leaves reply nil, so the test below refuses it like an
  // unreadable one.
  if (!data->empty()) {
    reply = os::foundation::JSONSerialization::JSONObjectWithData(
        *data, os::foundation::kJSONReadingMutableContainers, &parseError);
  }
  if (reply.isNil() || parseError) {
    os::log("channel reply is no JSON text (%ld bytes)", static_cast<long>(data->size()));
    return failed(
        ZELTNetworkManager::showErrorInfoWithStatusCode(os::net::kURLErrorCannotParseResponse));
  }
  return {true, std::move(reply), os::Value()};
}

Finished finish(const os::net::URLRequest& request, const std::optional<os::Data>& data,
                const os::net::URLResponsePtr& response, const os::ErrorPtr& error) {
  Finished finished = finishReply(data, response, error);
  // A refused status or body arrives here with a null error, since the transport itself did its
  // work; the decision then rests on whether the request changes state.
  if (!finished.succeeded && ZELTNetworkManager::outcomeUnknown(request, error)) {
    finished.outcomeUnknown = true;
    // Only the path is logged, because the query of a GET address carries the request's
    // parameters.
    os::log("channel request %@ ended without an answer: its outcome is unknown",
            os::Value(request.URL() ? request.URL()->path() : std::string()));
  }
  return finished;
}

os::ErrorPtr badURLError(const std::string& url) {
  return os::Error::make(os::kURLErrorDomain, os::net::kURLErrorUnsupportedURL,
                         os::Value::dict({{os::kURLErrorFailingURLStringErrorKey, url}}));
}

}  // namespace

double ZELTNetworkManager::timeoutInterval() {
  ChannelSession& state = channelSession();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.timeoutInterval;
}

void ZELTNetworkManager::setTimeoutInterval(double seconds) {
  // Written as "> 0" so that a NaN also falls back to the default; stored, it would never compare
  // equal below and every call would drop the session.
  const double value = seconds > 0 ? seconds : kDefaultTimeoutInterval;
  changeLimits([value](ChannelSession& state) {
    if (state.timeoutInterval == value) return false;
    state.timeoutInterval = value;
    return true;
  });
}

std::int64_t ZELTNetworkManager::maximumResponseBodyLength() {
  ChannelSession& state = channelSession();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.maximumResponseBodyLength;
}

void ZELTNetworkManager::setMaximumResponseBodyLength(std::int64_t bytes) {
  // Zero is let through here, unlike for the time-out, because it is a meaningful value for the
  // cap.
  const std::int64_t value = bytes >= 0 ? bytes : kMaximumResponseBodyLength;
  changeLimits([value](ChannelSession& state) {
    if (state.maximumResponseBodyLength == value) return false;
    state.maximumResponseBodyLength = value;
    return true;
  });
}

os::net::URLSessionPtr ZELTNetworkManager::session() {
  ChannelSession& state = channelSession();
  std::lock_guard<std::mutex> lock(state.mutex);
  // Checked and filled under the lock, so two threads making their first requests together share
  // one session.
  if (!state.session) {
    os::net::URLSessionConfiguration configuration =
        os::net::URLSessionConfiguration::defaultSessionConfiguration();
    configuration.timeoutIntervalForRequest = state.timeoutInterval;
    configuration.timeoutIntervalForResource = state.timeoutInterval;
    configuration.maximumResponseBodyLength = state.maximumResponseBodyLength;
    state.session = os::net::URLSession::sessionWithConfiguration(configuration);
  }
  return state.session;
}

std::string ZELTNetworkManager::dealWithParam(const os::Value& params) {
  std::string text;
  params.forEach([&](const std::string& key, const os::Value& value) {
    // Every entry ends in "&", the last one too: a = 1 and b = "x y" give "a=1&b=x%20y&".
    text += formEscaped(key) + "=" + formEscaped(os::describe(value)) + "&";
    return true;
  });
  return text;
}

os::Value ZELTNetworkManager::showErrorInfoWithStatusCode(std::int64_t code) {
  // HTTP statuses and URL error codes share this switch without clashing, as the former are
  // positive and the latter negative.
  switch (code) {
    case 500:
      return "服务器异常！";
    case -1001:
      return "网络请求超时，请稍后重试！";
    case -1002:
      return "不支持的URL！";
    case -1003:
      return "未能找到指定的服务器！";
    case -1004:
      return "服务器连接失败！";
    case -1005:
      return "连接丢失，请稍后重试！";
    case -1009:
      return "互联网连接似乎是离线！";
    case -1012:
      return "操作无法完成！";
    default:
      return "网络请求发生未知错误，请稍后再试！";
  }
}

os::Value ZELTNetworkManager::failureTextForError(const os::ErrorPtr& error) {
  if (!error) return showErrorInfoWithStatusCode(0);
  if (auto response = error->userInfo()[kResponseErrorKey].objectAs<os::net::HTTPURLResponse>()) {
    // A status carried in the error wins over the error's own code; a status of 0 counts as none
    // and falls through to the code.
    if (response->statusCode() != 0) return showErrorInfoWithStatusCode(response->statusCode());
  }
  return showErrorInfoWithStatusCode(error->code());
}

std::string ZELTNetworkManager::escapedGETAddress(const std::string& url, const os::Value& params) {
  std::string text = url;
  const std::string query = dealWithParam(params);
  // Without parameters the address gets no "?". Otherwise "p" with a = b becomes "p?a=b&", "p?x=1"
  // becomes "p?x=1&a=b&", and an address already ending in "?" or "&" gets no second separator.
  if (!query.empty()) {
    // The query joins the address after "?" (or "&" when it has one already).
    if (text.find('?') == std::string::npos) {
      text += '?';
    } else if (text.back() != '?' && text.back() != '&') {
      text += '&';
    }
    text += query;
  }
  // Escaping the joined text leaves the parameters' own escapes alone: a "&" inside a value is
  // "%26" by now and does not become "%2526".
  return escapedOnce(text);
}

const std::vector<std::string_view>& ZELTNetworkManager::readPaths() {
  // Listing a path here permits the transport to send it again, so only addresses that change
  // nothing on the server belong in it. Entries have no leading "/", as isRead() looks for that
  // itself.
  static const std::vector<std::string_view> kPaths = {
      // the menu and the stores' lists
      "menu/new", "store/gmgoods", "store/vipgoods", "levelstore/goodsnew", "timestore/goodsnew",
      "infiniteres/goodsnew", "infiniteres/welfareturntable", "infiniteres/superwelfareturntable",
      // the gift pop-ups' state
      "luck/index", "freevideogift/index"};
  return kPaths;
}

bool ZELTNetworkManager::isRead(const os::URL& address) {
  const std::string path = address.path();
  for (std::string_view read : readPaths()) {
    // The path must be longer than the entry, or the index of the "/" before it would wrap below
    // zero. "/api/menu/new" matches "menu/new", but "/api/submenu/new" does not, because a "b"
    // stands before the match.
    if (path.size() > read.size() &&
        path.compare(path.size() - read.size(), read.size(), read.data(), read.size()) == 0 &&
        path[path.size() - read.size() - 1] == '/')
      return true;
  }
  return false;
}

// The requests are built in place in the optional they are returned in: gcc
// saw the empty body of a request moved into an optional as uninitialised.
std::optional<os::net::URLRequest> ZELTNetworkManager::requestForGET(const std::string& url,
                                                                     const os::Value& params) {
  std::optional<os::net::URLRequest> request;
  os::URLPtr address = os::URL::parse(escapedGETAddress(url, params));
  if (!address) return request;
  request.emplace(address);
  request->setTimeoutInterval(timeoutInterval());
  // The flag follows the path and not the method, so a GET to an unlisted path is also sent at
  // most once.
  request->setHTTPShouldSendAtMostOnce(!isRead(*address));
  return request;
}

std::optional<os::net::URLRequest> ZELTNetworkManager::requestForPOST(const std::string& url,
                                                                      const os::Value& params) {
  std::optional<os::net::URLRequest> request;
  // The address is parsed as given; unlike a GET's it does not go through escapedOnce(), and the
  // parameters travel in the body.
  os::URLPtr address = os::URL::parse(url);
  if (!address) return request;
  request.emplace(address);
  request->setHTTPMethod("POST");
  const std::string body = dealWithParam(params);
  request->setHTTPBody(os::dataFromString(body));
  request->setValue(std::string("application/x-www-form-urlencoded"), "Content-Type");
  // The escaped body is plain ASCII, so its length in characters is also its length in bytes.
  request->setValue(os::format("%ld", static_cast<std::int64_t>(body.size())), "Content-Length");
  request->setTimeoutInterval(timeoutInterval());
  request->setHTTPShouldSendAtMostOnce(!isRead(*address));
  return request;
}

bool ZELTNetworkManager::outcomeUnknown(const os::net::URLRequest& request,
                                        const os::ErrorPtr& error) {
  return request.HTTPShouldSendAtMostOnce() && !os::net::requestNeverReachedServer(error);
}

void ZELTNetworkManager::getWithURL(const std::string& url, const os::Value& params,
                                    SuccessBlock success, FailureBlock failure) {
  // The empty unknown block makes an unknown outcome fall through to the failure block.
  getWithURL(url, params, std::move(success), std::move(failure), nullptr);
}

void ZELTNetworkManager::getWithURL(const std::string& url, const os::Value& params,
                                    SuccessBlock success, FailureBlock failure,
                                    OutcomeUnknownBlock unknown) {
  auto deliver = [success = std::move(success), failure = std::move(failure),
                  unknown = std::move(unknown)](Finished finished) {
    // Always queued, even for a bad address, so a caller on the main queue gets control back
    // before any of its blocks runs.
    os::dispatch::mainQueue()->async([success, failure, unknown, finished = std::move(finished)] {
      if (finished.succeeded) {
        if (success) success(finished.reply);
      } else if (finished.outcomeUnknown && unknown) {
        unknown(finished.message);
      } else if (failure) {
        failure(finished.message);
      }
    });
  };
  auto request = requestForGET(url, params);
  if (!request) {
    // This result bypasses finish(), so outcomeUnknown stays false: nothing was sent, and the end
    // goes to the failure block even when an unknown block was given.
    deliver(failed(failureTextForError(badURLError(url))));
    return;
  }
  // The handler keeps its own copy of the request, as the local one is gone by the time the reply
  // comes and finish() needs its at-most-once flag.
  auto task = session()->dataTaskWithRequest_completionHandler(
      *request, [deliver, sent = *request](std::optional<os::Data> data,
                                           os::net::URLResponsePtr response, os::ErrorPtr error) {
        deliver(finish(sent, data, response, error));
      });
  // A task is created suspended; without this call nothing is sent and no block ever runs.
  task->resume();
}

void ZELTNetworkManager::PostWithURL(const std::string& url, const os::Value& params,
                                     SuccessBlock success, FailureBlock failure) {
  PostWithURL(url, params, std::move(success), std::move(failure), nullptr);
}

void ZELTNetworkManager::PostWithURL(const std::string& url, const os::Value& params,
                                     SuccessBlock success, FailureBlock failure,
                                     OutcomeUnknownBlock unknown) {
  // Runs on the session's queue, where the reply arrives.
  auto deliver = [success = std::move(success), failure = std::move(failure),
                  unknown = std::move(unknown)](const Finished& finished) {
    if (finished.succeeded) {
      if (success) success(finished.reply);
      return;
    }
    // Leaves before the HUD call below, so no failure is shown for work the server may have done.
    // Without an unknown block the end is treated as a plain failure, HUD included.
    if (finished.outcomeUnknown && unknown) {
      unknown(finished.message);
      return;
    }
    if (finished.message.isString()) ZELTProgressHUD::showErrorWithStatus(finished.message.str());
    if (failure) failure(finished.message);
  };
  // Taken before the request is built, because a bad address needs this session's queue too.
  auto channel = session();
  auto request = requestForPOST(url, params);
  if (!request) {
    // Queued and not called directly, so that the failure block runs on the same queue as for a
    // real reply and not inside the caller's own call.
    channel->delegateQueue()->addOperationWithBlock(
        [deliver, message = failureTextForError(badURLError(url))] { deliver(failed(message)); });
    return;
  }
  auto task = channel->dataTaskWithRequest_completionHandler(
      *request, [deliver, sent = *request](std::optional<os::Data> data,
                                           os::net::URLResponsePtr response, os::ErrorPtr error) {
        deliver(finish(sent, data, response, error));
      });
  task->resume();
}

os::Value ZELTNetworkManager::deleteNull(const os::Value& dictionary) {
  os::MutableDict result;
  dictionary.forEach([&](const std::string& key, const os::Value& value) {
    // Only this level is looked at: a nested dictionary or array is copied as it stands, nulls
    // included. The text must be exactly "(null)"; a longer text containing it is kept.
    if (value.isNull() || (value.isString() && value.str() == "(null)")) {
      result.set(key, "");
    } else {
      result.set(key, value);
    }
    return true;
  });
  return result.value();
}
