#include "os/security/Keychain.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "os/base/Date.h"
#include "os/base/Log.h"
#include "os/base/NoDestructor.h"
#include "os/foundation/Bundle.h"
#include "os/foundation/Environment.h"
#include "os/foundation/FileManager.h"
#include "os/foundation/PropertyListSerialization.h"
#include "os/security/ItemCipher.h"
#include "os/security/KeyFile.h"
#include "os/security/RenameNoReplace.h"

// OVERALL DESIGN of one keychain call (Keychain::transact)
//
//   open      openStore: open the file, run SQLite's quick check, zero freed
//             space from now on (secure_delete)
//   layout    inspectLayout: empty, the earlier clear layout, the sealed
//             layout, or something else (a damaged store)
//   key       KeyFile::read / KeyFile::create: the device key; a store with
//             sealed data and no key is a damaged store
//   prepare   createLayout for an empty store, sealClearStore for a store of
//             the earlier layout
//   items     one transaction: read every item (opening its data), run the
//             body, write back what it changed (sealing the data), commit
//
// A damaged store found in any phase is closed, set aside (setAsideStore)
// and answered with errSecDecode; the next call starts a fresh one.

namespace os::security {

namespace {

// Layout versions, kept in the store's user_version.
constexpr int kClearLayout = 0;   // the earlier layout: item data in clear
constexpr int kSealedLayout = 1;  // item data sealed with the device key

std::mutex& keychainMutex() {
  static os::NoDestructor<std::mutex> m;
  return *m;
}

std::mutex& accessGroupMutex() {
  static os::NoDestructor<std::mutex> m;
  return *m;
}

std::string& accessGroupOverride() {
  static os::NoDestructor<std::string> group;
  return *group;
}

// The bytes an identity attribute is compared and stored by.
os::Data identityBytes(const Value& v) {
  if (v.isString()) return os::dataFromString(v.str());
  if (v.isData()) return v.data();
  if (v.isNil()) return {};
  return os::dataFromString(os::describe(v));
}

// The associated data a sealed value is bound to: the item's identity, each
// part with its length, so no two identities give the same bytes.
os::Data associatedData(const os::Data& account, const os::Data& service, const os::Data& group) {
  os::Data out = os::dataFromString("genp");
  for (const os::Data* part : {&account, &service, &group}) {
    const auto n = static_cast<std::uint32_t>(part->size());
    for (int shift = 24; shift >= 0; shift -= 8)
      out.push_back(static_cast<std::uint8_t>(n >> shift));
    out.insert(out.end(), part->begin(), part->end());
  }
  return out;
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts) out += (out.empty() ? "" : ", ") + part;
  return out;
}

bool isCorruption(int code) {
  int primary = code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

OSStatus statusOf(sqlite3* db) {
  int code = sqlite3_extended_errcode(db);
  if ((code & 0xff) == SQLITE_CONSTRAINT) return errSecDuplicateItem;
  if (isCorruption(code)) return errSecDecode;
  return errSecIO;
}

bool exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool ok() const { return rc_ == SQLITE_OK; }
  sqlite3_stmt* get() const { return stmt_; }
  void bindBlob(int i, const os::Data& d) {
    // An empty blob must still be a blob, not NULL.
    static const std::uint8_t empty = 0;
    sqlite3_bind_blob(stmt_, i, d.empty() ? &empty : d.data(), static_cast<int>(d.size()),
                      SQLITE_TRANSIENT);
  }
  void bindNull(int i) { sqlite3_bind_null(stmt_, i); }
  void bindInt(int i, std::int64_t v) { sqlite3_bind_int64(stmt_, i, v); }
  int step() { return sqlite3_step(stmt_); }
  bool isNull(int i) const { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }
  std::int64_t columnInt(int i) const { return sqlite3_column_int64(stmt_, i); }
  os::Data columnBlob(int i) const {
    const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, i));
    int n = sqlite3_column_bytes(stmt_, i);
    return p ? os::Data(p, p + n) : os::Data();
  }
  std::string columnText(int i) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
    return p ? std::string(p) : std::string();
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int rc_ = SQLITE_ERROR;
};

