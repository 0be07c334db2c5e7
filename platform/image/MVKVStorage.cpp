/*
 * Keeps key-value items in one SQLite table, with each value either inline in its row or in a file
 * of the data folder that the row names. The public methods at the end combine row and file steps,
 * ordered so that an interruption leaves a row without a file rather than a file without a row.
 * They share one connection and its cache of prepared statements; dbOpen and dbInitialize must
 * succeed before any statement runs, and dbCheck retries them after a failed open. Deleted folders
 * pass through the trash and log checkpoints run apart, each on its own serial queue.
 */
#include "platform/image/MVKVStorage.h"

#include <sqlite3.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <utility>

#include "os/base/Log.h"
#include "os/base/Strings.h"
#include "os/dispatch/Clock.h"
#include "os/foundation/Bundle.h"
#include "os/foundation/FileManager.h"
#include "os/foundation/UUID.h"
#include "os/ui/Application.h"

namespace {

constexpr const char* kDBFileName = "manifest.sqlite";
constexpr const char* kDBShmFileName = "manifest.sqlite-shm";
constexpr const char* kDBWalFileName = "manifest.sqlite-wal";
constexpr const char* kDataDirectoryName = "data";
constexpr const char* kTrashDirectoryName = "trash";

// Runs after every open, hence the "if not exists" clauses. With a write-ahead log and normal
// syncing, a commit is appended to the log without a sync and the checkpoints do the syncing. The
// index serves the trims, which look for the oldest access times.
constexpr const char* kSchemaSQL =
    "pragma journal_mode = wal; pragma synchronous = normal; create table if not exists manifest "
    "(key text, filename text, size integer, inline_data blob, modification_time integer, "
    "last_access_time integer, extended_data blob, primary key(key)); create index if not "
    "exists last_access_time_idx on manifest(last_access_time);";

// The key is the primary key, so saving an existing key replaces its whole row, times and extended
// data included, and never adds a second one.
constexpr const char* kSaveSQL =
    "insert or replace into manifest (key, filename, size, inline_data, modification_time, "
    "last_access_time, extended_data) values (?1, ?2, ?3, ?4, ?5, ?6, ?7);";
constexpr const char* kTouchSQL = "update manifest set last_access_time = ?1 where key = ?2;";
// The markers are filled in as text by replaceFirst. SQLite has no parameter for a list, so the
// statement differs with the number of keys and is not cached.
constexpr const char* kTouchKeysSQL =
    "update manifest set last_access_time = %d where key in (%@);";
constexpr const char* kDeleteSQL = "delete from manifest where key = ?1;";
constexpr const char* kDeleteKeysSQL = "delete from manifest where key in (%@);";
constexpr const char* kDeleteLargerSQL = "delete from manifest where size > ?1;";
constexpr const char* kDeleteEarlierSQL = "delete from manifest where last_access_time < ?1;";
constexpr const char* kItemSQL =
    "select key, filename, size, inline_data, modification_time, last_access_time, "
    "extended_data from manifest where key = ?1;";
// The info queries leave out inline_data, which spares reading large values. The column order must
// stay in step with dbGetItemFromStmt.
constexpr const char* kItemInfoSQL =
    "select key, filename, size, modification_time, last_access_time, extended_data from "
    "manifest where key = ?1;";
constexpr const char* kItemsSQL =
    "select key, filename, size, inline_data, modification_time, last_access_time, "
    "extended_data from manifest where key in (%@)";
constexpr const char* kItemsInfoSQL =
    "select key, filename, size, modification_time, last_access_time, extended_data from "
    "manifest where key in (%@);";
constexpr const char* kValueSQL = "select inline_data from manifest where key = ?1;";
constexpr const char* kFilenameSQL = "select filename from manifest where key = ?1;";
constexpr const char* kFilenamesSQL = "select filename from manifest where key in (%@);";
// Inline rows have a null filename and are filtered out here, since they have no file to delete.
constexpr const char* kFilenamesLargerSQL =
    "select filename from manifest where size > ?1 and filename is not null;";
constexpr const char* kFilenamesEarlierSQL =
    "select filename from manifest where last_access_time < ?1 and filename is not null;";
// Oldest access first, so the trims remove what has gone unused the longest.
constexpr const char* kOldestSQL =
    "select key, filename, size from manifest order by last_access_time asc limit ?1;";
constexpr const char* kCountKeySQL = "select count(key) from manifest where key = ?1;";
constexpr const char* kTotalSizeSQL = "select sum(size) from manifest;";
constexpr const char* kTotalCountSQL = "select count(*) from manifest;";

// Batch sizes of the trims and of the progress wipe.
constexpr int kTrimBatch = 16;
constexpr int kWipeBatch = 32;

std::string joined(const std::string& dir, const std::string& name) {
  return os::stringByAppendingPathComponent(dir, name);
}

// "?,?,?" for n keys.
std::string placeholders(std::size_t n) {
  // Zero keys would give an empty list; the public methods that take keys return before getting
  // here in that case.
  std::string s;
  for (std::size_t i = 0; i < n; i++) s += i ? ",?" : "?";
  return s;
}

std::string replaceFirst(std::string text, const std::string& what, const std::string& with) {
  auto at = text.find(what);
  if (at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

// SQLITE_STATIC means SQLite keeps the pointer without copying, so the text must stay alive and
// unchanged until the statement has run and its bindings are dropped. Parameter indexes start at
// 1.
void bindText(sqlite3_stmt* stmt, int index, const std::string& text) {
  sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

// keys[0] goes to parameter "from", keys[1] to the one after it, and so on.
void bindKeys(sqlite3_stmt* stmt, const std::vector<std::string>& keys, int from) {
  for (std::size_t i = 0; i < keys.size(); i++) bindText(stmt, from + static_cast<int>(i), keys[i]);
}

// The text is fetched before its length, because fetching may convert the column and the byte
// count then belongs to the converted form. A null column reads as an empty string, which is how
// the code above recognises an inline row.
std::string columnText(sqlite3_stmt* stmt, int column) {
  auto text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  int bytes = sqlite3_column_bytes(stmt, column);
  return text ? std::string(text, static_cast<std::size_t>(bytes)) : std::string();
}

// SQLite returns a null pointer for a blob of length 0 as well as for NULL, so both come back as
// empty data and cannot be told apart.
os::Data columnBlob(sqlite3_stmt* stmt, int column) {
  auto bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, column));
  int length = sqlite3_column_bytes(stmt, column);
  if (!bytes || length <= 0) return {};
  return os::Data(bytes, bytes + length);
}

}  // namespace

// --- background checkpoints --------------------------------------------------------

struct MVKVStorage::Checkpointer {
  explicit Checkpointer(std::string path) : dbPath(std::move(path)) {}

