// APConfigRecorder: a recording APConfigInterface; keeps every configuration
// applied. Thread-safe.
#pragma once

#include <mutex>
#include <vector>

#include "paysdk/APConfigInterface.h"

class APConfigRecorder : public APConfigInterface {
 public:
  void updateConfig(const os::Value& config) override {
    std::lock_guard lock(mutex_);
    updates_.push_back(config);
  }
  std::vector<os::Value> updates() const {
    std::lock_guard lock(mutex_);
    return updates_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<os::Value> updates_;
};
