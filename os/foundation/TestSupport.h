// Test-only helpers of the os/foundation tests: a temporary folder that the
// Environment points at while a test runs, and a file's bytes.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "os/base/Data.h"
#include "os/foundation/Environment.h"
#include "os/foundation/FileManager.h"
#include "os/foundation/UserDefaults.h"
#include "os/testing/TemporaryHome.h"

namespace os::foundation::testsupport {

// A fresh folder holding "Container", "Device" and "Bundle"; the Environment
// points at them until the object goes away (then everything is removed and
// the previous settings come back).
class ScopedEnvironment {
 public:
  ScopedEnvironment() {
    root_ = os::testing::TemporaryHome::makeFolder("foundation-test-");
    savedBundle_ = Environment::bundlePath();
    savedContainer_ = Environment::containerPath();
    savedDevice_ = Environment::devicePath();
    savedLanguages_ = Environment::preferredLanguages();
    std::filesystem::create_directories(bundle());
    Environment::setBundlePath(bundle());
    Environment::setContainerPath(container());
    Environment::setDevicePath(device());
    UserDefaults::resetStandardUserDefaults();
  }
  ~ScopedEnvironment() {
    UserDefaults::resetStandardUserDefaults();
    Environment::setBundlePath(savedBundle_);
    Environment::setContainerPath(savedContainer_);
    Environment::setDevicePath(savedDevice_);
    Environment::setPreferredLanguages(savedLanguages_);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  const std::string& root() const { return root_; }
  std::string container() const { return root_ + "/Container"; }
  std::string device() const { return root_ + "/Device"; }
  std::string bundle() const { return root_ + "/Bundle"; }

  // Writes a file (making its folders) below the root; path is relative.
  std::string write(const std::string& relative, const std::string& contents) const {
    return write(relative, os::Data(contents.begin(), contents.end()));
  }
  std::string write(const std::string& relative, const os::Data& contents) const {
    std::string path = root_ + "/" + relative;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FileManager::writeData(contents, path, false);
    return path;
  }

 private:
  std::string root_;
  std::string savedBundle_, savedContainer_, savedDevice_;
  std::vector<std::string> savedLanguages_;
};

// Every byte of the file at `path` ("" when it cannot be read).
inline std::string fileContents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace os::foundation::testsupport