  // Lets checkpoints run (the storage's connection is open).
  void enable() {
    std::lock_guard<std::mutex> guard(lock);
    enabled = true;
  }

  // No checkpoint runs once this returns, until enable(): one running is
  // waited for, and the connection is closed before the storage closes its
  // own (so that one stays the last, which checkpoints and drops the log).
  void disable() {
    std::lock_guard<std::mutex> guard(lock);
    enabled = false;
    if (db) sqlite3_close(db);
    db = nullptr;
  }

  // On the checkpoint queue.
  void run() {
    // Cleared before the work starts, so a commit that arrives while this checkpoint runs can
    // already queue the next one.
    queued = false;
    // Past the limit the saves checkpoint themselves; one running here
    // would only keep them from it.
    if (walPages >= kWalPagesLimit) return;
    std::lock_guard<std::mutex> guard(lock);
    // The storage may have been closed between the request and this run.
    if (!enabled) return;
    if (!db) {
      // Never creates the file: a storage being reset has none for a moment.
      if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
          sqlite3_exec(db, "pragma synchronous = normal;", nullptr, nullptr, nullptr) !=
              SQLITE_OK) {
        // A failed open can still hand out a connection that has to be closed. With db back at
        // null, the next run tries again.
        sqlite3_close(db);
        db = nullptr;
        return;
      }
    }
    // A passive checkpoint copies what no reader still needs, syncing the
    // log before and the database after, and waits for no lock.
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  }

  const std::string dbPath;
  std::mutex lock;  // guards enabled and db, held through a checkpoint
  bool enabled = false;
  sqlite3* db = nullptr;  // opened by the first checkpoint
  // True from the request until the queued block starts, which keeps the queue to one waiting
  // block.
  std::atomic<bool> queued{false};
  std::atomic<int> walPages{0};  // the log's size at the last commit
  // The log's size when the last checkpoint was queued; 0 once it starts over.
  std::atomic<int> requestedAt{0};
};

// SQLite calls this after each commit, on the committing thread, with the log's length in pages. A
// count below the previous one means the log was started over: after 900 pages a commit reporting
// 3 sets requestedAt to 0, so the next background request is measured afresh.
int MVKVStorage::walCommitted(void* storage, sqlite3* db, const char* name, int pages) {
  auto* self = static_cast<MVKVStorage*>(storage);
  if (pages < self->checkpointer_->walPages.exchange(pages)) self->checkpointer_->requestedAt = 0;
  if (pages >= kWalPagesLimit) {
    // As SQLite's automatic checkpoint would; while a background checkpoint
    // runs this one answers busy at once, and the next commit tries again.
    sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  } else if (pages >= kBackgroundCheckpointPages) {
    self->requestBackgroundCheckpoint(pages);
  }
  // Any other code would make the statement that committed report an error, though its data is
  // already in the log.
  return SQLITE_OK;
}

// The first request for a log goes out at once, as requestedAt is 0. Later ones wait until the log
// has grown by a full step since the last, so a log that cannot shrink yet does not cause a
// checkpoint at every commit.
void MVKVStorage::requestBackgroundCheckpoint(int pages) {
  auto& checkpointer = *checkpointer_;
  const int last = checkpointer.requestedAt;
  if (last > 0 && pages < last + kBackgroundCheckpointStepPages) return;
  // One waiting at a time; commits while one runs queue the next.
  if (checkpointer.queued.exchange(true)) return;
  // Recorded only once the queued flag was won. A commit turned away above leaves the old mark, so
  // the next commit can ask again.
  checkpointer.requestedAt = pages;
  // The block holds the checkpointer and not the storage, so it can still run after the storage is
  // gone; it then finds checkpoints disabled and returns.
  checkpointQueue_->async([checkpointer = checkpointer_] { checkpointer->run(); });
}

// --- creation and release ----------------------------------------------------------

std::unique_ptr<MVKVStorage> MVKVStorage::initWithPath(const std::string& path,
                                                       MVKVStorageType type) {
  // Every failure in this function returns null; no half-open storage is handed out.
  if (path.empty() || os::length16(path) > kPathLengthMax) {
    os::log("MVKVStorage init error: invalid path: [%@].", path);
    return nullptr;
  }
  if (type > MVKVStorageTypeMixed) {
    os::log("MVKVStorage init error: invalid type: %lu.", static_cast<unsigned long>(type));
    return nullptr;
  }
  auto storage = std::make_unique<MVKVStorage>(Token{}, path, type);
  auto& files = os::foundation::FileManager::defaultManager();
  // The parent folder comes first, since the other two lie inside it.
  for (const std::string* dir : {&storage->path_, &storage->dataPath_, &storage->trashPath_}) {
    os::ErrorPtr error;
    if (!files.createDirectoryAtPath(*dir, true, &error)) {
      os::log("MVKVStorage init error:%@", os::Value(error));
      return nullptr;
    }
  }
  // Done before the storage is returned, so no save through it can have a temporary file in
  // progress.
  storage->fileDeleteTemporaryLeftovers();
  if (!storage->dbOpen() || !storage->dbInitialize()) {
    // Read before dbClose, because the answer comes from the error code kept by the connection,
    // which closing discards.
    const bool held = storage->dbHeldElsewhere();
    storage->dbClose();
    if (held) {
      // Not broken, only in use: a reset would delete what the other
      // connection holds.
      os::log("MVKVStorage init error: fail to open sqlite db.");
      return nullptr;
    }
    // The manifest is broken: start again from an empty folder.
    storage->reset();
    // The second attempt starts on an empty folder. If that fails too the cause is not the old
    // content, so there is no third.
    if (!storage->dbOpen() || !storage->dbInitialize()) {
      storage->dbClose();
      os::log("MVKVStorage init error: fail to open sqlite db.");
      return nullptr;
    }
  }
  // Also clears what an earlier run moved to the trash but did not get round to deleting.
  storage->fileEmptyTrashInBackground();
  return storage;
}

