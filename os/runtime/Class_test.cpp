/*
 * Exercises the class registry through its public calls: lookup by name, C++ type, object and
 * value, then the hierarchy, properties, class hooks, settings and method exchange. The tests
 * share one registry for the whole process, and a registration cannot be undone, so a test that
 * builds its own classes gives them names of their own. It keeps the pointer from commit() in a
 * static local, because running the test again in the same process would find the name taken and
 * get nullptr. RTPerson, RTStudent, RTAddress and RTHandle are not built here and must be
 * registered before the tests run. Changes to shared classes, such as an exchange, have to be put
 * back before the test ends.
 */
#include "os/runtime/Class.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "os/base/Describe.h"
#include "os/base/Error.h"
#include "os/runtime/ClassBuilder.h"
#include "os/runtime/TestClasses_test.h"

namespace runtime_test {
namespace {

using os::ErrorPtr;
using os::Value;
using os::runtime::Class;
using os::runtime::ClassBuilder;
using os::runtime::isKindOf;

// Turns a property list into its names in the same order, so that a comparison with literal
// strings checks the order as well as the contents.
std::vector<std::string> names(const std::vector<const os::runtime::Property*>& props) {
  std::vector<std::string> out;
  for (const auto* p : props) out.push_back(p->name());
  return out;
}

std::vector<std::string> names(const std::vector<const Class*>& classes) {
  std::vector<std::string> out;
  for (const auto* c : classes) out.push_back(c->name());
  return out;
}

TEST(ClassRegistry, LooksUpClassesByNameAndType) {
  const Class* person = Class::named("RTPerson");
  ASSERT_NE(person, nullptr);
  EXPECT_EQ(person->name(), "RTPerson");
  EXPECT_EQ(Class::of<Person>(), person);
  EXPECT_EQ(Class::named("RTNoSuchClass"), nullptr);
  EXPECT_EQ(Class::named(""), nullptr);
  // of<T>() goes by the exact typeid and does not climb to a registered base. Asking for the class
  // of a Freshman object does climb, and gives RTStudent in a later test.
  EXPECT_EQ(Class::of<Freshman>(), nullptr);  // unregistered C++ type

  auto all = names(Class::all());
  // Checks for members rather than the whole list, since other tests in the process add classes of
  // their own and the full contents depend on which of them have run.
  for (const char* n : {"NSObject", "NSString", "NSArray", "RTPerson", "RTStudent"}) {
    EXPECT_NE(std::find(all.begin(), all.end(), n), all.end()) << n;
  }
}

TEST(ClassRegistry, SuperclassChainAndKindOf) {
  const Class* student = Class::named("RTStudent");
  const Class* person = Class::named("RTPerson");
  const Class* root = Class::named("NSObject");
  // The pointers are dereferenced from here on, so a missing class has to end the test at this
  // point.
  ASSERT_TRUE(student && person && root);
  EXPECT_EQ(student->superclass(), person);
  EXPECT_EQ(person->superclass(), root);
  EXPECT_EQ(root->superclass(), nullptr);
  EXPECT_EQ(names(student->chain()),
            (std::vector<std::string>{"RTStudent", "RTPerson", "NSObject"}));

  EXPECT_TRUE(student->isSubclassOf(*person));
  EXPECT_TRUE(student->isSubclassOf(*student));
  EXPECT_TRUE(student->isSubclassOf("NSObject"));
  EXPECT_FALSE(person->isSubclassOf(*student));
  EXPECT_FALSE(student->isSubclassOf("RTAddress"));
  // A name that is not registered is an ordinary false, not an error.
  EXPECT_FALSE(student->isSubclassOf("RTNoSuchClass"));

  auto s = std::make_shared<Student>();
  auto p = std::make_shared<Person>();
  EXPECT_TRUE(isKindOf(*s, *person));
  EXPECT_FALSE(isKindOf(*p, *student));
  EXPECT_TRUE(isKindOf(Value(s), "RTPerson"));
  EXPECT_FALSE(isKindOf(Value(p), "RTStudent"));
  EXPECT_FALSE(isKindOf(Value(), "NSObject"));  // nil is no kind of anything
}

// Pairs values with the class name expected for each. The decimal made from "abc" is still
// expected to be an NSDecimalNumber: the class follows the kind of value, not whether its text
// reads as a number.
TEST(ClassRegistry, ClassOfValues) {
  struct Case {
    Value value;
    const char* className;
  };
  const std::vector<Case> cases = {
      {Value::null(), "NSNull"},
      {Value(true), "NSNumber"},
      {Value(-3), "NSNumber"},
      {Value(3u), "NSNumber"},
      {Value(1.5), "NSNumber"},
      {Value::decimalNumber("1.50"), "NSDecimalNumber"},
      {Value::decimalNumber("abc"), "NSDecimalNumber"},
      {Value("text"), "NSString"},
      {Value(os::Data{1, 2}), "NSData"},
      {Value(os::Date{5}), "NSDate"},
      {Value::array({1}), "NSArray"},
      {os::MutableArray().value(), "NSMutableArray"},
      {Value::dict({{"a", 1}}), "NSDictionary"},
      {os::MutableDict().value(), "NSMutableDictionary"},
      {Value::set({1, 2}), "NSSet"},
      {Value(os::Error::make("d", 1)), "NSError"},
      {Value(std::make_shared<Address>()), "RTAddress"},
      {Value(std::make_shared<os::Object>()), "NSObject"},
  };
  for (const auto& c : cases) {
    const Class* cls = Class::of(c.value);
    ASSERT_NE(cls, nullptr) << c.className;
    EXPECT_EQ(cls->name(), c.className);
  }
  // A nil value has no class at all, unlike Value::null() above, which has the class NSNull.
  EXPECT_EQ(Class::of(Value()), nullptr);
  // Value classes sit in the platform's hierarchy.
  EXPECT_TRUE(isKindOf(os::MutableDict().value(), "NSDictionary"));
  EXPECT_TRUE(isKindOf(Value(1), "NSValue"));
  EXPECT_FALSE(isKindOf(Value("1"), "NSNumber"));
  // The relation runs one way: a decimal number is an NSNumber, but the plain number 1 is not an
  // NSDecimalNumber.
  EXPECT_TRUE(isKindOf(Value::decimalNumber("1"), "NSNumber"));
  EXPECT_FALSE(isKindOf(Value(1), "NSDecimalNumber"));
  EXPECT_TRUE(Class::named("NSString")->isValueClass());
  EXPECT_FALSE(Class::named("RTPerson")->isValueClass());
}

TEST(ClassRegistry, UnregisteredSubclassResolvesToNearestRegisteredClass) {
  auto f = std::make_shared<Freshman>();
  EXPECT_EQ(Class::of(*f), Class::named("RTStudent"));
  // And its inherited properties work through that class.
  ErrorPtr error;
  // The setter belongs to RTStudent but receives a Freshman. The exact type test in
  // detail::asInstance fails for it, so the write depends on the dynamic_cast that follows.
  ASSERT_TRUE(Class::of(*f)->property("school")->set(*f, Value("MIT"), &error));
  EXPECT_EQ(f->school, "MIT");
}

TEST(ClassRegistry, FactoryMakesInstancesOfTheDynamicType) {
  // createInstance() answers a pointer to os::Object, so the dynamic cast and Class::of below are
  // what show that the object really is a Student.
  auto object = Class::named("RTStudent")->createInstance();
  ASSERT_NE(object, nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<Student>(object), nullptr);
  EXPECT_EQ(Class::of(*object)->name(), "RTStudent");

  EXPECT_NE(Class::named("NSObject")->createInstance(), nullptr);
  // No factory: value classes, classes without a default constructor.
  EXPECT_FALSE(Class::named("NSString")->hasFactory());
  EXPECT_EQ(Class::named("NSString")->createInstance(), nullptr);
  EXPECT_FALSE(Class::named("RTHandle")->hasFactory());
  EXPECT_EQ(Class::named("RTHandle")->createInstance(), nullptr);
}

TEST(ClassRegistry, FirstRegistrationOfANameWins) {
  class Other : public os::Object {};
  // The builder is a temporary: commit() gives the answer, and the destructor's own commit() then
  // does nothing because committed_ is already set. The refusal must also leave the C++ type Other
  // unregistered, which is checked below.
  const Class* taken = ClassBuilder<Other>("RTPerson").commit();
  EXPECT_EQ(taken, nullptr);
  EXPECT_EQ(Class::named("RTPerson"), Class::of<Person>());
  EXPECT_EQ(Class::of<Other>(), nullptr);

  class Custom : public os::Object {
   public:
    // Without a default constructor the builder sets no factory by itself, so createInstance()
    // would answer nullptr if factory() were not called below.
    explicit Custom(int v) : v(v) {}
    int v;
  };
  static const Class* custom = ClassBuilder<Custom>("RTCustomFactory")
                                   .factory([] { return std::make_shared<Custom>(42); })
                                   .commit();
  ASSERT_NE(custom, nullptr);
  auto made = std::dynamic_pointer_cast<Custom>(custom->createInstance());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->v, 42);
}

TEST(ClassRegistry, SuperclassRegisteredLaterAndCycles) {
  class Late : public os::Object {};
  class LateBase : public os::Object {};
  static const Class* late = ClassBuilder<Late>("RTLate", "RTLateBase").commit();
  ASSERT_NE(late, nullptr);
  // The static registrations outlive the test, so on a second run in the same process RTLateBase
  // already exists and this check has to be skipped.
  if (!Class::named("RTLateBase")) {
    EXPECT_EQ(late->superclass(), nullptr);  // not registered yet
  }
  static const Class* base = ClassBuilder<LateBase>("RTLateBase").commit();
  // On a first run the same class had no superclass a moment ago. A failed lookup must therefore
  // not be remembered, or a base registered later would never be found.
  EXPECT_EQ(late->superclass(), base);

  class A : public os::Object {};
  class B : public os::Object {};
  // Each class names the other as its superclass. Both are registered, but superclass() has to
  // answer nullptr for both, since walks such as settingObject() follow it until it is null and
  // would otherwise go round without end.
  static const Class* a = ClassBuilder<A>("RTCycleA", "RTCycleB").commit();
  static const Class* b = ClassBuilder<B>("RTCycleB", "RTCycleA").commit();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->superclass(), nullptr);
  EXPECT_EQ(b->superclass(), nullptr);
  EXPECT_FALSE(a->isSubclassOf(*b));
  EXPECT_TRUE(a->properties().empty());
}

