/*
 * Builds the channel's JSON envelopes and picks a default answer by request path. The static
 * builders wrap a payload in "code" and "msg"; defaultReply() compares the path with the header's
 * constants and wraps its own payloads through success(). Replies depend on the request only for
 * the login token, and on server state only for the order number.
 */
#include "tests/servers/ChannelSDKServer.h"

#include "os/base/Describe.h"
#include "os/crypto/Digest.h"

os::Value ChannelSDKServer::success(os::Value data) {
  // The "data" key is left out rather than sent as null; "login/enter" answers this way.
  if (data.isNil()) return os::Value::dict({{"code", "200"}, {"msg", "success"}});
  return os::Value::dict({{"code", "200"}, {"msg", "success"}, {"data", std::move(data)}});
}

os::Value ChannelSDKServer::failure(std::string msg, std::string code) {
  return os::Value::dict({{"code", std::move(code)}, {"msg", std::move(msg)}});
}

os::Value ChannelSDKServer::initWithNotice(std::string title, std::string content, std::string url,
                                           std::string type) {
  return success(os::Value::dict({{"notice_data", os::Value::dict({
                                                      {"notice_url", std::move(url)},
                                                      {"notice_title", std::move(title)},
                                                      {"notice_type", std::move(type)},
                                                      {"notice_content", std::move(content)},
                                                  })}}));
}

std::optional<ScriptedJSONServer::Reply> ChannelSDKServer::defaultReply(
    const std::string& path, const os::testing::HttpRequestRecord& request) {
  if (path == kInit) {
    return Reply::JSON(success(os::Value::dict({{"notice_data", os::Value::dict()}})));
  }
  if (path == kLogin) {
    // A form without "uid" still gets a token of 32 hex digits: the MD5 of "token" alone.
    auto uid = request.form.find("uid");
    const std::string token =
        os::crypto::md5Hex("token" + (uid == request.form.end() ? std::string() : uid->second));
    return Reply::JSON(
        success(os::Value::dict({{"super_user_id", kSuperUserID}, {"token", token}})));
  }
  if (path == kLoginEnter) return Reply::JSON(success());
  if (path == kRole) return Reply::JSON(success(os::Value::dict({{"role_id", kRoleID}})));
  if (path == kOrder) {
    // Pads to six digits, so sequence number 1 gives "ZELT000001"; the cast gives the argument the
    // width that "%ld" reads on 64-bit Linux.
    const std::string orderID = os::format("ZELT%06ld", static_cast<std::int64_t>(nextSequence()));
    return Reply::JSON(success(os::Value::dict({{"order_id", orderID}})));
  }
  // No default for this path; the client then sees a 404.
  return std::nullopt;
}