// Members are initialised in the order they are declared, so path_ has to be declared before the
// paths joined from it, and dbPath_ before the checkpointer that copies it.
MVKVStorage::MVKVStorage(Token, std::string path, MVKVStorageType type)
    : path_(std::move(path)),
      dbPath_(joined(path_, kDBFileName)),
      dataPath_(joined(path_, kDataDirectoryName)),
      trashPath_(joined(path_, kTrashDirectoryName)),
      type_(type),
      trashQueue_(os::dispatch::makeSerialQueue(kTrashQueueLabel)),
      checkpointer_(std::make_shared<Checkpointer>(dbPath_)),
      checkpointQueue_(os::dispatch::makeSerialQueue(kCheckpointQueueLabel)) {}

// Closing the last connection checkpoints the log, which can take a while. Where an application
// object exists, a background task asks the system to let the process finish that work.
MVKVStorage::~MVKVStorage() {
  auto bundle = os::foundation::Bundle::mainBundle();
  // An app extension has no shared application to ask for a task, so it closes directly.
  bool extension = bundle && os::hasSuffix(bundle->bundlePath(), ".appex");
  if (extension) {
    dbClose();
    return;
  }
  auto app = os::ui::Application::shared();
  if (!app) {
    dbClose();
    return;
  }
  auto task = app->beginBackgroundTaskWithExpirationHandler([] {});
  dbClose();
  app->endBackgroundTask(task);
}

// Whole seconds, rounded down: 12.9 becomes 12. Items used within the same second therefore tie in
// the access order.
std::int64_t MVKVStorage::currentTime() {
  return static_cast<std::int64_t>(std::floor(os::dispatch::now()));
}

// --- database ------------------------------------------------------------------------

void MVKVStorage::logError(const char* function, int line, const char* what, int rc,
                           bool withMessage) {
  if (!errorLogsEnabled_) return;
  if (withMessage) {
    // sqlite3_errmsg describes the latest call on the connection, so log before making another
    // one. Without a connection only the general text for the code is available.
    os::log("%s line:%d %s (%d): %s", function, line, what, rc,
            db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
  } else {
    os::log("%s line:%d %s (%d).", function, line, what, rc);
  }
}

// Does nothing if already open. Success clears the failure record; failure leaves db_ null and
// notes the time and the count, from which dbCheck decides whether to try again.
bool MVKVStorage::dbOpen() {
  if (db_) return true;
  int rc = sqlite3_open(dbPath_.c_str(), &db_);
  if (rc == SQLITE_OK) {
    dbStmtCache_.clear();
    hasStmtCache_ = true;
    dbLastOpenErrorTime_ = 0;
    dbOpenErrorCount_ = 0;
    sqlite3_busy_timeout(db_, kBusyTimeoutMilliseconds);
    // Replaces SQLite's automatic checkpoint (see the header).
    sqlite3_wal_hook(db_, &MVKVStorage::walCommitted, this);
    // Counts left from an earlier connection would hold back requests for the new log, or stop
    // run() altogether if they stood at the limit, so they are cleared before checkpoints are
    // enabled.
    checkpointer_->walPages = 0;
    checkpointer_->requestedAt = 0;
    checkpointer_->enable();
    return true;
  }
  // sqlite3_open hands out a connection even when it fails; let it go.
  sqlite3_close(db_);
  db_ = nullptr;
  dbStmtCache_.clear();
  hasStmtCache_ = false;
  dbLastOpenErrorTime_ = os::dispatch::mediaTime();
  dbOpenErrorCount_++;
  logError(__func__, __LINE__, "sqlite open failed", rc, false);
  return false;
}

// Stops background checkpoints first, which closes their connection, so that this one is the last.
// Closing an already closed storage succeeds.
bool MVKVStorage::dbClose() {
  checkpointer_->disable();
  if (!db_) return true;
  dbStmtCache_.clear();
  hasStmtCache_ = false;
  bool retry = false;
  bool finalized = false;
  do {
    retry = false;
    int rc = sqlite3_close(db_);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
      // SQLite refuses to close while statements are open. They are then found through the
      // connection itself, finalized, and the close is tried again. This happens once at most, so
      // the loop ends after two closes.
      if (!finalized) {
        finalized = true;
        // A null second argument asks for the first remaining statement, and finalizing removes it
        // from the list, so the loop runs until none is left.
        while (sqlite3_stmt* stmt = sqlite3_next_stmt(db_, nullptr)) {
          sqlite3_finalize(stmt);
          retry = true;
        }
      }
    } else if (rc != SQLITE_OK) {
      logError(__func__, __LINE__, "sqlite close failed", rc, false);
    }
  } while (retry);
  db_ = nullptr;
  return true;
}

// Each database method passes through here. After a failed open it tries again only while the
// failure count is below the maximum and enough time has passed, so a broken disk is not hit on
// every call. The dbInitialize call comes back here through dbExecute, but finds db_ set and
// returns at once.
bool MVKVStorage::dbCheck() {
  if (db_) return true;
  if (dbOpenErrorCount_ < kMaxErrorRetryCount &&
      os::dispatch::mediaTime() - dbLastOpenErrorTime_ > kMinRetryTimeInterval) {
    return dbOpen() && dbInitialize();
  }
  return false;
}

bool MVKVStorage::dbInitialize() { return dbExecute(kSchemaSQL); }

// Looks at the code of the connection's most recent call, so it means something only directly
// after the failure it is asked about. If the open itself failed there is no connection, and the
// answer is false.
bool MVKVStorage::dbHeldElsewhere() const {
  if (!db_) return false;
  const int rc = sqlite3_errcode(db_);
  return rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
}

// Used after bulk removals, to carry the deletions from the log into the database file in one go.
void MVKVStorage::dbCheckpoint() {
  if (!dbCheck()) return;
  sqlite3_wal_checkpoint(db_, nullptr);
}

// Runs all statements in the text in order and stops at the first that fails; those before it keep
// their effect.
bool MVKVStorage::dbExecute(const std::string& sql) {
  if (sql.empty()) return false;
  if (!dbCheck()) return false;
  char* error = nullptr;
  int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
  if (error) {
    if (errorLogsEnabled_) {
      os::log("%s line:%d sqlite exec error (%d): %s", __func__, __LINE__, rc, error);
    }
    // The message is allocated by SQLite and has to be returned to it, whether or not it was
    // logged.
    sqlite3_free(error);
  }
  return rc == SQLITE_OK;
}

