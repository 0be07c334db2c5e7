/*
 * Stores a tree of values and objects as a binary property list and rebuilds it. Values that a
 * property list can hold are kept as they are; the rest become small dictionaries with a "$" key,
 * which the decoder tells apart by that key. Objects that implement Coding write and read
 * themselves through a child coder, while others go property by property through the runtime
 * class. Parent and child coders share one state, so the first error stops further work at every
 * level and is reported at the end. The encoder and the decoder must agree on each form.
 */
#include "os/foundation/KeyedArchiver.h"

#include <algorithm>

#include "os/base/URL.h"
#include "os/foundation/PropertyListSerialization.h"
#include "os/runtime/Class.h"
#include "os/runtime/Property.h"

namespace os::foundation {
namespace {

// Written into each archive and compared on reading; changing either this name or the version
// makes existing archives unreadable.
constexpr const char* kArchiverName = "OSKeyedArchive";
constexpr std::int64_t kArchiveVersion = 1;
// Used in both directions, to bound the recursion of the encoder and of the decoder.
constexpr int kMaxArchiveDepth = 256;

// The code picks the readable sentence, about reading or about writing; the specific reason goes
// into NSDebugDescription.
ErrorPtr coderError(std::int64_t code, const std::string& why) {
  return Error::make(
      kCocoaErrorDomain, code,
      Value::dict(
          {{kLocalizedDescriptionKey,
            Value(code == kCoderReadCorruptError
                      ? "The data couldn’t be read because it isn’t in the correct format."
                      : "The data couldn’t be written because it isn’t in the correct format.")},
           {"NSDebugDescription", Value(why)}}));
}

}  // namespace

// --- Archiving -------------------------------------------------------------------

struct KeyedArchiver::State {
  ErrorPtr error;
  // Set along with error and never cleared here, so that encodeObject can tell a cycle from a
  // failure that costs only one property.
  bool cycle = false;
  std::vector<const os::Object*> path;  // objects being encoded, outermost first
};

struct ArchiverAccess {
  static std::optional<Value> encodeItem(const Value& v, KeyedArchiver::State& state, int depth);

  static void fail(KeyedArchiver::State& state, const std::string& why) {
    // The first failure is kept, as later ones may only follow from it.
    if (!state.error) state.error = coderError(kCoderInvalidValueError, why);
  }

