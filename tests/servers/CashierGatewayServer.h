// CashierGatewayServer: a stand-in of the payment service's cashier gateway
// (POST "/mgw.htm") and log gateway (POST "/sdklog.do"), over TLS on the
// loopback test server. Tests install its authority with
// os::security::TrustedRoots, as a profile would on a phone.
//
// Every request is decoded by the server's own reader of the request frame
// ("%05d" proto length, proto JSON, "00128", the RSA block holding the
// 24-character request key (a trailing NUL accepted), "%05d" N, N bytes of
// 3DES; gunzipped when "Vzp-Gzip" says "true"; the params JSON) and recorded
// with what it held. It decrypts with its current key pair (the pair whose
// public half is built into the SDK at start) or an earlier one.
//
// Answers, in this order: a reply queued with enqueueReply (first in, first
// out), a reply set for the request's action, else the default by action:
//   "main"    a route command (form.onload.name an openweb command)
//   "gentid"  "tid" and "client_key"
//   "obtain"  "st_sdk_config"
//   log       {"result": "ok"}
// Each reply has an encoding (framed gzip, framed plain, plain JSON), a
// header name in any case, a status, or a raw body of one of the broken
// kinds. A key update rotates to a new key pair and answers its public half.
//
// Handlers run on the server's worker threads; every accessor is
// thread-safe. Written from the wire format, never from the SDK's code.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "os/base/Data.h"
#include "os/base/Value.h"
#include "os/testing/HttpServer.h"
#include "tests/servers/GatewayCryptoKit.h"

class CashierGatewayServer {
 public:
  static constexpr const char* kCashierPath = "/mgw.htm";
  static constexpr const char* kLogPath = "/sdklog.do";

  // One request as the gateway read it.
  struct Request {
    os::testing::HttpRequestRecord record;
    bool isLog = false;
    // False when the frame could not be read; `failure` says where.
    bool decoded = false;
    std::string failure;
    os::Value proto;  // the proto JSON
    bool gzipped = false;
    bool hasEnvelope = false;
    std::string requestKey;  // the 24 characters
    // The 128-byte RSA block held a trailing NUL after the key.
    bool keyHadTrailingNul = false;
    // Index of the key pair that opened it (0 the built-in pair).
    std::size_t keyPairIndex = 0;
    os::Data sealedParams;  // decrypted, as sealed (the gzip stream when gzipped)
    os::Data params;        // decrypted and gunzipped
    os::Value paramsJSON;   // the params JSON
    std::string action;     // params "action" "method" ("" for a log)
    std::string header(std::string_view name) const { return record.header(name); }
  };

  enum class Encoding {
    FramedGzip,   // reply frame, reply JSON gzipped, "Vzp-Gzip: true"
    FramedPlain,  // reply frame, "Vzp-Gzip: false"
    PlainJSON,    // {"data": {"params": reply}}, no "Vzp-Gzip"
  };
  // Broken bodies (sent with "Vzp-Gzip: true" unless said otherwise).
  enum class Raw {
    None,
    Short,       // "1234"
    ZeroLength,  // "00000" and a proto
    ProtoOnly,   // the length field and the proto JSON, nothing after
    BadPadding,  // a frame whose ciphertext does not end in valid padding
    WrongKey,    // a frame enciphered under another key
    GzipBomb,    // a frame whose gzip part inflates to 32 MiB
    // The HTTP body itself a gzip stream of 32 MiB ("Content-Encoding: gzip").
    EncodedBomb,
    Text,  // rawText as it is
  };

  struct Reply {
    os::Value object;  // the reply JSON object
    Encoding encoding = Encoding::FramedGzip;
    std::string headerName = "Vzp-Gzip";
    // The proto JSON of a framed reply.
    os::Value proto = os::Value::dict({{"data", os::Value::dict()}});
    int status = 200;
    Raw raw = Raw::None;
    std::string rawText;
    // Rotate to a new key pair and answer {"public_key": its public half}
    // in the proto part of a framed reply (or data.params of plain JSON).
    // With an object as well, the reply carries both in one: the object in
    // the frame's ciphertext under the request's key (or beside the key in
    // data.params of plain JSON).
    bool keyUpdate = false;
    // Damaged framed replies: the proto part written as this text instead of
    // the JSON of proto (when not empty), and bytes sent after the frame.
    std::string protoText;
    std::string trailingBytes;
  };

  CashierGatewayServer();  // TLS
  explicit CashierGatewayServer(os::testing::HttpServer::Options options);
  ~CashierGatewayServer();
  CashierGatewayServer(const CashierGatewayServer&) = delete;
  CashierGatewayServer& operator=(const CashierGatewayServer&) = delete;

  bool start();
  void stop();
  // "https://127.0.0.1:<port>/mgw.htm" and ".../sdklog.do".
  std::string gatewayURL() const;
  std::string logGatewayURL() const;
  std::string baseURL() const;
  // The H5 cashier page the default route command names.
  std::string cashierPageURL() const;
  std::vector<std::uint8_t> authorityCertificateDER() const;
  os::testing::HttpServer& http() { return http_; }

  // Replies.
  void enqueueReply(Reply reply);
  void setReplyForAction(const std::string& action, Reply reply);
  void clearReplies();
  // A reply whose object is the given JSON value.
  static Reply replyWith(os::Value object, Encoding encoding = Encoding::FramedGzip);
  static Reply rawReply(Raw raw);
  static Reply keyUpdateReply(Encoding encoding = Encoding::FramedGzip);
  // A key update and a reply object in one reply.
  static Reply keyUpdateReplyWith(os::Value object, Encoding encoding = Encoding::FramedGzip);
  static Reply statusReply(int status);

  // The default objects.
  os::Value defaultRouteReply() const;
  // The "main" reply that routes a pay to an H5 cashier page:
  // "loc:openweb('<page>','收银台','<options>')", the options (Base64 of
  // {"hosts": [...]}) limiting the cashier's web view to the hosts.
  static os::Value h5CashierRouteReply(const std::string& page,
                                       const std::vector<std::string>& hosts);
  static os::Value defaultTidReply(std::size_t serial);
  static os::Value defaultConfig();

  // The key pairs so far (the built-in one first); the last is current.
  std::vector<GatewayCryptoKit::KeyPair> keyPairs() const;
  std::string currentPublicKey() const;

  std::vector<Request> requests() const;
  std::vector<Request> requestsWithAction(const std::string& action) const;
  std::vector<Request> logRequests() const;
  std::size_t requestCount() const;
  void clearRequests();

  // The framed reply bytes for a request key (what a FramedGzip reply of
  // the object sends).
  static os::Data framedReply(const os::Value& proto, const os::Value& object,
                              const std::string& requestKey, bool gzipped);

 private:
  os::testing::HttpResponse handle(const os::testing::HttpRequestRecord& record, bool isLog);
  Request decode(const os::testing::HttpRequestRecord& record, bool isLog) const;
  os::testing::HttpResponse encode(const Reply& reply, const Request& request);

  os::testing::HttpServer http_;
  mutable std::mutex mutex_;
  std::vector<GatewayCryptoKit::KeyPair> keyPairs_;
  std::deque<Reply> queued_;
  std::map<std::string, Reply> byAction_;
  std::vector<Request> requests_;
  std::size_t tidSerial_ = 0;
};
