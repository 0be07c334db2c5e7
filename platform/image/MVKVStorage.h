// MVKVStorage: items (a text key, a value of bytes and a few attributes)
// under one folder: a SQLite manifest with one row per item and, for items
// stored as files, one data file per item.
//
// Folder layout under `path`:
//   manifest.sqlite (+ -shm, -wal)  the manifest (WAL mode, synchronous normal)
//   data/                           one file per file item, named by its file name
//   trash/                          former data folders, each under a UUID name,
//                                   emptied on "com.tovalin.cache.disk.trash"
//
// Not thread-safe: the owner (MVDiskCache) serialises every call. Every
// operation reports failure by its answer (false, nullopt, -1) and, while
// errorLogsEnabled, one log line per SQLite failure; nothing throws.
//
// Checkpoints: SQLite's automatic checkpoint (copying the write-ahead log
// into the database, with a sync of each) would run inside the save whose
// commit takes the log past its size, and so inside the owner's lock, where
// lookups wait behind it. Here a commit that takes the log past
// kBackgroundCheckpointPages queues a checkpoint instead, on a connection of
// its own on the serial queue "com.tovalin.cache.disk.checkpoint", beside
// the saves and reads (a passive checkpoint waits for no one, and no one
// waits for it). The log starts over at the first save after a checkpoint
// that left nothing behind. A save that lands while a checkpoint runs keeps
// it from leaving nothing behind, and a checkpoint at the next commit would
// copy only the few pages saved meanwhile, syncing the log and the database
// for them: until the log starts over, another is queued only once the log
// has grown by kBackgroundCheckpointStepPages since the last was queued.
// Saves that come faster than the checkpoints can follow would grow the log
// without bound: a commit that finds it at kWalPagesLimit (the size of
// SQLite's automatic checkpoint) checkpoints on the storage's own connection
// as SQLite would have, copying what the background checkpoints have not.
// What is stored, and when a save returns, are the same either way: a
// save's row is committed before it returns.
//
// Crash safety (a kill at any moment):
//   - a data file is written under a temporary name in data/ and renamed
//     into place; leftovers of that kind are deleted when the storage opens;
//   - a read checks the file's length against the row's size, so a read
//     gives a whole value (old or new) or none; a row whose file is gone or
//     does not match is deleted by the read;
//   - an inline save over a file item writes the row before deleting the
//     old file, so the value never goes missing in between;
//   - a reset deletes the WAL and shared-memory files before the database,
//     so an old log is never replayed into a fresh database.
//
// Another connection on the manifest (another storage on the folder, whose
// last connection locks the whole file while it checkpoints and removes the
// log as it closes) is waited for up to kBusyTimeoutMilliseconds. A manifest
// still held after that is not taken for a broken one: creation gives
// nullptr rather than resetting the folder under the connection holding it.
//
// File names are refused (the save answers false, reads and deletes find no
// file) when they are ".", "..", contain "/" or a NUL byte, or begin with
// the temporary prefix: a file name never reaches outside data/.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "os/base/Data.h"
#include "os/dispatch/Queue.h"
#include "platform/image/MVKVStorageItem.h"
#include "platform/image/MVKVStorageType.h"

struct sqlite3;
struct sqlite3_stmt;

class MVKVStorage {
 public:
  static constexpr std::size_t kPathLengthMax = 960;
  static constexpr unsigned kMaxErrorRetryCount = 8;
  static constexpr double kMinRetryTimeInterval = 2.0;
  // The "no limit" / "everything" sentinel of the size, time and count removals.
  static constexpr std::int64_t kNoLimit = 2147483647;
  static constexpr const char* kTrashQueueLabel = "com.tovalin.cache.disk.trash";
  static constexpr const char* kTemporaryFilePrefix = ".mvkv-writing-";
  static constexpr const char* kCheckpointQueueLabel = "com.tovalin.cache.disk.checkpoint";
  // Log sizes in pages (see Checkpoints above).
  static constexpr int kBackgroundCheckpointPages = 500;
  static constexpr int kBackgroundCheckpointStepPages = 100;
  static constexpr int kWalPagesLimit = 1000;
  // How long a statement waits for another connection's lock on the manifest.
  static constexpr int kBusyTimeoutMilliseconds = 5000;