class Database {
 public:
  ~Database() { close(); }
  void close() {
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
  }
  sqlite3* db_ = nullptr;
};

// Outcome of a phase: the status and, on failure, what went wrong.
struct Outcome {
  OSStatus status = errSecSuccess;
  std::string problem;
};

Outcome failure(sqlite3* db) { return {statusOf(db), sqlite3_errmsg(db)}; }

Outcome openStore(const std::string& path, Database& database) {
  int rc =
      sqlite3_open_v2(path.c_str(), &database.db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = database.db_ ? sqlite3_errmsg(database.db_) : "cannot open";
    return {isCorruption(rc) ? errSecDecode : errSecIO, message};
  }
  sqlite3_busy_timeout(database.db_, 5000);
  sqlite3_extended_result_codes(database.db_, 1);
  {
    Statement check(database.db_, "PRAGMA quick_check");
    if (!check.ok() || check.step() != SQLITE_ROW) return failure(database.db_);
    std::string text = check.columnText(0);
    if (text != "ok") return {errSecDecode, text.empty() ? "integrity check failed" : text};
  }
  // Replaced and deleted item data must not linger in freed pages.
  if (!exec(database.db_, "PRAGMA secure_delete = ON")) return failure(database.db_);
  // Secrets: readable by the owner only (SQLite gives its journal the same).
  ::chmod(path.c_str(), 0600);
  return {};
}

enum class Layout { Empty, Clear, Sealed, Foreign };

// The layout of an open store; `problem` says what a foreign one holds.
Outcome inspectLayout(sqlite3* db, Layout* layout) {
  std::vector<std::string> tables;
  {
    Statement list(db,
                   "SELECT name FROM sqlite_master WHERE type = 'table'"
                   " AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name");
    if (!list.ok()) return failure(db);
    int rc;
    while ((rc = list.step()) == SQLITE_ROW) tables.push_back(list.columnText(0));
    if (rc != SQLITE_DONE) return failure(db);
  }
  if (tables.empty()) {
    *layout = Layout::Empty;
    return {};
  }
  *layout = Layout::Foreign;
  if (tables != std::vector<std::string>{"genp"})
    return {errSecSuccess, "the tables " + join(tables)};
  std::vector<std::string> columns;
  {
    Statement info(db, "PRAGMA table_info(genp)");
    if (!info.ok()) return failure(db);
    int rc;
    while ((rc = info.step()) == SQLITE_ROW) columns.push_back(info.columnText(1));
    if (rc != SQLITE_DONE) return failure(db);
  }
  const std::vector<std::string> expected{"id", "acct", "svce", "agrp", "attributes", "data"};
  if (columns != expected) return {errSecSuccess, "an item table of the columns " + join(columns)};
  Statement version(db, "PRAGMA user_version");
  if (!version.ok() || version.step() != SQLITE_ROW) return failure(db);
  const std::int64_t number = version.columnInt(0);
  if (number == kClearLayout) {
    *layout = Layout::Clear;
  } else if (number == kSealedLayout) {
    *layout = Layout::Sealed;
  } else {
    return {errSecSuccess, "an item table of layout version " + std::to_string(number)};
  }
  return {};
}

Outcome createLayout(sqlite3* db) {
  if (!exec(db, "BEGIN IMMEDIATE")) return failure(db);
  if (!exec(db,
            "CREATE TABLE IF NOT EXISTS genp ("
            " id INTEGER PRIMARY KEY,"
            " acct BLOB NOT NULL, svce BLOB NOT NULL, agrp BLOB NOT NULL,"
            " attributes BLOB NOT NULL, data BLOB,"
            " UNIQUE (acct, svce, agrp))") ||
      !exec(db, "PRAGMA user_version = 1") || !exec(db, "COMMIT")) {
    Outcome failed = failure(db);
    exec(db, "ROLLBACK");
    return failed;
  }
  return {};
}

