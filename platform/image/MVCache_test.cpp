/*
 * Exercises a cache that puts a memory layer in front of a disk layer, then looks into each layer
 * on its own to see where a value landed. Values seeded straight into one layer show which of the
 * two answered. The block forms deliver their results later, so runUntilIdle has to run before a
 * check reads what a block recorded, and before the locals that blocks capture by reference go
 * away.
 */
#include "platform/image/MVCache.h"

#include <gtest/gtest.h>

#include <atomic>

#include "os/base/Log.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/FileManager.h"
#include "os/ui/Application.h"
#include "platform/image/MVStorageTestSupport_test.h"

namespace {

using cache_test::freshFolder;
using os::Value;

// Failed creation gives a null pointer. The capture has to exist before init is called for its
// message to be collected.
TEST(MVCacheTest, InitAndEmptyNamesGiveNil) {
  os::testing::LogCapture log;
  EXPECT_EQ(MVCache::init(), nullptr);
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{
                "Use \"initWithName\" or \"initWithPath\" to create MVCache instance."});
  EXPECT_EQ(MVCache::initWithName(""), nullptr);
  EXPECT_EQ(MVCache::cacheWithPath(""), nullptr);
}

TEST(MVCacheTest, NameAndFolders) {
  auto cache = MVCache::cacheWithName("general");
  ASSERT_NE(cache, nullptr);
  std::string folder = os::foundation::FileManager::cachesDirectory() + "/general";
  EXPECT_EQ(cache->name(), "general");
  EXPECT_EQ(cache->diskCache()->path(), folder);
  EXPECT_EQ(cache->memoryCache()->name(), "general");
  // Nothing has been stored yet, so the manifest must come from creating the cache and not from a
  // first save.
  EXPECT_TRUE(
      os::foundation::FileManager::defaultManager().fileExistsAtPath(folder + "/manifest.sqlite"));
  auto byPath = MVCache::initWithPath(freshFolder("named"));
  EXPECT_TRUE(byPath->name().starts_with("named-"));
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<void*>(cache.get()));
  EXPECT_EQ(cache->description(), std::string("<MVCache: ") + address + "> (general)");
  // A folder that cannot hold a disk layer.
  std::string file = freshFolder() + "/file";
  // A regular file now stands where a parent folder is needed, so file/sub cannot be created and
  // the whole cache comes back null.
  os::foundation::FileManager::writeData(os::dataFromString("x"), file);
  EXPECT_EQ(MVCache::initWithPath(file + "/sub"), nullptr);
}

TEST(MVCacheTest, MemoryFirstThenDiskFillsMemory) {
  auto cache = MVCache::initWithPath(freshFolder());
  cache->setObject(Value("both"), "a");
  EXPECT_TRUE(cache->memoryCache()->containsObjectForKey(Value("a")));
  EXPECT_TRUE(cache->diskCache()->containsObjectForKey("a"));

  cache->diskCache()->setObject(Value("disk only"), "b");
  EXPECT_TRUE(cache->containsObjectForKey("b"));
  // The lookup above must not copy the value into memory. The objectForKey call below does, so
  // this check has to come first.
  EXPECT_FALSE(cache->memoryCache()->containsObjectForKey(Value("b")));
  EXPECT_EQ(cache->objectForKey("b"), Value("disk only"));
  EXPECT_EQ(cache->memoryCache()->objectForKey(Value("b")), Value("disk only"));

  // A memory hit does not read the disk layer.
  cache->memoryCache()->setObject(Value("memory only"), Value("c"));
  EXPECT_EQ(cache->objectForKey("c"), Value("memory only"));
  EXPECT_TRUE(cache->containsObjectForKey("c"));
  EXPECT_FALSE(cache->diskCache()->containsObjectForKey("c"));

  cache->removeObjectForKey("a");
  EXPECT_FALSE(cache->memoryCache()->containsObjectForKey(Value("a")));
  EXPECT_FALSE(cache->diskCache()->containsObjectForKey("a"));
  cache->removeAllObjects();
  EXPECT_EQ(cache->memoryCache()->totalCount(), 0u);
  EXPECT_EQ(cache->diskCache()->totalCount(), 0);
  // The value for b had been in both layers, so nil here needs both emptied: a copy left on disk
  // would be found again.
  EXPECT_TRUE(cache->objectForKey("b").isNil());
}

