/*
 * Puts the keychain item and the file into the combinations that opening can meet, then follows
 * commits, always-sync and a reset. The helpers plant and read both copies without going through
 * the store, because opening another store object could itself rewrite a copy and hide what the
 * first one did. Tests therefore plant first, open second and inspect last; where nothing should
 * be written, the clock is moved on beforehand so a rewrite would show as a changed date.
 */
#include "ZURAVLib/ZURAVPersistentConf.h"

#include <gtest/gtest.h>

#include "ZURAVLib/ZURAVTestSupport_test.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/FileManager.h"
#include "os/foundation/PropertyListSerialization.h"
#include "os/security/SecItem.h"

using namespace os::security;
using os::foundation::FileManager;
using os::foundation::PropertyListFormat;
using os::foundation::PropertyListSerialization;

namespace {

constexpr const char* kId = "Nudre";

class ZURAVPersistentConfTest : public ZURAVTestBase {
 protected:
  static os::Value dictC(const std::string& value) {
    return os::Value::dict({{"c", os::Value(os::dataFromString(value))}});
  }
  // Uses the same serializer and format as syncToKC(), so stored bytes can be compared directly.
  static os::Data xml(const os::Value& dict) {
    return PropertyListSerialization::dataWithPropertyList(dict, PropertyListFormat::XML).value();
  }
  static std::string filePath() {
    return FileManager::documentsDirectory() + "/.UTSystemConfig/" + kId;
  }
  // The keychain item's attributes and data, nil when there is none.
  static os::Value item() {
    os::Value result;
    // Asking for attributes and data together gives one dictionary holding both, with the dates
    // among the attributes.
    const os::Value query = os::Value::dict({{kSecClass, kSecClassGenericPassword},
                                             {kSecAttrGeneric, kId},
                                             {kSecReturnAttributes, true},
                                             {kSecReturnData, true}});
    if (SecItemCopyMatching(query, &result) != errSecSuccess) return os::Value();
    return result;
  }
  static os::Value keychainDict() {
    const os::Value service = item()[kSecAttrService];
    if (!service.isData()) return os::Value();
    return PropertyListSerialization::propertyListWithData(service.data());
  }
  static os::Value fileDict() {
    auto bytes = FileManager::dataWithContentsOfFile(filePath());
    if (!bytes) return os::Value();
    return PropertyListSerialization::propertyListWithData(*bytes);
  }
  // A failed ASSERT here leaves this helper only; the calling test goes on.
  static void writeFile(const os::Data& bytes) {
    FileManager::defaultManager().createDirectoryAtPath(FileManager::documentsDirectory() +
                                                        "/.UTSystemConfig");
    ASSERT_TRUE(FileManager::writeData(bytes, filePath()));
  }
  // A keychain item as the store writes it, holding `service` bytes.
  static void addItem(const os::Data& service) {
    // The same attributes FileAloneIsWrittenToTheKeychain finds in an item the store made: empty
    // account, empty data, the dictionary under the service.
    ASSERT_EQ(SecItemAdd(os::Value::dict({{kSecClass, kSecClassGenericPassword},
                                          {kSecAttrGeneric, kId},
                                          {kSecAttrService, os::Value(service)},
                                          {kSecAttrAccount, ""},
                                          {kSecValueData, os::Value(os::Data())}})),
              errSecSuccess);
  }
  static os::Value modificationDate() { return item()[kSecAttrModificationDate]; }
};

TEST_F(ZURAVPersistentConfTest, BothCopiesEqualOpeningChangesNothing) {
  addItem(xml(dictC("A")));
  writeFile(xml(dictC("A")));
  const auto fileBefore = FileManager::defaultManager().attributesOfItemAtPath(filePath());
  const os::Value itemBefore = item();
  os::testing::advance(10);  // so that a rewrite would show in the dates

  auto conf = ZURAVPersistentConf::initWithIdentifier(kId);
  ASSERT_TRUE(conf);
  EXPECT_EQ(conf->objectForKey("c"), os::Value(os::dataFromString("A")));
  // item() includes the modification date, so equality also rules out a rewrite with the same
  // content.
  EXPECT_EQ(item(), itemBefore);
  EXPECT_EQ(FileManager::defaultManager().attributesOfItemAtPath(filePath()), fileBefore);
}

TEST_F(ZURAVPersistentConfTest, KeychainCopyWinsAndTheFileFollows) {
  // A new container drops the file but not the keychain item, so the second round finds the item
  // of the first and starts without a file.
  for (bool withFile : {true, false}) {
    SCOPED_TRACE(withFile ? "file holds B" : "no file");
    newContainer();
    if (withFile) writeFile(xml(dictC("B")));
    // Added once: a second item with the same attributes would be refused as a duplicate and fail
    // the ASSERT in addItem().
    if (item().isNil()) addItem(xml(dictC("A")));
    auto conf = ZURAVPersistentConf::initWithIdentifier(kId);
    EXPECT_EQ(conf->objectForKey("c"), os::Value(os::dataFromString("A")));
    EXPECT_EQ(fileDict(), dictC("A"));
    EXPECT_EQ(keychainDict(), dictC("A"));
  }
}

TEST_F(ZURAVPersistentConfTest, FileAloneIsWrittenToTheKeychain) {
  writeFile(xml(dictC("A")));
  EXPECT_TRUE(item().isNil());
  auto conf = ZURAVPersistentConf::initWithIdentifier(kId);
  EXPECT_EQ(conf->objectForKey("c"), os::Value(os::dataFromString("A")));
  const os::Value stored = item();
  ASSERT_TRUE(stored.isDict());
  EXPECT_EQ(stored[kSecAttrService], os::Value(xml(dictC("A"))));
  EXPECT_EQ(stored[kSecAttrAccount], os::Value(""));
  EXPECT_EQ(stored[kSecAttrGeneric], os::Value(kId));
  EXPECT_EQ(stored[kSecValueData], os::Value(os::Data()));
}

TEST_F(ZURAVPersistentConfTest, NeitherCopyOpensEmptyAndWritesNothing) {
  auto conf = ZURAVPersistentConf::initWithIdentifier(kId);
  EXPECT_TRUE(conf->objectForKey("c").isNil());
  EXPECT_TRUE(item().isNil());
  EXPECT_FALSE(FileManager::defaultManager().fileExistsAtPath(filePath()));
}

TEST_F(ZURAVPersistentConfTest, CommitWritesBothOnceAndOnlyWhenModified) {
  auto conf = ZURAVPersistentConf::initWithIdentifier(kId);
  conf->setObject(os::Value(os::dataFromString("A")), "c");
  conf->setObject(os::Value(), "c");  // nil: ignored
  EXPECT_TRUE(item().isNil());        // nothing before the commit
  conf->commit();
  EXPECT_EQ(keychainDict(), dictC("A"));
  EXPECT_EQ(fileDict(), dictC("A"));
  const os::Value stamp = modificationDate();

  // A second commit without changes writes nothing: the removed file stays
  // away and the item keeps its date.
  ASSERT_TRUE(FileManager::defaultManager().removeItemAtPath(filePath()));
  os::testing::advance(10);
  conf->commit();
  EXPECT_FALSE(FileManager::defaultManager().fileExistsAtPath(filePath()));
  EXPECT_EQ(modificationDate(), stamp);

  // Always-sync rewrites on every commit.
  conf->setMAlwaysSyncWhenCommit(true);
  // mIsModified_ is still false here, so only the always-sync flag gets this commit past its early
  // return; the missing file then makes syncToPF() save.
  conf->commit();
  EXPECT_EQ(fileDict(), dictC("A"));

  conf->removeObjectForKey("c");
  conf->commit();
  // Removing the last key leaves an empty dictionary in both copies; neither the item nor the file
  // is deleted.
  EXPECT_EQ(keychainDict(), os::Value::dict());
  EXPECT_EQ(fileDict(), os::Value::dict());
}

TEST_F(ZURAVPersistentConfTest, UnparseableKeychainCopyIsRecoveredFromTheFile) {
  addItem(os::dataFromString("not a property list"));
  writeFile(xml(dictC("A")));
  auto conf = ZURAVPersistentConf::initWithIdentifier(kId);
  EXPECT_EQ(conf->objectForKey("c"), os::Value(os::dataFromString("A")));
  EXPECT_EQ(keychainDict(), dictC("A"));
  // A later commit keeps the value in both copies.
  conf->setObject(os::Value("x"), "other");
  // Writes the whole dictionary, so "c" survives only if opening took it over from the file into
  // memory.
  conf->commit();
  EXPECT_EQ(fileDict()["c"], os::Value(os::dataFromString("A")));
  EXPECT_EQ(keychainDict()["c"], os::Value(os::dataFromString("A")));

  // Unparseable keychain copy and no file: empty, nothing rewritten yet.
  newContainer();
  // The keychain outlives the new container, and addItem() needs the old item gone first.
  SecItemDelete(os::Value::dict({{kSecClass, kSecClassGenericPassword}}));
  // Not empty, so it counts as a keychain copy, yet parses to no dictionary; with no file to fall
  // back on, initData() starts empty.
  addItem(os::dataFromString("<plist>broken"));
  auto empty = ZURAVPersistentConf::initWithIdentifier(kId);
  EXPECT_TRUE(empty->objectForKey("c").isNil());
  EXPECT_FALSE(FileManager::defaultManager().fileExistsAtPath(filePath()));
}

TEST_F(ZURAVPersistentConfTest, UnreadableFileIsRewrittenFromTheKeychain) {
  addItem(xml(dictC("A")));
  // The keychain dictionary differs from whatever this file yields, so syncToPF() does not skip
  // the save.
  writeFile(os::dataFromString("garbage"));
  auto conf = ZURAVPersistentConf::initWithIdentifier(kId);
  EXPECT_EQ(fileDict(), dictC("A"));
}

TEST_F(ZURAVPersistentConfTest, ResetDeletesTheItemAtOnceAndTheFileAtTheNextCommit) {
  auto conf = ZURAVPersistentConf::initWithIdentifier(kId);
  conf->setObject(os::Value(os::dataFromString("A")), "c");
  conf->commit();
  conf->reset();
  EXPECT_TRUE(item().isNil());
  EXPECT_EQ(fileDict(), dictC("A"));
  // clear() inside reset() left the store marked modified, so this commit writes without any
  // setter being called.
  conf->commit();
  EXPECT_EQ(fileDict(), os::Value::dict());
  EXPECT_EQ(keychainDict(), os::Value::dict());
  // The same values again after a reset still reach the keychain.
  conf->reset();
  conf->setObject(os::Value(os::dataFromString("A")), "c");
  conf->commit();
  conf->reset();
  conf->setObject(os::Value(os::dataFromString("A")), "c");
  conf->commit();
  // The last reset() deleted the item, so this shows that a commit after it adds a new one even
  // for content written before.
  EXPECT_EQ(keychainDict(), dictC("A"));
}

TEST_F(ZURAVPersistentConfTest, EmptyNamesGiveNoObject) {
  EXPECT_EQ(ZURAVPersistentConf::initWithIdentifier(""), nullptr);
  EXPECT_EQ(ZURAVPersistentFile::createWithFile(".UTSystemConfig", ""), nullptr);
  EXPECT_EQ(ZURAVPersistentFile::createWithFile("", "Nudre"), nullptr);
  auto file = ZURAVPersistentFile::createWithFile(".UTSystemConfig", "f");
  ASSERT_TRUE(file);
  file->setObject(os::Value("v"), "k");
  EXPECT_EQ(file->allKeys(), std::vector<std::string>{"k"});
  EXPECT_TRUE(file->save());
  file->setObject(os::Value("w"), "k");
  // Drops the unsaved "w" by reading the file again, which still holds the saved "v".
  file->reload();
  EXPECT_EQ(file->objectForKey("k"), os::Value("v"));
  file->clear();
  file->reload();
  // No save() came between clear() and reload(), so clear() itself must have emptied the file.
  EXPECT_EQ(file->dataDict(), os::Value::dict());
}

}  // namespace