TEST(ClassProperties, DeclaredInOrderInheritedFirst) {
  const Class* student = Class::named("RTStudent");
  EXPECT_EQ(names(student->declaredProperties()),
            (std::vector<std::string>{"school", "mentor", "age"}));
  auto all = names(student->properties());
  // RTPerson gives 21 names and RTStudent declares 3, of which "age" replaces an inherited one: 21
  // + 3 - 1 = 23 entries. Only "school" and "mentor" are appended, in their declared order.
  const std::vector<std::string> expected = {
      "name",   "age",     "vip",    "height",   "weight", "i8",     "i16",   "i64",
      "u8",     "u16",     "u32",    "u64",      "level",  "home",   "tags",  "extra",
      "action", "context", "origin", "greeting", "score",  "school", "mentor"};
  EXPECT_EQ(all, expected);
  // The redeclared "age" keeps its place but is the subclass's.
  EXPECT_EQ(student->property("age")->kind(), os::runtime::TypeKind::Int64);
  // Index 1 is the place of "age" in RTPerson's order. The name alone would not tell the two
  // declarations apart, so the declaring class is compared.
  EXPECT_EQ(student->properties()[1]->declaringClass(), student);
  EXPECT_EQ(Class::named("RTPerson")->property("age")->kind(), os::runtime::TypeKind::Int32);
  // Lookup walks upwards; the superclass does not see the subclass's.
  EXPECT_NE(student->property("home"), nullptr);
  EXPECT_EQ(Class::named("RTPerson")->property("school"), nullptr);
  EXPECT_EQ(student->property("nothing"), nullptr);
}

