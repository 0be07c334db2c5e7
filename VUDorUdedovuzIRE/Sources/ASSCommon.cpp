#include "VUDorUdedovuzIRE/Sources/ASSCommon.h"

#include <atomic>
#include <mutex>
#include <sstream>
#include <vector>

#include "os/base/NoDestructor.h"
#include "os/base/URL.h"
#include "os/device/Device.h"

namespace {

std::atomic<std::int32_t> gMode{0};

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
  return {"https://mgw.vedize.com/mgw.htm", "http://mgw-test1.vedize.com/mgw.htm",
          "http://mgw-test2.vedize.com/mgw.htm"};
}

ASSCommon::GatewayURLs ASSCommon::gatewayURLs() {
  std::lock_guard<std::mutex> lock(addresses().mutex);
  return addresses().urls;
}

void ASSCommon::setGatewayURLs(GatewayURLs urls) {
  std::lock_guard<std::mutex> lock(addresses().mutex);
  addresses().urls = std::move(urls);
}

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