// Seals, in one transaction, the data of a store of the earlier layout.
Outcome sealClearStore(sqlite3* db, const ItemCipher& cipher, const std::string& path) {
  if (!exec(db, "BEGIN IMMEDIATE")) return failure(db);
  auto rollback = [db](Outcome outcome) {
    exec(db, "ROLLBACK");
    return outcome;
  };
  {
    // Another process may have sealed it meanwhile.
    Statement version(db, "PRAGMA user_version");
    if (!version.ok() || version.step() != SQLITE_ROW) return rollback(failure(db));
    if (version.columnInt(0) != kClearLayout) return rollback({});
  }
  struct Row {
    std::int64_t id;
    os::Data sealed;
  };
  std::vector<Row> rows;
  {
    Statement select(db, "SELECT id, acct, svce, agrp, data FROM genp WHERE data IS NOT NULL");
    if (!select.ok()) return rollback(failure(db));
    int rc;
    while ((rc = select.step()) == SQLITE_ROW) {
      auto sealed = cipher.seal(
          select.columnBlob(4),
          associatedData(select.columnBlob(1), select.columnBlob(2), select.columnBlob(3)));
      if (!sealed) return rollback({errSecInternalComponent, "the data cannot be sealed"});
      rows.push_back({select.columnInt(0), std::move(*sealed)});
    }
    if (rc != SQLITE_DONE) return rollback(failure(db));
  }
  for (const Row& row : rows) {
    Statement update(db, "UPDATE genp SET data = ? WHERE id = ?");
    if (!update.ok()) return rollback(failure(db));
    update.bindBlob(1, row.sealed);
    update.bindInt(2, row.id);
    if (update.step() != SQLITE_DONE) return rollback(failure(db));
  }
  if (!exec(db, "PRAGMA user_version = 1") || !exec(db, "COMMIT")) return rollback(failure(db));
  os::log("Keychain: the data of %@ items in %@ lay in clear; it is sealed now", rows.size(), path);
  return {};
}

// Whether any item holds data (which a missing key would make unreadable).
Outcome holdsData(sqlite3* db, bool* any) {
  Statement select(db, "SELECT 1 FROM genp WHERE data IS NOT NULL LIMIT 1");
  if (!select.ok()) return failure(db);
  int rc = select.step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return failure(db);
  *any = rc == SQLITE_ROW;
  return {};
}

// Moves a damaged file to "<path>.corrupt-<seconds>" (or "...-2", "-3" ...
// when taken; never over another file). Answers the new name, "" when it
// could not be moved.
std::string moveAside(const std::string& path) {
  const std::string base = path + ".corrupt-" + std::to_string(static_cast<long long>(os::now()));
  for (int n = 1; n < 10000; ++n) {
    std::string aside = n == 1 ? base : base + "-" + std::to_string(n);
    int error = renameNoReplace(path, aside);
    if (error == 0) return aside;
    if (error != EEXIST) return "";
  }
  return "";
}

// Sets a damaged store (and its journal) aside so a fresh one can be made.
void setAsideStore(const std::string& path, const std::string& problem) {
  std::string aside = moveAside(path);
  if (aside.empty()) {
    os::log("Keychain: the store %@ cannot be read (%@) and could not be set aside", path, problem);
    return;
  }
  // A journal left beside the old name would be played into the fresh store.
  for (const char* suffix : {"-journal", "-wal"}) {
    if (renameNoReplace(path + suffix, aside + suffix) != 0) std::remove((path + suffix).c_str());
  }
  std::remove((path + "-shm").c_str());
  os::log(
      "Keychain: the store %@ cannot be read (%@); it was set aside as %@ and a fresh "
      "store will be used",
      path, problem, aside);
}

}  // namespace

