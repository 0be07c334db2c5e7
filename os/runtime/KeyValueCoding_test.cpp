/*
 * These tests drive the by-name calls against shared sample classes and check the outcome in the
 * C++ members as well as through further by-name reads. One error pointer is often reused across
 * calls, so the checks also show that a success clears what an earlier failure left behind.
 */
#include "os/runtime/KeyValueCoding.h"

#include <gtest/gtest.h>

#include "os/base/Error.h"
#include "os/runtime/TestClasses_test.h"

namespace runtime_test {
namespace {

using os::ErrorPtr;
using os::Value;
using namespace os::runtime;

TEST(KeyValueCoding, ReadsAndWritesByNameThroughTheObjectsClass) {
  auto student = std::make_shared<Student>();
  ErrorPtr error;
  EXPECT_TRUE(setValueForKey(*student, "name", Value("Cy"), &error));
  EXPECT_TRUE(setValueForKey(*student, "school", Value("Tech"), &error));
  // "age" is the subclass's 64-bit redeclaration.
  EXPECT_TRUE(setValueForKey(*student, "age", Value(std::int64_t{1} << 40), &error));
  EXPECT_EQ(error, nullptr);
  EXPECT_EQ(student->name, "Cy");
  EXPECT_EQ(student->school, "Tech");
  EXPECT_EQ(student->age64, std::int64_t{1} << 40);
  // The other age member keeps 0, which shows that the write reached only the redeclared property.
  // The value 1 << 40 is 1099511627776, beyond 32 bits, so a narrowed copy would show in the check
  // above.
  EXPECT_EQ(student->age, 0);
  EXPECT_EQ(valueForKey(*student, "age"), Value(std::int64_t{1} << 40));
  // The expected text contains the name written above, so this read depends on that write.
  EXPECT_EQ(valueForKey(*student, "greeting"), Value("hello Cy"));

  // A nested object of another registered class.
  auto home = std::make_shared<Address>();
  EXPECT_TRUE(setValueForKey(*student, "home", Value(home)));
  // The read hands back the stored Address itself rather than a copy, so a write through it shows
  // in student->home.
  EXPECT_TRUE(setValueForKey(*valueForKey(*student, "home").object(), "city", Value("Oslo")));
  EXPECT_EQ(student->home->city, "Oslo");
}

TEST(KeyValueCoding, UnknownKeys) {
  auto person = std::make_shared<Person>();
  ErrorPtr error;
  EXPECT_FALSE(setValueForKey(*person, "nickname", Value("x"), &error));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), kUnknownKey);
  EXPECT_NE(error->localizedDescription().find("nickname"), std::string::npos);
  // Nil alone cannot tell an unknown key from a property that holds nil; the error code makes the
  // difference.
  EXPECT_TRUE(valueForKey(*person, "nickname", &error).isNil());
  EXPECT_EQ(error->code(), kUnknownKey);

  // A class with "setValue:forUndefinedKey:" / "valueForUndefinedKey:" takes them.
  auto student = std::make_shared<Student>();
  // The pointer still holds the unknown-key error from above, so finding it null afterwards proves
  // that the fallback path resets it.
  EXPECT_TRUE(setValueForKey(*student, "id", Value(17), &error));
  EXPECT_EQ(error, nullptr);
  EXPECT_EQ(student->lastUndefinedKey, "id");
  EXPECT_EQ(student->lastUndefinedValue, Value(17));
  EXPECT_EQ(valueForKey(*student, "id"), Value("undefined id"));

  // Objects of unregistered classes only have NSObject's (no) properties.
  auto plain = std::make_shared<os::Object>();
  EXPECT_FALSE(setValueForKey(*plain, "name", Value("x"), &error));
  EXPECT_EQ(error->code(), kUnknownKey);
}

TEST(KeyValueCoding, SetValuesForKeysSetsWhatItCan) {
  auto person = std::make_shared<Person>();
  ErrorPtr error;
  // Two entries are refused for different reasons: "old" does not fit age, and "nope" is no
  // property. The code checked below therefore tells which refusal was kept.
  Value dict = Value::dict({{"name", "Di"}, {"age", "old"}, {"nope", 1}, {"vip", true}});
  EXPECT_FALSE(setValuesForKeys(*person, dict, &error));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), kTypeMismatch);  // the first failure
  EXPECT_EQ(person->name, "Di");
  EXPECT_EQ(person->age, 0);
  // The "vip" entry comes after both refusals, so this shows that the loop did not stop at them.
  EXPECT_TRUE(person->vip);

  EXPECT_TRUE(setValuesForKeys(*person, Value::dict({{"age", 3}}), &error));
  EXPECT_EQ(error, nullptr);
  EXPECT_EQ(person->age, 3);
  EXPECT_FALSE(setValuesForKeys(*person, Value::array({1}), &error));
  ASSERT_NE(error, nullptr);

  auto student = std::make_shared<Student>();
  // The "id" entry has no property but is taken by the fallback method, so the whole call still
  // succeeds.
  EXPECT_TRUE(setValuesForKeys(*student, Value::dict({{"id", "9"}, {"school", "S"}})));
  EXPECT_EQ(student->lastUndefinedKey, "id");
  EXPECT_EQ(student->school, "S");
}

TEST(KeyValueCoding, PerformsMethodsByName) {
  auto student = std::make_shared<Student>();
  EXPECT_TRUE(respondsToSelector(*student, "rename:"));
  EXPECT_TRUE(respondsToSelector(*student, "birthday"));
  EXPECT_FALSE(respondsToSelector(*student, "fly"));
  // Person lacks the fallback that Student has, which is why "nickname" was refused above while
  // "id" was accepted.
  EXPECT_FALSE(respondsToSelector(*std::make_shared<Person>(), "setValue:forUndefinedKey:"));

  EXPECT_EQ(perform(*student, "rename:", {Value("Ed")}), std::optional<Value>(Value(true)));
  EXPECT_EQ(student->name, "Ed");
  auto result = perform(*student, "birthday");
  // A filled optional holding nil means the method ran and had nothing to answer; an empty
  // optional, as for "fly" below, means there was no such method.
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->isNil());
  EXPECT_EQ(student->age, 1);
  EXPECT_FALSE(perform(*student, "fly").has_value());
}

}  // namespace
}  // namespace runtime_test
