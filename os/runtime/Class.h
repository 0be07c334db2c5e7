// os::runtime::Class: the run-time description of a registered class, and the
// class registry.
//
// A class has a name, a superclass (named at registration, resolved on use),
// an optional factory, its declared properties in declaration order, optional
// class hooks and instance methods looked up by name (walking the superclass
// chain), and settings attached at run time. Classes are registered once with
// ClassBuilder (os/runtime/ClassBuilder.h) and live until the process ends, so
// `const Class*` pointers stay valid.
//
// The registry knows from the start the root class "NSObject" (os::Object) and
// the value classes whose instances are os::Values: NSValue, NSNumber,
// NSDecimalNumber, NSString, NSMutableString, NSAttributedString, NSArray,
// NSMutableArray, NSDictionary, NSMutableDictionary, NSSet, NSMutableSet,
// NSData, NSMutableData, NSDate, NSURL, NSError, NSNull; and NSManagedObject
// (os::runtime::ManagedObject, os/runtime/ManagedObject.h).
//
// A Class is itself an os::Object, so a class can travel in a Value (value()).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "os/base/Value.h"
#include "os/runtime/Property.h"
#include "os/runtime/Slots.h"

namespace os::runtime {

template <typename T>
class ClassBuilder;
struct Registry;

using Arguments = std::vector<Value>;
// A class operation ("+mk_replacedKeyFromPropertyName"): receives the class it
// was sent to (a subclass of the declaring class when inherited).
using ClassHook = std::function<Value(const Class& receiver, const Arguments& args)>;
// An instance operation (actions, "setValue:forUndefinedKey:", ...).
using Method = std::function<Value(os::Object& self, const Arguments& args)>;
using Factory = std::function<std::shared_ptr<os::Object>()>;

class Class final : public os::Object {
 public:
  // --- registry -----------------------------------------------------------
  // The class registered under the name, or nullptr.
  static const Class* named(std::string_view name);
  // The class registered for the C++ type, or nullptr.
  static const Class* forType(const std::type_info& type);
  template <typename T>
  static const Class* of() {
    return forType(typeid(T));
  }
  // The class of an object: the one registered for its dynamic C++ type, else
  // the most derived registered class among its C++ bases, else NSObject.
  static const Class* of(const os::Object& object);
  // The class of a value: NSNumber for Booleans and numbers
  // (NSDecimalNumber for Value::decimalNumber), NSString,
  // NSData, NSDate, NSURL, NSArray/NSMutableArray, NSDictionary/
  // NSMutableDictionary, NSSet, NSError, NSNull, the class of a referenced
  // object; nullptr for nil.
  static const Class* of(const Value& value);
  // Every registered class, sorted by name.
  static std::vector<const Class*> all();

  // --- identity and hierarchy ----------------------------------------------
  const std::string& name() const { return name_; }
  const std::string& superclassName() const { return superName_; }
  // The superclass, or nullptr for a root class (or a superclass name that
  // is not registered).
  const Class* superclass() const;
  // This class and every superclass, from this one up to the root.
  std::vector<const Class*> chain() const;
  // Reflexive: a class is a subclass of itself.
  bool isSubclassOf(const Class& other) const;
  bool isSubclassOf(std::string_view className) const;
  // Instances are os::Values rather than os::Objects (NSString, NSArray...).
  bool isValueClass() const { return valueClass_; }
  // The value referring to this class object.
  Value value() const;

  // --- instances -----------------------------------------------------------
  bool hasFactory() const { return static_cast<bool>(factory_); }
  // A new instance, or nullptr when the class has no factory.
  std::shared_ptr<os::Object> createInstance() const;

  // --- properties ----------------------------------------------------------
  // Properties this class itself declares, in declaration order.
  std::vector<const Property*> declaredProperties() const;
  // Every property: the superclass's first (recursively), then this class's.
  // A property redeclared by a subclass takes the place of the inherited one.
  std::vector<const Property*> properties() const;
  // The property of that name, looked up from this class upwards.
  const Property* property(std::string_view name) const;

  // --- hooks and methods (looked up from this class upwards) ---------------
  const ClassHook* classHook(std::string_view name) const;
  bool respondsToClassHook(std::string_view name) const { return classHook(name) != nullptr; }
  // Calls the class hook with this class as the receiver; empty when no class
  // on the chain has it.
  std::optional<Value> callClassHook(std::string_view name, const Arguments& args = {}) const;
  const Method* method(std::string_view name) const;
  bool instancesRespondTo(std::string_view name) const { return method(name) != nullptr; }
  // Exchange the implementations of two instance methods (class hooks),
  // each found from this class upwards, so that calling one runs the other's
  // body (method_exchangeImplementations). Both must be found, else nothing
  // changes and the answer is false; a name exchanged with itself changes
  // nothing. An inherited method is exchanged where it is declared, for
  // every class that inherits it. Meant for set-up, before the methods are
  // called on other threads: a call running on another thread at the moment
  // of the exchange is not guarded.
  bool exchangeMethods(std::string_view name1, std::string_view name2) const;
  bool exchangeClassHooks(std::string_view name1, std::string_view name2) const;

  // --- settings attached at run time ---------------------------------------
  // This class's own settings (thread-safe).
  Slots& settings() const { return settings_; }
  // The value of the first class on the chain, from this one up, that has a
  // value setting under the key; nil when none has.
  Value setting(std::string_view key) const;
  template <typename T>
  std::shared_ptr<T> settingObject(std::string_view key) const {
    for (const Class* c = this; c; c = c->superclass()) {
      if (auto p = c->settings_.object<T>(key)) return p;
    }
    return nullptr;
  }

  // --- os::Object ----------------------------------------------------------
  std::string className() const override { return "Class"; }
  std::string description() const override { return name_; }

  // Used by ClassBuilder and the registry; use Class::named and ClassBuilder.
  struct Token {
   private:
    Token() = default;
    friend class Class;
    friend struct Registry;
    template <typename T>
    friend class ClassBuilder;
  };
  Class(Token, std::string name, std::string superName, const std::type_info* type);

  // Registers the class under its name (and its C++ type). Refused, answering
  // false, when the name is taken (or empty). Used by ClassBuilder::commit.
  static bool registerClass(std::shared_ptr<Class> cls);

 private:
  template <typename T>
  friend class ClassBuilder;
  friend struct Registry;

  void addProperty(std::unique_ptr<Property> property);

  std::string name_;
  std::string superName_;
  const std::type_info* type_ = nullptr;
  bool (*isInstance_)(const os::Object&) = nullptr;  // dynamic_cast to the C++ type
  bool valueClass_ = false;
  Factory factory_;
  std::vector<std::unique_ptr<Property>> properties_;
  // Mutable only for the exchange operations (the names never change).
  mutable std::vector<std::pair<std::string, ClassHook>> classHooks_;
  mutable std::vector<std::pair<std::string, Method>> methods_;
  mutable Slots settings_;
  mutable std::atomic<const Class*> superclass_{nullptr};
};

// "Is kind of": the object's (value's) class is the class or a subclass of it.
bool isKindOf(const os::Object& object, const Class& cls);
bool isKindOf(const Value& value, const Class& cls);
// By class name; false when no class has that name.
bool isKindOf(const Value& value, std::string_view className);
// Whether a property declared with the class takes the value: instances of
// the class or a subclass, and, since values have no mutable string or data
// kind, any string for NSMutableString and any data for NSMutableData.
bool acceptsValue(const Class& declared, const Value& value);

}  // namespace os::runtime
