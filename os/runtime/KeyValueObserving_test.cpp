/*
 * The tests wrap ordinary member writes in willChange and didChange calls and record what the
 * observers are told. Nothing watches the members themselves: the values in a change come from
 * by-name reads made at the two announcements. The cases cover matching by key and observer,
 * nesting, removal during delivery, and the observations that are refused.
 */
#include "os/runtime/KeyValueObserving.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "os/runtime/TestClasses_test.h"

namespace runtime_test {
namespace {

using os::Value;
using os::runtime::KeyValueChange;

// Stores a copy of each change its block is given. The block keeps this object's address, so a
// Heard must stay in place and alive for as long as announcements can reach it.
struct Heard {
  std::vector<KeyValueChange> changes;
  os::runtime::KeyValueObserver block() {
    return [this](os::Object&, const KeyValueChange& c) { changes.push_back(c); };
  }
};

TEST(KeyValueObserving, ObserversOfAKeyHearTheValuesBeforeAndAfter) {
  auto person = std::make_shared<Person>();
  person->name = "Ann";
  Heard heard, other;
  // Only the addresses of these ints matter, as observer identities; their values are not used.
  int observer = 0, otherObserver = 0;
  ASSERT_TRUE(os::runtime::addObserver(*person, &observer, "name", heard.block()));
  ASSERT_TRUE(os::runtime::addObserver(*person, &otherObserver, "age", other.block()));
  EXPECT_EQ(os::runtime::observationCount(*person, "name"), 1u);

  os::runtime::willChangeValueForKey(*person, "name");
  person->name = "Bob";
  os::runtime::didChangeValueForKey(*person, "name");
  ASSERT_EQ(heard.changes.size(), 1u);
  EXPECT_EQ(heard.changes[0].key, "name");
  EXPECT_EQ(heard.changes[0].oldValue, Value("Ann"));
  EXPECT_EQ(heard.changes[0].newValue, Value("Bob"));
  EXPECT_TRUE(other.changes.empty());  // another key

  // A key the class does not know (a slot kept outside it): told, values nil.
  ASSERT_TRUE(os::runtime::addObserver(*person, &observer, "MV_header", heard.block()));
  // Nothing is written between the two calls: observers are told even when the values before and
  // after are equal.
  os::runtime::willChangeValueForKey(*person, "MV_header");
  os::runtime::didChangeValueForKey(*person, "MV_header");
  ASSERT_EQ(heard.changes.size(), 2u);
  EXPECT_EQ(heard.changes[1].key, "MV_header");
  EXPECT_TRUE(heard.changes[1].oldValue.isNil());
  EXPECT_TRUE(heard.changes[1].newValue.isNil());

  // Removal by key, then of every key; removing again does nothing.
  os::runtime::removeObserver(*person, &observer, "name");
  os::runtime::willChangeValueForKey(*person, "name");
  os::runtime::didChangeValueForKey(*person, "name");
  // The count stays at two because the last announcement found no observer of "name" left.
  EXPECT_EQ(heard.changes.size(), 2u);
  os::runtime::removeObserver(*person, &observer);
  os::runtime::removeObserver(*person, &observer);
  EXPECT_EQ(os::runtime::observationCount(*person, "MV_header"), 0u);
  // Removal without a key took only the entries of the given observer; the one registered with the
  // other identity remains.
  EXPECT_EQ(os::runtime::observationCount(*person, "age"), 1u);
}

TEST(KeyValueObserving, AnnouncementsNestAndUnpairedOnesAreQuiet) {
  auto person = std::make_shared<Person>();
  person->age = 1;
  Heard heard;
  int observer = 0;
  os::runtime::addObserver(*person, &observer, "age", heard.block());

  os::runtime::didChangeValueForKey(*person, "age");  // no willChange: nothing
  EXPECT_TRUE(heard.changes.empty());

  os::runtime::willChangeValueForKey(*person, "age");
  person->age = 2;
  // Opens a second entry for the same key, which records 2 while the first still holds 1.
  os::runtime::willChangeValueForKey(*person, "age");
  person->age = 3;
  os::runtime::didChangeValueForKey(*person, "age");  // the inner pair: 2 -> 3
  os::runtime::didChangeValueForKey(*person, "age");  // the outer pair: 1 -> 3
  ASSERT_EQ(heard.changes.size(), 2u);
  EXPECT_EQ(heard.changes[0].oldValue, Value(2));
  EXPECT_EQ(heard.changes[0].newValue, Value(3));
  EXPECT_EQ(heard.changes[1].oldValue, Value(1));
  // The outer pair reports 1 to 3, not 1 to 2, because the new value is read when its own
  // didChange arrives.
  EXPECT_EQ(heard.changes[1].newValue, Value(3));
}

TEST(KeyValueObserving, ObserversMayRemoveEachOtherWhileBeingTold) {
  auto person = std::make_shared<Person>();
  int first = 0, second = 0;
  std::vector<std::string> calls;
  os::runtime::addObserver(*person, &first, "name", [&](os::Object& o, const KeyValueChange&) {
    calls.push_back("first");
    // By now the list of observers to tell has been copied with the second one in it, and only the
    // cleared flag keeps that one from being called. The call also takes the table's lock, so it
    // would hang if observers were run while it was held.
    os::runtime::removeObserver(o, &second);
  });
  os::runtime::addObserver(*person, &second, "name",
                           [&](os::Object&, const KeyValueChange&) { calls.push_back("second"); });
  os::runtime::willChangeValueForKey(*person, "name");
  os::runtime::didChangeValueForKey(*person, "name");
  // This result relies on the order of registration: had the second observer been added first, it
  // would have been called before its removal.
  EXPECT_EQ(calls, std::vector<std::string>{"first"});
}

TEST(KeyValueObserving, NeedsAnObjectOwnedBySharedPtrAndAnObserverBlock) {
  // No shared_ptr owns this object, so no observation table can be attached to it.
  Person onStack;
  int observer = 0;
  EXPECT_FALSE(os::runtime::addObserver(onStack, &observer, "name",
                                        [](os::Object&, const KeyValueChange&) {}));
  // With no table, both announcements return before reading a value.
  os::runtime::willChangeValueForKey(onStack, "name");  // harmless
  os::runtime::didChangeValueForKey(onStack, "name");
  auto person = std::make_shared<Person>();
  // The nullptr becomes an empty std::function, which is refused before a table is made.
  EXPECT_FALSE(os::runtime::addObserver(*person, &observer, "name", nullptr));
  EXPECT_EQ(os::runtime::observationCount(*person, "name"), 0u);
}

}  // namespace
}  // namespace runtime_test