  // Writes an object as its class name and a dictionary of values. The path holds only the objects
  // now open, so an object met twice side by side is no cycle: it is archived twice and read back
  // as two objects. Meeting it inside itself would recurse without end and is refused.
  static std::optional<Value> encodeObject(const std::shared_ptr<os::Object>& object,
                                           KeyedArchiver::State& state, int depth) {
    if (std::find(state.path.begin(), state.path.end(), object.get()) != state.path.end()) {
      state.cycle = true;
      fail(state, "a reference cycle through an object of class " + object->className() +
                      " cannot be archived");
      return std::nullopt;
    }
    // decodeObject has to find the class again by the stored name and refuses value classes, so an
    // object that does not meet this is refused before anything is written.
    const runtime::Class* cls = runtime::Class::of(*object);
    if (!cls || cls->isValueClass() || cls->name() == "NSObject") {
      fail(state,
           "an object of the unregistered class " + object->className() + " cannot be archived");
      return std::nullopt;
    }
    // From here on each way out passes the pop below. A leftover entry would make a later use of
    // the same object look like a cycle.
    state.path.push_back(object.get());
    std::vector<std::pair<std::string, Value>> values;
    bool ok = true;
    if (auto* coding = dynamic_cast<const Coding*>(object.get())) {
      // The deleter does nothing because the state belongs to the caller. The child must not
      // outlive this call; sharing the state lets it see the open objects and report errors
      // upward.
      KeyedArchiver child(
          std::shared_ptr<KeyedArchiver::State>(&state, [](KeyedArchiver::State*) {}));
      coding->encodeWithCoder(child);
      values = std::move(child.entries_);
      // Failures inside encodeWithCoder are seen only through the shared state, since encodeObject
      // returns nothing.
      ok = !state.error;
    } else {
      for (const runtime::Property* p : cls->properties()) {
        // Leaves out what decodeObject would not set again. Skipping weak properties also keeps a
        // weak link back to a parent from counting as a cycle.
        if (!p->isKeyValueCodable() || p->isReadOnly() || p->isWeak()) continue;
        Value pv = p->get(*object);
        // Nil is left out, so after reading the property keeps what createInstance gave it.
        if (pv.isNil()) continue;
        auto item = encodeItem(pv, state, depth + 1);
        if (!item) {
          // A cycle fails every object up to the root, because dropping the property would quietly
          // cut the graph. Other failures cost only this property.
          if (state.cycle) {
            ok = false;
            break;
          }
          state.error.reset();  // a property that cannot be archived is left out
          continue;
        }
        values.emplace_back(p->name(), std::move(*item));
      }
    }
    state.path.pop_back();
    if (!ok) return std::nullopt;
    // The values have their own dictionary, so a property name can't collide with "$class".
    return Value::dict(
        {{"$class", Value(cls->name())}, {"$values", Value::dict(std::move(values))}});
  }
};

// Turns one value into its stored form, or records an error and returns nullopt. A single bad
// element fails the whole array, set or dictionary around it; only a property of an object can be
// left out.
std::optional<Value> ArchiverAccess::encodeItem(const Value& v, KeyedArchiver::State& state,
                                                int depth) {
  if (depth > kMaxArchiveDepth) {
    fail(state, "nesting too deep");
    return std::nullopt;
  }
  switch (v.kind()) {
    case Value::Kind::String:
    case Value::Kind::Bool:
    case Value::Kind::Int:
    case Value::Kind::UInt:
    case Value::Kind::Double:
    case Value::Kind::Data:
      return v;
    case Value::Kind::Date:
      // Checked here rather than left to the final write, so that a property holding such a date
      // can be left out like others.
      if (!PropertyListSerialization::propertyList_isValidForFormat(v,
                                                                    PropertyListFormat::Binary)) {
        fail(state, "a date out of range cannot be archived");
        return std::nullopt;
      }
      return v;
    // Property lists have no null, URL or set, so these three are wrapped in a dictionary with one
    // marker key.
    case Value::Kind::Null:
      return Value::dict({{"$null", Value(true)}});
    case Value::Kind::URL:
      return Value::dict({{"$url", Value(v.url() ? v.url()->absoluteString() : std::string())}});
    case Value::Kind::Array:
    case Value::Kind::Set: {
      std::vector<Value> items;
      for (const Value& item : v.items()) {
        auto encoded = encodeItem(item, state, depth + 1);
        if (!encoded) return std::nullopt;
        items.push_back(std::move(*encoded));
      }
      if (v.isSet()) return Value::dict({{"$set", Value::array(std::move(items))}});
      return Value::array(std::move(items));
    }
    // Plain dictionaries are wrapped too, or their own keys could pass for markers: {"$null":
    // true} is stored as {"$dict": {"$null": true}} and comes back as a dictionary, not as null.
    case Value::Kind::Dict: {
      std::vector<std::pair<std::string, Value>> entries;
      bool ok = true;
      v.forEach([&](const std::string& key, const Value& item) {
        auto encoded = encodeItem(item, state, depth + 1);
        if (!encoded) {
          ok = false;
          return false;
        }
        entries.emplace_back(key, std::move(*encoded));
        return true;
      });
      if (!ok) return std::nullopt;
      return Value::dict({{"$dict", Value::dict(std::move(entries))}});
    }
    case Value::Kind::Object:
      return encodeObject(v.object(), state, depth);
    // Nil inside a container ends here, whereas a nil passed to KeyedArchiver::encodeObject is
    // skipped earlier.
    default:
      fail(state, std::string("a ") + Value::kindName(v.kind()) + " value cannot be archived");
      return std::nullopt;
  }
}

// An archiver made on its own starts a fresh state; the constructor below joins an existing one,
// as a child coder does.
KeyedArchiver::KeyedArchiver() : state_(std::make_shared<State>()) {}
KeyedArchiver::KeyedArchiver(std::shared_ptr<State> state) : state_(std::move(state)) {}
KeyedArchiver::~KeyedArchiver() = default;

// Nil is skipped without an error, and after a failure further calls do nothing, so a caller can
// encode all its fields and check once.
void KeyedArchiver::encodeObject(const Value& value, std::string_view key) {
  if (value.isNil() || state_->error) return;
  // Depth continues from the number of open objects: 0 at the top, 1 for the fields of a root
  // object that encodes itself.
  auto item = ArchiverAccess::encodeItem(value, *state_, static_cast<int>(state_->path.size()));
  if (!item) return;
  std::string k(key);
  auto existing =
      std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == k; });
  // A repeated key keeps its first place and takes the new value.
  if (existing != entries_.end()) {
    existing->second = std::move(*item);
  } else {
    entries_.emplace_back(std::move(k), std::move(*item));
  }
}

