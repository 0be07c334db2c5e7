/*
 * Drives MVMemoryCache through its public calls and checks which entries survive, what the totals
 * say, and on which thread removed values die. Time is moved by hand: os::testing::advance makes
 * the delayed auto-trim due, and os::testing::runUntilIdle then lets queued trims and releases
 * finish, so a check on queued work has to come after both. Probe values write the thread of their
 * destruction into a shared DeathRecord, which is how the release tests see the moment and the
 * place a value is dropped. Eviction tests read the survivors through keysIn, whose lookups leave
 * the recency order as it was.
 */
#include "platform/image/MVMemoryCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "os/dispatch/Clock.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/Application.h"

namespace {

using os::Value;

// A value whose destructor records the thread it dies on.
struct DeathRecord {
  // Guards threads, since a probe can die on a worker queue while the test thread is reading the
  // record.
  std::mutex m;
  std::vector<std::thread::id> threads;
  size_t count() {
    std::lock_guard<std::mutex> g(m);
    return threads.size();
  }
  // With no death recorded this answers a default-constructed id, which equals no running thread,
  // so a comparison with a real thread fails instead of reading an empty vector.
  std::thread::id last() {
    std::lock_guard<std::mutex> g(m);
    return threads.empty() ? std::thread::id() : threads.back();
  }
};

class Probe : public os::Object {
 public:
  explicit Probe(std::shared_ptr<DeathRecord> record) : record_(std::move(record)) {}
  ~Probe() override {
    std::lock_guard<std::mutex> g(record_->m);
    record_->threads.push_back(std::this_thread::get_id());
  }

