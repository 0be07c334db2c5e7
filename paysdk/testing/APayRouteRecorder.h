// APayRouteRecorder: a recording APayRouteInterface; keeps every route call
// with its block so a test can finish the route. Thread-safe.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "paysdk/APayRouteInterface.h"

class APayRouteRecorder : public APayRouteInterface {
 public:
  struct Call {
    std::string info;
    std::string scheme;
    std::int64_t config = 0;
    os::Value externInfo;
    ResultBlock result;
  };

  void callWithInfo(const std::string& info, const std::string& scheme, std::int64_t config,
                    const os::Value& externInfo, ResultBlock result) override {
    std::lock_guard lock(mutex_);
    calls_.push_back({info, scheme, config, externInfo, std::move(result)});
  }

  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
};