// Reports a failure recorded by any earlier encodeObject call, from this archiver or a child. The
// entries are not moved out, so they stay in the archiver.
std::optional<Data> KeyedArchiver::encodedData(ErrorPtr* error) {
  if (state_->error) {
    if (error) *error = state_->error;
    return std::nullopt;
  }
  Value archive = Value::dict({{"$archiver", Value(kArchiverName)},
                               {"$version", Value(kArchiveVersion)},
                               {"$top", Value::dict(entries_)}});
  return PropertyListSerialization::dataWithPropertyList(archive, PropertyListFormat::Binary,
                                                         error);
}

std::optional<Data> KeyedArchiver::archivedDataWithRootObject(const Value& root, ErrorPtr* error) {
  // Without this check the nil would be skipped and the result would be an archive with no "root",
  // which unarchiveObjectWithData refuses.
  if (root.isNil()) {
    if (error)
      *error = coderError(kCoderInvalidValueError, "nil cannot be archived as the root object");
    return std::nullopt;
  }
  KeyedArchiver archiver;
  archiver.encodeObject(root, "root");
  return archiver.encodedData(error);
}

// --- Unarchiving -----------------------------------------------------------------

struct KeyedUnarchiver::State {
  ErrorPtr error;
  // Counts the decodeItem calls now open, child coders' included, since they share this state.
  int depth = 0;
};

struct UnarchiverAccess {
  static void fail(KeyedUnarchiver::State& state, const std::string& why) {
    if (!state.error) state.error = coderError(kCoderReadCorruptError, why);
  }

  static Value decodeItem(const Value& item, KeyedUnarchiver::State& state);

  // Creates an empty instance first, then fills it. An object whose values fail partway is dropped
  // and nil is returned, so no half-filled object is handed out.
  static Value decodeObject(const Value& item, KeyedUnarchiver::State& state) {
    Value name = item["$class"];
    if (!name.isString()) {
      fail(state, "an object without a class name");
      return Value();
    }
    const runtime::Class* cls = runtime::Class::named(name.str());
    // The name comes from the data, so a class that isn't registered or is a value class is an
    // ordinary read error.
    if (!cls || cls->isValueClass()) {
      fail(state, "unknown class " + name.str());
      return Value();
    }
    std::shared_ptr<os::Object> object = cls->createInstance();
    if (!object) {
      fail(state, "the class " + name.str() + " cannot make instances");
      return Value();
    }
    Value values = item["$values"];
    // Missing values count as none, and the object keeps its initial state; values of another kind
    // are an error.
    if (values.isNil()) values = Value::dict();
    if (!values.isDict()) {
      fail(state, "the values of an object of class " + name.str() + " are not a dictionary");
      return Value();
    }
    if (auto* coding = dynamic_cast<Coding*>(object.get())) {
      // Lends the caller's state as on the encoding side, and gives the child this object's values
      // to look up keys in.
      KeyedUnarchiver child(
          std::shared_ptr<KeyedUnarchiver::State>(&state, [](KeyedUnarchiver::State*) {}), values);
      bool accepted = coding->initWithCoder(child);
      // Looked at before the answer, so an error from a nested value is kept instead of the
      // general refusal, and an object that answers true despite a failed decode is still dropped.
      if (state.error) return Value();
      if (!accepted) {
        fail(state, "an object of class " + name.str() + " refused its archived values");
        return Value();
      }
      return Value(object);
    }
    bool ok = true;
    values.forEach([&](const std::string& key, const Value& encoded) {
      const runtime::Property* p = cls->property(key);
      // Stored keys with no settable property are passed over, so an archive still loads after a
      // property has been removed from the class.
      if (!p || !p->isKeyValueCodable() || p->isReadOnly() || p->isWeak())
        return true;  // not ours to set
      Value decoded = decodeItem(encoded, state);
      if (state.error) {
        ok = false;
        return false;
      }
      ErrorPtr setError;
      // The property may refuse a value of the wrong type; its own reason, when there is one, is
      // added to the recorded error.
      if (!p->set(*object, decoded, &setError)) {
        fail(state, "the property " + key + " of class " + name.str() +
                        " does not accept the archived value" +
                        (setError ? " (" + setError->localizedDescription() + ")" : std::string()));
        ok = false;
        return false;
      }
      return true;
    });
    return ok ? Value(object) : Value();
  }
};

