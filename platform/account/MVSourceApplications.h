// MVSourceApplications: the other applications the facade takes URLs from,
// as configuration set at start-up from the bundle's Info.plist or the
// command line (a flag winning over the bundle):
//   WalletAppBundleID     --wallet-app-bundle-id ID      the wallet, the one
//                                                        sender of a "safepay"
//                                                        return
//   PlatformAppBundleIDs  --platform-app-bundle-ids ID,… the platform's own
//                         (an array of texts)            applications (the
//                                                        game box), the
//                                                        senders of a
//                                                        quick-login pair
// The system names the sender of a URL (its bundle identifier) when it
// knows it; a phone may name none. An unnamed sender is taken as the URL
// callbacks always took it; a named one must be the configured application
// (compared exactly). Until configured no named sender is trusted.
//
// Configured once at start-up; read on the main queue (guarded all the
// same, so a test may configure from anywhere).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "os/base/Value.h"

class MVSourceApplications {
 public:
  static constexpr const char* kWalletAppBundleIDKey = "WalletAppBundleID";
  static constexpr const char* kWalletAppBundleIDFlag = "--wallet-app-bundle-id";
  static constexpr const char* kPlatformAppBundleIDsKey = "PlatformAppBundleIDs";
  static constexpr const char* kPlatformAppBundleIDsFlag = "--platform-app-bundle-ids";

  // WalletAppBundleID (a text) and PlatformAppBundleIDs (an array of texts;
  // entries that are no text or empty are left out). An absent key or a
  // value of another kind changes nothing.
  static void configureWithDictionary(const os::Value& configuration);
  // "FLAG=VALUE" or "FLAG VALUE"; the platform list comma-separated.
  static void configureWithArguments(const std::vector<std::string>& arguments);

  static std::string walletAppBundleID();
  static std::vector<std::string> platformAppBundleIDs();

  // Whether a URL from the sender may be acted on ("" : the sender is not
  // known).
  static bool isWalletReturnSender(std::string_view sourceApplication);
  static bool isQuickLoginSender(std::string_view sourceApplication);

  // Nothing configured.
  static void resetForTesting();

  MVSourceApplications() = delete;
};
