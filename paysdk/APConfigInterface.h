// APConfigInterface: what the facade asks of the SDK configuration store
// (APConfig): apply a configuration the gateway sent, the gated
// configuration fetch and the device token queries (the facade's
// fetchSdkConfigWithBlock:, queryTidFactor:, queryTid and
// onAdapterFinished forward here). The class operation +[APConfig
// updateConfig:] goes to the installed instance (the real store at launch, a
// recording double in tests); without one nothing happens.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "os/base/Value.h"

class APConfigInterface {
 public:
  virtual ~APConfigInterface() = default;

  // Applies a configuration reply (its configuration dictionary, or a
  // dictionary holding only "error").
  virtual void updateConfig(const os::Value& config) = 0;

  // The gated fetch: dropped (the block not called) while the gate is
  // closed; else the configuration is fetched and applied, and the block
  // gets true when the answer holds no "error". A store that cannot fetch
  // drops it.
  virtual void fetchSdkConfigWithBlock(std::function<void(bool)> /*block*/) {}
  // A device token by kind (0 imei ... 6 "imei|imsi"; kind 2 may wait for
  // the gateway's tid off the main thread); "" for a store without tokens.
  virtual std::string queryTidFactor(std::int32_t /*kind*/) { return std::string(); }
  // Makes sure a tid request runs, then wakes the waiter.
  virtual void queryTid() {}
  // Wakes a waiting queryTidFactor.
  virtual void onAdapterFinished() {}

  static void setShared(std::shared_ptr<APConfigInterface> config) {
    std::lock_guard lock(mutex());
    shared_() = std::move(config);
  }
  static std::shared_ptr<APConfigInterface> shared() {
    std::lock_guard lock(mutex());
    return shared_();
  }
  // +[APConfig updateConfig:].
  static void updateConfigOnShared(const os::Value& config) {
    if (auto installed = shared()) installed->updateConfig(config);
  }

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::shared_ptr<APConfigInterface>& shared_() {
    static std::shared_ptr<APConfigInterface> s;
    return s;
  }
};
