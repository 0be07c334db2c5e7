// ZELTJSON: the game host's own JSON codec.
//
// The bridge parses every message the game page posts with
//   objectFromJSONStringWithParseOptions(text, ZJParseOptionLooseUnicode, &error)
// and writes every reply with
//   JSONString(reply)
// Parsing produces plain os::Value trees: strings, numbers (signed 64-bit when
// the value fits, otherwise unsigned 64-bit, otherwise double), true/false,
// null, and the codec's own containers ZJArray and ZJDictionary, which are
// os::ArrayStorage / os::DictStorage implementations and therefore usable
// wherever a Value array or dictionary is. The serializer writes any tree of
// strings, numbers, Booleans, null, arrays and dictionaries.
//
// Errors are values: every failure is an os::Error in the domain
// "ZJErrorDomain" with code -1, the message as its localized description and,
// for parse errors, "ZJAtIndexKey" (byte index) and "ZJLineNumberKey" (line,
// from 1; CR LF counts as one line break). Nothing here throws. Misuse of a
// class (mutating an immutable container, an index out of range, bad options)
// answers nil/false, logs the message through os::log and, where the call
// takes an error slot, reports it there too.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/base/Data.h"
#include "os/base/Error.h"
#include "os/base/Value.h"

// ---------------------------------------------------------------------------
// Constants

inline constexpr const char* ZJErrorDomain = "ZJErrorDomain";
inline constexpr const char* ZJAtIndexKey = "ZJAtIndexKey";
inline constexpr const char* ZJLineNumberKey = "ZJLineNumberKey";

// Parse options (bits). Values above ZJParseOptionValidFlags are refused.
using ZJParseOptionFlags = unsigned;
inline constexpr ZJParseOptionFlags ZJParseOptionStrict = 0;
// "//" to the end of the line and "/*" to "*/" are skipped like white space.
inline constexpr ZJParseOptionFlags ZJParseOptionComments = 1;
// U+0085, U+2028 and U+2029 count as line breaks where white space is skipped.
inline constexpr ZJParseOptionFlags ZJParseOptionUnicodeNewlines = 2;
// Ill-formed UTF-8 in strings and illegal \u escapes become U+FFFD.
inline constexpr ZJParseOptionFlags ZJParseOptionLooseUnicode = 4;
// Bytes after the top-level value are ignored instead of being an error.
inline constexpr ZJParseOptionFlags ZJParseOptionPermitTextAfterValidJSON = 8;
inline constexpr ZJParseOptionFlags ZJParseOptionValidFlags = 15;

// Serialize options (bits).
using ZJSerializeOptionFlags = unsigned;
inline constexpr ZJSerializeOptionFlags ZJSerializeOptionNone = 0;
// Line breaks, two-space indentation, ": " and dictionary keys sorted ascending.
inline constexpr ZJSerializeOptionFlags ZJSerializeOptionPretty = 1;
// Every non-ASCII character as a \u escape (a surrogate pair above U+FFFF).
inline constexpr ZJSerializeOptionFlags ZJSerializeOptionEscapeUnicode = 2;
// "/" written as "\/".
inline constexpr ZJSerializeOptionFlags ZJSerializeOptionEscapeForwardSlashes = 16;

// Encode option (bits): the low three bits select the result type.
using ZJEncodeOptionType = unsigned;
inline constexpr ZJEncodeOptionType ZJEncodeOptionAsData = 1;
inline constexpr ZJEncodeOptionType ZJEncodeOptionAsString = 2;
inline constexpr ZJEncodeOptionType ZJEncodeOptionAsTypeMask = 7;
// The top object must be an array or a dictionary.
inline constexpr ZJEncodeOptionType ZJEncodeOptionCollectionObj = 8;
// The top object must be a string.
inline constexpr ZJEncodeOptionType ZJEncodeOptionStringObj = 16;
// String values are written without their surrounding double quotes.
inline constexpr ZJEncodeOptionType ZJEncodeOptionStringObjTrimQuotes = 32;

// Deepest nesting of arrays and dictionaries the parser accepts and the
// serializer writes (the top-level container is level 1).
inline constexpr std::size_t ZJMaximumNestingDepth = 512;

