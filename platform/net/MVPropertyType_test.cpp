/*
 * Checks how type codes are classified, first from literal codes and then from the attributes of
 * registered model properties, and which classes count as Foundation. Tables hold the expected
 * results, and a loop sends each row through the shared-instance lookups. The model classes come
 * from the registrations in the test models header, which must have run before a name such as
 * MTUser can be looked up.
 */
#include "platform/net/MVPropertyType.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/net/MVFoundation.h"
#include "platform/net/MVProperty.h"
#include "platform/net/MVTestModels_test.h"

namespace mvtest {
namespace {

TEST(MVPropertyType, ClassifiesTypeCodes) {
  struct Case {
    const char* code;
    // What code() answers after classification: the input itself, except that @"Name" is cut down
    // to Name.
    const char* reduced;
    // Filled by position in the rows below, so the order matters: "B" with false, true, true,
    // false, false is a number and a boolean.
    bool id, number, boolean, kvcDisabled, foundation;
    const char* typeClass;  // nullptr: none
  };
  // The "@?", "#" and "^v" rows match no branch and keep every flag false. NoSuchClass is still
  // cut down to its name, but it resolves to no class and so is not Foundation either.
  const std::vector<Case> cases = {
      {"i", "i", false, true, false, false, false, nullptr},
      {"I", "I", false, true, false, false, false, nullptr},
      {"q", "q", false, true, false, false, false, nullptr},
      {"Q", "Q", false, true, false, false, false, nullptr},
      {"d", "d", false, true, false, false, false, nullptr},
      {"f", "f", false, true, false, false, false, nullptr},
      {"B", "B", false, true, true, false, false, nullptr},
      {"c", "c", false, true, true, false, false, nullptr},
      {"C", "C", false, true, true, false, false, nullptr},
      {"@", "@", true, false, false, false, false, nullptr},
      {":", ":", false, false, false, true, false, nullptr},
      {"", "", false, false, false, true, false, nullptr},
      {"^{objc_ivar=}", "^{objc_ivar=}", false, false, false, true, false, nullptr},
      {"@?", "@?", false, false, false, false, false, nullptr},
      {"#", "#", false, false, false, false, false, nullptr},
      {"^v", "^v", false, false, false, false, false, nullptr},
      {"@\"NoSuchClass\"", "NoSuchClass", false, false, false, false, false, nullptr},
      {"@\"NSNumber\"", "NSNumber", false, true, false, false, true, "NSNumber"},
      {"@\"NSDecimalNumber\"", "NSDecimalNumber", false, true, false, false, true,
       "NSDecimalNumber"},
      {"@\"NSString\"", "NSString", false, false, false, false, true, "NSString"},
      {"@\"NSMutableArray\"", "NSMutableArray", false, false, false, false, true, "NSMutableArray"},
      {"@\"MTAddress\"", "MTAddress", false, false, false, false, false, "MTAddress"},
      // A name listing protocols names no class.
      {"@\"NSObject<Proto>\"", "NSObject<Proto>", false, false, false, false, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const MVPropertyType* type = MVPropertyType::cachedTypeWithCode(c.code);
    // Stops the test on null, because the checks below dereference the pointer.
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->code(), c.reduced);
    EXPECT_EQ(type->isIdType(), c.id);
    EXPECT_EQ(type->isNumberType(), c.number);
    EXPECT_EQ(type->isBoolType(), c.boolean);
    EXPECT_EQ(type->isKVCDisabled(), c.kvcDisabled);
    EXPECT_EQ(type->isFromFoundation(), c.foundation);
    // Compares class pointers, so it relies on named() giving the same class object for the same
    // name.
    EXPECT_EQ(type->typeClass(), c.typeClass ? Class::named(c.typeClass) : nullptr);
    // One shared instance per code.
    EXPECT_EQ(MVPropertyType::cachedTypeWithCode(c.code), type);
  }
}

TEST(MVPropertyType, TypesOfDeclaredProperties) {
  // The code comes from the attribute text of each os/runtime property.
  struct Case {
    const char* property;
    // The reduced code, so an object property is listed by its bare class name.
    const char* code;
  };
  const std::vector<Case> cases = {
      {"name", "NSString"},
      {"age", "i"},
      {"vip", "B"},
      {"level", "c"},
      {"score", "d"},
      {"big", "Q"},
      {"count", "NSNumber"},
      {"extra", "@"},
      {"address", "MTAddress"},
      {"missing", "NoSuchClass"},
      {"action", ":"},
  };
  const Class& user = *Class::named("MTUser");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.property);
    // Each name in the table must be registered on MTUser, since the lookup result is dereferenced
    // directly.
    auto property = MVProperty::cachedPropertyWithProperty(*user.property(c.property));
    EXPECT_EQ(property->name(), c.property);
    EXPECT_EQ(property->type()->code(), c.code);
    // Comparing the shared pointers shows that a second request gives the same instance, not an
    // equal copy.
    EXPECT_EQ(MVProperty::cachedPropertyWithProperty(*user.property(c.property)), property);
  }
}

TEST(MVFoundation, FoundationClasses) {
  // NSObject and NSManagedObject pass by the exact name test. NSNumber and the mutable classes are
  // not in the name set and pass only through the superclass walk.
  for (const char* name :
       {"NSObject", "NSManagedObject", "NSURL", "NSDate", "NSValue", "NSNumber", "NSDecimalNumber",
        "NSData", "NSMutableData", "NSError", "NSArray", "NSMutableArray", "NSDictionary",
        "NSMutableDictionary", "NSString", "NSMutableString", "NSAttributedString"}) {
    EXPECT_TRUE(MVFoundation::isClassFromFoundation(Class::named(name))) << name;
  }
  // MTTrack derives from NSManagedObject, so it shows that the exact match is not inherited. A
  // name that resolves to no class would pass here as well, because nullptr also answers false.
  for (const char* name : {"MTUser", "MTVipUser", "MTTrack", "NSNull", "NSSet"}) {
    EXPECT_FALSE(MVFoundation::isClassFromFoundation(Class::named(name))) << name;
  }
  EXPECT_FALSE(MVFoundation::isClassFromFoundation(nullptr));
  // NSObject and NSManagedObject are matched separately and are not part of this count.
  EXPECT_EQ(MVFoundation::foundationClasses().size(), 9u);
}

}  // namespace
}  // namespace mvtest
