/*
 * Checks how a declared C++ member is described as a runtime property and how values pass through
 * it by name. Cases look a property up through its registered class, write a boxed Value into an
 * object with set, then read it back with get or inspect the C++ member directly. Tables of cases
 * cover type codes, conversions and refusals, while separate tests register small classes of their
 * own for computed, unregistered, mutable and late-bound types. Classes stay registered for the
 * whole process, so these tests keep the result of commit in a local static or first ask whether
 * the name is known.
 */
#include "os/runtime/Property.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "os/base/Error.h"
#include "os/runtime/Class.h"
#include "os/runtime/TestClasses_test.h"

namespace runtime_test {
namespace {

using os::ErrorPtr;
using os::Value;
using os::runtime::Class;
using os::runtime::Property;
using os::runtime::TypeKind;

// Precondition: cls names a registered class and name is one of its properties, because both
// lookups are dereferenced. The expectation only records which name was not found; it does not end
// the calling test.
const Property& prop(const char* cls, const char* name) {
  const Property* p = Class::named(cls)->property(name);
  EXPECT_NE(p, nullptr) << name;
  return *p;
}

// Compares the three descriptions of each property: the kind, the bare encoding, and the attribute
// text that wraps that encoding. A width or ownership change in the fixture classes has to be
// matched here.
TEST(PropertyTypes, CodesEncodingsAndAttributes) {
  struct Case {
    const char* cls;
    const char* name;
    TypeKind kind;
    const char* encoding;
    const char* attributes;
  };
  // Attribute flags have a fixed order: R for read-only first, then one of C, & or W for object
  // properties, then N and the name. So "greeting" gives R,C,N while "name" gives C,N. Numbers,
  // selectors, pointers and structures carry no ownership flag. "age" is listed for both classes
  // because RTStudent declares its own 64-bit one, which must win over the 32-bit one of RTPerson.
  const std::vector<Case> cases = {
      {"RTPerson", "name", TypeKind::Object, "@\"NSString\"", "T@\"NSString\",C,N,V_name"},
      {"RTPerson", "age", TypeKind::Int32, "i", "Ti,N,V_age"},
      {"RTPerson", "vip", TypeKind::Bool, "B", "TB,N,V_vip"},
      {"RTPerson", "height", TypeKind::Double, "d", "Td,N,V_height"},
      {"RTPerson", "weight", TypeKind::Float, "f", "Tf,N,V_weight"},
      {"RTPerson", "i8", TypeKind::Int8, "c", "Tc,N,V_i8"},
      {"RTPerson", "i16", TypeKind::Int16, "s", "Ts,N,V_i16"},
      {"RTPerson", "i64", TypeKind::Int64, "q", "Tq,N,V_i64"},
      {"RTPerson", "u8", TypeKind::UInt8, "C", "TC,N,V_u8"},
      {"RTPerson", "u16", TypeKind::UInt16, "S", "TS,N,V_u16"},
      {"RTPerson", "u32", TypeKind::UInt32, "I", "TI,N,V_u32"},
      {"RTPerson", "u64", TypeKind::UInt64, "Q", "TQ,N,V_u64"},
      {"RTPerson", "level", TypeKind::Int16, "s", "Ts,N,V_level"},
      {"RTPerson", "home", TypeKind::Object, "@\"RTAddress\"", "T@\"RTAddress\",&,N,V_home"},
      {"RTPerson", "tags", TypeKind::Object, "@\"NSArray\"", "T@\"NSArray\",&,N,V_tags"},
      {"RTPerson", "extra", TypeKind::Id, "@", "T@,&,N,V_extra"},
      {"RTPerson", "action", TypeKind::Selector, ":", "T:,N,V_action"},
      {"RTPerson", "context", TypeKind::Pointer, "^v", "T^v,N,V_context"},
      {"RTPerson", "origin", TypeKind::Struct, "{CGPoint=dd}", "T{CGPoint=dd},N,V_origin"},
      {"RTPerson", "greeting", TypeKind::Object, "@\"NSString\"",
       "T@\"NSString\",R,C,N,V_greeting"},
      {"RTPerson", "score", TypeKind::Int32, "i", "Ti,N,V_score"},
      {"RTStudent", "mentor", TypeKind::Object, "@\"RTPerson\"", "T@\"RTPerson\",W,N,V_mentor"},
      {"RTStudent", "age", TypeKind::Int64, "q", "Tq,N,V_age"},
  };
  for (const auto& c : cases) {
    const Property& p = prop(c.cls, c.name);
    EXPECT_EQ(p.kind(), c.kind) << c.name;
    EXPECT_EQ(p.typeEncoding(), c.encoding) << c.name;
    EXPECT_EQ(p.attributes(), c.attributes) << c.name;
  }
  // The class behind a property is looked up from its type. A number has none and gives nullptr;
  // "extra" accepts any object, so its class name is empty.
  EXPECT_EQ(prop("RTPerson", "home").propertyClass(), Class::named("RTAddress"));
  EXPECT_EQ(prop("RTPerson", "home").className(), "RTAddress");
  EXPECT_EQ(prop("RTPerson", "name").propertyClass(), Class::named("NSString"));
  EXPECT_EQ(prop("RTPerson", "age").propertyClass(), nullptr);
  EXPECT_EQ(prop("RTPerson", "extra").className(), "");
  EXPECT_TRUE(prop("RTPerson", "greeting").isReadOnly());
  EXPECT_TRUE(prop("RTStudent", "mentor").isWeak());
  EXPECT_FALSE(prop("RTPerson", "context").isKeyValueCodable());
  EXPECT_EQ(prop("RTPerson", "name").declaringClass(), Class::named("RTPerson"));
}

// The trait of a shared_ptr records only the C++ type, and the runtime name is looked up from it
// later. Unlisted has no registered name, so the encoding falls back to "@" and there is no
// property class.
TEST(PropertyTypes, ObjectOfAnUnregisteredClassIsAnyObject) {
  class Unlisted : public os::Object {};
  class Holder : public os::Object {
   public:
    std::shared_ptr<Unlisted> thing;
  };
  // The local static makes commit run once per process, so running the test again reuses the class
  // instead of registering the same name twice.
  static const Class* cls =
      os::runtime::ClassBuilder<Holder>("RTHolder").property("thing", &Holder::thing).commit();
  ASSERT_NE(cls, nullptr);
  const Property* p = cls->property("thing");
  EXPECT_EQ(p->typeEncoding(), "@");
  EXPECT_EQ(p->propertyClass(), nullptr);
  // Still only takes objects of its C++ type.
  auto h = std::make_shared<Holder>();
  // The refusal comes from the dynamic_pointer_cast in unbox, which needs no registration: an
  // Address cannot be cast to Unlisted.
  EXPECT_FALSE(p->set(*h, Value(std::make_shared<Address>())));
  auto u = std::make_shared<Unlisted>();
  EXPECT_TRUE(p->set(*h, Value(u)));
  EXPECT_EQ(h->thing, u);
}

// Properties can be built from callables instead of members. A getter alone makes a read-only
// property, a getter with a setter a writable one, and a trailing class name narrows a Value
// property to that class.
TEST(PropertyTypes, ComputedPropertiesFromCallables) {
  class Box : public os::Object {
   public:
    std::vector<int> items;
    Value meta;
  };
  // The callables' C++ types choose the codes: the cast to uint32_t gives "I", and the int
  // returned by the getter of "first" gives "i". Dropping the cast would make "count" follow the
  // width of size_t.
  static const Class* cls =
      os::runtime::ClassBuilder<Box>("RTBox")
          .property("count", [](Box& b) { return static_cast<std::uint32_t>(b.items.size()); })
          .property(
              "first", [](Box& b) { return b.items.empty() ? 0 : b.items[0]; },
              [](Box& b, int v) { b.items.insert(b.items.begin(), v); })
          .property(
              "meta", [](Box& b) { return b.meta; }, [](Box& b, Value v) { b.meta = std::move(v); },
              "NSDictionary")
          .commit();
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(cls->property("count")->attributes(), "TI,R,N,V_count");
  EXPECT_EQ(cls->property("first")->attributes(), "Ti,N,V_first");
  EXPECT_EQ(cls->property("meta")->typeEncoding(), "@\"NSDictionary\"");

  auto box = std::make_shared<Box>();
  // The setter inserts at the front, so writing 5 and then 6 leaves {6, 5}: the count is 2 and the
  // first item is 6. This shows that both properties compute from the live vector.
  EXPECT_TRUE(cls->property("first")->set(*box, Value(5)));
  EXPECT_TRUE(cls->property("first")->set(*box, Value(6)));
  EXPECT_EQ(cls->property("count")->get(*box), Value(2u));
  EXPECT_EQ(cls->property("first")->get(*box), Value(6));
  // Three outcomes: no setter, so refused; an array where a dictionary is declared, so refused; a
  // mutable dictionary, which is accepted as an NSDictionary and equals the immutable one with the
  // same content.
  EXPECT_FALSE(cls->property("count")->set(*box, Value(1)));
  EXPECT_FALSE(cls->property("meta")->set(*box, Value::array({})));
  EXPECT_TRUE(cls->property("meta")->set(*box, os::MutableDict({{"a", 1}}).value()));
  EXPECT_EQ(box->meta, Value::dict({{"a", 1}}));
}

// Writes then reads back: the boxed result is of the property's kind.
TEST(PropertyAccess, BoxesAndUnboxesEveryKind) {
  // outKind is compared on its own, so the test pins the boxed kind without relying on how isEqual
  // treats numbers of different kinds.
  struct Case {
    const char* name;
    Value in;
    Value out;
    Value::Kind outKind;
  };
  // Far outside the 32-bit range and held as a double, so it must saturate to the nearest limit,
  // where an integer input would wrap.
  const double big = 1e20;
  // Integers wrap to the property's width: 300 into "i8" is 300 - 256 = 44, -129 is -129 + 256 =
  // 127, and 70000 into "u16" is 70000 - 65536 = 4464. Doubles saturate instead: 1000.0 into "i8"
  // gives 127 and -5.5 into "u8" gives 0. Floats read back as doubles, so "weight" uses 0.5, which
  // a float holds exactly, and 1e300 becomes infinity.
  const std::vector<Case> cases = {
      {"name", Value("Ann"), Value("Ann"), Value::Kind::String},
      {"age", Value(41), Value(41), Value::Kind::Int},
      {"age", Value(41.9), Value(41), Value::Kind::Int},  // truncates like intValue
      {"age", Value(-41.9), Value(-41), Value::Kind::Int},
      {"age", Value(true), Value(1), Value::Kind::Int},
      {"age", Value(big), Value(std::numeric_limits<std::int32_t>::max()), Value::Kind::Int},
      {"age", Value(-big), Value(std::numeric_limits<std::int32_t>::min()), Value::Kind::Int},
      {"age", Value(std::nan("")), Value(0), Value::Kind::Int},
      {"age", Value(std::uint64_t{1} << 32 | 5), Value(5), Value::Kind::Int},  // wraps to width
      {"vip", Value(true), Value(true), Value::Kind::Bool},
      {"vip", Value(2), Value(true), Value::Kind::Bool},
      {"vip", Value(0.0), Value(false), Value::Kind::Bool},
      {"height", Value(1.75), Value(1.75), Value::Kind::Double},
      {"height", Value(3), Value(3.0), Value::Kind::Double},
      {"weight", Value(0.5), Value(0.5), Value::Kind::Double},
      {"weight", Value(1e300), Value(std::numeric_limits<double>::infinity()), Value::Kind::Double},
      {"i8", Value(300), Value(44), Value::Kind::Int},
      {"i8", Value(-129), Value(127), Value::Kind::Int},
      {"i8", Value(1000.0), Value(127), Value::Kind::Int},
      {"i16", Value(-32768), Value(-32768), Value::Kind::Int},
      {"i64", Value(std::numeric_limits<std::int64_t>::min()),
       Value(std::numeric_limits<std::int64_t>::min()), Value::Kind::Int},
      {"i64", Value(1e19), Value(std::numeric_limits<std::int64_t>::max()), Value::Kind::Int},
      {"u8", Value(-1), Value(255u), Value::Kind::UInt},
      {"u8", Value(-5.5), Value(0u), Value::Kind::UInt},
      {"u16", Value(70000), Value(4464u), Value::Kind::UInt},
      {"u32", Value(4294967295.0), Value(4294967295u), Value::Kind::UInt},
      {"u64", Value(std::numeric_limits<std::uint64_t>::max()),
       Value(std::numeric_limits<std::uint64_t>::max()), Value::Kind::UInt},
      {"u64", Value(1e30), Value(std::numeric_limits<std::uint64_t>::max()), Value::Kind::UInt},
      {"level", Value(2), Value(2), Value::Kind::Int},
      {"tags", Value::array({"a"}), Value::array({"a"}), Value::Kind::Array},
      {"tags", os::MutableArray().value(), Value::array({}), Value::Kind::Array},
      {"extra", Value::null(), Value::null(), Value::Kind::Null},
      {"extra", Value::dict({{"k", 1}}), Value::dict({{"k", 1}}), Value::Kind::Dict},
      {"action", Value("tapped:"), Value("tapped:"), Value::Kind::String},
      {"origin", Value::dict({{"x", 1}, {"y", 2.5}}), Value::dict({{"x", 1.0}, {"y", 2.5}}),
       Value::Kind::Dict},
      {"score", Value(4), Value(40), Value::Kind::Int},  // through the setter
  };
  // A new person for each case keeps one write from hiding the failure of the next, as several
  // cases share a property.
  for (const auto& c : cases) {
    auto person = std::make_shared<Person>();
    const Property& p = prop("RTPerson", c.name);
    ErrorPtr error;
    // The message reads the error only when the assertion fails, which is when set has filled it
    // in; on success the pointer is still null.
    ASSERT_TRUE(p.set(*person, c.in, &error)) << c.name << ": " << error->localizedDescription();
    EXPECT_EQ(error, nullptr);
    Value out = p.get(*person, &error);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(out.kind(), c.outKind) << c.name;
    EXPECT_TRUE(out.isEqual(c.out)) << c.name;
  }
}

// Nil is a valid write for objects, strings and selectors. Each member type clears in its own way:
// the string and the selector name become empty, the shared_ptr is reset, and a Value member
// becomes nil itself.
TEST(PropertyAccess, NilClearsObjectsAndStrings) {
  auto person = std::make_shared<Person>();
  person->name = "Ann";
  person->home = std::make_shared<Address>();
  person->tags = Value::array({1});
  person->action.name = "tap";
  for (const char* name : {"name", "home", "tags", "action", "extra"}) {
    EXPECT_TRUE(prop("RTPerson", name).set(*person, Value())) << name;
  }
  EXPECT_EQ(person->name, "");
  EXPECT_EQ(person->home, nullptr);
  EXPECT_TRUE(person->tags.isNil());
  EXPECT_EQ(person->action.name, "");
  EXPECT_TRUE(prop("RTPerson", "home").get(*person).isNil());
  EXPECT_TRUE(prop("RTPerson", "action").get(*person).isNil());
  // A std::string cannot tell nil from empty, so the name reads back as an empty string. The
  // selector above differs because its box turns an empty name into nil.
  EXPECT_EQ(prop("RTPerson", "name").get(*person), Value(""));
}

// Each case offers one unsuitable value and expects a false result, a specific error code and an
// untouched object.
TEST(PropertyAccess, RefusesMismatchedValuesAndKeepsTheOldOne) {
  struct Case {
    const char* name;
    Value in;
    std::int64_t code;
  };
  auto student = std::make_shared<Student>();
  // Nil and null are different inputs: null is refused by strings, objects and arrays even though
  // nil clears them, and numbers refuse both. Strings are not parsed, so "12" does not fit "age".
  // A point needs both coordinates, so a dictionary with only "x" is refused. "context" is not
  // marked read-only, yet it answers kNotKeyValueCoding because raw pointers are barred by kind.
  const std::vector<Case> cases = {
      {"age", Value("12"), os::runtime::kTypeMismatch},
      {"age", Value(), os::runtime::kTypeMismatch},
      {"age", Value::null(), os::runtime::kTypeMismatch},
      {"vip", Value("YES"), os::runtime::kTypeMismatch},
      {"height", Value::array({1}), os::runtime::kTypeMismatch},
      {"u8", Value("1"), os::runtime::kTypeMismatch},
      {"name", Value(5), os::runtime::kTypeMismatch},
      {"name", Value::null(), os::runtime::kTypeMismatch},
      {"home", Value("street"), os::runtime::kTypeMismatch},
      {"home", Value(student), os::runtime::kTypeMismatch},  // a Person is no Address
      {"home", Value::null(), os::runtime::kTypeMismatch},
      {"tags", Value::dict({{"a", 1}}), os::runtime::kTypeMismatch},
      {"tags", Value("a"), os::runtime::kTypeMismatch},
      {"tags", Value::null(), os::runtime::kTypeMismatch},
      {"action", Value(1), os::runtime::kTypeMismatch},
      {"origin", Value::dict({{"x", 1}}), os::runtime::kTypeMismatch},
      {"context", Value(1), os::runtime::kNotKeyValueCoding},
      {"greeting", Value("hi"), os::runtime::kReadOnly},
  };
  // The properties get recognisable values first, so that a partial or stray write shows up in the
  // comparisons after the refused set.
  for (const auto& c : cases) {
    auto person = std::make_shared<Person>();
    person->age = 7;
    person->vip = true;
    person->height = 1.5;
    person->u8 = 9;
    person->name = "keep";
    auto home = std::make_shared<Address>();
    person->home = home;
    person->tags = Value::array({"keep"});
    person->action.name = "keep";
    person->origin = {3, 4};

    ErrorPtr error;
    EXPECT_FALSE(prop("RTPerson", c.name).set(*person, c.in, &error)) << c.name;
    ASSERT_NE(error, nullptr) << c.name;
    EXPECT_EQ(error->domain(), os::runtime::kRuntimeErrorDomain);
    EXPECT_EQ(error->code(), c.code) << c.name;
    EXPECT_FALSE(error->localizedDescription().empty());

    EXPECT_EQ(person->age, 7);
    EXPECT_TRUE(person->vip);
    EXPECT_EQ(person->height, 1.5);
    EXPECT_EQ(person->u8, 9);
    EXPECT_EQ(person->name, "keep");
    EXPECT_EQ(person->home, home);
    EXPECT_EQ(person->tags, Value::array({"keep"}));
    EXPECT_EQ(person->action.name, "keep");
    EXPECT_EQ(person->origin.x, 3);
  }
  ErrorPtr error;
  auto person = std::make_shared<Person>();
  // Reading a raw pointer answers nil, which alone looks like an empty property; the error is what
  // tells the two apart.
  EXPECT_TRUE(prop("RTPerson", "context").get(*person, &error).isNil());
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), os::runtime::kNotKeyValueCoding);
}

