// AidServer: local stand-in of the aid service endpoint.
//
// Request: POST "<application name>/get_aid/" with the query items
// "auth[token]", "type", "id" (the device identifier) and "aid" (the old
// aid, may be empty), body "type=focus-c". Reply: a JSON-shaped text
//   {"isError":false,"status":200,"data":{"aid":"<aid>","action":"new"}}
// The default reply issues a new aid ("AID000001", "AID000002", ...) with
// action "new" when the old aid is empty, and gives the old aid back with
// "keep" otherwise; a request without a token is answered as a 401 error
// reply; any other path or method gets 404 with an empty body.
//
// Tests script other replies per application with reply()/replyRaw()/
// replyOnce() on pathFor(name) and the shapes below, faults with fault()
// (delay, drip, closed connection), a refused connection with stop(), and
// read every request from requestsTo(pathFor(name)).
#pragma once

#include <string>

#include "tests/servers/ScriptedJSONServer.h"

class AidServer : public ScriptedJSONServer {
 public:
  // Stops the server before this object goes: a request still being
  // handled would otherwise reach defaultReply() of a half-destroyed object.
  ~AidServer() override { stop(); }
  // "<application name>/get_aid/".
  static std::string pathFor(const std::string& appName);

  // Reply bodies (texts in the service's shape).
  static std::string success(const std::string& aid, const std::string& action);
  // {"isError":true,"status":<status>,"data":{}}.
  static std::string error(int status);
  // A success reply without the "action" entry the client's scan needs.
  static std::string malformed();

  // A reply to answer with: the text, HTTP status, text/plain.
  static Reply text(std::string body, int status = 200);

 protected:
  std::optional<Reply> defaultReply(const std::string& path,
                                    const os::testing::HttpRequestRecord& request) override;
};
