/*
 * Works out, for each class, its properties with their keys and array element classes, as well as
 * the filter that may change a value before it is stored. Answers come from class hooks and from
 * settings made by the setup functions, and are cached by class. A setup stores its setting and
 * empties the cache it affects under the mapping lock, so the next lookup starts afresh. Functions
 * that hold this lock call others that take it again, so it must allow repeated locking by one
 * thread.
 */
#include <mutex>
#include <unordered_map>

#include "os/base/NoDestructor.h"
#include "os/runtime/KeyValueCoding.h"
#include "platform/net/MVFoundation.h"
#include "platform/net/MVMappingLock.h"
#include "platform/net/NSObject+MVClass.h"
#include "platform/net/NSObject+Property.h"

namespace {

using Class = os::runtime::Class;

// The property-list cache, created on first use and never freed.
std::unordered_map<const Class*, std::shared_ptr<const NSObject_Property::PropertyList>>&
dictForKey() {
  // Only the creation of the map is guarded by the language; callers must hold the mapping lock
  // for each use.
  static os::NoDestructor<
      std::unordered_map<const Class*, std::shared_ptr<const NSObject_Property::PropertyList>>>
      cache;
  return *cache;
}

// The value filter of each class; hooks and methods are fixed at
// registration, blocks change only through the setup, which empties this.
std::unordered_map<const Class*, NSObject_Property::NewValueFilter>& filters() {
  // The same rule applies here: the map is touched only with the mapping lock held.
  static os::NoDestructor<std::unordered_map<const Class*, NSObject_Property::NewValueFilter>>
      cached;
  return *cached;
}

// A key equal to the property name counts as no replacement. For the property "gid", both nil and
// "gid" let the search go on, while "id" ends it.
bool noneOrEqual(const os::Value& key, const std::string& name) {
  return key.isNil() || (key.isString() && key.str() == name);
}

}  // namespace

std::shared_ptr<const NSObject_Property::PropertyList> NSObject_Property::properties(
    const Class& cls) {
  // Held during the whole build, so two threads cannot build the list of one class at the same
  // time or miss a setup in between.
  std::lock_guard lock(mv_mapping::lock());
  auto& cache = dictForKey();
  if (auto it = cache.find(&cls); it != cache.end()) return it->second;
  auto list = std::make_shared<PropertyList>();
  NSObject_MVClass::mk_enumerateClasses(cls, [&](const Class& c, bool&) {
    for (const os::runtime::Property* record : c.declaredProperties()) {
      std::shared_ptr<MVProperty> property = MVProperty::cachedPropertyWithProperty(*record);
      // The check has to come before the source class is overwritten on the next line.
      if (MVFoundation::isClassFromFoundation(property->srcClass())) continue;
      property->setSrcClass(&c);
      // The key is looked up for cls and not for the declaring class c, so a subclass can rename
      // an inherited property. It is stored under cls because the property object is shared
      // between classes.
      property->setOriginKey(propertyKey(cls, property->name()), cls);
      property->setObjectClassInArray(propertyObjectClassInArray(cls, property->name()), cls);
      // The entry copies the results for cls, which spares users of the list a lookup for each
      // property.
      list->push_back(ClassProperty{property, property->propertyKeysForClass(cls),
                                    property->objectClassInArrayForClass(cls),
                                    cls.property(property->name())});
    }
  });
  // Stored only when complete, so an exception during the build leaves no partial list behind.
  cache[&cls] = list;
  return list;
}

void NSObject_Property::mk_enumerateProperties(const Class& cls, const PropertyBlock& block) {
  if (!block) return;
  // This shared pointer keeps the list alive even if the block calls a setup that empties the
  // cache. The lock is already released while the block runs.
  auto list = properties(cls);
  bool stop = false;
  for (const ClassProperty& entry : *list) {
    block(*entry.property, stop);
    if (stop) break;
  }
}