// Covers identity as well as type: the same object must come back from get, not an equal copy.
TEST(PropertyAccess, ObjectPropertiesHoldInstancesOfTheirClass) {
  auto person = std::make_shared<Person>();
  auto home = std::make_shared<Address>();
  ASSERT_TRUE(prop("RTPerson", "home").set(*person, Value(home)));
  EXPECT_EQ(person->home, home);
  EXPECT_EQ(prop("RTPerson", "home").get(*person).object(), home);

  // A subclass instance fits a property of its superclass; the weak property
  // does not keep its object alive.
  auto student = std::make_shared<Student>();
  auto mentor = std::make_shared<Student>();
  ASSERT_TRUE(prop("RTStudent", "mentor").set(*student, Value(mentor)));
  EXPECT_EQ(prop("RTStudent", "mentor").get(*student).object(), mentor);
  // The Values made in the lines above were temporaries that died with their statements, so this
  // drops the last strong reference. The weak member then locks to null, which boxes as nil.
  mentor.reset();
  EXPECT_TRUE(prop("RTStudent", "mentor").get(*student).isNil());
}

// Here the receiver is wrong, not the value: "school" belongs to RTStudent, and neither a plain
// Person nor an Address is one. Such a call must answer kWrongObject and not touch the object.
TEST(PropertyAccess, RefusesObjectsOfAnotherClass) {
  auto person = std::make_shared<Person>();
  auto address = std::make_shared<Address>();
  const Property& school = prop("RTStudent", "school");
  ErrorPtr error;
  EXPECT_FALSE(school.set(*person, Value("x"), &error));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), os::runtime::kWrongObject);
  EXPECT_TRUE(school.get(*address, &error).isNil());
  EXPECT_EQ(error->code(), os::runtime::kWrongObject);
  // A superclass property works on a subclass instance.
  auto student = std::make_shared<Student>();
  EXPECT_TRUE(prop("RTPerson", "name").set(*student, Value("Bo")));
  EXPECT_EQ(student->name, "Bo");
}

