/*
 * Exercises the four keychain calls against a real store in the fixture's device folder, covering
 * answers, identity, bad input, reinstalls, damaged files and concurrent use. Most tests add items
 * through SecItemAdd and then read them back, so a failure may lie on either side of the round
 * trip. The storage tests also reach past the calls, to the store file and the environment paths,
 * to damage or move what lies beneath them. A last small test covers the status messages.
 */
#include "os/security/SecItem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "os/base/Log.h"
#include "os/foundation/Environment.h"
#include "os/foundation/TestSupport.h"
#include "os/security/Keychain.h"
#include "os/security/KeychainTestSupport_test.h"

namespace os::security {
namespace {

using testsupport::password;

// Gives the tests their own suite name while taking setup and env_, with its root, device and
// container paths, from the shared fixture.
class SecItemTest : public testsupport::KeychainFixture {};

// Walks through the four combinations of return keys for one item: data alone, attributes alone,
// both, and neither.
TEST_F(SecItemTest, AddThenCopyDataAndAttributes) {
  ASSERT_EQ(SecItemAdd(password(
                "svc", "tid",
                {{kSecValueData, Value(os::dataFromString("secret"))},
                 {kSecAttrLabel, Value("label")},
                 {kSecAttrAccessible, Value(kSecAttrAccessibleAfterFirstUnlockThisDeviceOnly)}})),
            errSecSuccess);

  Value data;
  EXPECT_EQ(SecItemCopyMatching(password("svc", "tid", {{kSecReturnData, Value(true)}}), &data),
            errSecSuccess);
  EXPECT_EQ(data, Value(os::dataFromString("secret")));

  Value attrs;
  EXPECT_EQ(
      SecItemCopyMatching(password("svc", "tid", {{kSecReturnAttributes, Value(true)}}), &attrs),
      errSecSuccess);
  ASSERT_TRUE(attrs.isDict());
  EXPECT_EQ(attrs[kSecAttrAccount], Value("tid"));
  EXPECT_EQ(attrs[kSecAttrService], Value("svc"));
  EXPECT_EQ(attrs[kSecAttrLabel], Value("label"));
  // The add named no group, so this is the default that SecItemAdd filled in.
  EXPECT_EQ(attrs[kSecAttrAccessGroup], Value("TEAM.com.example.game"));
  EXPECT_EQ(attrs[kSecAttrAccessible], Value(kSecAttrAccessibleAfterFirstUnlockThisDeviceOnly));
  EXPECT_TRUE(attrs[kSecAttrCreationDate].isDate());
  // Value data appears in the dictionary only when it is asked for as well. The class is a control
  // key and is not stored with the item, hence the next check.
  EXPECT_FALSE(attrs.contains(kSecValueData));
  EXPECT_FALSE(attrs.contains(kSecClass));

  Value both;
  EXPECT_EQ(SecItemCopyMatching(
                password("svc", "tid",
                         {{kSecReturnAttributes, Value(true)}, {kSecReturnData, Value(true)}}),
                &both),
            errSecSuccess);
  EXPECT_EQ(both[kSecValueData], Value(os::dataFromString("secret")));
  EXPECT_EQ(both[kSecAttrAccount], Value("tid"));

  // No return key: only the status.
  Value none = Value("untouched");
  EXPECT_EQ(SecItemCopyMatching(password("svc", "tid"), &none), errSecSuccess);
  // The call resets the result to nil before anything else, so the old text must be gone even
  // though no answer was requested.
  EXPECT_TRUE(none.isNil());
}

TEST_F(SecItemTest, DuplicateIdentityIsRefusedButOtherGroupsOrAccountsAreNot) {
  ASSERT_EQ(SecItemAdd(password("svc", "a", {{kSecValueData, Value(os::dataFromString("1"))}})),
            errSecSuccess);
  // Different data does not make a different item: only account, service and group form the
  // identity.
  EXPECT_EQ(SecItemAdd(password("svc", "a", {{kSecValueData, Value(os::dataFromString("2"))}})),
            errSecDuplicateItem);
  // Naming the default group explicitly is the same identity.
  EXPECT_EQ(
      SecItemAdd(password("svc", "a", {{kSecAttrAccessGroup, Value("TEAM.com.example.game")}})),
      errSecDuplicateItem);
  EXPECT_EQ(SecItemAdd(password("svc", "b")), errSecSuccess);
  // The same account and service are accepted once the group differs, which leaves two items named
  // "a" from here on.
  EXPECT_EQ(SecItemAdd(password("svc", "a", {{kSecAttrAccessGroup, Value("TEAM.shared")}})),
            errSecSuccess);

  // The refused add changed nothing.
  Value data;
  // The group is named because two items now share this account and service; without it, the limit
  // of one would answer whichever match comes first.
  ASSERT_EQ(SecItemCopyMatching(password("svc", "a",
                                         {{kSecReturnData, Value(true)},
                                          {kSecAttrAccessGroup, Value("TEAM.com.example.game")}}),
                                &data),
            errSecSuccess);
  // Reading "1" shows that the add carrying "2" did not overwrite the stored data.
  EXPECT_EQ(data, Value(os::dataFromString("1")));
}

TEST_F(SecItemTest, CopyAllAnswersArraysInAddingOrder) {
  for (const char* account : {"x", "y", "z"}) {
    ASSERT_EQ(
        SecItemAdd(password("svc", account, {{kSecValueData, Value(os::dataFromString(account))}})),
        errSecSuccess);
  }
  // An item of another service, which the count of 3 below must leave out.
  ASSERT_EQ(SecItemAdd(password("other", "w")), errSecSuccess);

  // Built by hand without an account, so that the service alone selects x, y and z.
  Value query = Value::dict({{kSecClass, Value(kSecClassGenericPassword)},
                             {kSecAttrService, Value("svc")},
                             {kSecMatchLimit, Value(kSecMatchLimitAll)},
                             {kSecReturnAttributes, Value(true)}});
  Value all;
  ASSERT_EQ(SecItemCopyMatching(query, &all), errSecSuccess);
  ASSERT_TRUE(all.isArray());
  ASSERT_EQ(all.count(), 3u);
  EXPECT_EQ(all[0][kSecAttrAccount], Value("x"));
  EXPECT_EQ(all[2][kSecAttrAccount], Value("z"));

  Value dataQuery = Value::dict({{kSecClass, Value(kSecClassGenericPassword)},
                                 {kSecAttrService, Value("svc")},
                                 {kSecMatchLimit, Value(kSecMatchLimitAll)},
                                 {kSecReturnData, Value(true)}});
  Value datas;
  ASSERT_EQ(SecItemCopyMatching(dataQuery, &datas), errSecSuccess);
  // Comparing whole arrays checks order and count together; each value equals its account name,
  // which ties it to its item.
  EXPECT_EQ(datas, Value::array({Value(os::dataFromString("x")), Value(os::dataFromString("y")),
                                 Value(os::dataFromString("z"))}));

  // Limit one (the default) answers the first match alone, not an array.
  Value first;
  ASSERT_EQ(SecItemCopyMatching(Value::dict({{kSecClass, Value(kSecClassGenericPassword)},
                                             {kSecAttrService, Value("svc")},
                                             {kSecReturnAttributes, Value(true)}}),
                                &first),
            errSecSuccess);
  EXPECT_EQ(first[kSecAttrAccount], Value("x"));
}

// Covers changed data and attributes, refused renames, feeding returned attributes back as a
// query, and moves between groups.
TEST_F(SecItemTest, UpdateChangesDataAndAttributesOfEveryMatch) {
  ASSERT_EQ(SecItemAdd(password("svc", "a", {{kSecValueData, Value(os::dataFromString("old"))}})),
            errSecSuccess);
  ASSERT_EQ(SecItemAdd(password("svc", "b", {{kSecValueData, Value(os::dataFromString("old"))}})),
            errSecSuccess);

  // The item had no generic attribute before, so this both replaces the data and adds a new key.
  EXPECT_EQ(SecItemUpdate(password("svc", "a"),
                          Value::dict({{kSecValueData, Value(os::dataFromString("new"))},
                                       {kSecAttrGeneric, Value(os::dataFromString("g"))}})),
            errSecSuccess);
  Value both;
  ASSERT_EQ(SecItemCopyMatching(
                password("svc", "a",
                         {{kSecReturnAttributes, Value(true)}, {kSecReturnData, Value(true)}}),
                &both),
            errSecSuccess);
  EXPECT_EQ(both[kSecValueData], Value(os::dataFromString("new")));
  EXPECT_EQ(both[kSecAttrGeneric], Value(os::dataFromString("g")));
  // Text and data of the same bytes match each other.
  EXPECT_EQ(SecItemCopyMatching(password("svc", "a", {{kSecAttrGeneric, Value("g")}})),
            errSecSuccess);
  // The other item is untouched.
  Value other;
  ASSERT_EQ(SecItemCopyMatching(password("svc", "b", {{kSecReturnData, Value(true)}}), &other),
            errSecSuccess);
  EXPECT_EQ(other, Value(os::dataFromString("old")));

  // Renaming b onto a's identity is a duplicate and changes nothing.
  EXPECT_EQ(SecItemUpdate(password("svc", "b"), Value::dict({{kSecAttrAccount, Value("a")}})),
            errSecDuplicateItem);
  // The item still answers to its old account, so the refused rename was not kept.
  EXPECT_EQ(SecItemCopyMatching(password("svc", "b")), errSecSuccess);

  // Updating what is not there.
  EXPECT_EQ(SecItemUpdate(password("svc", "missing"), Value::dict({{kSecAttrLabel, Value("l")}})),
            errSecItemNotFound);
  // The update of the returned attributes plus the class (the round trip
  // callers do) finds the item.
  Value attrs;
  ASSERT_EQ(
      SecItemCopyMatching(password("svc", "b", {{kSecReturnAttributes, Value(true)}}), &attrs),
      errSecSuccess);
  MutableDict target = MutableDict::from(attrs);
  // Returned attributes carry no class, and without one the query would be refused with
  // errSecParam.
  target.set(kSecClass, Value(kSecClassGenericPassword));
  // Every returned attribute takes part in the match, dates included, so this also needs stored
  // dates to read back equal to those that were answered.
  EXPECT_EQ(SecItemUpdate(target.value(), Value::dict({{kSecAttrLabel, Value("round")}})),
            errSecSuccess);

  // Moving an item to another group and back to the default one.
  EXPECT_EQ(
      SecItemUpdate(password("svc", "b"), Value::dict({{kSecAttrAccessGroup, Value("TEAM.x")}})),
      errSecSuccess);
  EXPECT_EQ(SecItemCopyMatching(password("svc", "b", {{kSecAttrAccessGroup, Value("TEAM.x")}})),
            errSecSuccess);
  // This query names no group, so it finds the item while it is in "TEAM.x". The empty group in
  // the changes is then stored as the default group's name, which the next query spells out.
  EXPECT_EQ(SecItemUpdate(password("svc", "b"), Value::dict({{kSecAttrAccessGroup, Value("")}})),
            errSecSuccess);
  EXPECT_EQ(SecItemCopyMatching(
                password("svc", "b", {{kSecAttrAccessGroup, Value("TEAM.com.example.game")}})),
            errSecSuccess);
}

TEST_F(SecItemTest, DeleteRemovesEveryMatch) {
  ASSERT_EQ(SecItemAdd(password("svc", "a")), errSecSuccess);
  ASSERT_EQ(SecItemAdd(password("svc", "b")), errSecSuccess);
  ASSERT_EQ(SecItemAdd(password("keep", "c")), errSecSuccess);
  // Without an account the query selects both "svc" items in one call, while "keep" must survive.
  EXPECT_EQ(SecItemDelete(Value::dict(
                {{kSecClass, Value(kSecClassGenericPassword)}, {kSecAttrService, Value("svc")}})),
            errSecSuccess);
  EXPECT_EQ(SecItemCopyMatching(password("svc", "a")), errSecItemNotFound);
  EXPECT_EQ(SecItemCopyMatching(password("svc", "b")), errSecItemNotFound);
  EXPECT_EQ(SecItemCopyMatching(password("keep", "c")), errSecSuccess);
  // Deleting again finds nothing, which is reported as an error rather than treated as success.
  EXPECT_EQ(SecItemDelete(password("svc", "a")), errSecItemNotFound);
}

// Runs a table of calls that must be refused before the store is consulted. The store is empty, so
// an update or look-up that got past its checks would answer errSecItemNotFound instead of the
// expected status.
TEST_F(SecItemTest, BadParametersAreRefused) {
  struct Case {
    const char* name;
    OSStatus expected;
    std::function<OSStatus()> call;
  };
  std::vector<Case> cases{
      {"no class", errSecParam,
       [] {
         return SecItemAdd(Value::dict({{kSecAttrAccount, Value("a")}}));
       }},
      {"not a dictionary", errSecParam, [] { return SecItemAdd(Value("genp")); }},
      {"unknown class", errSecParam,
       [] {
         // An unknown class is a bad parameter, while the certificate class in the next case is
         // known but not kept and gives errSecUnimplemented.
         return SecItemAdd(Value::dict({{kSecClass, Value("nope")}}));
       }},
      {"other class", errSecUnimplemented,
       [] {
         return SecItemCopyMatching(Value::dict({{kSecClass, Value(kSecClassCertificate)}}));
       }},
      {"text as value data", errSecParam,
       [] {
         // Text is fine as an attribute but not as value data, which must be given as data.
         return SecItemAdd(password("s", "a", {{kSecValueData, Value("text")}}));
       }},
      {"unknown accessibility", errSecParam,
       [] {
         return SecItemAdd(password("s", "a", {{kSecAttrAccessible, Value("zz")}}));
       }},
      {"array attribute", errSecParam,
       [] {
         return SecItemAdd(password("s", "a", {{kSecAttrLabel, Value::array({})}}));
       }},
      {"bad match limit", errSecParam,
       [] {
         // Text other than the two limit constants counts as a limit of 0, which the look-up
         // refuses.
         return SecItemCopyMatching(password("s", "a", {{kSecMatchLimit, Value("m_LimitSome")}}));
       }},
      {"class in the changes", errSecParam,
       [] {
         return SecItemUpdate(password("s", "a"),
                              Value::dict({{kSecClass, Value(kSecClassGenericPassword)}}));
       }},
      {"return key in the changes", errSecParam,
       [] {
         return SecItemUpdate(password("s", "a"), Value::dict({{kSecReturnData, Value(true)}}));
       }},
  };
  // The name is printed on a mismatch, as all cases share this one line.
  for (const auto& c : cases) EXPECT_EQ(c.call(), c.expected) << c.name;
  // Several refused adds used this service and account, so finding nothing shows that none of them
  // left an item behind.
  EXPECT_EQ(SecItemCopyMatching(password("s", "a")), errSecItemNotFound);
}

TEST_F(SecItemTest, AddAnswersTheAttributesItWasAskedFor) {
  // The look-up-or-add pattern: same dictionary for both, attributes returned.
  Value query = Value::dict({{kSecClass, Value(kSecClassGenericPassword)},
                             {kSecAttrAccount, Value("bundleSeedID")},
                             {kSecAttrService, Value("")},
                             {kSecReturnAttributes, Value(true)}});
  Value result;
  // The miss must leave the result nil, so the caller can tell it from an answer.
  ASSERT_EQ(SecItemCopyMatching(query, &result), errSecItemNotFound);
  EXPECT_TRUE(result.isNil());
  // The same dictionary serves as item description here: the return key shapes the answer but is
  // not stored as an attribute.
  ASSERT_EQ(SecItemAdd(query, &result), errSecSuccess);
  // The caller never named a group, so the answer is how it learns the default one.
  EXPECT_EQ(result[kSecAttrAccessGroup], Value("TEAM.com.example.game"));
  EXPECT_EQ(SecItemCopyMatching(query, &result), errSecSuccess);
  EXPECT_EQ(result[kSecAttrAccount], Value("bundleSeedID"));
}

TEST_F(SecItemTest, ItemsLiveInTheDeviceFolderAndSurviveANewContainer) {
  ASSERT_EQ(SecItemAdd(password("svc", "udid", {{kSecValueData, Value(os::dataFromString("U1"))}})),
            errSecSuccess);
  // rfind with position 0 tests for a prefix: the store path must begin with the device folder.
  EXPECT_EQ(Keychain::storePath().rfind(env_.device(), 0), 0u);
  // Masking with perms::all leaves the plain permission bits, which must be exactly read and write
  // for the owner (0600).
  EXPECT_EQ(
      std::filesystem::status(Keychain::storePath()).permissions() & std::filesystem::perms::all,
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // A reinstall: a fresh, empty container with the same device folder.
  std::filesystem::remove_all(env_.container());
  // Only the container path changes; the item must still be found because its store hangs on the
  // device path.
  foundation::Environment::setContainerPath(env_.root() + "/Container2");
  Value data;
  ASSERT_EQ(SecItemCopyMatching(password("svc", "udid", {{kSecReturnData, Value(true)}}), &data),
            errSecSuccess);
  EXPECT_EQ(data, Value(os::dataFromString("U1")));

  // Another device folder is another keychain.
  foundation::Environment::setDevicePath(env_.root() + "/OtherDevice");
  // The new device path takes effect on the next call, which then sees an empty keychain.
  EXPECT_EQ(SecItemCopyMatching(password("svc", "udid")), errSecItemNotFound);
}

// Overwrites the store with junk and follows the recovery: one failing call, the old file kept
// under another name, then an empty store that works.
TEST_F(SecItemTest, CorruptStoreIsReportedSetAsideAndReplaced) {
  ASSERT_EQ(SecItemAdd(password("svc", "a")), errSecSuccess);
  const std::string path = Keychain::storePath();
  {
    // The inner scope closes the stream, so the junk is on disk before the next keychain call
    // reads it.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << std::string(4096, 'x');
  }

  os::testing::LogCapture capture;
  // The call that meets the damage answers errSecDecode and not errSecItemNotFound, so a caller
  // can tell a lost store from a missing item.
  EXPECT_EQ(SecItemCopyMatching(password("svc", "a")), errSecDecode);
  EXPECT_TRUE(capture.contains("cannot be read"));
  bool setAside = false;
  for (const auto& entry : std::filesystem::directory_iterator(env_.device() + "/Keychain")) {
    // Only the start of the name is compared, since the rest of it varies.
    if (entry.path().filename().string().rfind("keychain.sqlite.corrupt-", 0) == 0) setAside = true;
  }
  EXPECT_TRUE(setAside);

  // The next calls work on a fresh store.
  EXPECT_EQ(SecItemCopyMatching(password("svc", "a")), errSecItemNotFound);
  EXPECT_EQ(SecItemAdd(password("svc", "a")), errSecSuccess);
  EXPECT_EQ(SecItemCopyMatching(password("svc", "a")), errSecSuccess);
}

TEST_F(SecItemTest, TruncatedStoreIsReportedNotCrashedOn) {
  // Fifty items of 300 bytes hold 15,000 bytes of values, enough for the cut below to remove real
  // content and not just the end of a nearly empty file.
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(SecItemAdd(password("svc", "a" + std::to_string(i),
                                  {{kSecValueData, Value(os::Data(300, 7))}})),
              errSecSuccess);
  }
  const std::string path = Keychain::storePath();
  auto size = std::filesystem::file_size(path);
  // Keeps the beginning of the file and ends it at an uneven place: a store of 40,960 bytes would
  // be cut to 20,580.
  std::filesystem::resize_file(path, size / 2 + 100);
  os::testing::LogCapture capture;
  OSStatus status = SecItemCopyMatching(password("svc", "a49"));
  EXPECT_EQ(status, errSecDecode);
  EXPECT_TRUE(capture.contains("cannot be read"));
  // The keychain keeps working afterwards.
  EXPECT_EQ(SecItemAdd(password("svc", "after")), errSecSuccess);
}

// Four threads add five items each under distinct accounts, so no add may fail as a duplicate and
// all 20 must be there at the end.
TEST_F(SecItemTest, ConcurrentCallersLoseNothing) {
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value because the loop goes on changing it; the counter is
    // shared by reference and is atomic for that reason.
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 5; ++i) {
        std::string account = std::to_string(t) + "-" + std::to_string(i);
        if (SecItemAdd(
                password("svc", account, {{kSecValueData, Value(os::dataFromString(account))}})) !=
            errSecSuccess) {
          ++failures;
        }
      }
    });
  }
  // Joining first makes the counter final and ensures that the look-up below runs after the last
  // add.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  Value all;
  ASSERT_EQ(SecItemCopyMatching(Value::dict({{kSecClass, Value(kSecClassGenericPassword)},
                                             {kSecMatchLimit, Value(kSecMatchLimitAll)},
                                             {kSecReturnData, Value(true)}}),
                                &all),
            errSecSuccess);
  // Counting the items catches what the statuses cannot: if two threads wrote back lists read from
  // the same state, both adds could report success and one item would be gone.
  EXPECT_EQ(all.count(), 20u);
}

TEST(SecBaseTest, MessagesForStatuses) {
  EXPECT_EQ(SecCopyErrorMessageString(errSecItemNotFound),
            "The specified item could not be found in the keychain.");
  // A number without a constant of its own takes the fallback text.
  EXPECT_EQ(SecCopyErrorMessageString(-12345), "OSStatus -12345");
}

}  // namespace
}  // namespace os::security
