/*
 * Walks class chains and works out the name lists that conversions and archiving filter by. A
 * setup runs its block, stores the list in the class's settings and empties the cached totals of
 * that list; a later total gathers the hook's list and the settings up the superclass chain, then
 * caches the result. The settings key chooses both the list and its cache. The caches are shared
 * state, touched only under mv_mapping::lock().
 */
#include <map>
#include <mutex>
#include <unordered_map>

#include "os/base/NoDestructor.h"
#include "platform/net/MVFoundation.h"
#include "platform/net/MVMappingLock.h"
#include "platform/net/NSObject+MVClass.h"

namespace {

using Totals = std::unordered_map<const os::runtime::Class*, std::shared_ptr<const MVNameList>>;

// The totals cache of one list (keyed by settings key), created on first use
// and never freed.
Totals& dictForKey(const std::string& key) {
  // Callers hold mv_mapping::lock(), as operator[] may insert. References into a std::map stay
  // valid when other keys are added, so a caller can keep the Totals it got.
  static os::NoDestructor<std::map<std::string, Totals>> caches;
  return (*caches)[key];
}

void appendTexts(MVNameList& out, const os::Value& list) {
  if (!list.isArray() && !list.isSet()) return;
  for (const os::Value& item : list.items()) {
    // An item that is no text is skipped, so {"a", 5, "b"} adds a and b.
    if (item.isString()) out.push_back(item.str());
  }
}

}  // namespace

void NSObject_MVClass::mk_enumerateClasses(const Class& cls, const ClassBlock& block) {
  if (!block) return;
  bool stop = false;
  for (const Class* c = &cls; c && !stop;) {
    block(*c, stop);
    c = c->superclass();
    // Tested after the step up, so cls itself is visited even when it is a Foundation class.
    if (MVFoundation::isClassFromFoundation(c)) break;
  }
}

void NSObject_MVClass::mk_enumerateAllClasses(const Class& cls, const ClassBlock& block) {
  if (!block) return;
  bool stop = false;
  for (const Class* c = &cls; c && !stop; c = c->superclass()) block(*c, stop);
}

void NSObject_MVClass::mk_setupBlockReturnValue(const Class& cls, const ListBlock& block,
                                                const std::string& key) {
  // The block runs before the lock is taken, so its work does not hold up other threads.
  os::Value list = block ? block() : os::Value();
  std::lock_guard lock(mv_mapping::lock());
  cls.settings().setValue(key, list);
  // Totals of subclasses include this class's list too, so the whole cache of the key goes, not
  // just the entry of cls.
  dictForKey(key).clear();
  mv_mapping::metadataChanged();
}

std::shared_ptr<const MVNameList> NSObject_MVClass::mk_totalObjectsWithSelector(
    const Class& cls, const std::string& selector, const std::string& key) {
  std::lock_guard lock(mv_mapping::lock());
  Totals& cache = dictForKey(key);
  if (auto it = cache.find(&cls); it != cache.end()) return it->second;
  auto total = std::make_shared<MVNameList>();
  // The hook runs while the lock is held. Duplicates stay: hook {a}, own setting {b} and
  // superclass setting {a} give a, b, a.
  if (auto own = cls.callClassHook(selector)) appendTexts(*total, *own);
  mk_enumerateAllClasses(
      cls, [&](const Class& c, bool&) { appendTexts(*total, c.settings().value(key)); });
  // Callers share the cached list; one who still holds it when a setup clears the cache keeps the
  // old names.
  cache[&cls] = total;
  return total;
}

void NSObject_MVClass::mk_setupAllowedPropertyNames(const Class& cls, const ListBlock& block) {
  mk_setupBlockReturnValue(cls, block, kAllowedPropertyNamesKey);
}
void NSObject_MVClass::mk_setupIgnoredPropertyNames(const Class& cls, const ListBlock& block) {
  mk_setupBlockReturnValue(cls, block, kIgnoredPropertyNamesKey);
}
void NSObject_MVClass::mk_setupAllowedCodingPropertyNames(const Class& cls,
                                                          const ListBlock& block) {
  mk_setupBlockReturnValue(cls, block, kAllowedCodingPropertyNamesKey);
}
void NSObject_MVClass::mk_setupIgnoredCodingPropertyNames(const Class& cls,
                                                          const ListBlock& block) {
  mk_setupBlockReturnValue(cls, block, kIgnoredCodingPropertyNamesKey);
}

// Every conversion asks for these two: their texts are made once.
std::shared_ptr<const MVNameList> NSObject_MVClass::mk_totalAllowedPropertyNames(const Class& cls) {
  static const os::NoDestructor<std::string> selector("mk_allowedPropertyNames");
  static const os::NoDestructor<std::string> key(kAllowedPropertyNamesKey);
  return mk_totalObjectsWithSelector(cls, *selector, *key);
}
std::shared_ptr<const MVNameList> NSObject_MVClass::mk_totalIgnoredPropertyNames(const Class& cls) {
  static const os::NoDestructor<std::string> selector("mk_ignoredPropertyNames");
  static const os::NoDestructor<std::string> key(kIgnoredPropertyNamesKey);
  return mk_totalObjectsWithSelector(cls, *selector, *key);
}
std::shared_ptr<const MVNameList> NSObject_MVClass::mk_totalAllowedCodingPropertyNames(
    const Class& cls) {
  return mk_totalObjectsWithSelector(cls, "mk_allowedCodingPropertyNames",
                                     kAllowedCodingPropertyNamesKey);
}
std::shared_ptr<const MVNameList> NSObject_MVClass::mk_totalIgnoredCodingPropertyNames(
    const Class& cls) {
  return mk_totalObjectsWithSelector(cls, "mk_ignoredCodingPropertyNames",
                                     kIgnoredCodingPropertyNamesKey);
}