TEST(ClassHooks, LookedUpByNameAlongTheChain) {
  const Class* person = Class::named("RTPerson");
  const Class* student = Class::named("RTStudent");
  const Class* address = Class::named("RTAddress");

  auto own = student->callClassHook("mk_replacedKeyFromPropertyName");
  ASSERT_TRUE(own.has_value());
  EXPECT_EQ((*own)["school"], Value("school_name"));  // the subclass's own hook wins
  EXPECT_EQ(person->callClassHook("mk_replacedKeyFromPropertyName")->operator[]("name"),
            Value("user_name"));

  // Inherited: the receiver is the class it was sent to.
  EXPECT_EQ(student->callClassHook("whoAmI"), std::optional<Value>(Value("RTStudent")));
  EXPECT_TRUE(student->respondsToClassHook("whoAmI"));

  // An empty optional means that no class on the chain has the hook, which differs from a hook
  // that ran and answered nil.
  EXPECT_FALSE(address->callClassHook("mk_replacedKeyFromPropertyName").has_value());
  EXPECT_FALSE(address->respondsToClassHook("whoAmI"));
  EXPECT_EQ(address->classHook("mk_objectClassInArray"), nullptr);

  EXPECT_TRUE(student->instancesRespondTo("rename:"));
  EXPECT_FALSE(person->instancesRespondTo("setValue:forUndefinedKey:"));
}