// Searches the per-name hooks, then the stored per-name blocks, the dictionary hooks and the
// stored dictionaries, and falls back to the property name. An empty name gives nil.
os::Value NSObject_Property::propertyKey(const Class& cls, const std::string& propertyName) {
  if (propertyName.empty()) return os::Value();
  std::lock_guard lock(mv_mapping::lock());
  const os::Value name(propertyName);
  os::Value key;
  if (auto k = cls.callClassHook("mk_replacedKeyFromPropertyName121:", {name})) key = *k;
  // When both hooks exist, the older name has the last word, even if it returns nil.
  if (auto k = cls.callClassHook("replacedKeyFromPropertyName121:", {name})) key = *k;
  if (key.isNil()) {
    NSObject_MVClass::mk_enumerateAllClasses(cls, [&](const Class& c, bool& stop) {
      if (auto block = c.settings().object<ReplacedKeyBlock>(kReplacedKeyFromPropertyName121Key)) {
        if (*block) key = (*block)(propertyName);
      }
      // The first block that returns a key ends the walk through the classes.
      stop = !key.isNil();
    });
  }
  // From here on a key equal to the name also continues the search, so a dictionary can still
  // replace it.
  if (noneOrEqual(key, propertyName)) {
    if (auto dict = cls.callClassHook("mk_replacedKeyFromPropertyName"))
      key = (*dict)[propertyName];
  }
  if (noneOrEqual(key, propertyName)) {
    if (auto dict = cls.callClassHook("replacedKeyFromPropertyName")) key = (*dict)[propertyName];
  }
  if (noneOrEqual(key, propertyName)) {
    NSObject_MVClass::mk_enumerateAllClasses(cls, [&](const Class& c, bool& stop) {
      os::Value dict = c.settings().value(kReplacedKeyFromPropertyNameKey);
      // A dictionary without an entry for the name resets the key to nil, and the walk goes on to
      // the next class.
      if (dict.isDict()) key = dict[propertyName];
      stop = !noneOrEqual(key, propertyName);
    });
  }
  return key.isNil() ? name : key;
}

// Returns null when no source names an element class. Hooks come before stored dictionaries, and
// the older hook overrides the newer one.
const os::runtime::Class* NSObject_Property::propertyObjectClassInArray(
    const Class& cls, const std::string& propertyName) {
  if (propertyName.empty()) return nullptr;
  std::lock_guard lock(mv_mapping::lock());
  os::Value found;
  if (auto dict = cls.callClassHook("mk_objectClassInArray")) found = (*dict)[propertyName];
  if (auto dict = cls.callClassHook("objectClassInArray")) found = (*dict)[propertyName];
  if (found.isNil()) {
    NSObject_MVClass::mk_enumerateAllClasses(cls, [&](const Class& c, bool& stop) {
      os::Value dict = c.settings().value(kObjectClassInArrayKey);
      if (dict.isDict()) found = dict[propertyName];
      stop = !found.isNil();
    });
  }
  // The entry may be a class name or a class object; a name is resolved at this moment, when the
  // list is built.
  if (found.isString()) return Class::named(found.str());
  if (auto c = found.objectAs<Class>()) return c.get();
  return nullptr;
}

void NSObject_Property::mk_setupReplacedKeyFromPropertyName(const Class& cls,
                                                            const DictionaryBlock& block) {
  // The block runs before the lock is taken, so its code cannot hold up other threads. An empty
  // block stores nil, which lookups treat as no setup.
  os::Value dict = block ? block() : os::Value();
  std::lock_guard lock(mv_mapping::lock());
  cls.settings().setValue(kReplacedKeyFromPropertyNameKey, dict);
  // The whole cache is emptied, not just the entry of cls, because the lists of other classes may
  // draw on this setting as well.
  dictForKey().clear();
  mv_mapping::metadataChanged();
}

