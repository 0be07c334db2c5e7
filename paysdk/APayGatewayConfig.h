// APayGatewayConfig: where the payment SDK's gateways are, as configuration
// set at start-up from the bundle's Info.plist or the command line (a flag
// winning over the bundle), never constants of code:
//   CashierGatewayURL   --cashier-gateway URL        the cashier gateway
//                       (APayNetwork's default address)
//   PayLogGatewayURL    --pay-log-gateway URL        the log gateway
// Of a gateway's address only the host and port are taken: the scheme is
// always https and the path the gateway's own ("https://host[:port]/mgw.htm",
// "https://host[:port]/sdklog.do"), since the cashier gateway's plain replies
// may replace the key every later request is sealed with. An address without
// a host is refused and logged, and the gateway stays as it was.
//   WalletAppStoreHost  --wallet-app-store-host HOST the App Store web host of
//                       the wallet's download page
// Until configured each names a host in the reserved ".invalid" domain, so
// nothing leaves the machine; the application reports the two gateways at
// launch while they are placeholders.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/base/Value.h"

class APayGatewayConfig {
 public:
  static constexpr const char* kCashierGatewayURLKey = "CashierGatewayURL";
  static constexpr const char* kCashierGatewayFlag = "--cashier-gateway";
  static constexpr const char* kLogGatewayURLKey = "PayLogGatewayURL";
  static constexpr const char* kLogGatewayFlag = "--pay-log-gateway";
  static constexpr const char* kAppStoreHostKey = "WalletAppStoreHost";
  static constexpr const char* kAppStoreHostFlag = "--wallet-app-store-host";

  // The values under the three keys; an absent key or a value that is not a
  // text changes nothing.
  static void configureWithDictionary(const os::Value& configuration);
  // "FLAG=VALUE" or "FLAG VALUE" for each of the three flags.
  static void configureWithArguments(const std::vector<std::string>& arguments);

  // A gateway that is still a placeholder, for the launch report.
  struct Unconfigured {
    const char* name;
    std::string url;
    const char* flag;
    const char* key;
  };
  static std::vector<Unconfigured> unconfiguredGateways();
  static constexpr const char* kCashierGatewayPath = "/mgw.htm";
  static constexpr const char* kLogGatewayPath = "/sdklog.do";
  // "https://" + the address's host (an IPv6 one in brackets) and port +
  // path; nullopt when the address has no host.
  static std::optional<std::string> gatewayAddress(std::string_view url, std::string_view path);

  // Empty, no host, or a host in the ".invalid" domain.
  static bool isPlaceholderAddress(std::string_view url);
  // Back to the placeholders.
  static void resetForTesting();
};
