// APConfigInterface: what the facade asks of the SDK configuration store
// (APConfig): apply a configuration the gateway sent. The class operation
// +[APConfig updateConfig:] goes to the installed instance (the real store
// at launch, a recording double in tests); without one nothing happens.
#pragma once

#include <memory>
#include <mutex>

#include "os/base/Value.h"

class APConfigInterface {
 public:
  virtual ~APConfigInterface() = default;

  // Applies a configuration reply (its configuration dictionary, or a
  // dictionary holding only "error").
  virtual void updateConfig(const os::Value& config) = 0;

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