// Readies the statement for its next use. Without the reset, a select left standing on a row would
// keep its read transaction open and hold back checkpoints. Without the clearing, the bindings
// would point to strings of a caller that has returned.
MVKVStorage::CachedStatement::~CachedStatement() {
  if (!stmt_) return;
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

// Statements are prepared once per SQL text and kept until dbClose; the returned object only
// borrows one and resets it at the end of its scope. Two live objects for the same text would
// share one cursor, so finish with one before asking for the next.
MVKVStorage::CachedStatement MVKVStorage::dbPrepareStmt(const std::string& sql) {
  if (!dbCheck() || sql.empty() || !hasStmtCache_) return CachedStatement();
  auto it = dbStmtCache_.find(sql);
  if (it != dbStmtCache_.end()) return CachedStatement(it->second);
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr);
  if (rc != SQLITE_OK) {
    logError(__func__, __LINE__, "sqlite stmt prepare error", rc, true);
    return CachedStatement();
  }
  dbStmtCache_.emplace(sql, stmt);
  return CachedStatement(stmt);
}

// For texts that vary with the number of keys, which would fill the cache with rarely reused
// statements. The caller owns the result and must finalize it. The function and line are passed in
// so that the log names the caller.
sqlite3_stmt* MVKVStorage::dbPrepareOnce(const std::string& sql, const char* function, int line) {
  if (!dbCheck()) return nullptr;
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr);
  if (rc != SQLITE_OK) {
    logError(function, line, "sqlite stmt prepare error", rc, true);
    sqlite3_finalize(stmt);
    return nullptr;
  }
  return stmt;
}

// A row holds the value or the name of its file, never both: with a filename the inline column is
// set to null. An empty filename or empty extended data is stored as null too.
bool MVKVStorage::dbSaveWithKey(const std::string& key, const os::Data& value,
                                const std::string& filename, const os::Data& extendedData) {
  const CachedStatement stmt = dbPrepareStmt(kSaveSQL);
  if (!stmt) return false;
  std::int64_t now = currentTime();
  bindText(stmt, 1, key);
  if (filename.empty()) {
    sqlite3_bind_null(stmt, 2);
  } else {
    bindText(stmt, 2, filename);
  }
  // The value's size is stored even when the value itself lies in a file, so the total and the
  // size trims cover both kinds.
  sqlite3_bind_int64(stmt, 3, static_cast<sqlite3_int64>(value.size()));
  if (filename.empty()) {
    sqlite3_bind_blob64(stmt, 4, value.data(), value.size(), SQLITE_STATIC);
  } else {
    sqlite3_bind_null(stmt, 4);
  }
  // Both times are set to now, so replacing a value also makes the item the most recently used.
  sqlite3_bind_int64(stmt, 5, now);
  sqlite3_bind_int64(stmt, 6, now);
  if (extendedData.empty()) {
    sqlite3_bind_null(stmt, 7);
  } else {
    sqlite3_bind_blob64(stmt, 7, extendedData.data(), extendedData.size(), SQLITE_STATIC);
  }
  int rc = sqlite3_step(stmt);
  if (rc != SQLITE_DONE) {
    logError(__func__, __LINE__, "sqlite insert error", rc, true);
    return false;
  }
  return true;
}

bool MVKVStorage::dbUpdateAccessTimeWithKey(const std::string& key) {
  const CachedStatement stmt = dbPrepareStmt(kTouchSQL);
  if (!stmt) return false;
  sqlite3_bind_int64(stmt, 1, currentTime());
  bindText(stmt, 2, key);
  int rc = sqlite3_step(stmt);
  if (rc != SQLITE_DONE) {
    logError(__func__, __LINE__, "sqlite update error", rc, true);
    return false;
  }
  return true;
}

bool MVKVStorage::dbUpdateAccessTimeWithKeys(const std::vector<std::string>& keys) {
  // The time goes into the text as a number and takes no parameter, so the keys can be bound from
  // index 1.
  std::string sql = replaceFirst(kTouchKeysSQL, "%d", std::to_string(currentTime()));
  sql = replaceFirst(sql, "%@", placeholders(keys.size()));
  sqlite3_stmt* stmt = dbPrepareOnce(sql, __func__, __LINE__);
  if (!stmt) return false;
  bindKeys(stmt, keys, 1);
  int rc = sqlite3_step(stmt);
  if (rc != SQLITE_DONE) logError(__func__, __LINE__, "sqlite update error", rc, true);
  sqlite3_finalize(stmt);
  return rc == SQLITE_DONE;
}

bool MVKVStorage::dbDeleteItemWithKey(const std::string& key) {
  const CachedStatement stmt = dbPrepareStmt(kDeleteSQL);
  if (!stmt) return false;
  bindText(stmt, 1, key);
  int rc = sqlite3_step(stmt);
  if (rc != SQLITE_DONE) {
    logError(__func__, __LINE__, "db delete error", rc, true);
    return false;
  }
  return true;
}

bool MVKVStorage::dbDeleteItemWithKeys(const std::vector<std::string>& keys) {
  std::string sql = replaceFirst(kDeleteKeysSQL, "%@", placeholders(keys.size()));
  sqlite3_stmt* stmt = dbPrepareOnce(sql, __func__, __LINE__);
  if (!stmt) return false;
  bindKeys(stmt, keys, 1);
  int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ERROR) logError(__func__, __LINE__, "sqlite delete error", rc, true);
  sqlite3_finalize(stmt);
  return rc != SQLITE_ERROR;
}

// Strictly larger: with a limit of 100, a row of 100 stays and one of 101 goes. The filename query
// uses the same comparison, so that files and rows removed together match.
bool MVKVStorage::dbDeleteItemsWithSizeLargerThan(std::int64_t size) {
  const CachedStatement stmt = dbPrepareStmt(kDeleteLargerSQL);
  if (!stmt) return false;
  sqlite3_bind_int64(stmt, 1, size);
  int rc = sqlite3_step(stmt);
  if (rc != SQLITE_DONE) {
    logError(__func__, __LINE__, "sqlite delete error", rc, true);
    return false;
  }
  return true;
}

// Strictly earlier, as in the matching filename query: an item last used exactly at the given time
// stays.
bool MVKVStorage::dbDeleteItemsWithTimeEarlierThan(std::int64_t time) {
  const CachedStatement stmt = dbPrepareStmt(kDeleteEarlierSQL);
  if (!stmt) return false;
  sqlite3_bind_int64(stmt, 1, time);
  int rc = sqlite3_step(stmt);
  if (rc != SQLITE_DONE) {
    logError(__func__, __LINE__, "sqlite delete error", rc, true);
    return false;
  }
  return true;
}

