// SecurityRPCGateway: local stand-in of the payment service's security RPC
// gateway. It takes the RPC client's form POSTs to "/mgw.htm":
//
//   body     "operationType=<type>&requestData=<percent-encoded JSON list>"
//            (inflated first when sent with "Content-Encoding: gzip"; split
//            at the first "&requestData=")
//   answer   HTTP 200 and the JSON envelope {"resultStatus":1000,"result":..}
//
// Default results by operation type:
//   "vedize.security.vkeyDFP.staticData.report"
//       {"success":true,"resultCode":"1000","asdid":..,"token":..,
//        "currentTime":"<ms>","version":"3","vkeySwitch":"100",
//        "bugTrackSwitch":"1","appListVer":"1"}
//       asdid: the one sent, or a new one when the report has none;
//   "vedize.security.errorLog.collect"
//       the JSON text "{\"success\":true}"; the payload (web-safe Base64 of
//       "gzip" + the gzip of a JSON object) is decoded into the record;
//   any other type: resultStatus 1000 without a result.
// Tests script other answers per operation type (any result or envelope,
// another resultStatus with "memo" and "tips", an HTTP status, raw bytes, a
// delay) and ETags: with ETags on, an answer carries "ETag" (the quoted MD5
// of its body) and a request whose "If-None-Match" equals it gets 304 with
// no body. Closing without an answer and garbage are scripted for the path
// (os::testing::HttpFault). Every request is recorded with its headers, raw
// body, operation type, decoded parameters and compression.
//
// The online gateway is HTTPS: a stand-in made with TLS options serves over
// TLS with a certificate of its own test authority, which tests trust with
// os::security::TrustedRoots as a profile would on a phone. The default
// stand-in is plain HTTP, as the two test gateways are.
//
// Handlers run on the HTTP server's worker threads; every method here may be
// called from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/base/Value.h"
#include "os/testing/HttpServer.h"

class SecurityRPCGateway {
 public:
  static constexpr const char* kPath = "/mgw.htm";
  static constexpr const char* kStaticDataReport = "vedize.security.vkeyDFP.staticData.report";
  static constexpr const char* kErrorLogCollect = "vedize.security.errorLog.collect";
  static constexpr const char* kErrorLogDelivered = "{\"success\":true}";

  // One call as the gateway read it.
  struct Request {
    os::testing::HttpRequestRecord http;  // method, headers, body as received
    bool compressed = false;              // sent with "Content-Encoding: gzip"
    std::string form;                     // the form body (inflated when compressed)
    std::string operationType;            // as sent (not unescaped)
    std::string requestData;              // the percent-decoded JSON text
    os::Value params;                     // the parsed parameter list (nil: not JSON)
    os::Value errorLog;                   // errorLog.collect: the decoded payload object
    // A parameter (params[i]).
    os::Value param(std::size_t i = 0) const { return params[i]; }
  };

  // One answer.
  struct Reply {
    int httpStatus = 200;
    os::Value envelope;  // the JSON body when not nil
    std::string body;    // the body otherwise
    std::string contentType = "application/json;charset=utf-8";
    std::optional<std::string> etag;  // an "ETag" header of the script's own
    double delay = 0;                 // seconds before answering (server side)
    // Further headers ("Content-Encoding: gzip" for a body given gzipped).
    std::vector<std::pair<std::string, std::string>> headers;

    // {"resultStatus":1000,"result":result} (no "result" when nil).
    static Reply result(os::Value result);
    // {"resultStatus":status,"memo":memo,"tips":tips} (empty texts left out).
    static Reply failure(int resultStatus, std::string memo, std::string tips = "");
    static Reply withEnvelope(os::Value envelope, int httpStatus = 200);
    static Reply raw(std::string body, int httpStatus = 200,
                     std::string contentType = "application/json;charset=utf-8");
    // A body sent with "Content-Encoding: gzip" that inflates to `inflated`
    // bytes of "0" (a few hundred bytes per MiB on the wire).
    static Reply gzipBomb(std::size_t inflated);
  };
  using Responder = std::function<Reply(const Request& request)>;

  SecurityRPCGateway();  // plain HTTP
  // With options.tls, HTTPS with the test authority's certificate.
  explicit SecurityRPCGateway(os::testing::HttpServer::Options options);
  static os::testing::HttpServer::Options tlsOptions();
  ~SecurityRPCGateway();
  SecurityRPCGateway(const SecurityRPCGateway&) = delete;
  SecurityRPCGateway& operator=(const SecurityRPCGateway&) = delete;

  // Starts on 127.0.0.1 and a free port; false when it cannot.
  bool start();
  void stop();
  // "http://127.0.0.1:<port>/mgw.htm" ("https://" with TLS).
  std::string gatewayURL() const;
  // With TLS: the test authority's certificate (DER), to be trusted.
  std::vector<std::uint8_t> authorityCertificateDER() const;

  // --- scripting (per operation type) -------------------------------------
  void reply(std::string_view operationType, Reply reply);
  void replyWith(std::string_view operationType, Responder responder);
  // For the next call of that type only (queued in order).
  void replyOnce(std::string_view operationType, Reply reply);
  // ETag headers on every answer, and 304 for a matching "If-None-Match".
  void setETagsEnabled(bool enabled) { etags_ = enabled; }
  // A fault of the whole path (see os::testing::HttpFault).
  void fault(os::testing::HttpFault fault);
  // Default answers, no faults, ETags off. Records are kept.
  void resetScripts();

  // --- records ------------------------------------------------------------
  std::vector<Request> requests() const;
  std::vector<Request> requestsFor(std::string_view operationType) const;
  std::optional<Request> lastRequestFor(std::string_view operationType) const;
  std::size_t requestCount() const;
  void clearRequests();

  // The gateway's own answer to a call.
  Reply defaultReplyFor(const Request& request);
  // Reads a request as the gateway does (the wire format alone).
  static Request decode(const os::testing::HttpRequestRecord& http);
  // The JSON text of a value as the gateway writes it.
  static std::string jsonText(const os::Value& value);
  os::testing::HttpServer& http() { return server_; }

 private:
  os::testing::HttpResponse respond(const os::testing::HttpRequestRecord& http);

  os::testing::HttpServer server_;
  mutable std::mutex mutex_;
  std::map<std::string, Responder, std::less<>> scripted_;
  std::map<std::string, std::deque<Reply>, std::less<>> queued_;
  std::vector<Request> records_;
  std::atomic<bool> etags_{false};
  std::atomic<long> sequence_{0};
};
