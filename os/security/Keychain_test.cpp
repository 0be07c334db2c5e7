/*
 * Checks the keychain store from two sides: through the SecItem functions, and through the bytes
 * on disk, which the tests read or alter directly. A typical test adds items with SecItem calls,
 * changes the store or key file behind their back, then checks the status of the next call, the
 * log, and what was set aside beside the file. The paths follow the current device folder, so
 * tests that loop over cases switch that folder to give each case an empty store. Direct
 * connections are closed before the next SecItem call, either by an inner block or by being
 * temporaries.
 */
#include "os/security/Keychain.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "os/base/Log.h"
#include "os/foundation/Environment.h"
#include "os/foundation/PropertyListSerialization.h"
#include "os/foundation/TestSupport.h"
#include "os/security/ItemCipher.h"
#include "os/security/KeychainTestSupport_test.h"
#include "os/security/SecItem.h"

namespace os::security {
namespace {

namespace fs = std::filesystem;

using foundation::testsupport::fileContents;
using testsupport::password;
constexpr const char* kGroup = testsupport::kTestAccessGroup;

Value withData(const std::string& service, const std::string& account, const std::string& data) {
  return password(service, account, {{kSecValueData, Value(os::dataFromString(data))}});
}

// The data of one item, or the status when it cannot be had.
OSStatus copyData(const std::string& service, const std::string& account, std::string* data) {
  Value result;
  OSStatus status =
      SecItemCopyMatching(password(service, account, {{kSecReturnData, Value(true)}}), &result);
  // The output is written only on success, so a caller's string keeps its earlier value when the
  // lookup fails. Passing nullptr asks for the status alone.
  if (status == errSecSuccess && data) *data = os::stringFromData(result.data());
  return status;
}

// Every byte SQLite keeps for the store: the file, its journal and its
// write-ahead log.
std::string storeBytes() {
  // The side files count because SQLite can hold page contents there that are no longer, or not
  // yet, in the main file. Searching the main file alone could miss a copy in clear.
  std::string bytes;
  for (const char* suffix : {"", "-journal", "-wal"}) {
    bytes += fileContents(Keychain::storePath() + suffix);
  }
  return bytes;
}

bool holds(const std::string& haystack, const std::string& needle) {
  // The search goes by length, so zero bytes inside the binary store do not end it early.
  return haystack.find(needle) != std::string::npos;
}

// The store opened directly, as another program (or a damaged disk) would.
class RawStore {
 public:
  // Opening creates the file when it is missing, but not its folder. Tests that build a store by
  // hand therefore create the Keychain folder first.
  explicit RawStore(const std::string& path) { sqlite3_open(path.c_str(), &db_); }
  ~RawStore() { sqlite3_close(db_); }
  RawStore(const RawStore&) = delete;
  RawStore& operator=(const RawStore&) = delete;

  void exec(const std::string& sql) {
    char* error = nullptr;
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (error ? error : "");
    sqlite3_free(error);
  }
  // The first column of the first row as bytes ("" when there is none).
  os::Data blob(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    os::Data out;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, 0));
      // The bytes are copied out before the statement is finalized, because SQLite's column
      // pointer is no longer valid after that.
      out.assign(p, p + sqlite3_column_bytes(stmt, 0));
    }
    sqlite3_finalize(stmt);
    return out;
  }
  std::int64_t integer(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    // -1 stands for a failed query or no row, which keeps it apart from a real 0 such as a
    // user_version of 0 or a count of no rows.
    std::int64_t out = -1;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      out = sqlite3_column_int64(stmt, 0);
    }
    sqlite3_finalize(stmt);
    return out;
  }
  void setBlob(const std::string& sql, const os::Data& value) {
    sqlite3_stmt* stmt = nullptr;
    // The SQL must hold one "?" parameter, which gets the value. A failed assertion here leaves
    // only this function, and the calling test goes on.
    ASSERT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql;
    sqlite3_bind_blob(stmt, 1, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
    sqlite3_finalize(stmt);
  }

 private:
  sqlite3* db_ = nullptr;
};

