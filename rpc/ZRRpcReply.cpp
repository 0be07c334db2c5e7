/*
 * Takes a finished reply from bytes to a typed value in three stages that are called in order: the
 * envelope is parsed, its status is checked, then its result is decoded. Each stage gets what the
 * one before it returned. Failures are reported through *error, which is not written on success,
 * so it should be nil before the call.
 */
#include "rpc/ZRRpcReply.h"

#include "os/base/Describe.h"
#include "os/foundation/JSONSerialization.h"
#include "os/net/HTTPURLResponse.h"
#include "rpc/ZRJsonDecoder.h"
#include "rpc/ZRRpcUtils.h"

namespace {

// A member as text: a string as it is, anything else present as its "%@"
// text, nothing as "".
std::string textOf(const os::Value& v) {
  if (v.isString()) return v.str();
  return v.isNil() ? std::string() : os::describe(v);
}

}  // namespace

os::ErrorPtr ZRRpcReply::badFormatError(const std::optional<std::string>& text,
                                        const os::Value& extra) {
  return ZRRpcUtils::errorWithCode(
      ZRRpcErrorCodeBadFormat,
      os::format("The response string: %@", text ? os::Value(*text) : os::Value()),
      "服务端返回的数据格式不正确。", extra);
}

os::Value ZRRpcReply::parseEnvelope(const os::net::URLResponsePtr& response,
                                    const std::optional<std::string>& text,
                                    const std::optional<os::Data>& data, os::ErrorPtr* error) {
  // A response that is not HTTP has no status to check and goes straight on to the text.
  if (auto http = os::net::asHTTPResponse(response); http && http->statusCode() != 200) {
    *error = ZRRpcUtils::errorWithCode(
        ZRRpcErrorCodeNetwork,
        os::format("服务器返回的 HTTP 状态码: %ld", static_cast<long>(http->statusCode())),
        "系统错误，请稍候再试。");
    return os::Value();
  }
  if (!text || text->empty()) {
    *error = ZRRpcUtils::errorWithCode(ZRRpcErrorCodeEmptyResponse, "服务端返回的数据为空。",
                                       "服务端返回的数据为空。");
    return os::Value();
  }
  os::ErrorPtr parseError;
  // The bytes are what is parsed; the text serves only the emptiness test above and the error
  // message.
  os::Value parsed = os::foundation::JSONSerialization::JSONObjectWithData(
      data ? *data : os::Data(), os::foundation::kJSONReadingMutableContainers, &parseError);
  if (parsed.isNil() || parseError) {
    *error = badFormatError(text);
    return os::Value();
  }
  return parsed;
}

os::Value ZRRpcReply::resultOfEnvelope(const os::Value& envelope, os::ErrorPtr* error) {
  std::int32_t status = envelope["resultStatus"].intValue();
  // A missing "result" also gives nil here, so callers tell success from failure by *error, not by
  // the returned value.
  if (status == kSuccessStatus) return envelope["result"];
  std::string memo = textOf(envelope["memo"]);
  std::string tips = textOf(envelope["tips"]);
  // With status 3001, memo "失败" and no tips, reason and description are both "失败"; with neither
  // text the description is "3001" and the reason is empty but present, which errorWithCode needs
  // to keep the description.
  std::string description = !tips.empty() ? tips : !memo.empty() ? memo : std::to_string(status);
  *error = ZRRpcUtils::errorWithCode(status, memo, description);
  return os::Value();
}

os::Value ZRRpcReply::decodeResult(const os::Value& result, std::string_view returnType,
                                   const os::runtime::Class* elementClass,
                                   const std::optional<std::string>& text, os::ErrorPtr* error) {
  ZRJsonDecoder decoder;
  os::Value decoded = decoder.decodeWithClassName(returnType, elementClass, result);
  if (decoder.failed()) {
    auto cause = os::Error::make(
        decoder.failure()->name, 0,
        os::Value::dict({{os::kLocalizedDescriptionKey, os::Value(decoder.failure()->reason)}}));
    *error = badFormatError(text, os::Value::dict({{os::kUnderlyingErrorKey, os::Value(cause)}}));
    return os::Value();
  }
  return decoded;
}
