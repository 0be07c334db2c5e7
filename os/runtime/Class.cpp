/*
 * Maps names, C++ types and values to runtime classes and answers questions about them by walking
 * superclass links. The registry creates the built-in classes on first use, and registerClass adds
 * the rest. A superclass is stored as a name and resolved on demand; member lookups start at the
 * class itself and move towards the root, so the nearest declaration wins. The registry mutex is
 * not recursive: code that holds it must not call named, superclass, chain or anything built on
 * them. Class pointers stay valid after the lock is released because registered classes are never
 * dropped.
 */
#include "os/runtime/Class.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <shared_mutex>
#include <typeindex>
#include <unordered_map>
#include <utility>

#include "os/base/NoDestructor.h"
#include "os/runtime/ManagedObject.h"

namespace os::runtime {

// The process-wide table of classes. Classes are never removed.
struct Registry {
  // Shared for lookups, exclusive for registering a class or storing a resolved type.
  std::shared_mutex mutex;
  // Owns the classes; the two type maps only point into it. std::less<> lets a string_view be
  // looked up without building a string.
  std::map<std::string, std::shared_ptr<Class>, std::less<>> byName;
  std::unordered_map<std::type_index, const Class*> byType;
  // Dynamic types without a class of their own, resolved to the nearest
  // registered C++ base; emptied whenever a class is registered.
  std::unordered_map<std::type_index, const Class*> resolved;
  // Lets Class::of notice that a registration happened while it worked without the lock.
  std::uint64_t generation = 0;  // counts registrations

  static Registry& shared() {
    static os::NoDestructor<Registry> registry;  // lives until the process ends
    return *registry;
  }

