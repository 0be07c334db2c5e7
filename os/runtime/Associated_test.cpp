/*
 * Checks slots attached by key to os::Object instances: lookup per object, key and type, refusal
 * for objects that no shared_ptr owns, the moment contents are released, and use from several
 * threads. The slots sit in one process-wide table, so entries left by one test can still be there
 * in the next. Release is observed through a live-instance counter or through a destructor's side
 * effect.
 */
#include "os/runtime/Associated.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace runtime_test {
namespace {

using os::Value;
using namespace os::runtime;

// Counts its living instances in a counter owned by the test, which has to outlive every tracker.
struct Tracker {
  explicit Tracker(std::atomic<int>* alive) : alive(alive) { ++*alive; }
  ~Tracker() { --*alive; }
  std::atomic<int>* alive;
};

TEST(Associated, ValuesAndObjectsByKey) {
  auto a = std::make_shared<os::Object>();
  auto b = std::make_shared<os::Object>();
  EXPECT_TRUE(setAssociatedValue(*a, "tag", Value(5)));
  EXPECT_EQ(associatedValue(*a, "tag"), Value(5));
  EXPECT_TRUE(associatedValue(*b, "tag").isNil());  // per object
  EXPECT_TRUE(associatedValue(*a, "other").isNil());

  auto text = std::make_shared<std::string>("attached");
  EXPECT_TRUE(setAssociatedObject(*a, "text", text));
  EXPECT_EQ(associatedObject<std::string>(*a, "text"), text);
  EXPECT_EQ(associatedObject<int>(*a, "text"), nullptr);  // read as another type
  EXPECT_TRUE(associatedValue(*a, "text").isNil());
  EXPECT_EQ(associatedObject<std::string>(*a, "tag"), nullptr);

  EXPECT_TRUE(setAssociatedValue(*a, "tag", Value()));  // nil removes
  EXPECT_TRUE(associatedValue(*a, "tag").isNil());
  EXPECT_TRUE(setAssociatedObject(*a, "text", std::shared_ptr<std::string>()));
  EXPECT_EQ(associatedObject<std::string>(*a, "text"), nullptr);
}

TEST(Associated, RefusedForObjectsNotOwnedBySharedPtr) {
  os::Object onStack;
  EXPECT_FALSE(setAssociatedValue(onStack, "k", Value(1)));
  EXPECT_TRUE(associatedValue(onStack, "k").isNil());
  EXPECT_FALSE(setAssociatedObject(onStack, "k", std::make_shared<int>(1)));
}

TEST(Associated, ContentsAreReleasedWithTheObject) {
  std::atomic<int> alive{0};
  {
    auto owner = std::make_shared<os::Object>();
    // The slot receives the only reference to the tracker, so the count drops to 0 exactly when
    // the slot lets go.
    setAssociatedObject(*owner, "tracker", std::make_shared<Tracker>(&alive));
    EXPECT_EQ(alive, 1);
    removeAssociatedObjects(*owner);
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(associatedObject<Tracker>(*owner, "tracker"), nullptr);
  }

  // Without an explicit removal the slots of a dead object go with later
  // changes to the table.
  auto dying = std::make_shared<os::Object>();
  setAssociatedObject(*dying, "tracker", std::make_shared<Tracker>(&alive));
  std::weak_ptr<os::Object> watch = dying;
  dying.reset();
  EXPECT_TRUE(watch.expired());
  std::vector<std::shared_ptr<os::Object>> others;
  // The others stay alive, so their entries pile up until creating one triggers a sweep. If the
  // dead object's entry is the only one and the threshold is 16, i = 0 to 14 fill the table to 16
  // entries and i = 15 sweeps first.
  for (int i = 0; i < 1000 && alive != 0; ++i) {
    others.push_back(std::make_shared<os::Object>());
    setAssociatedValue(*others.back(), "n", Value(i));
  }
  EXPECT_EQ(alive, 0);
  for (auto& o : others) removeAssociatedObjects(*o);
}

TEST(Associated, ObjectsThatReleaseSlotsWhenDestroyedDoNotDeadlock) {
  // A slot whose contents, when released, touch the slots of another object.
  struct Toucher {
    std::shared_ptr<os::Object> other;
    ~Toucher() { setAssociatedValue(*other, "touched", Value(true)); }
  };
  auto other = std::make_shared<os::Object>();
  auto owner = std::make_shared<os::Object>();
  auto toucher = std::make_shared<Toucher>();
  toucher->other = other;
  // Moved, so that the slot is the sole owner and clearing it below runs the destructor.
  setAssociatedObject(*owner, "t", std::move(toucher));
  setAssociatedObject(*owner, "t", std::shared_ptr<Toucher>());  // releases it
  EXPECT_EQ(associatedValue(*other, "touched"), Value(true));
  removeAssociatedObjects(*other);
}

std::string key(int n) { return std::string("k").append(std::to_string(n)); }

TEST(Associated, ThreadSafe) {
  std::vector<std::shared_ptr<os::Object>> shared;
  for (int i = 0; i < 8; ++i) shared.push_back(std::make_shared<os::Object>());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&shared, t] {
      for (int i = 0; i < 500; ++i) {
        auto& object = *shared[static_cast<std::size_t>(i) % shared.size()];
        setAssociatedValue(object, key(t), Value(i));
        (void)associatedValue(object, key((t + 1) % 4));
        // Each of these dies with its iteration and leaves an expired entry for a later sweep, in
        // whichever thread that happens.
        auto mine = std::make_shared<os::Object>();  // short-lived objects
        setAssociatedValue(*mine, "x", Value(i));
      }
    });
  }
  for (auto& th : threads) th.join();
  // Every thread writes its own key on object 3 at i = 3, 11, ... 499, so all four keys must hold
  // a number.
  for (int t = 0; t < 4; ++t) {
    EXPECT_TRUE(associatedValue(*shared[3], key(t)).isNumber());
  }
  for (auto& o : shared) removeAssociatedObjects(*o);
}

}  // namespace
}  // namespace runtime_test
