/*
 * Follows one identifier through repeated calls, racing threads, reinstallation, a second
 * application and a wiped device. The reinstall tests first ask for an identifier, then remove
 * some of the places that hold it, and ask again, so that each shows a particular place is enough
 * by itself. Other tests cover the class hook and the keychain prefix. The fixture's base class
 * supplies the environment and the steps that imitate a new process or container.
 */
#include "ZURAVLib/ZURAVDevice.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "ZURAVLib/ZURAVMain.h"
#include "ZURAVLib/ZURAVShareUDID.h"
#include "ZURAVLib/ZURAVTestSupport_test.h"
#include "os/crypto/Base64.h"
#include "os/device/Pasteboard.h"
#include "os/foundation/FileManager.h"
#include "os/runtime/Class.h"
#include "os/security/Keychain.h"
#include "os/security/SecItem.h"

using os::device::Pasteboard;
using os::foundation::UserDefaults;

namespace {

class ZURAVDeviceTest : public ZURAVTestBase {
 protected:
  // Goes through every slot number, so no slot left by an earlier installation can supply the
  // identifier.
  static void removeAllSlots() {
    for (int n = 0; n < ZURAVShareUDID::kSlotCount; ++n) {
      Pasteboard::removePasteboardWithName(ZURAVShareUDID::slotName(n));
    }
  }
};

TEST_F(ZURAVDeviceTest, AnswersA24CharacterIdentifierAndTheSameAgain) {
  const std::string id = ZURAVDevice::zurav();
  EXPECT_EQ(id.size(), 24u);
  auto bytes = os::crypto::base64Decode(id);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->size(), 18u);
  // The first repeat stays within the process; the one after restartProcess imitates a later
  // launch.
  EXPECT_EQ(ZURAVDevice::zurav(), id);
  restartProcess();
  EXPECT_EQ(ZURAVDevice::zurav(), id);
}

TEST_F(ZURAVDeviceTest, EightThreadsAskingFirstGetOneIdentifier) {
  std::vector<std::string> answers(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    // The index is captured by value because the loop goes on changing it. Each thread writes its
    // own element, so the vector needs no lock, and the joins come before any read.
    threads.emplace_back([&answers, i] { answers[i] = ZURAVDevice::zurav(); });
  }
  for (auto& t : threads) t.join();
  for (const auto& a : answers) EXPECT_EQ(a, answers[0]);
  EXPECT_EQ(answers[0].size(), 24u);
  // One slot claimed, one identifier in it.
  EXPECT_TRUE(Pasteboard::pasteboardWithName("com.ZURAV.0", false));
  // The false argument asks for an existing pasteboard without creating one; otherwise the check
  // itself would make slot 1.
  EXPECT_FALSE(Pasteboard::pasteboardWithName("com.ZURAV.1", false));
}

TEST_F(ZURAVDeviceTest, ThreadsRacingAFirstCallThatResetsGetTheNewIdentifier) {
  // The planted record has 40 characters, not 24, so the first-call check must reject it and reset
  // while the other threads are waiting.
  UserDefaults::standardUserDefaults()->setObject(
      os::Value::dict({{"ZURAV", std::string(40, 'a')}}), "ZURAV");
  std::vector<std::string> answers(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    threads.emplace_back([&answers, i] { answers[i] = ZURAVDevice::zurav(); });
  }
  for (auto& t : threads) t.join();
  for (const auto& a : answers) {
    EXPECT_EQ(a, answers[0]);
    EXPECT_EQ(a.size(), 24u);
  }
}

TEST_F(ZURAVDeviceTest, ReinstallFindsTheIdentifierThroughTheSlots) {
  const std::string id = ZURAVDevice::zurav();
  newContainer();
  // The settings store's keychain item goes too: only the slots remain.
  os::security::SecItemDelete(
      os::Value::dict({{os::security::kSecClass, os::security::kSecClassGenericPassword}}));
  EXPECT_EQ(ZURAVDevice::zurav(), id);
  // The new installation claimed a slot of its own.
  EXPECT_EQ(UserDefaults::standardUserDefaults()->objectForKey("ZURAV")["ZURAV_slot"],
            os::Value("com.ZURAV.1"));
}

