// APConfigRecorder: a recording APConfigInterface; keeps every configuration
// applied, every gated fetch (its block, answered by the test) and every
// token query (answered from tokens the test sets, "" otherwise), and counts
// the tid requests and wake-ups. Thread-safe; blocks run on the thread that
// answers them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "paysdk/APConfigInterface.h"

class APConfigRecorder : public APConfigInterface {
 public:
  void updateConfig(const os::Value& config) override {
    std::lock_guard lock(mutex_);
    updates_.push_back(config);
  }
  void fetchSdkConfigWithBlock(std::function<void(bool)> block) override {
    std::lock_guard lock(mutex_);
    fetches_.push_back(std::move(block));
  }
  std::string queryTidFactor(std::int32_t kind) override {
    std::lock_guard lock(mutex_);
    queriedKinds_.push_back(kind);
    auto found = tokens_.find(kind);
    return found == tokens_.end() ? std::string() : found->second;
  }
  void queryTid() override {
    std::lock_guard lock(mutex_);
    ++tidRequests_;
  }
  void onAdapterFinished() override {
    std::lock_guard lock(mutex_);
    ++wakeUps_;
  }

  std::vector<os::Value> updates() const {
    std::lock_guard lock(mutex_);
    return updates_;
  }
  std::size_t fetchCount() const {
    std::lock_guard lock(mutex_);
    return fetches_.size();
  }
  // Calls every fetch block not yet answered (each once) with the outcome.
  void answerFetches(bool succeeded) {
    std::vector<std::function<void(bool)>> blocks;
    {
      std::lock_guard lock(mutex_);
      for (auto& block : fetches_) {
        if (block) blocks.push_back(std::move(block));
        block = nullptr;
      }
    }
    for (auto& block : blocks) block(succeeded);
  }
  void setToken(std::int32_t kind, std::string token) {
    std::lock_guard lock(mutex_);
    tokens_[kind] = std::move(token);
  }
  std::vector<std::int32_t> queriedKinds() const {
    std::lock_guard lock(mutex_);
    return queriedKinds_;
  }
  std::size_t tidRequestCount() const {
    std::lock_guard lock(mutex_);
    return tidRequests_;
  }
  std::size_t wakeUpCount() const {
    std::lock_guard lock(mutex_);
    return wakeUps_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<os::Value> updates_;
  std::vector<std::function<void(bool)>> fetches_;
  std::map<std::int32_t, std::string> tokens_;
  std::vector<std::int32_t> queriedKinds_;
  std::size_t tidRequests_ = 0;
  std::size_t wakeUps_ = 0;
};
