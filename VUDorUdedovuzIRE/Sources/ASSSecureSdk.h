// ASSSecureSdk: the security SDK's public face. Every call returns at once;
// initToken queues one token task, getTokenResult answers from memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "VUDorUdedovuzIRE/Sources/ASSInputArgument.h"
#include "VUDorUdedovuzIRE/Sources/ASSTokenResult.h"
#include "os/base/Value.h"

class ASSSecureSdk {
 public:
  static void initToken(std::int32_t mode, const os::Value& parameters,
                        ASSInputArgument::Callback callback = nullptr);
  static void initToken(std::int32_t mode, const std::string& zurav, const std::string& tid,
                        ASSInputArgument::Callback callback = nullptr);
  static ASSTokenResult getTokenResult();
  static std::string getZurav();
  static void saveTrustData(const std::optional<std::string>& trust);
  static std::optional<std::string> loadTrustData();
};
