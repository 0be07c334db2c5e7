/*
 * Builds the aid service's reply texts and picks the default one for a request. The static
 * builders hold no state, so tests can use them both to script replies and as expected text.
 * defaultReply checks path and method first, then the token, then the old aid.
 */
#include "tests/servers/AidServer.h"

#include "os/base/Describe.h"

namespace {
constexpr std::string_view kGetAid = "/get_aid/";

// A missing item reads as an empty string, so callers treat absent and empty alike.
std::string aidQueryItem(const os::testing::HttpRequestRecord& request, const std::string& name) {
  auto it = request.queryItems.find(name);
  return it == request.queryItems.end() ? std::string() : it->second;
}
}  // namespace

std::string AidServer::pathFor(const std::string& appName) {
  return appName + std::string(kGetAid);
}

std::string AidServer::success(const std::string& aid, const std::string& action) {
  return jsonText(os::Value::dict({{"isError", false},
                                   {"status", 200},
                                   {"data", os::Value::dict({{"aid", aid}, {"action", action}})}}));
}

std::string AidServer::error(int status) {
  return jsonText(
      os::Value::dict({{"isError", true}, {"status", status}, {"data", os::Value::dict()}}));
}

std::string AidServer::malformed() {
  return jsonText(os::Value::dict(
      {{"isError", false}, {"status", 200}, {"data", os::Value::dict({{"aid", "AIDX"}})}}));
}

ScriptedJSONServer::Reply AidServer::text(std::string body, int status) {
  return Reply::raw(std::move(body), status, "text/plain; charset=utf-8");
}

std::optional<ScriptedJSONServer::Reply> AidServer::defaultReply(
    const std::string& path, const os::testing::HttpRequestRecord& request) {
  // Compares the path's tail with "get_aid/", 8 characters: "game/get_aid/" has 13, so the
  // comparison starts at 5. The size test must come first, or the unsigned subtraction would wrap
  // on a short path.
  const bool aidPath =
      path.size() > kGetAid.size() - 1 &&
      path.compare(path.size() - (kGetAid.size() - 1), kGetAid.size() - 1, kGetAid.substr(1)) == 0;
  if (!aidPath || request.method != "POST") return std::nullopt;
  if (aidQueryItem(request, "auth[token]").empty()) return text(error(401), 401);
  const std::string oldAid = aidQueryItem(request, "aid");
  if (oldAid.empty()) {
    // Only this branch draws a sequence number; kept aids and 401 replies use none up.
    const std::string aid = os::format("AID%06ld", static_cast<std::int64_t>(nextSequence()));
    return text(success(aid, "new"));
  }
  return text(success(oldAid, "keep"));
}
