/*
 * Gathers facts about the device and the installation and joins them into the cashier user agent.
 * Identifiers live in the keychain store and the client key in the user defaults; several getters
 * also write, making a missing identifier or clearing an unusable tid. The tid and the client key
 * belong together: without a usable key the tid is dropped. userAgent() draws on nearly all the
 * other functions, starts the device token with the tid, and only then builds its text.
 */
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "VUDorUdedovuzIRE/Sources/ASSSecureSdk.h"
#include "os/base/Strings.h"
#include "os/device/Device.h"
#include "os/device/DeviceProfile.h"
#include "os/device/NetworkInfo.h"
#include "os/device/SystemInfo.h"
#include "os/device/TelephonyNetworkInfo.h"
#include "os/foundation/UserDefaults.h"
#include "os/ui/Screen.h"
#include "paysdk/APKKeychainBindings.h"
#include "paysdk/APStoredSettings.h"
#include "paysdk/NSString+APEX.h"
#include "paysdk/UIDevice+APEX.h"

namespace {

constexpr std::size_t kUdidLength = 30;
// Half of kUdidLength, so for a 30-character udid the two halves meet without a gap or an overlap.
// A longer stored udid loses its middle.
constexpr std::size_t kHalfUdidLength = 15;
constexpr std::size_t kVirtualIdLength = 15;
constexpr std::size_t kFreshClientKeyLength = 10;
constexpr std::size_t kShortestClientKey = 10;

APKKeychainBindings& keychain() { return APKKeychainBindings::sharedKeychainBindings(); }

double systemVersionNumber() {
  // strtod reads the leading number and stops at a second dot, so "12.1.4" gives 12.1, which is
  // enough for comparing with whole versions.
  return std::strtod(os::device::Device::currentDevice()->systemVersion().c_str(), nullptr);
}

std::string storedOrMade(const char* key, std::size_t length) {
  auto stored = keychain().objectForKey(key);
  // An empty stored text counts as missing. Any other text is kept whatever its length, unlike in
  // udid(), which checks the length too.
  if (stored && !stored->empty()) return *stored;
  std::string made = NSStringAPEX::randomNumWithCount(length);
  keychain().setObject(made, key);
  return made;
}

const os::device::TelephonyNetworkInfo& telephonyInfo() {
  static const os::device::TelephonyNetworkInfo info;
  return info;
}

}  // namespace

std::string UIDeviceAPEX::getSafeString(const os::Value& object) {
  if (!object.isString() || object.str().empty()) return "";
  std::string text = object.str();
  // These marks structure the user agent: ";" parts the fields and the parentheses enclose them. A
  // network named "Cafe;(Free)" would otherwise add a field and shift those after it; it becomes
  // "CafeFree".
  for (const char* mark : {";", "(", ")"}) {
    text = os::stringByReplacingOccurrencesOfString(text, mark, "");
  }
  return text;
}

std::string UIDeviceAPEX::udid() {
  auto stored = keychain().objectForKey("udid");
  // Both conditions matter: a UUID text has 36 characters and passes the length test, but its
  // dashes cause it to be replaced. The new text is drawn from digits and lower-case letters, so
  // it passes on the next call.
  if (stored && os::length16(*stored) >= kUdidLength && !os::containsString(*stored, "-")) {
    return *stored;
  }
  std::string made = NSStringAPEX::randomNumWithCount(kUdidLength);
  keychain().setObject(made, "udid");
  return made;
}

std::string UIDeviceAPEX::imei() {
  std::string id = udid();
  // udid() returns at least 30 characters, so the subtraction cannot fall below zero.
  return os::substringFromIndex(id, os::length16(id) - kHalfUdidLength);
}

std::string UIDeviceAPEX::imsi() { return os::substringToIndex(udid(), kHalfUdidLength); }

std::string UIDeviceAPEX::virtualImei() { return storedOrMade("vimei", kVirtualIdLength); }

std::string UIDeviceAPEX::virtualImsi() { return storedOrMade("vimsi", kVirtualIdLength); }

std::string UIDeviceAPEX::clientKey() {
  os::Value stored = apDefaults()->objectForKey("clientKey");
  if (stored.isString()) return stored.str();
  // Without a stored key, two calls give two different keys; the caller must hold on to the one it
  // used.
  return NSStringAPEX::randomNumWithCount(kFreshClientKeyLength);
}

std::optional<std::string> UIDeviceAPEX::tid() {
  os::Value key = apDefaults()->objectForKey("clientKey");
  // The type is tested first because str() is meant for strings. Ten characters pass and nine do
  // not; a refused key is removed along with the tid, so asking for the tid can change both
  // stores.
  if (!key.isString() || os::length16(key.str()) < kShortestClientKey) {
    clearTid();
    return std::nullopt;
  }
  return keychain().objectForKey("tid");
}

void UIDeviceAPEX::clearTid() {
  keychain().removeObjectForKey("tid");
  apDefaults()->removeObjectForKey("clientKey");
  apDefaults()->synchronize();
}

void UIDeviceAPEX::saveTid(const std::optional<std::string>& tid,
                           const std::optional<std::string>& clientKey) {
  // The two values are stored independently, so a new tid can arrive while the earlier client key
  // stays in force.
  if (tid && !tid->empty()) keychain().setObject(tid, "tid");
  if (clientKey && !clientKey->empty()) {
    apDefaults()->setObject(os::Value(*clientKey), "clientKey");
    apDefaults()->synchronize();
  }
}

