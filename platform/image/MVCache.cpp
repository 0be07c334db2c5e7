/*
 * Coordinates a memory cache and a disk cache that share a name taken from the disk folder. Every
 * operation touches memory first; lookups go to disk only on a memory miss, while writes and
 * removals are passed to both. Completion and progress blocks of writes and removals are handed to
 * the disk layer, so the memory half is finished before the call returns. Objects found on disk
 * are copied into memory, so later reads can skip the disk.
 */
#include "platform/image/MVCache.h"

#include <utility>

#include "os/base/Describe.h"
#include "os/base/Log.h"
#include "os/base/Strings.h"
#include "os/dispatch/Queue.h"
#include "os/foundation/FileManager.h"

// Reaches its null result through the empty-path check in initWithPath.
std::shared_ptr<MVCache> MVCache::init() {
  os::log("Use \"initWithName\" or \"initWithPath\" to create MVCache instance.");
  return initWithPath("");
}

std::shared_ptr<MVCache> MVCache::initWithName(const std::string& name) {
  if (name.empty()) return nullptr;
  return initWithPath(
      os::stringByAppendingPathComponent(os::foundation::FileManager::cachesDirectory(), name));
}

std::shared_ptr<MVCache> MVCache::initWithPath(const std::string& path) {
  if (path.empty()) return nullptr;
  // The disk layer comes first because it is the one that can fail; no memory cache is built when
  // it does.
  auto disk = MVDiskCache::initWithPath(path);
  if (!disk) return nullptr;
  // The last path component names both layers' owner and the memory cache: a path ending in
  // "/photos" gives "photos". The memory cache is named before `name` is moved away below.
  std::string name = os::lastPathComponent(path);
  auto memory = MVMemoryCache::init();
  memory->setName(name);
  return std::make_shared<MVCache>(Token{}, std::move(name), std::move(memory), std::move(disk));
}

MVCache::MVCache(Token, std::string name, std::shared_ptr<MVMemoryCache> memory,
                 std::shared_ptr<MVDiskCache> disk)
    : name_(std::move(name)), memoryCache_(std::move(memory)), diskCache_(std::move(disk)) {}

bool MVCache::containsObjectForKey(const std::string& key) {
  return memoryCache_->containsObjectForKey(os::Value(key)) ||
         diskCache_->containsObjectForKey(key);
}

void MVCache::containsObjectForKey(
    const std::string& key, std::function<void(const std::string& key, bool contains)> block) {
  if (!block) return;
  if (memoryCache_->containsObjectForKey(os::Value(key))) {
    // The key is captured by value because the caller's reference may be gone when the block runs.
    os::dispatch::globalQueue()->async([key, block = std::move(block)] { block(key, true); });
  } else {
    diskCache_->containsObjectForKey(key, std::move(block));
  }
}

os::Value MVCache::objectForKey(const std::string& key) {
  os::Value object = memoryCache_->objectForKey(os::Value(key));
  // A nil value stands for a miss.
  if (object.isNil()) {
    object = diskCache_->objectForKey(key);
    if (!object.isNil()) memoryCache_->setObject(object, os::Value(key));
  }
  return object;
}

void MVCache::objectForKey(
    const std::string& key,
    std::function<void(const std::string& key, const os::Value& object)> block) {
  if (!block) return;
  os::Value object = memoryCache_->objectForKey(os::Value(key));
  if (!object.isNil()) {
    os::dispatch::globalQueue()->async(
        [key, object, block = std::move(block)] { block(key, object); });
    return;
  }
  // Held weakly so that a pending disk read does not keep the memory cache alive. If it is gone by
  // then, the fill is skipped and the block still gets its answer.
  std::weak_ptr<MVMemoryCache> memory = memoryCache_;
  diskCache_->objectForKey(
      key, [memory, block = std::move(block)](const std::string& k, const os::Value& found) {
        auto cache = memory.lock();
        // An object stored in memory while the disk was being read is newer than `found`, so it is
        // left in place. The block is still given the disk's object.
        if (cache && !found.isNil() && !cache->containsObjectForKey(os::Value(k))) {
          cache->setObject(found, os::Value(k));
        }
        block(k, found);
      });
}

void MVCache::setObject(const os::Value& object, const std::string& key) {
  memoryCache_->setObject(object, os::Value(key));
  diskCache_->setObject(object, key);
}

void MVCache::setObject(const os::Value& object, const std::string& key,
                        std::function<void()> block) {
  memoryCache_->setObject(object, os::Value(key));
  // The block follows the disk write alone; a read right after this call can already find the
  // object in memory.
  diskCache_->setObject(object, key, std::move(block));
}

void MVCache::removeObjectForKey(const std::string& key) {
  memoryCache_->removeObjectForKey(os::Value(key));
  diskCache_->removeObjectForKey(key);
}

void MVCache::removeObjectForKey(const std::string& key,
                                 std::function<void(const std::string& key)> block) {
  memoryCache_->removeObjectForKey(os::Value(key));
  diskCache_->removeObjectForKey(key, std::move(block));
}

void MVCache::removeAllObjects() {
  memoryCache_->removeAllObjects();
  diskCache_->removeAllObjects();
}

void MVCache::removeAllObjectsWithBlock(std::function<void()> block) {
  memoryCache_->removeAllObjects();
  diskCache_->removeAllObjectsWithBlock(std::move(block));
}

void MVCache::removeAllObjectsWithProgressBlock(MVKVStorage::ProgressBlock progress,
                                                MVKVStorage::EndBlock end) {
  memoryCache_->removeAllObjects();
  // Progress concerns the disk layer only, as memory has been emptied in one step beforehand.
  diskCache_->removeAllObjectsWithProgressBlock(std::move(progress), std::move(end));
}

std::string MVCache::description() const {
  auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(this));
  if (name_.empty()) return os::format("<%@: %p>", className(), address);
  return os::format("<%@: %p> (%@)", className(), address, name_);
}
