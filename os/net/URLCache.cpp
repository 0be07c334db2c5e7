/*
 * Stores responses in two layers: a list in order of use with a hash index over it, and a folder
 * with one property-list file per URL. A lookup tries memory first, then the file, and copies a
 * small enough disk hit back into memory. Storing replaces the memory entry, writes or removes the
 * file, and evicts what exceeds a layer's capacity. One non-recursive mutex guards both layers:
 * the public operations take it, and the helpers ending in Locked expect it to be held already.
 */
#include "os/net/URLCache.h"

#include <openssl/evp.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "os/base/NoDestructor.h"
#include "os/base/Strings.h"
#include "os/foundation/FileManager.h"
#include "os/foundation/PropertyListSerialization.h"
#include "os/net/HTTPURLResponse.h"

namespace os::net {

namespace fs = std::filesystem;

namespace {

// The process's shared cache: loads on I/O threads may ask for it while the
// process exits, so the slot and its lock are never destroyed.
struct SharedSlot {
  std::mutex mutex;
  URLCachePtr cache;
};

SharedSlot& sharedSlot() {
  static os::NoDestructor<SharedSlot> slot;
  return *slot;
}

// Turns a URL of whatever length and characters into a fixed-length file name: SHA-256 gives 32
// bytes, written as 64 hex digits, high half first, so the byte 0xAF becomes "af".
std::string sha256Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(text.data(), text.size(), digest, &len, EVP_sha256(), nullptr);
  static const char* const kHex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < len; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 15]);
  }
  return out;
}

// Each entry is charged 512 bytes on top of its body, so even empty bodies count against the
// capacity: a 1500-byte body costs 2012.
std::size_t costOf(const CachedURLResponse& cached) { return cached.data().size() + 512; }

}  // namespace

URLCache::URLCache(std::size_t memoryCapacity, std::size_t diskCapacity, std::string diskPath)
    : memoryCapacity_(memoryCapacity), diskCapacity_(diskCapacity) {
  if (!diskPath.empty() && diskPath[0] != '/') {
    diskPath = os::stringByAppendingPathComponent(os::foundation::FileManager::cachesDirectory(),
                                                  diskPath);
  }
  // Not changed after this, which is why diskPath() can return a reference without taking the
  // lock.
  diskPath_ = std::move(diskPath);
}

URLCachePtr URLCache::sharedURLCache() {
  SharedSlot& slot = sharedSlot();
  std::lock_guard<std::mutex> lock(slot.mutex);
  if (!slot.cache) slot.cache = make(4 * 1024 * 1024, 20 * 1024 * 1024, "URLCache");
  return slot.cache;
}

// Passing null makes the next sharedURLCache() create the default cache again. Callers that
// already hold the old cache keep it alive through their own pointer.
void URLCache::setSharedURLCache(URLCachePtr cache) {
  SharedSlot& slot = sharedSlot();
  std::lock_guard<std::mutex> lock(slot.mutex);
  slot.cache = std::move(cache);
}

std::string URLCache::keyForRequest(const URLRequest& request) {
  if (!request.URL()) return {};
  std::string key = request.URL()->absoluteString();
  std::size_t hash = key.find('#');
  if (hash != std::string::npos) key.resize(hash);
  return key;
}

std::string URLCache::fileForKey(const std::string& key) const {
  return diskPath_.empty() ? std::string() : diskPath_ + "/" + sha256Hex(key) + ".entry";
}

CachedURLResponsePtr URLCache::cachedResponseForRequest(const URLRequest& request) {
  std::string key = keyForRequest(request);
  if (key.empty()) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = index_.find(key);
  if (it != index_.end()) {
    // splice moves the node without invalidating iterators, so the one stored in index_ stays
    // right.
    lru_.splice(lru_.begin(), lru_, it->second);
    return it->second->cached;
  }
  auto cached = readDiskLocked(key);
  // An entry may take at most a twentieth of the memory capacity, so one large body cannot push
  // out many small ones: with 4 MB the limit is 209715 bytes. A larger disk hit is returned but
  // not kept in memory.
  if (cached && costOf(*cached) <= memoryCapacity_ / 20) {
    lru_.push_front({key, cached, costOf(*cached)});
    index_[key] = lru_.begin();
    memoryUsage_ += lru_.front().cost;
    trimMemoryLocked();
  }
  return cached;
}

