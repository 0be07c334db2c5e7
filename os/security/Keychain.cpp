#include "os/security/Keychain.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <mutex>

#include "os/base/Log.h"
#include "os/foundation/Bundle.h"
#include "os/foundation/Environment.h"
#include "os/foundation/FileManager.h"
#include "os/foundation/PropertyListSerialization.h"

namespace os::security {

namespace {

std::mutex& keychainMutex() {
  static std::mutex m;
  return m;
}

std::mutex& accessGroupMutex() {
  static std::mutex m;
  return m;
}

std::string& accessGroupOverride() {
  static std::string group;
  return group;
}

// The bytes an identity attribute is compared and stored by.
os::Data identityBytes(const Value& v) {
  if (v.isString()) return os::dataFromString(v.str());
  if (v.isData()) return v.data();
  if (v.isNil()) return {};
  return os::dataFromString(os::describe(v));
}

bool isCorruption(int code) {
  int primary = code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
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
  int prepareCode() const { return rc_; }
  sqlite3_stmt* get() const { return stmt_; }
  void bindBlob(int i, const os::Data& d) {
    // An empty blob must still be a blob, not NULL.
    static const std::uint8_t empty = 0;
    sqlite3_bind_blob(stmt_, i, d.empty() ? &empty : d.data(), static_cast<int>(d.size()),
                      SQLITE_TRANSIENT);
  }
  void bindOptionalBlob(int i, const std::optional<os::Data>& d) {
    if (d)
      bindBlob(i, *d);
    else
      sqlite3_bind_null(stmt_, i);
  }
  void bindInt(int i, std::int64_t v) { sqlite3_bind_int64(stmt_, i, v); }
  int step() { return sqlite3_step(stmt_); }
  os::Data columnBlob(int i) const {
    const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, i));
    int n = sqlite3_column_bytes(stmt_, i);
    return p ? os::Data(p, p + n) : os::Data();
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int rc_ = SQLITE_ERROR;
};

class Database {
 public:
  ~Database() {
    if (db_) sqlite3_close(db_);
  }
  sqlite3* db_ = nullptr;
};

// Outcome of opening: the status and, for a damaged store, what SQLite said.
struct OpenResult {
  OSStatus status = errSecSuccess;
  std::string problem;
};

OpenResult openStore(const std::string& path, Database& database) {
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
    if (!check.ok()) {
      int code = sqlite3_extended_errcode(database.db_);
      return {isCorruption(code) ? errSecDecode : errSecIO, sqlite3_errmsg(database.db_)};
    }
    int step = check.step();
    if (step != SQLITE_ROW) {
      int code = sqlite3_extended_errcode(database.db_);
      return {isCorruption(code) ? errSecDecode : errSecIO, sqlite3_errmsg(database.db_)};
    }
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
    if (!text || std::string(text) != "ok") {
      return {errSecDecode, text ? text : "integrity check failed"};
    }
  }
  char* error = nullptr;
  rc = sqlite3_exec(database.db_,
                    "CREATE TABLE IF NOT EXISTS genp ("
                    " id INTEGER PRIMARY KEY,"
                    " acct BLOB NOT NULL, svce BLOB NOT NULL, agrp BLOB NOT NULL,"
                    " attributes BLOB NOT NULL, data BLOB,"
                    " UNIQUE (acct, svce, agrp))",
                    nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    std::string message = error ? error : "cannot create the item table";
    sqlite3_free(error);
    int code = sqlite3_extended_errcode(database.db_);
    return {isCorruption(code) ? errSecDecode : errSecIO, message};
  }
  // Secrets: readable by the owner only (SQLite gives its journal the same).
  ::chmod(path.c_str(), 0600);
  return {};
}

// Moves a damaged store (and its journal) aside so a fresh one can be made.
void setAside(const std::string& path, const std::string& problem) {
  std::string aside =
      path + ".corrupt-" + std::to_string(static_cast<long long>(std::time(nullptr)));
  bool moved = std::rename(path.c_str(), aside.c_str()) == 0;
  std::remove((path + "-journal").c_str());
  if (moved) {
    os::log(
        "Keychain: the store %@ cannot be read (%@); it was set aside as %@ and a fresh "
        "store will be used",
        path, problem, aside);
  } else {
    os::log("Keychain: the store %@ cannot be read (%@) and could not be set aside", path, problem);
  }
}

bool exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

OSStatus statusOf(sqlite3* db) {
  int code = sqlite3_extended_errcode(db);
  if ((code & 0xff) == SQLITE_CONSTRAINT) return errSecDuplicateItem;
  if (isCorruption(code)) return errSecDecode;
  return errSecIO;
}

}  // namespace

std::string Keychain::storePath() {
  return foundation::Environment::devicePath() + "/Keychain/keychain.sqlite";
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

  Database database;
  OpenResult opened = openStore(path, database);
  if (opened.status == errSecDecode) {
    sqlite3_close(database.db_);
    database.db_ = nullptr;
    setAside(path, opened.problem);
    return errSecDecode;
  }
  if (opened.status != errSecSuccess) {
    os::log("Keychain: cannot open the store %@ (%@)", path, opened.problem);
    return opened.status;
  }
  sqlite3* db = database.db_;

  if (!exec(db, write ? "BEGIN IMMEDIATE" : "BEGIN")) return statusOf(db);
  auto rollback = [&](OSStatus status) {
    exec(db, "ROLLBACK");
    return status;
  };

  std::vector<Item> items;
  {
    Statement select(db, "SELECT id, attributes, data FROM genp ORDER BY id");
    if (!select.ok()) return rollback(statusOf(db));
    int rc;
    while ((rc = select.step()) == SQLITE_ROW) {
      Item item;
      item.rowid = sqlite3_column_int64(select.get(), 0);
      ErrorPtr error;
      item.attributes = foundation::PropertyListSerialization::propertyListWithData(
          select.columnBlob(1), foundation::PropertyListMutability::Immutable, nullptr, &error);
      if (!item.attributes.isDict()) {
        // One unreadable row must not hide the others; it is reported and
        // left untouched.
        os::log("Keychain: item %@ of %@ has unreadable attributes; skipped", item.rowid, path);
        continue;
      }
      if (sqlite3_column_type(select.get(), 2) != SQLITE_NULL) item.data = select.columnBlob(2);
      items.push_back(std::move(item));
    }
    if (rc != SQLITE_DONE) {
      OSStatus status = statusOf(db);
      rollback(status);
      if (status == errSecDecode) {
        sqlite3_close(database.db_);
        database.db_ = nullptr;
        setAside(path, "reading the items failed");
      }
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
    put.bindBlob(1, identityBytes(item.attributes["acct"]));
    put.bindBlob(2, identityBytes(item.attributes["svce"]));
    put.bindBlob(3, identityBytes(item.attributes["agrp"]));
    put.bindBlob(4, *encoded);
    put.bindOptionalBlob(5, item.data);
    if (item.rowid != 0) put.bindInt(6, item.rowid);
    if (put.step() != SQLITE_DONE) return rollback(statusOf(db));
  }
  if (!exec(db, "COMMIT")) return rollback(statusOf(db));
  return errSecSuccess;
}

}  // namespace os::security
