/*
 * Drives the rules for property lists, keys, element classes and value filters through small model
 * classes registered here, and through shared models such as MTUser. The tests look classes up by
 * name in the runtime, then ask NSObject_Property or NSObject_MVClass directly, or run a
 * conversion and read the resulting fields. Settings are attached to a class, not to a test, so
 * they outlast the test that makes them. Where another test reads the same class, as with MTKeyed,
 * the setup has to be undone with an empty block before the test ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/base/Describe.h"
#include "platform/net/MVTestModels_test.h"
#include "platform/net/NSObject+MVClass.h"
#include "platform/net/NSObject+MVKeyValue.h"
#include "platform/net/NSObject+MVPropertyDeprecated_v_2_5_16.h"
#include "platform/net/NSObject+Property.h"

namespace mvtest {
namespace {

// Classes used only here, so setups do not reach other tests.
class Keyed : public os::Object {
 public:
  std::string gid;
  std::string name;
  std::string title;
  Value items;
};
class KeyedChild : public Keyed {
 public:
  std::string extra;
};
class Block121 : public os::Object {
 public:
  std::string userName;
  std::string other;
};
class Older121 : public os::Object {
 public:
  std::string value;
};
class SetupLater : public os::Object {
 public:
  std::string gid;
  Value items;
};
class Listed : public os::Object {
 public:
  std::string a;
  std::string b;
};
class ListedChild : public Listed {
 public:
  std::string c;
};
class Filtered : public os::Object {
 public:
  std::string a;
  int n = 0;
};
class FilteredByHook : public os::Object {
 public:
  std::string a;
};

// Class::named finds the models under the MT names given here, and a subclass passes its
// superclass's MT name as the second argument. The order of the property calls is the declaration
// order that the list tests compare against.
OS_RUNTIME_REGISTER(MVPropertyTestClasses) {
  ClassBuilder<Keyed>("MTKeyed")
      .property("gid", &Keyed::gid)
      .property("name", &Keyed::name)
      .property("title", &Keyed::title)
      .property("items", &Keyed::items, "NSArray")
      // An entry equal to the name counts as no replacement.
      .classHook("mk_replacedKeyFromPropertyName",
                 [] {
                   // title has no entry, so its key has to come from the last rule, the name
                   // itself.
                   return Value::dict({{"gid", "id"}, {"name", "name"}});
                 })
      .classHook("objectClassInArray", [] {
        // No class is registered under this name, which makes the lookup of the element class end
        // in nullptr.
        return Value::dict({{"items", "NoSuchClass"}});
      });
  ClassBuilder<KeyedChild>("MTKeyedChild", "MTKeyed").property("extra", &KeyedChild::extra);
  // No hooks here: the keys of this class depend wholly on what a test attaches.
  ClassBuilder<Block121>("MTBlock121")
      .property("userName", &Block121::userName)
      .property("other", &Block121::other);
  // Both hooks answer whatever the name is, so the resulting key tells which of them wins:
  // "second".
  ClassBuilder<Older121>("MTOlder121")
      .property("value", &Older121::value)
      .classHook("mk_replacedKeyFromPropertyName121:", [] { return Value("first"); })
      .classHook("replacedKeyFromPropertyName121:", [] { return Value("second"); });
  // Has no hooks, so the first conversion runs on plain names and any later difference comes from
  // the setup calls.
  ClassBuilder<SetupLater>("MTSetupLater")
      .property("gid", &SetupLater::gid)
      .property("items", &SetupLater::items, "NSArray");
  ClassBuilder<Listed>("MTListed").property("a", &Listed::a).property("b", &Listed::b);
  ClassBuilder<ListedChild>("MTListedChild", "MTListed")
      .property("c", &ListedChild::c)
      .classHook("mk_allowedPropertyNames", [] {
        // The 3 is no text. The totals expected below hold "c" but nothing for it, so such an
        // entry is left out.
        return Value::array({"c", 3});
      });
  // The int beside the text shows whether a value that a filter hands back unchanged is still
  // converted to the type of its field.
  ClassBuilder<Filtered>("MTFiltered").property("a", &Filtered::a).property("n", &Filtered::n);
  ClassBuilder<FilteredByHook>("MTFilteredByHook")
      .property("a", &FilteredByHook::a)
      .classHook("newValueFromOldValue:property:", [](const Arguments& args) {
        // args[0] is the old value and args[1] the property, which describes itself by its name: 5
        // for property a gives "5/a".
        return Value(os::describe(args[0]) + "/" + os::describe(args[1]));
      });
}

// Gathers the names in the order the enumeration delivers them. The stop flag is left untouched,
// so the whole list is walked.
std::vector<std::string> names(const Class& cls) {
  std::vector<std::string> out;
  NSObject_Property::mk_enumerateProperties(
      cls, [&](const MVProperty& p, bool&) { out.push_back(p.name()); });
  return out;
}

// MTKeyedChild must give its own extra before the four properties of MTKeyed. MTVipUser declares
// name again, which separates two things: the list keeps one entry per declaring class, while
// access by name leads both entries to the same record.
TEST(NSObjectProperty, OwnPropertiesFirstThenSuperclasses) {
  EXPECT_EQ(names(*Class::named("MTKeyedChild")),
            (std::vector<std::string>{"extra", "gid", "name", "title", "items"}));
  // A redeclared property is listed twice: the subclass's record first.
  auto vip = NSObject_Property::properties(*Class::named("MTVipUser"));
  // The entries 0 to 2 are read below, so a shorter list has to end the test here.
  ASSERT_GE(vip->size(), 3u);
  EXPECT_EQ((*vip)[0].property->name(), "rank");
  EXPECT_EQ((*vip)[1].property->name(), "name");
  EXPECT_EQ((*vip)[2].property->name(), "name");
  // Compares the pointers, not the names: each declaration has an MVProperty of its own.
  EXPECT_NE((*vip)[1].property, (*vip)[2].property);
  // Both reach the subclass's record when written by name.
  EXPECT_EQ((*vip)[1].accessor, (*vip)[2].accessor);
  EXPECT_EQ((*vip)[1].accessor->declaringClass(), Class::named("MTVipUser"));
  // The class a property is listed for becomes its source class.
  EXPECT_EQ((*vip)[0].property->srcClass(), Class::named("MTVipUser"));
  // A subclass of a Foundation class lists only its own properties.
  EXPECT_EQ(names(*Class::named("MTTrack")), (std::vector<std::string>{"title", "next"}));
  // The walk ends before the first Foundation class, and here that is the receiver itself, so
  // nothing is listed.
  EXPECT_TRUE(names(*Class::named("NSString")).empty());
  // The enumeration stops when asked.
  int seen = 0;
  NSObject_Property::mk_enumerateProperties(*Class::named("MTKeyedChild"),
                                            [&](const MVProperty&, bool& stop) {
                                              // Counting comes before the stop decision: the flag
                                              // is set during the second of five calls, and the
                                              // third must not happen.
                                              ++seen;
                                              stop = seen == 2;
                                            });
  EXPECT_EQ(seen, 2);
  seen = 0;
  // The older name must walk the same list, here the four properties of MTKeyed.
  NSObject_MVPropertyDeprecated_v_2_5_16::enumerateProperties(
      *Class::named("MTKeyed"), [&](const MVProperty&, bool&) { ++seen; });
  EXPECT_EQ(seen, 4);
}

// The two walks differ in where they end: mk_enumerateClasses leaves out the Foundation
// superclasses, mk_enumerateAllClasses goes on to NSObject. All the walks append to one vector, so
// it is cleared before each new one.
TEST(NSObjectProperty, ClassWalks) {
  std::vector<std::string> walked;
  auto collect = [&](const Class& c, bool&) { walked.push_back(c.name()); };
  NSObject_MVClass::mk_enumerateClasses(*Class::named("MTVipUser"), collect);
  EXPECT_EQ(walked, (std::vector<std::string>{"MTVipUser", "MTUser"}));
  walked.clear();
  NSObject_MVClass::mk_enumerateAllClasses(*Class::named("MTVipUser"), collect);
  EXPECT_EQ(walked, (std::vector<std::string>{"MTVipUser", "MTUser", "NSObject"}));
  walked.clear();
  NSObject_MVClass::mk_enumerateClasses(*Class::named("NSMutableString"), collect);
  EXPECT_EQ(walked, (std::vector<std::string>{"NSMutableString"}));  // the receiver always
  walked.clear();
  NSObject_MVClass::mk_enumerateAllClasses(*Class::named("MTVipUser"),
                                           [&](const Class& c, bool& stop) {
                                             // The class is recorded before the stop, so exactly
                                             // one name remains although the chain has three
                                             // classes.
                                             walked.push_back(c.name());
                                             stop = true;
                                           });
  EXPECT_EQ(walked.size(), 1u);
}

// Each row is settled by a different rule: gid by the dictionary hook, title by falling back to
// the name, MTOlder121 by the second block hook, and nick by an array of alternatives. The rows
// for MTKeyed hold only while no dictionary is attached to it.
TEST(NSObjectProperty, KeyResolution) {
  const Class& keyed = *Class::named("MTKeyed");
  const Class& child = *Class::named("MTKeyedChild");
  struct Case {
    const Class* cls;
    const char* property;
    Value key;
  };
  const std::vector<Case> cases = {
      {&keyed, "gid", Value("id")},
      {&keyed, "name", Value("name")},
      {&keyed, "title", Value("title")},
      {&child, "gid", Value("id")},  // class hooks are inherited
      {&child, "extra", Value("extra")},
      {Class::named("MTOlder121"), "value", Value("second")},
      {Class::named("MTCamel"), "userName", Value("user_name")},
      {Class::named("MTUser"), "nick", Value::array({"nick_name", "profile.nick"})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NSObject_Property::propertyKey(*c.cls, c.property), c.key) << c.property;
  }
  EXPECT_TRUE(NSObject_Property::propertyKey(keyed, "").isNil());
}

// A key that differs from the name ends the search, while nil or the name itself lets the next
// source answer. Both halves of the rule are checked, first behind an attached block and then
// behind a dictionary hook.
TEST(NSObjectProperty, AttachedKeysAndTheNoneOrEqualRule) {
  const Class& block121 = *Class::named("MTBlock121");
  NSObject_Property::mk_setupReplacedKeyFromPropertyName121(block121, [](const std::string& name) {
    return name == "userName" ? Value("user_name") : Value();
  });
  // A name the block leaves alone still reads attached dictionaries.
  NSObject_Property::mk_setupReplacedKeyFromPropertyName(block121, [] {
    // userName already has user_name from the block, so "ignored" must not show up. For other the
    // block gave nil, and the dictionary's "o.t" is used.
    return Value::dict({{"other", "o.t"}, {"userName", "ignored"}});
  });
  EXPECT_EQ(NSObject_Property::propertyKey(block121, "userName"), Value("user_name"));
  EXPECT_EQ(NSObject_Property::propertyKey(block121, "other"), Value("o.t"));

  // The dictionary hook's entry equal to the name still lets attached
  // dictionaries answer.
  const Class& keyed = *Class::named("MTKeyed");
  NSObject_Property::mk_setupReplacedKeyFromPropertyName(keyed, [] {
    // The hook maps name to itself, so "nm" wins. It maps gid to "id", so the entry for gid is
    // never reached.
    return Value::dict({{"name", "nm"}, {"gid", "not used"}});
  });
  EXPECT_EQ(NSObject_Property::propertyKey(keyed, "name"), Value("nm"));
  EXPECT_EQ(NSObject_Property::propertyKey(keyed, "gid"), Value("id"));
  // Attached to a superclass, seen by the subclass.
  EXPECT_EQ(NSObject_Property::propertyKey(*Class::named("MTKeyedChild"), "name"), Value("nm"));
  // An empty block removes the dictionary. Without this, KeyResolution would see "nm" for name if
  // it ran later.
  NSObject_Property::mk_setupReplacedKeyFromPropertyName(keyed, nullptr);
  EXPECT_EQ(NSObject_Property::propertyKey(keyed, "name"), Value("name"));
}

// Covers a class found for an array property, a property without an entry, a class name that leads
// nowhere and an empty property name. The last three all give nullptr, so a caller can't tell them
// apart.
TEST(NSObjectProperty, ElementClassResolution) {
  const Class& user = *Class::named("MTUser");
  EXPECT_EQ(NSObject_Property::propertyObjectClassInArray(user, "tags"), Class::named("MTTag"));
  EXPECT_EQ(NSObject_Property::propertyObjectClassInArray(user, "friends"), Class::named("MTTag"));
  EXPECT_EQ(NSObject_Property::propertyObjectClassInArray(user, "photos"), Class::named("NSURL"));
  EXPECT_EQ(NSObject_Property::propertyObjectClassInArray(user, "name"), nullptr);
  // A class name that names no class gives none.
  EXPECT_EQ(NSObject_Property::propertyObjectClassInArray(*Class::named("MTKeyed"), "items"),
            nullptr);
  EXPECT_EQ(NSObject_Property::propertyObjectClassInArray(user, ""), nullptr);
}

// The first conversion fills the cached property list of the class, and each setup call has to
// empty it. If the cache survived, the second conversion would still read "gid" and leave the
// items as dictionaries.
TEST(NSObjectProperty, SetupAfterTheFirstConversionChangesTheNext) {
  const Class& cls = *Class::named("MTSetupLater");
  // Holds both gid and id with different texts, so the converted field reveals which key was read.
  Value reply = Value::dict({{"gid", "plain"},
                             {"id", "renamed"},
                             {"items", Value::array({Value::dict({{"name", "t"}})})}});
  auto first = NSObject_MVKeyValue::mk_objectWithKeyValues(cls, reply).objectAs<SetupLater>();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->gid, "plain");
  // With no element class known, the dictionary inside the array stays a dictionary.
  EXPECT_TRUE(first->items[0].isDict());

  NSObject_MVPropertyDeprecated_v_2_5_16::setupReplacedKeyFromPropertyName(cls, [] {
    return Value::dict({{"gid", "id"}});
  });
  NSObject_Property::mk_setupObjectClassInArray(cls, [] {
    // Here the entry is a class value; the hook of MTKeyed gives a class name instead.
    return Value::dict({{"items", Class::named("MTTag")->value()}});
  });
  auto second = NSObject_MVKeyValue::mk_objectWithKeyValues(cls, reply).objectAs<SetupLater>();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->gid, "renamed");
  // The count is checked first because the next step reads element 0.
  ASSERT_EQ(second->items.count(), 1u);
  auto tag = second->items[0].objectAs<Tag>();
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->name, "t");
}

// A total joins the class's own hook, the list attached to the class, and then those of its
// superclasses. The expected vectors fix that order as well as the contents.
TEST(NSObjectProperty, NameListTotals) {
  const Class& listed = *Class::named("MTListed");
  const Class& child = *Class::named("MTListedChild");
  EXPECT_TRUE(NSObject_MVClass::mk_totalAllowedPropertyNames(listed)->empty());
  // The class's own hook first, then what is attached to it and upwards.
  NSObject_MVClass::mk_setupAllowedPropertyNames(listed, [] { return Value::array({"a"}); });
  NSObject_MVClass::mk_setupAllowedPropertyNames(child, [] { return Value::array({"b"}); });
  // c comes from the hook, b from the child's setup and a from MTListed. The superclass's own
  // total stays at a, as nothing flows downwards.
  EXPECT_EQ(*NSObject_MVClass::mk_totalAllowedPropertyNames(child), (MVNameList{"c", "b", "a"}));
  EXPECT_EQ(*NSObject_MVClass::mk_totalAllowedPropertyNames(listed), (MVNameList{"a"}));
  // An empty block removes the setting; the next total sees it.
  NSObject_MVClass::mk_setupAllowedPropertyNames(child, nullptr);
  EXPECT_EQ(*NSObject_MVClass::mk_totalAllowedPropertyNames(child), (MVNameList{"c", "a"}));
  NSObject_MVClass::mk_setupIgnoredCodingPropertyNames(listed, [] { return Value::array({"x"}); });
  // The four kinds of list are kept apart: x attached as an ignored coding name reaches the child
  // in that total alone, and two of the others stay empty.
  EXPECT_EQ(*NSObject_MVClass::mk_totalIgnoredCodingPropertyNames(child), (MVNameList{"x"}));
  EXPECT_TRUE(NSObject_MVClass::mk_totalIgnoredPropertyNames(child)->empty());
  EXPECT_TRUE(NSObject_MVClass::mk_totalAllowedCodingPropertyNames(child)->empty());

  auto model = std::make_shared<ListedChild>();
  // The allowed names are c and a at this point, so b is skipped and keeps its empty text although
  // the dictionary has a value for it.
  NSObject_MVKeyValue::mk_setKeyValues(*model, Value::dict({{"a", "1"}, {"b", "2"}, {"c", "3"}}));
  EXPECT_EQ(model->a, "1");
  EXPECT_EQ(model->b, "");
  EXPECT_EQ(model->c, "3");
}

// Follows one class from no filter, through an attached block, back to none, then turns to a class
// that filters by hook.
TEST(NSObjectProperty, ValueFilters) {
  const Class& filtered = *Class::named("MTFiltered");
  auto model = std::make_shared<Filtered>();
  // No filter: the old value itself.
  auto a = (*NSObject_Property::properties(filtered))[0].property;
  Value old("x");
  // Asks for the very same value, not just an equal one.
  EXPECT_TRUE(NSObject_Property::mk_getNewValueFromObject(*model, old, *a).isIdenticalTo(old));

  // A block that returns a new object has it written without conversion;
  // one that returns the old value falls through to the conversion.
  NSObject_Property::mk_setupNewValueFromOldValue(
      filtered, [](os::Object&, const Value& oldValue, const MVProperty& property) -> Value {
        // For a the result is a new text and is written as it stands. For n the old "12" comes
        // back and the usual conversion turns it into 12.
        if (property.name() == "a") return Value("new " + os::describe(oldValue));
        return oldValue;
      });
  NSObject_MVKeyValue::mk_setKeyValues(*model, Value::dict({{"a", "x"}, {"n", "12"}}));
  EXPECT_EQ(model->a, "new x");
  EXPECT_EQ(model->n, 12);
  // A missing key still reaches the filter (with nil).
  NSObject_MVKeyValue::mk_setKeyValues(*model, Value::dict());
  // With no entry for a, the block describes nil as "(null)" and its result is still written.
  EXPECT_EQ(model->a, "new (null)");
  // Removing the block must bring back the plain conversion, so "plain" arrives without the "new "
  // prefix.
  NSObject_Property::mk_setupNewValueFromOldValue(filtered, nullptr);
  NSObject_MVKeyValue::mk_setKeyValues(*model, Value::dict({{"a", "plain"}}));
  EXPECT_EQ(model->a, "plain");

  // The class hook receives the old value and the property.
  auto hooked = NSObject_MVKeyValue::mk_objectWithKeyValues(*Class::named("MTFilteredByHook"),
                                                            Value::dict({{"a", 5}}))
                    .objectAs<FilteredByHook>();
  ASSERT_NE(hooked, nullptr);
  EXPECT_EQ(hooked->a, "5/a");
}

}  // namespace
}  // namespace mvtest