// Names of the files set aside beside `path`, sorted.
std::vector<std::string> setAside(const std::string& path) {
  std::vector<std::string> names;
  const std::string prefix = fs::path(path).filename().string() + ".corrupt-";
  for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path())) {
    std::string name = entry.path().filename().string();
    // A name matches only when it starts with the prefix, for example "keychain.sqlite.corrupt-"
    // followed by the seconds and perhaps "-2". Journals are left out so that one store set aside
    // counts once.
    if (name.rfind(prefix, 0) == 0 && name.find("-journal") == std::string::npos) {
      names.push_back(entry.path().string());
    }
  }
  // Directory order is unspecified, so sorting makes the result repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

class KeychainTest : public testsupport::KeychainFixture {};

TEST_F(KeychainTest, ItemDataIsSealedAtRest) {
  // Both strings are long and distinctive, so finding one in the file means a copy in clear and
  // not a chance match in sealed bytes.
  const std::string first = "first-secret-0123456789-abcdefghij";
  const std::string second = "second-secret-9876543210-jihgfedcba";
  ASSERT_EQ(SecItemAdd(withData("svc", "a", first)), errSecSuccess);
  EXPECT_FALSE(holds(storeBytes(), first));
  // The attributes stay readable: queries match on them.
  EXPECT_TRUE(holds(storeBytes(), "svc"));

  // Replaced data leaves no copy behind either.
  ASSERT_EQ(SecItemUpdate(password("svc", "a"),
                          Value::dict({{kSecValueData, Value(os::dataFromString(second))}})),
            errSecSuccess);
  std::string bytes = storeBytes();
  EXPECT_FALSE(holds(bytes, first));
  EXPECT_FALSE(holds(bytes, second));
  std::string read;
  ASSERT_EQ(copyData("svc", "a", &read), errSecSuccess);
  EXPECT_EQ(read, second);

  // The same data in two items is sealed under two nonces.
  ASSERT_EQ(SecItemAdd(withData("svc", "b", second)), errSecSuccess);
  {
    RawStore raw(Keychain::storePath());
    // The cast is needed because SQLite never treats a text value as equal to a blob: comparing
    // the blob column acct with plain 'a' would match no row.
    os::Data a = raw.blob("SELECT data FROM genp WHERE acct = CAST('a' AS BLOB)");
    os::Data b = raw.blob("SELECT data FROM genp WHERE acct = CAST('b' AS BLOB)");
    // GCM output is as long as its input, so the 35 bytes of data grow only by the nonce and the
    // tag.
    EXPECT_EQ(a.size(), second.size() + ItemCipher::kNonceSize + ItemCipher::kTagSize);
    EXPECT_NE(a, b);
    EXPECT_EQ(raw.integer("PRAGMA user_version"), 1);
  }

  // Deleted data is gone from the file too.
  ASSERT_EQ(SecItemDelete(password("svc", "a")), errSecSuccess);
  // Both items hold the second string, so both must go before the search below can expect no trace
  // of it.
  ASSERT_EQ(SecItemDelete(password("svc", "b")), errSecSuccess);
  EXPECT_FALSE(holds(storeBytes(), second));

  // The key: its own private file of 32 bytes, beside the store.
  const std::string key = Keychain::keyPath();
  EXPECT_EQ(fs::path(key).parent_path(), fs::path(Keychain::storePath()).parent_path());
  // A match at position 0 means the key path starts with the device folder, so the key stays with
  // the device and not with one application container.
  EXPECT_EQ(key.rfind(env_.device(), 0), 0u);
  EXPECT_EQ(fs::file_size(key), ItemCipher::kKeySize);
  // The mask keeps the nine read, write and execute bits. What remains must be exactly owner read
  // and write, 0600.
  EXPECT_EQ(fs::status(key).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(KeychainTest, TheKeyFileIsMadeOnceAndNeverReplaced) {
  ASSERT_EQ(SecItemAdd(withData("svc", "a", "data")), errSecSuccess);
  // Read only after the first add, since the key file is made on first use.
  const std::string key = fileContents(Keychain::keyPath());
  ASSERT_EQ(key.size(), ItemCipher::kKeySize);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(SecItemAdd(withData("svc", "n" + std::to_string(i), "x")), errSecSuccess);
  }
  EXPECT_EQ(fileContents(Keychain::keyPath()), key);

  // A key file that is already there (another process made it) is used as
  // it is; the items sealed with it read only with it.
  foundation::Environment::setDevicePath(env_.root() + "/Device2");
  // keyPath() now answers a path under Device2. The key is put there before any store exists, so
  // the first add finds a key it did not make.
  fs::create_directories(fs::path(Keychain::keyPath()).parent_path());
  const std::string other(ItemCipher::kKeySize, '\x5a');
  env_.write("Device2/Keychain/keychain.key", other);
  ASSERT_EQ(SecItemAdd(withData("svc", "a", "sealed with the other key")), errSecSuccess);
  EXPECT_EQ(fileContents(Keychain::keyPath()), other);
  // Swapping in the first device's key makes authentication fail for this item. The key file
  // exists and has the right size, so only the item is affected and the store stays where it is.
  env_.write("Device2/Keychain/keychain.key", key);
  EXPECT_EQ(copyData("svc", "a", nullptr), errSecDecode);
  // Putting the right key back makes the item readable again, which shows that the failed read
  // left the sealed bytes alone and that the key is not held over from the call before.
  env_.write("Device2/Keychain/keychain.key", other);
  std::string read;
  EXPECT_EQ(copyData("svc", "a", &read), errSecSuccess);
  EXPECT_EQ(read, "sealed with the other key");
}

TEST_F(KeychainTest, AnItemWhoseDataFailsToAuthenticateIsDamagedAndTheOthersAreNot) {
  struct Case {
    const char* name;
    // Gets the sealed bytes of item b and of its neighbour a, and answers the bytes to store for
    // b.
    std::function<os::Data(const os::Data& stored, const os::Data& neighbour)> change;
  };
  // The last case moves a's bytes, intact and with a valid tag, into b's row. They must still
  // fail, because sealing binds the data to the account and "a" is not "b".
  const std::vector<Case> cases{
      {"a changed byte",
       [](const os::Data& stored, const os::Data&) {
         os::Data d = stored;
         // The first byte after the nonce is the only ciphertext byte, as the data is just "B". In
         // GCM a flipped ciphertext bit flips the same plaintext bit, so without the tag check
         // this would read as 0x02 (0x42 ^ 0x40) and not as an error.
         d[ItemCipher::kNonceSize] ^= 0x40;
         return d;
       }},
      {"a changed tag",
       [](const os::Data& stored, const os::Data&) {
         os::Data d = stored;
         d.back() ^= 0x01;
         return d;
       }},
      {"cut short", [](const os::Data& stored,
                       const os::Data&) { return os::Data(stored.begin(), stored.begin() + 10); }},
      {"another item's data", [](const os::Data&, const os::Data& neighbour) { return neighbour; }},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Gives Device-0 to Device-3, so each case starts with an empty store and a key of its own.
    foundation::Environment::setDevicePath(env_.root() + "/Device-" + std::to_string(round++));
    ASSERT_EQ(SecItemAdd(withData("svc", "a", "A")), errSecSuccess);
    ASSERT_EQ(SecItemAdd(withData("svc", "b", "B")), errSecSuccess);
    ASSERT_EQ(SecItemAdd(withData("svc", "c", "C")), errSecSuccess);
    // Kept outside the block because the stored bytes are compared with it again after the label
    // update.
    os::Data damaged;
    {
      RawStore raw(Keychain::storePath());
      os::Data b = raw.blob("SELECT data FROM genp WHERE acct = CAST('b' AS BLOB)");
      os::Data a = raw.blob("SELECT data FROM genp WHERE acct = CAST('a' AS BLOB)");
      // Stops the test before the changes below index into the bytes: they rely on a nonce, one
      // data byte and a tag being there.
      ASSERT_EQ(b.size(), ItemCipher::kNonceSize + 1 + ItemCipher::kTagSize) << "not sealed";
      damaged = c.change(b, a);
      raw.setBlob("UPDATE genp SET data = ? WHERE acct = CAST('b' AS BLOB)", damaged);
    }

    os::testing::LogCapture capture;
    EXPECT_EQ(copyData("svc", "b", nullptr), errSecDecode);
    EXPECT_TRUE(capture.contains("fails to authenticate"));
    // Its attributes still answer.
    Value attrs;
    // This query does not ask for the data, so the damage does not turn its answer into an error.
    EXPECT_EQ(
        SecItemCopyMatching(password("svc", "b", {{kSecReturnAttributes, Value(true)}}), &attrs),
        errSecSuccess);
    EXPECT_EQ(attrs[kSecAttrAccount], Value("b"));
    // The others read, alone and together.
    std::string read;
    EXPECT_EQ(copyData("svc", "a", &read), errSecSuccess);
    EXPECT_EQ(read, "A");
    Value all;
    EXPECT_EQ(SecItemCopyMatching(Value::dict({{kSecClass, Value(kSecClassGenericPassword)},
                                               {kSecMatchLimit, Value(kSecMatchLimitAll)},
                                               {kSecReturnData, Value(true)}}),
                                  &all),
              errSecSuccess);
    // A query for all items leaves the damaged one out and still succeeds. The others come in the
    // order they were added.
    EXPECT_EQ(all, Value::array({Value(os::dataFromString("A")), Value(os::dataFromString("C"))}));

    // Changing its attributes keeps its stored bytes as they are.
    EXPECT_EQ(SecItemUpdate(password("svc", "b"), Value::dict({{kSecAttrLabel, Value("l")}})),
              errSecSuccess);
    // The temporary connection closes at the end of this statement, before the next SecItem call
    // opens the store.
    EXPECT_EQ(RawStore(Keychain::storePath())
                  .blob("SELECT data FROM genp WHERE acct = CAST('b' AS BLOB)"),
              damaged);
    // The label update must not count as mending: the item was written back, but its data is still
    // the damaged bytes.
    EXPECT_EQ(copyData("svc", "b", nullptr), errSecDecode);
    // New data mends it.
    EXPECT_EQ(SecItemUpdate(password("svc", "b"),
                            Value::dict({{kSecValueData, Value(os::dataFromString("B2"))}})),
              errSecSuccess);
    EXPECT_EQ(copyData("svc", "b", &read), errSecSuccess);
    EXPECT_EQ(read, "B2");
  }

  // A damaged item can be deleted.
  {
    RawStore raw(Keychain::storePath());
    // The device folder is still that of the last case, where item c was never touched. Forty
    // bytes of value 1 replace its sealed data and cannot authenticate.
    raw.setBlob("UPDATE genp SET data = ? WHERE acct = CAST('c' AS BLOB)", os::Data(40, 1));
  }
  EXPECT_EQ(copyData("svc", "c", nullptr), errSecDecode);
  EXPECT_EQ(SecItemDelete(password("svc", "c")), errSecSuccess);
  // "Not found" in place of the earlier decode error shows that the row itself is gone.
  EXPECT_EQ(copyData("svc", "c", nullptr), errSecItemNotFound);
}

TEST_F(KeychainTest, AMissingKeyMakesAStoreWithDataUnreadableSoItIsSetAside) {
  ASSERT_EQ(SecItemAdd(withData("svc", "a", "sealed")), errSecSuccess);
  // Taken while the key still exists, to prove below that setting the store aside moves it byte
  // for byte.
  const std::string sealedStore = fileContents(Keychain::storePath());
  fs::remove(Keychain::keyPath());

  os::testing::LogCapture capture;
  // The call that finds the loss reports it. Only the call after it sees the fresh store, so the
  // same lookup then answers errSecItemNotFound.
  EXPECT_EQ(copyData("svc", "a", nullptr), errSecDecode);
  EXPECT_TRUE(capture.contains("key file"));
  EXPECT_TRUE(capture.contains("set aside"));
  std::vector<std::string> aside = setAside(Keychain::storePath());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(fileContents(aside[0]), sealedStore);

  // Then a fresh store with a fresh key.
  EXPECT_EQ(copyData("svc", "a", nullptr), errSecItemNotFound);
  // Checked before the next add: a lookup in the fresh store is already enough to make the new
  // key.
  EXPECT_EQ(fs::file_size(Keychain::keyPath()), ItemCipher::kKeySize);
  ASSERT_EQ(SecItemAdd(withData("svc", "a", "again")), errSecSuccess);
  std::string read;
  EXPECT_EQ(copyData("svc", "a", &read), errSecSuccess);
  EXPECT_EQ(read, "again");
}

TEST_F(KeychainTest, AMissingKeyCostsNothingWhenNoItemHoldsData) {
  ASSERT_EQ(SecItemAdd(password("svc", "no-data")), errSecSuccess);
  fs::remove(Keychain::keyPath());
  // With no sealed data in the store the lost key protected nothing, so the lookup succeeds, the
  // store stays in place, and a new key file is made along the way.
  EXPECT_EQ(SecItemCopyMatching(password("svc", "no-data")), errSecSuccess);
  EXPECT_TRUE(setAside(Keychain::storePath()).empty());
  EXPECT_EQ(fs::file_size(Keychain::keyPath()), ItemCipher::kKeySize);
}

TEST_F(KeychainTest, ADamagedKeyFileIsSetAsideNotOverwritten) {
  ASSERT_EQ(SecItemAdd(withData("svc", "a", "sealed")), errSecSuccess);
  // The write helper takes a path relative to the environment's root. The five bytes of "short"
  // are not a key's 32, so the file counts as damaged.
  env_.write(fs::relative(Keychain::keyPath(), env_.root()).string(), std::string("short"));

  os::testing::LogCapture capture;
  EXPECT_EQ(copyData("svc", "a", nullptr), errSecDecode);
  EXPECT_TRUE(capture.contains("key file"));
  std::vector<std::string> keys = setAside(Keychain::keyPath());
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(fileContents(keys[0]), "short");
  // The store goes too: a key of the wrong size counts as missing, and the store holds data sealed
  // with the lost key.
  EXPECT_EQ(setAside(Keychain::storePath()).size(), 1u);

  EXPECT_EQ(SecItemAdd(withData("svc", "a", "fresh")), errSecSuccess);
  EXPECT_EQ(fs::file_size(Keychain::keyPath()), ItemCipher::kKeySize);
}

TEST_F(KeychainTest, AStoreOfAnotherLayoutIsSetAsideAndReplaced) {
  // The expected layout itself. The last two cases add one thing each to it, so they are refused
  // only for the extra table or for the version number 7.
  const std::string items =
      "CREATE TABLE genp (id INTEGER PRIMARY KEY, acct BLOB NOT NULL, svce BLOB NOT NULL,"
      " agrp BLOB NOT NULL, attributes BLOB NOT NULL, data BLOB, UNIQUE (acct, svce, agrp));";
  struct Case {
    const char* name;
    std::string sql;
    const char* table;  // a table the set-aside store still holds
  };
  const std::vector<Case> cases{
      {"another table", "CREATE TABLE items (k TEXT, v BLOB);", "items"},
      {"the item table without a column",
       "CREATE TABLE genp (id INTEGER PRIMARY KEY, acct BLOB, svce BLOB, agrp BLOB,"
       " attributes BLOB);",
       "genp"},
      {"the item table with other columns",
       "CREATE TABLE genp (id INTEGER PRIMARY KEY, name TEXT, value BLOB);", "genp"},
      {"another table beside the items", items + "CREATE TABLE extra (x);", "extra"},
      {"a newer layout", items + "PRAGMA user_version = 7;", "genp"},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    foundation::Environment::setDevicePath(env_.root() + "/Device-" + std::to_string(round++));
    fs::create_directories(fs::path(Keychain::storePath()).parent_path());
    // Creates the database file in the folder just made, before any SecItem call has opened a
    // store there.
    RawStore(Keychain::storePath()).exec(c.sql);

    os::testing::LogCapture capture;
    EXPECT_EQ(SecItemCopyMatching(password("svc", "a")), errSecDecode);
    EXPECT_TRUE(capture.contains("cannot be read"));
    std::vector<std::string> aside = setAside(Keychain::storePath());
    ASSERT_EQ(aside.size(), 1u);
    // Looks the table up in SQLite's schema table of the file set aside: a count of 1 shows that
    // the foreign store was kept and not emptied.
    EXPECT_EQ(RawStore(aside[0]).integer(std::string("SELECT count(*) FROM sqlite_master WHERE "
                                                     "name = '") +
                                         c.table + "'"),
              1);

    EXPECT_EQ(SecItemCopyMatching(password("svc", "a")), errSecItemNotFound);
    ASSERT_EQ(SecItemAdd(withData("svc", "a", "new")), errSecSuccess);
    std::string read;
    EXPECT_EQ(copyData("svc", "a", &read), errSecSuccess);
    EXPECT_EQ(read, "new");
  }
}

TEST_F(KeychainTest, StoresSetAsideInTheSameSecondKeepNamesOfTheirOwn) {
  // The manual clock stands still: every store below is set aside within the
  // same second.
  const std::vector<std::string> fillings{std::string(4096, 'x'), std::string(4096, 'y'),
                                          std::string(4096, 'z')};
  // Each round adds an item to get a working store, overwrites the whole file with 4096 equal
  // bytes that are no database, and lets a lookup set it aside. The next round's add then starts a
  // fresh store.
  for (const auto& filling : fillings) {
    ASSERT_EQ(SecItemAdd(password("svc", "a")), errSecSuccess);
    env_.write(fs::relative(Keychain::storePath(), env_.root()).string(), filling);
    EXPECT_EQ(SecItemCopyMatching(password("svc", "a")), errSecDecode);
  }
  std::vector<std::string> aside = setAside(Keychain::storePath());
  ASSERT_EQ(aside.size(), 3u);
  std::vector<std::string> kept;
  for (const auto& path : aside) kept.push_back(fileContents(path));
  std::sort(kept.begin(), kept.end());
  // The contents are compared sorted, so the test does not depend on which name went to which
  // store. Three distinct fillings found means none was overwritten.
  EXPECT_EQ(kept, fillings);
  EXPECT_EQ(SecItemCopyMatching(password("svc", "a")), errSecItemNotFound);
}

TEST_F(KeychainTest, AStoreOfTheEarlierLayoutIsSealedInPlace) {
  // The earlier release kept item data in clear (layout version 0).
  const std::string secret = "clear-secret-of-the-earlier-release";
  fs::create_directories(fs::path(Keychain::storePath()).parent_path());
  auto attributes = foundation::PropertyListSerialization::dataWithPropertyList(
      Value::dict({{kSecAttrAccount, Value("old")},
                   {kSecAttrService, Value("svc")},
                   {kSecAttrAccessGroup, Value(kGroup)},
                   {kSecAttrAccessible, Value(kSecAttrAccessibleWhenUnlocked)},
                   {kSecAttrSynchronizable, Value(0)}}),
      foundation::PropertyListFormat::Binary, nullptr);
  ASSERT_TRUE(attributes);
  {
    RawStore raw(Keychain::storePath());
    // No user_version is set, so it stays at SQLite's default of 0, the mark of the earlier
    // layout.
    raw.exec(
        "CREATE TABLE genp (id INTEGER PRIMARY KEY, acct BLOB NOT NULL, svce BLOB NOT NULL,"
        " agrp BLOB NOT NULL, attributes BLOB NOT NULL, data BLOB, UNIQUE (acct, svce, agrp))");
    // Only the attributes are bound to the "?". The secret is written as a plain blob in the SQL,
    // so it lies in clear in the file.
    raw.setBlob(std::string("INSERT INTO genp (acct, svce, agrp, attributes, data) VALUES "
                            "(CAST('old' AS BLOB), CAST('svc' AS BLOB), CAST('") +
                    kGroup + "' AS BLOB), ?, CAST('" + secret + "' AS BLOB))",
                *attributes);
  }
  // Proves that the search can find the secret at this point. Without it, the check after the
  // conversion could pass for the wrong reason.
  ASSERT_TRUE(holds(storeBytes(), secret));

  os::testing::LogCapture capture;
  std::string read;
  // A plain lookup is enough to trigger the conversion, and the same call already answers the
  // data.
  ASSERT_EQ(copyData("svc", "old", &read), errSecSuccess);
  EXPECT_EQ(read, secret);
  EXPECT_TRUE(capture.contains("sealed"));
  EXPECT_FALSE(holds(storeBytes(), secret));
  EXPECT_EQ(RawStore(Keychain::storePath()).integer("PRAGMA user_version"), 1);
  EXPECT_TRUE(setAside(Keychain::storePath()).empty());
}

}  // namespace
}  // namespace os::security