void URLCache::storeCachedResponse(const CachedURLResponsePtr& cached, const URLRequest& request) {
  if (!cached || cached->storagePolicy() == URLCacheStoragePolicy::NotAllowed) return;
  std::string key = keyForRequest(request);
  if (key.empty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  std::size_t cost = costOf(*cached);
  auto it = index_.find(key);
  if (it != index_.end()) {
    // The old entry goes first, even if the new one turns out too large for memory; otherwise a
    // lookup would go on returning the replaced response.
    memoryUsage_ -= it->second->cost;
    lru_.erase(it->second);
    index_.erase(it);
  }
  // With a disk capacity of zero memory is the only layer, so there an entry may fill the whole
  // memory capacity instead of a twentieth.
  if (cost <= memoryCapacity_ / 20 ||
      (memoryCapacity_ > 0 && cost <= memoryCapacity_ && diskCapacity_ == 0)) {
    lru_.push_front({key, cached, cost});
    index_[key] = lru_.begin();
    memoryUsage_ += cost;
    trimMemoryLocked();
  }
  if (cached->storagePolicy() == URLCacheStoragePolicy::Allowed && !diskPath_.empty() &&
      cost <= diskCapacity_ / 20) {
    writeDiskLocked(key, *cached);
    trimDiskLocked();
  } else if (!diskPath_.empty()) {
    // When no new file is written the old one must go, or a later lookup that misses in memory
    // would bring back the replaced response.
    std::error_code ec;
    fs::remove(fileForKey(key), ec);
  }
}

void URLCache::removeCachedResponseForRequest(const URLRequest& request) {
  std::string key = keyForRequest(request);
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = index_.find(key);
  if (it != index_.end()) {
    memoryUsage_ -= it->second->cost;
    lru_.erase(it->second);
    index_.erase(it);
  }
  if (!diskPath_.empty()) {
    std::error_code ec;
    fs::remove(fileForKey(key), ec);
  }
}

void URLCache::removeAllCachedResponses() {
  std::lock_guard<std::mutex> lock(mutex_);
  lru_.clear();
  index_.clear();
  memoryUsage_ = 0;
  if (!diskPath_.empty()) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(diskPath_, ec)) {
      if (entry.path().extension() == ".entry") fs::remove(entry.path(), ec);
    }
  }
}

std::size_t URLCache::memoryCapacity() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return memoryCapacity_;
}

void URLCache::setMemoryCapacity(std::size_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  memoryCapacity_ = bytes;
  trimMemoryLocked();
}

std::size_t URLCache::diskCapacity() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return diskCapacity_;
}

void URLCache::setDiskCapacity(std::size_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  diskCapacity_ = bytes;
  trimDiskLocked();
}

std::size_t URLCache::currentMemoryUsage() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return memoryUsage_;
}

// Adds up real file sizes, which include the property list's own overhead, whereas the size test
// in storeCachedResponse uses costOf().
std::size_t URLCache::currentDiskUsage() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (diskPath_.empty()) return 0;
  std::size_t total = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(diskPath_, ec)) {
    if (entry.path().extension() == ".entry") total += entry.file_size(ec);
  }
  return total;
}

void URLCache::trimMemoryLocked() {
  while (memoryUsage_ > memoryCapacity_ && !lru_.empty()) {
    // The cost and key are read from the last node before pop_back destroys it.
    memoryUsage_ -= lru_.back().cost;
    index_.erase(lru_.back().key);
    lru_.pop_back();
  }
}