TEST(MVCacheTest, BlockForms) {
  auto cache = MVCache::initWithPath(freshFolder());
  cache->memoryCache()->setObject(Value("m"), Value("mem"));
  cache->diskCache()->setObject(Value("d"), "disk");
  // Blocks may run on other threads, hence atomic counters here and a mutex around the vector
  // below.
  std::atomic<int> yes{0}, no{0};
  cache->containsObjectForKey("mem", [&](const std::string& key, bool contains) {
    EXPECT_EQ(key, "mem");
    (contains ? yes : no)++;
  });
  cache->containsObjectForKey("nothing",
                              [&](const std::string&, bool contains) { (contains ? yes : no)++; });
  os::testing::runUntilIdle();
  EXPECT_EQ(yes, 1);
  EXPECT_EQ(no, 1);

  std::mutex m;
  std::vector<std::string> found;
  cache->objectForKey("disk", [&](const std::string& key, const Value& object) {
    std::lock_guard<std::mutex> g(m);
    found.push_back(key + "=" + object.str());
  });
  // Waiting here before the second read fixes the order of found; otherwise the two blocks could
  // finish either way round.
  os::testing::runUntilIdle();
  EXPECT_TRUE(cache->memoryCache()->containsObjectForKey(Value("disk")));
  cache->objectForKey("mem", [&](const std::string& key, const Value& object) {
    std::lock_guard<std::mutex> g(m);
    found.push_back(key + "=" + object.str());
  });
  os::testing::runUntilIdle();
  EXPECT_EQ(found, (std::vector<std::string>{"disk=d", "mem=m"}));

  std::atomic<int> done{0};
  cache->setObject(Value("x"), "x", [&] { done++; });
  cache->removeObjectForKey("mem", [&](const std::string&) { done++; });
  os::testing::runUntilIdle();
  EXPECT_TRUE(cache->diskCache()->containsObjectForKey("x"));
  EXPECT_FALSE(cache->memoryCache()->containsObjectForKey(Value("mem")));
  cache->removeAllObjectsWithBlock([&] { done++; });
  os::testing::runUntilIdle();
  EXPECT_EQ(cache->diskCache()->totalCount(), 0);
  cache->setObject(Value("y"), "y");
  cache->removeAllObjectsWithProgressBlock(nullptr, [&](bool error) {
    EXPECT_FALSE(error);
    done++;
  });
  os::testing::runUntilIdle();
  // One each for the save, the single removal, the plain wipe and the end block of the progress
  // wipe: 1 + 1 + 1 + 1 = 4.
  EXPECT_EQ(done, 4);
  EXPECT_EQ(cache->memoryCache()->totalCount(), 0u);
}

// With the value in memory alone and the disk storage dropped, the single yes has to come from the
// memory layer.
TEST(MVCacheTest, ContainsWithBlockForAMemoryKeyDoesNotAskTheDisk) {
  auto cache = MVCache::initWithPath(freshFolder());
  cache->memoryCache()->setObject(Value("m"), Value("mem"));
  os::ui::Application::sharedInstance().terminate();  // the disk layer now answers no
  std::atomic<int> yes{0};
  cache->containsObjectForKey("mem", [&](const std::string&, bool contains) {
    if (contains) yes++;
  });
  os::testing::runUntilIdle();
  EXPECT_EQ(yes, 1);
  EXPECT_FALSE(cache->diskCache()->containsObjectForKey("mem"));
}

}  // namespace
