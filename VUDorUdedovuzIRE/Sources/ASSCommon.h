// ASSCommon: the security SDK's process-wide environment mode (initially 0)
// and the security RPC gateway chosen by it: mode 2 the first test gateway,
// mode 3 the second, any other mode the online gateway.
//
// The three addresses are configuration, full URLs with their path, set at
// start-up from the bundle (SecurityRPCGatewayURL, SecurityRPCTestGateway1URL,
// SecurityRPCTestGateway2URL) or the command line (--security-rpc-gateway,
// --security-rpc-test-gateway-1, --security-rpc-test-gateway-2), a flag
// winning over the bundle. Until then each names a host in the reserved
// ".invalid" domain, so nothing leaves the machine unconfigured; such an
// address (or none) is "not configured", and the application says so at
// launch for the online gateway.
//
// The online gateway carries the device data, the asdid and token and the
// error logs, so its address is always "https://host[:port]/mgw.htm": an
// address given with the scheme http or https is kept by its host and port
// only (scheme, path, query, fragment and user part made these); one that
// has no host or another scheme is refused with a log line and leaves the
// online gateway unconfigured. The two test gateways (plain HTTP) are kept
// as given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/base/Value.h"

class ASSCommon {
 public:
  struct GatewayURLs {
    std::string online;
    std::string firstTest;
    std::string secondTest;
  };

  static void setupEnvironmentMode(std::int32_t mode);
  static std::int32_t environmentMode();
  static std::string getRPCURL();
  static std::string getServerHost();
  // True when the system version is numerically greater than "8.4.1".
  static bool useURLWhitelist();

  static constexpr const char* kSecurityRPCGatewayURLKey = "SecurityRPCGatewayURL";
  static constexpr const char* kSecurityRPCGatewayFlag = "--security-rpc-gateway";
  static constexpr const char* kSecurityRPCTestGateway1URLKey = "SecurityRPCTestGateway1URL";
  static constexpr const char* kSecurityRPCTestGateway1Flag = "--security-rpc-test-gateway-1";
  static constexpr const char* kSecurityRPCTestGateway2URLKey = "SecurityRPCTestGateway2URL";
  static constexpr const char* kSecurityRPCTestGateway2Flag = "--security-rpc-test-gateway-2";

  // The online gateway's address as it is used, "https://host[:port]/mgw.htm",
  // of an address whose scheme is http or https; nullopt when it has no host
  // or another scheme (or does not parse).
  static std::optional<std::string> normalizedOnlineGatewayURL(std::string_view url);

  // The ".invalid" placeholders in force until configured.
  static GatewayURLs defaultGatewayURLs();
  static GatewayURLs gatewayURLs();
  // Sets the three addresses (the online one normalised as above).
  static void setGatewayURLs(GatewayURLs urls);
  // The addresses under the three keys of the bundle configuration; an absent
  // key or a value that is not a text changes nothing.
  static void configureWithDictionary(const os::Value& configuration);
  // "FLAG=URL" or "FLAG URL" for each of the three flags.
  static void configureWithArguments(const std::vector<std::string>& arguments);
  // True when the address names no usable server (empty, no host, or a host
  // in the ".invalid" domain).
  static bool isPlaceholderAddress(std::string_view url);
  // The online gateway names a usable server.
  static bool isConfigured();
  // Mode 0 and the placeholder addresses.
  static void resetForTesting();
};
