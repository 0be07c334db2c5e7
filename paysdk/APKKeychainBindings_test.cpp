/*
 * Checks the store end to end: values go in through the front object or the controller and are
 * then looked up with direct SecItem calls, so the item is verified apart from the code under
 * test. Direct calls also stand for changes made outside the store. Store and controller are
 * process-wide and share one buffer, so the exact dictionary comparisons need a buffer without
 * leftovers from earlier tests.
 */
#include "paysdk/APKKeychainBindings.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "os/security/SecItem.h"
#include "paysdk/APKKeychainBindingsController.h"
#include "paysdk/PaySDKTestSupport_test.h"

namespace {

using os::Value;
using namespace os::security;
using paysdk::testsupport::kBundleIdentifier;
using paysdk::testsupport::PaySDKTest;

class KeychainBindingsTest : public PaySDKTest {
 protected:
  APKKeychainBindings& store = APKKeychainBindings::sharedKeychainBindings();
  APKKeychainBindingsController& controller =
      APKKeychainBindingsController::sharedKeychainBindingsController();

  // The item of the account as os/security keeps it (attributes and data),
  // nil when there is none.
  static Value item(const std::string& account) {
    // The query names no service, so it matches on class and account alone; both return flags are
    // needed for the result to carry the attributes and the data.
    Value result;
    OSStatus status = SecItemCopyMatching(Value::dict({{kSecClass, kSecClassGenericPassword},
                                                       {kSecAttrAccount, account},
                                                       {kSecReturnAttributes, true},
                                                       {kSecReturnData, true}}),
                                          &result);
    return status == errSecSuccess ? result : Value();
  }
  static std::string text(const Value& item) {
    const auto& d = item[kSecValueData].data();
    return std::string(d.begin(), d.end());
  }
};

TEST_F(KeychainBindingsTest, ValuesAreGenericPasswordItemsOfTheBundle) {
  store.setObject(std::string("T-1"), "tid");
  Value tid = item("tid");
  ASSERT_FALSE(tid.isNil());
  EXPECT_EQ(tid[kSecAttrService], Value(kBundleIdentifier));
  EXPECT_EQ(tid[kSecAttrAccount], Value("tid"));
  EXPECT_EQ(text(tid), "T-1");
  EXPECT_EQ(tid[kSecAttrAccessible], Value(kSecAttrAccessibleWhenUnlockedThisDeviceOnly));
  EXPECT_EQ(store.objectForKey("tid"), "T-1");
  EXPECT_EQ(store.stringForKey("tid"), "T-1");

  // The given accessibility; the controller's own writes default to
  // "when unlocked".
  store.setString_accessibleAttribute(std::string("u"), "udid", kSecAttrAccessibleAlways);
  EXPECT_EQ(item("udid")[kSecAttrAccessible], Value(kSecAttrAccessibleAlways));
  // Writes past the buffer, and the controller's stringForKey never looks there, so the checks on
  // "vimei" concern the item itself.
  EXPECT_TRUE(controller.storeString(std::string("v"), "vimei"));
  EXPECT_EQ(item("vimei")[kSecAttrAccessible], Value(kSecAttrAccessibleWhenUnlocked));
  EXPECT_EQ(controller.stringForKey("vimei"), "v");
  // An existing item is updated in place.
  EXPECT_TRUE(controller.storeString_accessibleAttribute(std::string("w"), "vimei",
                                                         kSecAttrAccessibleAfterFirstUnlock));
  EXPECT_EQ(text(item("vimei")), "w");
  EXPECT_EQ(item("vimei")[kSecAttrAccessible], Value(kSecAttrAccessibleAfterFirstUnlock));
}

TEST_F(KeychainBindingsTest, TheSameTextIsNotWrittenAgain) {
  store.setObject(std::string("T-1"), "tid");
  // Mark the item from outside: a write would put the default back.
  ASSERT_EQ(
      SecItemUpdate(Value::dict({{kSecClass, kSecClassGenericPassword}, {kSecAttrAccount, "tid"}}),
                    Value::dict({{kSecAttrAccessible, kSecAttrAccessibleAlways}})),
      errSecSuccess);
  // The stored text equals the new one, so the write is skipped and the outside mark survives.
  store.setObject(std::string("T-1"), "tid");
  EXPECT_EQ(item("tid")[kSecAttrAccessible], Value(kSecAttrAccessibleAlways)) << "no write";
  // A different text takes the update path, which sets the accessibility along with the data and
  // so replaces the mark.
  store.setObject(std::string("T-2"), "tid");
  EXPECT_EQ(text(item("tid")), "T-2");
  EXPECT_EQ(item("tid")[kSecAttrAccessible], Value(kSecAttrAccessibleWhenUnlockedThisDeviceOnly));
}

TEST_F(KeychainBindingsTest, NilDeletesAndTheBufferOutlivesAnOutsideRemoval) {
  store.setObject(std::string("K"), "public_key");
  store.setObject(std::nullopt, "public_key");
  EXPECT_TRUE(item("public_key").isNil());
  // Nil here shows that the buffer entry went too; had it stayed, the read would answer "K".
  EXPECT_EQ(store.objectForKey("public_key"), std::nullopt);

  store.setObject(std::string("T-9"), "tid");
  store.removeObjectForKey("tid");
  EXPECT_TRUE(item("tid").isNil());
  EXPECT_EQ(store.objectForKey("tid"), std::nullopt);

  // Removed behind the store's back: the buffer still answers this process.
  store.setObject(std::string("U-1"), "udid");
  ASSERT_EQ(SecItemDelete(
                Value::dict({{kSecClass, kSecClassGenericPassword}, {kSecAttrAccount, "udid"}})),
            errSecSuccess);
  // The keychain read finds nothing, leaving the entry that setObject put in the buffer to answer.
  EXPECT_EQ(store.objectForKey("udid"), "U-1");
  // A new process has no buffer.
  controller.resetForTesting();
  EXPECT_EQ(store.objectForKey("udid"), std::nullopt);

  // An item written outside is read into the buffer.
  ASSERT_EQ(SecItemAdd(Value::dict({{kSecClass, kSecClassGenericPassword},
                                    {kSecAttrService, kBundleIdentifier},
                                    {kSecAttrAccount, "vimsi"},
                                    {kSecValueData, Value(os::Data{'o', 'k'})}})),
            errSecSuccess);
  EXPECT_EQ(store.objectForKey("vimsi"), "ok");
  // The reset emptied the buffer and the unsuccessful "udid" read added nothing, so "vimsi" is the
  // sole entry.
  EXPECT_EQ(controller.values(), Value::dict({{"vimsi", "ok"}}));
}

TEST_F(KeychainBindingsTest, PathsOtherThanValuesNameNothing) {
  // Without the prefix the assignment returns before any keychain or buffer work.
  controller.setValue(std::string("x"), "tid");
  EXPECT_TRUE(item("tid").isNil());
  EXPECT_TRUE(controller.valueForKeyPath("tid").isNil());
  controller.setValue(std::string("x"), "values.tid");
  EXPECT_EQ(controller.valueForKeyPath("values.tid"), Value("x"));
  EXPECT_EQ(controller.valueForKeyPath("values"), Value::dict({{"tid", "x"}}));
}

TEST_F(KeychainBindingsTest, StoreTakesManyThreads) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it while threads run. Each thread has its
    // own key, k0 to k3, so it must read back its own last write, while all four contend for the
    // one buffer and its lock.
    threads.emplace_back([this, t] {
      for (int i = 0; i < 20; ++i) {
        std::string key = "k" + std::to_string(t);
        store.setObject(std::to_string(i), key);
        EXPECT_EQ(store.objectForKey(key), std::to_string(i));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Read after the joins, so k3 holds its last text: i ends at 19.
  EXPECT_EQ(store.objectForKey("k3"), "19");
}

}  // namespace