Value UnarchiverAccess::decodeItem(const Value& item, KeyedUnarchiver::State& state) {
  if (state.error) return Value();
  // Tested before the count goes up, so 256 nested items decode and the next one is refused.
  if (state.depth >= kMaxArchiveDepth) {
    fail(state, "nesting too deep");
    return Value();
  }
  // The destructor lowers the count on every return, including the early ones after an error.
  // Without that, many shallow items in a row would use up the limit.
  struct Depth {
    KeyedUnarchiver::State& s;
    explicit Depth(KeyedUnarchiver::State& st) : s(st) { ++s.depth; }
    ~Depth() { --s.depth; }
  } depth(state);
  switch (item.kind()) {
    case Value::Kind::String:
    case Value::Kind::Bool:
    case Value::Kind::Int:
    case Value::Kind::UInt:
    case Value::Kind::Double:
    case Value::Kind::Data:
    case Value::Kind::Date:
      return item;
    case Value::Kind::Array: {
      std::vector<Value> items;
      for (const Value& element : item.items()) {
        Value decoded = decodeItem(element, state);
        if (state.error) return Value();
        items.push_back(std::move(decoded));
      }
      return Value::array(std::move(items));
    }
    case Value::Kind::Dict: {
      // The single-key forms come first and need both a count of one and the right kind of value.
      // For {"$null": 5} no form fits, so it ends as an error.
      if (item.count() == 1 && item["$null"].isBool()) return Value::null();
      if (item.count() == 1 && item["$url"].isString()) {
        auto url = os::URL::parse(item["$url"].str());
        if (!url) {
          fail(state, "an archived URL that does not parse");
          return Value();
        }
        return Value(url);
      }
      if (item.count() == 1 && (item["$dict"].isDict())) {
        std::vector<std::pair<std::string, Value>> entries;
        item["$dict"].forEach([&](const std::string& key, const Value& element) {
          Value decoded = decodeItem(element, state);
          // Returning false ends the walk, and the check after it turns the recorded error into
          // nil instead of a partial dictionary.
          if (state.error) return false;
          entries.emplace_back(key, std::move(decoded));
          return true;
        });
        if (state.error) return Value();
        return Value::dict(std::move(entries));
      }
      if (item.count() == 1 && item["$set"].isArray()) {
        std::vector<Value> items;
        for (const Value& element : item["$set"].items()) {
          Value decoded = decodeItem(element, state);
          if (state.error) return Value();
          items.push_back(std::move(decoded));
        }
        return Value::set(std::move(items));
      }
      // An object holds two keys, so it is recognised by "$class" alone after the single-key forms
      // have been ruled out.
      if (item.contains("$class")) return decodeObject(item, state);
      fail(state, "an archived dictionary of unknown form");
      return Value();
    }
    default:
      fail(state, "an archived item of unknown kind");
      return Value();
  }
}

