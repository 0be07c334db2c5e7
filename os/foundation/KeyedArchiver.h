// os::foundation::KeyedArchiver and KeyedUnarchiver: object graphs to bytes
// and back (NSKeyedArchiver / NSKeyedUnarchiver, NSCoding).
//
// Archive format: a binary property list (the XML form is read too)
//
//   { "$archiver": "OSKeyedArchive", "$version": 1, "$top": { <key>: <item>, ... } }
//
// archivedDataWithRootObject stores its object under the top key "root".
// An <item> is one value:
//   string, Boolean, integer (signed or unsigned), real, date, data
//                    the property-list value itself
//   array            [ <item>, ... ]
//   dictionary       { "$dict": { <key>: <item>, ... } }
//   null object      { "$null": true }
//   URL              { "$url": "<absolute text>" }
//   set              { "$set": [ <item>, ... ] }
//   object           { "$class": "<registered class name>", "$values": { <key>: <item>, ... } }
// An object's values are what its encodeWithCoder wrote when its class
// implements Coding; otherwise every property of its registered class
// (os/runtime) that can be read and written by name, is not weak and holds
// an archivable value (a nil value is left out). Objects are written once per
// reference: two references to one object come back as two equal objects.
//
// Archiving fails (nullopt with an error) on a value of another kind (nil in a
// container, errors, unregistered objects) and on a reference cycle.
// Unarchiving fails softly (nil with an error, NSCocoaErrorDomain 4864) on
// anything malformed: not a property list, not this format, an unknown
// class name, a class without a factory, a value a property cannot hold, an
// object whose initWithCoder refuses. Unknown property names are ignored.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/base/Data.h"
#include "os/base/Error.h"
#include "os/base/Value.h"

namespace os::foundation {

class KeyedArchiver;
class KeyedUnarchiver;

inline constexpr std::int64_t kCoderReadCorruptError = 4864;
inline constexpr std::int64_t kCoderInvalidValueError = 4866;

// Implemented by registered classes that archive themselves (NSCoding).
class Coding {
 public:
  virtual ~Coding() = default;
  virtual void encodeWithCoder(KeyedArchiver& coder) const = 0;
  // Reads the object's state back; false refuses the archive.
  virtual bool initWithCoder(KeyedUnarchiver& coder) = 0;
};

class KeyedArchiver {
 public:
  // The archive of one value (stored under "root"); nullopt with *error
  // when something in it cannot be archived.
  static std::optional<Data> archivedDataWithRootObject(const Value& root,
                                                        ErrorPtr* error = nullptr);

  KeyedArchiver();
  ~KeyedArchiver();
  KeyedArchiver(const KeyedArchiver&) = delete;
  KeyedArchiver& operator=(const KeyedArchiver&) = delete;

  // A nil value writes nothing. A value that cannot be archived makes the
  // whole archive fail.
  void encodeObject(const Value& value, std::string_view key);
  void encodeInteger(std::int64_t value, std::string_view key) { encodeObject(Value(value), key); }
  void encodeInt64(std::int64_t value, std::string_view key) { encodeObject(Value(value), key); }
  void encodeBool(bool value, std::string_view key) { encodeObject(Value(value), key); }
  void encodeDouble(double value, std::string_view key) { encodeObject(Value(value), key); }
  void encodeFloat(float value, std::string_view key) { encodeObject(Value(value), key); }

  // finishEncoding: the archive of everything encoded at the top level;
  // nullopt with *error after a failure.
  std::optional<Data> encodedData(ErrorPtr* error = nullptr);

  struct State;

 private:
  KeyedArchiver(std::shared_ptr<State> state);
  friend struct ArchiverAccess;
  std::shared_ptr<State> state_;
  std::vector<std::pair<std::string, Value>> entries_;
};

class KeyedUnarchiver {
 public:
  // The root object of an archive; nil with *error when it is malformed.
  static Value unarchiveObjectWithData(const Data& data, ErrorPtr* error = nullptr);
  // An unarchiver on the top level of an archive (initForReadingWithData);
  // nullptr with *error when the data is not an archive.
  static std::shared_ptr<KeyedUnarchiver> forReadingWithData(const Data& data,
                                                             ErrorPtr* error = nullptr);

  ~KeyedUnarchiver();
  KeyedUnarchiver(const KeyedUnarchiver&) = delete;
  KeyedUnarchiver& operator=(const KeyedUnarchiver&) = delete;

  bool containsValueForKey(std::string_view key) const;
  // The decoded value, or nil when missing or malformed (then error() says
  // why and the unarchiving that is under way fails).
  Value decodeObjectForKey(std::string_view key);
  // Numbers convert; 0 / NO when missing.
  std::int64_t decodeIntegerForKey(std::string_view key);
  std::int64_t decodeInt64ForKey(std::string_view key) { return decodeIntegerForKey(key); }
  bool decodeBoolForKey(std::string_view key);
  double decodeDoubleForKey(std::string_view key);
  float decodeFloatForKey(std::string_view key) {
    return static_cast<float>(decodeDoubleForKey(key));
  }

  // The first failure met so far, or nullptr.
  ErrorPtr error() const;
  // Marks the unarchiving as failed (a Coding class refusing a value).
  void failWithError(ErrorPtr error);

  struct State;

 private:
  KeyedUnarchiver(std::shared_ptr<State> state, Value values);
  friend struct UnarchiverAccess;
  std::shared_ptr<State> state_;
  Value values_;  // the dictionary of <key>: <item> being read
};

}  // namespace os::foundation