// ---------------------------------------------------------------------------
// Containers made by the parser

class ZJDictionaryEnumerator;
class ZJArena;  // storage of the containers of one parsed document

// The codec's array. Immutable unless the parse asked for mutable containers;
// mutating an immutable one answers false and logs
// "*** -[ZJArray <selector>]: mutating method sent to immutable object".
// Only the parser makes instances.
//
// The containers of one parsed document take their storage from one shared
// arena, released with the last of them: a container kept from a large
// document keeps that document's container storage alive. With the per-call
// entry points the document's strings live there too and share one owner,
// so a string kept from it keeps the document's strings and that storage
// alive (a decoder's strings, which its cache keeps across documents, come
// from the heap). Storage that mutable containers grow into comes from the
// heap.
class ZJArray final : public os::ArrayStorage {
  struct Key {};

 public:
  // Takes n objects (moved out of the given array) into storage from arena.
  ZJArray(Key, ZJArena& arena, os::Value* objects, std::size_t n, bool isMutable);
  ~ZJArray() override;
  ZJArray(const ZJArray&) = delete;
  ZJArray& operator=(const ZJArray&) = delete;

  // os::ArrayStorage
  std::size_t count() const override { return count_; }
  // An index out of range logs the bounds message and gives a nil value.
  const os::Value& at(std::size_t i) const override;
  bool isMutable() const override { return mutations_ != 0; }
  bool insert(std::size_t i, os::Value v) override { return insertObject(std::move(v), i); }
  bool removeAt(std::size_t i) override { return removeObjectAtIndex(i); }
  bool replaceAt(std::size_t i, os::Value v) override {
    return replaceObjectAtIndex(i, std::move(v));
  }
  void removeAll() override;
  // A copy of an immutable array is the array itself; otherwise a new
  // array in the default storage.
  std::shared_ptr<os::ArrayStorage> copy(bool mutableCopy) const override;
  std::string className() const override { return "ZJArray"; }

  // The element at index, or nil (and a logged range message) out of range.
  os::Value objectAtIndex(std::size_t index) const;
  // Copies `length` elements from `location` into out; false (and a logged
  // message) when out is null with a non-empty range or the range passes count.
  bool getObjects(os::Value* out, std::size_t location, std::size_t length) const;
  // index == count appends. A nil object, an index above count or an
  // immutable array answer false and change nothing.
  bool insertObject(os::Value object, std::size_t index);
  bool removeObjectAtIndex(std::size_t index);
  bool replaceObjectAtIndex(std::size_t index, os::Value object);

  std::size_t capacity() const { return capacity_; }
  // 0 for immutable arrays; otherwise counts mutations (never 0).
  std::uint64_t mutations() const { return mutations_; }

 private:
  friend class ZJParser;
  friend class ZJSelfHold;
  bool checkMutable(const char* selector) const;
  void bumpMutations();

  // The arena holding this array (null for the shared empty one) and the
  // holders of this object: its own control block, and one for each pointer
  // handed out by copy() (see ZJSelfHold).
  ZJArena* arena_ = nullptr;
  mutable std::atomic<std::uint32_t> holds_{1};
  os::Value* objects_ = nullptr;  // count_ constructed, room for capacity_
  std::size_t count_ = 0;
  std::size_t capacity_ = 0;
  bool heapStorage_ = false;  // objects_ came from the heap, not the arena
  std::uint64_t mutations_ = 0;
};

// The codec's dictionary: an open-addressed hash table whose capacity comes
// from a fixed table of sizes (load at most about 1 / 1.33), or for a small
// immutable one only its entries with their hashes, or only its objects
// beside a shape (its keys and hashes) that the document's dictionaries
// with the same keys in the same order share. Members are
// kept and visited in insertion order. Immutable unless the parse asked for
// mutable containers. Only the parser makes instances.
class ZJDictionary final : public os::DictStorage {
  struct Key {};

