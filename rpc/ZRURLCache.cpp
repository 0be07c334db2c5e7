/*
 * Caches replies in two layers, an in-memory list with an index and an SQLite table, both guarded
 * by mutex_. A lookup tries memory first, then the table, and copies a row it finds there into
 * memory; a store fills both layers and then trims the table. Methods ending in Locked expect the
 * caller to hold mutex_, which is not recursive, so they must not call the public ones. When db_
 * is null the disk steps do nothing and the memory layer works alone.
 */
#include "rpc/ZRURLCache.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/base/Log.h"
#include "os/base/NoDestructor.h"
#include "os/base/URL.h"
#include "os/foundation/FileManager.h"
#include "os/foundation/JSONSerialization.h"
#include "os/net/HTTPURLResponse.h"
#include "rpc/ZRMD5Util.h"

namespace {

// "access" is a use counter, not a time: each use gives the row the highest value so far plus one,
// so the smallest value marks the row unused for longest.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS rpc_cache ("
    " key TEXT PRIMARY KEY, url TEXT NOT NULL, status INTEGER NOT NULL, version TEXT NOT NULL,"
    " headers TEXT NOT NULL, data BLOB NOT NULL, size INTEGER NOT NULL, access INTEGER NOT NULL)";

// The flat 256 bytes make small and empty bodies count against the capacity too; a 900-byte body
// costs 1156.
std::size_t costOf(const os::net::CachedURLResponse& cached) { return cached.data().size() + 256; }

// Owns one prepared statement for a scope. A null database or a failed prepare leaves stmt null,
// which tests false and which sqlite3_finalize accepts, so callers need only test the object.
struct Statement {
  sqlite3_stmt* stmt = nullptr;
  Statement(sqlite3* db, const char* sql) {
    if (db) sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  }
  ~Statement() { sqlite3_finalize(stmt); }
  explicit operator bool() const { return stmt != nullptr; }
};

std::mutex& sharedMutex() {
  static os::NoDestructor<std::mutex> m;
  return *m;
}
std::shared_ptr<ZRURLCache>& sharedSlot() {
  static os::NoDestructor<std::shared_ptr<ZRURLCache>> slot;
  return *slot;
}

}  // namespace

std::shared_ptr<ZRURLCache> ZRURLCache::sharedCache() {
  std::lock_guard<std::mutex> guard(sharedMutex());
  auto& slot = sharedSlot();
  if (!slot) slot = std::make_shared<ZRURLCache>();
  // The caller gets its own reference, so a cache replaced by setSharedCache lives on until its
  // last user lets go.
  return slot;
}

void ZRURLCache::setSharedCache(std::shared_ptr<ZRURLCache> cache) {
  std::lock_guard<std::mutex> guard(sharedMutex());
  sharedSlot() = std::move(cache);
}

std::string ZRURLCache::diskPath() { return "RPC.db"; }

ZRURLCache::ZRURLCache(const std::string& path, std::size_t memoryCapacity,
                       std::size_t diskCapacity)
    : os::net::URLCache(memoryCapacity, diskCapacity, ""),
      memoryCap_(memoryCapacity),
      diskCap_(diskCapacity) {
  dbPath_ = !path.empty() && path[0] == '/'
                ? path
                : os::foundation::FileManager::cachesDirectory() + "/" + path;
  std::lock_guard<std::mutex> guard(mutex_);
  openLocked();
}

ZRURLCache::~ZRURLCache() {
  if (db_) sqlite3_close_v2(db_);
}