  // The storage on `path`, or nullptr: an empty path or one longer than 960
  // characters, a type above 2, folders that cannot be made, a manifest that
  // cannot be opened even after a reset, or one another connection holds
  // past the wait (left as it is). There is no default constructor.
  static std::unique_ptr<MVKVStorage> initWithPath(const std::string& path, MVKVStorageType type);
  // Closes the database inside an application background task (none in an
  // ".appex" bundle).
  ~MVKVStorage();
  MVKVStorage(const MVKVStorage&) = delete;
  MVKVStorage& operator=(const MVKVStorage&) = delete;

  // --- saving ---
  bool saveItem(const MVKVStorageItem& item);
  bool saveItemWithKey(const std::string& key, const os::Data& value);
  // An empty file name stores the value in the manifest (refused for type
  // file); empty extended data stores none.
  bool saveItemWithKey(const std::string& key, const os::Data& value, const std::string& filename,
                       const os::Data& extendedData);
  // A value kept in a file can have its bytes written before the save, by
  // any thread and outside whatever lock keeps the storage's calls apart:
  // writeValueFile only makes a new file under a temporary name in the data
  // folder (dataPath()) and answers its path, or an empty one when it could
  // not be written. The save then renames that file to `filename` (which
  // must not be empty) and writes the row; a written file that is not used
  // is deleted.
  static std::string writeValueFile(const std::string& dataPath, const os::Data& value);
  bool saveItemWithKey(const std::string& key, const os::Data& value, const std::string& filename,
                       const os::Data& extendedData, const std::string& writtenFile);

  // --- removing ---
  bool removeItemForKey(const std::string& key);
  bool removeItemForKeys(const std::vector<std::string>& keys);
  bool removeItemsLargerThanSize(std::int64_t size);
  bool removeItemsEarlierThanTime(std::int64_t time);
  bool removeItemsToFitSize(std::int64_t maxSize);
  bool removeItemsToFitCount(std::int64_t maxCount);
  bool removeAllItems();
  using ProgressBlock = std::function<void(std::int64_t removedCount, std::int64_t totalCount)>;
  using EndBlock = std::function<void(bool error)>;
  void removeAllItemsWithProgressBlock(const ProgressBlock& progress, const EndBlock& end);

  // --- reading ---
  std::optional<MVKVStorageItem> getItemForKey(const std::string& key);
  std::optional<MVKVStorageItem> getItemInfoForKey(const std::string& key);
  std::optional<os::Data> getItemValueForKey(const std::string& key);
  std::optional<std::vector<MVKVStorageItem>> getItemForKeys(const std::vector<std::string>& keys);
  std::optional<std::vector<MVKVStorageItem>> getItemInfoForKeys(
      const std::vector<std::string>& keys);
  std::optional<std::map<std::string, os::Data>> getItemValueForKeys(
      const std::vector<std::string>& keys);
  bool itemExistsForKey(const std::string& key);
  // -1 on failure.
  std::int64_t getItemsCount();
  std::int64_t getItemsSize();

  const std::string& path() const { return path_; }
  const std::string& dataPath() const { return dataPath_; }
  MVKVStorageType type() const { return type_; }
  bool errorLogsEnabled() const { return errorLogsEnabled_; }
  void setErrorLogsEnabled(bool enabled) { errorLogsEnabled_ = enabled; }

  // Whether a file name may be used in data/.
  static bool isValidFilename(const std::string& filename);

  // The queue the background checkpoints run on (tests suspend it to see
  // what a save does by itself).
  const os::dispatch::QueuePtr& checkpointQueue() const { return checkpointQueue_; }

  struct Token {};
  MVKVStorage(Token, std::string path, MVKVStorageType type);

