// Shared by the dispatch tests.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace os::dispatch::testsupport {

// Collects labels from any thread.
struct Trace {
  std::mutex m;
  std::vector<std::string> items;
  void add(std::string s) {
    std::lock_guard<std::mutex> g(m);
    items.push_back(std::move(s));
  }
  std::vector<std::string> get() {
    std::lock_guard<std::mutex> g(m);
    return items;
  }
};

}  // namespace os::dispatch::testsupport
