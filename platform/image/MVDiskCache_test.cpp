/*
 * Pins down how the disk cache stores, returns, trims and deletes values, by comparing what the
 * cache answers with what lies in its folder. The usual path is to open a cache on a fresh folder,
 * save through it, then look at the answers, the manifest rows and the files under data. Time is
 * simulated: os::testing::advance moves the clock and runUntilIdle lets queued work finish, so
 * checks on blocks and background trims come after those calls. Live instances are shared by
 * folder, so a test that wants a cache with its own settings needs a folder of its own.
 */
#include "platform/image/MVDiskCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>

#include "os/crypto/Digest.h"
#include "os/device/DeviceProfile.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/FileManager.h"
#include "os/runtime/ClassBuilder.h"
#include "os/ui/Application.h"
#include "platform/image/MVStorageTestSupport_test.h"

namespace {

using cache_test::filesIn;
using cache_test::freshFolder;
using cache_test::manifestRows;
using cache_test::rowKeys;
using cache_test::storeRawBytes;
using os::Value;

// A registered class the default archiver can write.
class Sample : public os::Object {
 public:
  std::string text;
  std::string className() const override { return "MVDiskCacheTestSample"; }
};

// The name given here has to match className(), and text has to be listed as a property for the
// round trips below to bring it back.
OS_RUNTIME_REGISTER(Sample) {
  os::runtime::ClassBuilder<Sample>("MVDiskCacheTestSample").property("text", &Sample::text);
}

// An object of a class the archiver does not know.
class Unknown : public os::Object {};

// Raw bytes stored as they are: value lengths are exact.
TEST(MVDiskCacheTest, OneInstancePerFolderAndANewOneAfterRelease) {
  std::string dir = freshFolder();
  auto a = MVDiskCache::initWithPath(dir);
  auto b = MVDiskCache::initWithPath(dir, 0);  // the registered one, whatever threshold
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(b->inlineThreshold(), 20480u);
  auto other = MVDiskCache::initWithPath(freshFolder());
  EXPECT_NE(other, a);
  // Kept as a bare address and never dereferenced. Comparing it with c would prove nothing, since
  // a new object may be allocated at the same address; the empty name is what shows that the
  // instance is new.
  const MVDiskCache* old = a.get();
  a->setName("first");
  a.reset();
  b.reset();
  // Both owning pointers are gone by now, so the folder has no live instance and the threshold of
  // 100 takes effect, unlike the 0 passed for b.
  auto c = MVDiskCache::initWithPath(dir, 100);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->inlineThreshold(), 100u);
  EXPECT_EQ(c->name(), "");  // a new instance
  (void)old;
  // An empty path gives no cache at all.
  EXPECT_EQ(MVDiskCache::initWithPath(""), nullptr);
}

// Checks the boundary between the two places a value can live. A value goes to a file only when it
// is longer than the threshold: with 20480, a length of 20480 stays in the row and 20481 moves
// out. A threshold of 0 sends even one byte to a file, and the largest 64-bit value keeps 300000
// bytes inline.
TEST(MVDiskCacheTest, PlacementByThreshold) {
  struct Case {
    std::uint64_t threshold;
    std::size_t length;
    bool file;
  };
  const auto largest = std::numeric_limits<std::uint64_t>::max();
  const Case cases[] = {
      {20480, 20480, false}, {20480, 20481, true}, {0, 1, true},
      {0, 20480, true},      {largest, 1, false},  {largest, 300000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.threshold) + " " + std::to_string(c.length));
    std::string dir = freshFolder();
    auto cache = MVDiskCache::initWithPath(dir, c.threshold);
    storeRawBytes(*cache);
    cache->setObject(Value(cache_test::bytes(c.length)), "the key");
    // Without a custom name block the file is named after the MD5 of the key in hex, so the key's
    // space never reaches the file system.
    std::string md5 = os::crypto::md5Hex(os::dataFromString("the key"));
    ASSERT_EQ(md5.size(), 32u);
    EXPECT_EQ(filesIn(dir + "/data"),
              c.file ? std::vector<std::string>{md5} : std::vector<std::string>{});
    auto rows = manifestRows(dir);
    // There is one row wherever the value lives; hasInline tells whether the row holds the bytes
    // itself.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].hasInline, !c.file);
    EXPECT_EQ(cache->objectForKey("the key"), Value(cache_test::bytes(c.length)));
  }
}

