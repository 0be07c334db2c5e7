/*
 * Exercises the slot table through its public calls alone. One test stores plain values and typed
 * pointers under the same keys and then overwrites and removes them. The other stores one
 * os::Object subclass and reads it back through several class types.
 */
#include "os/runtime/Slots.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace runtime_test {
namespace {

using os::Value;
using os::runtime::Slots;

TEST(Slots, ValuesAndTypedObjectsShareOneKeySpace) {
  Slots slots;
  slots.setValue("a", Value(1));
  slots.setObject("b", std::make_shared<std::string>("bee"));
  EXPECT_EQ(slots.value("a"), Value(1));
  EXPECT_EQ(*slots.object<std::string>("b"), "bee");
  // typeid ignores a top-level const, so the const and plain requests match the same slot and give
  // the same pointer.
  EXPECT_EQ(slots.object<const std::string>("b"), slots.object<std::string>("b"));
  EXPECT_EQ(slots.object<std::vector<char>>("b"), nullptr);  // no conversions
  EXPECT_TRUE(slots.value("b").isNil());
  // A slot filled by setValue is not reachable as a typed pointer, even when the type asked for is
  // Value itself.
  EXPECT_EQ(slots.object<Value>("a"), nullptr);
  EXPECT_EQ(slots.keys(), (std::vector<std::string>{"a", "b"}));

  slots.setObject("a", std::make_shared<int>(2));  // replaces the value
  EXPECT_TRUE(slots.value("a").isNil());
  EXPECT_EQ(*slots.object<int>("a"), 2);

  slots.setValue("b", Value());  // nil removes whatever is there
  EXPECT_FALSE(slots.contains("b"));
  slots.remove("a");
  EXPECT_TRUE(slots.keys().empty());
  slots.setValue("c", Value("x"));
  slots.removeAll();
  EXPECT_FALSE(slots.contains("c"));
}

TEST(Slots, ObjectsAreReadBackAsTheirBaseOrOwnClass) {
  class Base : public os::Object {};
  class Derived : public Base {};
  class Unrelated : public os::Object {};
  Slots slots;
  auto d = std::make_shared<Derived>();
  slots.setObject("o", d);
  // The pointers are compared by address after conversion to the base, so this proves the same
  // object came back, not a copy.
  EXPECT_EQ(slots.object<Base>("o"), d);
  EXPECT_EQ(slots.object<Derived>("o"), d);
  EXPECT_EQ(slots.object<os::Object>("o"), d);
  EXPECT_EQ(slots.object<Unrelated>("o"), nullptr);
  EXPECT_EQ(slots.value("o").object(), d);  // an object is a Value too
}

}  // namespace
}  // namespace runtime_test
