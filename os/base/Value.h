// os::Value: the dynamic object of the system (dictionaries and arrays from
// JSON, property lists, user defaults, notifications).
//
// A Value is nil (absent), the null object, a Boolean, a signed or unsigned
// 64-bit integer, a double, a string (UTF-8), data, a date, a URL, an array, a
// dictionary (insertion order kept), a set, an error, or a reference to an
// object. Copies are cheap: the payload is shared. Arrays and dictionaries sit
// on a storage interface (ArrayStorage, DictStorage) with default
// implementations, so another class can be a Value array or dictionary without
// a copy; a storage that says it is mutable can be changed through the handles
// MutableArray and MutableDict, and every Value sharing it sees the change.
//
// Reading a key of something that is not a dictionary, or an index of
// something that is not an array, answers nil; nothing throws.
//
// Releasing a value nested any number of levels deep takes no more stack than
// releasing a flat one: the default storages hand their nested containers to
// a per-thread worklist instead of releasing them recursively. Equality,
// copies and the JSON and property-list writers recurse once per level:
// values from outside reach them through readers (JSON, property lists, the
// web view's page side) that refuse more than 512 levels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "os/base/Data.h"
#include "os/base/Date.h"

namespace os {

class Value;
class URL;
class Error;
class ContainerRelease;

// Base of every object a Value can refer to (controllers, models, views...).
class Object : public std::enable_shared_from_this<Object> {
 public:
  virtual ~Object() = default;
  // The class name used in descriptions ("<ClassName: 0x...>").
  virtual std::string className() const { return "NSObject"; }
  // "%@" text of the object; default "<ClassName: 0xADDRESS>".
  virtual std::string description() const;
};

// Storage of an array value. Implementations must be safe to read from several
// threads at once when immutable.
class ArrayStorage {
 public:
  virtual ~ArrayStorage() = default;
  virtual std::size_t count() const = 0;
  // Element at i; i < count() is the caller's duty (Value checks it).
  virtual const Value& at(std::size_t i) const = 0;
  virtual bool isMutable() const { return false; }
  // Mutations answer false (and change nothing) on an immutable storage or
  // an index out of range.
  virtual bool insert(std::size_t i, Value v);
  virtual bool removeAt(std::size_t i);
  virtual bool replaceAt(std::size_t i, Value v);
  virtual void removeAll();
  // A copy in the default storage unless a subclass knows better.
  virtual std::shared_ptr<ArrayStorage> copy(bool mutableCopy) const;
  // Class name for descriptions and introspection.
  virtual std::string className() const { return isMutable() ? "__NSArrayM" : "__NSArrayI"; }
};

// Storage of a dictionary value with string keys, in insertion order.
class DictStorage {
 public:
  virtual ~DictStorage() = default;
  virtual std::size_t count() const = 0;
  // The value for a key, or nullptr.
  virtual const Value* find(std::string_view key) const = 0;
  // Visits entries in order; the visitor returns false to stop.
  virtual void forEach(
      const std::function<bool(const std::string&, const Value&)>& visit) const = 0;
  virtual bool isMutable() const { return false; }
  // Setting nil removes the key. Mutations answer false on an immutable storage.
  virtual bool set(std::string key, Value v);
  virtual bool remove(std::string_view key);
  virtual void removeAll();
  virtual std::shared_ptr<DictStorage> copy(bool mutableCopy) const;
  virtual std::string className() const {
    return isMutable() ? "__NSDictionaryM" : "__NSDictionaryI";
  }
};

// Default storages (std::vector; ordered map with a hash index).
std::shared_ptr<ArrayStorage> makeArrayStorage(std::vector<Value> items, bool isMutable);
std::shared_ptr<DictStorage> makeDictStorage(std::vector<std::pair<std::string, Value>> entries,
                                             bool isMutable);

class Value {
 public:
  enum class Kind {
    Nil,
    Null,
    Bool,
    Int,
    UInt,
    Double,
    String,
    Data,
    Date,
    URL,
    Array,
    Dict,
    Set,
    Error,
    Object
  };

  Value() = default;        // nil
  Value(std::nullptr_t) {}  // nil too (like passing nil)
  Value(bool b) : kind_(Kind::Bool) { num_.b = b; }
  template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                                             !std::is_same_v<T, char>,
                                         int> = 0>
  Value(T n) {
    if constexpr (std::is_signed_v<T>) {
      kind_ = Kind::Int;
      num_.i = static_cast<std::int64_t>(n);
    } else {
      kind_ = Kind::UInt;
      num_.u = static_cast<std::uint64_t>(n);
    }
  }
  Value(double d) : kind_(Kind::Double) { num_.d = d; }
  Value(float f) : kind_(Kind::Double) { num_.d = static_cast<double>(f); }
  Value(const char* s);  // nullptr gives nil
  Value(std::string s);
  Value(std::string_view s) : Value(std::string(s)) {}
  Value(os::Data d);
  Value(os::Date d) : kind_(Kind::Date) { num_.d = d.timeIntervalSince1970; }
  Value(std::shared_ptr<const os::URL> url);
  Value(std::shared_ptr<const os::Error> error);
  Value(std::shared_ptr<ArrayStorage> array);
  Value(std::shared_ptr<DictStorage> dict);
  template <typename T, std::enable_if_t<std::is_base_of_v<os::Object, T>, int> = 0>
  Value(std::shared_ptr<T> object)
      : Value(std::static_pointer_cast<os::Object>(std::move(object)), 0) {}

