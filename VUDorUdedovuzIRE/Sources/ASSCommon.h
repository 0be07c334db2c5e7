// ASSCommon: the security SDK's process-wide environment mode (initially 0)
// and the security RPC gateway chosen by it: mode 2 the first test gateway,
// mode 3 the second, any other mode the online gateway. The three addresses
// are configuration with built-in defaults; setGatewayURLs replaces them.
#pragma once

#include <cstdint>
#include <string>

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

  static GatewayURLs defaultGatewayURLs();
  static GatewayURLs gatewayURLs();
  static void setGatewayURLs(GatewayURLs urls);
  // Mode 0 and the default addresses.
  static void resetForTesting();
};