// The columns are read by a running index, so leaving out the inline data shifts the later ones:
// modification_time is column 4 with it and 3 without. The flag must agree with the SQL the
// statement was prepared from.
MVKVStorageItem MVKVStorage::dbGetItemFromStmt(sqlite3_stmt* stmt, bool excludeInlineData) {
  int i = 0;
  MVKVStorageItem item;
  item.key = columnText(stmt, i++);
  item.filename = columnText(stmt, i++);
  item.size = sqlite3_column_int64(stmt, i++);
  if (!excludeInlineData) item.value = columnBlob(stmt, i++);
  item.modTime = sqlite3_column_int64(stmt, i++);
  item.accessTime = sqlite3_column_int64(stmt, i++);
  item.extendedData = columnBlob(stmt, i++);
  return item;
}

std::optional<MVKVStorageItem> MVKVStorage::dbGetItemWithKey(const std::string& key,
                                                             bool excludeInlineData) {
  const CachedStatement stmt = dbPrepareStmt(excludeInlineData ? kItemInfoSQL : kItemSQL);
  if (!stmt) return std::nullopt;
  bindText(stmt, 1, key);
  int rc = sqlite3_step(stmt);
  // The row is copied into an item before the statement object resets the cursor on leaving the
  // scope.
  if (rc == SQLITE_ROW) return dbGetItemFromStmt(stmt, excludeInlineData);
  if (rc != SQLITE_DONE) logError(__func__, __LINE__, "sqlite query error", rc, true);
  return std::nullopt;
}

std::optional<std::vector<MVKVStorageItem>> MVKVStorage::dbGetItemWithKeys(
    const std::vector<std::string>& keys, bool excludeInlineData) {
  std::string sql =
      replaceFirst(excludeInlineData ? kItemsInfoSQL : kItemsSQL, "%@", placeholders(keys.size()));
  sqlite3_stmt* stmt = dbPrepareOnce(sql, __func__, __LINE__);
  if (!stmt) return std::nullopt;
  bindKeys(stmt, keys, 1);
  // Keys without a row simply add nothing, so the result may be shorter than the list and need not
  // follow its order. An empty vector means that none was found; an error drops what was read and
  // gives no value at all.
  std::vector<MVKVStorageItem> items;
  bool ok = true;
  for (;;) {
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
      items.push_back(dbGetItemFromStmt(stmt, excludeInlineData));
    } else if (rc == SQLITE_DONE) {
      break;
    } else {
      logError(__func__, __LINE__, "sqlite query error", rc, true);
      ok = false;
      break;
    }
  }
  sqlite3_finalize(stmt);
  if (!ok) return std::nullopt;
  return items;
}

std::optional<os::Data> MVKVStorage::dbGetValueWithKey(const std::string& key) {
  const CachedStatement stmt = dbPrepareStmt(kValueSQL);
  if (!stmt) return std::nullopt;
  bindText(stmt, 1, key);
  int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) {
    os::Data value = columnBlob(stmt, 0);
    // A row whose value lies in a file has a null inline column, so it looks like a missing value
    // here. Callers that may meet such rows check the filename first.
    if (value.empty()) return std::nullopt;
    return value;
  }
  if (rc != SQLITE_DONE) logError(__func__, __LINE__, "sqlite query error", rc, true);
  return std::nullopt;
}

// An empty result can mean no row, an inline value or a failed query; callers treat all three as
// having no file to delete.
std::string MVKVStorage::dbGetFilenameWithKey(const std::string& key) {
  const CachedStatement stmt = dbPrepareStmt(kFilenameSQL);
  if (!stmt) return {};
  bindText(stmt, 1, key);
  int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) return columnText(stmt, 0);
  if (rc != SQLITE_DONE) logError(__func__, __LINE__, "sqlite query error", rc, true);
  return {};
}

std::vector<std::string> MVKVStorage::dbGetFilenameWithKeys(const std::vector<std::string>& keys) {
  std::string sql = replaceFirst(kFilenamesSQL, "%@", placeholders(keys.size()));
  sqlite3_stmt* stmt = dbPrepareOnce(sql, __func__, __LINE__);
  if (!stmt) return {};
  bindKeys(stmt, keys, 1);
  std::vector<std::string> names;
  for (;;) {
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
      std::string name = columnText(stmt, 0);
      // Inline rows come back with an empty name and are left out.
      if (!name.empty()) names.push_back(std::move(name));
    } else {
      if (rc != SQLITE_DONE) {
        logError(__func__, __LINE__, "sqlite query error", rc, true);
        names.clear();
      }
      break;
    }
  }
  sqlite3_finalize(stmt);
  return names;
}

namespace {
// Runs a prepared one-parameter filename query; empty on failure.
template <typename Log>
std::vector<std::string> filenamesFrom(sqlite3_stmt* stmt, std::int64_t parameter, Log log) {
  // Works on a borrowed statement and does not finalize it; the caller's object resets it
  // afterwards. A null statement, from a failed prepare, gives an empty list. Errors go out
  // through the callback because a free function cannot call the storage's own logger.
  std::vector<std::string> names;
  if (!stmt) return names;
  sqlite3_bind_int64(stmt, 1, parameter);
  for (;;) {
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
      std::string name = columnText(stmt, 0);
      if (!name.empty()) names.push_back(std::move(name));
    } else {
      if (rc != SQLITE_DONE) {
        log(rc);
        names.clear();
      }
      break;
    }
  }
  return names;
}
}  // namespace

std::vector<std::string> MVKVStorage::dbGetFilenamesWithSizeLargerThan(std::int64_t size) {
  // Taken outside the lambda, since inside it __func__ would name the lambda's call operator.
  const char* function = __func__;
  const CachedStatement stmt = dbPrepareStmt(kFilenamesLargerSQL);
  return filenamesFrom(
      stmt, size, [&](int rc) { logError(function, __LINE__, "sqlite query error", rc, true); });
}

std::vector<std::string> MVKVStorage::dbGetFilenamesWithTimeEarlierThan(std::int64_t time) {
  const char* function = __func__;
  const CachedStatement stmt = dbPrepareStmt(kFilenamesEarlierSQL);
  return filenamesFrom(
      stmt, time, [&](int rc) { logError(function, __LINE__, "sqlite query error", rc, true); });
}