  static Value null();
  static Value array(std::vector<Value> items = {});
  static Value array(std::initializer_list<Value> items) {
    return array(std::vector<Value>(items));
  }
  static Value dict(std::vector<std::pair<std::string, Value>> entries = {});
  static Value dict(std::initializer_list<std::pair<std::string, Value>> entries) {
    return dict(std::vector<std::pair<std::string, Value>>(entries));
  }
  // A set keeps the first of equal elements, in insertion order.
  static Value set(std::vector<Value> items);
  // A string value on an existing string object, shared as it is (so the
  // caller chooses where the object lives); a null pointer gives the empty
  // string.
  static Value sharedString(std::shared_ptr<const std::string> s);
  // A decimal number (NSDecimalNumber) read from text that is wholly one: an
  // optional sign, digits with an optional fraction, an optional exponent,
  // white space around. Its digits are kept as text beside the nearest
  // double, so to everything that reads numbers it is a Double; any other
  // text, or an exponent beyond +-1000, gives "not a number" (NaN, "NaN").
  static Value decimalNumber(std::string_view text);

  Kind kind() const { return kind_; }
  // Name of the kind for messages ("nil", "string", ...).
  static const char* kindName(Kind k);

  bool isNil() const { return kind_ == Kind::Nil; }
  bool isNull() const { return kind_ == Kind::Null; }
  // Nil or the null object.
  bool isNilOrNull() const { return kind_ == Kind::Nil || kind_ == Kind::Null; }
  bool isBool() const { return kind_ == Kind::Bool; }
  // Bool, Int, UInt or Double (Booleans are numbers on the platform).
  bool isNumber() const {
    return kind_ == Kind::Bool || kind_ == Kind::Int || kind_ == Kind::UInt ||
           kind_ == Kind::Double;
  }
  bool isInt() const { return kind_ == Kind::Int; }
  bool isUInt() const { return kind_ == Kind::UInt; }
  bool isDouble() const { return kind_ == Kind::Double; }
  bool isString() const { return kind_ == Kind::String; }
  bool isData() const { return kind_ == Kind::Data; }
  bool isDate() const { return kind_ == Kind::Date; }
  bool isURL() const { return kind_ == Kind::URL; }
  bool isArray() const { return kind_ == Kind::Array; }
  bool isDict() const { return kind_ == Kind::Dict; }
  bool isSet() const { return kind_ == Kind::Set; }
  bool isError() const { return kind_ == Kind::Error; }
  bool isObject() const { return kind_ == Kind::Object; }
  // A Double made by decimalNumber().
  bool isDecimalNumber() const { return kind_ == Kind::Double && ptr_ != nullptr; }
  // The digits of a decimal number in plain notation ("12.5", "-0.001",
  // "NaN"); "" for other values.
  const std::string& decimalString() const;
  // The platform's "==" on objects: the same kind and the same payload (the
  // same string, container or object); numbers, Booleans and dates by value.
  bool isIdenticalTo(const Value& other) const;
  explicit operator bool() const { return !isNil(); }

  // Raw payloads; a wrong kind answers an empty/zero value.
  bool asBool() const { return kind_ == Kind::Bool && num_.b; }
  std::int64_t asInt() const { return kind_ == Kind::Int ? num_.i : 0; }
  std::uint64_t asUInt() const { return kind_ == Kind::UInt ? num_.u : 0; }
  double asDouble() const { return kind_ == Kind::Double ? num_.d : 0.0; }
  const std::string& str() const;  // "" unless a string
  const os::Data& data() const;    // empty unless data
  os::Date date() const { return os::Date{kind_ == Kind::Date ? num_.d : 0.0}; }
  std::shared_ptr<const os::URL> url() const;
  std::shared_ptr<const os::Error> error() const;
  std::shared_ptr<os::Object> object() const;
  template <typename T>
  std::shared_ptr<T> objectAs() const {
    return std::dynamic_pointer_cast<T>(object());
  }
  std::shared_ptr<ArrayStorage> arrayStorage() const;  // null unless array
  std::shared_ptr<DictStorage> dictStorage() const;    // null unless dict

  // Conversions the way the platform's number and string objects answer them:
  // numbers convert, strings are read ("C" locale), anything else gives 0/NO.
  int intValue() const;
  std::int64_t integerValue() const;  // longLongValue / integerValue
  std::uint64_t unsignedValue() const;
  double doubleValue() const;
  bool boolValue() const;

