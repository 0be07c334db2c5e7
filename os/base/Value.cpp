#include "os/base/Value.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "os/base/Error.h"
#include "os/base/NoDestructor.h"
#include "os/base/Number.h"
#include "os/base/Strings.h"
#include "os/base/URL.h"
#include "os/base/ValueStorage.h"

namespace os {

// ---------------------------------------------------------------------------
// Object

std::string Object::description() const {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%p", static_cast<const void*>(this));
  std::string out = "<";
  out += className();
  out += ": ";
  if (std::string_view(buf).rfind("0x", 0) != 0) out += "0x";
  out += buf;
  out += '>';
  return out;
}

// A Value is its kind, a number and one shared pointer: 32 bytes on 64-bit
// targets, copied by copying the pointer.
static_assert(sizeof(Value) == sizeof(std::shared_ptr<const void>) + 2 * sizeof(std::uint64_t));

// ---------------------------------------------------------------------------
// Releasing nested containers
//
// Destroying a container destroys its elements, and an element that is the
// last holder of a container destroys that container's elements in turn:
// released naively, a value nested a million levels deep takes a million
// nested destructor calls and overflows the stack. The default storages
// instead hand every element whose container payload they alone hold to a
// worklist of the thread's outermost release, which destroys them one after
// the other in a loop; what their storages hand over joins the same list. The
// stack stays flat whatever the depth, and a Value stays one kind and one
// shared pointer (copies cost what they did).

class ContainerRelease {
 public:
  // Called by a default storage's destructor with its elements.
  static void releaseElements(std::span<Value> items) {
    Scope scope;
    for (Value& v : items) scope.take(v);
  }
  static void releaseElements(std::span<std::pair<std::string, Value>> entries) {
    Scope scope;
    for (auto& entry : entries) scope.take(entry.second);
  }

 private:
  // A container element whose payload nobody else holds: releasing it would
  // release its elements too. A payload held elsewhere only loses a count.
  static bool solelyHeldContainer(const Value& v) {
    return (v.kind_ == Value::Kind::Array || v.kind_ == Value::Kind::Dict ||
            v.kind_ == Value::Kind::Set) &&
           v.ptr_.use_count() == 1;
  }

  // The worklist of the outermost release running on this thread (nullptr
  // when none runs).
  static std::vector<Value>*& pending() {
    thread_local std::vector<Value>* list = nullptr;
    return list;
  }

  // One storage's release: takes the elements to defer; the outermost one
  // empties the worklist when the storage's own elements have been taken.
  class Scope {
   public:
    Scope() : outermost_(pending() == nullptr) {}
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    void take(Value& v) {
      if (solelyHeldContainer(v)) (outermost_ ? own_ : *pending()).push_back(std::move(v));
    }
    ~Scope() {
      if (!outermost_ || own_.empty()) return;
      pending() = &own_;
      while (!own_.empty()) {
        Value next = std::move(own_.back());
        own_.pop_back();
        // `next` is released here; its storage adds its elements to own_.
      }
      pending() = nullptr;
    }

   private:
    bool outermost_;
    std::vector<Value> own_;
  };
};

// ---------------------------------------------------------------------------
// Storage defaults

bool ArrayStorage::insert(std::size_t, Value) { return false; }
bool ArrayStorage::removeAt(std::size_t) { return false; }
bool ArrayStorage::replaceAt(std::size_t, Value) { return false; }
void ArrayStorage::removeAll() {}
std::shared_ptr<ArrayStorage> ArrayStorage::copy(bool mutableCopy) const {
  std::vector<Value> items;
  items.reserve(count());
  for (std::size_t i = 0; i < count(); ++i) items.push_back(at(i));
  return makeArrayStorage(std::move(items), mutableCopy);
}

bool DictStorage::set(std::string, Value) { return false; }
bool DictStorage::remove(std::string_view) { return false; }
void DictStorage::removeAll() {}
std::shared_ptr<DictStorage> DictStorage::copy(bool mutableCopy) const {
  std::vector<std::pair<std::string, Value>> entries;
  entries.reserve(count());
  forEach([&](const std::string& k, const Value& v) {
    entries.emplace_back(k, v);
    return true;
  });
  return makeDictStorage(std::move(entries), mutableCopy);
}

namespace {

// The elements of a default storage: either in a vector of the storage's
// own, or in place, in room that came with the storage's own allocation
// (moveIntoArrayStorage, moveIntoDictStorage: a parsed container costs one
// allocation rather than two). The first change of count moves elements in
// place into a vector; the room stays unused until the storage goes.
// data_ and size_ always describe the current elements.
template <typename T>
class Elements {
 public:
  Elements() = default;
  // Takes n (> 0) elements constructed at `inPlace`, whose memory is not
  // this object's to free.
  Elements(T* inPlace, std::size_t n) : data_(inPlace), size_(n) {}
  Elements(const Elements&) = delete;
  Elements& operator=(const Elements&) = delete;
  ~Elements() {
    if (inPlace()) std::destroy_n(data_, size_);
  }