 private:
  // --- database ---
  bool dbOpen();
  bool dbClose();
  bool dbCheck();
  bool dbInitialize();
  // Whether the last statement failed on another connection's lock.
  bool dbHeldElsewhere() const;
  void dbCheckpoint();
  // Called by SQLite after each commit on db_ with the log's size in pages.
  static int walCommitted(void* storage, sqlite3* db, const char* name, int pages);
  void requestBackgroundCheckpoint(int pages);
  bool dbExecute(const std::string& sql);
  // A cached statement lent for one use. When the lease ends the statement
  // is reset and its bindings cleared: a statement left stepped keeps its
  // read snapshot open, and then no checkpoint can start the write-ahead log
  // over, so the log grows with every save.
  class CachedStatement {
   public:
    explicit CachedStatement(sqlite3_stmt* stmt = nullptr) : stmt_(stmt) {}
    ~CachedStatement();
    CachedStatement(CachedStatement&& other) noexcept : stmt_(other.stmt_) {
      other.stmt_ = nullptr;
    }
    CachedStatement(const CachedStatement&) = delete;
    CachedStatement& operator=(const CachedStatement&) = delete;
    CachedStatement& operator=(CachedStatement&&) = delete;
    // Only a named lease gives its statement: a temporary one would reset
    // it at the end of the expression that made it.
    operator sqlite3_stmt*() const& { return stmt_; }
    operator sqlite3_stmt*() const&& = delete;

   private:
    sqlite3_stmt* stmt_;
  };
  CachedStatement dbPrepareStmt(const std::string& sql);
  sqlite3_stmt* dbPrepareOnce(const std::string& sql, const char* function, int line);
  void logError(const char* function, int line, const char* what, int rc, bool withMessage);

  bool dbSaveWithKey(const std::string& key, const os::Data& value, const std::string& filename,
                     const os::Data& extendedData);
  bool dbUpdateAccessTimeWithKey(const std::string& key);
  bool dbUpdateAccessTimeWithKeys(const std::vector<std::string>& keys);
  bool dbDeleteItemWithKey(const std::string& key);
  bool dbDeleteItemWithKeys(const std::vector<std::string>& keys);
  bool dbDeleteItemsWithSizeLargerThan(std::int64_t size);
  bool dbDeleteItemsWithTimeEarlierThan(std::int64_t time);
  MVKVStorageItem dbGetItemFromStmt(sqlite3_stmt* stmt, bool excludeInlineData);
  std::optional<MVKVStorageItem> dbGetItemWithKey(const std::string& key, bool excludeInlineData);
  std::optional<std::vector<MVKVStorageItem>> dbGetItemWithKeys(
      const std::vector<std::string>& keys, bool excludeInlineData);
  std::optional<os::Data> dbGetValueWithKey(const std::string& key);
  std::string dbGetFilenameWithKey(const std::string& key);
  std::vector<std::string> dbGetFilenameWithKeys(const std::vector<std::string>& keys);
  std::vector<std::string> dbGetFilenamesWithSizeLargerThan(std::int64_t size);
  std::vector<std::string> dbGetFilenamesWithTimeEarlierThan(std::int64_t time);
  std::vector<MVKVStorageItem> dbGetItemSizeInfoOrderByTimeAscWithLimit(int count);
  std::int64_t dbGetItemCountWithKey(const std::string& key);
  std::int64_t dbGetTotalItemSize();
  std::int64_t dbGetTotalItemCount();

  // --- files ---
  // The file's bytes when it exists and holds exactly `expectedSize` bytes
  // (any length when negative).
  std::optional<os::Data> fileReadWithName(const std::string& filename,
                                           std::int64_t expectedSize = -1);
  // The value of a row kept in a file. Data files are renamed into place
  // whole, so a file whose length differs from its row is a newer value whose
  // row update was cut short (the process died between the two): the row is
  // brought up to date instead of losing both values.
  std::optional<os::Data> itemFileValue(const MVKVStorageItem& item);
  bool fileDeleteWithName(const std::string& filename);
  bool fileMoveAllToTrash();
  void fileEmptyTrashInBackground();
  void fileDeleteTemporaryLeftovers();
  void reset();

  static std::int64_t currentTime();

  std::string path_;
  std::string dbPath_;
  std::string dataPath_;
  std::string trashPath_;
  MVKVStorageType type_;
  bool errorLogsEnabled_ = true;
  os::dispatch::QueuePtr trashQueue_;
  // The background checkpoints' connection and state, shared with the work
  // queued on checkpointQueue_ (which may run after the storage is gone).
  struct Checkpointer;
  std::shared_ptr<Checkpointer> checkpointer_;
  os::dispatch::QueuePtr checkpointQueue_;

  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> dbStmtCache_;
  bool hasStmtCache_ = false;
  double dbLastOpenErrorTime_ = 0;  // media time
  unsigned dbOpenErrorCount_ = 0;
};