// A save's block is called once its row (and file) can be read by anyone,
// another connection included, for rows holding their value and for files.
TEST(MVDiskCacheTest, ASavesBlockComesAfterItsRowIsReadable) {
  // One length on each side of the default threshold of 20480, so both the inline and the file
  // path are covered.
  for (std::size_t length : {100u, 20481u}) {
    SCOPED_TRACE(length);
    std::string dir = freshFolder();
    auto cache = MVDiskCache::initWithPath(dir);
    storeRawBytes(*cache);
    std::atomic<bool> called{false};
    std::vector<cache_test::Row> rows;
    std::vector<std::string> files;
    // The manifest and the folder are read inside the block, because looking after runUntilIdle
    // would also pass if the block had been called too early.
    cache->setObject(Value(cache_test::bytes(length)), "k", [&] {
      rows = manifestRows(dir);
      files = filesIn(dir + "/data");
      called = true;
    });
    os::testing::runUntilIdle();
    ASSERT_TRUE(called);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].key, "k");
    EXPECT_EQ(rows[0].size, static_cast<std::int64_t>(length));
    EXPECT_EQ(files.size(), length > 20480 ? 1u : 0u);
  }
}

TEST(MVDiskCacheTest, CustomFileNameAndUnsafeNames) {
  std::string dir = freshFolder();
  // Threshold 0 forces each value into a file, so that the naming block matters even for 10 bytes.
  auto cache = MVDiskCache::initWithPath(dir, 0);
  storeRawBytes(*cache);
  cache->setCustomFileNameBlock([](const std::string& key) {
    return key == "plain" ? std::string() : key;  // empty: the MD5 name
  });
  cache->setObject(Value(cache_test::bytes(10)), "named.bin");
  cache->setObject(Value(cache_test::bytes(10)), "plain");
  cache->setObject(Value(cache_test::bytes(10)), "../escape");  // refused
  auto names = filesIn(dir + "/data");
  // Both lists are sorted because the order of a directory listing is not part of the check.
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected{os::crypto::md5Hex(os::dataFromString("plain")), "named.bin"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  EXPECT_FALSE(cache->containsObjectForKey("../escape"));
  // Seen from the data folder, "../escape" would land directly in dir, so that is where a stray
  // file would show up.
  EXPECT_FALSE(os::foundation::FileManager::defaultManager().fileExistsAtPath(dir + "/escape"));
}

TEST(MVDiskCacheTest, ArchivingNilObjectsAndUnarchivableObjects) {
  std::string dir = freshFolder();
  auto cache = MVDiskCache::initWithPath(dir);
  auto sample = std::make_shared<Sample>();
  sample->text = "hello";
  cache->setObject(Value(sample), "sample");
  cache->setObject(Value::dict({{"a", Value(1)}, {"b", Value("two")}}), "dict");
  auto back = cache->objectForKey("sample").objectAs<Sample>();
  ASSERT_NE(back, nullptr);
  // A different pointer shows that the object was rebuilt from its archive and not handed back
  // from memory.
  EXPECT_NE(back, sample);
  EXPECT_EQ(back->text, "hello");
  EXPECT_EQ(cache->objectForKey("dict"), Value::dict({{"a", Value(1)}, {"b", Value("two")}}));

  cache->setObject(Value(), "dict");  // nil removes
  EXPECT_FALSE(cache->containsObjectForKey("dict"));
  cache->setObject(Value(std::make_shared<Unknown>()), "unknown");  // not stored, no report
  EXPECT_FALSE(cache->containsObjectForKey("unknown"));
  cache->setObject(Value("x"), "");  // no key
  // Only "sample" is left: "dict" was removed by the nil save, and neither "unknown" nor the empty
  // key was ever stored.
  EXPECT_EQ(cache->totalCount(), 1);
  EXPECT_TRUE(cache->objectForKey("").isNil());
  EXPECT_TRUE(cache->objectForKey("missing").isNil());

  // Stored bytes that are no archive give nil.
  cache->setCustomArchiveBlock([](const Value&) { return os::dataFromString("garbage"); });
  cache->setObject(Value("x"), "bad");
  // Clearing the block brings back the default archiving, but the bytes already written for "bad"
  // stay. The key therefore counts as present while reading it gives nil, so a caller can't take
  // containsObjectForKey as a promise of a value.
  cache->setCustomArchiveBlock(nullptr);
  EXPECT_TRUE(cache->containsObjectForKey("bad"));
  EXPECT_TRUE(cache->objectForKey("bad").isNil());
}

TEST(MVDiskCacheTest, ExtendedDataTravelsWithTheObject) {
  for (std::size_t length : {10u, 30000u}) {  // inline and file
    std::string dir = freshFolder();
    auto cache = MVDiskCache::initWithPath(dir);
    auto sample = std::make_shared<Sample>();
    sample->text = std::string(length, 'x');
    // The data is attached to the object itself before the save; the cache is given no separate
    // argument for it.
    EXPECT_TRUE(MVDiskCache::setExtendedData(os::dataFromString("scale=2"), Value(sample)));
    EXPECT_EQ(MVDiskCache::getExtendedDataFromObject(Value(sample)), os::dataFromString("scale=2"));
    cache->setObject(Value(sample), "k");
    auto back = cache->objectForKey("k");
    ASSERT_FALSE(back.isNil());
    EXPECT_EQ(MVDiskCache::getExtendedDataFromObject(back), os::dataFromString("scale=2"));
    // Without extended data nothing is attached.
    cache->setObject(Value::array({Value(1)}), "plain");
    EXPECT_TRUE(MVDiskCache::getExtendedDataFromObject(cache->objectForKey("plain")).empty());
  }
  EXPECT_TRUE(MVDiskCache::getExtendedDataFromObject(Value()).empty());
  // A plain string value can't carry extended data, and the false result tells the caller so.
  EXPECT_FALSE(MVDiskCache::setExtendedData(os::dataFromString("x"), Value("text")));
}

// 10 items of 100 bytes, saved one second apart ("k0" the oldest).
std::shared_ptr<MVDiskCache> tenItems(const std::string& dir) {
  // The threshold of 50 is below the 100 bytes of an item. The total cost comes to 10 × 100 =
  // 1000, which the trim cases count on.
  auto cache = MVDiskCache::initWithPath(dir, 50);  // all as files
  storeRawBytes(*cache);
  for (int i = 0; i < 10; i++) {
    cache->setObject(Value(cache_test::bytes(100)), "k" + std::to_string(i));
    // Moving the clock after each save gives the items distinct ages. On return k0 is 10 s old and
    // k9 is 1 s old, and the cache itself is 10 s old, which the background trim tests rely on.
    os::testing::advance(1);
  }
  return cache;
}

TEST(MVDiskCacheTest, Trims) {
  struct Case {
    std::function<void(MVDiskCache&)> trim;
    std::int64_t left;
  };
  // Each trim starts from ten items with a total cost of 1000. A cost limit of 550 leaves 5, since
  // five items cost 500 and a sixth would make 600. An age of 3.5 leaves 4, so k6, saved 4 s ago,
  // still counts as young enough. Limits far above the contents remove nothing, while a limit of 0
  // empties the cache.
  const Case cases[] = {
      {[](MVDiskCache& c) { c.trimToAge(0); }, 0},
      {[](MVDiskCache& c) { c.trimToAge(-5); }, 0},
      {[](MVDiskCache& c) { c.trimToAge(os::dispatch::now() + 10); },
       10},                                           // longer than since 1970
      {[](MVDiskCache& c) { c.trimToAge(3.5); }, 4},  // accessed 4, 3, 2, 1 s ago... stay
      {[](MVDiskCache& c) { c.trimToCost(2147483647); }, 10},
      {[](MVDiskCache& c) { c.trimToCost(std::numeric_limits<std::uint64_t>::max()); }, 10},
      {[](MVDiskCache& c) { c.trimToCost(2147483646); }, 10},
      {[](MVDiskCache& c) { c.trimToCost(550); }, 5},
      {[](MVDiskCache& c) { c.trimToCost(0); }, 0},
      {[](MVDiskCache& c) { c.trimToCount(2147483647); }, 10},
      {[](MVDiskCache& c) { c.trimToCount(3); }, 3},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(index++);
    std::string dir = freshFolder();
    // Trimming destroys items, so each case fills a new cache in its own folder.
    auto cache = tenItems(dir);
    c.trim(*cache);
    EXPECT_EQ(cache->totalCount(), c.left);
    // The file count has to follow the row count; a trim that deleted only rows would leave
    // orphaned files behind.
    EXPECT_EQ(static_cast<std::int64_t>(filesIn(dir + "/data").size()), c.left);
    // The order of removal can be seen only when some items go and some stay.
    if (c.left > 0 && c.left < 10) {
      EXPECT_TRUE(cache->containsObjectForKey("k9"));  // the newest stays
      EXPECT_FALSE(cache->containsObjectForKey("k0"));
    }
  }
}

TEST(MVDiskCacheTest, BackgroundTrimEverySixtySeconds) {
  std::string dir = freshFolder();
  auto cache = tenItems(dir);  // created 10 s ago: the first pass is due in 50 s
  // Setting a limit does not trim by itself: the count is still 10 until the next pass.
  cache->setCountLimit(4);
  // The cache is now 10 + 49 = 59 s old, one second short of its first pass.
  os::testing::advance(49);
  os::testing::runUntilIdle();
  EXPECT_EQ(cache->totalCount(), 10);
  os::testing::advance(1);
  os::testing::runUntilIdle();
  EXPECT_EQ(cache->totalCount(), 4);
  cache->setCountLimit(2);
  // The next pass comes a full 60 s after the first and picks up the new limit.
  os::testing::advance(60);
  os::testing::runUntilIdle();
  EXPECT_EQ(cache->totalCount(), 2);
  // The loop holds the cache weakly.
  std::weak_ptr<MVDiskCache> weak = cache;
  cache.reset();
  EXPECT_TRUE(weak.expired());
  // Two more intervals go by without a cache, so any pass still scheduled has to cope with the
  // expired weak pointer.
  os::testing::advance(120);
}

TEST(MVDiskCacheTest, FreeDiskSpaceLimitUsesTheDeviceProfile) {
  // The device profile is global, so the destructor puts it back on every way out of the test;
  // otherwise the faked free space would reach later tests.
  struct Restore {
    ~Restore() { os::device::DeviceProfile::reset(); }
  } restore;
  struct Case {
    std::int64_t freeSpace;
    std::uint64_t limit;
    std::int64_t left;
  };
  // In the 1350 case the cost must drop from 1000 to 650. Six items cost 600 and fit, a seventh
  // would make 700, so 6 stay.
  const Case cases[] = {
      {1000, 0, 10},     // no limit
      {1000, 1000, 10},  // enough free space already
      {1000, 1350, 6},   // needs 350 more: trim to a cost of 650
      {1000, 50000, 0},  // more than the cache holds: everything goes
      {0, 50000, 10},    // the free-space query failed: nothing goes
  };
  for (const auto& c : cases) {
    auto profile = os::device::DeviceProfile::current();
    // Changes only the free space in a copy of the current profile; the copy takes effect through
    // setCurrent.
    profile.diskFreeSpace = c.freeSpace;
    os::device::DeviceProfile::setCurrent(profile);
    std::string dir = freshFolder();
    auto cache = tenItems(dir);
    cache->setAutoTrimInterval(1);  // for the passes after the first
    cache->setFreeDiskSpaceLimit(c.limit);
    // Filling took 10 s, so 50 more reach the first pass at 60 s. The interval set above does not
    // bring that pass forward.
    os::testing::advance(50);
    os::testing::runUntilIdle();
    EXPECT_EQ(cache->totalCount(), c.left) << c.limit;
    if (c.left) {
      EXPECT_TRUE(cache->containsObjectForKey("k9"));
    }
  }
}

TEST(MVDiskCacheTest, WillTerminateDropsTheStorage) {
  std::string dir = freshFolder();
  auto cache = MVDiskCache::initWithPath(dir);
  cache->setObject(Value("v"), "k");
  // From here on the cache object still exists but has no storage: reads answer nil, false or 0,
  // and writes and trims are ignored.
  os::ui::Application::sharedInstance().terminate();
  EXPECT_TRUE(cache->objectForKey("k").isNil());
  EXPECT_EQ(cache->totalCount(), 0);
  EXPECT_EQ(cache->totalCost(), 0);
  EXPECT_FALSE(cache->containsObjectForKey("k"));
  cache->setObject(Value("w"), "k2");  // does nothing
  cache->trimToAge(0);
  // The database was closed (its log checkpointed away); the rows are kept.
  EXPECT_FALSE(
      os::foundation::FileManager::defaultManager().fileExistsAtPath(dir + "/manifest.sqlite-wal"));
  // Reads the manifest on disk without going through the cache. "k" has survived trimToAge(0), and
  // "k2" was never written.
  EXPECT_EQ(rowKeys(dir), std::vector<std::string>{"k"});
  std::atomic<int> ends{0};
  // The progress block may be null. The end block still has to come exactly once, with error set,
  // so that a caller waiting for it is not left hanging.
  cache->removeAllObjectsWithProgressBlock(nullptr, [&](bool error) {
    EXPECT_TRUE(error);
    ends++;
  });
  os::testing::runUntilIdle();
  EXPECT_EQ(ends, 1);
}

TEST(MVDiskCacheTest, BlockFormsRunOnTheQueue) {
  std::string dir = freshFolder();
  auto cache = MVDiskCache::initWithPath(dir);
  // Blocks run on a queue and may overlap, so the event list needs a lock.
  std::mutex m;
  std::vector<std::string> events;
  auto note = [&](std::string e) {
    std::lock_guard<std::mutex> g(m);
    events.push_back(std::move(e));
  };
  cache->setObject(Value("v"), "k", [&] { note("set"); });
  // Lets the save finish before the readers are queued, which would otherwise race with it. The
  // waits around the removal below serve the same purpose.
  os::testing::runUntilIdle();
  cache->containsObjectForKey("k", [&](const std::string& key, bool contains) {
    note("contains " + key + " " + std::to_string(contains));
  });
  cache->objectForKey("k", [&](const std::string& key, const Value& object) {
    note("object " + key + " " + object.str());
  });
  cache->totalCountWithBlock([&](std::int64_t n) { note("count " + std::to_string(n)); });
  // Only whether the cost is positive is recorded, because the archived size of "v" is not fixed
  // here.
  cache->totalCostWithBlock([&](std::int64_t n) { note("cost " + std::to_string(n > 0)); });
  os::testing::runUntilIdle();
  cache->removeObjectForKey("k", [&](const std::string& key) { note("removed " + key); });
  os::testing::runUntilIdle();
  cache->trimToCount(1, [&] { note("trimmed"); });
  cache->removeAllObjectsWithBlock([&] { note("wiped"); });
  os::testing::runUntilIdle();
  // No order between the queued blocks is promised, so only the set of events is compared.
  std::sort(events.begin(), events.end());
  EXPECT_EQ(events, (std::vector<std::string>{"contains k 1", "cost 1", "count 1", "object k v",
                                              "removed k", "set", "trimmed", "wiped"}));
  EXPECT_EQ(cache->totalCount(), 0);
  cache->setObject(Value("v"), "k");
  std::vector<std::pair<std::int64_t, std::int64_t>> progress;
  // Starts as true so that the last check fails if the end block is never called.
  bool endError = true;
  cache->removeAllObjectsWithProgressBlock(
      [&](std::int64_t a, std::int64_t b) { progress.emplace_back(a, b); },
      [&](bool error) { endError = error; });
  os::testing::runUntilIdle();
  // One stored item gives a single report of 1 out of 1.
  EXPECT_EQ(progress, (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 1}}));
  EXPECT_FALSE(endError);
}

