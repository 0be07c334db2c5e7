// Test helper for other applications: ScopedURLSchemes installs a stand-in
// application for each scheme while it lives, so opening one of their
// addresses succeeds and is recorded in Application::openedURLs(), as on a
// phone that has them. Main queue.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "os/ui/Application.h"

namespace os::testing {

class ScopedURLSchemes {
 public:
  explicit ScopedURLSchemes(std::vector<std::string> schemes) : schemes_(std::move(schemes)) {
    for (const auto& scheme : schemes_) {
      os::ui::Application::sharedInstance().registerURLHandler(scheme, std::make_shared<Taker>());
    }
  }
  ~ScopedURLSchemes() {
    for (const auto& scheme : schemes_) {
      os::ui::Application::sharedInstance().unregisterURLHandler(scheme);
    }
  }
  ScopedURLSchemes(const ScopedURLSchemes&) = delete;
  ScopedURLSchemes& operator=(const ScopedURLSchemes&) = delete;

 private:
  struct Taker : os::ui::URLHandler {
    bool openURL(const os::URLPtr&, const os::Value&) override { return true; }
  };
  std::vector<std::string> schemes_;
};

}  // namespace os::testing