// All three members have the same C++ type, so whatever separates them comes from the class names
// given at registration.
class Buffer : public os::Object {
 public:
  os::Value text;   // an NSMutableString
  os::Value bytes;  // an NSMutableData
  os::Value list;   // an NSMutableArray
};

OS_RUNTIME_REGISTER(RTBuffer) {
  os::runtime::ClassBuilder<Buffer>("RTBuffer")
      .property("text", &Buffer::text, "NSMutableString")
      .property("bytes", &Buffer::bytes, "NSMutableData")
      .property("list", &Buffer::list, "NSMutableArray");
}

// The first writes show what each declared class accepts, the later ones what it refuses, and the
// last check on the text confirms that the refusals changed nothing.
TEST(PropertyAccess, MutableStringAndDataTakeStringsAndData) {
  // Values have no mutable string or data kind: such properties take any
  // string (data), and still refuse other kinds. Containers keep their kinds.
  auto buffer = std::make_shared<Buffer>();
  EXPECT_TRUE(prop("RTBuffer", "text").set(*buffer, Value("abc")));
  EXPECT_EQ(buffer->text, Value("abc"));
  EXPECT_TRUE(prop("RTBuffer", "bytes").set(*buffer, Value(os::Data{1, 2})));
  EXPECT_EQ(buffer->bytes.data(), (os::Data{1, 2}));
  EXPECT_FALSE(prop("RTBuffer", "text").set(*buffer, Value(os::Data{1})));
  EXPECT_FALSE(prop("RTBuffer", "bytes").set(*buffer, Value("abc")));
  EXPECT_FALSE(prop("RTBuffer", "text").set(*buffer, Value(3)));
  // An immutable array does not satisfy NSMutableArray, but its mutable copy does, unlike strings
  // and data, for which no such distinction exists.
  EXPECT_FALSE(prop("RTBuffer", "list").set(*buffer, Value::array({1})));
  EXPECT_TRUE(prop("RTBuffer", "list").set(*buffer, Value::array({1}).mutableCopy()));
  EXPECT_EQ(buffer->text, Value("abc"));

  // The two questions have different answers for a string: acceptsValue says whether a property of
  // the class may hold it, which is lenient for NSMutableString, while isKindOf says whether it is
  // an instance, which it is not.
  const Class& mutableString = *Class::named("NSMutableString");
  EXPECT_TRUE(os::runtime::acceptsValue(mutableString, Value("x")));
  EXPECT_FALSE(os::runtime::isKindOf(Value("x"), mutableString));
  EXPECT_TRUE(os::runtime::acceptsValue(*Class::named("NSString"), Value("x")));
  EXPECT_FALSE(os::runtime::acceptsValue(*Class::named("NSData"), Value("x")));
}

