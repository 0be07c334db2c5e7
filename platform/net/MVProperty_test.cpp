/*
 * Exercises key paths and declared properties: parsing text into steps, following the steps
 * through nested values, storing alternatives per class, and reading or writing a model by
 * property name. Parsed steps are rendered back to text so that a whole path compares as one
 * string. The storage test works on its own MVProperty objects, while the read and write test uses
 * the shared ones.
 */
#include "platform/net/MVProperty.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/base/Describe.h"
#include "platform/net/MVTestModels_test.h"

namespace mvtest {
namespace {

// Joins the steps with spaces and puts index steps in brackets, so an index 1 reads "[1]" while a
// dictionary key 1 would read "1".
std::string stepsText(const std::vector<MVPropertyKey>& steps) {
  std::string out;
  for (const auto& s : steps) {
    if (!out.empty()) out += " ";
    out += s.type() == MVPropertyKeyTypeArray ? "[" + s.name() + "]" : s.name();
  }
  return out;
}

TEST(MVProperty, ParsesKeyPaths) {
  struct Case {
    const char* key;
    const char* steps;
  };
  // "list[-1]" still parses to an index step; the range is checked only when the step is applied
  // to a value.
  const std::vector<Case> cases = {
      {"name", "name"},          {"data.list[0].name", "data list [0] name"},
      {"a[1][2]", "a [1] [2]"},  {"[3]", "[3]"},
      {"a[1]b", "a [1]"},        {"a.b.c", "a b c"},
      {"list[-1]", "list [-1]"}, {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stepsText(MVProperty::propertyKeysWithStringKey(c.key)), c.steps) << c.key;
  }
}

TEST(MVProperty, LooksUpKeyPathSteps) {
  // The list holds a dictionary at 0 and the number 7 at 1, so paths can succeed, run past the end
  // or meet the wrong kind of value.
  Value reply = Value::dict(
      {{"data", Value::dict({{"list", Value::array({Value::dict({{"name", "a"}}), 7})}})},
       {"top", Value::array({1, 2})}});
  struct Case {
    const char* key;
    Value expected;
  };
  const std::vector<Case> cases = {
      {"data.list[0].name", Value("a")},
      {"data.list[1]", Value(7)},
      {"data.list[2]", Value()},       // beyond the array
      {"data.list[-1]", Value()},      // negative
      {"data[0]", Value()},            // a dictionary where an array is expected
      {"top.name", Value()},           // an array where a dictionary is expected
      {"data.list[1].name", Value()},  // a number where a dictionary is expected
      {"nothing.list", Value()},
  };
  for (const Case& c : cases) {
    // Starts as the whole reply and narrows by one step per turn: for "data.list[0].name" it
    // becomes the data dictionary, the list, its first element and then "a". A step that fails
    // leaves nil, and the steps after it keep it nil.
    Value v = reply;
    for (const MVPropertyKey& step : MVProperty::propertyKeysWithStringKey(c.key)) {
      v = step.valueInObject(v);
    }
    EXPECT_EQ(v, c.expected) << c.key;
    // The kind is compared separately, so the result does not rest on how equality treats values
    // of different kinds.
    EXPECT_EQ(v.kind(), c.expected.kind()) << c.key;
  }
  EXPECT_TRUE(MVPropertyKey("a", MVPropertyKeyTypeDictionary).valueInObject(Value()).isNil());
}

TEST(MVProperty, StoresKeyAlternativesPerClass) {
  const Class& user = *Class::named("MTUser");
  const Class& vip = *Class::named("MTVipUser");
  // A local object rather than the shared instance, whose stored keys would last until the process
  // ends and reach other tests.
  MVProperty p;
  p.setProperty(*user.property("nick"));
  p.setOriginKey(Value::array({"nick_name", "", "profile.nick", 3}), user);
  auto keys = p.propertyKeysForClass(user);
  ASSERT_NE(keys, nullptr);
  ASSERT_EQ(keys->size(), 2u);  // the empty text and the number store nothing
  EXPECT_EQ(stepsText((*keys)[0]), "nick_name");
  EXPECT_EQ(stepsText((*keys)[1]), "profile nick");
  // MTVipUser is a subclass of MTUser, yet it finds nothing: the lookup goes by the exact class
  // name and does not climb to the superclass.
  EXPECT_EQ(p.propertyKeysForClass(vip), nullptr);

  p.setOriginKey(Value("x.y"), vip);
  EXPECT_EQ(stepsText(p.propertyKeysForClass(vip)->front()), "x y");
  // Storing keys for the subclass has to leave the superclass's two alternatives untouched.
  EXPECT_EQ(p.propertyKeysForClass(user)->size(), 2u);
  // Keys of other kinds, and keys without steps, store nothing.
  MVProperty q;
  q.setProperty(*user.property("name"));
  q.setOriginKey(Value(5), user);
  q.setOriginKey(Value(""), user);
  // The list itself is accepted, but its one text has no steps, so it is setPorpertyKeys that
  // turns the empty result away.
  q.setOriginKey(Value::array({""}), user);
  EXPECT_EQ(q.propertyKeysForClass(user), nullptr);

  q.setObjectClassInArray(nullptr, user);
  EXPECT_EQ(q.objectClassInArrayForClass(user), nullptr);
  q.setObjectClassInArray(Class::named("MTTag"), user);
  EXPECT_EQ(q.objectClassInArrayForClass(user), Class::named("MTTag"));
  EXPECT_EQ(q.objectClassInArrayForClass(vip), nullptr);
}

TEST(MVProperty, ReadsAndWritesByName) {
  const Class& user = *Class::named("MTUser");
  // Has to be a User, the C++ type whose members the MTUser properties are bound to.
  auto model = std::make_shared<User>();
  auto age = MVProperty::cachedPropertyWithProperty(*user.property("age"));
  os::ErrorPtr error;
  EXPECT_TRUE(age->setValue(Value(31), *model, &error));
  EXPECT_EQ(model->age, 31);
  EXPECT_EQ(age->valueForObject(*model), Value(31));
  // Nil is not written; a refused kind answers false with os/runtime's reason.
  EXPECT_TRUE(age->setValue(Value(), *model));
  // Still 31: the nil write answered true without touching the field.
  EXPECT_EQ(model->age, 31);
  EXPECT_FALSE(age->setValue(Value("x"), *model, &error));
  ASSERT_NE(error, nullptr);
  // Looks only for the property's name, which leaves the rest of the message free to change.
  EXPECT_NE(error->localizedDescription().find("age"), std::string::npos);
  // A KVC-disabled type is read as NSNull and never written.
  auto action = MVProperty::cachedPropertyWithProperty(*user.property("action"));
  EXPECT_TRUE(action->valueForObject(*model).isNull());
  EXPECT_TRUE(action->setValue(Value("tap:"), *model));
  // The true answered above does not mean that something was written, so the field itself is
  // checked.
  EXPECT_TRUE(model->action.name.empty());
}

}  // namespace
}  // namespace mvtest
