// VZPTrackManagerRecorder: a recording VZPTrackManagerInterface; keeps the
// tracking calls in order ("start:<order>", "finish"). Thread-safe.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "paysdk/VZPTrackManagerInterface.h"

// Appends one text per tracking call to a list that a test reads back later. Recording and reading
// take the same mutex, and events() returns a copy made under it, so a result already obtained
// doesn't change when further calls arrive.
class VZPTrackManagerRecorder : public VZPTrackManagerInterface {
 public:
  void transactionWillStart(const std::string& orderStr) override {
    std::lock_guard lock(mutex_);
    events_.push_back("start:" + orderStr);
  }
  void transactionDidFinish() override {
    std::lock_guard lock(mutex_);
    events_.push_back("finish");
  }
  std::vector<std::string> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
};
