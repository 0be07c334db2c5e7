// UIDevice(APEX): what the payment SDK tells the gateway about the device and
// the installation: the cashier user agent, the tid handed out by the gateway
// and its client key, random identifiers kept in the keychain store, the
// system and network description and the SDK version. Class operations only;
// any thread.
//
// Stored values: "tid", "udid" (30 random characters), "vimei", "vimsi" (15
// each) in the keychain store (APKKeychainBindings); "clientKey" in the
// standard user defaults.
#pragma once

#include <optional>
#include <string>

#include "os/base/Value.h"

// The SDK version of the user agent (the bizcontext carries its own).
inline constexpr const char* kVedizeSDKCurrentVersion = "15.5.7";

struct UIDeviceAPEX {
  // "Vzp/15.5.7 (" + 25 fields joined with ";" + ")", built anew each call.
  // Starts the security service's device token first (initToken, mode 0,
  // {"tid": tid or "", "userid": ""}) and ends with its vkeyid.
  static std::string userAgent();
  // A non-empty text without ";", "(" and ")"; "" for anything else.
  static std::string getSafeString(const os::Value& object);

  // The stored random identifier, replaced (and stored) by 30 new random
  // characters when missing, shorter than 30 characters or holding "-".
  static std::string udid();
  // The last / first 15 characters of udid().
  static std::string imei();
  static std::string imsi();
  // The stored "vimei" / "vimsi", made (15 random characters) when missing.
  static std::string virtualImei();
  static std::string virtualImsi();
  // The stored client key, else 10 fresh random characters (not stored).
  static std::string clientKey();
  // The stored tid; nil, after clearTid(), when the stored client key is
  // missing, not a text, or 9 characters or shorter.
  static std::optional<std::string> tid();
  // Removes the tid and the client key.
  static void clearTid();
  // Stores a non-empty tid and a non-empty client key; an empty or nil one
  // leaves its stored value alone.
  static void saveTid(const std::optional<std::string>& tid,
                      const std::optional<std::string>& clientKey);

  // "iPad <version>" on a pad, else "iOS <version>".
  static std::string osVersion();
  // "Darwin 11.0.0" below system version 6, "Darwin 13.0.0" below 7, else
  // "Darwin 14.0.0".
  static std::string kernelName();
  // The current-network dictionary of the first interface that has one,
  // else the last answer (possibly nil).
  static os::Value wifiInterface();
  // networkType(true) when the Wi-Fi information has a non-empty SSID.
  static std::string networkType();
  // "wifi"; "3g" below system version 7; else the radio technology's word
  // ("lte", "gprs" ...), its own text when unknown, "unknown" without one.
  static std::string networkType(bool onWifi);
  // The hardware model ("hw.machine") through getSafeString.
  static std::string getPlatform();
  static std::string currentVersion() { return kVedizeSDKCurrentVersion; }
};
