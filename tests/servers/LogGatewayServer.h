// LogGatewayServer: a stand-in of the payment service's log gateway (POST
// "/sdklog.do", TLS; tests install its authority with
// os::security::TrustedRoots). It is the cashier stand-in
// (CashierGatewayServer) serving its log path: the same reader of the
// request frame and the same key pairs and reply framing; this class adds
// what the log gateway checks and answers.
//
// Checks recorded per request: the proto JSON is exactly the log proto
// ({"data": {"api_name": "/sdk/log", "api_version": "1.0.0", "params":
// {"log_v": "1.0"}}}), and "Vzp-Gzip" is the only gateway header sent (none
// of "Vzp-Param", "Operation-Type", "AppId", "Version"); the decrypted
// parameters are the record text.
//
// Answers: queued replies first (first in, first out), else the default,
// {"data": {"params": {"result": true}}} as plain JSON. hold() keeps every
// answer back (its body held at its first byte) until release().
//
// Thread-safe; handlers run on the server's worker threads.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "os/base/Value.h"
#include "tests/servers/CashierGatewayServer.h"

class LogGatewayServer {
 public:
  struct Request {
    CashierGatewayServer::Request raw;
    bool decoded = false;
    bool protoIsLogProto = false;
    // True when "Vzp-Gzip" is present and no other gateway header is.
    bool onlyGzipHeader = false;
    bool gzipped = false;
    std::string recordText;  // the decrypted parameters
  };
  using Encoding = CashierGatewayServer::Encoding;

  LogGatewayServer();
  ~LogGatewayServer();
  LogGatewayServer(const LogGatewayServer&) = delete;
  LogGatewayServer& operator=(const LogGatewayServer&) = delete;

  bool start();
  void stop();
  // "https://127.0.0.1:<port>/sdklog.do".
  std::string logGatewayURL() const;
  std::vector<std::uint8_t> authorityCertificateDER() const;
  CashierGatewayServer& gateway() { return gateway_; }

  // The log proto, as the gateway expects it.
  static os::Value logProto();

  // --- replies -------------------------------------------------------------------------
  // {"result": value} in the given encoding (plain JSON wraps it in
  // {"data": {"params": ...}}).
  void enqueueResult(os::Value result, Encoding encoding = Encoding::PlainJSON);
  void enqueueStatus(int status);
  // A key update (a new key pair, its public half in the reply).
  void enqueueKeyUpdate(Encoding encoding = Encoding::FramedGzip);
  // The answer when nothing is queued: {"result": value} as plain JSON.
  void setDefaultResult(os::Value result);
  // Holds every answer until release(); release(n) lets n go.
  void hold();
  void release(std::size_t count = 1);
  std::size_t heldCount() const;

  // --- record ---------------------------------------------------------------------------
  std::vector<Request> requests() const;
  std::size_t requestCount() const;
  std::vector<std::string> recordTexts() const;
  void clearRequests();

 private:
  mutable CashierGatewayServer gateway_;
};