  // Fills the maps directly. Calling Class::named or registerClass here would enter shared() again
  // while its static is still being initialised.
  Registry() {
    auto add = [this](const char* name, const char* superName, const std::type_info* type,
                      bool valueClass) {
      auto cls = std::make_shared<Class>(Class::Token(), name, superName, type);
      cls->valueClass_ = valueClass;
      // Has to come before cls is moved into byName. Classes without a C++ type are reachable by
      // name only.
      if (type) byType.emplace(*type, cls.get());
      byName.emplace(name, std::move(cls));
    };
    add("NSObject", "", &typeid(os::Object), false);
    byName["NSObject"]->factory_ = [] { return std::make_shared<os::Object>(); };
    byName["NSObject"]->isInstance_ = [](const os::Object&) { return true; };
    add("NSValue", "NSObject", nullptr, true);
    add("NSNumber", "NSValue", nullptr, true);
    add("NSDecimalNumber", "NSNumber", nullptr, true);
    add("NSString", "NSObject", nullptr, true);
    add("NSMutableString", "NSString", nullptr, true);
    add("NSAttributedString", "NSObject", nullptr, true);
    add("NSArray", "NSObject", nullptr, true);
    add("NSMutableArray", "NSArray", nullptr, true);
    add("NSDictionary", "NSObject", nullptr, true);
    add("NSMutableDictionary", "NSDictionary", nullptr, true);
    add("NSSet", "NSObject", nullptr, true);
    add("NSMutableSet", "NSSet", nullptr, true);
    add("NSData", "NSObject", nullptr, true);
    add("NSMutableData", "NSData", nullptr, true);
    add("NSDate", "NSObject", nullptr, true);
    add("NSURL", "NSObject", nullptr, true);
    add("NSError", "NSObject", nullptr, true);
    add("NSNull", "NSObject", nullptr, true);
    add("NSManagedObject", "NSObject", &typeid(ManagedObject), false);
    byName["NSManagedObject"]->factory_ = [] { return std::make_shared<ManagedObject>(); };
    byName["NSManagedObject"]->isInstance_ = [](const os::Object& o) {
      return dynamic_cast<const ManagedObject*>(&o) != nullptr;
    };
  }
};

Class::Class(Token, std::string name, std::string superName, const std::type_info* type)
    : name_(std::move(name)), superName_(std::move(superName)), type_(type) {}

// Takes ownership and publishes the class, or answers false for null, an empty name or a name
// already taken. The superclass need not be registered yet, since its name is resolved later.
bool Class::registerClass(std::shared_ptr<Class> cls) {
  if (!cls || cls->name_.empty()) return false;
  Registry& r = Registry::shared();
  std::unique_lock lock(r.mutex);
  if (r.byName.count(cls->name_)) return false;
  // Covers the properties present at this point, so they have to be added before registration.
  for (auto& p : cls->properties_) p->declaringClass_ = cls.get();
  if (cls->type_) r.byType.emplace(*cls->type_, cls.get());  // the first class of a type wins
  r.byName.emplace(cls->name_, std::move(cls));
  // A new class may be a closer base for types already resolved, or complete a superclass chain
  // and so change its depth.
  r.resolved.clear();
  ++r.generation;
  return true;
}

const Class* Class::named(std::string_view name) {
  Registry& r = Registry::shared();
  std::shared_lock lock(r.mutex);
  auto it = r.byName.find(name);
  return it == r.byName.end() ? nullptr : it->second.get();
}

const Class* Class::forType(const std::type_info& type) {
  Registry& r = Registry::shared();
  std::shared_lock lock(r.mutex);
  auto it = r.byType.find(type);
  return it == r.byType.end() ? nullptr : it->second;
}

// Finds the class of the object's dynamic type. An exact match or a cached answer needs one shared
// lock; otherwise the work is split into a scan under the lock, a ranking without it and a cache
// update under an exclusive lock.
const Class* Class::of(const os::Object& object) {
  Registry& r = Registry::shared();
  const std::type_index type(typeid(object));
  {
    std::shared_lock lock(r.mutex);
    if (auto it = r.byType.find(type); it != r.byType.end()) return it->second;
    if (auto it = r.resolved.find(type); it != r.resolved.end()) return it->second;
  }
  // An unregistered C++ subclass: the registered class it derives from with
  // the longest superclass chain (the most derived one).
  std::vector<const Class*> candidates;
  std::uint64_t generation = 0;
  {
    std::shared_lock lock(r.mutex);
    generation = r.generation;
    // The isInstance_ tests run under the lock, so they must not call back into the registry.
    for (const auto& [name, cls] : r.byName) {
      if (cls->isInstance_ && cls->isInstance_(object)) candidates.push_back(cls.get());
    }
  }
  const Class* best = nullptr;
  std::size_t bestDepth = 0;
  for (const Class* c : candidates) {
    // chain() takes the registry lock through named(), which is why the ranking waits until the
    // scan has released it. For an unregistered subclass of ManagedObject, NSManagedObject has
    // depth 2 and NSObject depth 1, so NSManagedObject wins. On equal depth the first name in map
    // order stays.
    std::size_t depth = c->chain().size();
    if (!best || depth > bestDepth) {
      best = c;
      bestDepth = depth;
    }
  }
  if (!best) best = named("NSObject");
  std::unique_lock lock(r.mutex);
  // If a class was registered since the scan, it might be a better match. The result is still
  // returned but not cached, so the next call scans again.
  if (r.generation == generation) r.resolved[type] = best;
  return best;
}

namespace {

// The value classes, looked up once (they are registered with the registry).
struct ValueClasses {
  const Class* null = Class::named("NSNull");
  const Class* number = Class::named("NSNumber");
  const Class* decimalNumber = Class::named("NSDecimalNumber");
  const Class* string = Class::named("NSString");
  const Class* data = Class::named("NSData");
  const Class* date = Class::named("NSDate");
  const Class* url = Class::named("NSURL");
  const Class* array = Class::named("NSArray");
  const Class* mutableArray = Class::named("NSMutableArray");
  const Class* dict = Class::named("NSDictionary");
  const Class* mutableDict = Class::named("NSMutableDictionary");
  const Class* set = Class::named("NSSet");
  const Class* error = Class::named("NSError");

