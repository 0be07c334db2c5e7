/*
 * Drives a NotificationCenter built inside each test, so no observation carries over from one test
 * to the next. The blocks write to locals captured by reference, and the checks compare those
 * locals after each post. Posts without a queue have run their blocks by the time post returns;
 * the main-queue test has to call runUntilIdle before it sees a call. Where a post comes from a
 * second thread, that thread is joined before its results are read, which is what makes the plain
 * counters usable without a lock.
 */
#include "os/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "os/dispatch/Testing.h"

namespace os::foundation {
namespace {

// Adds nothing to os::Object, because only its identity matters: two instances are two different
// senders. It also serves as the weakly held observer further down.
struct Sender : os::Object {};

TEST(NotificationCenter, DeliversByNameAndSenderOnThePostingThread) {
  NotificationCenter center;
  auto sender = std::make_shared<Sender>();
  auto other = std::make_shared<Sender>();
  // Comparing the whole vector checks the order of the calls too: blocks are expected in the order
  // they were registered.
  std::vector<std::string> seen;
  auto byName =
      center.addObserverForName("ZELTGIFTPAYNotification", nullptr, nullptr,
                                [&](const Notification& n) { seen.push_back("name:" + n.name); });
  auto bySender =
      center.addObserverForName("ZELTGIFTPAYNotification", sender.get(), nullptr,
                                [&](const Notification& n) { seen.push_back("sender:" + n.name); });
  auto everything = center.addObserverForName(
      "", nullptr, nullptr, [&](const Notification& n) { seen.push_back("all:" + n.name); });
  // A default-constructed id stands for no thread, so the final comparison also fails if the block
  // never ran.
  std::thread::id deliveredOn;
  auto thread = center.addObserverForName("threaded", nullptr, nullptr, [&](const Notification&) {
    deliveredOn = std::this_thread::get_id();
  });

  center.post("ZELTGIFTPAYNotification", Value(sender), Value::dict({{"order_id", Value("1")}}));
  EXPECT_EQ(seen, (std::vector<std::string>{"name:ZELTGIFTPAYNotification",
                                            "sender:ZELTGIFTPAYNotification",
                                            "all:ZELTGIFTPAYNotification"}));
  seen.clear();
  // The second sender has the same type but another address, so the observation limited to the
  // first one stays silent.
  center.post("ZELTGIFTPAYNotification", Value(other));
  EXPECT_EQ(seen, (std::vector<std::string>{"name:ZELTGIFTPAYNotification",
                                            "all:ZELTGIFTPAYNotification"}));
  seen.clear();
  center.post("Unrelated");
  EXPECT_EQ(seen, (std::vector<std::string>{"all:Unrelated"}));

  std::thread poster([&] { center.post("threaded"); });
  // Has to be read before the join, since a joined std::thread reports the id of no thread.
  auto posterId = poster.get_id();
  poster.join();
  EXPECT_EQ(deliveredOn, posterId);
}

TEST(NotificationCenter, NotificationCarriesObjectAndUserInfo) {
  NotificationCenter center;
  Notification received;
  auto token = center.addObserverForName("n", nullptr, nullptr,
                                         [&](const Notification& n) { received = n; });
  // The posted object is a dictionary value here, not a referenced os::Object. The block copies
  // the whole notification out, so the checks can run after the post has returned.
  Value notice = Value::dict({{"good_name", Value("gems")}});
  center.post("n", notice, Value::dict({{"ZELTProgressHUDStatusUserInfoKey", Value("Loading")}}));
  EXPECT_EQ(received.name, "n");
  EXPECT_TRUE(received.object.isEqual(notice));
  EXPECT_EQ(received.userInfo["ZELTProgressHUDStatusUserInfoKey"].str(), "Loading");
}

TEST(NotificationCenter, DestroyingTheTokenRemovesTheObservation) {
  NotificationCenter center;
  int calls = 0;
  {
    // The inner scope ends the token's life: the post inside it brings the count to 1, and the
    // post after it must leave it there.
    auto token =
        center.addObserverForName("n", nullptr, nullptr, [&](const Notification&) { ++calls; });
    EXPECT_TRUE(token.isActive());
    center.post("n");
  }
  center.post("n");
  EXPECT_EQ(calls, 1);

  auto token =
      center.addObserverForName("n", nullptr, nullptr, [&](const Notification&) { ++calls; });
  // After the move only the new token owns the observation, which is still registered. The next
  // post therefore raises the count from 1 to 2, and the one after reset() adds nothing.
  ObservationToken moved = std::move(token);
  EXPECT_FALSE(token.isActive());
  center.post("n");
  moved.reset();
  EXPECT_FALSE(moved.isActive());
  center.post("n");
  EXPECT_EQ(calls, 2);
}

TEST(NotificationCenter, RemoveObserverRemovesEveryObservationOfTheKey) {
  NotificationCenter center;
  int facade = 0, grid = 0;
  // Only the addresses of these two ints are used, as keys; their values play no part.
  int facadeKey = 0, gridKey = 0;
  center.addObserver(&facadeKey, "a", nullptr, [&](const Notification&) { ++facade; });
  center.addObserver(&facadeKey, "b", nullptr, [&](const Notification&) { ++facade; });
  center.addObserver(&gridKey, "a", nullptr, [&](const Notification&) { ++grid; });
  center.post("a");
  center.post("b");
  EXPECT_EQ(facade, 2);
  // Takes away "a" but keeps "b" for the same key, so the next two posts add one to facade (2 to
  // 3). The other key also observes "a" and is untouched: grid gets one call in each of the three
  // rounds.
  center.removeObserver(&facadeKey, "a", nullptr);
  center.post("a");
  center.post("b");
  EXPECT_EQ(facade, 3);
  center.removeObserver(&facadeKey);
  center.post("a");
  center.post("b");
  EXPECT_EQ(facade, 3);
  EXPECT_EQ(grid, 3);
}

TEST(NotificationCenter, AWeaklyHeldObserverIsNotCalledOnceDestroyed) {
  NotificationCenter center;
  int calls = 0;
  auto observer = std::make_shared<Sender>();
  center.addObserver(observer, "n", nullptr, [&](const Notification&) { ++calls; });
  center.post("n");
  // Drops the last strong reference. The block does not capture the observer, as that would keep
  // it alive and the second post would still count.
  observer.reset();
  center.post("n");
  EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, ObservationRemovedDuringAPostIsNotCalledByIt) {
  NotificationCenter center;
  int secondCalls = 0;
  // Declared before the first block so that the block can refer to it, and filled in only
  // afterwards. The first observation is registered earlier and so is called earlier, removing
  // this one while the same post is still under way.
  ObservationToken second;
  auto first = center.addObserverForName("n", nullptr, nullptr,
                                         [&](const Notification&) { second.reset(); });
  second =
      center.addObserverForName("n", nullptr, nullptr, [&](const Notification&) { ++secondCalls; });
  center.post("n");
  EXPECT_EQ(secondCalls, 0);

  // A block may remove itself and post again without deadlock.
  int selfCalls = 0;
  ObservationToken self;
  self = center.addObserverForName("again", nullptr, nullptr, [&](const Notification&) {
    ++selfCalls;
    // Removal comes before the nested post: in the other order the block would keep calling itself
    // without end.
    self.reset();
    center.post("again");
  });
  center.post("again");
  EXPECT_EQ(selfCalls, 1);
}

TEST(NotificationCenter, QueuedDeliveryRunsOnTheQueueAndNotAfterRemoval) {
  NotificationCenter center;
  int calls = 0;
  auto token =
      center.addObserverForName("n", nullptr, dispatch::mainQueue(), [&](const Notification&) {
        EXPECT_TRUE(dispatch::isMainThread());
        ++calls;
      });
  // The join ensures the post has returned, so a count of 0 shows that the call was put off and
  // not merely slow to arrive.
  std::thread([&] { center.post("n"); }).join();
  EXPECT_EQ(calls, 0) << "queued, not run on the posting thread";
  os::testing::runUntilIdle();
  EXPECT_EQ(calls, 1);

  center.post("n");
  token.reset();  // the queued call is still pending
  os::testing::runUntilIdle();
  EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, RemovalWaitsForACallRunningOnAnotherThread) {
  // The block runs on a poster thread when the observer is removed from this
  // one. The removal must not return while the block still runs (the block
  // may use state that its owner frees right after removing it). The block
  // watches for a premature return for a bounded time; a sound removal
  // returns only after the block has finished, so the watch always ends
  // without seeing one.
  NotificationCenter center;
  // Guards the three flags below, which the test thread and the poster thread share.
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false, removalReturned = false, sawEarlyReturn = false;
  auto token = center.addObserverForName("tick", nullptr, nullptr, [&](const Notification&) {
    std::unique_lock lock(mutex);
    entered = true;
    changed.notify_all();
    // Waiting releases the mutex, so the test thread can see that the block was entered and could
    // report an early return. The result is the predicate's value: false when the 200 ms run out,
    // true if the removal came back first.
    sawEarlyReturn =
        changed.wait_for(lock, std::chrono::milliseconds(200), [&] { return removalReturned; });
  });
  std::thread poster([&] { center.post("tick"); });
  {
    std::unique_lock lock(mutex);
    // Without this wait the removal could win the race against the post, and no call would be
    // running for it to wait for. The predicate covers a notification sent before the wait began.
    changed.wait(lock, [&] { return entered; });
  }
  // Called with the mutex released, because the block must take it again to finish; holding it
  // here would deadlock.
  token.reset();
  {
    std::lock_guard lock(mutex);
    removalReturned = true;
    changed.notify_all();
  }
  poster.join();
  EXPECT_FALSE(sawEarlyReturn);

  // And once removed, a post on another thread does not call it.
  int calls = 0;
  auto second =
      center.addObserverForName("tick", nullptr, nullptr, [&](const Notification&) { ++calls; });
  second.reset();
  std::thread([&] { center.post("tick"); }).join();
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace os::foundation
