/*
 * Builds the POST request of an RPC call and turns its reply into a decoded result or an error.
 * make() encodes the parameters into a form body and adds the ETag of a cached reply, if there is
 * one. When the exchange ends, didFinish() maps a transport error to an RPC error, or else swaps a
 * 304 for the cached reply, or stores a fresh one, and then decodes it. lock_ guards the result
 * and is held through start() and didFinish(); it is recursive because these call methods that
 * take it again.
 */
#include "rpc/ZRRpcOperation.h"

#include "os/base/Log.h"
#include "os/base/Strings.h"
#include "os/foundation/UUID.h"
#include "os/net/HTTPURLResponse.h"
#include "os/net/URLError.h"
#include "rpc/ZRJsonEncoder.h"
#include "rpc/ZRRpcReply.h"
#include "rpc/ZRRpcUtils.h"
#include "rpc/ZRURLCache.h"

namespace {

constexpr int kHTTPNotModified = 304;

// Every byte except ASCII letters, digits and "-_.~" as "%XX".
void appendPercentEncoded(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  // Bytes are read as unsigned so that c >> 4 stays within 0 to 15 for UTF-8 bytes above 0x7F. For
  // example, '/' is 0x2F: 2 and 15 index kHex, giving "%2F".
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
}

std::string lowercase(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

}  // namespace

ZRRpcOperation::ZRRpcOperation(os::net::URLRequest request, ZRRpcMethodPtr method, os::Value params)
    : ZRRpcBaseOperation(std::move(request)),
      method_(method ? std::move(method) : std::make_shared<ZRRpcMethod>()),
      params_(std::move(params)) {}

os::Data ZRRpcOperation::buildRequestData(const ZRRpcMethod& method, const os::Value& params) {
  ZRJsonEncoder encoder;
  const std::string& json = encoder.encodeObject(params);
  std::string body = "operationType=";
  body += method.operationType;
  body += "&requestData=";
  // Empty encoder output is sent as an empty list. Otherwise the JSON is escaped, so '&' or '='
  // inside it cannot split the form: the text [1] gives "requestData=%5B1%5D".
  if (json.empty()) {
    body += "[]";
  } else {
    appendPercentEncoded(body, json);
  }
  return os::Data(body.begin(), body.end());
}

std::shared_ptr<ZRRpcOperation> ZRRpcOperation::make(os::URLPtr url, ZRRpcMethodPtr method,
                                                     os::Value params, double timeout) {
  os::net::URLRequest request(std::move(url),
                              os::net::URLRequestCachePolicy::UseProtocolCachePolicy, timeout);
  request.setTimeoutIntervalForResource(timeout);
  request.setMaximumResponseBodyLength(kMaximumReplyBodyLength);
  request.setHTTPMethod("POST");
  request.setValue("application/x-www-form-urlencoded; charset=utf-8", "Content-Type");
  request.setValue(lowercase(os::foundation::UUID().UUIDString()), "uuid");
  request.setValue("Keep-Alive", "Connection");
  // The body must be built before method and params are moved into the operation at the end.
  os::Data body = buildRequestData(method ? *method : ZRRpcMethod(), params);
  if (!body.empty()) {
    request.setValue(std::to_string(body.size()), "Content-Length");
    request.setHTTPBody(std::move(body));
  }
  // Keyed by the body as built here, before any compression at start.
  if (auto etag = ZRURLCache::sharedCache()->ETagForRequest(request); etag && !etag->empty()) {
    // This header lets the server answer 304 without a body; didFinish() then takes the body from
    // the cache.
    request.setValue(*etag, "If-None-Match");
  }
  return std::make_shared<ZRRpcOperation>(std::move(request), std::move(method), std::move(params));
}

std::shared_ptr<ZRRpcOperation> ZRRpcOperation::copy() const {
  auto request = this->request();
  // Going through make() gives the copy a new uuid, a newly encoded body and a fresh ETag lookup;
  // the response, error and result of this operation are not carried over.
  return make(request ? request->URL() : nullptr, method_, params_);
}

os::Value ZRRpcOperation::resultObject() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return resultObject_;
}

void ZRRpcOperation::setResultObject(os::Value object) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  resultObject_ = std::move(object);
}

void ZRRpcOperation::start() {
  // An operation given its response before it starts finishes at once. The
  // lock is held from the start through the check: the connection, begun on
  // the request thread under the same lock, cannot deliver its own response
  // in between and be taken for a given one, which would end the call
  // before its body has arrived.
  std::lock_guard<std::recursive_mutex> guard(lock_);
  ZRRpcBaseOperation::start();
  // The isExecuting() check keeps finish() from running on an operation that is not, or no longer,
  // executing after the base start.
  if (response() && isExecuting()) finish();
}

void ZRRpcOperation::didStart() { ZRRpcBaseOperation::didStart(); }

void ZRRpcOperation::didFinish() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (os::ErrorPtr transport = error()) {
    // The transport error is kept in the user info of the RPC error that replaces it, so callers
    // can still reach the cause.
    os::Value cause = os::Value::dict({{kZRRpcErrorCauseError, os::Value(transport)}});
    if (transport->code() == os::net::kURLErrorCancelled) {
      setError(
          ZRRpcUtils::errorWithCode(ZRRpcErrorCodeCancelled, "网络已取消", "网络已取消", cause));
    } else {
      setError(
          ZRRpcUtils::errorWithCode(ZRRpcErrorCodeNetwork, "网络无法连接", "网络无法连接", cause));
    }
  } else {
    auto sent = request();
    auto cache = ZRURLCache::sharedCache();
    if (auto http = os::net::asHTTPResponse(response())) {
      if (http->statusCode() == kHTTPNotModified) {
        auto cached = sent ? cache->cachedResponseForRequest(*sent) : nullptr;
        // A 304 brings no body, so response and data both come from the cache. If the entry is
        // gone, both are cleared.
        setResponse(cached ? cached->response() : nullptr);
        setResponseData(cached ? std::optional<os::Data>(cached->data()) : std::nullopt);
        // Drops any text held from the 304 reply, since responseString() is passed to
        // decodeResult() below.
        setResponseString(std::nullopt);
      } else if (sent) {
        cache->storeCachedResponse(
            std::make_shared<os::net::CachedURLResponse>(http, responseData().value_or(os::Data())),
            *sent);
      }
    }
    os::Value result = resultJSON();
    // A nil result skips decoding and leaves resultObject_ as it was.
    if (!result.isNil()) {
      os::ErrorPtr failure;
      os::Value decoded = ZRRpcReply::decodeResult(
          result, method_->returnType, method_->elementClass, responseString(), &failure);
      if (failure) {
        setError(failure);
      } else {
        setResultObject(decoded);
      }
    }
  }
  // The error is read again here because the transport branch and the decoding above can both have
  // set it.
  if (os::ErrorPtr failure = error()) {
    // The reply is logged by its size: its bytes can hold the device's token
    // and may be megabytes long.
    auto data = responseData();
    os::log("operationType=%@\nerror.code=%ld\nerror.userInfo=%@\nresponseData=%@",
            method_->operationType, static_cast<long>(failure->code()), failure->userInfo(),
            data ? os::Value(os::format("<%zu bytes>", data->size())) : os::Value());
  }
  // The base class finishes last, when the result or error is already in place.
  ZRRpcBaseOperation::didFinish();
}