// A class name may be declared before the class exists. The property must look the name up again
// after registration, not settle on the answer it got when the class was unknown.
TEST(PropertyAccess, ValuePropertyOfALaterClassIsCheckedOnceItIsRegistered) {
  class LateShape : public os::Object {};
  class ShapeHolder : public os::Object {
   public:
    Value shape;  // a RTLateShape
  };
  static const Class* holder = os::runtime::ClassBuilder<ShapeHolder>("RTShapeHolder")
                                   .property("shape", &ShapeHolder::shape, "RTLateShape")
                                   .commit();
  ASSERT_NE(holder, nullptr);
  const Property* shape = holder->property("shape");
  auto h = std::make_shared<ShapeHolder>();
  // The unchecked phase can be seen only before RTLateShape is registered. When the test runs
  // again in the same process the class is already there, so this part is skipped and only the
  // strict checks run.
  if (!Class::named("RTLateShape")) {
    // Its class unknown, the property takes any object.
    EXPECT_TRUE(shape->set(*h, Value("text")));
    EXPECT_EQ(h->shape, Value("text"));
    os::runtime::ClassBuilder<LateShape>("RTLateShape").commit();
  }
  ASSERT_NE(Class::named("RTLateShape"), nullptr);
  // From then on, only instances of the class, on every write.
  for (int write = 0; write < 2; ++write) {
    auto late = std::make_shared<LateShape>();
    EXPECT_TRUE(shape->set(*h, Value(late)));
    EXPECT_EQ(h->shape.object(), late);
    EXPECT_FALSE(shape->set(*h, Value("text")));
    EXPECT_FALSE(shape->set(*h, Value(std::make_shared<Address>())));
    EXPECT_EQ(h->shape.object(), late);
  }
}

}  // namespace
}  // namespace runtime_test