std::string Keychain::storePath() {
  return foundation::Environment::devicePath() + "/Keychain/keychain.sqlite";
}

std::string Keychain::keyPath() {
  return foundation::Environment::devicePath() + "/Keychain/keychain.key";
}

std::string Keychain::defaultAccessGroup() {
  {
    std::lock_guard<std::mutex> lock(accessGroupMutex());
    if (!accessGroupOverride().empty()) return accessGroupOverride();
  }
  auto bundle = foundation::Bundle::mainBundle();
  std::string prefix = "GAMEHOST00";
  std::string identifier;
  if (bundle) {
    identifier = bundle->bundleIdentifier();
    Value declared = bundle->infoDictionary()["AppIdentifierPrefix"];
    if (declared.isString() && !declared.str().empty()) {
      prefix = declared.str();
      if (prefix.back() == '.') prefix.pop_back();
    }
  }
  return prefix + "." + identifier;
}

void Keychain::setDefaultAccessGroup(std::string group) {
  std::lock_guard<std::mutex> lock(accessGroupMutex());
  accessGroupOverride() = std::move(group);
}

OSStatus Keychain::transact(bool write, const std::function<OSStatus(std::vector<Item>&)>& body) {
  std::lock_guard<std::mutex> lock(keychainMutex());
  const std::string path = storePath();
  const std::string folder = path.substr(0, path.rfind('/'));
  if (!foundation::FileManager::defaultManager().createDirectoryAtPath(folder, true)) {
    os::log("Keychain: cannot create the folder %@", folder);
    return errSecIO;
  }

  // open
  Database database;
  // A failed phase: a damaged store is set aside, anything else logged.
  auto fail = [&](const Outcome& outcome) {
    database.close();
    if (outcome.status == errSecDecode) {
      setAsideStore(path, outcome.problem);
    } else {
      os::log("Keychain: cannot use the store %@ (%@)", path, outcome.problem);
    }
    return outcome.status;
  };
  Outcome opened = openStore(path, database);
  if (opened.status != errSecSuccess) return fail(opened);
  sqlite3* db = database.db_;

  // layout
  Layout layout = Layout::Empty;
  Outcome inspected = inspectLayout(db, &layout);
  if (inspected.status != errSecSuccess) return fail(inspected);
  if (layout == Layout::Foreign) {
    return fail({errSecDecode, "it holds " + inspected.problem + ", not keychain items"});
  }

  // key
  const std::string keyFile = keyPath();
  KeyFile::ReadResult key = KeyFile::read(keyFile);
  if (key.state == KeyFile::State::Damaged) {
    std::string aside = moveAside(keyFile);
    if (aside.empty()) {
      os::log("Keychain: the key file %@ is damaged (%@) and could not be set aside", keyFile,
              key.problem);
      return errSecIO;
    }
    os::log("Keychain: the key file %@ is damaged (%@); it was set aside as %@", keyFile,
            key.problem, aside);
    key.state = KeyFile::State::Missing;
  }
  if (key.state == KeyFile::State::Missing) {
    if (layout == Layout::Sealed) {
      bool any = false;
      Outcome checked = holdsData(db, &any);
      if (checked.status != errSecSuccess) return fail(checked);
      if (any) return fail({errSecDecode, "its key file " + keyFile + " is missing"});
    }
    key = KeyFile::create(keyFile);
  }
  if (key.state != KeyFile::State::Present) {
    os::log("Keychain: cannot use the key file %@ (%@)", keyFile, key.problem);
    return errSecIO;
  }
  const ItemCipher cipher(key.key);
  key.key.fill(0);

  // prepare
  if (layout == Layout::Empty) {
    Outcome created = createLayout(db);
    if (created.status != errSecSuccess) return fail(created);
  } else if (layout == Layout::Clear) {
    Outcome sealed = sealClearStore(db, cipher, path);
    if (sealed.status != errSecSuccess) return fail(sealed);
  }

  // items
  if (!exec(db, write ? "BEGIN IMMEDIATE" : "BEGIN")) return statusOf(db);
  auto rollback = [&](OSStatus status) {
    exec(db, "ROLLBACK");
    return status;
  };

  std::vector<Item> items;
  {
    Statement select(db, "SELECT id, acct, svce, agrp, attributes, data FROM genp ORDER BY id");
    if (!select.ok()) return rollback(statusOf(db));
    int rc;
    while ((rc = select.step()) == SQLITE_ROW) {
      Item item;
      item.rowid = select.columnInt(0);
      ErrorPtr error;
      item.attributes = foundation::PropertyListSerialization::propertyListWithData(
          select.columnBlob(4), foundation::PropertyListMutability::Immutable, nullptr, &error);
      if (!item.attributes.isDict()) {
        // One unreadable row must not hide the others; it is reported and
        // left untouched.
        os::log("Keychain: item %@ of %@ has unreadable attributes; skipped", item.rowid, path);
        continue;
      }
      if (!select.isNull(5)) {
        os::Data sealed = select.columnBlob(5);
        item.data = cipher.open(sealed, associatedData(select.columnBlob(1), select.columnBlob(2),
                                                       select.columnBlob(3)));
        if (!item.data) {
          item.damaged = true;
          item.sealed = std::move(sealed);
        }
      }
      items.push_back(std::move(item));
    }
    if (rc != SQLITE_DONE) {
      OSStatus status = rollback(statusOf(db));
      if (status == errSecDecode) return fail({status, "reading the items failed"});
      return status;
    }
  }

  OSStatus status = body(items);
  if (status != errSecSuccess || !write) return rollback(status);

  for (const Item& item : items) {
    if (item.rowid == 0 && item.deleted) continue;
    if (item.rowid != 0 && !item.deleted && !item.changed) continue;
    if (item.deleted) {
      Statement del(db, "DELETE FROM genp WHERE id = ?");
      if (!del.ok()) return rollback(statusOf(db));
      del.bindInt(1, item.rowid);
      if (del.step() != SQLITE_DONE) return rollback(statusOf(db));
      continue;
    }
    ErrorPtr error;
    auto encoded = foundation::PropertyListSerialization::dataWithPropertyList(
        item.attributes, foundation::PropertyListFormat::Binary, &error);
    if (!encoded) return rollback(errSecParam);
    Statement put(db,
                  item.rowid == 0
                      ? "INSERT INTO genp (acct, svce, agrp, attributes, data) VALUES (?,?,?,?,?)"
                      : "UPDATE genp SET acct = ?, svce = ?, agrp = ?, attributes = ?, data = ? "
                        "WHERE id = ?");
    if (!put.ok()) return rollback(statusOf(db));
    const os::Data account = identityBytes(item.attributes["acct"]);
    const os::Data service = identityBytes(item.attributes["svce"]);
    const os::Data group = identityBytes(item.attributes["agrp"]);
    put.bindBlob(1, account);
    put.bindBlob(2, service);
    put.bindBlob(3, group);
    put.bindBlob(4, *encoded);
    if (item.data) {
      auto sealed = cipher.seal(*item.data, associatedData(account, service, group));
      if (!sealed) return rollback(errSecInternalComponent);
      put.bindBlob(5, *sealed);
    } else if (item.damaged) {
      put.bindBlob(5, item.sealed);  // kept as found, for whoever can read it
    } else {
      put.bindNull(5);
    }
    if (item.rowid != 0) put.bindInt(6, item.rowid);
    if (put.step() != SQLITE_DONE) return rollback(statusOf(db));
  }
  if (!exec(db, "COMMIT")) return rollback(statusOf(db));
  return errSecSuccess;
}

}  // namespace os::security