std::vector<MVKVStorageItem> MVKVStorage::dbGetItemSizeInfoOrderByTimeAscWithLimit(int count) {
  // Only key, filename and size are filled in, all that a trim needs. The rows are collected
  // completely before returning, so the caller can delete them without disturbing an open cursor.
  std::vector<MVKVStorageItem> items;
  const CachedStatement stmt = dbPrepareStmt(kOldestSQL);
  if (!stmt) return items;
  sqlite3_bind_int(stmt, 1, count);
  for (;;) {
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
      MVKVStorageItem item;
      item.key = columnText(stmt, 0);
      item.filename = columnText(stmt, 1);
      item.size = sqlite3_column_int64(stmt, 2);
      items.push_back(std::move(item));
    } else {
      if (rc != SQLITE_DONE) {
        logError(__func__, __LINE__, "sqlite query error", rc, true);
        items.clear();
      }
      break;
    }
  }
  return items;
}

std::int64_t MVKVStorage::dbGetItemCountWithKey(const std::string& key) {
  const CachedStatement stmt = dbPrepareStmt(kCountKeySQL);
  if (!stmt) return -1;
  bindText(stmt, 1, key);
  int rc = sqlite3_step(stmt);
  // A count always produces exactly one row, even for 0, so anything but a row is a failure.
  if (rc != SQLITE_ROW) {
    logError(__func__, __LINE__, "sqlite query error", rc, true);
    return -1;
  }
  return sqlite3_column_int64(stmt, 0);
}

std::int64_t MVKVStorage::dbGetTotalItemSize() {
  const CachedStatement stmt = dbPrepareStmt(kTotalSizeSQL);
  if (!stmt) return -1;
  int rc = sqlite3_step(stmt);
  if (rc != SQLITE_ROW) {
    logError(__func__, __LINE__, "sqlite query error", rc, true);
    return -1;
  }
  // On an empty table the sum is null, which reads as 0 here. That keeps it apart from the -1 of a
  // failure.
  return sqlite3_column_int64(stmt, 0);
}

std::int64_t MVKVStorage::dbGetTotalItemCount() {
  const CachedStatement stmt = dbPrepareStmt(kTotalCountSQL);
  if (!stmt) return -1;
  int rc = sqlite3_step(stmt);
  if (rc != SQLITE_ROW) {
    logError(__func__, __LINE__, "sqlite query error", rc, true);
    return -1;
  }
  return sqlite3_column_int64(stmt, 0);
}

// --- files -----------------------------------------------------------------------------

bool MVKVStorage::isValidFilename(const std::string& filename) {
  // The name is joined to the data folder, so a slash or ".." could lead out of it, and a zero
  // byte would cut the C path short. The temporary prefix is reserved: a value file named that way
  // would be deleted as a leftover at the next start.
  if (filename.empty() || filename == "." || filename == "..") return false;
  if (filename.find('/') != std::string::npos) return false;
  if (filename.find('\0') != std::string::npos) return false;
  if (filename.rfind(kTemporaryFilePrefix, 0) == 0) return false;
  return true;
}

// Writes the value under a unique temporary name and returns that path, or an empty string on
// failure with nothing left behind. The caller then owns the file and passes it on to the
// saveItemWithKey overload that renames it into place.
std::string MVKVStorage::writeValueFile(const std::string& dataPath, const os::Data& data) {
  if (dataPath.empty()) return {};
  std::string temporary =
      joined(dataPath, kTemporaryFilePrefix + os::foundation::UUID().UUIDString());
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) return {};
  bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), file) == data.size();
  // fclose stands first in the expression so that it runs even after a failed write. Its result
  // counts as well, since buffered bytes may reach the disk only then and a full disk shows up
  // here.
  ok = std::fclose(file) == 0 && ok;
  if (!ok) {
    std::remove(temporary.c_str());
    return {};
  }
  return temporary;
}

std::optional<os::Data> MVKVStorage::fileReadWithName(const std::string& filename,
                                                      std::int64_t expectedSize) {
  if (!isValidFilename(filename)) return std::nullopt;
  auto data = os::foundation::FileManager::dataWithContentsOfFile(joined(dataPath_, filename));
  if (!data) return std::nullopt;
  // A negative expected size turns the check off.
  if (expectedSize >= 0 && static_cast<std::int64_t>(data->size()) != expectedSize) {
    return std::nullopt;
  }
  return data;
}

// File and row can disagree if a save stopped after the rename and before the row was written. The
// file is then taken as right and the row corrected: with 100 in the row and 120 bytes on disk,
// 120 is stored. Otherwise the size total would stay off.
std::optional<os::Data> MVKVStorage::itemFileValue(const MVKVStorageItem& item) {
  auto value = fileReadWithName(item.filename, -1);
  if (value && static_cast<std::int64_t>(value->size()) != item.size) {
    dbSaveWithKey(item.key, *value, item.filename, item.extendedData);
  }
  return value;
}

bool MVKVStorage::fileDeleteWithName(const std::string& filename) {
  // Checked here as well because names come back from the database; one that fails the check
  // deletes nothing.
  if (!isValidFilename(filename)) return false;
  return os::foundation::FileManager::defaultManager().removeItemAtPath(
      joined(dataPath_, filename));
}

// Moves the whole folder in one rename, so the caller's wait does not grow with the number of
// files. The unique name keeps it apart from folders still in the trash, and a new empty data
// folder then takes its place.
bool MVKVStorage::fileMoveAllToTrash() {
  auto& files = os::foundation::FileManager::defaultManager();
  std::string destination = joined(trashPath_, os::foundation::UUID().UUIDString());
  if (!files.moveItemAtPath(dataPath_, destination)) return false;
  return files.createDirectoryAtPath(dataPath_, true);
}

void MVKVStorage::fileEmptyTrashInBackground() {
  // The path is copied for the block, which must not touch the storage: it may run after the
  // storage is gone.
  std::string trash = trashPath_;
  trashQueue_->async([trash] {
    auto& files = os::foundation::FileManager::defaultManager();
    for (const auto& name : files.contentsOfDirectoryAtPath(trash)) {
      files.removeItemAtPath(joined(trash, name));
    }
  });
}

void MVKVStorage::fileDeleteTemporaryLeftovers() {
  auto& files = os::foundation::FileManager::defaultManager();
  for (const auto& name : files.contentsOfDirectoryAtPath(dataPath_)) {
    // A file that still has the prefix was never renamed, so no row refers to it.
    if (name.rfind(kTemporaryFilePrefix, 0) == 0) files.removeItemAtPath(joined(dataPath_, name));
  }
}

