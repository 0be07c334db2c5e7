// Shared by the paysdk tests: a fresh environment per test (container,
// device folder with its keychain, bundle with an Info.plist), the keychain
// store's buffer emptied as in a new process, the device profile, the
// application and the security SDK back to their defaults afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "VUDorUdedovuzIRE/Sources/ASSCommon.h"
#include "VUDorUdedovuzIRE/Sources/ASSSecurityManager.h"
#include "os/base/ValuePrinter.h"
#include "os/device/DeviceProfile.h"
#include "os/foundation/TestSupport.h"
#include "os/foundation/UserDefaults.h"
#include "os/testing/UI.h"
#include "paysdk/APKKeychainBindingsController.h"

namespace paysdk::testsupport {

inline constexpr const char* kBundleIdentifier = "com.example.game";
inline constexpr const char* kBundleVersion = "27";

inline std::string plist(const std::string& entries) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries +
         "</dict></plist>\n";
}

inline std::string infoPlist(const std::string& identifier, const std::string& version) {
  std::string entries;
  if (!identifier.empty()) {
    entries += "<key>CFBundleIdentifier</key><string>" + identifier + "</string>";
  }
  if (!version.empty()) entries += "<key>CFBundleVersion</key><string>" + version + "</string>";
  return plist(entries);
}

class PaySDKTest : public ::testing::Test {
 protected:
  PaySDKTest() {
    env_.write("Bundle/Info.plist", infoPlist(kBundleIdentifier, kBundleVersion));
    APKKeychainBindingsController::sharedKeychainBindingsController().resetForTesting();
  }
  ~PaySDKTest() override {
    ASSSecurityManager::resetForTesting();
    ASSCommon::resetForTesting();
    os::testing::resetUI();
    os::device::DeviceProfile::reset();
    APKKeychainBindingsController::sharedKeychainBindingsController().resetForTesting();
  }

  static std::shared_ptr<os::foundation::UserDefaults> defaults() {
    return os::foundation::UserDefaults::standardUserDefaults();
  }

  os::foundation::testsupport::ScopedEnvironment env_;
};

}  // namespace paysdk::testsupport
