// RequestLog: the stand-ins' recorded requests as text a person reads, one
// entry per request: a head line ("METHOD path ...") and indented lines of
// what it carried, every body as its stand-in decoded it (the channel
// servers' forms field by field, the platform API's gzip and scrambled
// bodies as their parameters, the security RPC gateway's compressed forms as
// their operation and data, the payment gateways' encrypted frames as their
// action and parameters), so no entry holds the raw bytes of a compressed
// or encrypted body. Each entry ends with a newline.
//
// The road's request logs (app/road) and the --serve runner's log
// (app/server_runner.cpp) write these entries alike.
#pragma once

#include <string>

#include "os/base/Value.h"
#include "os/testing/HttpServer.h"
#include "tests/servers/CashierGatewayServer.h"
#include "tests/servers/ChatbotPageServer.h"
#include "tests/servers/H5CashierServer.h"
#include "tests/servers/LogGatewayServer.h"
#include "tests/servers/PlatformAPIServer.h"
#include "tests/servers/SecurityRPCGateway.h"

struct RequestLog {
  // "METHOD target" alone (pages, pictures).
  static std::string target(const os::testing::HttpRequestRecord& request);
  // The channel servers' form requests: a line per field, else the body.
  static std::string form(const os::testing::HttpRequestRecord& request);
  // The platform API server's: the API path, the body's format and its
  // parameters as JSON; a pay page with its Referer and User-Agent.
  static std::string platform(const PlatformAPIServer::Request& request);
  static std::string securityRPC(const SecurityRPCGateway::Request& request);
  static std::string cashierGateway(const CashierGatewayServer::Request& request);
  static std::string logGateway(const LogGatewayServer::Request& request);
  static std::string h5Cashier(const H5CashierServer::Visit& visit);
  static std::string chatbot(const ChatbotPageServer::Visit& visit);

  // A value as compact JSON text (its description when it has none).
  static std::string jsonText(const os::Value& value);
};