  std::size_t size() const { return size_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  std::span<T> all() { return {data_, size_}; }

  // Changes of count (through the vector).
  void assign(std::vector<T> items) {
    own() = std::move(items);
    sync();
  }
  std::vector<T> take() {
    std::vector<T> out = std::move(own());
    owned_.clear();
    sync();
    return out;
  }
  void reserve(std::size_t n) {
    own().reserve(n);
    sync();
  }
  template <typename... Args>
  void emplace_back(Args&&... args) {
    own().emplace_back(std::forward<Args>(args)...);
    sync();
  }
  void insert(std::size_t i, T item) {
    std::vector<T>& v = own();
    v.insert(v.begin() + static_cast<std::ptrdiff_t>(i), std::move(item));
    sync();
  }
  void erase(std::size_t i) {
    std::vector<T>& v = own();
    v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
    sync();
  }
  void clear() {
    if (inPlace()) {
      std::destroy_n(data_, size_);
    } else {
      owned_.clear();
    }
    sync();
  }

 private:
  bool inPlace() const { return data_ != owned_.data(); }
  std::vector<T>& own() {
    if (inPlace()) {
      owned_.reserve(size_ + 1);
      std::move(data_, data_ + size_, std::back_inserter(owned_));
      std::destroy_n(data_, size_);
      sync();
    }
    return owned_;
  }
  void sync() {
    data_ = owned_.data();
    size_ = owned_.size();
  }

  std::vector<T> owned_;
  T* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace

// The blocks StorageBlocks hands out room from: a count of holds, then the
// room.
struct StorageBlocks::Block {
  // The storages made here still allocated, plus one while storages may
  // still be made here.
  std::atomic<std::size_t> holds{1};
};

namespace {

constexpr std::size_t kStorageAlign = alignof(std::max_align_t);
constexpr std::size_t kFirstBlockBytes = 1024;
constexpr std::size_t kLargestBlockBytes = 16 * 1024;

constexpr std::size_t roundedUp(std::size_t n) {
  return (n + kStorageAlign - 1) / kStorageAlign * kStorageAlign;
}

}  // namespace

StorageBlocks::~StorageBlocks() {
  if (current_) release(current_);
}

void* StorageBlocks::take(std::size_t bytes, Block*& block) {
  constexpr std::size_t kBlockHeader = roundedUp(sizeof(Block));
  if (bytes > kLargestBlockBytes / 4) return nullptr;
  if (current_ == nullptr || static_cast<std::size_t>(end_ - next_) < bytes) {
    if (current_) release(current_);
    nextBlockBytes_ =
        nextBlockBytes_ == 0 ? kFirstBlockBytes : std::min(nextBlockBytes_ * 2, kLargestBlockBytes);
    const std::size_t size = std::max(nextBlockBytes_, kBlockHeader + bytes);
    char* memory = static_cast<char*>(::operator new(size));
    current_ = ::new (memory) Block;
    next_ = memory + kBlockHeader;
    end_ = memory + size;
  }
  current_->holds.fetch_add(1, std::memory_order_relaxed);
  block = current_;
  void* room = next_;
  next_ += bytes;
  return room;
}

void StorageBlocks::release(Block* block) {
  if (block->holds.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    block->~Block();
    ::operator delete(static_cast<void*>(block));
  }
}

// For allocate_shared: allocates the control block and storage with
// `extraBytes` of room after them, in one piece, and says where the room
// starts. The piece comes from the StorageBlocks when given some (and the
// piece is not too large for them), else from the heap; a header before it
// says which, for deallocate (the copy of the allocator that the control
// block keeps may outlive the StorageBlocks).
template <typename T>
class StorageAllocator {
 public:
  using value_type = T;
  StorageAllocator(std::size_t extraBytes, void** room, StorageBlocks* blocks)
      : extraBytes_(extraBytes), room_(room), blocks_(blocks) {}
  template <typename U>
  StorageAllocator(const StorageAllocator<U>& other)
      : extraBytes_(other.extraBytes_), room_(other.room_), blocks_(other.blocks_) {}
  T* allocate(std::size_t n) {
    const std::size_t head = kHeader + roundedUp(n * sizeof(T));
    const std::size_t bytes = head + roundedUp(extraBytes_);
    StorageBlocks::Block* block = nullptr;
    char* piece = blocks_ ? static_cast<char*>(blocks_->take(bytes, block)) : nullptr;
    if (piece == nullptr) piece = static_cast<char*>(::operator new(bytes));
    ::new (piece) Header{block};
    *room_ = piece + head;
    return reinterpret_cast<T*>(piece + kHeader);
  }
  void deallocate(T* p, std::size_t) {
    char* piece = reinterpret_cast<char*>(p) - kHeader;
    Header* header = std::launder(reinterpret_cast<Header*>(piece));
    if (StorageBlocks::Block* block = header->block) {
      StorageBlocks::release(block);
    } else {
      ::operator delete(static_cast<void*>(piece));
    }
  }
  template <typename U>
  bool operator==(const StorageAllocator<U>&) const {
    return true;  // every piece says how it goes back
  }

 private:
  template <typename U>
  friend class StorageAllocator;
  struct Header {
    StorageBlocks::Block* block;  // nullptr: from the heap
  };
  static constexpr std::size_t kHeader = roundedUp(sizeof(Header));
  std::size_t extraBytes_;
  void** room_;
  StorageBlocks* blocks_;
};

namespace {

// Moves the elements into the room (as big as they are) and hands them over.
template <typename T>
Elements<T> placeInRoom(void* room, std::span<T> items) {
  T* placed = static_cast<T*>(room);
  std::uninitialized_move(items.begin(), items.end(), placed);
  return Elements<T>(placed, items.size());
}

// Selects the constructors that take their elements into the room after
// them.
struct InRoom {};

class VectorArrayStorage final : public ArrayStorage {
 public:
  VectorArrayStorage(std::vector<Value> items, bool isMutable) : mutable_(isMutable) {
    items_.assign(std::move(items));
  }
  // `room` was set by StorageAllocator's allocation before this runs.
  VectorArrayStorage(InRoom, void* const& room, std::span<Value> items, bool isMutable)
      : items_(placeInRoom(room, items)), mutable_(isMutable) {}
  ~VectorArrayStorage() override { ContainerRelease::releaseElements(items_.all()); }
  std::size_t count() const override { return items_.size(); }
  const Value& at(std::size_t i) const override { return items_[i]; }
  bool isMutable() const override { return mutable_; }
  bool insert(std::size_t i, Value v) override {
    if (!mutable_ || i > items_.size()) return false;
    items_.insert(i, std::move(v));
    return true;
  }
  bool removeAt(std::size_t i) override {
    if (!mutable_ || i >= items_.size()) return false;
    items_.erase(i);
    return true;
  }
  bool replaceAt(std::size_t i, Value v) override {
    if (!mutable_ || i >= items_.size()) return false;
    items_[i] = std::move(v);
    return true;
  }
  void removeAll() override {
    if (mutable_) items_.clear();
  }
  std::shared_ptr<ArrayStorage> copy(bool mutableCopy) const override {
    return std::make_shared<VectorArrayStorage>(std::vector<Value>(items_.begin(), items_.end()),
                                                mutableCopy);
  }

 private:
  Elements<Value> items_;
  bool mutable_;
};

// Entries in insertion order, with an open-addressing index of positions once
// the dictionary is larger than a few entries (a short scan is faster below).
// The index holds positions, not copies of the keys. The keys' hashes are
// kept only beside an index: a small dictionary (most parsed objects) is
// scanned comparing sizes and bytes, which costs less than hashing every key
// it is made with and one more allocation for the hashes.
class OrderedDictStorage final : public DictStorage {
 public:
  using Entry = std::pair<std::string, Value>;
  static constexpr std::size_t kIndexThreshold = 8;

  OrderedDictStorage(std::vector<Entry> entries, bool isMutable) : mutable_(isMutable) {
    entries_.assign(std::move(entries));
    if (!adopt()) fill(entries_.take());
  }
  // `room` was set by StorageAllocator's allocation before this runs.
  OrderedDictStorage(InRoom, void* const& room, std::span<Entry> entries, bool isMutable)
      : entries_(placeInRoom(room, entries)), mutable_(isMutable) {
    if (!adopt()) fill(entries_.take());
  }
  ~OrderedDictStorage() override { ContainerRelease::releaseElements(entries_.all()); }
  std::size_t count() const override { return entries_.size(); }
  const Value* find(std::string_view key) const override {
    std::size_t pos = position(key);
    return pos == npos ? nullptr : &entries_[pos].second;
  }
  void forEach(const std::function<bool(const std::string&, const Value&)>& visit) const override {
    for (const auto& [k, v] : entries_) {
      if (!visit(k, v)) return;
    }
  }
  bool isMutable() const override { return mutable_; }
  bool set(std::string key, Value v) override {
    if (!mutable_) return false;
    if (v.isNil()) {
      remove(key);
      return true;
    }
    put(std::move(key), std::move(v));
    return true;
  }
  bool remove(std::string_view key) override {
    if (!mutable_) return false;
    std::size_t pos = position(key);
    if (pos == npos) return true;
    entries_.erase(pos);
    if (!slots_.empty()) {
      hashes_.erase(hashes_.begin() + static_cast<std::ptrdiff_t>(pos));
      rebuildIndex(entries_.size());
    }
    return true;
  }
  void removeAll() override {
    if (!mutable_) return;
    entries_.clear();
    hashes_.clear();
    slots_.clear();
  }
  std::shared_ptr<DictStorage> copy(bool mutableCopy) const override {
    auto c = std::make_shared<OrderedDictStorage>(std::vector<std::pair<std::string, Value>>{},
                                                  mutableCopy);
    c->entries_.assign(std::vector<Entry>(entries_.begin(), entries_.end()));
    c->hashes_ = hashes_;
    c->slots_ = slots_;
    return c;
  }

 private:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  static std::size_t hashOf(std::string_view key) { return std::hash<std::string_view>{}(key); }

  // Keeps the entries as they were given when no value is nil and no key
  // repeats (the common case), indexing them if there are many; otherwise
  // leaves them as they are and answers false.
  bool adopt() {
    for (const auto& e : entries_) {
      if (e.second.isNil()) return false;
    }
    bool unique = true;
    if (entries_.size() > kIndexThreshold) {
      hashes_.reserve(entries_.size());
      for (const auto& e : entries_) hashes_.push_back(hashOf(e.first));
      std::size_t size = 16;
      while (size < entries_.size() * 2) size *= 2;
      slots_.assign(size, 0);
      for (std::size_t i = 0; i < entries_.size() && unique; ++i) {
        unique = indexedPosition(entries_[i].first, hashes_[i]) == npos;
        if (unique) insertSlot(i);
      }
    } else {
      for (std::size_t i = 1; i < entries_.size() && unique; ++i) {
        unique = scannedPosition(entries_[i].first, i) == npos;
      }
    }
    if (unique) return true;
    hashes_.clear();
    slots_.clear();
    return false;
  }

  // Puts the entries in one by one, into an empty storage: later duplicates
  // replace earlier values and keep the first position; nil values are
  // dropped.
  void fill(std::vector<Entry> entries) {
    entries_.reserve(entries.size());
    if (entries.size() > kIndexThreshold) rebuildIndex(entries.size());
    for (auto& [k, v] : entries) {
      if (v.isNil()) continue;
      put(std::move(k), std::move(v));
    }
  }

  // The position of key among the first n entries, by a scan (no index).
  std::size_t scannedPosition(std::string_view key, std::size_t n) const {
    for (std::size_t i = 0; i < n; ++i) {
      if (sameText(entries_[i].first, key)) return i;
    }
    return npos;
  }
  // Keys are mostly a word or two: short ones are compared a word at a time
  // without a library call.
  static bool sameText(std::string_view a, std::string_view b) {
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    if (n > 16) return std::memcmp(a.data(), b.data(), n) == 0;
    auto word = [](const char* p) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      return w;
    };
    auto half = [](const char* p) {
      std::uint32_t w;
      std::memcpy(&w, p, 4);
      return w;
    };
    if (n >= 8) {
      return word(a.data()) == word(b.data()) && word(a.data() + n - 8) == word(b.data() + n - 8);
    }
    if (n >= 4) {
      return half(a.data()) == half(b.data()) && half(a.data() + n - 4) == half(b.data() + n - 4);
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }
  std::size_t indexedPosition(std::string_view key, std::size_t hash) const {
    std::size_t mask = slots_.size() - 1;
    for (std::size_t s = hash & mask;; s = (s + 1) & mask) {
      std::uint32_t slot = slots_[s];
      if (slot == 0) return npos;
      std::size_t i = slot - 1;
      if (hashes_[i] == hash && entries_[i].first == key) return i;
    }
  }
  std::size_t position(std::string_view key) const {
    if (slots_.empty()) return scannedPosition(key, entries_.size());
    return indexedPosition(key, hashOf(key));
  }
  void insertSlot(std::size_t i) {
    std::size_t mask = slots_.size() - 1;
    std::size_t s = hashes_[i] & mask;
    while (slots_[s] != 0) s = (s + 1) & mask;
    slots_[s] = static_cast<std::uint32_t>(i + 1);
  }
  // Sizes the index for n entries (at most half full) and fills it, hashing
  // the keys that have no hash yet; no index (and no hashes) at or below the
  // threshold.
  void rebuildIndex(std::size_t n) {
    slots_.clear();
    if (n <= kIndexThreshold) {
      hashes_.clear();
      return;
    }
    for (std::size_t i = hashes_.size(); i < entries_.size(); ++i) {
      hashes_.push_back(hashOf(entries_[i].first));
    }
    std::size_t size = 16;
    while (size < n * 2) size *= 2;
    slots_.assign(size, 0);
    for (std::size_t i = 0; i < entries_.size(); ++i) insertSlot(i);
  }
  void put(std::string key, Value v) {
    const bool indexed = !slots_.empty();
    const std::size_t hash = indexed ? hashOf(key) : 0;
    std::size_t pos = indexed ? indexedPosition(key, hash) : scannedPosition(key, entries_.size());
    if (pos != npos) {
      entries_[pos].second = std::move(v);
      return;
    }
    entries_.emplace_back(std::move(key), std::move(v));
    if (indexed) hashes_.push_back(hash);
    if (entries_.size() > kIndexThreshold && (!indexed || entries_.size() * 2 > slots_.size())) {
      rebuildIndex(entries_.size());
    } else if (indexed) {
      insertSlot(entries_.size() - 1);
    }
  }

  Elements<Entry> entries_;
  // With an index only: the hash of each entry's key.
  std::vector<std::size_t> hashes_;
  std::vector<std::uint32_t> slots_;  // position + 1, 0 for empty
  bool mutable_;
};

const std::string& emptyString() {
  static const NoDestructor<std::string> s;
  return *s;
}
const Data& emptyData() {
  static const NoDestructor<Data> d;
  return *d;
}

// The elements of a set, released like a default storage's.
struct SetItems {
  std::vector<Value> items;
  SetItems() = default;
  SetItems(const SetItems&) = delete;
  SetItems& operator=(const SetItems&) = delete;
  ~SetItems() { ContainerRelease::releaseElements(items); }
};

const std::vector<Value>& setItemsOf(const void* payload) {
  return static_cast<const SetItems*>(payload)->items;
}

std::size_t mix(std::size_t h, std::size_t v) {
  return h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

// Numbers compare by value across kinds. Each number is brought to one of
// three exact forms: a signed integer, an unsigned integer above INT64_MAX, or
// a non-integral (or out-of-range) double.
struct NumKey {
  enum { Signed, Unsigned, Real } form;
  std::int64_t i = 0;
  std::uint64_t u = 0;
  double d = 0;
};

NumKey numKey(const Value& v) {
  NumKey k{NumKey::Signed};
  switch (v.kind()) {
    case Value::Kind::Bool:
      k.i = v.asBool() ? 1 : 0;
      break;
    case Value::Kind::Int:
      k.i = v.asInt();
      break;
    case Value::Kind::UInt:
      if (v.asUInt() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        k.form = NumKey::Unsigned;
        k.u = v.asUInt();
      } else {
        k.i = static_cast<std::int64_t>(v.asUInt());
      }
      break;
    default: {
      double d = v.asDouble();
      if (std::isfinite(d) && std::trunc(d) == d) {
        if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
          k.i = static_cast<std::int64_t>(d);
          break;
        }
        if (d >= 0 && d < 18446744073709551616.0) {
          k.form = NumKey::Unsigned;
          k.u = static_cast<std::uint64_t>(d);
          break;
        }
      }
      k.form = NumKey::Real;
      k.d = d;
      break;
    }
  }
  return k;
}

bool numbersEqual(const Value& a, const Value& b) {
  NumKey x = numKey(a), y = numKey(b);
  if (x.form != y.form) return false;
  switch (x.form) {
    case NumKey::Signed:
      return x.i == y.i;
    case NumKey::Unsigned:
      return x.u == y.u;
    case NumKey::Real:
      return x.d == y.d;
  }
  return false;
}

std::size_t numberHash(const Value& v) {
  NumKey k = numKey(v);
  switch (k.form) {
    case NumKey::Signed:
      return std::hash<std::int64_t>{}(k.i);
    case NumKey::Unsigned:
      return std::hash<std::uint64_t>{}(k.u);
    case NumKey::Real:
      return std::hash<double>{}(k.d);
  }
  return 0;
}

template <typename Int>
Int saturate(double d) {
  if (std::isnan(d)) return 0;
  if (d <= static_cast<double>(std::numeric_limits<Int>::min()))
    return std::numeric_limits<Int>::min();
  if (d >= static_cast<double>(std::numeric_limits<Int>::max()))
    return std::numeric_limits<Int>::max();
  return static_cast<Int>(d);
}

Value deepCopy(const Value& v, bool mutableTop, bool keepMutability);

std::vector<Value> copyItems(const Value& v, bool keepMutability) {
  std::vector<Value> items;
  items.reserve(v.count());
  for (const Value& e : v.items()) items.push_back(deepCopy(e, false, keepMutability));
  return items;
}

Value deepCopy(const Value& v, bool mutableTop, bool keepMutability) {
  if (v.isArray()) {
    bool m = mutableTop || (keepMutability && v.isMutableContainer());
    return Value(makeArrayStorage(copyItems(v, keepMutability), m));
  }
  if (v.isDict()) {
    bool m = mutableTop || (keepMutability && v.isMutableContainer());
    std::vector<std::pair<std::string, Value>> entries;
    entries.reserve(v.count());
    v.forEach([&](const std::string& k, const Value& e) {
      entries.emplace_back(k, deepCopy(e, false, keepMutability));
      return true;
    });
    return Value(makeDictStorage(std::move(entries), m));
  }
  if (v.isSet()) return Value::set(copyItems(v, keepMutability));
  return v;
}

}  // namespace

std::shared_ptr<ArrayStorage> makeArrayStorage(std::vector<Value> items, bool isMutable) {
  return std::make_shared<VectorArrayStorage>(std::move(items), isMutable);
}

std::shared_ptr<DictStorage> makeDictStorage(std::vector<std::pair<std::string, Value>> entries,
                                             bool isMutable) {
  return std::make_shared<OrderedDictStorage>(std::move(entries), isMutable);
}

std::shared_ptr<ArrayStorage> moveIntoArrayStorage(std::span<Value> items, bool isMutable,
                                                   StorageBlocks* blocks) {
  if (items.empty()) return makeArrayStorage({}, isMutable);
  void* room = nullptr;
  return std::allocate_shared<VectorArrayStorage>(
      StorageAllocator<VectorArrayStorage>(items.size() * sizeof(Value), &room, blocks), InRoom{},
      room, items, isMutable);
}

std::shared_ptr<DictStorage> moveIntoDictStorage(std::span<std::pair<std::string, Value>> entries,
                                                 bool isMutable, StorageBlocks* blocks) {
  if (entries.empty()) return makeDictStorage({}, isMutable);
  void* room = nullptr;
  return std::allocate_shared<OrderedDictStorage>(
      StorageAllocator<OrderedDictStorage>(entries.size() * sizeof(entries[0]), &room, blocks),
      InRoom{}, room, entries, isMutable);
}

// ---------------------------------------------------------------------------
// Value

Value::Value(const char* s) {
  if (s == nullptr) return;
  kind_ = Kind::String;
  ptr_ = std::make_shared<const std::string>(s);
}

Value::Value(std::string s) : kind_(Kind::String) {
  ptr_ = std::make_shared<const std::string>(std::move(s));
}

Value::Value(os::Data d) : kind_(Kind::Data) {
  ptr_ = std::make_shared<const os::Data>(std::move(d));
}

Value::Value(std::shared_ptr<const os::URL> url) {
  if (!url) return;
  kind_ = Kind::URL;
  ptr_ = std::move(url);
}

Value::Value(std::shared_ptr<const os::Error> error) {
  if (!error) return;
  kind_ = Kind::Error;
  ptr_ = std::move(error);
}

Value::Value(std::shared_ptr<ArrayStorage> array) {
  if (!array) return;
  kind_ = Kind::Array;
  ptr_ = std::move(array);
}

Value::Value(std::shared_ptr<DictStorage> dict) {
  if (!dict) return;
  kind_ = Kind::Dict;
  ptr_ = std::move(dict);
}

Value::Value(std::shared_ptr<os::Object> object, int) {
  if (!object) return;
  kind_ = Kind::Object;
  ptr_ = std::move(object);
}

Value Value::sharedString(std::shared_ptr<const std::string> s) {
  Value v;
  v.kind_ = Kind::String;
  v.ptr_ = s ? std::move(s) : std::make_shared<const std::string>();
  return v;
}

namespace {

// The plain decimal text of a number written as [+-]digits[.digits][e[+-]digits]
// (leading and trailing zeros dropped, the exponent applied); nullopt when the
// text is not wholly such a number or its exponent lies beyond +-1000.
std::optional<std::string> plainDecimalText(std::string_view text) {
  std::string t = trimASCIIWhitespace(text);
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  std::string digits;
  long point = 0;
  while (i < t.size() && isDigit(t[i])) {
    digits += t[i++];
    ++point;
  }
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && isDigit(t[i])) digits += t[i++];
  }
  if (digits.empty()) return std::nullopt;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negativeExponent = t[i++] == '-';
    if (i >= t.size() || !isDigit(t[i])) return std::nullopt;
    long exponent = 0;
    while (i < t.size() && isDigit(t[i])) {
      exponent = std::min(exponent * 10 + (t[i++] - '0'), 100000L);
    }
    if (exponent > 1000) return std::nullopt;
    point += negativeExponent ? -exponent : exponent;
  }
  if (i != t.size()) return std::nullopt;
  std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return std::string("0");
  digits.erase(0, first);
  point -= static_cast<long>(first);
  digits.erase(digits.find_last_not_of('0') + 1);
  const long n = static_cast<long>(digits.size());
  std::string out = negative ? "-" : "";
  if (point <= 0) {
    out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (point >= n) {
    out += digits + std::string(static_cast<std::size_t>(point - n), '0');
  } else {
    out += digits.substr(0, static_cast<std::size_t>(point)) + "." +
           digits.substr(static_cast<std::size_t>(point));
  }
  return out;
}

}  // namespace

Value Value::decimalNumber(std::string_view text) {
  Value v;
  v.kind_ = Kind::Double;
  std::optional<std::string> plain = plainDecimalText(text);
  v.num_.d = plain ? doubleValueOf(*plain) : std::numeric_limits<double>::quiet_NaN();
  v.ptr_ = std::make_shared<const std::string>(plain ? std::move(*plain) : std::string("NaN"));
  return v;
}

const std::string& Value::decimalString() const {
  if (!isDecimalNumber()) return emptyString();
  return *static_cast<const std::string*>(ptr_.get());
}

bool Value::isIdenticalTo(const Value& other) const {
  if (kind_ != other.kind_) return false;
  switch (kind_) {
    case Kind::Nil:
    case Kind::Null:
      return true;
    case Kind::Bool:
      return num_.b == other.num_.b;
    case Kind::Int:
      return num_.i == other.num_.i;
    case Kind::UInt:
      return num_.u == other.num_.u;
    case Kind::Double:
      return ptr_ == other.ptr_ &&
             (num_.d == other.num_.d || (std::isnan(num_.d) && std::isnan(other.num_.d)));
    case Kind::Date:
      return num_.d == other.num_.d;
    default:
      return ptr_ == other.ptr_;
  }
}

Value Value::null() {
  Value v;
  v.kind_ = Kind::Null;
  return v;
}

Value Value::array(std::vector<Value> items) {
  return Value(makeArrayStorage(std::move(items), false));
}

Value Value::dict(std::vector<std::pair<std::string, Value>> entries) {
  return Value(makeDictStorage(std::move(entries), false));
}

Value Value::set(std::vector<Value> items) {
  auto out = std::make_shared<SetItems>();
  std::unordered_set<Value, ValueHash> seen;
  for (auto& v : items) {
    if (v.isNil()) continue;
    if (seen.insert(v).second) out->items.push_back(std::move(v));
  }
  Value s;
  s.kind_ = Kind::Set;
  s.ptr_ = std::shared_ptr<const SetItems>(std::move(out));
  return s;
}

const char* Value::kindName(Kind k) {
  switch (k) {
    case Kind::Nil:
      return "nil";
    case Kind::Null:
      return "null";
    case Kind::Bool:
      return "bool";
    case Kind::Int:
      return "int";
    case Kind::UInt:
      return "uint";
    case Kind::Double:
      return "double";
    case Kind::String:
      return "string";
    case Kind::Data:
      return "data";
    case Kind::Date:
      return "date";
    case Kind::URL:
      return "url";
    case Kind::Array:
      return "array";
    case Kind::Dict:
      return "dictionary";
    case Kind::Set:
      return "set";
    case Kind::Error:
      return "error";
    case Kind::Object:
      return "object";
  }
  return "?";
}

const std::string& Value::str() const {
  if (kind_ != Kind::String) return emptyString();
  return *static_cast<const std::string*>(ptr_.get());
}

const os::Data& Value::data() const {
  if (kind_ != Kind::Data) return emptyData();
  return *static_cast<const os::Data*>(ptr_.get());
}

std::shared_ptr<const os::URL> Value::url() const {
  if (kind_ != Kind::URL) return nullptr;
  return std::static_pointer_cast<const os::URL>(ptr_);
}

std::shared_ptr<const os::Error> Value::error() const {
  if (kind_ != Kind::Error) return nullptr;
  return std::static_pointer_cast<const os::Error>(ptr_);
}

std::shared_ptr<os::Object> Value::object() const {
  if (kind_ != Kind::Object) return nullptr;
  return std::static_pointer_cast<os::Object>(std::const_pointer_cast<void>(ptr_));
}

std::shared_ptr<ArrayStorage> Value::arrayStorage() const {
  if (kind_ != Kind::Array) return nullptr;
  return std::static_pointer_cast<ArrayStorage>(std::const_pointer_cast<void>(ptr_));
}

std::shared_ptr<DictStorage> Value::dictStorage() const {
  if (kind_ != Kind::Dict) return nullptr;
  return std::static_pointer_cast<DictStorage>(std::const_pointer_cast<void>(ptr_));
}

int Value::intValue() const {
  switch (kind_) {
    case Kind::Bool:
      return num_.b ? 1 : 0;
    case Kind::Int:
      return static_cast<int>(num_.i);
    case Kind::UInt:
      return static_cast<int>(num_.u);
    case Kind::Double:
      return saturate<int>(num_.d);
    case Kind::String:
      return intValueOf(str());
    default:
      return 0;
  }
}

std::int64_t Value::integerValue() const {
  switch (kind_) {
    case Kind::Bool:
      return num_.b ? 1 : 0;
    case Kind::Int:
      return num_.i;
    case Kind::UInt:
      return static_cast<std::int64_t>(num_.u);
    case Kind::Double:
      return saturate<std::int64_t>(num_.d);
    case Kind::String:
      return integerValueOf(str());
    default:
      return 0;
  }
}

std::uint64_t Value::unsignedValue() const {
  switch (kind_) {
    case Kind::UInt:
      return num_.u;
    case Kind::Double:
      if (num_.d < 0) return static_cast<std::uint64_t>(saturate<std::int64_t>(num_.d));
      return saturate<std::uint64_t>(num_.d);
    default:
      return static_cast<std::uint64_t>(integerValue());
  }
}

double Value::doubleValue() const {
  switch (kind_) {
    case Kind::Bool:
      return num_.b ? 1.0 : 0.0;
    case Kind::Int:
      return static_cast<double>(num_.i);
    case Kind::UInt:
      return static_cast<double>(num_.u);
    case Kind::Double:
      return num_.d;
    case Kind::String:
      return doubleValueOf(str());
    default:
      return 0.0;
  }
}

bool Value::boolValue() const {
  switch (kind_) {
    case Kind::Bool:
      return num_.b;
    case Kind::Int:
      return num_.i != 0;
    case Kind::UInt:
      return num_.u != 0;
    case Kind::Double:
      return num_.d != 0.0;
    case Kind::String:
      return boolValueOf(str());
    default:
      return false;
  }
}

std::size_t Value::count() const {
  switch (kind_) {
    case Kind::Array:
      return arrayPtr()->count();
    case Kind::Dict:
      return dictPtr()->count();
    case Kind::Set:
      return setItemsOf(ptr_.get()).size();
    case Kind::String:
      return length16(str());
    case Kind::Data:
      return data().size();
    default:
      return 0;
  }
}

Value Value::operator[](std::size_t index) const {
  if (kind_ == Kind::Array) {
    if (index >= arrayPtr()->count()) return Value();
    return arrayPtr()->at(index);
  }
  if (kind_ == Kind::Set) {
    const auto& items = setItemsOf(ptr_.get());
    return index < items.size() ? items[index] : Value();
  }
  return Value();
}

Value Value::operator[](std::string_view key) const {
  if (kind_ != Kind::Dict) return Value();
  const Value* v = dictPtr()->find(key);
  return v ? *v : Value();
}

std::vector<Value> Value::items() const {
  if (kind_ == Kind::Array) {
    std::vector<Value> out;
    std::size_t n = arrayPtr()->count();
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back(arrayPtr()->at(i));
    return out;
  }
  if (kind_ == Kind::Set) return setItemsOf(ptr_.get());
  return {};
}

std::vector<std::string> Value::keys() const {
  std::vector<std::string> out;
  if (kind_ != Kind::Dict) return out;
  out.reserve(dictPtr()->count());
  dictPtr()->forEach([&](const std::string& k, const Value&) {
    out.push_back(k);
    return true;
  });
  return out;
}

std::vector<std::pair<std::string, Value>> Value::entries() const {
  std::vector<std::pair<std::string, Value>> out;
  if (kind_ != Kind::Dict) return out;
  out.reserve(dictPtr()->count());
  dictPtr()->forEach([&](const std::string& k, const Value& v) {
    out.emplace_back(k, v);
    return true;
  });
  return out;
}

void Value::forEach(const std::function<bool(const std::string&, const Value&)>& visit) const {
  if (kind_ == Kind::Dict && visit) dictPtr()->forEach(visit);
}

bool Value::setContains(const Value& v) const {
  if (kind_ != Kind::Set) return false;
  for (const auto& e : setItemsOf(ptr_.get())) {
    if (e.isEqual(v)) return true;
  }
  return false;
}

Value Value::copy() const { return deepCopy(*this, false, false); }

Value Value::mutableCopy() const { return deepCopy(*this, true, true); }

bool Value::isMutableContainer() const {
  if (kind_ == Kind::Array) return arrayPtr()->isMutable();
  if (kind_ == Kind::Dict) return dictPtr()->isMutable();
  return false;
}

bool Value::isEqual(const Value& other) const {
  if (isDecimalNumber() && other.isDecimalNumber()) return decimalString() == other.decimalString();
  if (isNumber() && other.isNumber()) return numbersEqual(*this, other);
  if (kind_ != other.kind_) return false;
  switch (kind_) {
    case Kind::Nil:
    case Kind::Null:
      return true;
    case Kind::String:
      return ptr_ == other.ptr_ || str() == other.str();
    case Kind::Data:
      return ptr_ == other.ptr_ || data() == other.data();
    case Kind::Date:
      return num_.d == other.num_.d;
    case Kind::URL:
      return *url() == *other.url();
    case Kind::Error: {
      auto a = error(), b = other.error();
      return a == b || (a->domain() == b->domain() && a->code() == b->code() &&
                        a->userInfo().isEqual(b->userInfo()));
    }
    case Kind::Object:
      return ptr_ == other.ptr_;
    case Kind::Array: {
      if (ptr_ == other.ptr_) return true;
      std::size_t n = arrayPtr()->count();
      if (n != other.arrayPtr()->count()) return false;
      for (std::size_t i = 0; i < n; ++i) {
        if (!arrayPtr()->at(i).isEqual(other.arrayPtr()->at(i))) return false;
      }
      return true;
    }
    case Kind::Dict: {
      if (ptr_ == other.ptr_) return true;
      if (dictPtr()->count() != other.dictPtr()->count()) return false;
      bool same = true;
      const DictStorage& theirs = *other.dictPtr();
      dictPtr()->forEach([&](const std::string& k, const Value& v) {
        const Value* o = theirs.find(k);
        same = o && v.isEqual(*o);
        return same;
      });
      return same;
    }
    case Kind::Set: {
      if (ptr_ == other.ptr_) return true;
      if (count() != other.count()) return false;
      for (const auto& e : setItemsOf(ptr_.get())) {
        if (!other.setContains(e)) return false;
      }
      return true;
    }
    default:
      return false;  // numbers are handled above
  }
}

std::size_t Value::nestingDepth(std::size_t limit) const {
  auto isContainer = [](const Value& v) { return v.isArray() || v.isDict() || v.isSet(); };
  if (!isContainer(*this)) return 0;
  // Depth-first with an explicit stack. A container reached again (shared,
  // or holding itself) is walked again only when reached deeper than before,
  // so shared parts cost at most `limit` walks each and a cycle ends by
  // passing the limit.
  std::vector<std::pair<const Value*, std::size_t>> stack{{this, 1}};
  std::unordered_map<const void*, std::size_t> deepestSeen;
  std::size_t deepest = 0;
  while (!stack.empty()) {
    const Value* v = stack.back().first;
    const std::size_t depth = stack.back().second;
    stack.pop_back();
    if (depth > limit) return limit + 1;
    auto [seen, fresh] = deepestSeen.try_emplace(v->ptr_.get(), depth);
    if (!fresh) {
      if (seen->second >= depth) continue;
      seen->second = depth;
    }
    deepest = std::max(deepest, depth);
    auto push = [&](const Value& e) {
      if (isContainer(e)) stack.emplace_back(&e, depth + 1);
    };
    if (v->kind_ == Kind::Array) {
      const ArrayStorage& items = *v->arrayPtr();
      for (std::size_t i = 0, n = items.count(); i < n; ++i) push(items.at(i));
    } else if (v->kind_ == Kind::Dict) {
      v->dictPtr()->forEach([&](const std::string&, const Value& e) {
        push(e);
        return true;
      });
    } else {
      for (const Value& e : setItemsOf(v->ptr_.get())) push(e);
    }
  }
  return deepest;
}

std::size_t Value::hash() const { return hashWithin(kHashLevels); }

std::size_t Value::hashWithin(int levels) const {
  if (isNumber()) return numberHash(*this);
  std::size_t h = static_cast<std::size_t>(kind_) * 0x100000001b3ULL;
  switch (kind_) {
    case Kind::Nil:
    case Kind::Null:
      return h;
    case Kind::String:
      return mix(h, std::hash<std::string>{}(str()));
    case Kind::Data: {
      const Data& d = data();
      return mix(h, std::hash<std::string_view>{}(
                        std::string_view(reinterpret_cast<const char*>(d.data()), d.size())));
    }
    case Kind::Date:
      return mix(h, std::hash<double>{}(num_.d));
    case Kind::URL:
      return mix(h, std::hash<std::string>{}(url()->absoluteString()));
    case Kind::Error:
      return mix(mix(h, std::hash<std::string>{}(error()->domain())),
                 std::hash<std::int64_t>{}(error()->code()));
    case Kind::Object:
      return mix(h, std::hash<const void*>{}(ptr_.get()));
    case Kind::Array: {
      std::size_t n = arrayPtr()->count();
      h = mix(h, n);
      if (levels <= 0) return h;
      for (std::size_t i = 0; i < n; ++i) h = mix(h, arrayPtr()->at(i).hashWithin(levels - 1));
      return h;
    }
    case Kind::Dict: {
      if (levels <= 0) return mix(h, dictPtr()->count());
      // Order-independent: equal dictionaries may hold their keys in another order.
      std::size_t sum = 0;
      dictPtr()->forEach([&](const std::string& k, const Value& v) {
        sum += mix(std::hash<std::string>{}(k), v.hashWithin(levels - 1));
        return true;
      });
      return mix(mix(h, dictPtr()->count()), sum);
    }
    case Kind::Set: {
      if (levels <= 0) return mix(h, count());
      std::size_t sum = 0;
      for (const auto& e : setItemsOf(ptr_.get())) sum += e.hashWithin(levels - 1);
      return mix(mix(h, count()), sum);
    }

    default:
      return h;
  }
}

// ---------------------------------------------------------------------------
// MutableArray

MutableArray::MutableArray() : s_(makeArrayStorage({}, true)) {}

MutableArray::MutableArray(std::vector<Value> items)
    : s_(makeArrayStorage(std::move(items), true)) {}

MutableArray MutableArray::from(const Value& v) {
  if (v.isArray() && v.arrayStorage()->isMutable()) return MutableArray(v.arrayStorage());
  return MutableArray(v.items());
}

Value MutableArray::at(std::size_t i) const { return i < s_->count() ? s_->at(i) : Value(); }

bool MutableArray::add(Value v) {
  if (v.isNil()) return false;
  return s_->insert(s_->count(), std::move(v));
}

bool MutableArray::insert(std::size_t i, Value v) {
  if (v.isNil()) return false;
  return s_->insert(i, std::move(v));
}

bool MutableArray::removeAt(std::size_t i) { return s_->removeAt(i); }

bool MutableArray::replaceAt(std::size_t i, Value v) {
  if (v.isNil()) return false;
  return s_->replaceAt(i, std::move(v));
}

bool MutableArray::remove(const Value& v) {
  bool removed = false;
  for (std::size_t i = s_->count(); i-- > 0;) {
    if (s_->at(i).isEqual(v)) removed = s_->removeAt(i) || removed;
  }
  return removed;
}

bool MutableArray::contains(const Value& v) const {
  for (std::size_t i = 0; i < s_->count(); ++i) {
    if (s_->at(i).isEqual(v)) return true;
  }
  return false;
}

std::vector<Value> MutableArray::items() const { return Value(s_).items(); }

// ---------------------------------------------------------------------------
// MutableDict

MutableDict::MutableDict() : s_(makeDictStorage({}, true)) {}

MutableDict::MutableDict(std::initializer_list<std::pair<std::string, Value>> entries)
    : s_(makeDictStorage(std::vector<std::pair<std::string, Value>>(entries), true)) {}

MutableDict MutableDict::from(const Value& v) {
  if (v.isDict() && v.dictStorage()->isMutable()) return MutableDict(v.dictStorage());
  return MutableDict(makeDictStorage(v.entries(), true));
}

Value MutableDict::get(std::string_view key) const {
  const Value* v = s_->find(key);
  return v ? *v : Value();
}

void MutableDict::addEntries(const Value& dict) {
  if (!dict.isDict()) return;
  if (dict.dictStorage() == s_) return;
  dict.forEach([&](const std::string& k, const Value& v) {
    s_->set(k, v);
    return true;
  });
}

std::vector<std::string> MutableDict::keys() const { return Value(s_).keys(); }

}  // namespace os
