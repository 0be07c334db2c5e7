// ZRRpcConfigManager: which config a call uses. A config registered for the
// call's operation type wins; else the calling thread's slot, which serves
// one call and is then emptied; else the global config. Registrations and
// lookups hold one lock, so a call on any thread sees whole registrations.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "rpc/ZRRpcConfig.h"

enum ZRRpcConfigScope : std::int32_t {
  ZRRpcConfigScopeGlobal = 0,
  ZRRpcConfigScopeThread = 1,
};

class ZRRpcConfigManager {
 public:
  ZRRpcConfigManager() : globalConfig_(ZRRpcConfig::make()) {}

  // Scope 0: the global config; 1: the calling thread's slot (left in
  // place); any other: nullptr.
  ZRRpcConfigPtr configForScope(std::int32_t scope) const;
  // A config with an operation type is registered for that type whatever the
  // scope; else scope 0 replaces the global config, 1 fills the calling
  // thread's slot, any other does nothing.
  void setConfig(const ZRRpcConfigPtr& config, std::int32_t scope);
  // The config of a call of that operation type ("" for none).
  ZRRpcConfigPtr preferredConfig(std::string_view operationType);

  ZRRpcConfigPtr globalConfig() const;
  void setGlobalConfig(ZRRpcConfigPtr config);
  std::map<std::string, ZRRpcConfigPtr, std::less<>> operationTypeConfigs() const;
  void setOperationTypeConfigs(std::map<std::string, ZRRpcConfigPtr, std::less<>> configs);

  // The calling thread's slot (one per thread, shared by every manager).
  static ZRRpcConfigPtr localRpcConfig();
  static void setLocalRpcConfig(ZRRpcConfigPtr config);

 private:
  mutable std::mutex mutex_;
  ZRRpcConfigPtr globalConfig_;
  std::map<std::string, ZRRpcConfigPtr, std::less<>> operationTypeConfigs_;
};