 public:
  struct Entry {
    Entry(std::uint32_t h, const std::string* k, os::Value&& o, bool owns)
        : key(k), hash(h), ownsKey(owns), object(std::move(o)) {}
    // Parsed keys live in the document's arena, shared by every dictionary
    // of the document that uses the same key text; keys set later are owned.
    const std::string* key;
    std::uint32_t hash;  // the low 32 bits of the key's hash
    bool ownsKey;
    os::Value object;
  };
  // A key as the parser reads it, with its hash (ZJDictionary::hashKey).
  struct ParsedKey {
    const std::string* key;
    std::size_t hash;
  };
  // The keys of a small immutable dictionary, all different, in order, with
  // the low 32 bits of their hashes: one shape serves every dictionary of a
  // document that has the same keys in the same order (an array of records),
  // which then keeps only its objects. Made by the parser in the arena.
  struct Shape {
    std::uint32_t count;  // at most kScannedMax
    const std::string* const* keys;
    const std::uint32_t* hashes;
  };
  // Takes n pairs (the objects moved out of the given array) in order. With
  // a shape (of n keys, those of the pairs), the dictionary keeps the shape
  // and the objects alone.
  ZJDictionary(Key, ZJArena& arena, std::size_t n, const ParsedKey* keys, os::Value* objects,
               bool isMutable, const Shape* shape = nullptr);
  ~ZJDictionary() override;
  ZJDictionary(const ZJDictionary&) = delete;
  ZJDictionary& operator=(const ZJDictionary&) = delete;

  // os::DictStorage
  std::size_t count() const override { return count_; }
  const os::Value* find(std::string_view key) const override;
  void forEach(
      const std::function<bool(const std::string&, const os::Value&)>& visit) const override;
  bool isMutable() const override { return mutations_ != 0; }
  // Setting nil removes the key.
  bool set(std::string key, os::Value v) override;
  bool remove(std::string_view key) override { return removeObjectForKey(key); }
  void removeAll() override;
  std::shared_ptr<os::DictStorage> copy(bool mutableCopy) const override;
  std::string className() const override { return "ZJDictionary"; }

  // The object for key, or nil.
  os::Value objectForKey(std::string_view key) const;
  // Fills objects and keys (either may be null; each must hold count()
  // elements) in order.
  void getObjects(os::Value* objects, std::string* keys) const;
  // A nil object or an immutable dictionary answer false and change nothing.
  bool setObject(os::Value object, std::string key);
  // An absent key changes nothing (and answers true on a mutable dictionary).
  bool removeObjectForKey(std::string_view key);
  ZJDictionaryEnumerator keyEnumerator() const;
  // The i-th member's key and object in order (i < count()).
  const std::string& keyAt(std::size_t i) const {
    return shape_ ? *shape_->keys[i] : *entries_[i].key;
  }
  const os::Value& objectAt(std::size_t i) const {
    return shape_ ? objects_[i] : entries_[i].object;
  }

  // Number of hash slots (from the capacity table); 0 for an immutable
  // dictionary of up to kScannedMax members, which keeps none (a lookup
  // scans its entries).
  std::size_t capacity() const { return capacity_; }
  static constexpr std::size_t kScannedMax = 16;
  std::uint64_t mutations() const { return mutations_; }

  // The capacity-table size for n members (0 for 0).
  static std::size_t capacityForCount(std::size_t n);

 private:
  friend class ZJParser;
  friend class ZJDictionaryEnumerator;
  friend class ZJSelfHold;
  static std::size_t hashKey(std::string_view key);
  bool checkMutable(const char* selector) const;
  void bumpMutations();
  // First slot of the probe sequence for hash (hash mod capacity).
  std::size_t slotFor(std::uint32_t hash) const {
    // hash mod capacity_ with two multiplies instead of a divide (exact for
    // 32-bit hashes and capacities).
    return static_cast<std::size_t>(
        (static_cast<unsigned __int128>(reduceMagic_ * hash) * capacity_) >> 64);
  }
  // Slot holding the entry for key, or npos.
  std::size_t slotOf(std::string_view key, std::uint32_t hash) const;
  // Moves the entries into a new block with the given slot capacity and room
  // for entryCapacity entries, and rebuilds the slots.
  void rebuild(std::size_t newCapacity, std::size_t entryCapacity, ZJArena* arena);
  void placeInSlot(std::uint32_t entryIndex);
  void removeSlot(std::size_t slot);
  // Inserts or replaces (the first position of a key is kept).
  // Takes ownership of key when owned is true.
  void insertEntry(std::uint32_t hash, const std::string* key, bool owned, os::Value&& object);

