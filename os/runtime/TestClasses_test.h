// Classes registered for the os/runtime tests: a model with every kind of
// property, a class it refers to, a subclass, an unregistered C++ subclass and
// a value structure with its own type code.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "os/base/Value.h"
#include "os/runtime/ClassBuilder.h"

namespace runtime_test {

// Not an os::Object, so as a property it is boxed and unboxed by the PropertyTraits specialization
// further down.
struct Point {
  double x = 0;
  double y = 0;
};

class Address : public os::Object {
 public:
  std::string city;
  std::int32_t zip = 0;
};

enum class Level : std::int16_t { Low = 1, High = 2 };

class Person : public os::Object {
 public:
  std::string name;
  int age = 0;
  bool vip = false;
  double height = 0;
  float weight = 0;
  std::int8_t i8 = 0;
  std::int16_t i16 = 0;
  std::int64_t i64 = 0;
  std::uint8_t u8 = 0;
  std::uint16_t u16 = 0;
  std::uint32_t u32 = 0;
  std::uint64_t u64 = 0;
  Level level = Level::Low;
  std::shared_ptr<Address> home;
  os::Value tags;   // an NSArray
  os::Value extra;  // any object
  os::runtime::Selector action;
  void* context = nullptr;
  Point origin;

  std::string greeting() const { return "hello " + name; }
  int score() const { return score_; }
  // Stores ten times its argument, so a write through the setter can be told from a plain field
  // write: setScore(4) makes score() return 40.
  void setScore(int s) { score_ = s * 10; }

 private:
  int score_ = 0;
};

class Student : public Person {
 public:
  std::string school;
  // Does not keep the mentor alive. Some other shared_ptr must own that Person, or this one
  // expires and locks to null.
  std::weak_ptr<Person> mentor;
  // Registered under the name "age" for Student, while the inherited int age stays a separate
  // field of the same object. Writing one leaves the other as it was.
  std::int64_t age64 = 0;
  // This and the next field are filled by the setValue:forUndefinedKey: method registered below,
  // and hold the most recent call only.
  std::string lastUndefinedKey;
  os::Value lastUndefinedValue;
};

// Not registered: resolves to Student.
class Freshman : public Student {};

// Registered with no default constructor: no factory.
class Handle : public os::Object {
 public:
  // Declaring this constructor removes the implicit default one, so a Handle cannot be made
  // without an id.
  explicit Handle(int id) : id(id) {}
  int id;
};

}  // namespace runtime_test

namespace os::runtime {
// Points travel as {"x": .., "y": ..} dictionaries.
template <>
struct PropertyTraits<runtime_test::Point> {
  // The specialization has to stand before the Person registration, which takes &Person::origin:
  // C++ requires it to be declared ahead of the first use that would instantiate the template for
  // Point.
  static TypeInfo type() {
    TypeInfo t = TypeInfo::of(TypeKind::Struct);
    t.structEncoding = "{CGPoint=dd}";
    return t;
  }
  static Value box(const runtime_test::Point& p) { return Value::dict({{"x", p.x}, {"y", p.y}}); }
  // Both entries are checked before out is assigned, so a refused input leaves the point as it
  // was. {"x": 1, "y": 2.5} gives {1, 2.5}, while {"x": 1, "y": "2"} returns false.
  static bool unbox(const Value& in, runtime_test::Point& out) {
    if (!in.isDict() || !in["x"].isNumber() || !in["y"].isNumber()) return false;
    out = {in["x"].doubleValue(), in["y"].doubleValue()};
    return true;
  }
};
}  // namespace os::runtime

namespace runtime_test {

OS_RUNTIME_REGISTER(Address) {
  os::runtime::ClassBuilder<Address>("RTAddress")
      .property("city", &Address::city)
      .property("zip", &Address::zip);
}

// greeting is registered with a getter alone, and score with a getter and setter pair in place of
// its private field. The remaining properties point straight at data members.
OS_RUNTIME_REGISTER(Person) {
  os::runtime::ClassBuilder<Person>("RTPerson")
      .property("name", &Person::name)
      .property("age", &Person::age)
      .property("vip", &Person::vip)
      .property("height", &Person::height)
      .property("weight", &Person::weight)
      .property("i8", &Person::i8)
      .property("i16", &Person::i16)
      .property("i64", &Person::i64)
      .property("u8", &Person::u8)
      .property("u16", &Person::u16)
      .property("u32", &Person::u32)
      .property("u64", &Person::u64)
      .property("level", &Person::level)
      .property("home", &Person::home)
      .property("tags", &Person::tags, "NSArray")
      .property("extra", &Person::extra)
      .property("action", &Person::action)
      .property("context", &Person::context)
      .property("origin", &Person::origin)
      .property("greeting", &Person::greeting)
      .property("score", &Person::score, &Person::setScore)
      .classHook("mk_replacedKeyFromPropertyName",
                 [] {
                   return os::Value::dict({{"name", "user_name"}});
                 })
      .classHook("whoAmI", [](const os::runtime::Class& receiver,
                              const os::runtime::Arguments&) { return receiver.name(); })
      .method("rename:",
              [](Person& p, const os::runtime::Arguments& args) {
                // Without arguments the name becomes empty and the call still returns true.
                p.name = args.empty() ? "" : args[0].str();
                return true;
              })
      .method("birthday", [](Person& p) { ++p.age; });
}

// The parent is given by its registered name, so "RTPerson" must stay the same string as in the
// Person registration.
OS_RUNTIME_REGISTER(Student) {
  os::runtime::ClassBuilder<Student>("RTStudent", "RTPerson")
      .property("school", &Student::school)
      .property("mentor", &Student::mentor)
      // Redeclared by the subclass with another type.
      .property("age", &Student::age64)
      .classHook("mk_replacedKeyFromPropertyName",
                 [] {
                   return os::Value::dict({{"school", "school_name"}});
                 })
      .method("setValue:forUndefinedKey:",
              [](Student& s, const os::runtime::Arguments& args) {
                // The arguments follow the order of the selector's parts: the value comes first,
                // then the key.
                s.lastUndefinedValue = args.at(0);
                s.lastUndefinedKey = args.at(1).str();
              })
      .method("valueForUndefinedKey:", [](Student&, const os::runtime::Arguments& args) {
        // The key is part of the answer, so asking for "foo" gives "undefined foo".
        return "undefined " + args.at(0).str();
      });
}

OS_RUNTIME_REGISTER(Handle) {
  os::runtime::ClassBuilder<Handle>("RTHandle").property("id", &Handle::id);
}

}  // namespace runtime_test
