#include "tests/servers/RequestLog.h"

#include "os/base/Describe.h"
#include "os/foundation/JSONSerialization.h"

namespace {

// With no default label, a compiler can warn when a new format is not handled; a value that
// matches no case gives "?".
const char* formatName(PlatformAPIServer::Format format) {
  switch (format) {
    case PlatformAPIServer::Format::Scrambled:
      return "scrambled";
    case PlatformAPIServer::Format::Form:
      return "form";
    case PlatformAPIServer::Format::Undecodable:
      return "undecodable";
  }
  return "?";
}

}  // namespace

// Falls back to a description when the value cannot be serialized, so an entry is never lost.
std::string RequestLog::jsonText(const os::Value& value) {
  if (auto data = os::foundation::JSONSerialization::dataWithJSONObject(value)) {
    return std::string(data->begin(), data->end());
  }
  return os::describe(value);
}

std::string RequestLog::target(const os::testing::HttpRequestRecord& request) {
  return request.method + " " + request.target + "\n";
}

std::string RequestLog::form(const os::testing::HttpRequestRecord& request) {
  std::string entry = request.method + " " + request.target + "\n";
  for (const auto& [name, value] : request.form) entry += "    " + name + " = " + value + "\n";
  // The raw body is shown only when no form fields were parsed from it.
  if (request.form.empty() && !request.body.empty()) entry += "    body: " + request.body + "\n";
  return entry;
}

std::string RequestLog::platform(const PlatformAPIServer::Request& request) {
  // Pay pages are matched by prefix and return early, showing the headers that were sent instead
  // of a format and parameters.
  if (request.path.rfind(PlatformAPIServer::kPayPagePrefix, 0) == 0) {
    std::string entry = request.method + " " + request.path + " (pay page)";
    for (const char* name : {"Referer", "User-Agent"}) {
      if (!request.header(name).empty())
        entry += "\n    " + std::string(name) + ": " + request.header(name);
    }
    return entry + "\n";
  }
  return request.method + " " + request.path + " (" + formatName(request.format) + ")\n    " +
         jsonText(request.parameters) + "\n";
}

std::string RequestLog::securityRPC(const SecurityRPCGateway::Request& request) {
  return request.http.method + " " + request.http.target + " " + request.operationType + "\n    " +
         request.requestData + "\n";
}

std::string RequestLog::cashierGateway(const CashierGatewayServer::Request& request) {
  std::string entry = request.record.method + " " + request.record.path;
  // Returns before the action and parameters are read, as only a decoded request has them to show.
  if (!request.decoded) return entry + " unreadable: " + request.failure + "\n";
  return entry + " \"" + request.action + "\"\n    " + jsonText(request.paramsJSON) + "\n";
}

std::string RequestLog::logGateway(const LogGatewayServer::Request& request) {
  return request.raw.record.method + " " + request.raw.record.path + "\n    " +
         (request.decoded ? request.recordText : "unreadable: " + request.raw.failure) + "\n";
}

std::string RequestLog::h5Cashier(const H5CashierServer::Visit& visit) {
  return visit.method + " " + visit.path + (visit.query.empty() ? "" : "?" + visit.query) +
         "\n    User-Agent: " + visit.userAgent + "\n";
}

std::string RequestLog::chatbot(const ChatbotPageServer::Visit& visit) {
  std::string entry = "GET " + visit.path + "\n";
  for (const auto& [name, value] : visit.query) entry += "    " + name + " = " + value + "\n";
  return entry;
}