 private:
  // Shared ownership, because a probe released on a queue may die after the test has let go of its
  // own handle on the record.
  std::shared_ptr<DeathRecord> record_;
};

// The returned Value holds the sole reference to the probe. Passed straight into setObject as a
// temporary, it leaves the cache as the last holder, so removal from the cache is what destroys
// it.
Value probe(const std::shared_ptr<DeathRecord>& record) {
  return Value(std::make_shared<Probe>(record));
}

// Uses containsObjectForKey rather than objectForKey, because a read would move entries to the
// head and change the next victim. The result follows the order of candidates, not recency, so
// expected lists must be written in that order.
std::vector<std::string> keysIn(MVMemoryCache& cache, const std::vector<std::string>& candidates) {
  std::vector<std::string> found;
  for (auto& k : candidates)
    if (cache.containsObjectForKey(Value(k))) found.push_back(k);
  return found;
}

TEST(MVMemoryCacheTest, NilKeyAndNilValue) {
  auto cache = MVMemoryCache::init();
  cache->setObject(Value("v"), Value());
  EXPECT_EQ(cache->totalCount(), 0u);
  EXPECT_FALSE(cache->containsObjectForKey(Value()));
  EXPECT_TRUE(cache->objectForKey(Value()).isNil());
  cache->removeObjectForKey(Value());  // nothing

  // The cost of 7 matters below: removal through a nil value has to take it off the total again,
  // not just drop the entry.
  cache->setObject(Value("v"), Value("k"), 7);
  EXPECT_EQ(cache->objectForKey(Value("k")), Value("v"));
  cache->setObject(Value(), Value("k"));  // nil value removes
  EXPECT_FALSE(cache->containsObjectForKey(Value("k")));
  EXPECT_EQ(cache->totalCount(), 0u);
  EXPECT_EQ(cache->totalCost(), 0u);
}

TEST(MVMemoryCacheTest, KeysCompareByValue) {
  auto cache = MVMemoryCache::init();
  cache->setObject(Value("one"), Value(1));
  // An equal number of another kind, an equal string made separately.
  EXPECT_EQ(cache->objectForKey(Value(1u)), Value("one"));
  // Built in two steps so that the stored key is a string made at run time, apart from the literal
  // used for the lookup. A map comparing keys by identity would miss it.
  std::string text = "ke";
  text += "y";
  cache->setObject(Value("two"), Value(text));
  EXPECT_EQ(cache->objectForKey(Value("key")), Value("two"));
  cache->setObject(Value("three"), Value::array({Value(1), Value("x")}));
  // A second array with equal elements finds the entry stored under the first, so arrays used as
  // keys are compared by their contents.
  EXPECT_EQ(cache->objectForKey(Value::array({Value(1), Value("x")})), Value("three"));
  EXPECT_EQ(cache->totalCount(), 3u);
}

TEST(MVMemoryCacheTest, ReplaceCorrectsCostAndMovesToHead) {
  auto cache = MVMemoryCache::init();
  cache->setCountLimit(2);
  cache->setObject(Value("a1"), Value("a"), 10);
  cache->setObject(Value("b1"), Value("b"), 5);
  cache->setObject(Value("a2"), Value("a"), 3);  // replace: a is now the most recent
  EXPECT_EQ(cache->totalCount(), 2u);
  // The old cost is taken off before the new one is added: 10 + 5 = 15, then 15 - 10 + 3 = 8.
  EXPECT_EQ(cache->totalCost(), 8u);
  EXPECT_EQ(cache->objectForKey(Value("a")), Value("a2"));
  // This entry has cost 0. Inserting it makes three entries against a limit of 2, so the tail, b,
  // goes with its cost of 5, and 8 - 5 leaves the 3 checked below.
  cache->setObject(Value("c1"), Value("c"));  // evicts b, the least recent
  EXPECT_EQ(keysIn(*cache, {"a", "b", "c"}), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(cache->totalCost(), 3u);
}

// Setting a key to a value equal or identical to the one it holds still
// stores the new cost and recency, and a read answers the value last set
// (the same payload, or the new one where the two only compare equal).
TEST(MVMemoryCacheTest, ReplacingWithTheSameOrAnEqualValue) {
  // Two of the pairs share one probe. The cache may keep the held value when the new one is
  // identical, and the record shows that doing so never destroys it.
  auto record = std::make_shared<DeathRecord>();
  const Value object = probe(record);
  const Value text("shared text");
  struct Case {
    const char* name;
    Value first, second;
  };
  const Case cases[] = {
      {"same object", object, object},
      {"same string", text, text},
      {"equal strings", Value("shared text"), text},
      {"same integer", Value(7), Value(7)},
      {"zero then negative zero", Value(0.0), Value(-0.0)},
      {"integer then double", Value(1), Value(1.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto cache = MVMemoryCache::init();
    // With this off, a value dropped by a replacement or eviction here dies on the calling thread,
    // so a wrongly released probe would already be in the record at the final check.
    cache->setReleaseAsynchronously(false);
    cache->setCountLimit(2);
    cache->setObject(c.first, Value("k"), 10);
    cache->setObject(Value("other"), Value("o"), 1);
    cache->setObject(c.second, Value("k"), 4);  // k is now the most recent
    // k goes from 10 to 4 while o keeps 1: 11 - 10 + 4 = 5. The cost has to change even when the
    // value itself is left in place.
    EXPECT_EQ(cache->totalCost(), 5u);
    const Value got = cache->objectForKey(Value("k"));
    EXPECT_TRUE(got.isIdenticalTo(c.second));
    EXPECT_EQ(got.isDouble(), c.second.isDouble());
    // 0.0 and -0.0 compare equal, so the sign bit is what tells whether the second value was
    // really stored. The cache never skips the swap for doubles for this reason.
    EXPECT_EQ(std::signbit(got.doubleValue()), std::signbit(c.second.doubleValue()));
    cache->setObject(Value("new"), Value("n"));  // evicts o, the least recent
    EXPECT_EQ(keysIn(*cache, {"k", "o", "n"}), (std::vector<std::string>{"k", "n"}));
  }
  EXPECT_EQ(record->count(), 0u);  // still held here
}

TEST(MVMemoryCacheTest, CountLimitVictimFollowsReads) {
  struct Case {
    std::vector<std::string> reads;  // after inserting a, b
    std::vector<std::string> left;   // after inserting c
  };
  // The victim is the tail after the reads. With no reads the order from the head is b, a, and a
  // goes. Reading a then b ends in that same order, so a goes again, while reading b then a leaves
  // b at the tail.
  const Case cases[] = {
      {{}, {"b", "c"}},
      {{"a"}, {"a", "c"}},
      {{"a", "b"}, {"b", "c"}},
      {{"b", "a"}, {"a", "c"}},
  };
  for (const auto& c : cases) {
    auto cache = MVMemoryCache::init();
    cache->setCountLimit(2);
    cache->setObject(Value(1), Value("a"));
    cache->setObject(Value(2), Value("b"));
    for (auto& k : c.reads) EXPECT_FALSE(cache->objectForKey(Value(k)).isNil());
    cache->setObject(Value(3), Value("c"));
    EXPECT_EQ(keysIn(*cache, {"a", "b", "c"}), c.left) << "reads " << c.reads.size();
  }
}

TEST(MVMemoryCacheTest, ContainsDoesNotTouchRecencyButGetDoes) {
  for (bool read : {false, true}) {
    auto cache = MVMemoryCache::init();
    cache->setCountLimit(2);
    cache->setObject(Value(1), Value("a"));
    cache->setObject(Value(2), Value("b"));
    if (read) {
      // The value is ignored; the call is made for its side effect of moving a to the head, which
      // leaves b as the victim when c comes in.
      cache->objectForKey(Value("a"));
    } else {
      EXPECT_TRUE(cache->containsObjectForKey(Value("a")));
    }
    cache->setObject(Value(3), Value("c"));
    // Without a read a is still the tail and is evicted, so its presence equals the read flag and
    // that of b is the opposite.
    EXPECT_EQ(cache->containsObjectForKey(Value("a")), read);
    EXPECT_EQ(cache->containsObjectForKey(Value("b")), !read);
  }
}

TEST(MVMemoryCacheTest, LoweredCountLimitReachedByAutoTrim) {
  auto cache = MVMemoryCache::init();
  for (int i = 0; i < 10; i++) cache->setObject(Value(i), Value(i));
  // Lowering the limit trims nothing by itself; the setter just stores the number. An insertion
  // over the limit then removes a single node: 10 entries become 11, and losing key 0 brings them
  // back to 10.
  cache->setCountLimit(2);
  cache->setObject(Value(10), Value(10));  // one eviction only
  EXPECT_EQ(cache->totalCount(), 10u);
  EXPECT_FALSE(cache->containsObjectForKey(Value(0)));
  os::testing::advance(4.9);
  EXPECT_EQ(cache->totalCount(), 10u);
  os::testing::advance(0.1);
  // The timer merely queues the trims on the cache's serial queue, so they must be allowed to
  // finish before the count is read. The count trim then takes keys 1 to 8 from the tail.
  os::testing::runUntilIdle();
  EXPECT_EQ(cache->totalCount(), 2u);
  EXPECT_TRUE(cache->containsObjectForKey(Value(9)));
  EXPECT_TRUE(cache->containsObjectForKey(Value(10)));
}

TEST(MVMemoryCacheTest, AutoTrimUsesTheIntervalAndStopsWithTheCache) {
  auto cache = MVMemoryCache::init();
  // The first pass was scheduled inside init with the default of 5 s, so the new interval cannot
  // shorten it. It takes effect when that pass schedules its successor.
  cache->setAutoTrimInterval(1);  // read when the next pass is scheduled (after 5 s)
  for (int i = 0; i < 4; i++) cache->setObject(Value(i), Value(i));
  cache->setAgeLimit(0.5);
  os::testing::advance(5);
  os::testing::runUntilIdle();
  EXPECT_EQ(cache->totalCount(), 0u);
  cache->setObject(Value(1), Value(1));
  os::testing::advance(1);  // the next pass: 1 s later; the entry is 1 s old
  os::testing::runUntilIdle();
  EXPECT_EQ(cache->totalCount(), 0u);

  std::weak_ptr<MVMemoryCache> weak = cache;
  cache.reset();
  EXPECT_TRUE(weak.expired());  // the trim chain holds no strong reference
  // Lets the pass still pending come due. It finds its weak reference expired and returns without
  // scheduling another, which ends the chain.
  os::testing::advance(3);
}

TEST(MVMemoryCacheTest, CostLimitTrimIsQueued) {
  auto record = std::make_shared<DeathRecord>();
  auto cache = MVMemoryCache::init();
  // Removed values die on the main queue; one removed during the insertion
  // itself (on this, the main thread) would die before setObject returns.
  cache->setReleaseAsynchronously(false);
  // Trimmed values go to the main queue, which does not run until it is pumped. The zero count
  // below therefore holds even if the worker has already taken a out of the map.
  cache->setReleaseOnMainThread(true);
  cache->setCostLimit(10);
  cache->setObject(probe(record), Value("a"), 6);
  // The total becomes 12 against a limit of 10. One removal from the tail brings it to 6, so the
  // queued trim stops after a.
  cache->setObject(probe(record), Value("b"), 6);
  EXPECT_EQ(record->count(), 0u);
  // The cost trim runs on the cache's queue and leaves the newer entry.
  os::testing::runUntilIdle();
  EXPECT_EQ(cache->totalCount(), 1u);
  EXPECT_EQ(cache->totalCost(), 6u);
  EXPECT_TRUE(cache->containsObjectForKey(Value("b")));
  EXPECT_EQ(record->count(), 1u);
}

TEST(MVMemoryCacheTest, TrimsWithZeroAndNegativesEmpty) {
  // A zero count, a zero cost and an age of zero or less empty the cache outright, without asking
  // whether it is within the limit. That question would keep these entries in the cost case, as
  // their total of 0 is not above 0.
  const std::function<void(MVMemoryCache&)> trims[] = {
      [](MVMemoryCache& c) { c.trimToCount(0); },    [](MVMemoryCache& c) { c.trimToCost(0); },
      [](MVMemoryCache& c) { c.trimToAge(0); },      [](MVMemoryCache& c) { c.trimToAge(-1); },
      [](MVMemoryCache& c) { c.trimToAge(-1e300); },
  };
  for (const auto& trim : trims) {
    auto cache = MVMemoryCache::init();
    cache->setObject(Value(1), Value("a"), 0);  // cost 0: the cost trim empties anyway
    cache->setObject(Value(2), Value("b"), 0);
    trim(*cache);
    EXPECT_EQ(cache->totalCount(), 0u);
    EXPECT_EQ(cache->totalCost(), 0u);
  }
}

TEST(MVMemoryCacheTest, TrimsRemoveFromTheTail) {
  auto cache = MVMemoryCache::init();
  for (int i = 0; i < 6; i++) cache->setObject(Value(i), Value(i), 10);
  // From the head the order is now 0, 5, 4, 3, 2, 1. Trimming to 4 entries drops 1 and 2, and the
  // cost trim then drops 3 and 4: 40, 30, 20, the first total not above 25.
  cache->objectForKey(Value(0));  // 0 becomes the most recent
  cache->trimToCount(4);
  EXPECT_EQ(cache->totalCount(), 4u);
  EXPECT_FALSE(cache->containsObjectForKey(Value(1)));
  EXPECT_FALSE(cache->containsObjectForKey(Value(2)));
  EXPECT_TRUE(cache->containsObjectForKey(Value(0)));
  cache->trimToCost(25);
  EXPECT_EQ(cache->totalCost(), 20u);
  EXPECT_TRUE(cache->containsObjectForKey(Value(5)));
  EXPECT_TRUE(cache->containsObjectForKey(Value(0)));
  cache->trimToCount(100);  // within the limit: nothing
  cache->trimToCost(100);
  EXPECT_EQ(cache->totalCount(), 2u);
}

TEST(MVMemoryCacheTest, AgeBoundaryKeepsAnEntryExactlyThatOld) {
  auto cache = MVMemoryCache::init();
  cache->setObject(Value("a"), Value("a"));
  double setA = os::dispatch::mediaTime();
  os::testing::advance(2);
  cache->setObject(Value("b"), Value("b"));
  os::testing::advance(1);
  // Worked out by the same subtraction of media times as in the trim, so both sides round alike
  // and the boundary can be tested exactly. Writing 3 here could differ in the last bit.
  double ageOfA = os::dispatch::mediaTime() - setA;
  cache->trimToAge(ageOfA);  // exactly that old: stays
  EXPECT_EQ(cache->totalCount(), 2u);
  // The nearest double below the age of a: the smallest step that turns "exactly that old" into
  // "too old". b, about 1 s old, stays.
  cache->trimToAge(std::nextafter(ageOfA, 0.0));
  EXPECT_EQ(keysIn(*cache, {"a", "b"}), (std::vector<std::string>{"b"}));
  // A read refreshes the time.
  os::testing::advance(5);
  cache->objectForKey(Value("b"));
  cache->trimToAge(1);
  EXPECT_TRUE(cache->containsObjectForKey(Value("b")));
}

// Under the real clock entries are stamped from a coarse clock; the stamps
// stay on the media clock's scale, also after the manual clock was in use, so
// ages read across a change of clock are right.
TEST(MVMemoryCacheTest, RealClockStampsAreMediaTime) {
  auto cache = MVMemoryCache::init();
  cache->setObject(Value("manual"), Value("manual"));  // stamped by the manual clock
  os::testing::advance(500);  // the manual clock runs ahead of the real one
  os::testing::useRealClock();
  // The first stamp under the real clock after a manual one works out the coarse clock's offset to
  // media time again. With the old offset this entry would not be placed some 500 s after
  // "manual", and the trim below would misjudge its age.
  cache->setObject(Value("real"), Value("real"));
  os::testing::useManualClock();  // media time goes on from where it is
  cache->trimToAge(60);           // "manual" is 500 s old, "real" about 1 s
  EXPECT_EQ(keysIn(*cache, {"manual", "real"}), (std::vector<std::string>{"real"}));
  os::testing::advance(120);
  cache->trimToAge(60);
  EXPECT_EQ(cache->totalCount(), 0u);
}

TEST(MVMemoryCacheTest, NotificationsCallTheBlockFirstThenEmptyWhenFlagged) {
  struct Case {
    const char* notification;
    bool flag;
  };
  const Case cases[] = {
      {os::ui::kApplicationDidReceiveMemoryWarningNotification, true},
      {os::ui::kApplicationDidReceiveMemoryWarningNotification, false},
      {os::ui::kApplicationDidEnterBackgroundNotification, true},
      {os::ui::kApplicationDidEnterBackgroundNotification, false},
  };
  for (const auto& c : cases) {
    auto cache = MVMemoryCache::init();
    bool warning =
        std::string(c.notification) == os::ui::kApplicationDidReceiveMemoryWarningNotification;
    if (warning) {
      cache->setShouldRemoveAllObjectsOnMemoryWarning(c.flag);
    } else {
      cache->setShouldRemoveAllObjectsWhenEnteringBackground(c.flag);
    }
    std::vector<uint64_t> countsSeenByBlock;
    std::vector<std::string> calls;
    auto block = [&](MVMemoryCache& seen) {
      EXPECT_EQ(&seen, cache.get());
      countsSeenByBlock.push_back(seen.totalCount());
    };
    // Both blocks are installed in every case, so a notification that reached the wrong one would
    // show up in calls.
    cache->setDidReceiveMemoryWarningBlock([&](MVMemoryCache& seen) {
      calls.push_back("warning");
      block(seen);
    });
    cache->setDidEnterBackgroundBlock([&](MVMemoryCache& seen) {
      calls.push_back("background");
      block(seen);
    });
    cache->setObject(Value(1), Value("a"));
    // Any sender.
    os::foundation::NotificationCenter::defaultCenter().post(c.notification, Value("someone"));
    EXPECT_EQ(calls, std::vector<std::string>{warning ? "warning" : "background"});
    // A count of 1 seen inside the block proves that it ran before the cache was emptied. No queue
    // is pumped here, so block and removal must both be done when post returns.
    EXPECT_EQ(countsSeenByBlock, std::vector<uint64_t>{1});
    EXPECT_EQ(cache->totalCount(), c.flag ? 0u : 1u) << c.notification << " " << c.flag;
  }
}

TEST(MVMemoryCacheTest, NotificationsReachNoReleasedCache) {
  auto cache = MVMemoryCache::init();
  int calls = 0;
  cache->setDidReceiveMemoryWarningBlock([&](MVMemoryCache&) { calls++; });
  cache.reset();
  os::ui::Application::sharedInstance().receiveMemoryWarning();
  EXPECT_EQ(calls, 0);
}

TEST(MVMemoryCacheTest, Description) {
  auto cache = MVMemoryCache::init();
  char address[32];
  // The expected address comes from the C library's %p, so description has to print the pointer in
  // that same form.
  std::snprintf(address, sizeof address, "%p", static_cast<void*>(cache.get()));
  EXPECT_EQ(cache->description(), std::string("<MVMemoryCache: ") + address + ">");
  cache->setName("images");
  EXPECT_EQ(cache->name(), "images");
  EXPECT_EQ(cache->description(), std::string("<MVMemoryCache: ") + address + "> (images)");
}

// The release rule: where the last reference to a removed value goes.
enum class Where { Main, Worker, Caller };

TEST(MVMemoryCacheTest, ReleaseRule) {
  struct Case {
    bool async;
    bool onMain;
    bool callFromWorker;
    Where where;
  };
  // Asynchronous release goes to a queue, even when the caller is already on the main thread.
  // Synchronous release drops the value in the caller, except when the main thread is asked for
  // from another thread: then it has to wait for the main queue.
  const Case cases[] = {
      {true, true, false, Where::Main},     {true, false, false, Where::Worker},
      {false, true, true, Where::Main},     {false, true, false, Where::Caller},
      {false, false, false, Where::Caller}, {false, false, true, Where::Caller},
  };
  // Each way of removing: by key, by eviction over the count limit, all at once.
  const std::function<void(MVMemoryCache&)> removals[] = {
      [](MVMemoryCache& c) { c.removeObjectForKey(Value("k")); },
      [](MVMemoryCache& c) {
        // Lowered just before the insertion, so that adding "other" makes two entries against a
        // limit of 1 and k, the tail, is evicted inside setObject.
        c.setCountLimit(1);
        c.setObject(Value("other"), Value("other"));
      },
      [](MVMemoryCache& c) { c.removeAllObjects(); },
  };
  const auto mainThread = std::this_thread::get_id();
  int index = 0;
  for (const auto& c : cases) {
    for (const auto& remove : removals) {
      // Six cases with three removals give traces 0 to 17. Dividing by 3 finds the case and the
      // remainder the removal: trace 7 is case 2, removal 1, the eviction.
      SCOPED_TRACE(index++);
      auto record = std::make_shared<DeathRecord>();
      auto cache = MVMemoryCache::init();
      cache->setReleaseAsynchronously(c.async);
      cache->setReleaseOnMainThread(c.onMain);
      cache->setObject(probe(record), Value("k"));
      std::thread::id caller = mainThread;
      if (c.callFromWorker) {
        std::thread worker([&] {
          caller = std::this_thread::get_id();
          remove(*cache);
        });
        // The join also makes the worker's write to caller visible before it is read below.
        worker.join();
      } else {
        remove(*cache);
      }
      if (c.where == Where::Caller) {
        ASSERT_EQ(record->count(), 1u);  // dropped before the call returned
        EXPECT_EQ(record->last(), caller);
        continue;
      }
      if (c.where == Where::Main) {
        EXPECT_EQ(record->count(), 0u);  // waits for the main queue
      }
      os::testing::runUntilIdle();
      ASSERT_EQ(record->count(), 1u);
      if (c.where == Where::Main) {
        EXPECT_EQ(record->last(), mainThread);
      } else {
        EXPECT_NE(record->last(), mainThread);
        EXPECT_NE(record->last(), caller);
      }
    }
  }
}

TEST(MVMemoryCacheTest, TrimmedBatchesAreAlwaysQueued) {
  for (bool onMain : {false, true}) {
    auto record = std::make_shared<DeathRecord>();
    auto cache = MVMemoryCache::init();
    // Set to false to show that trims ignore it: they hand their batch over with the main-thread
    // flag alone, so even a trim on this thread does not drop the values itself.
    cache->setReleaseAsynchronously(false);  // does not apply to trims
    cache->setReleaseOnMainThread(onMain);
    for (int i = 0; i < 3; i++) cache->setObject(probe(record), Value(i));
    cache->trimToCount(1);
    // Worker queues run at once on their threads; the main queue waits to be pumped.
    if (onMain) {
      EXPECT_EQ(record->count(), 0u);
    }
    EXPECT_EQ(cache->totalCount(), 1u);
    os::testing::runUntilIdle();
    // Trimming three entries to one removes keys 0 and 1; the probe under key 2 is still held by
    // the cache.
    ASSERT_EQ(record->count(), 2u);
    EXPECT_EQ(record->last() == std::this_thread::get_id(), onMain);
  }
}

TEST(MVMemoryCacheTest, ReleasingTheCacheDisposesOfItsValues) {
  auto record = std::make_shared<DeathRecord>();
  auto cache = MVMemoryCache::init();
  cache->setObject(probe(record), Value(1));
  cache->setObject(probe(record), Value(2));
  // The destructor empties the map and hands the values to the same release rule as
  // removeAllObjects. With the default flags they die on a worker queue, hence the wait before
  // counting.
  cache.reset();
  os::testing::runUntilIdle();
  EXPECT_EQ(record->count(), 2u);
}

TEST(MVMemoryCacheTest, ConcurrentUseKeepsTheTotals) {
  auto cache = MVMemoryCache::init();
  cache->setCountLimit(50);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; i++) {
        // 7 and 120 share no factor, so each thread walks through all 120 keys, shifted by t. The
        // threads thus meet on the same keys at different steps, mixing removals, writes and reads
        // of one entry.
        int k = (i * 7 + t) % 120;
        if (i % 10 == 0) {
          cache->removeObjectForKey(Value(k));
        } else if (i % 3 == 0) {
          // The cost is 1 throughout, so the total cost must equal the number of entries; an
          // update lost between threads would make the two differ.
          cache->setObject(Value(i), Value(k), 1);
        } else {
          cache->objectForKey(Value(k));
        }
        // Runs at steps 0, 500, 1000 and 1500 of each thread, so trims have to compete for the
        // lock with the other threads' calls.
        if (i % 500 == 0) cache->trimToCount(40);
      }
    });
  }
  for (auto& t : threads) t.join();
  os::testing::runUntilIdle();
  uint64_t count = 0;
  for (int k = 0; k < 120; k++) count += cache->containsObjectForKey(Value(k)) ? 1 : 0;
  EXPECT_EQ(cache->totalCount(), count);
  EXPECT_EQ(cache->totalCost(), count);
  // An insertion that passes the limit evicts one node under the same hold of the lock, so the
  // count is never above 50 once the lock is free.
  EXPECT_LE(count, 50u);
}

}  // namespace