  static const ValueClasses& shared() {
    static const ValueClasses classes;
    return classes;
  }
};

}  // namespace

// Picks the class from the kind of value; nil has none. Strings and data are reported as NSString
// and NSData whether or not a mutable class was declared, which acceptsValue makes up for. A
// wrapped object is classified by its own dynamic type.
const Class* Class::of(const Value& value) {
  const ValueClasses& c = ValueClasses::shared();
  switch (value.kind()) {
    case Value::Kind::Nil:
      return nullptr;
    case Value::Kind::Null:
      return c.null;
    case Value::Kind::Bool:
    case Value::Kind::Int:
    case Value::Kind::UInt:
    case Value::Kind::Double:
      return value.isDecimalNumber() ? c.decimalNumber : c.number;
    case Value::Kind::String:
      return c.string;
    case Value::Kind::Data:
      return c.data;
    case Value::Kind::Date:
      return c.date;
    case Value::Kind::URL:
      return c.url;
    case Value::Kind::Array:
      return value.isMutableContainer() ? c.mutableArray : c.array;
    case Value::Kind::Dict:
      return value.isMutableContainer() ? c.mutableDict : c.dict;
    case Value::Kind::Set:
      return c.set;
    case Value::Kind::Error:
      return c.error;
    case Value::Kind::Object: {
      auto object = value.object();
      return object ? of(*object) : nullptr;
    }
  }
  return nullptr;
}

std::vector<const Class*> Class::all() {
  Registry& r = Registry::shared();
  std::shared_lock lock(r.mutex);
  std::vector<const Class*> out;
  out.reserve(r.byName.size());
  for (const auto& [name, cls] : r.byName) out.push_back(cls.get());
  return out;
}

// Resolves the stored name and caches a successful result. A null result is not cached, so a class
// whose superclass is registered later gets linked on a later call.
const Class* Class::superclass() const {
  if (const Class* cached = superclass_.load(std::memory_order_acquire)) return cached;
  if (superName_.empty()) return nullptr;
  const Class* found = named(superName_);
  // Refuse a chain that leads back here (A names B, B names A): both become
  // roots. Names are fixed at registration, so the answer never changes.
  for (const Class* c = found; c; c = c->superName_.empty() ? nullptr : named(c->superName_)) {
    if (c == this) return nullptr;
  }
  // Threads racing here store the same pointer, because a name keeps its class once registered.
  if (found) superclass_.store(found, std::memory_order_release);
  return found;
}

std::vector<const Class*> Class::chain() const {
  std::vector<const Class*> out;
  for (const Class* c = this; c; c = c->superclass()) out.push_back(c);
  return out;
}

// A class counts as a subclass of itself.
bool Class::isSubclassOf(const Class& other) const {
  for (const Class* c = this; c; c = c->superclass()) {
    if (c == &other) return true;
  }
  return false;
}

bool Class::isSubclassOf(std::string_view className) const {
  const Class* other = named(className);
  return other && isSubclassOf(*other);
}

// Shares ownership with the registry instead of copying the class. The const is cast away to build
// the Value, and shared_from_this requires that a shared_ptr already owns the class.
Value Class::value() const {
  return Value(
      std::const_pointer_cast<Class>(std::static_pointer_cast<const Class>(shared_from_this())));
}

// Null when the class has no factory, as with the built-in value classes.
std::shared_ptr<os::Object> Class::createInstance() const {
  return factory_ ? factory_() : nullptr;
}

void Class::addProperty(std::unique_ptr<Property> property) {
  // A second declaration of a name in the same class replaces the first.
  for (auto& p : properties_) {
    if (p->name() == property->name()) {
      // Keeps the position in the declaration order but destroys the old Property, so pointers to
      // it obtained earlier become invalid.
      p = std::move(property);
      return;
    }
  }
  properties_.push_back(std::move(property));
}

std::vector<const Property*> Class::declaredProperties() const {
  std::vector<const Property*> out;
  out.reserve(properties_.size());
  for (const auto& p : properties_) out.push_back(p.get());
  return out;
}

// Walks from the root down, so inherited properties come first and a redeclaration takes over the
// inherited position. With A declaring x, y and its subclass B declaring y, z, the result for B is
// x, B's y, z.
std::vector<const Property*> Class::properties() const {
  std::vector<const Class*> classes = chain();
  std::vector<const Property*> out;
  for (auto it = classes.rbegin(); it != classes.rend(); ++it) {
    for (const auto& p : (*it)->properties_) {
      auto same = std::find_if(out.begin(), out.end(),
                               [&](const Property* q) { return q->name() == p->name(); });
      if (same != out.end()) {
        *same = p.get();
      } else {
        out.push_back(p.get());
      }
    }
  }
  return out;
}

const Property* Class::property(std::string_view name) const {
  for (const Class* c = this; c; c = c->superclass()) {
    for (const auto& p : c->properties_) {
      if (p->name() == name) return p.get();
    }
  }
  return nullptr;
}

const ClassHook* Class::classHook(std::string_view name) const {
  for (const Class* c = this; c; c = c->superclass()) {
    for (const auto& [hookName, hook] : c->classHooks_) {
      if (hookName == name) return &hook;
    }
  }
  return nullptr;
}

// nullopt means that no class on the chain has the hook, which differs from a hook that returns
// nil. An inherited hook receives the class it was called on, not the one that declares it.
std::optional<Value> Class::callClassHook(std::string_view name, const Arguments& args) const {
  const ClassHook* hook = classHook(name);
  if (!hook) return std::nullopt;
  return (*hook)(*this, args);
}

const Method* Class::method(std::string_view name) const {
  for (const Class* c = this; c; c = c->superclass()) {
    for (const auto& [methodName, method] : c->methods_) {
      if (methodName == name) return &method;
    }
  }
  return nullptr;
}

namespace {

// The entry of a name in the table of the first class on the chain that has it.
template <typename F>
F* findEntry(const Class* start, std::string_view name,
             std::vector<std::pair<std::string, F>>& (*table)(const Class&)) {
  for (const Class* c = start; c; c = c->superclass()) {
    for (auto& [entryName, fn] : table(*c)) {
      if (entryName == name) return &fn;
    }
  }
  return nullptr;
}

}  // namespace

// Swaps the implementations and leaves the names in place. An inherited entry is changed in the
// class that declares it: if B has bar and inherits foo from A, exchanging them on B makes A's foo
// run B's former bar, also for A's other subclasses. False, with nothing changed, if either name
// is not found.
bool Class::exchangeMethods(std::string_view name1, std::string_view name2) const {
  auto table = [](const Class& c) -> std::vector<std::pair<std::string, Method>>& {
    return c.methods_;
  };
  Method* a = findEntry<Method>(this, name1, table);
  Method* b = findEntry<Method>(this, name2, table);
  if (!a || !b) return false;
  // Both names may lead to the same entry, which counts as success.
  if (a != b) std::swap(*a, *b);
  return true;
}

bool Class::exchangeClassHooks(std::string_view name1, std::string_view name2) const {
  auto table = [](const Class& c) -> std::vector<std::pair<std::string, ClassHook>>& {
    return c.classHooks_;
  };
  ClassHook* a = findEntry<ClassHook>(this, name1, table);
  ClassHook* b = findEntry<ClassHook>(this, name2, table);
  if (!a || !b) return false;
  if (a != b) std::swap(*a, *b);
  return true;
}

// A nil setting counts as absent, so a subclass cannot hide an inherited setting with nil.
Value Class::setting(std::string_view key) const {
  for (const Class* c = this; c; c = c->superclass()) {
    Value v = c->settings_.value(key);
    if (!v.isNil()) return v;
  }
  return Value();
}

bool isKindOf(const os::Object& object, const Class& cls) {
  const Class* c = Class::of(object);
  return c && c->isSubclassOf(cls);
}

// False for nil, which has no class.
bool isKindOf(const Value& value, const Class& cls) {
  const Class* c = Class::of(value);
  return c && c->isSubclassOf(cls);
}

// Class::of never reports the mutable string and data classes for such values, so isKindOf alone
// would reject a plain string for a property declared NSMutableString. Mutable arrays and
// dictionaries need no such exception, since their values carry the distinction.
bool acceptsValue(const Class& declared, const Value& value) {
  if (isKindOf(value, declared)) return true;
  const std::string& name = declared.name();
  return (name == "NSMutableString" && value.isString()) ||
         (name == "NSMutableData" && value.isData());
}

// An unregistered name gives false.
bool isKindOf(const Value& value, std::string_view className) {
  const Class* cls = Class::named(className);
  return cls && isKindOf(value, *cls);
}

}  // namespace os::runtime
