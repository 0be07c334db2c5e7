/*
 * Puts a log-only face on one CashierGatewayServer: replies and holds are handed to gateway_ under
 * its log path, and requests are read back from it. No verdict is stored here; requests() works
 * the checks out afresh on each call from the raw log requests. A test starts the server, scripts
 * replies or a hold, posts, then reads the record.
 */
#include "tests/servers/LogGatewayServer.h"

#include "os/base/Strings.h"

using os::Value;

namespace {

constexpr const char* kOtherGatewayHeaders[] = {"Vzp-Param", "Operation-Type", "AppId", "Version"};

}  // namespace

LogGatewayServer::LogGatewayServer() { setDefaultResult(Value(true)); }

LogGatewayServer::~LogGatewayServer() { stop(); }

bool LogGatewayServer::start() { return gateway_.start(); }

void LogGatewayServer::stop() {
  // Held answers go out, so no worker stays blocked.
  gateway_.http().clearFaults();
  // The fault is gone by now, so later requests meet no hold; the count, 1 << 20 = 1048576, is
  // meant to exceed whatever is waiting.
  gateway_.http().releaseStep(CashierGatewayServer::kLogPath, 1u << 20);
  gateway_.stop();
}

std::string LogGatewayServer::logGatewayURL() const { return gateway_.logGatewayURL(); }

std::vector<std::uint8_t> LogGatewayServer::authorityCertificateDER() const {
  return gateway_.authorityCertificateDER();
}

Value LogGatewayServer::logProto() {
  return Value::dict({{"data", Value::dict({{"api_name", Value("/sdk/log")},
                                            {"api_version", Value("1.0.0")},
                                            {"params", Value::dict({{"log_v", Value("1.0")}})}})}});
}

void LogGatewayServer::enqueueResult(Value result, Encoding encoding) {
  gateway_.enqueueReply(
      CashierGatewayServer::replyWith(Value::dict({{"result", std::move(result)}}), encoding));
}

void LogGatewayServer::enqueueStatus(int status) {
  gateway_.enqueueReply(CashierGatewayServer::statusReply(status));
}

void LogGatewayServer::enqueueKeyUpdate(Encoding encoding) {
  gateway_.enqueueReply(CashierGatewayServer::keyUpdateReply(encoding));
}

void LogGatewayServer::setDefaultResult(Value result) {
  gateway_.setReplyForAction(
      CashierGatewayServer::kLogPath,
      CashierGatewayServer::replyWith(Value::dict({{"result", std::move(result)}}),
                                      Encoding::PlainJSON));
}

void LogGatewayServer::hold() {
  os::testing::HttpFault fault;
  // Step 0 is the first byte of the body, the same step that heldCount() and release() refer to.
  fault.steps = {0};
  gateway_.http().setFault(CashierGatewayServer::kLogPath, fault);
}

void LogGatewayServer::release(std::size_t count) {
  gateway_.http().releaseStep(CashierGatewayServer::kLogPath, count);
}

std::size_t LogGatewayServer::heldCount() const {
  return gateway_.http().requestsHeldAtStep(CashierGatewayServer::kLogPath);
}

std::vector<LogGatewayServer::Request> LogGatewayServer::requests() const {
  std::vector<Request> out;
  for (auto& raw : gateway_.logRequests()) {
    Request r;
    r.decoded = raw.decoded;
    r.gzipped = raw.gzipped;
    // Compares whole values, so a missing or additional key fails too: {"data":{}} gives false.
    r.protoIsLogProto = raw.proto == logProto();
    bool others = false;
    for (const char* name : kOtherGatewayHeaders) others = others || raw.record.hasHeader(name);
    // Presence counts, not the value: "Vzp-Gzip: false" alone gives true, and adding AppId gives
    // false.
    r.onlyGzipHeader = raw.record.hasHeader("Vzp-Gzip") && !others;
    r.recordText = os::stringFromData(raw.params);
    // Moved last, because the lines above still read raw.
    r.raw = std::move(raw);
    out.push_back(std::move(r));
  }
  return out;
}

std::size_t LogGatewayServer::requestCount() const { return gateway_.logRequests().size(); }

std::vector<std::string> LogGatewayServer::recordTexts() const {
  std::vector<std::string> out;
  for (const auto& r : requests()) out.push_back(r.recordText);
  return out;
}

void LogGatewayServer::clearRequests() { gateway_.clearRequests(); }
