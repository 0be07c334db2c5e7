#include "paysdk/APayGatewayConfig.h"

#include "os/base/Log.h"
#include "os/base/Strings.h"
#include "os/base/URL.h"
#include "paysdk/APayProcessor.h"
#include "paysdk/net/APayNetwork.h"

namespace {

using Setter = void (*)(std::string_view);

struct Setting {
  const char* key;
  const char* flag;
  Setter set;
};

const Setting kSettings[] = {
    {APayGatewayConfig::kCashierGatewayURLKey, APayGatewayConfig::kCashierGatewayFlag,
     [](std::string_view url) {
       auto address =
           APayGatewayConfig::gatewayAddress(url, APayGatewayConfig::kCashierGatewayPath);
       if (!address) {
         os::log("payment SDK: cashier gateway address \"%s\" refused: it names no host (%s)",
                 std::string(url).c_str(), APayGatewayConfig::kCashierGatewayFlag);
         return;
       }
       APayNetwork::setDefaultURL(*address);
     }},
    {APayGatewayConfig::kLogGatewayURLKey, APayGatewayConfig::kLogGatewayFlag,
     [](std::string_view url) {
       if (!APayGatewayConfig::gatewayAddress(url, APayGatewayConfig::kLogGatewayPath)) {
         os::log("payment SDK: log gateway address \"%s\" refused: it names no host (%s)",
                 std::string(url).c_str(), APayGatewayConfig::kLogGatewayFlag);
         return;
       }
       APayProcessor::setLogGatewayURL(url);
     }},
    {APayGatewayConfig::kAppStoreHostKey, APayGatewayConfig::kAppStoreHostFlag,
     [](std::string_view host) { APayProcessor::setAppStoreHost(std::string(host)); }},
};

}  // namespace

void APayGatewayConfig::configureWithDictionary(const os::Value& configuration) {
  for (const auto& setting : kSettings) {
    const os::Value value = configuration[setting.key];
    if (value.isString()) setting.set(value.str());
  }
}

void APayGatewayConfig::configureWithArguments(const std::vector<std::string>& arguments) {
  for (const auto& setting : kSettings) {
    const std::string flag = setting.flag;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      if (arguments[i] == flag && i + 1 < arguments.size()) {
        setting.set(arguments[++i]);
      } else if (arguments[i].rfind(flag + "=", 0) == 0) {
        setting.set(std::string_view(arguments[i]).substr(flag.size() + 1));
      }
    }
  }
}

std::optional<std::string> APayGatewayConfig::gatewayAddress(std::string_view url,
                                                             std::string_view path) {
  os::URLPtr parsed = os::URL::parse(url);
  std::string host = parsed ? parsed->host() : std::string();
  if (host.empty()) return std::nullopt;
  if (host.find(':') != std::string::npos) {  // IPv6
    host.insert(0, 1, '[');
    host.push_back(']');
  }
  std::string address = "https://" + host;
  if (parsed->port()) address.append(":").append(std::to_string(*parsed->port()));
  address.append(path);
  return address;
}

bool APayGatewayConfig::isPlaceholderAddress(std::string_view url) {
  os::URLPtr parsed = os::URL::parse(url);
  const std::string host = parsed ? os::lowercaseASCII(parsed->host()) : std::string();
  return host.empty() || host == "invalid" || os::hasSuffix(host, ".invalid");
}

std::vector<APayGatewayConfig::Unconfigured> APayGatewayConfig::unconfiguredGateways() {
  std::vector<Unconfigured> out;
  const std::string cashier = APayNetwork::defaultURL();
  if (isPlaceholderAddress(cashier)) {
    out.push_back({"cashier gateway", cashier, kCashierGatewayFlag, kCashierGatewayURLKey});
  }
  const std::string log = APayProcessor::logGatewayURL();
  if (isPlaceholderAddress(log)) {
    out.push_back({"payment log gateway", log, kLogGatewayFlag, kLogGatewayURLKey});
  }
  return out;
}

void APayGatewayConfig::resetForTesting() {
  APayNetwork::setDefaultURL(APayNetwork::kUnconfiguredURL);
  APayProcessor::setLogGatewayURL(APayProcessor::kUnconfiguredLogGatewayURL);
  APayProcessor::setAppStoreHost(APayProcessor::kUnconfiguredAppStoreHost);
}