TEST_F(ZURAVDeviceTest, ReinstallFindsTheIdentifierThroughTheKeychainWithoutSlots) {
  const std::string id = ZURAVDevice::zurav();
  newContainer();
  // With the slots and the old pasteboard gone, the keychain is the remaining source.
  removeAllSlots();
  Pasteboard::removePasteboardWithName(ZURAVMain::kOldPasteboardName);
  // Makes sure the settings file is absent beforehand; otherwise the identifier could come from
  // it, and its existence at the end would prove nothing.
  EXPECT_FALSE(os::foundation::FileManager::defaultManager().fileExistsAtPath(
      os::foundation::FileManager::documentsDirectory() + "/.UTSystemConfig/Nudre"));
  EXPECT_EQ(ZURAVDevice::zurav(), id);
  // The settings file of the new container is written back from the keychain.
  EXPECT_TRUE(os::foundation::FileManager::defaultManager().fileExistsAtPath(
      os::foundation::FileManager::documentsDirectory() + "/.UTSystemConfig/Nudre"));
}

TEST_F(ZURAVDeviceTest, ASecondApplicationSharesTheIdentifier) {
  const std::string id = ZURAVDevice::zurav();
  newContainer();
  // A different bundle identifier makes the next calls run as another application.
  env_.write("Bundle2/Info.plist", std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>CFBundleIdentifier</key><string>com.other.app</string></dict></plist>)"));
  os::foundation::Environment::setBundlePath(env_.root() + "/Bundle2");
  // The shared defaults object was made for the first bundle, so it is dropped after the path
  // changes.
  os::foundation::UserDefaults::resetStandardUserDefaults();
  EXPECT_EQ(ZURAVDevice::zurav(), id);
  // Even with the slots gone, through the keychain copy of the other one.
  newContainer();
  removeAllSlots();
  EXPECT_EQ(ZURAVDevice::zurav(), id);
}

TEST_F(ZURAVDeviceTest, EverythingWipedGivesANewIdentifier) {
  const std::string id = ZURAVDevice::zurav();
  // A new container alone would leave the device-wide records to be found, so the device path
  // moves as well.
  os::foundation::Environment::setDevicePath(env_.root() + "/OtherDevice");
  newContainer();
  const std::string fresh = ZURAVDevice::zurav();
  EXPECT_EQ(fresh.size(), 24u);
  EXPECT_NE(fresh, id);
}

TEST_F(ZURAVDeviceTest, ReachableByNameThroughTheRuntime) {
  const os::runtime::Class* cls = os::runtime::Class::named("ZURAVDevice");
  // Asserted rather than expected, because the lines below dereference the class and the answer.
  ASSERT_NE(cls, nullptr);
  ASSERT_TRUE(cls->respondsToClassHook("zurav"));
  auto answer = cls->callClassHook("zurav");
  ASSERT_TRUE(answer);
  ASSERT_TRUE(answer->isString());
  EXPECT_EQ(answer->str(), ZURAVDevice::zurav());
}

TEST_F(ZURAVDeviceTest, BundleSeedIDIsTheAccessGroupPrefix) {
  EXPECT_EQ(ZURAVDevice::bundleSeedID(), "GAMEHOST00");
  EXPECT_EQ(ZURAVDevice::bundleSeedID(), "GAMEHOST00");  // found the second time
  // The existing item would still carry the former group, so the items are deleted after the
  // default changes; the next call has to add one under the new group.
  os::security::Keychain::setDefaultAccessGroup("ABCDE12345.com.zelt.gamehost");
  os::security::SecItemDelete(
      os::Value::dict({{os::security::kSecClass, os::security::kSecClassGenericPassword}}));
  EXPECT_EQ(ZURAVDevice::bundleSeedID(), "ABCDE12345");
  // The default group is static state that later tests would otherwise inherit.
  os::security::Keychain::setDefaultAccessGroup("");
}

}  // namespace
