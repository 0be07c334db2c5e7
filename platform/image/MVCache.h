// MVCache: a general object cache with two layers under one name: an
// MVMemoryCache in front of an MVDiskCache. Reads try memory first and fill
// memory from disk; writes and removals go to both layers. It adds no
// locking of its own. Block forms call their block on the default-priority
// global queue for memory hits and wherever the disk layer calls it
// otherwise. Keys are texts (an empty text is no key).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "os/base/Value.h"
#include "platform/image/MVDiskCache.h"
#include "platform/image/MVMemoryCache.h"

class MVCache : public os::Object {
 public:
  // Writes "Use \"initWithName\" or \"initWithPath\" to create MVCache
  // instance." and answers nullptr.
  static std::shared_ptr<MVCache> init();
  // nullptr for an empty name; else the folder of that name in the caches directory.
  static std::shared_ptr<MVCache> initWithName(const std::string& name);
  static std::shared_ptr<MVCache> cacheWithName(const std::string& name) {
    return initWithName(name);
  }
  // nullptr for an empty path or when the disk layer cannot be made.
  static std::shared_ptr<MVCache> initWithPath(const std::string& path);
  static std::shared_ptr<MVCache> cacheWithPath(const std::string& path) {
    return initWithPath(path);
  }

  bool containsObjectForKey(const std::string& key);
  void containsObjectForKey(const std::string& key,
                            std::function<void(const std::string& key, bool contains)> block);
  os::Value objectForKey(const std::string& key);
  void objectForKey(const std::string& key,
                    std::function<void(const std::string& key, const os::Value& object)> block);
  void setObject(const os::Value& object, const std::string& key);
  void setObject(const os::Value& object, const std::string& key, std::function<void()> block);
  void removeObjectForKey(const std::string& key);
  void removeObjectForKey(const std::string& key,
                          std::function<void(const std::string& key)> block);
  void removeAllObjects();
  void removeAllObjectsWithBlock(std::function<void()> block);
  void removeAllObjectsWithProgressBlock(MVKVStorage::ProgressBlock progress,
                                         MVKVStorage::EndBlock end);

  const std::string& name() const { return name_; }
  const std::shared_ptr<MVMemoryCache>& memoryCache() const { return memoryCache_; }
  const std::shared_ptr<MVDiskCache>& diskCache() const { return diskCache_; }

  // "<MVCache: 0x...> (name)", or without " (name)" when unnamed.
  std::string description() const override;
  std::string className() const override { return "MVCache"; }

  struct Token {};
  MVCache(Token, std::string name, std::shared_ptr<MVMemoryCache> memory,
          std::shared_ptr<MVDiskCache> disk);

 private:
  const std::string name_;
  const std::shared_ptr<MVMemoryCache> memoryCache_;
  const std::shared_ptr<MVDiskCache> diskCache_;
};
