// NSObject(MVClass): class walks and the per-class name-list settings of the
// model mapping.
//
// A model class lists allowed and ignored property names (for conversions)
// and allowed and ignored coding property names (for archiving) through its
// class hooks ("mk_allowedPropertyNames", "mk_ignoredPropertyNames",
// "mk_allowedCodingPropertyNames", "mk_ignoredCodingPropertyNames", each
// answering an array of texts) or through the setup operations below, which
// attach a list to the class in its os/runtime settings. The total of one
// list for a class is its own hook's list followed by the lists attached to
// the class and each superclass up to the root; totals are cached per class
// until a setup of that list empties the cache.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "os/base/Value.h"
#include "os/runtime/Class.h"

using MVNameList = std::vector<std::string>;

struct NSObject_MVClass {
  using Class = os::runtime::Class;
  // block(class, stop): set stop to end the walk.
  using ClassBlock = std::function<void(const Class& cls, bool& stop)>;
  // Returns the list to attach (an array of texts).
  using ListBlock = std::function<os::Value()>;

  // The receiver, then each superclass, until the block stops, there is no
  // further class, or the next one is a Foundation class (not visited).
  static void mk_enumerateClasses(const Class& cls, const ClassBlock& block);
  // The receiver and every superclass up to the root, until the block stops.
  static void mk_enumerateAllClasses(const Class& cls, const ClassBlock& block);

  // Run the block once, now, and attach its list to the class (an empty
  // block removes the setting); then empty that list's totals of all classes.
  static void mk_setupAllowedPropertyNames(const Class& cls, const ListBlock& block);
  static void mk_setupIgnoredPropertyNames(const Class& cls, const ListBlock& block);
  static void mk_setupAllowedCodingPropertyNames(const Class& cls, const ListBlock& block);
  static void mk_setupIgnoredCodingPropertyNames(const Class& cls, const ListBlock& block);

  // The totals (never nullptr).
  static std::shared_ptr<const MVNameList> mk_totalAllowedPropertyNames(const Class& cls);
  static std::shared_ptr<const MVNameList> mk_totalIgnoredPropertyNames(const Class& cls);
  static std::shared_ptr<const MVNameList> mk_totalAllowedCodingPropertyNames(const Class& cls);
  static std::shared_ptr<const MVNameList> mk_totalIgnoredCodingPropertyNames(const Class& cls);

  // The shared steps: key is one of the four settings keys below.
  static void mk_setupBlockReturnValue(const Class& cls, const ListBlock& block,
                                       const std::string& key);
  static std::shared_ptr<const MVNameList> mk_totalObjectsWithSelector(const Class& cls,
                                                                       const std::string& selector,
                                                                       const std::string& key);

  // Settings keys (os/runtime class settings) of the four lists.
  static constexpr const char* kAllowedPropertyNamesKey = "MVAllowedPropertyNames";
  static constexpr const char* kIgnoredPropertyNamesKey = "MVIgnoredPropertyNames";
  static constexpr const char* kAllowedCodingPropertyNamesKey = "MVAllowedCodingPropertyNames";
  static constexpr const char* kIgnoredCodingPropertyNamesKey = "MVIgnoredCodingPropertyNames";
};
