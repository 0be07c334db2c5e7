// ScriptedJSONServer: the common ground of the local server stand-ins. A
// loopback os::testing::HttpServer that answers every path from, in this
// order: replies queued for the path (one each, in order), the reply scripted
// for the path, then the stand-in's own default reply of the real server's
// shape (404 with an empty body for a path it does not know). Faults (delay,
// closed connection, garbage, status) are scripted per path on top. Every
// request is recorded with its method, query and form fields.
//
// Paths are written as the system writes them, without the leading "/"
// ("login/index", "menu/new"); a query in a path given here is ignored.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/base/Value.h"
#include "os/testing/HttpServer.h"

class ScriptedJSONServer {
 public:
  // One answer: a JSON body (a Value), or a raw body.
  struct Reply {
    int status = 200;
    os::Value json;  // written as the body when not nil
    // The JSON text of json, written once when the reply is scripted for
    // every later request (reply()): a large scripted reply is answered at
    // once, as a server sending a stored page would, not written again
    // within each request's time.
    std::shared_ptr<const std::string> jsonWritten;
    std::string body;         // the body when json is nil
    std::string contentType;  // "" picks application/json or text/html
    std::vector<std::pair<std::string, std::string>> headers;  // added to the answer
    static Reply JSON(os::Value value, int status = 200);
    static Reply raw(std::string body, int status = 200,
                     std::string contentType = "text/html; charset=utf-8");
    // A redirect (no body) to the address, absolute or relative.
    static Reply redirect(std::string location, int status = 307);
  };
  using Responder = std::function<Reply(const os::testing::HttpRequestRecord& request)>;

  ScriptedJSONServer();
  // A stand-in deriving from this class calls stop() in its own destructor,
  // so no request is handled by its overrides while it is being destroyed.
  virtual ~ScriptedJSONServer();
  ScriptedJSONServer(const ScriptedJSONServer&) = delete;
  ScriptedJSONServer& operator=(const ScriptedJSONServer&) = delete;

  // Starts on 127.0.0.1 and a free port; false when it cannot.
  bool start();
  void stop();
  // Stops and listens again on the same port (HttpServer::restart): every
  // open connection is cut; scripts, state and records stay.
  bool restart();
  // "http://127.0.0.1:<port>/" (with the trailing "/"), and base + path.
  std::string baseURL() const;
  std::string url(std::string_view path) const;

  // --- scripting ---------------------------------------------------------------
  // The reply of every later request to the path, until resetScripts.
  void reply(std::string_view path, os::Value json, int status = 200);
  void replyRaw(std::string_view path, std::string body, int status = 200,
                std::string contentType = "text/html; charset=utf-8");
  void replyWith(std::string_view path, Responder responder);
  // A reply for the next request to the path only (queued in order).
  void replyOnce(std::string_view path, Reply reply);
  // A fault for the path (and, as a prefix, the paths below it); fault.times
  // limits how many requests it spoils.
  void fault(std::string_view path, os::testing::HttpFault fault);
  // Lets requests held at a step of a stepped-body fault for the path go on
  // (HttpServer::releaseStep).
  void releaseStep(std::string_view path, std::size_t count = 1);
  // Back to the default replies, no faults. Records are kept.
  void resetScripts();

  // --- records -----------------------------------------------------------------
  std::vector<os::testing::HttpRequestRecord> requests() const;
  std::vector<os::testing::HttpRequestRecord> requestsTo(std::string_view path) const;
  std::optional<os::testing::HttpRequestRecord> lastRequestTo(std::string_view path) const;
  std::size_t requestCount(std::string_view path) const;
  void clearRequests();

  // The default reply of a path for a request, as the stand-in answers it.
  Reply defaultReplyFor(const os::testing::HttpRequestRecord& request);
  os::testing::HttpServer& http() { return server_; }

  // "/x/y" or "x/y?q" -> "x/y".
  static std::string normalizedPath(std::string_view path);
  // The JSON text of a value as the stand-ins write it (no "\/" escapes).
  static std::string jsonText(const os::Value& value);

 protected:
  // The stand-in's own answer; nullopt for a path it does not know.
  virtual std::optional<Reply> defaultReply(const std::string& path,
                                            const os::testing::HttpRequestRecord& request) = 0;
  // The HTTP answer of a chosen reply (JSON written as text); stand-ins whose
  // server answers in another format override it.
  virtual os::testing::HttpResponse render(const Reply& reply,
                                           const os::testing::HttpRequestRecord& request);
  // A fresh number for order ids and the like (1, 2, ...).
  long nextSequence() { return ++sequence_; }

 private:
  os::testing::HttpResponse respond(const os::testing::HttpRequestRecord& request);

  os::testing::HttpServer server_;
  mutable std::mutex mutex_;
  std::map<std::string, Responder> scripted_;
  std::map<std::string, std::deque<Reply>> queued_;
  std::atomic<long> sequence_{0};
};