// Needs the connection closed beforehand and leaves it closed; the caller opens a new one on the
// empty folder. The value files only move to the trash here and are deleted later on its queue.
void MVKVStorage::reset() {
  auto& files = os::foundation::FileManager::defaultManager();
  // The log first: an old log beside a fresh database would be replayed into it.
  files.removeItemAtPath(joined(path_, kDBWalFileName));
  files.removeItemAtPath(joined(path_, kDBShmFileName));
  files.removeItemAtPath(joined(path_, kDBFileName));
  fileMoveAllToTrash();
  fileEmptyTrashInBackground();
}

// --- saving ----------------------------------------------------------------------------

bool MVKVStorage::saveItem(const MVKVStorageItem& item) {
  return saveItemWithKey(item.key, item.value, item.filename, item.extendedData);
}

// No filename is passed, so a storage of type MVKVStorageTypeFile refuses this call.
bool MVKVStorage::saveItemWithKey(const std::string& key, const os::Data& value) {
  return saveItemWithKey(key, value, {}, {});
}

bool MVKVStorage::saveItemWithKey(const std::string& key, const os::Data& value,
                                  const std::string& filename, const os::Data& extendedData) {
  // An empty value is refused rather than stored, since reading could not tell it from a missing
  // one.
  if (key.empty() || value.empty()) return false;
  if (type_ == MVKVStorageTypeFile && filename.empty()) return false;
  if (!filename.empty()) {
    if (!isValidFilename(filename)) return false;
    // The file is written in full first. If that fails the path is empty, and the overload returns
    // false without touching the row.
    return saveItemWithKey(key, value, filename, extendedData, writeValueFile(dataPath_, value));
  }
  // The old name has to be read now, because the save below overwrites the row that holds it.
  std::string oldFilename;
  if (type_ != MVKVStorageTypeSQLite) oldFilename = dbGetFilenameWithKey(key);
  if (!dbSaveWithKey(key, value, {}, extendedData)) return false;
  // Only now that the row holds the new value is the old file let go.
  if (!oldFilename.empty()) fileDeleteWithName(oldFilename);
  return true;
}

// Takes over writtenFile: it is renamed to its final name or, on bad arguments or a failed rename,
// removed, so the caller never has to clean up.
bool MVKVStorage::saveItemWithKey(const std::string& key, const os::Data& value,
                                  const std::string& filename, const os::Data& extendedData,
                                  const std::string& writtenFile) {
  if (writtenFile.empty()) return false;
  // The file is renamed into place whole, so a reader never sees part of it.
  if (key.empty() || value.empty() || !isValidFilename(filename) ||
      std::rename(writtenFile.c_str(), joined(dataPath_, filename).c_str()) != 0) {
    std::remove(writtenFile.c_str());
    return false;
  }
  if (!dbSaveWithKey(key, value, filename, extendedData)) {
    // Without a row that names it, the file would take up space that no trim could find.
    fileDeleteWithName(filename);
    return false;
  }
  return true;
}

// --- removing --------------------------------------------------------------------------

bool MVKVStorage::removeItemForKey(const std::string& key) {
  if (key.empty()) return false;
  if (type_ != MVKVStorageTypeSQLite) {
    std::string filename = dbGetFilenameWithKey(key);
    if (!filename.empty()) fileDeleteWithName(filename);
  }
  return dbDeleteItemWithKey(key);
}

bool MVKVStorage::removeItemForKeys(const std::vector<std::string>& keys) {
  if (keys.empty()) return false;
  if (type_ != MVKVStorageTypeSQLite) {
    for (const auto& name : dbGetFilenameWithKeys(keys)) fileDeleteWithName(name);
  }
  return dbDeleteItemWithKeys(keys);
}

bool MVKVStorage::removeItemsLargerThanSize(std::int64_t size) {
  // No limit means nothing is too large. A limit of 0 or less covers every item, as empty values
  // are never saved, so the quicker full wipe is used.
  if (size == kNoLimit) return true;
  if (size <= 0) return removeAllItems();
  if (type_ != MVKVStorageTypeSQLite) {
    for (const auto& name : dbGetFilenamesWithSizeLargerThan(size)) fileDeleteWithName(name);
  }
  if (dbDeleteItemsWithSizeLargerThan(size)) {
    dbCheckpoint();
    return true;
  }
  return false;
}

bool MVKVStorage::removeItemsEarlierThanTime(std::int64_t time) {
  // The ends are the reverse of the size version: no access time lies before 0, so nothing is
  // removed, while the upper bound takes everything.
  if (time <= 0) return true;
  if (time == kNoLimit) return removeAllItems();
  if (type_ != MVKVStorageTypeSQLite) {
    for (const auto& name : dbGetFilenamesWithTimeEarlierThan(time)) fileDeleteWithName(name);
  }
  if (dbDeleteItemsWithTimeEarlierThan(time)) {
    dbCheckpoint();
    return true;
  }
  return false;
}

// Removes the least recently used items until the total fits. With a limit of 100 and a total of
// 150, where the oldest items have 30 and 40 bytes, the total goes to 120 and then 80, and the
// loop stops there.
bool MVKVStorage::removeItemsToFitSize(std::int64_t maxSize) {
  if (maxSize == kNoLimit) return true;
  if (maxSize <= 0) return removeAllItems();
  std::int64_t total = dbGetTotalItemSize();
  if (total < 0) return false;
  if (total <= maxSize) return true;
  bool suc = false;
  std::vector<MVKVStorageItem> items;
  do {
    // Queried anew for every batch: the rows just deleted are gone, so the same query returns the
    // next oldest.
    items = dbGetItemSizeInfoOrderByTimeAscWithLimit(kTrimBatch);
    for (const auto& item : items) {
      if (total <= maxSize) break;
      if (!item.filename.empty()) fileDeleteWithName(item.filename);
      suc = dbDeleteItemWithKey(item.key);
      // The total is kept up by subtraction, which saves summing the whole table after each item.
      total -= item.size;
      if (!suc) break;
    }
  } while (total > maxSize && !items.empty() && suc);
  if (suc) dbCheckpoint();
  return suc;
}