void ZRURLCache::openLocked() {
  // Replies of the security gateway (asdids, tokens): readable by the owner
  // only. The file is made 0600 before SQLite opens it, and SQLite gives its
  // WAL and shared-memory files the mode of the database; files of an older
  // run are narrowed too.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    const std::string file = dbPath_ + suffix;
    // Only the database itself (the empty suffix) is created here; the side files are SQLite's to
    // make and are touched only if they already exist.
    const int flags = O_RDWR | O_CLOEXEC | (*suffix ? 0 : O_CREAT);
    // The mode argument counts only when the file is created, so the fchmod below is what narrows
    // an existing one.
    const int fd = ::open(file.c_str(), flags, 0600);
    if (fd < 0) continue;
    ::fchmod(fd, 0600);
    ::close(fd);
  }
  if (sqlite3_open_v2(dbPath_.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    os::log("ZRURLCache: cannot open %@", dbPath_);
    // SQLite can hand out a handle even when opening fails, so it has to be closed; the null db_
    // then turns the disk layer off.
    sqlite3_close_v2(db_);
    db_ = nullptr;
    return;
  }
  // Another connection to the same file, such as a second cache object, may hold the lock;
  // statements wait up to two seconds for it before failing.
  sqlite3_busy_timeout(db_, 2000);
  sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  // In WAL mode this setting syncs less often: a power loss may cost the latest commits but does
  // not corrupt the database, which is acceptable for a cache.
  sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  if (sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
    os::log("ZRURLCache: cannot set up %@: %@", dbPath_, std::string(sqlite3_errmsg(db_)));
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

// --- keys and ETags ------------------------------------------------------------

os::net::URLRequest ZRURLCache::synthesisRequest(const os::net::URLRequest& request) {
  return os::net::URLRequest(os::URL::parse(keyOf(request)));
}

std::string ZRURLCache::keyOf(const os::net::URLRequest& request) {
  std::optional<std::string> md5;
  // MD5StringFromData gives nothing for empty data, so an empty body shares the "(null)" key with
  // a request that has no body.
  if (request.HTTPBody()) md5 = ZRMD5Util::MD5StringFromData(*request.HTTPBody());
  return std::string(kKeyURL) + "#" + md5.value_or("(null)");
}

std::string ZRURLCache::CalculateETag(const os::Data& data) {
  std::string etag(1, '"');
  etag.append(ZRMD5Util::MD5StringFromData(data).value_or("(null)"));
  etag.push_back('"');
  return etag;
}

bool ZRURLCache::hasETagInResponse(const os::net::CachedURLResponsePtr& cached) {
  if (!cached) return false;
  auto http = os::net::asHTTPResponse(cached->response());
  if (!http) return false;
  // The tag has to match the body exactly, quotes included, so a server tag made by another scheme
  // keeps the reply out of the cache.
  auto etag = http->valueForHTTPHeaderField("ETag");
  return etag && !etag->empty() && *etag == CalculateETag(cached->data());
}

// --- lookup and store ------------------------------------------------------------

os::net::CachedURLResponsePtr ZRURLCache::cachedResponseForRequest(
    const os::net::URLRequest& request) {
  std::string key = keyOf(request);
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = index_.find(key);
  if (it != index_.end()) {
    // splice moves the node without invalidating iterators, so the one held in index_ stays good.
    lru_.splice(lru_.begin(), lru_, it->second);
    if (db_) {
      // A memory hit is counted in the table as well; otherwise the replies used most, being
      // served from memory, would look oldest to trimDiskLocked. With a highest access of 7 the
      // row gets 8.
      Statement touch(db_,
                      "UPDATE rpc_cache SET access=(SELECT IFNULL(MAX(access),0)+1 FROM rpc_cache)"
                      " WHERE key=?");
      if (touch) {
        sqlite3_bind_text(touch.stmt, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(touch.stmt);
      }
    }
    return it->second->cached;
  }
  auto cached = readDiskLocked(key);
  // An entry too large for the memory layer is still returned, only not remembered.
  if (cached) rememberLocked(key, cached);
  return cached;
}

void ZRURLCache::storeCachedResponse(const os::net::CachedURLResponsePtr& cached,
                                     const os::net::URLRequest& request) {
  if (!hasETagInResponse(cached)) return;
  std::string key = keyOf(request);
  std::lock_guard<std::mutex> guard(mutex_);
  rememberLocked(key, cached);
  writeDiskLocked(key, *cached);
  // Trimming follows the write because the new row's size must be in the sum. That row has the
  // highest access value and so goes last.
  trimDiskLocked();
}

std::optional<std::string> ZRURLCache::ETagForRequest(const os::net::URLRequest& request) {
  auto cached = cachedResponseForRequest(request);
  if (!cached || !os::net::asHTTPResponse(cached->response())) return std::nullopt;
  return CalculateETag(cached->data());
}

void ZRURLCache::removeCachedResponseForRequest(const os::net::URLRequest& request) {
  std::string key = keyOf(request);
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = index_.find(key);
  if (it != index_.end()) {
    // The cost is read through the list iterator, so it must be subtracted before the node is
    // erased.
    memoryUsage_ -= it->second->cost;
    lru_.erase(it->second);
    index_.erase(it);
  }
  Statement remove(db_, "DELETE FROM rpc_cache WHERE key=?");
  if (remove) {
    sqlite3_bind_text(remove.stmt, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(remove.stmt);
  }
}

void ZRURLCache::removeAllCachedResponses() {
  std::lock_guard<std::mutex> guard(mutex_);
  lru_.clear();
  index_.clear();
  memoryUsage_ = 0;
  if (db_) sqlite3_exec(db_, "DELETE FROM rpc_cache", nullptr, nullptr, nullptr);
}

std::size_t ZRURLCache::memoryEntryCount() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return lru_.size();
}

// --- the memory layer -------------------------------------------------------------

void ZRURLCache::rememberLocked(const std::string& key,
                                const os::net::CachedURLResponsePtr& cached) {
  // The old entry goes before the size check, so a replacement too large for memory does not leave
  // the previous reply to be served from there.
  auto it = index_.find(key);
  if (it != index_.end()) {
    memoryUsage_ -= it->second->cost;
    lru_.erase(it->second);
    index_.erase(it);
  }
  std::size_t cost = costOf(*cached);
  if (cost > memoryCap_) return;
  lru_.push_front({key, cached, cost});
  index_[key] = lru_.begin();
  memoryUsage_ += cost;
  // With a capacity of 1000 and three entries costing 400 each, the total of 1200 drops the last
  // one and stops at 800. The new entry sits at the front and fits by itself, so it survives.
  while (memoryUsage_ > memoryCap_ && !lru_.empty()) {
    memoryUsage_ -= lru_.back().cost;
    // The index entry goes first, since its key is read from the node that pop_back destroys.
    index_.erase(lru_.back().key);
    lru_.pop_back();
  }
}

// --- the disk layer ---------------------------------------------------------------

os::net::CachedURLResponsePtr ZRURLCache::readDiskLocked(const std::string& key) {
  Statement read(db_, "SELECT url, status, version, headers, data FROM rpc_cache WHERE key=?");
  if (!read) return nullptr;
  sqlite3_bind_text(read.stmt, 1, key.c_str(), -1, SQLITE_TRANSIENT);
  if (sqlite3_step(read.stmt) != SQLITE_ROW) return nullptr;
  auto text = [&](int column) {
    const unsigned char* p = sqlite3_column_text(read.stmt, column);
    // SQLite owns the column's memory and may release it at the next step or finalize, hence the
    // copy.
    return p ? std::string(reinterpret_cast<const char*>(p)) : std::string();
  };
  std::string url = text(0);
  int status = sqlite3_column_int(read.stmt, 1);
  std::string version = text(2);
  std::string headersText = text(3);
  const auto* blob = static_cast<const std::uint8_t*>(sqlite3_column_blob(read.stmt, 4));
  // A zero-length blob comes back as a null pointer with a length of 0, which makes an empty range
  // here.
  os::Data data(blob, blob + sqlite3_column_bytes(read.stmt, 4));
  os::Value headers = os::foundation::JSONSerialization::JSONObjectWithData(
      os::Data(headersText.begin(), headersText.end()));
  auto response = os::net::HTTPURLResponse::make(
      os::URL::parse(url), status, os::net::HTTPHeaderFields::fromValue(headers), version);
  auto cached = std::make_shared<os::net::CachedURLResponse>(response, std::move(data));
  // A disk hit counts as a use too, so the row moves to the end of the trimming order.
  Statement touch(db_,
                  "UPDATE rpc_cache SET access=(SELECT IFNULL(MAX(access),0)+1 FROM rpc_cache)"
                  " WHERE key=?");
  if (touch) {
    sqlite3_bind_text(touch.stmt, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(touch.stmt);
  }
  return cached;
}

void ZRURLCache::writeDiskLocked(const std::string& key, const os::net::CachedURLResponse& cached) {
  auto http = os::net::asHTTPResponse(cached.response());
  if (!db_ || !http || cached.data().size() > diskCap_) return;
  auto headers = os::foundation::JSONSerialization::dataWithJSONObject(
      http->allHeaderFields(), os::foundation::kJSONWritingWithoutEscapingSlashes);
  std::string headersText = headers ? std::string(headers->begin(), headers->end()) : "{}";
  std::string url = http->URL() ? http->URL()->absoluteString() : "";
  // Storing under an existing key replaces the whole row and gives it a fresh access value.
  Statement write(db_,
                  "INSERT OR REPLACE INTO rpc_cache (key, url, status, version, headers, data, "
                  "size, access) VALUES (?,?,?,?,?,?,?,"
                  "(SELECT IFNULL(MAX(access),0)+1 FROM rpc_cache))");
  if (!write) return;
  const os::Data& data = cached.data();
  sqlite3_bind_text(write.stmt, 1, key.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(write.stmt, 2, url.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(write.stmt, 3, http->statusCode());
  sqlite3_bind_text(write.stmt, 4, http->HTTPVersion().c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(write.stmt, 5, headersText.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_blob64(write.stmt, 6, data.data(), data.size(), SQLITE_TRANSIENT);
  // The size covers the texts and the body, not SQLite's own overhead, so the file can be larger
  // than the sum that is trimmed.
  sqlite3_bind_int64(
      write.stmt, 7,
      static_cast<sqlite3_int64>(data.size() + key.size() + headersText.size() + url.size()));
  // A failed write is only logged; the entry already remembered in memory stays usable.
  if (sqlite3_step(write.stmt) != SQLITE_DONE) {
    os::log("ZRURLCache: cannot store an entry: %@", std::string(sqlite3_errmsg(db_)));
  }
}

// Deletes rows in order of last use until the sum of sizes fits. With a capacity of 3000 and four
// rows of 1000, the oldest goes and the loop ends at 3000, since only a larger sum continues.
void ZRURLCache::trimDiskLocked() {
  if (!db_) return;
  Statement total(db_, "SELECT IFNULL(SUM(size),0) FROM rpc_cache");
  if (!total || sqlite3_step(total.stmt) != SQLITE_ROW) return;
  sqlite3_int64 size = sqlite3_column_int64(total.stmt, 0);
  if (size <= static_cast<sqlite3_int64>(diskCap_)) return;
  Statement oldest(db_, "SELECT key, size FROM rpc_cache ORDER BY access ASC");
  Statement remove(db_, "DELETE FROM rpc_cache WHERE key=?");
  if (!oldest || !remove) return;
  // Keys are gathered first and deleted afterwards, so the table is not changed while the ordered
  // select is still stepping through it.
  std::vector<std::string> doomed;
  while (size > static_cast<sqlite3_int64>(diskCap_) && sqlite3_step(oldest.stmt) == SQLITE_ROW) {
    doomed.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(oldest.stmt, 0)));
    size -= sqlite3_column_int64(oldest.stmt, 1);
  }
  for (const auto& key : doomed) {
    // A statement that has been stepped must be reset before it takes a new binding; on the first
    // round the reset has no effect.
    sqlite3_reset(remove.stmt);
    sqlite3_bind_text(remove.stmt, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(remove.stmt);
  }
}