KeyedUnarchiver::KeyedUnarchiver(std::shared_ptr<State> state, Value values)
    : state_(std::move(state)), values_(std::move(values)) {}
KeyedUnarchiver::~KeyedUnarchiver() = default;

// Reads the outer list and checks its frame, but decodes none of the stored items; that happens
// key by key later. The instance gets a new state, so errors and depth don't carry over between
// archives.
std::shared_ptr<KeyedUnarchiver> KeyedUnarchiver::forReadingWithData(const Data& data,
                                                                     ErrorPtr* error) {
  ErrorPtr plistError;
  Value archive = PropertyListSerialization::propertyListWithData(
      data, PropertyListMutability::Immutable, nullptr, &plistError);
  // The tests run from general to specific, so the list is known to be a dictionary with the right
  // marker before its version and "$top" are judged.
  std::string why;
  if (archive.isNil()) {
    why = "not a property list";
  } else if (!archive.isDict() || archive["$archiver"].str() != kArchiverName) {
    why = "not a keyed archive";
  } else if (archive["$version"].integerValue() != kArchiveVersion) {
    why = "an archive of an unknown version";
  } else if (!archive["$top"].isDict()) {
    why = "an archive without its top level";
  }
  if (!why.empty()) {
    if (error) *error = coderError(kCoderReadCorruptError, why);
    return nullptr;
  }
  return std::shared_ptr<KeyedUnarchiver>(
      new KeyedUnarchiver(std::make_shared<State>(), archive["$top"]));
}

Value KeyedUnarchiver::unarchiveObjectWithData(const Data& data, ErrorPtr* error) {
  auto unarchiver = forReadingWithData(data, error);
  if (!unarchiver) return Value();
  // decodeObjectForKey gives nil for a missing key without an error, so the missing root has to be
  // caught separately.
  if (!unarchiver->containsValueForKey("root")) {
    if (error) *error = coderError(kCoderReadCorruptError, "an archive without a root object");
    return Value();
  }
  Value root = unarchiver->decodeObjectForKey("root");
  // Nil alone doesn't say whether decoding failed; the shared state does.
  if (unarchiver->error()) {
    if (error) *error = unarchiver->error();
    return Value();
  }
  return root;
}

bool KeyedUnarchiver::containsValueForKey(std::string_view key) const {
  return values_.contains(key);
}

// A missing key gives nil and records nothing. After an error each further call gives nil too, so
// an initWithCoder can read on and its caller still sees the first error.
Value KeyedUnarchiver::decodeObjectForKey(std::string_view key) {
  Value item = values_[key];
  if (item.isNil() || state_->error) return Value();
  return UnarchiverAccess::decodeItem(item, *state_);
}

// A missing key or a value that isn't a number gives 0 and leaves the error unset. Use
// containsValueForKey to tell that from a stored 0; the Boolean and double forms work the same
// way.
std::int64_t KeyedUnarchiver::decodeIntegerForKey(std::string_view key) {
  Value v = decodeObjectForKey(key);
  return v.isNumber() ? v.integerValue() : 0;
}

bool KeyedUnarchiver::decodeBoolForKey(std::string_view key) {
  Value v = decodeObjectForKey(key);
  return v.isNumber() ? v.boolValue() : false;
}

double KeyedUnarchiver::decodeDoubleForKey(std::string_view key) {
  Value v = decodeObjectForKey(key);
  return v.isNumber() ? v.doubleValue() : 0.0;
}

ErrorPtr KeyedUnarchiver::error() const { return state_->error; }

// Lets an object being decoded reject its data with its own reason. An earlier error stays, and an
// empty pointer is replaced by a general error, since the state counts as failed only when an
// error is set.
void KeyedUnarchiver::failWithError(ErrorPtr error) {
  if (!state_->error)
    state_->error = error ? std::move(error) : coderError(kCoderReadCorruptError, "refused");
}

}  // namespace os::foundation