void NSObject_Property::mk_setupObjectClassInArray(const Class& cls, const DictionaryBlock& block) {
  os::Value dict = block ? block() : os::Value();
  std::lock_guard lock(mv_mapping::lock());
  cls.settings().setValue(kObjectClassInArrayKey, dict);
  dictForKey().clear();
  mv_mapping::metadataChanged();
}

void NSObject_Property::mk_setupReplacedKeyFromPropertyName121(const Class& cls,
                                                               const ReplacedKeyBlock& block) {
  std::lock_guard lock(mv_mapping::lock());
  // The block is copied and kept. It later runs with the mapping lock held, so it should be short
  // and must not wait for another thread that needs the lock.
  cls.settings().setObject(kReplacedKeyFromPropertyName121Key,
                           block ? std::make_shared<ReplacedKeyBlock>(block) : nullptr);
  dictForKey().clear();
  mv_mapping::metadataChanged();
}

void NSObject_Property::mk_setupNewValueFromOldValue(const Class& cls, const NewValueBlock& block) {
  std::lock_guard lock(mv_mapping::lock());
  cls.settings().setObject(kNewValueFromOldValueKey,
                           block ? std::make_shared<NewValueBlock>(block) : nullptr);
  // Property lists contain no filter, so they can stay cached.
  filters().clear();
  mv_mapping::metadataChanged();
}

// An object without a registered class gets its value back unchanged. The lock is released before
// the filter itself runs.
os::Value NSObject_Property::mk_getNewValueFromObject(os::Object& object, const os::Value& oldValue,
                                                      const MVProperty& property) {
  const Class* cls = Class::of(object);
  if (!cls) return oldValue;
  return newValueFilter(*cls).apply(object, oldValue, property);
}

// Chooses one source only: the instance method, then the class hook, then the first stored block
// that is not empty.
NSObject_Property::NewValueFilter NSObject_Property::newValueFilter(const Class& cls) {
  std::lock_guard lock(mv_mapping::lock());
  auto& cached = filters();
  if (auto it = cached.find(&cls); it != cached.end()) return it->second;
  NewValueFilter filter;
  filter.cls_ = &cls;
  if (cls.instancesRespondTo("mk_newValueFromOldValue:property:")) {
    filter.kind_ = NewValueFilter::InstanceMethod;
  } else if (cls.respondsToClassHook("newValueFromOldValue:property:")) {
    filter.kind_ = NewValueFilter::ClassHook;
  } else {
    NSObject_MVClass::mk_enumerateAllClasses(cls, [&](const Class& c, bool& stop) {
      filter.block_ = c.settings().object<NewValueBlock>(kNewValueFromOldValueKey);
      stop = filter.block_ && *filter.block_;
    });
    if (filter.block_ && *filter.block_) filter.kind_ = NewValueFilter::Block;
  }
  // The absence of a filter is cached too, so a class without one is searched only once.
  cached[&cls] = filter;
  return filter;
}

os::Value NSObject_Property::NewValueFilter::apply(os::Object& object, const os::Value& oldValue,
                                                   const MVProperty& property) const {
  // Leaves before the shared pointer is made, as most of the work below is needless without a
  // filter.
  if (kind_ == None) return oldValue;
  // The method and the hook receive the property as an object value, which needs a non-const
  // shared pointer. The property must already be owned by one.
  auto self = std::const_pointer_cast<MVProperty>(
      std::static_pointer_cast<const MVProperty>(property.shared_from_this()));
  switch (kind_) {
    case InstanceMethod:
      // If the call yields no result, the old value is kept.
      return os::runtime::perform(object,
                                  "mk_newValueFromOldValue:property:", {oldValue, os::Value(self)})
          .value_or(oldValue);
    case ClassHook:
      return cls_->callClassHook("newValueFromOldValue:property:", {oldValue, os::Value(self)})
          .value_or(oldValue);
    case Block:
      // The block's result is taken as it is, so a nil from it replaces the old value.
      return (*block_)(object, oldValue, property);
    case None:
      break;
  }
  return oldValue;
}
