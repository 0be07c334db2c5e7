// APayProcessorRecorder: a recording APayProcessorInterface. It keeps every
// pay request (the order with its block) and every configuration request, so
// a test plays the gateway by answering them. Thread-safe; answer on the main
// queue, as the real processor does.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "paysdk/APayProcessorInterface.h"

class APayProcessorRecorder : public APayProcessorInterface {
 public:
  struct OrderRequest {
    std::string orderStr;
    ResultBlock callback;
  };

  void processOrder(const std::string& orderStr, ResultBlock callback) override {
    std::lock_guard lock(mutex_);
    orders_.push_back({orderStr, std::move(callback)});
  }
  void processGetConfigInfo(ResultBlock callback) override {
    std::lock_guard lock(mutex_);
    configRequests_.push_back(std::move(callback));
  }

  std::vector<OrderRequest> orders() const {
    std::lock_guard lock(mutex_);
    return orders_;
  }
  std::size_t configRequestCount() const {
    std::lock_guard lock(mutex_);
    return configRequests_.size();
  }
  // Answers the pay request at index (its block, once).
  void answerOrder(std::size_t index, const os::Value& reply) {
    ResultBlock block;
    {
      std::lock_guard lock(mutex_);
      if (index >= orders_.size()) return;
      block = std::move(orders_[index].callback);
      orders_[index].callback = nullptr;
    }
    if (block) block(reply);
  }
  // Answers every open configuration request.
  void answerConfigRequests(const os::Value& reply) {
    std::vector<ResultBlock> blocks;
    {
      std::lock_guard lock(mutex_);
      for (auto& block : configRequests_) {
        if (block) blocks.push_back(std::move(block));
        block = nullptr;
      }
    }
    for (auto& block : blocks) block(reply);
  }

 private:
  mutable std::mutex mutex_;
  std::vector<OrderRequest> orders_;
  std::vector<ResultBlock> configRequests_;
};
