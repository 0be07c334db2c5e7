// ZRURLCache: the RPC client's ETag response cache. RPC calls are POSTs to
// one gateway address, so a reply is keyed by the request body instead: the
// key is the fixed key URL (never contacted) followed by "#" and the MD5 of
// the body ("(null)" for a request without one). Only a reply whose "ETag"
// header is the quoted lower-case MD5 of its own body is kept.
//
// Entries live in memory (5 MiB, least recently used first out) and in the
// SQLite store "RPC.db" under Library/Caches (WAL mode, one table, trimmed
// least recently used first beyond 50 MiB), so a reply outlives the
// process. The store and its WAL files are readable by the owner only
// (0600). Every operation may be called from any thread.
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "os/base/Data.h"
#include "os/net/CachedURLResponse.h"
#include "os/net/URLCache.h"
#include "os/net/URLRequest.h"

struct sqlite3;

class ZRURLCache : public os::net::URLCache {
 public:
  static constexpr std::size_t kMemoryCapacity = 5242880;
  static constexpr std::size_t kDiskCapacity = 52428800;
  // The key URL: only a cache key, never contacted.
  static constexpr const char* kKeyURL = "https://mgw.vedize.com/rpcetag.html";

  // The shared cache (made on first use, on "RPC.db" under Library/Caches);
  // replaceable, e.g. by a cache on the same file to stand for a new process.
  static std::shared_ptr<ZRURLCache> sharedCache();
  static void setSharedCache(std::shared_ptr<ZRURLCache> cache);
  // "RPC.db".
  static std::string diskPath();

  // A cache on the SQLite file at the path (absolute, or relative to
  // Library/Caches). A store that cannot be opened leaves the memory layer.
  explicit ZRURLCache(const std::string& path = diskPath(),
                      std::size_t memoryCapacity = kMemoryCapacity,
                      std::size_t diskCapacity = kDiskCapacity);
  ~ZRURLCache() override;
  ZRURLCache(const ZRURLCache&) = delete;
  ZRURLCache& operator=(const ZRURLCache&) = delete;

  // The cache-key request: key URL + "#" + MD5 of the body (or "(null)").
  static os::net::URLRequest synthesisRequest(const os::net::URLRequest& request);
  // "\"" + MD5 text + "\"".
  static std::string CalculateETag(const os::Data& data);
  // The record's response is HTTP and its "ETag" is CalculateETag of its body.
  static bool hasETagInResponse(const os::net::CachedURLResponsePtr& cached);

  os::net::CachedURLResponsePtr cachedResponseForRequest(
      const os::net::URLRequest& request) override;
  // Stores under the request's key when the record has a valid ETag; else
  // nothing is stored and nothing removed.
  void storeCachedResponse(const os::net::CachedURLResponsePtr& cached,
                           const os::net::URLRequest& request) override;
  void removeCachedResponseForRequest(const os::net::URLRequest& request) override;
  void removeAllCachedResponses() override;
  // The ETag of the stored entry, computed again from its body; nullopt
  // when there is none.
  std::optional<std::string> ETagForRequest(const os::net::URLRequest& request);

  // The absolute path of the SQLite file.
  const std::string& databasePath() const { return dbPath_; }
  std::size_t memoryEntryCount() const;

 private:
  struct Entry {
    std::string key;
    os::net::CachedURLResponsePtr cached;
    std::size_t cost;
  };
  static std::string keyOf(const os::net::URLRequest& request);
  void openLocked();
  void rememberLocked(const std::string& key, const os::net::CachedURLResponsePtr& cached);
  os::net::CachedURLResponsePtr readDiskLocked(const std::string& key);
  void writeDiskLocked(const std::string& key, const os::net::CachedURLResponse& cached);
  void trimDiskLocked();

  mutable std::mutex mutex_;
  std::string dbPath_;
  sqlite3* db_ = nullptr;
  std::size_t memoryCap_, diskCap_;
  std::list<Entry> lru_;  // most recent first
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
  std::size_t memoryUsage_ = 0;
};
