#include "VUDorUdedovuzIRE/Sources/ASSCommon.h"

#include <atomic>
#include <mutex>
#include <sstream>
#include <vector>

#include "os/base/Log.h"
#include "os/base/NoDestructor.h"
#include "os/base/Strings.h"
#include "os/base/URL.h"
#include "os/device/Device.h"

namespace {

std::atomic<std::int32_t> gMode{0};

constexpr const char* kGatewayPath = "/mgw.htm";

struct Addresses {
  std::mutex mutex;
  ASSCommon::GatewayURLs urls = ASSCommon::defaultGatewayURLs();
};

Addresses& addresses() {
  static os::NoDestructor<Addresses> state;
  return *state;
}

std::vector<long> versionParts(const std::string& text) {
  std::vector<long> parts;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, '.')) parts.push_back(std::strtol(part.c_str(), nullptr, 10));
  while (!parts.empty() && parts.back() == 0) parts.pop_back();
  return parts;
}

}  // namespace

void ASSCommon::setupEnvironmentMode(std::int32_t mode) { gMode = mode; }

std::int32_t ASSCommon::environmentMode() { return gMode; }

ASSCommon::GatewayURLs ASSCommon::defaultGatewayURLs() {
  return {"https://security-rpc-gateway.invalid/mgw.htm",
          "http://security-rpc-test-gateway-1.invalid/mgw.htm",
          "http://security-rpc-test-gateway-2.invalid/mgw.htm"};
}

ASSCommon::GatewayURLs ASSCommon::gatewayURLs() {
  std::lock_guard<std::mutex> lock(addresses().mutex);
  return addresses().urls;
}

std::optional<std::string> ASSCommon::normalizedOnlineGatewayURL(std::string_view url) {
  const os::URLPtr parsed = os::URL::parse(os::trimWhitespaceAndNewlines(url));
  if (!parsed) return std::nullopt;
  const std::string scheme = os::lowercaseASCII(parsed->scheme());
  std::string host = parsed->host();
  if ((scheme != "http" && scheme != "https") || host.empty()) return std::nullopt;
  if (host.find(':') != std::string::npos) host = "[" + host + "]";  // IPv6
  std::string address = "https://" + host;
  if (const std::optional<int> port = parsed->port()) address += ":" + std::to_string(*port);
  return address + kGatewayPath;
}

namespace {

// The online gateway as it is stored: normalised, or "" (unconfigured) for
// an empty text and for an address that cannot be normalised (logged).
std::string onlineAddress(std::string_view given) {
  const std::string text = os::trimWhitespaceAndNewlines(given);
  if (text.empty()) return "";
  if (std::optional<std::string> normalized = ASSCommon::normalizedOnlineGatewayURL(text)) {
    return *normalized;
  }
  os::log("security RPC gateway %@ refused: the online gateway is https://host[:port]/mgw.htm",
          text);
  return "";
}

}  // namespace

void ASSCommon::setGatewayURLs(GatewayURLs urls) {
  urls.online = onlineAddress(urls.online);
  std::lock_guard<std::mutex> lock(addresses().mutex);
  addresses().urls = std::move(urls);
}

namespace {

// The configured address of each gateway, by key and flag.
struct GatewaySetting {
  const char* key;
  const char* flag;
  std::string ASSCommon::GatewayURLs::*url;
};

const GatewaySetting kGatewaySettings[] = {
    {ASSCommon::kSecurityRPCGatewayURLKey, ASSCommon::kSecurityRPCGatewayFlag,
     &ASSCommon::GatewayURLs::online},
    {ASSCommon::kSecurityRPCTestGateway1URLKey, ASSCommon::kSecurityRPCTestGateway1Flag,
     &ASSCommon::GatewayURLs::firstTest},
    {ASSCommon::kSecurityRPCTestGateway2URLKey, ASSCommon::kSecurityRPCTestGateway2Flag,
     &ASSCommon::GatewayURLs::secondTest},
};

void setGateway(std::string ASSCommon::GatewayURLs::*member, std::string_view url) {
  std::string address = member == &ASSCommon::GatewayURLs::online
                            ? onlineAddress(url)
                            : os::trimWhitespaceAndNewlines(url);
  std::lock_guard<std::mutex> lock(addresses().mutex);
  addresses().urls.*member = std::move(address);
}

}  // namespace

void ASSCommon::configureWithDictionary(const os::Value& configuration) {
  for (const auto& setting : kGatewaySettings) {
    const os::Value url = configuration[setting.key];
    if (url.isString()) setGateway(setting.url, url.str());
  }
}

void ASSCommon::configureWithArguments(const std::vector<std::string>& arguments) {
  for (const auto& setting : kGatewaySettings) {
    const std::string flag = setting.flag;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      if (arguments[i] == flag && i + 1 < arguments.size()) {
        setGateway(setting.url, arguments[++i]);
      } else if (arguments[i].rfind(flag + "=", 0) == 0) {
        setGateway(setting.url, std::string_view(arguments[i]).substr(flag.size() + 1));
      }
    }
  }
}

bool ASSCommon::isPlaceholderAddress(std::string_view url) {
  const std::string text = os::trimWhitespaceAndNewlines(url);
  if (text.empty()) return true;
  const os::URLPtr address = os::URL::parse(text);
  if (!address) return true;
  std::string host = os::lowercaseASCII(address->host());
  if (!host.empty() && host.back() == '.') host.pop_back();
  if (host.empty()) return true;
  return host == "invalid" || os::hasSuffix(host, ".invalid");
}

bool ASSCommon::isConfigured() { return !isPlaceholderAddress(gatewayURLs().online); }

std::string ASSCommon::getRPCURL() {
  const GatewayURLs urls = gatewayURLs();
  switch (environmentMode()) {
    case 2:
      return urls.firstTest;
    case 3:
      return urls.secondTest;
    default:
      return urls.online;
  }
}

std::string ASSCommon::getServerHost() {
  auto url = os::URL::parse(getRPCURL());
  return url ? url->host() : "";
}

bool ASSCommon::useURLWhitelist() {
  const std::string version = os::device::Device::currentDevice()->systemVersion();
  return versionParts(version) > versionParts("8.4.1");
}

void ASSCommon::resetForTesting() {
  gMode = 0;
  setGatewayURLs(defaultGatewayURLs());
}