TEST(ClassHooks, HookFormsAndClassValues) {
  class Hooked : public os::Object {};
  // The three hooks use two of the accepted forms, one taking the arguments and two taking
  // nothing. "elementClass" looks up RTAddress when it is called, not when it is registered.
  static const Class* cls =
      ClassBuilder<Hooked>("RTHooked")
          .classHook("count", [](const os::runtime::Arguments& args) { return args.size(); })
          .classHook("nothing", [] {})
          .classHook("elementClass", [] { return Class::named("RTAddress")->value(); })
          .commit();
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(cls->callClassHook("count", {1, 2, 3}), std::optional<Value>(Value(3u)));
  auto nothing = cls->callClassHook("nothing");
  // A hook returning void still counts as found: the builder's result() turns it into a nil Value,
  // so the optional is filled and holds nil.
  ASSERT_TRUE(nothing.has_value());
  EXPECT_TRUE(nothing->isNil());
  // A class travels in a Value and comes back as itself.
  Value element = *cls->callClassHook("elementClass");
  EXPECT_EQ(element.objectAs<Class>().get(), Class::named("RTAddress"));
  // The text is the class's own name, as description() answers it, and not "Class", which is what
  // className() gives.
  EXPECT_EQ(os::describe(element), "RTAddress");
}

TEST(ClassSettings, AttachedPerClassAndLookedUpUpwards) {
  class Base : public os::Object {};
  class Derived : public Base {};
  static const Class* base = ClassBuilder<Base>("RTSettingsBase").commit();
  static const Class* derived =
      ClassBuilder<Derived>("RTSettingsDerived", "RTSettingsBase").commit();
  ASSERT_TRUE(base && derived);

  base->settings().setValue("ignored", Value::array({"a"}));
  EXPECT_EQ(derived->setting("ignored"), Value::array({"a"}));
  EXPECT_TRUE(derived->settings().value("ignored").isNil());  // not its own

  derived->settings().setValue("ignored", Value::array({"b"}));
  EXPECT_EQ(derived->setting("ignored"), Value::array({"b"}));
  EXPECT_EQ(base->setting("ignored"), Value::array({"a"}));

  derived->settings().setValue("ignored", Value());  // nil removes
  // Setting nil took away the subclass's entry instead of storing a nil that would hide the base,
  // so the lookup goes up again and finds "a".
  EXPECT_EQ(derived->setting("ignored"), Value::array({"a"}));
  EXPECT_TRUE(derived->setting("absent").isNil());

  // Blocks and other C++ objects are settings too, read back by their type.
  using Filter = std::function<Value(const Value&)>;
  // The lambda is wrapped in a Filter first because settings are read back by their stored type,
  // and the lambda's own type would not match Filter.
  base->settings().setObject("filter", std::make_shared<Filter>([](const Value& v) { return v; }));
  auto filter = derived->settingObject<Filter>("filter");
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ((*filter)(Value(7)), Value(7));
  // The key exists on the base, but under another type, and that answers nullptr just as a missing
  // key does.
  EXPECT_EQ(derived->settingObject<std::string>("filter"), nullptr);
}

