/*
 * Converts between JSON-like values and model objects in both directions. Filling goes through
 * mk_JSONObject to get a dictionary, then fillObject finds, converts and writes each property,
 * calling back into the public converters for nested models and arrays. Making dictionaries runs
 * the other way through mk_keyValuesWithKeys, which stores each property under its name or along
 * its replaced key path. Failures are not thrown: the last one is kept per class in its settings,
 * and conversions clear it before they fill or build. A per-thread nesting count bounds the
 * recursion, and per-thread class plans spare the fill a lock for metadata.
 */
#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "os/base/Describe.h"
#include "os/base/NoDestructor.h"
#include "os/base/Strings.h"
#include "os/base/URL.h"
#include "os/foundation/Bundle.h"
#include "os/foundation/FileManager.h"
#include "os/foundation/JSONSerialization.h"
#include "os/foundation/NumberFormatter.h"
#include "os/foundation/PropertyListSerialization.h"
#include "os/runtime/KeyValueCoding.h"
#include "platform/net/MVFoundation.h"
#include "platform/net/MVMappingLock.h"
#include "platform/net/NSObject+MVKeyValue.h"
#include "platform/net/NSObject+Property.h"
#include "platform/net/NSString+MVExtension.h"

namespace {

using Class = os::runtime::Class;
using os::Value;

// The settings the mapping starts with: the root class references replaced
// keys when making dictionaries.
void load() {
  // A static initializer runs once, even with several threads calling. A second run would
  // overwrite a flag set on NSObject through mk_referenceReplacedKeyWhenCreatingKeyValues.
  static const bool loaded = [] {
    std::lock_guard lock(mv_mapping::lock());
    Class::named("NSObject")
        ->settings()
        .setValue(NSObject_MVKeyValue::kReferenceReplacedKeyKey, Value(true));
    return true;
  }();
  (void)loaded;
}

// The shared formatter: texts are read as numbers in the POSIX locale, so
// "12.5" is 12.5 on every machine.
const os::foundation::NumberFormatter& numberFormatter() {
  static os::NoDestructor<os::foundation::NumberFormatter> formatter;
  // The comma expression sets the locale inside the static's initializer, so it happens once and
  // before a caller gets the formatter.
  static const bool configured = (formatter->setLocaleIdentifier("en_US_POSIX"), true);
  (void)configured;
  return *formatter;
}

void record(const Class& cls, std::string text) {
  NSObject_MVKeyValue::setMj_error(
      cls, os::Error::make(std::move(text), NSObject_MVKeyValue::kErrorCode));
}

bool contains(const MVNameList& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// What filling an object of a class reads of the class's metadata, gathered
// once per class and metadata generation (mv_mapping::generation) on each
// thread, so a conversion takes no lock for it.
struct ClassPlan {
  // The generation the plan was gathered under; planOf rebuilds the plan when it differs from the
  // current one.
  std::uint64_t generation = 0;
  std::shared_ptr<const MVNameList> allowed;
  std::shared_ptr<const MVNameList> ignored;
  std::shared_ptr<const NSObject_Property::PropertyList> properties;
  NSObject_Property::NewValueFilter filter;
  bool didFinishHook = false;  // instances have mk_keyValuesDidFinishConvertingToObject
  // Class::of the last instance the class made, and its C++ type.
  mutable const std::type_info* instanceType = nullptr;
  // Mutable because planOf hands out const plans; no lock is needed, as a plan belongs to one
  // thread.
  mutable const Class* instanceClass = nullptr;
};

// Counts nested conversions on this thread.
thread_local int nestingDepth = 0;

// The plan of a class. A hook that changes the metadata during a conversion
// makes the next plan of the class replace this one: the plan replaced is
// kept until no conversion runs on the thread, so the conversions that hold
// it can finish with it.
const ClassPlan& planOf(const Class& cls) {
  // One plan per class, held by pointer so that moving it into replaced leaves the old plan's
  // address valid.
  thread_local std::unordered_map<const Class*, std::unique_ptr<ClassPlan>> plans;
  thread_local std::vector<std::unique_ptr<ClassPlan>> replaced;
  if (nestingDepth == 0) replaced.clear();
  // Read before the lists are gathered: if the metadata changes meanwhile, the plan carries the
  // older number and the next call builds it anew.
  const std::uint64_t generation = mv_mapping::generation();
  auto& cached = plans[&cls];
  if (cached && cached->generation == generation) return *cached;
  auto plan = std::make_unique<ClassPlan>();
  plan->generation = generation;
  plan->allowed = NSObject_MVClass::mk_totalAllowedPropertyNames(cls);
  plan->ignored = NSObject_MVClass::mk_totalIgnoredPropertyNames(cls);
  plan->properties = NSObject_Property::properties(cls);
  plan->filter = NSObject_Property::newValueFilter(cls);
  plan->didFinishHook = cls.instancesRespondTo("mk_keyValuesDidFinishConvertingToObject");
  // Moved aside rather than freed, since an outer fillObject on this thread may still be looping
  // over its properties.
  if (cached) replaced.push_back(std::move(cached));
  cached = std::move(plan);
  return *cached;
}

// The Foundation classes a conversion treats apart, found once: a class is
// registered under one name, so comparing classes compares their names.
struct KnownClasses {
  const Class* mutableArray = Class::named("NSMutableArray");
  const Class* mutableDictionary = Class::named("NSMutableDictionary");
  const Class* string = Class::named("NSString");
  const Class* url = Class::named("NSURL");
  const Class* decimalNumber = Class::named("NSDecimalNumber");
};

const KnownClasses& known() {
  static const os::NoDestructor<KnownClasses> classes;
  return *classes;
}

// Classes whose last error is set: while there is none, clearing one needs
// no lock (every conversion clears its class's error).
std::atomic<int> classesWithError{0};

struct NestingGuard {
  NestingGuard() { ++nestingDepth; }
  ~NestingGuard() { --nestingDepth; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
  // The guard counts itself first, so kMaxNestingDepth levels are let through and the next one is
  // refused. Arrays count as well: a model holding an array of models takes three levels, for the
  // model, the array and the element.
  bool tooDeep() const { return nestingDepth > NSObject_MVKeyValue::kMaxNestingDepth; }
};

// A value that is no object of the system (a string, number, container,
// NSNull ...): conversions hand it back as it is.
bool isFoundationValue(const Value& v) { return !v.isObject(); }

Value readPropertyList(std::string_view path) {
  auto data = os::foundation::FileManager::dataWithContentsOfFile(std::string(path));
  if (!data) return Value();
  return os::foundation::PropertyListSerialization::propertyListWithData(*data);
}

// Stores value into container under the step; false with *why when the
// container cannot take it.
bool storeUnderStep(const Value& container, const MVPropertyKey& step, const Value& value,
                    std::string* why) {
  if (step.type() == MVPropertyKeyTypeDictionary) {
    if (!container.isDict() || !container.isMutableContainer()) {
      *why = "cannot store the key \"" + step.name() + "\" in " + os::describe(container);
      return false;
    }
    os::MutableDict::from(container).set(step.name(), value);
    return true;
  }
  if (!container.isArray() || !container.isMutableContainer()) {
    *why = "cannot store the index " + step.name() + " in " + os::describe(container);
    return false;
  }
  if (step.index() < 0) {
    *why = "index " + std::to_string(step.index()) + " is below 0";
    return false;
  }
  os::MutableArray array = os::MutableArray::from(container);
  const auto index = static_cast<std::size_t>(step.index());
  // With two elements, index 0 or 1 replaces, 2 appends and 3 fails; a gap is never filled here,
  // as storeAlongPath pads beforehand.
  if (index < array.count()) return array.replaceAt(index, value);
  if (index == array.count()) return array.add(value);
  *why =
      "index " + step.name() + " is beyond the end of an array of " + std::to_string(array.count());
  return false;
}

// Writes value along the key path into result, making the dictionaries and
// arrays on the way (arrays padded with NSNull up to the next index).
bool storeAlongPath(const Value& result, const std::vector<MVPropertyKey>& path, const Value& value,
                    std::string* why) {
  Value current = result;
  // For the path a, index 1, b and an empty result: a gets a new array, padded to two nulls; index
  // 1 holds null, so a dictionary replaces it; b is stored there. The result is {a: [null, {b:
  // value}]}.
  for (std::size_t i = 0; i < path.size(); ++i) {
    const MVPropertyKey& step = path[i];
    if (i + 1 == path.size()) return storeUnderStep(current, step, value, why);
    const MVPropertyKey& next = path[i + 1];
    Value inner = step.valueInObject(current);
    // NSNull counts as absent, which lets padding from an earlier property be replaced by a real
    // container; the next step's type decides which kind.
    if (inner.isNilOrNull()) {
      inner = next.type() == MVPropertyKeyTypeDictionary ? os::MutableDict().value()
                                                         : os::MutableArray().value();
      // Stored before it is filled, so that the following steps write into the container that
      // result holds.
      if (!storeUnderStep(current, step, inner, why)) return false;
    }
    current = inner;
    // Padding to index + 1 elements makes the next store a replacement; an array that is not
    // mutable is left for storeUnderStep to refuse.
    if (next.type() == MVPropertyKeyTypeArray && current.isArray() &&
        current.isMutableContainer() && next.index() >= 0) {
      os::MutableArray array = os::MutableArray::from(current);
      while (array.count() < static_cast<std::size_t>(next.index()) + 1) array.add(Value::null());
    }
  }
  // Reached only with an empty path, for which nothing is stored.
  return true;
}

// The value with what JSON cannot hold replaced by its "%@" text; false
// beyond the writer's depth.
bool jsonSafe(const Value& in, Value& out, int depth) {
  if (depth > 512) return false;
  switch (in.kind()) {
    case Value::Kind::Array: {
      std::vector<Value> items;
      items.reserve(in.count());
      for (const Value& item : in.items()) {
        Value safe;
        if (!jsonSafe(item, safe, depth + 1)) return false;
        items.push_back(std::move(safe));
      }
      out = Value::array(std::move(items));
      return true;
    }
    case Value::Kind::Dict: {
      std::vector<std::pair<std::string, Value>> entries;
      entries.reserve(in.count());
      bool ok = true;
      // ok is overwritten by each entry, so the result relies on the walk ending at the first
      // false.
      in.forEach([&](const std::string& key, const Value& item) {
        Value safe;
        ok = jsonSafe(item, safe, depth + 1);
        entries.emplace_back(key, std::move(safe));
        return ok;
      });
      out = Value::dict(std::move(entries));
      return ok;
    }
    case Value::Kind::Null:
    case Value::Kind::Bool:
    case Value::Kind::Int:
    case Value::Kind::UInt:
    case Value::Kind::String:
      out = in;
      return true;
    case Value::Kind::Double:
      // JSON has no number for NaN or the infinities, so these become text.
      out = std::isfinite(in.asDouble()) ? in : Value(os::describe(in));
      return true;
    default:
      out = Value(os::describe(in));
      return true;
  }
}

}  // namespace

// --- errors and the key-reference flag ---------------------------------------

os::ErrorPtr NSObject_MVKeyValue::mk_error(const Class& cls) {
  std::lock_guard lock(mv_mapping::lock());
  return cls.settings().value(kErrorKey).error();
}

void NSObject_MVKeyValue::setMj_error(const Class& cls, os::ErrorPtr error) {
  // Skips the lock for the common clear. Setting an error always goes on to the lock.
  if (!error && classesWithError.load(std::memory_order_acquire) == 0) return;
  std::lock_guard lock(mv_mapping::lock());
  // Looked up first so that classesWithError counts classes, not errors: a second error on one
  // class leaves the count at 1.
  const bool had = cls.settings().contains(kErrorKey);
  if (error) {
    cls.settings().setValue(kErrorKey, Value(std::move(error)));
    if (!had) classesWithError.fetch_add(1, std::memory_order_acq_rel);
  } else if (had) {
    cls.settings().remove(kErrorKey);
    classesWithError.fetch_sub(1, std::memory_order_acq_rel);
  }
}

void NSObject_MVKeyValue::mk_referenceReplacedKeyWhenCreatingKeyValues(const Class& cls,
                                                                       bool reference) {
  // Must come before the store: a first load afterwards would put true back over a flag set on
  // NSObject.
  load();
  std::lock_guard lock(mv_mapping::lock());
  cls.settings().setValue(kReferenceReplacedKeyKey, Value(reference));
}

bool NSObject_MVKeyValue::mk_isReferenceReplacedKeyWhenCreatingKeyValues(const Class& cls) {
  load();
  std::lock_guard lock(mv_mapping::lock());
  Value flag;
  // The nearest class with a flag decides, so a subclass can override its superclass; the default
  // set by load sits at the root.
  NSObject_MVClass::mk_enumerateAllClasses(cls, [&](const Class& c, bool& stop) {
    flag = c.settings().value(kReferenceReplacedKeyKey);
    stop = !flag.isNil();
  });
  return flag.isNil() || flag.boolValue();
}

// --- filling objects ----------------------------------------------------------

namespace {

// Fills an object of the class (Class::of the object) from a dictionary, once
// its class's error is cleared: the conversion of mk_setKeyValues.
os::Object& fillObject(os::Object& object, const Class& classOfObject, const Value& dict,
                       NSObject_MVKeyValue::Context* context, const ClassPlan* plan = nullptr) {
  const Class* cls = &classOfObject;
  NestingGuard nesting;
  if (nesting.tooDeep()) {
    // The object comes back unfilled, and its finish hook does not run.
    record(*cls, NSObject_MVKeyValue::kTooDeepError);
    return object;
  }
  if (!plan) plan = &planOf(*cls);
  const MVNameList& allowed = *plan->allowed;
  const MVNameList& ignored = *plan->ignored;
  const NSObject_Property::NewValueFilter& filter = plan->filter;

  for (const NSObject_Property::ClassProperty& entry : *plan->properties) {
    const MVProperty& property = *entry.property;
    const std::string& name = property.name();
    // An empty allowed list lets every name through, and ignored names lose even when allowed.
    if (!allowed.empty() && !contains(allowed, name)) continue;
    if (contains(ignored, name)) continue;

    auto write = [&](const Value& value) {
      // nil means nothing to write and keeps the property's present value.
      if (value.isNil() || property.type()->isKVCDisabled()) return;
      os::ErrorPtr refusal;
      bool written = entry.accessor ? entry.accessor->set(object, value, &refusal)
                                    : property.setValue(value, object, &refusal);
      // A refusal does not stop the loop; the remaining properties are still filled.
      if (!written) record(*cls, refusal ? refusal->localizedDescription() : name);
    };

    Value raw;
    if (entry.keys) {
      // Paths are tried in order and the first that ends in a non-nil value wins. With the paths
      // a.b and c, {a: {}, c: 5} gives 5, but {a: {b: null}, c: 5} gives null, because NSNull is
      // not nil and ends the search.
      for (const auto& path : *entry.keys) {
        Value v;
        const Value* in = &dict;
        for (const MVPropertyKey& step : path) {
          v = step.valueInObject(*in);
          in = &v;
          if (v.isNil()) break;
        }
        if (!v.isNil()) {
          raw = std::move(v);
          break;
        }
      }
    }

    if (!filter.empty()) {
      // The filter also sees a nil raw, so it can supply a value for an absent key. What it
      // changes is written as it is, with no type conversion and with NSNull let through to the
      // property.
      Value filtered = filter.apply(object, raw, property);
      if (!filtered.isIdenticalTo(raw)) {
        write(filtered);
        continue;
      }
    }
    // Neither an absent key nor NSNull clears a property.
    if (raw.isNilOrNull()) continue;

    const MVPropertyType& type = *property.type();
    const Class* propertyClass = type.typeClass();
    const Class* elementClass = entry.objectClassInArray;
    Value value = std::move(raw);
    const KnownClasses& classes = known();
    if (propertyClass) {
      if ((propertyClass == classes.mutableArray && value.isArray()) ||
          (propertyClass == classes.mutableDictionary && value.isDict())) {
        // A mutable property needs a container of its own that can be changed, not the one inside
        // the input.
        value = value.mutableCopy();
      }
      // Strings and data have no mutable kind: NSMutableString and
      // NSMutableData properties take them as they are.
    }

    if (propertyClass && !type.isFromFoundation()) {
      // Nested models recurse through the public converter, which records errors on the nested
      // class. If it gives nil, write leaves the property alone.
      value = NSObject_MVKeyValue::mk_objectWithKeyValues(*propertyClass, value, context);
    } else if (elementClass) {
      if (elementClass == classes.url && value.isArray()) {
        os::MutableArray urls;
        // Entries that are no text or give no URL are dropped, so the array can be shorter than
        // the input.
        for (const Value& item : value.items()) {
          if (!item.isString()) continue;
          if (auto url = NSString_MVExtension::mk_url(item.str())) urls.add(Value(url));
        }
        value = urls.value();
      } else {
        value =
            NSObject_MVKeyValue::mk_objectArrayWithKeyValuesArray(*elementClass, value, context);
      }
    } else {
      if (propertyClass && propertyClass == classes.string) {
        if (value.isNumber()) {
          value = Value(os::describe(value));
        } else if (value.isURL()) {
          value = Value(value.url()->absoluteString());
        }
      } else if (value.isString()) {
        const Value rawText = value;  // its text outlives the value's replacement
        const std::string& text = rawText.str();
        if (propertyClass && propertyClass == classes.url) {
          auto url = NSString_MVExtension::mk_url(text);
          value = url ? Value(url) : Value();
        } else if (type.isNumberType()) {
          // Three routes in order: the decimal class is made from the text itself, then comes the
          // plain parser, and what it declines goes to the formatter in the POSIX locale.
          if (propertyClass && propertyClass == classes.decimalNumber) {
            value = Value::decimalNumber(text);
          } else if (auto plain = os::foundation::NumberFormatter::plainDecimalNumber(text)) {
            value = *plain;  // the formatter's result, without ICU
          } else {
            value = numberFormatter().numberFromString(text);
          }
          if (type.isBoolType()) {
            // Words replace whatever the number parse gave: YES and true become true, while a text
            // such as 1 keeps its parsed number.
            const std::string lower = os::lowercaseASCII(text);
            if (lower == "yes" || lower == "true") {
              value = Value(true);
            } else if (lower == "no" || lower == "false") {
              value = Value(false);
            }
          }
        }
      }
      // A text for a text property is the common case, and accepted.
      const bool text = propertyClass == classes.string && value.isString();
      if (propertyClass && !value.isNil() && !text &&
          !os::runtime::acceptsValue(*propertyClass, value)) {
        // A value of the wrong class is dropped without recording an error, and the property keeps
        // what it had.
        value = Value();
      }
    }
    write(value);
  }

  // Runs after the loop, so the hook sees the properties already filled, and inside the guard, so
  // conversions it starts count as nested.
  if (plan->didFinishHook) {
    os::runtime::perform(object, "mk_keyValuesDidFinishConvertingToObject");
  }
  return object;
}

// Class::of an instance of the plan's class: the same for every instance of
// one C++ type, so the plan keeps the last answer.
const Class& classOfInstance(const ClassPlan& plan, const os::Object& instance) {
  const std::type_info& type = typeid(instance);
  if (plan.instanceType != &type) {
    plan.instanceClass = Class::of(instance);
    plan.instanceType = &type;
  }
  return *plan.instanceClass;
}

}  // namespace

os::Object& NSObject_MVKeyValue::mk_setKeyValues(os::Object& object, const Value& keyValues,
                                                 Context* context) {
  load();
  const Class* cls = Class::of(object);
  Value dict = mk_JSONObject(keyValues);
  // Cleared after mk_JSONObject, since turning a model into a dictionary can record an error on
  // the same class.
  setMj_error(*cls, nullptr);
  if (!dict.isDict()) {
    record(*cls, kNotADictionaryError);
    return object;
  }
  return fillObject(object, *cls, dict, context);
}

Value NSObject_MVKeyValue::mk_objectWithKeyValues(const Class& cls, const Value& keyValues,
                                                  Context* context) {
  load();
  // A dictionary is its own JSON object: used as it is, not copied.
  const Value converted = keyValues.isDict() ? Value() : mk_JSONObject(keyValues);
  const Value& dict = keyValues.isDict() ? keyValues : converted;
  setMj_error(cls, nullptr);
  if (!dict.isDict()) {
    record(cls, kNotADictionaryError);
    return Value();
  }
  if (context && cls.isSubclassOf("NSManagedObject")) {
    const std::string& name = cls.name();
    // The entity is looked up without a module prefix: Shop.Item becomes Item, and a name without
    // a dot is used whole.
    const std::size_t dot = name.rfind('.');
    auto object = context->insertNewObjectForEntityForName(
        dot == std::string::npos ? std::string_view(name) : std::string_view(name).substr(dot + 1));
    if (!object) return Value();
    mk_setKeyValues(*object, dict, context);
    return Value(object);
  }
  // The instance is made before the plan is taken: a constructor that ran conversions at depth 0
  // could otherwise replace and free the plan.
  std::shared_ptr<os::Object> object = cls.createInstance();
  if (!object) return Value();
  // As mk_setKeyValues with the dictionary, which is one already.
  const ClassPlan& plan = planOf(cls);
  const Class& classOfObject = classOfInstance(plan, *object);
  // Errors go to the instance's own class, which can differ from cls, so that one is cleared as
  // well.
  setMj_error(classOfObject, nullptr);
  // The plan fits only if the instance's class is cls itself; otherwise fillObject looks up the
  // right one.
  fillObject(*object, classOfObject, dict, nullptr, &classOfObject == &cls ? &plan : nullptr);
  return Value(object);
}

Value NSObject_MVKeyValue::mk_objectWithFilename(const Class& cls, std::string_view filename) {
  setMj_error(cls, nullptr);
  if (filename.empty()) {
    record(cls, kNoFilenameError);
    return Value();
  }
  // The filename carries its extension, as the type is empty. If the bundle answers an empty path,
  // mk_objectWithFile records kNoFileError.
  return mk_objectWithFile(cls,
                           os::foundation::Bundle::mainBundle()->pathForResource(filename, ""));
}

Value NSObject_MVKeyValue::mk_objectWithFile(const Class& cls, std::string_view path) {
  setMj_error(cls, nullptr);
  if (path.empty()) {
    record(cls, kNoFileError);
    return Value();
  }
  Value plist = readPropertyList(path);
  // Only a dictionary goes on: a plist that is a single text would otherwise be parsed as JSON.
  return mk_objectWithKeyValues(cls, plist.isDict() ? plist : Value());
}

Value NSObject_MVKeyValue::mk_objectArrayWithKeyValuesArray(const Class& cls,
                                                            const Value& keyValuesArray,
                                                            Context* context) {
  load();
  Value array = mk_JSONObject(keyValuesArray);
  setMj_error(cls, nullptr);
  if (!array.isArray()) {
    record(cls, kNotAnArrayError);
    return Value();
  }
  // Elements of a Foundation class need no conversion; the caller gets a mutable array of its own.
  if (MVFoundation::isClassFromFoundation(&cls)) return array.mutableCopy();
  NestingGuard nesting;
  if (nesting.tooDeep()) {
    record(cls, kTooDeepError);
    return Value();
  }
  const std::size_t count = array.count();
  std::vector<Value> models;
  models.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const Value item = array[i];
    // Nested arrays keep their shape: [[d1, d2], d3] gives [[m1, m2], m3].
    Value model = item.isArray() ? mk_objectArrayWithKeyValuesArray(cls, item, context)
                                 : mk_objectWithKeyValues(cls, item, context);
    // Elements that cannot be converted are dropped, not held as null: for [d1, 5, d2] the result
    // has two models, so positions may shift.
    if (!model.isNil()) models.push_back(std::move(model));  // as a mutable array's add
  }
  return os::MutableArray(std::move(models)).value();
}

Value NSObject_MVKeyValue::mk_objectArrayWithFilename(const Class& cls, std::string_view filename) {
  setMj_error(cls, nullptr);
  if (filename.empty()) {
    record(cls, kNoFilenameError);
    return Value();
  }
  return mk_objectArrayWithFile(
      cls, os::foundation::Bundle::mainBundle()->pathForResource(filename, ""));
}

Value NSObject_MVKeyValue::mk_objectArrayWithFile(const Class& cls, std::string_view path) {
  setMj_error(cls, nullptr);
  if (path.empty()) {
    record(cls, kNoFileError);
    return Value();
  }
  Value plist = readPropertyList(path);
  return mk_objectArrayWithKeyValuesArray(cls, plist.isArray() ? plist : Value());
}

// --- making dictionaries --------------------------------------------------------

Value NSObject_MVKeyValue::mk_keyValues(const Value& object) {
  return mk_keyValuesWithKeys(object, {}, {});
}

Value NSObject_MVKeyValue::mk_keyValuesWithKeys(const Value& object, const MVNameList& keys) {
  return mk_keyValuesWithKeys(object, keys, {});
}

Value NSObject_MVKeyValue::mk_keyValuesWithIgnoredKeys(const Value& object,
                                                       const MVNameList& ignoredKeys) {
  return mk_keyValuesWithKeys(object, {}, ignoredKeys);
}

Value NSObject_MVKeyValue::mk_keyValuesWithKeys(const Value& object, const MVNameList& keys,
                                                const MVNameList& ignoredKeys) {
  load();
  const Class* cls = Class::of(object);
  if (!cls) return Value();
  setMj_error(*cls, nullptr);
  if (MVFoundation::isClassFromFoundation(cls)) {
    // Foundation values come back unchanged, with an error recorded although a value is returned.
    record(*cls, kNotAModelClassError);
    return object;
  }
  // NSNull and sets have no properties to convert: they come back as they are.
  std::shared_ptr<os::Object> target = object.object();
  if (!target) return object;
  os::MutableDict result;
  NestingGuard nesting;
  if (nesting.tooDeep()) {
    record(*cls, kTooDeepError);
    return Value();
  }
  auto allowed = NSObject_MVClass::mk_totalAllowedPropertyNames(*cls);
  auto ignored = NSObject_MVClass::mk_totalIgnoredPropertyNames(*cls);
  auto properties = NSObject_Property::properties(*cls);
  const bool reference = mk_isReferenceReplacedKeyWhenCreatingKeyValues(*cls);

  for (const NSObject_Property::ClassProperty& entry : *properties) {
    const MVProperty& property = *entry.property;
    const std::string& name = property.name();
    if (!allowed->empty() && !contains(*allowed, name)) continue;
    if (contains(*ignored, name)) continue;
    // keys and ignoredKeys hold property names, not replaced keys, and narrow the class lists
    // further: a name has to pass all four tests.
    if (!keys.empty() && !contains(keys, name)) continue;
    if (contains(ignoredKeys, name)) continue;

    const MVPropertyType& type = *property.type();
    Value value;
    if (type.isKVCDisabled()) {
      // Such a property is not read; its entry holds null.
      value = Value::null();
    } else if (entry.accessor) {
      value = entry.accessor->get(*target);
    } else {
      value = property.valueForObject(*target);
    }
    if (value.isNil()) continue;

    const Class* typeClass = type.typeClass();
    if (typeClass && !type.isFromFoundation()) {
      // The nested model uses its own class lists; the caller's keys and ignoredKeys do not reach
      // it.
      value = mk_keyValues(value);
    } else if (value.isArray()) {
      // The class passed here only says where the array conversion keeps its error, so NSObject
      // serves for elements of any class.
      value = mk_keyValuesArrayWithObjectArray(*Class::named("NSObject"), value);
    } else if (typeClass && typeClass->name() == "NSURL" && value.isURL()) {
      value = Value(value.url()->absoluteString());
    }

    if (reference) {
      if (!entry.keys || entry.keys->empty()) continue;
      std::string why;
      // Reading tries every path, but writing uses only the first. A failed store is recorded and
      // the other properties still go in.
      if (!storeAlongPath(result.value(), entry.keys->front(), value, &why)) record(*cls, why);
    } else {
      result.set(name, value);
    }
  }

  // Told once the dictionary is complete; the hook gets the object, not the result.
  if (cls->instancesRespondTo("mk_objectDidFinishConvertingToKeyValues")) {
    os::runtime::perform(*target, "mk_objectDidFinishConvertingToKeyValues");
  }
  return result.value();
}

Value NSObject_MVKeyValue::mk_keyValuesArrayWithObjectArray(const Class& cls,
                                                            const Value& objectArray) {
  return mk_keyValuesArrayWithObjectArray_keys_ignoredKeys(cls, objectArray, {}, {});
}

Value NSObject_MVKeyValue::mk_keyValuesArrayWithObjectArray_keys(const Class& cls,
                                                                 const Value& objectArray,
                                                                 const MVNameList& keys) {
  return mk_keyValuesArrayWithObjectArray_keys_ignoredKeys(cls, objectArray, keys, {});
}

Value NSObject_MVKeyValue::mk_keyValuesArrayWithObjectArray_ignoredKeys(
    const Class& cls, const Value& objectArray, const MVNameList& ignoredKeys) {
  return mk_keyValuesArrayWithObjectArray_keys_ignoredKeys(cls, objectArray, {}, ignoredKeys);
}

Value NSObject_MVKeyValue::mk_keyValuesArrayWithObjectArray_keys_ignoredKeys(
    const Class& cls, const Value& objectArray, const MVNameList& keys,
    const MVNameList& ignoredKeys) {
  load();
  setMj_error(cls, nullptr);
  if (!objectArray.isArray()) {
    record(cls, kNotAnObjectArrayError);
    return Value();
  }
  NestingGuard nesting;
  if (nesting.tooDeep()) {
    record(cls, kTooDeepError);
    return Value();
  }
  os::MutableArray out;
  for (const Value& item : objectArray.items()) {
    if (item.isArray()) {
      // Nested arrays of models become nested arrays of dictionaries, as
      // nested arrays of dictionaries became nested arrays of models.
      out.add(mk_keyValuesArrayWithObjectArray_keys_ignoredKeys(cls, item, keys, ignoredKeys));
    } else if (isFoundationValue(item)) {
      out.add(item);
    } else if (!keys.empty()) {
      // keys take precedence: when they are given, ignoredKeys are not applied.
      out.add(mk_keyValuesWithKeys(item, keys));
    } else {
      out.add(mk_keyValuesWithIgnoredKeys(item, ignoredKeys));
    }
  }
  return out.value();
}

// --- JSON -----------------------------------------------------------------------

Value NSObject_MVKeyValue::mk_JSONObject(const Value& object) {
  if (object.isString()) {
    // Texts and data are parsed, which is why the converters above accept raw JSON as well as
    // dictionaries.
    const std::string& text = object.str();
    return os::foundation::JSONSerialization::JSONObjectWithData(
        os::Data(text.begin(), text.end()));
  }
  if (object.isData()) return os::foundation::JSONSerialization::JSONObjectWithData(object.data());
  // An array or dictionary comes back as it is, without converting models inside it.
  if (object.isNil() || isFoundationValue(object)) return object;
  return mk_keyValues(object);
}

std::optional<os::Data> NSObject_MVKeyValue::mk_JSONData(const Value& object) {
  // A text is taken as JSON already: its bytes go out unparsed and unquoted.
  if (object.isString()) return os::Data(object.str().begin(), object.str().end());
  if (object.isData()) return object.data();
  Value json;
  if (!jsonSafe(mk_JSONObject(object), json, 0)) return std::nullopt;
  return os::foundation::JSONSerialization::dataWithJSONObject(json);
}

std::optional<std::string> NSObject_MVKeyValue::mk_JSONString(const Value& object) {
  if (object.isString()) return object.str();
  std::optional<os::Data> data =
      object.isData() ? std::optional<os::Data>(object.data()) : mk_JSONData(object);
  if (!data) return std::nullopt;
  std::string text(data->begin(), data->end());
  // Data can hold any bytes, so what is not valid UTF-8 gives no result.
  if (!os::isValidUTF8(text)) return std::nullopt;
  return text;
}