  // As for ZJArray (holds_ beside the sizes, which keeps the object small).
  ZJArena* arena_ = nullptr;
  // One block holds the entries in insertion order, then the hash slots
  // (entry index + 1; 0 is empty). Sizes are 32-bit (the slot capacity is
  // below 2^32), which keeps the object of a parsed dictionary small.
  // A dictionary with a shape has no entries and no slots: it keeps its
  // objects in the order of the shape's keys.
  const Shape* shape_ = nullptr;
  union {
    Entry* entries_ = nullptr;  // without a shape
    os::Value* objects_;        // with a shape
  };
  std::uint32_t* slots_ = nullptr;
  std::uint64_t reduceMagic_ = 0;  // 2^64 / capacity_, rounded up (0 for 0 and 1)
  mutable std::atomic<std::uint32_t> holds_{1};
  std::uint32_t count_ = 0;
  std::uint32_t entryCapacity_ = 0;
  std::uint32_t capacity_ = 0;
  bool heapBlock_ = false;  // the block came from the heap, not the arena
  std::uint64_t mutations_ = 0;
};

// Walks the keys of a dictionary in order.
class ZJDictionaryEnumerator {
 public:
  explicit ZJDictionaryEnumerator(std::shared_ptr<const ZJDictionary> collection)
      : collection_(std::move(collection)) {}
  // The next key as a string value, or nil at the end.
  os::Value nextObject();
  // The remaining keys as an array value.
  os::Value allObjects();

 private:
  std::shared_ptr<const ZJDictionary> collection_;
  std::size_t next_ = 0;
};

// ---------------------------------------------------------------------------
// Decoder

// Owns a parse state and a cache of the strings it made, so repeated keys and
// values (within a document and across documents parsed by this decoder)
// become one shared string object. One thread at a time.
class JSONDecoder {
  struct Key {};

 public:
  // nullptr (and a logged "Invalid parse options.") for options above 15.
  static std::shared_ptr<JSONDecoder> decoder() { return decoderWithParseOptions(0); }
  static std::shared_ptr<JSONDecoder> decoderWithParseOptions(ZJParseOptionFlags parseOptions);
  JSONDecoder(Key, ZJParseOptionFlags parseOptions);
  ~JSONDecoder();
  JSONDecoder(const JSONDecoder&) = delete;
  JSONDecoder& operator=(const JSONDecoder&) = delete;

  ZJParseOptionFlags parseOptionFlags() const;

  // Parses bytes into immutable (or mutable) containers. Nil and the error in
  // *error (when error is not null) on failure; a null bytes pointer gives
  // the error "The string argument is NULL.".
  os::Value objectWithUTF8String(const char* bytes, std::size_t length,
                                 os::ErrorPtr* error = nullptr);
  os::Value mutableObjectWithUTF8String(const char* bytes, std::size_t length,
                                        os::ErrorPtr* error = nullptr);
  os::Value objectWithData(const os::Data& data, os::ErrorPtr* error = nullptr);
  os::Value mutableObjectWithData(const os::Data& data, os::ErrorPtr* error = nullptr);
  // Older names.
  os::Value parseUTF8String(const char* bytes, std::size_t length, os::ErrorPtr* error = nullptr) {
    return objectWithUTF8String(bytes, length, error);
  }
  os::Value parseJSONData(const os::Data& data, os::ErrorPtr* error = nullptr) {
    return objectWithData(data, error);
  }

  // Releases every cached string.
  void clearCache();

  struct State;  // the parse state (opaque)

 private:
  friend class ZJParser;
  os::Value parse(const char* bytes, std::size_t length, bool mutableCollections,
                  os::ErrorPtr* error);
  std::unique_ptr<State> state_;
};

// ---------------------------------------------------------------------------
// Parsing entry points (one decoder per call; any thread)

// Text is taken as UTF-8 bytes.
os::Value objectFromJSONString(std::string_view text);
os::Value objectFromJSONStringWithParseOptions(std::string_view text,
                                               ZJParseOptionFlags parseOptions,
                                               os::ErrorPtr* error = nullptr);
