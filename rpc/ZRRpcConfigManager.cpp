/*
 * Stores configs in three places and picks one per call: a map by operation type, a slot per
 * thread and a global config. The map and the global config belong to a manager and are guarded by
 * its mutex_; the slot is thread_local, so it needs no lock and can be reached while mutex_ is
 * held. mutex_ is not recursive, so code holding it must use the fields directly, not
 * globalConfig() or another locking method.
 */
#include "rpc/ZRRpcConfigManager.h"

namespace {
thread_local ZRRpcConfigPtr tlLocalConfig;
}

ZRRpcConfigPtr ZRRpcConfigManager::localRpcConfig() { return tlLocalConfig; }
void ZRRpcConfigManager::setLocalRpcConfig(ZRRpcConfigPtr config) {
  tlLocalConfig = std::move(config);
}

ZRRpcConfigPtr ZRRpcConfigManager::configForScope(std::int32_t scope) const {
  std::lock_guard<std::mutex> guard(mutex_);
  if (scope == ZRRpcConfigScopeGlobal) return globalConfig_;
  if (scope == ZRRpcConfigScopeThread) return localRpcConfig();
  return nullptr;
}

void ZRRpcConfigManager::setConfig(const ZRRpcConfigPtr& config, std::int32_t scope) {
  if (!config) return;
  std::lock_guard<std::mutex> guard(mutex_);
  if (!config->operationType.empty()) {
    operationTypeConfigs_[config->operationType] = config;
  } else if (scope == ZRRpcConfigScopeGlobal) {
    globalConfig_ = config;
  } else if (scope == ZRRpcConfigScopeThread) {
    setLocalRpcConfig(config);
  }
}

ZRRpcConfigPtr ZRRpcConfigManager::preferredConfig(std::string_view operationType) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (!operationType.empty()) {
    auto it = operationTypeConfigs_.find(operationType);
    // A hit returns before the slot is looked at, so a config waiting there stays for a later
    // call.
    if (it != operationTypeConfigs_.end()) return it->second;
  }
  if (auto local = localRpcConfig()) {
    // The local pointer keeps the config alive while the slot is emptied.
    setLocalRpcConfig(nullptr);
    return local;
  }
  return globalConfig_;
}

ZRRpcConfigPtr ZRRpcConfigManager::globalConfig() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return globalConfig_;
}

void ZRRpcConfigManager::setGlobalConfig(ZRRpcConfigPtr config) {
  std::lock_guard<std::mutex> guard(mutex_);
  globalConfig_ = std::move(config);
}

std::map<std::string, ZRRpcConfigPtr, std::less<>> ZRRpcConfigManager::operationTypeConfigs()
    const {
  std::lock_guard<std::mutex> guard(mutex_);
  return operationTypeConfigs_;
}

void ZRRpcConfigManager::setOperationTypeConfigs(
    std::map<std::string, ZRRpcConfigPtr, std::less<>> configs) {
  std::lock_guard<std::mutex> guard(mutex_);
  operationTypeConfigs_ = std::move(configs);
}
