// The device identifier end to end, as the security SDK reaches it: the
// class "ZURAVDevice" looked up by name through os/runtime and its class
// hook "zurav" called, across a first launch, a reinstall (a new empty
// container on the same device folder), a second application of the device
// and a wiped device. Each launch is a new process for the library.
#include <gtest/gtest.h>

#include <string>

#include "ZURAVLib/ZURAVDevice.h"
#include "os/foundation/Environment.h"
#include "os/foundation/TestSupport.h"
#include "os/foundation/UserDefaults.h"
#include "os/runtime/Class.h"

namespace {

class ZURAVDeviceE2ETest : public ::testing::Test {
 protected:
  // Starts an application of the bundle folder in a fresh container.
  void launch(const std::string& bundleIdentifier, const std::string& container) {
    env_.write(bundleIdentifier + "/Info.plist",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
               "<key>CFBundleIdentifier</key><string>" +
                   bundleIdentifier + "</string></dict></plist>");
    os::foundation::Environment::setBundlePath(env_.root() + "/" + bundleIdentifier);
    os::foundation::Environment::setContainerPath(env_.root() + "/" + container);
    os::foundation::UserDefaults::resetStandardUserDefaults();
    ZURAVDevice::resetProcessStateForTesting();
  }

  // What the security SDK does: class by name, operation by name.
  static std::string zuravByName() {
    const os::runtime::Class* cls = os::runtime::Class::named("ZURAVDevice");
    if (!cls) return "no class";
    auto answer = cls->callClassHook("zurav");
    if (!answer || !answer->isString()) return "no answer";
    return answer->str();
  }

  void TearDown() override { ZURAVDevice::resetProcessStateForTesting(); }

  os::foundation::testsupport::ScopedEnvironment env_;
};

TEST_F(ZURAVDeviceE2ETest, FirstLaunchReinstallSecondApplicationAndWipedDevice) {
  launch("com.zelt.gamehost", "install-1");
  const std::string id = zuravByName();
  ASSERT_EQ(id.size(), 24u) << id;
  EXPECT_EQ(zuravByName(), id);

  launch("com.zelt.gamehost", "install-1");  // next launch
  EXPECT_EQ(zuravByName(), id);

  launch("com.zelt.gamehost", "install-2");  // deleted and installed again
  EXPECT_EQ(zuravByName(), id);

  launch("com.other.game", "other-1");  // another application of the device
  EXPECT_EQ(zuravByName(), id);

  os::foundation::Environment::setDevicePath(env_.root() + "/NewDevice");
  launch("com.zelt.gamehost", "install-3");  // everything wiped
  const std::string fresh = zuravByName();
  EXPECT_EQ(fresh.size(), 24u);
  EXPECT_NE(fresh, id);
  EXPECT_NE(fresh, std::string(24, 'e'));
  EXPECT_NE(fresh, std::string(24, 'f'));
}

}  // namespace
