// Shared by the keychain and SecItem tests: a generic-password query and a
// fixture with a temporary environment and a default access group.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "os/base/Value.h"
#include "os/foundation/TestSupport.h"
#include "os/security/Keychain.h"
#include "os/security/SecItem.h"

namespace os::security::testsupport {

// The access group the fixture makes the default.
inline constexpr const char* kTestAccessGroup = "TEAM.com.example.game";

// A generic-password query for the service and account, with the extra
// entries after them.
inline Value password(const std::string& service, const std::string& account,
                      std::vector<std::pair<std::string, Value>> extra = {}) {
  std::vector<std::pair<std::string, Value>> entries{{kSecClass, Value(kSecClassGenericPassword)},
                                                     {kSecAttrService, Value(service)},
                                                     {kSecAttrAccount, Value(account)}};
  for (auto& e : extra) entries.push_back(std::move(e));
  return Value::dict(std::move(entries));
}

// Each test in a fresh temporary environment (made before SetUp, removed
// after TearDown), with kTestAccessGroup as the default access group.
class KeychainFixture : public ::testing::Test {
 protected:
  void SetUp() override { Keychain::setDefaultAccessGroup(kTestAccessGroup); }
  void TearDown() override { Keychain::setDefaultAccessGroup(""); }

  foundation::testsupport::ScopedEnvironment env_;
};

}  // namespace os::security::testsupport