std::string UIDeviceAPEX::osVersion() {
  auto device = os::device::Device::currentDevice();
  const char* word =
      device->userInterfaceIdiom() == os::device::kUserInterfaceIdiomPad ? "iPad" : "iOS";
  return std::string(word) + " " + device->systemVersion();
}

std::string UIDeviceAPEX::kernelName() {
  double version = systemVersionNumber();
  if (version < 6) return "Darwin 11.0.0";
  if (version < 7) return "Darwin 13.0.0";
  return "Darwin 14.0.0";
}

os::Value UIDeviceAPEX::wifiInterface() {
  os::Value info;
  for (const std::string& name : os::device::NetworkInfo::copySupportedInterfaces()) {
    info = os::device::NetworkInfo::copyCurrentNetworkInfo(name);
    // An interface with a nil or empty answer is passed over. If none has a network, the last
    // answer is returned, so callers must be ready for nil or an empty dictionary.
    if (info.isDict() && info.count() > 0) return info;
  }
  return info;
}

std::string UIDeviceAPEX::networkType() {
  os::Value ssid = wifiInterface()[os::device::kCNNetworkInfoKeySSID];
  // Wi-Fi is judged by the name alone: a network with an empty SSID counts as not being on Wi-Fi.
  return networkType(ssid.isString() && !ssid.str().empty());
}

std::string UIDeviceAPEX::networkType(bool onWifi) {
  using namespace os::device;
  if (onWifi) return "wifi";
  // The system offers the current radio technology from version 7 on, so older versions get a
  // fixed word.
  if (systemVersionNumber() < 7) return "3g";
  static const std::map<std::string, std::string> kWords = {
      {kCTRadioAccessTechnologyGPRS, "gprs"},
      {kCTRadioAccessTechnologyEdge, "edge"},
      {kCTRadioAccessTechnologyWCDMA, "wcdma"},
      {kCTRadioAccessTechnologyHSDPA, "hsdpa"},
      {kCTRadioAccessTechnologyHSUPA, "hsupa"},
      {kCTRadioAccessTechnologyCDMA1x, "cdma1x"},
      {kCTRadioAccessTechnologyCDMAEVDORev0, "cdmaev0"},
      {kCTRadioAccessTechnologyCDMAEVDORevA, "cdmaeva"},
      {kCTRadioAccessTechnologyCDMAEVDORevB, "cdmaevb"},
      {kCTRadioAccessTechnologyeHRPD, "hrpd"},
      {kCTRadioAccessTechnologyLTE, "lte"},
  };
  std::optional<std::string> technology = telephonyInfo().currentRadioAccessTechnology();
  if (!technology || technology->empty()) return "unknown";
  auto it = kWords.find(*technology);
  // A technology missing from the table goes out under its system name, so a newer one is still
  // reported.
  return it == kWords.end() ? *technology : it->second;
}

std::string UIDeviceAPEX::getPlatform() {
  auto machine = os::device::SystemInfo::sysctlString("hw.machine");
  return getSafeString(machine ? os::Value(*machine) : os::Value());
}

std::string UIDeviceAPEX::userAgent() {
  // Step 1: the device and installation facts.
  const std::string locale = os::device::DeviceProfile::current().localeIdentifier;
  const os::ui::Size screen = os::ui::Screen::mainScreen().bounds().size;
  const std::string id = udid();
  const os::Value paymentType = apDefaults()->objectForKey("zid_paymenttype");
  const std::string key = clientKey();
  const std::string system = osVersion();
  const os::Value wifi = wifiInterface();
  const std::string network = networkType();
  const std::string kernel = kernelName();
  const std::string imsiText = virtualImsi();
  const std::string imeiText = virtualImei();
  const std::string platform = getPlatform();

  // Step 2: start the device token, then read its identifier.
  const std::string tidText = tid().value_or("");
  ASSSecureSdk::initToken(0, os::Value::dict({{"tid", os::Value(tidText)}, {"userid", ""}}));
  // No completion is passed to initToken, so this takes the identifier available at this moment;
  // when there is none, the last field is empty.
  const std::optional<std::string> vkeyid = ASSSecureSdk::getTokenResult().vkeyid;

  // Step 3: the text.
  char size[64];
  std::snprintf(size, sizeof size, "%.0f*%.0f", screen.width, screen.height);
  std::string channel = "sdk-ios-lite";
  // A stored payment type of "hk" gives "sdk-ios-lite_hk"; a missing or empty one leaves the plain
  // name.
  if (paymentType.isString() && !paymentType.str().empty()) channel += "_" + paymentType.str();
  const std::size_t idLength = os::length16(id);
  // The fields are known by position alone. An unknown value must stay in the list as an empty
  // text, because leaving it out would move every later field.
  const std::vector<std::string> fields = {
      system,
      kernel,
      locale,
      "http",
      size,
      "16.0",
      network,
      "-1",
      "-1",
      "1",
      os::substringToIndex(id, kHalfUdidLength),
      os::substringFromIndex(id, idLength - kHalfUdidLength),
      key,
      "APPLE",
      getSafeString(os::Value(platform)),
      "false",
      "00:00:00:00:00:00",
      "-1",
      "-1",
      channel,
      imsiText,
      imeiText,
      getSafeString(wifi[os::device::kCNNetworkInfoKeySSID]),
      getSafeString(wifi[os::device::kCNNetworkInfoKeyBSSID]),
      getSafeString(vkeyid ? os::Value(*vkeyid) : os::Value()),
  };
  return std::string("Vzp/") + kVedizeSDKCurrentVersion + " (" +
         os::componentsJoinedByString(fields, ";") + ")";
}