void URLCache::trimDiskLocked() {
  if (diskPath_.empty()) return;
  struct File {
    fs::path path;
    std::size_t size;
    fs::file_time_type time;
  };
  std::vector<File> files;
  std::size_t total = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(diskPath_, ec)) {
    if (entry.path().extension() != ".entry") continue;
    File f{entry.path(), static_cast<std::size_t>(entry.file_size(ec)), entry.last_write_time(ec)};
    total += f.size;
    files.push_back(std::move(f));
  }
  if (total <= diskCapacity_) return;
  // Oldest modification time first; readDiskLocked renews that time on each hit. With a 20 MB
  // capacity and files of 9, 8 and 6 MB from oldest to newest, removing the first leaves 14 MB and
  // the loop stops.
  std::sort(files.begin(), files.end(),
            [](const File& a, const File& b) { return a.time < b.time; });
  for (const auto& f : files) {
    if (total <= diskCapacity_) break;
    fs::remove(f.path, ec);
    total -= f.size;
  }
}

CachedURLResponsePtr URLCache::readDiskLocked(const std::string& key) const {
  if (diskPath_.empty()) return nullptr;
  std::string file = fileForKey(key);
  auto data = os::foundation::FileManager::dataWithContentsOfFile(file);
  if (!data) return nullptr;
  os::Value v = os::foundation::PropertyListSerialization::propertyListWithData(*data);
  // The file name is only a hash, so the full key kept inside decides whether the entry belongs to
  // this URL. Content that is not a dictionary counts as a miss.
  if (!v.isDict() || v["key"].str() != key) return nullptr;
  os::URLPtr url = os::URL::parse(v["url"].str());
  URLResponsePtr response;
  // writeDiskLocked stores status 0 for a response that is not HTTP, so a positive status selects
  // the HTTP form.
  if (v["status"].intValue() > 0) {
    response = HTTPURLResponse::make(url, v["status"].intValue(),
                                     HTTPHeaderFields::fromValue(v["headers"]), v["version"].str());
  } else {
    response = std::make_shared<URLResponse>(url, v["mime"].str(), v["length"].integerValue(),
                                             v["encoding"].str());
  }
  auto cached = std::make_shared<CachedURLResponse>(response, v["data"].data());
  cached->setStorageDate(v["date"].date());
  // Only the file's times change, which trimDiskLocked sorts by; the storage date inside stays, so
  // a read does not make the response look fresher.
  utime(file.c_str(), nullptr);  // recently used
  return cached;
}

void URLCache::writeDiskLocked(const std::string& key, const CachedURLResponse& cached) {
  const URLResponsePtr& r = cached.response();
  if (!r) return;
  std::vector<std::pair<std::string, os::Value>> entries;
  entries.emplace_back("key", os::Value(key));
  entries.emplace_back("url", os::Value(r->URL() ? r->URL()->absoluteString() : std::string()));
  if (auto http = asHTTPResponse(r)) {
    entries.emplace_back("status", os::Value(static_cast<std::int64_t>(http->statusCode())));
    entries.emplace_back("version", os::Value(http->HTTPVersion()));
    entries.emplace_back("headers", http->allHeaderFields());
  } else {
    entries.emplace_back("status", os::Value(static_cast<std::int64_t>(0)));
    entries.emplace_back("mime", os::Value(r->MIMEType()));
    entries.emplace_back("length", os::Value(r->expectedContentLength()));
    entries.emplace_back("encoding", os::Value(r->textEncodingName()));
  }
  entries.emplace_back("data", os::Value(cached.data()));
  entries.emplace_back("date", os::Value(cached.storageDate()));
  auto data = os::foundation::PropertyListSerialization::dataWithPropertyList(
      os::Value::dict(std::move(entries)), os::foundation::PropertyListFormat::Binary);
  if (!data) return;
  os::foundation::FileManager::defaultManager().createDirectoryAtPath(diskPath_, true);
  // Mode 0600 lets only the owning user read or write the file.
  os::foundation::FileManager::writeData(*data, fileForKey(key), true, nullptr, 0600);
}

}  // namespace os::net
