// os::net::URLCache: responses kept in memory and on disk (NSURLCache), keyed
// by the request's URL. Capacities are in bytes; the least recently used
// entries go first when a layer is over capacity. A relative disk path lives
// under the container's Library/Caches. Subclasses may change how entries are
// keyed by overriding the virtual operations.
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "os/net/CachedURLResponse.h"
#include "os/net/URLRequest.h"

namespace os::net {

class URLCache;
using URLCachePtr = std::shared_ptr<URLCache>;

class URLCache {
 public:
  // diskPath "" keeps nothing on disk.
  URLCache(std::size_t memoryCapacity, std::size_t diskCapacity, std::string diskPath);
  static URLCachePtr make(std::size_t memoryCapacity, std::size_t diskCapacity,
                          std::string diskPath) {
    return std::make_shared<URLCache>(memoryCapacity, diskCapacity, std::move(diskPath));
  }
  virtual ~URLCache() = default;

  // The process's cache (4 MB in memory, 20 MB on disk under the caches
  // folder by default); replaceable.
  static URLCachePtr sharedURLCache();
  static void setSharedURLCache(URLCachePtr cache);

  virtual CachedURLResponsePtr cachedResponseForRequest(const URLRequest& request);
  virtual void storeCachedResponse(const CachedURLResponsePtr& cached, const URLRequest& request);
  virtual void removeCachedResponseForRequest(const URLRequest& request);
  virtual void removeAllCachedResponses();

  std::size_t memoryCapacity() const;
  void setMemoryCapacity(std::size_t bytes);
  std::size_t diskCapacity() const;
  void setDiskCapacity(std::size_t bytes);
  std::size_t currentMemoryUsage() const;
  std::size_t currentDiskUsage() const;
  // The absolute folder of the disk layer ("" when none).
  const std::string& diskPath() const { return diskPath_; }

 protected:
  // The key of a request (its absolute URL without the fragment).
  static std::string keyForRequest(const URLRequest& request);

 private:
  struct Entry {
    std::string key;
    CachedURLResponsePtr cached;
    std::size_t cost;
  };
  std::string fileForKey(const std::string& key) const;
  void trimMemoryLocked();
  void trimDiskLocked();
  CachedURLResponsePtr readDiskLocked(const std::string& key) const;
  void writeDiskLocked(const std::string& key, const CachedURLResponse& cached);

  mutable std::mutex mutex_;
  std::size_t memoryCapacity_, diskCapacity_;
  std::string diskPath_;
  std::list<Entry> lru_;  // most recent first
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
  std::size_t memoryUsage_ = 0;
};

}  // namespace os::net
