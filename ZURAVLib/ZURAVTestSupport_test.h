// Test support of the ZURAVLib tests: a fresh container and device folder
// per test, the library's process-wide state forgotten before and after,
// and a reinstall (a new empty container on the same device folder).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ZURAVLib/ZURAVAES.h"
#include "ZURAVLib/ZURAVDevice.h"
#include "ZURAVLib/ZURAVHelper.h"
#include "ZURAVLib/ZURAVIntUtils.h"
#include "os/base/ValuePrinter.h"
#include "os/foundation/Environment.h"
#include "os/foundation/TestSupport.h"
#include "os/foundation/UserDefaults.h"

class ZURAVTestBase : public ::testing::Test {
 protected:
  void SetUp() override { ZURAVDevice::resetProcessStateForTesting(); }
  void TearDown() override { ZURAVDevice::resetProcessStateForTesting(); }

  // The application is deleted and installed again (or another one starts):
  // a new, empty container, the device folder kept, a new process.
  void newContainer() {
    os::foundation::Environment::setContainerPath(env_.root() + "/Container-" +
                                                  std::to_string(++containers_));
    os::foundation::UserDefaults::resetStandardUserDefaults();
    ZURAVDevice::resetProcessStateForTesting();
  }
  // A new process of the same installation.
  void restartProcess() {
    os::foundation::UserDefaults::resetStandardUserDefaults();
    ZURAVDevice::resetProcessStateForTesting();
  }

  // An identifier packed as a device of the given model hash packs it.
  static os::Data packWithModelHash(const os::Data& identifier, std::int32_t modelHash) {
    os::Data plain = ZURAVIntUtils::bytes(static_cast<std::uint32_t>(modelHash));
    plain.insert(plain.end(), identifier.begin(), identifier.end());
    return ZURAVAES::AES256EncryptWithKey(plain, ZURAVHelper().mAESKey()).value();
  }
  // An 18-byte identifier whose bytes are all `fill`.
  static os::Data identifier(std::uint8_t fill) { return os::Data(18, fill); }

  os::foundation::testsupport::ScopedEnvironment env_;
  int containers_ = 0;
};