TEST(MVDiskCacheTest, BlockFormsStillAnswerWhenTheCacheGoesAway) {
  std::string dir = freshFolder();
  auto cache = MVDiskCache::initWithPath(dir);
  cache->setObject(Value("v"), "k");
  std::weak_ptr<MVDiskCache> weak = cache;
  // Only the number of calls is counted. What the blocks receive once the cache is gone is left
  // open.
  std::atomic<int> objects{0}, counts{0}, ends{0};
  cache->objectForKey("k", [&](const std::string&, const Value&) { objects++; });
  cache->totalCountWithBlock([&](std::int64_t) { counts++; });
  cache->removeAllObjectsWithProgressBlock(nullptr, [&](bool) { ends++; });
  cache.reset();  // the queued work holds the cache weakly
  os::testing::runUntilIdle();
  // Checked after the queue has drained, since running work may hold a strong pointer for a
  // moment.
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(objects, 1);
  EXPECT_EQ(counts, 1);
  EXPECT_EQ(ends, 1);
  // Forms without a block that answer nothing do nothing.
  auto again = MVDiskCache::initWithPath(dir);
  // A null block must be accepted even though there is nobody to receive the answer.
  again->objectForKey("k", nullptr);
  again->containsObjectForKey("k", nullptr);
  os::testing::runUntilIdle();
}

TEST(MVDiskCacheTest, Description) {
  std::string dir = freshFolder();
  auto cache = MVDiskCache::initWithPath(dir);
  char address[32];
  // How %p prints depends on the platform, so the expected address is formatted here and not
  // written out by hand.
  std::snprintf(address, sizeof address, "%p", static_cast<void*>(cache.get()));
  EXPECT_EQ(cache->description(), std::string("<MVDiskCache: ") + address + "> (" + dir + ")");
  // A name goes in front of the path with a colon; without one the path stands alone in the
  // parentheses.
  cache->setName("disk");
  EXPECT_EQ(cache->description(), std::string("<MVDiskCache: ") + address + "> (disk:" + dir + ")");
  EXPECT_TRUE(cache->errorLogsEnabled());
  cache->setErrorLogsEnabled(false);
  EXPECT_FALSE(cache->errorLogsEnabled());
}

}  // namespace