// Works like the size trim but counts items. From 20 down to 3 takes 17 deletions: a full batch of
// 16, then 1 from the second, where the inner check stops.
bool MVKVStorage::removeItemsToFitCount(std::int64_t maxCount) {
  if (maxCount == kNoLimit) return true;
  if (maxCount <= 0) return removeAllItems();
  std::int64_t total = dbGetTotalItemCount();
  if (total < 0) return false;
  if (total <= maxCount) return true;
  bool suc = false;
  std::vector<MVKVStorageItem> items;
  do {
    items = dbGetItemSizeInfoOrderByTimeAscWithLimit(kTrimBatch);
    for (const auto& item : items) {
      if (total <= maxCount) break;
      if (!item.filename.empty()) fileDeleteWithName(item.filename);
      suc = dbDeleteItemWithKey(item.key);
      total--;
      if (!suc) break;
    }
  } while (total > maxCount && !items.empty() && suc);
  if (suc) dbCheckpoint();
  return suc;
}

// Throws away the database files instead of deleting rows, so the time hardly depends on how much
// is stored. The connection has to be closed before its files go, and the schema is created anew
// after the open.
bool MVKVStorage::removeAllItems() {
  if (!dbClose()) return false;
  reset();
  if (!dbOpen()) return false;
  if (!dbInitialize()) return false;
  return true;
}

// Deletes row by row, unlike removeAllItems, so that progress can be reported and the connection
// stays open. Both blocks run on the calling thread before this returns.
void MVKVStorage::removeAllItemsWithProgressBlock(const ProgressBlock& progress,
                                                  const EndBlock& end) {
  std::int64_t total = dbGetTotalItemCount();
  if (total <= 0) {
    // The argument tells whether an error occurred: false for a storage that was already empty,
    // true when the count failed with -1.
    if (end) end(total < 0);
    return;
  }
  std::int64_t left = total;
  bool suc = false;
  std::vector<MVKVStorageItem> items;
  do {
    items = dbGetItemSizeInfoOrderByTimeAscWithLimit(kWipeBatch);
    for (const auto& item : items) {
      if (left <= 0) break;
      if (!item.filename.empty()) fileDeleteWithName(item.filename);
      suc = dbDeleteItemWithKey(item.key);
      left--;
      if (!suc) break;
    }
    // Called once per batch: 70 items report 32, 64 and 70 of 70.
    if (progress) progress(total - left, total);
  } while (left > 0 && !items.empty() && suc);
  if (suc) dbCheckpoint();
  if (end) end(!suc);
}

// --- reading ---------------------------------------------------------------------------

std::optional<MVKVStorageItem> MVKVStorage::getItemForKey(const std::string& key) {
  if (key.empty()) return std::nullopt;
  auto item = dbGetItemWithKey(key, false);
  if (!item) return std::nullopt;
  // The item was read before this, so the access time it carries is that of the previous use.
  dbUpdateAccessTimeWithKey(key);
  if (!item->filename.empty()) {
    auto value = itemFileValue(*item);
    if (!value) {
      // A row whose file cannot be read is useless and would still count towards the totals, so it
      // is dropped and the key reported as missing.
      dbDeleteItemWithKey(key);
      return std::nullopt;
    }
    item->value = std::move(*value);
  }
  return item;
}

// Leaves the access time alone and reads no file, so looking at an item this way does not save it
// from the next trim. Its value comes back empty.
std::optional<MVKVStorageItem> MVKVStorage::getItemInfoForKey(const std::string& key) {
  if (key.empty()) return std::nullopt;
  return dbGetItemWithKey(key, true);
}

std::optional<os::Data> MVKVStorage::getItemValueForKey(const std::string& key) {
  if (key.empty()) return std::nullopt;
  std::optional<os::Data> value;
  if (type_ == MVKVStorageTypeSQLite) {
    value = dbGetValueWithKey(key);
  } else {
    // The row is read without its inline data first, because the filename decides where the value
    // lies. Only a mixed storage then goes back for an inline value.
    auto info = dbGetItemWithKey(key, true);
    if (!info) return std::nullopt;
    if (!info->filename.empty()) {
      value = itemFileValue(*info);
      if (!value) {
        dbDeleteItemWithKey(key);
        return std::nullopt;
      }
    } else if (type_ == MVKVStorageTypeMixed) {
      value = dbGetValueWithKey(key);
    }
  }
  // Only a value that was found counts as a use.
  if (value) dbUpdateAccessTimeWithKey(key);
  return value;
}

std::optional<std::vector<MVKVStorageItem>> MVKVStorage::getItemForKeys(
    const std::vector<std::string>& keys) {
  if (keys.empty()) return std::nullopt;
  auto items = dbGetItemWithKeys(keys, false);
  if (!items) return std::nullopt;
  if (type_ != MVKVStorageTypeSQLite) {
    std::vector<MVKVStorageItem> kept;
    for (auto& item : *items) {
      if (!item.filename.empty()) {
        auto value = itemFileValue(item);
        if (!value) {
          dbDeleteItemWithKey(item.key);
          // One lost file removes only its own item from the result; the others are still
          // returned.
          continue;
        }
        item.value = std::move(*value);
      }
      kept.push_back(std::move(item));
    }
    *items = std::move(kept);
  }
  if (items->empty()) return std::nullopt;
  // All requested keys are passed on. Those without a row, or whose row was just deleted, match
  // nothing in the update.
  dbUpdateAccessTimeWithKeys(keys);
  return items;
}

std::optional<std::vector<MVKVStorageItem>> MVKVStorage::getItemInfoForKeys(
    const std::vector<std::string>& keys) {
  if (keys.empty()) return std::nullopt;
  return dbGetItemWithKeys(keys, true);
}

// Builds on getItemForKeys, so the access times are updated here too. The map is sorted by key,
// and keys that were not found are simply missing from it.
std::optional<std::map<std::string, os::Data>> MVKVStorage::getItemValueForKeys(
    const std::vector<std::string>& keys) {
  auto items = getItemForKeys(keys);
  if (!items) return std::nullopt;
  std::map<std::string, os::Data> values;
  for (auto& item : *items) {
    if (!item.key.empty() && !item.value.empty()) values[item.key] = std::move(item.value);
  }
  if (values.empty()) return std::nullopt;
  return values;
}

bool MVKVStorage::itemExistsForKey(const std::string& key) {
  if (key.empty()) return false;
  // A failed query returns -1 and therefore reads as not existing.
  return dbGetItemCountWithKey(key) > 0;
}

// Like the size below, this passes on -1 when the query fails, so check for a negative result
// before using the number.
std::int64_t MVKVStorage::getItemsCount() { return dbGetTotalItemCount(); }

std::int64_t MVKVStorage::getItemsSize() { return dbGetTotalItemSize(); }
