// Model classes registered for the model-mapping tests: a reply model with a
// field of every kind, a nested model, element classes given as a class and
// as a class name, URLs, replaced keys (a plain rename, a key path, a list of
// two alternatives), a subclass redeclaring a property, and small classes for
// the hooks (allowed and ignored names, value filter, the 121 hook, "did
// finish" hooks).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "os/base/Describe.h"
#include "os/base/Value.h"
#include "os/runtime/ClassBuilder.h"
#include "os/runtime/ManagedObject.h"
#include "platform/net/NSString+MVExtension.h"

namespace mvtest {

using os::Value;
using os::runtime::Arguments;
using os::runtime::Class;
using os::runtime::ClassBuilder;

class Address : public os::Object {
 public:
  std::string city;
  int zip = 0;
};

class Tag : public os::Object {
 public:
  std::string name;
  int weight = 0;
};

class User : public os::Object {
 public:
  std::string name;       // @"NSString"
  int age = 0;            // i
  bool vip = false;       // B
  std::int8_t level = 0;  // c
  double score = 0;       // d
  std::uint64_t big = 0;  // Q
  Value count;            // @"NSNumber"
  Value price;            // @"NSDecimalNumber"
  Value home;             // @"NSURL"
  Value extra;            // @ (any object)
  Value note;             // @"NSMutableString"
  Value list;             // @"NSMutableArray"
  Value info;             // @"NSMutableDictionary"
  Value label;            // @"NSString" that may be nil
  std::int64_t gid = 0;   // "id"
  std::string city;       // "address.city"
  std::string nick;       // "nick_name", else "profile.nick"
  std::shared_ptr<Address> address;
  Value tags;                    // @"NSArray" of Tag (element class given as a class)
  Value friends;                 // @"NSArray" of Tag (given as a class name)
  Value photos;                  // @"NSArray" of NSURL
  Value missing;                 // @"NoSuchClass"
  os::runtime::Selector action;  // ":"
};

// Redeclares "name" and adds its own property.
class VipUser : public User {
 public:
  std::string rank;
};

inline Value userReplacedKeys() {
  return Value::dict({{"gid", "id"},
                      {"city", "address.city"},
                      {"nick", Value::array({"nick_name", "profile.nick"})}});
}

OS_RUNTIME_REGISTER(MVTestUser) {
  ClassBuilder<Address>("MTAddress")
      .property("city", &Address::city)
      .property("zip", &Address::zip);
  ClassBuilder<Tag>("MTTag").property("name", &Tag::name).property("weight", &Tag::weight);
  ClassBuilder<User>("MTUser")
      .property("name", &User::name)
      .property("age", &User::age)
      .property("vip", &User::vip)
      .property("level", &User::level)
      .property("score", &User::score)
      .property("big", &User::big)
      .property("count", &User::count, "NSNumber")
      .property("price", &User::price, "NSDecimalNumber")
      .property("home", &User::home, "NSURL")
      .property("extra", &User::extra)
      .property("note", &User::note, "NSMutableString")
      .property("list", &User::list, "NSMutableArray")
      .property("info", &User::info, "NSMutableDictionary")
      .property("label", &User::label, "NSString")
      .property("gid", &User::gid)
      .property("city", &User::city)
      .property("nick", &User::nick)
      .property("address", &User::address)
      .property("tags", &User::tags, "NSArray")
      .property("friends", &User::friends, "NSArray")
      .property("photos", &User::photos, "NSArray")
      .property("missing", &User::missing, "NoSuchClass")
      .property("action", &User::action)
      .classHook("mk_replacedKeyFromPropertyName", [] { return userReplacedKeys(); })
      .classHook("mk_objectClassInArray", [] {
        return Value::dict(
            {{"tags", Class::named("MTTag")->value()}, {"friends", "MTTag"}, {"photos", "NSURL"}});
      });
  ClassBuilder<VipUser>("MTVipUser", "MTUser")
      .property("rank", &VipUser::rank)
      .property("name", &VipUser::name);
}

// A model nesting itself (trees, and the nesting bound).
class Node : public os::Object {
 public:
  std::string title;
  std::shared_ptr<Node> child;
  Value children;  // NSArray of Node
};

OS_RUNTIME_REGISTER(MVTestNode) {
  ClassBuilder<Node>("MTNode")
      .property("title", &Node::title)
      .property("child", &Node::child)
      .property("children", &Node::children, "NSArray")
      .classHook("mk_objectClassInArray", [] {
        return Value::dict({{"children", "MTNode"}});
      });
}

// Allowed and ignored names by hook, a value filter method and both "did
// finish" hooks.
class Hooked : public os::Object {
 public:
  std::string a;
  std::string b;
  std::string c;
  std::string d;
  int finishedObject = 0;
  int finishedKeyValues = 0;
};

OS_RUNTIME_REGISTER(MVTestHooked) {
  ClassBuilder<Hooked>("MTHooked")
      .property("a", &Hooked::a)
      .property("b", &Hooked::b)
      .property("c", &Hooked::c)
      .property("d", &Hooked::d)
      .classHook("mk_allowedPropertyNames",
                 [] {
                   return Value::array({"a", "b", "c"});
                 })
      .classHook("mk_ignoredPropertyNames", [] { return Value::array({"b"}); })
      .method("mk_newValueFromOldValue:property:",
              [](Hooked&, const Arguments& args) -> Value {
                // args: old value, the MVProperty
                if (os::describe(args[1]) == "c" && args[0].isString()) {
                  return Value("filtered " + args[0].str());
                }
                return args[0];
              })
      .method("mk_keyValuesDidFinishConvertingToObject", [](Hooked& h) { ++h.finishedObject; })
      .method("mk_objectDidFinishConvertingToKeyValues", [](Hooked& h) { ++h.finishedKeyValues; });
}

// Keys from the 121 hook: camelCase properties read snake_case keys.
class Camel : public os::Object {
 public:
  std::string userName;
  int loginCount = 0;
};

OS_RUNTIME_REGISTER(MVTestCamel) {
  ClassBuilder<Camel>("MTCamel")
      .property("userName", &Camel::userName)
      .property("loginCount", &Camel::loginCount)
      .classHook("mk_replacedKeyFromPropertyName121:", [](const Arguments& args) {
        return Value(NSString_MVExtension::mk_underlineFromCamel(args[0].str()));
      });
}

// A managed-object entity.
class Track : public os::runtime::ManagedObject {
 public:
  std::string title;
  std::shared_ptr<Track> next;
};

OS_RUNTIME_REGISTER(MVTestTrack) {
  ClassBuilder<Track>("MTTrack", "NSManagedObject")
      .property("title", &Track::title)
      .property("next", &Track::next);
}

}  // namespace mvtest