  // Elements: arrays and sets by index, dictionaries by key, strings by count.
  std::size_t count() const;
  Value operator[](std::size_t index) const;
  Value operator[](std::string_view key) const;
  Value operator[](const char* key) const { return (*this)[std::string_view(key)]; }
  Value operator[](int index) const {
    return index < 0 ? Value() : (*this)[static_cast<std::size_t>(index)];
  }
  bool contains(std::string_view key) const { return !(*this)[key].isNil(); }
  // Array and set elements, in order (a copy of the handles).
  std::vector<Value> items() const;
  // Dictionary keys and entries, in order.
  std::vector<std::string> keys() const;
  std::vector<std::pair<std::string, Value>> entries() const;
  // Visits dictionary entries in order; the visitor returns false to stop.
  void forEach(const std::function<bool(const std::string&, const Value&)>& visit) const;
  // Set membership (equality as isEqual).
  bool setContains(const Value& v) const;

  // Deep copies of containers in the default storage. copy() is immutable at
  // every level; mutableCopy() is mutable at the top, and nested containers are
  // copied keeping their mutability. Other kinds answer themselves.
  Value copy() const;
  Value mutableCopy() const;
  bool isMutableContainer() const;

  // Equality like the platform's isEqual: numbers compare by value (Booleans
  // included), strings by UTF-8 bytes, containers element by element, objects
  // by identity.
  bool isEqual(const Value& other) const;
  friend bool operator==(const Value& a, const Value& b) { return a.isEqual(b); }
  // Consistent with isEqual. Containers are hashed kHashLevels levels deep
  // (deeper ones by their count alone), so hashing a value nested any depth
  // takes a bounded stack and time.
  static constexpr int kHashLevels = 32;
  std::size_t hash() const;

  // The number of containers (arrays, dictionaries, sets) on the deepest path
  // down from this value: 0 for anything else, 1 for a container of plain
  // elements. Walks without recursion and stops as soon as a path goes
  // deeper than `limit`, answering limit + 1 then; a container that holds
  // itself counts as deeper than any limit. For checking values from outside
  // before walks that recurse per level.
  std::size_t nestingDepth(std::size_t limit) const;

 private:
  // Releases nested containers without recursion (see Value.cpp).
  friend class ContainerRelease;

  Value(std::shared_ptr<os::Object> object, int);
  std::size_t hashWithin(int levels) const;

  Kind kind_ = Kind::Nil;
  union {
    bool b;
    std::int64_t i;
    std::uint64_t u;
    double d;
  } num_{};
  // The payload of every kind that has one (string, data, URL, error, set
  // items, array or dictionary storage, object), kept as the pointer it was
  // given; kind_ says what it points to. One pointer keeps a Value small
  // (32 bytes), which matters for large parsed documents.
  std::shared_ptr<const void> ptr_;

  ArrayStorage* arrayPtr() const {
    return static_cast<ArrayStorage*>(const_cast<void*>(ptr_.get()));
  }
  DictStorage* dictPtr() const { return static_cast<DictStorage*>(const_cast<void*>(ptr_.get())); }
};

struct ValueHash {
  std::size_t operator()(const Value& v) const { return v.hash(); }
};

// A handle on one shared mutable array (NSMutableArray).
class MutableArray {
 public:
  MutableArray();
  explicit MutableArray(std::vector<Value> items);
  // Wraps a mutable array value (shares it); an immutable or non-array value
  // gives a fresh mutable copy of its elements.
  static MutableArray from(const Value& v);

  std::size_t count() const { return s_->count(); }
  Value at(std::size_t i) const;
  Value operator[](std::size_t i) const { return at(i); }
  // Adding nil is ignored (and answers false), as the platform refuses it.
  bool add(Value v);
  bool insert(std::size_t i, Value v);
  bool removeAt(std::size_t i);
  bool replaceAt(std::size_t i, Value v);
  bool remove(const Value& v);  // every equal element
  void removeAll() { s_->removeAll(); }
  bool contains(const Value& v) const;
  std::vector<Value> items() const;
  Value value() const { return Value(s_); }  // shares the storage
  const std::shared_ptr<ArrayStorage>& storage() const { return s_; }

 private:
  explicit MutableArray(std::shared_ptr<ArrayStorage> s) : s_(std::move(s)) {}
  std::shared_ptr<ArrayStorage> s_;
};

// A handle on one shared mutable dictionary (NSMutableDictionary).
class MutableDict {
 public:
  MutableDict();
  MutableDict(std::initializer_list<std::pair<std::string, Value>> entries);
  static MutableDict from(const Value& v);

  std::size_t count() const { return s_->count(); }
  Value get(std::string_view key) const;
  Value operator[](std::string_view key) const { return get(key); }
  // Setting nil removes the key (setValue:forKey:).
  void set(std::string key, Value v) { s_->set(std::move(key), std::move(v)); }
  void remove(std::string_view key) { s_->remove(key); }
  void removeAll() { s_->removeAll(); }
  void addEntries(const Value& dict);
  std::vector<std::string> keys() const;
  Value value() const { return Value(s_); }  // shares the storage
  const std::shared_ptr<DictStorage>& storage() const { return s_; }

 private:
  explicit MutableDict(std::shared_ptr<DictStorage> s) : s_(std::move(s)) {}
  std::shared_ptr<DictStorage> s_;
};

}  // namespace os
