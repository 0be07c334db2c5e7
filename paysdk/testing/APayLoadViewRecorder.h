// APayLoadViewRecorder: a recording APayLoadViewInterface; keeps the calls in
// order ("show", "dismiss") and can note other events between them (a block
// that ran, say), so a test reads the order of all. Thread-safe.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "paysdk/APayLoadViewInterface.h"

class APayLoadViewRecorder : public APayLoadViewInterface {
 public:
  void showLoading() override { note("show"); }
  void dismissLoading() override { note("dismiss"); }

  void note(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  std::vector<std::string> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // Shown and not yet dismissed.
  bool isShowing() const {
    std::lock_guard lock(mutex_);
    int depth = 0;
    for (const auto& event : events_) {
      if (event == "show") ++depth;
      if (event == "dismiss") --depth;
    }
    return depth > 0;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
};