TEST(ClassMethods, ExchangeSwapsTwoMethodsOrClassHooksOfTheChain) {
  class Greeter : public os::Object {
   public:
    std::string said;
  };
  // The C++ inheritance matters as well as the registered superclass name: an inherited body first
  // converts the object to a Greeter, and would do nothing on an object that is not one.
  class LoudGreeter : public Greeter {};
  static const Class* base = ClassBuilder<Greeter>("RTExchangeGreeter")
                                 .method("hello", [](Greeter& g) { g.said = "hello"; })
                                 .method("bye", [](Greeter& g) { g.said = "bye"; })
                                 .classHook("kind", [] { return "plain"; })
                                 .classHook("other", [] { return "other"; })
                                 .commit();
  static const Class* derived =
      ClassBuilder<LoudGreeter>("RTExchangeLoudGreeter", "RTExchangeGreeter")
          .method("shout", [](LoudGreeter& g) { g.said = "SHOUT"; })
          .commit();
  ASSERT_TRUE(base && derived);
  // Makes a new object for each call, so "said" starts empty and shows what this one body wrote.
  // The method pointer is dereferenced unchecked, so the name must be found from the given class
  // upwards.
  auto say = [](const Class& cls, const char* name) {
    auto g = std::static_pointer_cast<Greeter>(cls.createInstance());
    (*cls.method(name))(*g, {});
    return g->said;
  };

  // Between two methods of the class: each name runs the other's body; a
  // second exchange puts them back.
  ASSERT_TRUE(base->exchangeMethods("hello", "bye"));
  EXPECT_EQ(say(*base, "hello"), "bye");
  EXPECT_EQ(say(*base, "bye"), "hello");
  EXPECT_EQ(say(*derived, "hello"), "bye");  // inherited: exchanged where declared
  ASSERT_TRUE(base->exchangeMethods("bye", "hello"));
  EXPECT_EQ(say(*base, "hello"), "hello");

  // A subclass's own method with an inherited one.
  ASSERT_TRUE(derived->exchangeMethods("shout", "hello"));
  EXPECT_EQ(say(*derived, "shout"), "hello");
  EXPECT_EQ(say(*derived, "hello"), "SHOUT");
  // The subclass's body does nothing on an instance of the base class.
  EXPECT_EQ(say(*base, "hello"), "");
  // Puts the bodies back; the checks below expect the base's "hello" to write "hello" again.
  ASSERT_TRUE(derived->exchangeMethods("shout", "hello"));

  // A missing name changes nothing; a name with itself is kept.
  EXPECT_FALSE(base->exchangeMethods("hello", "absent"));
  EXPECT_FALSE(base->exchangeMethods("absent", "bye"));
  // The search goes only upwards, so a method that a subclass declares cannot be exchanged through
  // its base.
  EXPECT_FALSE(base->exchangeMethods("shout", "bye"));  // only the subclass has it
  EXPECT_EQ(say(*base, "hello"), "hello");
  EXPECT_TRUE(base->exchangeMethods("bye", "bye"));
  EXPECT_EQ(say(*base, "bye"), "bye");

  // Class hooks: the receiver stays the class the call was sent to.
  ASSERT_TRUE(derived->exchangeClassHooks("kind", "other"));
  EXPECT_EQ(base->callClassHook("kind"), Value("other"));
  EXPECT_EQ(base->callClassHook("other"), Value("plain"));
  EXPECT_FALSE(base->exchangeClassHooks("kind", "absent"));
  EXPECT_FALSE(base->exchangeClassHooks("hello", "kind"));  // a method is no class hook
  // Undoes the exchange made through the subclass, this time through the base. Both reach the same
  // entries, and the restored state is what a repeated run starts from.
  ASSERT_TRUE(base->exchangeClassHooks("kind", "other"));
  EXPECT_EQ(base->callClassHook("kind"), Value("plain"));
}

}  // namespace
}  // namespace runtime_test