os::Value mutableObjectFromJSONString(std::string_view text);
os::Value mutableObjectFromJSONStringWithParseOptions(std::string_view text,
                                                      ZJParseOptionFlags parseOptions,
                                                      os::ErrorPtr* error = nullptr);
os::Value objectFromJSONData(const os::Data& data);
os::Value objectFromJSONDataWithParseOptions(const os::Data& data, ZJParseOptionFlags parseOptions,
                                             os::ErrorPtr* error = nullptr);
os::Value mutableObjectFromJSONData(const os::Data& data);
os::Value mutableObjectFromJSONDataWithParseOptions(const os::Data& data,
                                                    ZJParseOptionFlags parseOptions,
                                                    os::ErrorPtr* error = nullptr);

// ---------------------------------------------------------------------------
// Serializer

// Formatter for values the serializer cannot write (data, dates, URLs, sets,
// errors, objects): the replacement it returns is written instead; nil means
// none.
using ZJSerializeBlock = std::function<os::Value(const os::Value& object)>;

// The delegate formatter: a named method of an object, as the platform's
// delegate-and-selector pair.
class ZJSerializerDelegate {
 public:
  virtual ~ZJSerializerDelegate() = default;
  // Whether the delegate has a method by that name; the default answers no.
  virtual bool respondsToSelector(std::string_view selector) const {
    (void)selector;
    return false;
  }
  // Calls the method named selector with the unsupported object.
  virtual os::Value performSelector(std::string_view selector, const os::Value& object) {
    (void)selector;
    (void)object;
    return os::Value();
  }
};

class ZJSerializer {
 public:
  // Writes object as JSON: a data value (encode type 1) or a string value
  // (type 2). Nil and the first error in *error on failure. With a delegate,
  // an empty selector or one the delegate does not respond to is an error.
  static os::Value serializeObject(const os::Value& object, ZJSerializeOptionFlags options,
                                   ZJEncodeOptionType encodeOption,
                                   const ZJSerializeBlock& block = nullptr,
                                   ZJSerializerDelegate* delegate = nullptr,
                                   std::string_view selector = {}, os::ErrorPtr* error = nullptr);
};

// Serializing entry points. A string value is written as a JSON string (its
// entry points require a string); any other value as an array or dictionary
// (they require one). All answer nil on failure.
os::Value JSONData(const os::Value& object);
os::Value JSONString(const os::Value& object);
// Strings: with or without the surrounding quotes.
os::Value JSONDataWithOptions_includeQuotes(const os::Value& string, ZJSerializeOptionFlags options,
                                            bool includeQuotes, os::ErrorPtr* error = nullptr);
os::Value JSONStringWithOptions_includeQuotes(const os::Value& string,
                                              ZJSerializeOptionFlags options, bool includeQuotes,
                                              os::ErrorPtr* error = nullptr);
// Arrays and dictionaries.
os::Value JSONDataWithOptions(const os::Value& collection, ZJSerializeOptionFlags options,
                              os::ErrorPtr* error = nullptr);
os::Value JSONStringWithOptions(const os::Value& collection, ZJSerializeOptionFlags options,
                                os::ErrorPtr* error = nullptr);
os::Value JSONDataWithOptions_serializeUnsupportedClassesUsingDelegate(
    const os::Value& collection, ZJSerializeOptionFlags options, ZJSerializerDelegate* delegate,
    std::string_view selector, os::ErrorPtr* error = nullptr);
os::Value JSONStringWithOptions_serializeUnsupportedClassesUsingDelegate(
    const os::Value& collection, ZJSerializeOptionFlags options, ZJSerializerDelegate* delegate,
    std::string_view selector, os::ErrorPtr* error = nullptr);
os::Value JSONDataWithOptions_serializeUnsupportedClassesUsingBlock(const os::Value& collection,
                                                                    ZJSerializeOptionFlags options,
                                                                    const ZJSerializeBlock& block,
                                                                    os::ErrorPtr* error = nullptr);
os::Value JSONStringWithOptions_serializeUnsupportedClassesUsingBlock(
    const os::Value& collection, ZJSerializeOptionFlags options, const ZJSerializeBlock& block,
    os::ErrorPtr* error = nullptr);
